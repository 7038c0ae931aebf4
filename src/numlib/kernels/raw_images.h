#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Two conversion tools on raw images: splitting an interleaved colour image into three bands,
// and building a two-band pixel array from the two fixed test images.
namespace quorv::numlib {

// Splits `rows` rows of `width` pixels of three bytes (red, green, blue) into three single-band
// files, opened red, green, blue. Shows the row count and the width first (caption "Slpit").
// 1 when done; 0 after a message: an input that cannot be opened or is shorter than its rows, an
// output that cannot be created ("Split" for the green one, "Slpit" for the others), a negative
// size, a failed read or write. The input is checked before any output is created, and the
// outputs of a failed run are removed.
std::int32_t SplitToRgb(std::int32_t rows, std::int32_t width, const char* input, const char* red,
                        const char* blue, const char* green);

// The caller's buffer of ReadBinaryFiles: 1200 rows of 3600 bytes.
inline constexpr std::size_t kTestRows = 1200;
inline constexpr std::size_t kTestRowBytes = 3600;
inline constexpr std::size_t kTestReadBytes = 2400;

// The green value of a left pixel: 1.4 v cut to a whole number, at most 255.
std::uint8_t BrightenedLeft(std::uint8_t v);

// For k = 0..1199 reads 2400 bytes of "d:\test_left.raw" and "d:\test_right.raw" at
// d (11736 - 2k - a) + b and writes, for the pixels i = 0, 2, ... up to c - b, the triple
// (right i, BrightenedLeft(left i), 0) into output row k. The two names are shown first
// (caption "Msgbox from withn quorvcalc.DLL"). 1.0 when done; 0.0 after a message when a file
// cannot be opened or the arguments reach outside a file or the output rows; the buffer is
// written only when all was read.
double ReadBinaryFiles(std::span<std::uint8_t, kTestRows * kTestRowBytes> out, std::int32_t a, std::int32_t b,
                       std::int32_t c, std::int32_t d);

}  // namespace quorv::numlib
