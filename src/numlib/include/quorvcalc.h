/* quorvcalc: the calculation library's public interface.
 *
 * Plain C declarations of every export, exactly as the library exports them, plus one
 * function type per export (`<NAME>_fn`). The library is compiled against this header and
 * the run-time loader resolves each entry with the matching `<NAME>_fn*`, so a signature
 * that drifts on either side stops the build.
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
#include <type_traits>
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

/* ---- Host interface ------------------------------------------------------------------ */

/* Installs the handler that shows the library's messages; null restores the stderr
 * fallback ("caption: text"). This is the only state the library keeps between calls. */
QUORVCALC_API void quorvcalc_set_message_handler(QuorvcalcMessageHandler handler, void* user);

/* ---- Elementary mathematics ---------------------------------------------------------- */

/* Angle of the point (x, y) in radians, in (-pi, pi]; the first argument is the ordinate. */
QUORVCALC_API double MYFUNC_ATAN2(double y, double x);
/* Arc tangent in radians, in (-pi/2, pi/2). */
QUORVCALC_API double MYFUNC_ATAN(double v);
/* Largest whole number not above v. */
QUORVCALC_API double MYFUNC_FLOOR(double v);
/* Smallest whole number not below v. */
QUORVCALC_API double MYFUNC_CEIL(double v);
/* Arc sine in radians; NaN outside [-1, 1], without a message. */
QUORVCALC_API double MYFUNC_ASIN(double v);
/* Arc cosine in radians, in [0, pi]; NaN outside [-1, 1], without a message. */
QUORVCALC_API double MYFUNC_ACOS(double v);

/* ---- Calendar time and byte operations ----------------------------------------------- */

/* Normalises a broken-down time of nine 32-bit integers in place (seconds, minutes, hours,
 * day of month, month from 0, years since 1900, day of week, day of year, daylight flag)
 * with the C library's mktime: out-of-range fields carry over, day of week and day of year
 * are filled in. Returns 1. */
QUORVCALC_API int32_t MYFUNC_MKTIME(int32_t* record_of_nine);
/* *out = *a AND *b. Returns 1. */
QUORVCALC_API int32_t MYFUNC_MASKING(uint8_t* a, uint8_t* b, uint8_t* out);
/* Direction 0: *out = *a shifted left by n bits, cut to 8 bits; direction 1: shifted right;
 * returns 1. Any other direction: *out = *a, returns 0. Only the low five bits of n count. */
QUORVCALC_API int32_t MYFUNC_BYTESHIFT(uint8_t* a, uint8_t* direction, uint8_t* n, uint8_t* out);
/* *out = (*a shifted left by n bits, cut to 16 bits) OR *b. Only the low five bits of n
 * count. Returns 1. */
QUORVCALC_API int32_t MYFUNC_BYTECONC(uint8_t* a, uint8_t* b, uint8_t* n, int16_t* out);

/* ---- Later exports ------------------------------------------------------------------- *
 * Still to come, each with its declaration and function type added here when it is built:
 *   window statistics and correlation   MYFUNC_TEMPMEANSTD  MYFUNC_CCORA  MYFUNC_CCORB
 *                                       MYFUNC_CCOR
 *   correlation images and transform    MYFUNC_COMPUTETREEIMAGE  MYFUNC_CORIMA
 *                                       MYFUNC_CORIMA_FOURIER  MYFUNC_FOURN
 *   back-projection and point grids     MYFUNC_COMPUTEBKPROJ  MYFUNC_MAKE3DPOINTS
 *   normalised stereo images            MYFUNC_CREATENORMALIZEDIMAGE
 *   anaglyph bitmaps                    MYFUNC_CREATEBMP
 *   raw and TIFF image files            MYFUNCSPLITTORGB  MYFUNC_READBINARYFILES
 *                                       MYFUNCREADTIFFHEADER  MYFUNCREADTIFFHEADERZUMVEL
 *   least squares                       MYFUNC_MATLABCALLNOMSGS  MYFUNC_MATLABCALLRESECTION
 *                                       MYFUNC_MATLABCALL  MYFUNC_MATLABSVD
 *   index sort and clustering           MYFUNC_INDEXX  MYFUNC_FINDCLUSTERS
 *   triangulation and vertex filter     MYFUNC_TRIANGULATE  MYFUNC_FINDPEAKS
 *   laser strip tiling                  MYFUNC_LIDARDIVISION
 * Three names have no underscore after MYFUNC; they are exported exactly as written.
 * -------------------------------------------------------------------------------------- */

/* ---- Function types used by the loader (pointer: <NAME>_fn*) ------------------------- */

typedef void quorvcalc_set_message_handler_fn(QuorvcalcMessageHandler handler, void* user);
typedef double MYFUNC_ATAN2_fn(double y, double x);
typedef double MYFUNC_ATAN_fn(double v);
typedef double MYFUNC_FLOOR_fn(double v);
typedef double MYFUNC_CEIL_fn(double v);
typedef double MYFUNC_ASIN_fn(double v);
typedef double MYFUNC_ACOS_fn(double v);
typedef int32_t MYFUNC_MKTIME_fn(int32_t* record_of_nine);
typedef int32_t MYFUNC_MASKING_fn(uint8_t* a, uint8_t* b, uint8_t* out);
typedef int32_t MYFUNC_BYTESHIFT_fn(uint8_t* a, uint8_t* direction, uint8_t* n, uint8_t* out);
typedef int32_t MYFUNC_BYTECONC_fn(uint8_t* a, uint8_t* b, uint8_t* n, int16_t* out);

#ifdef __cplusplus
} /* extern "C" */

/* Each function type must be the type of its declaration above. */
#define QUORVCALC_SAME_TYPE(name) \
  static_assert(std::is_same_v<decltype(name), name##_fn>, #name " type drifted")
QUORVCALC_SAME_TYPE(quorvcalc_set_message_handler);
QUORVCALC_SAME_TYPE(MYFUNC_ATAN2);
QUORVCALC_SAME_TYPE(MYFUNC_ATAN);
QUORVCALC_SAME_TYPE(MYFUNC_FLOOR);
QUORVCALC_SAME_TYPE(MYFUNC_CEIL);
QUORVCALC_SAME_TYPE(MYFUNC_ASIN);
QUORVCALC_SAME_TYPE(MYFUNC_ACOS);
QUORVCALC_SAME_TYPE(MYFUNC_MKTIME);
QUORVCALC_SAME_TYPE(MYFUNC_MASKING);
QUORVCALC_SAME_TYPE(MYFUNC_BYTESHIFT);
QUORVCALC_SAME_TYPE(MYFUNC_BYTECONC);
#undef QUORVCALC_SAME_TYPE
#endif

#endif /* QUORVCALC_H */
