/* quorvcalc: the calculation library's public interface.
 *
 * Plain C declarations of every export, exactly as the library exports them, plus one
 * function type per export (`<NAME>_fn`), generated from the list in quorvcalc_exports.def.
 * The library is compiled against this header and the run-time loader resolves each entry
 * with the matching `<NAME>_fn*`, so a signature that drifts on either side stops the build.
 *
 * Conventions shared by all exports:
 * - The caller owns every array and output variable; the library keeps no address beyond
 *   the call and frees nothing it did not allocate.
 * - Two-dimensional byte images are stored with the column index varying fastest.
 * - The library never opens a window and never ends the process: its messages go to the
 *   handler installed with quorvcalc_set_message_handler, or to stderr without one.
 * - A null pointer argument makes an export return 0 (or 0.0) without touching anything.
 */
#ifndef QUORVCALC_H
#define QUORVCALC_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif

#if defined(QUORVCALC_BUILDING)
#define QUORVCALC_API __attribute__((visibility("default")))
#else
#define QUORVCALC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives every message of the library: the text unchanged (many texts end in a line
 * feed), the routine's fixed caption, and the pointer given at installation. */
typedef void (*QuorvcalcMessageHandler)(const char* text, const char* caption, void* user);

/* The most tile offsets the TIFF header readers copy into the caller's array; a file with more
 * is refused (0, nothing copied). */
#define QUORVCALC_MAX_TILE_OFFSETS 65536

/* Status values of MYFUNC_TRIANGULATE. */
#define QUORVCALC_TRIANGULATE_DONE 0
#define QUORVCALC_TRIANGULATE_NO_MEMORY 1
#define QUORVCALC_TRIANGULATE_TOO_MANY_TRIANGLES 4
#define QUORVCALC_TRIANGULATE_NO_TRIANGLE 5

/* Every export's declaration and its function type `<NAME>_fn` (pointer: `<NAME>_fn*`), both
 * generated from the one list in quorvcalc_exports.def, which also documents each export.
 * As both come from the same text they cannot differ; the library's definitions and the
 * loader's calls are checked against them by the compiler. */
#define QUORVCALC_HOST_EXPORT(ret, name, params, args) \
  QUORVCALC_API ret name params;                       \
  typedef ret name##_fn params;
#define QUORVCALC_EXPORT(method, ret, name, params, args) QUORVCALC_HOST_EXPORT(ret, name, params, args)
#include "quorvcalc_exports.def"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUORVCALC_H */
