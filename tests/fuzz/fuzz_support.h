#pragma once

// What every fuzz target shares: a temporary data root (QUORVELT_ROOT) that holds a small
// folder tree with mixed-case names, and the check that turns a broken invariant into a crash
// the fuzzer reports.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorv::fuzz {

// Aborts, as a crash does, with a line naming the broken invariant.
[[noreturn]] inline void InvariantBroken(const char* invariant, const char* file, int line) {
  std::fprintf(stderr, "\nINVARIANT BROKEN: %s (%s:%d)\n", invariant, file, line);
  std::abort();
}

#define QUORV_FUZZ_CHECK(condition, invariant) \
  ((condition) ? static_cast<void>(0) : ::quorv::fuzz::InvariantBroken(invariant, __FILE__, __LINE__))

// The temporary root all files of a run live under: made once, with
//   c/Data/Scene/        (mixed-case folders the path mapping must match)
//   c/Data/Imafiles/
//   c/Data/r.raw         a 64 x 48 grey test raster (also read as colour, then 64 x 16)
//   c/Data/Scene/img1101.hdr  an image header showing it (the sample scene's point files name it)
//   e/
// in the system's temporary folder ($TMPDIR). libFuzzer ends a run without the exit handlers,
// so scripts/fuzz gives each run a temporary folder of its own and removes it afterwards.
const std::filesystem::path& Root();

// Writes the bytes as the file a program path ("c:\data\x.txt") names below Root(), and
// returns the file.
std::filesystem::path WriteProgramFile(std::string_view program_path, std::string_view bytes);

// The file's bytes.
std::string ReadFile(const std::filesystem::path& file);

// Writes `before` as the file a program path names, appends `line` with the program's one
// append writer, and returns what the file holds then.
std::string AppendedFile(std::string_view program_path, std::string_view before, std::string_view line);

// True when `path` lies lexically inside Root() (no ".." after it).
bool InsideRoot(const std::filesystem::path& path);

}  // namespace quorv::fuzz
