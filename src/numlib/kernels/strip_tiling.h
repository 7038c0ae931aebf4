#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Cutting a laser strip into 100 m tiles of the map grid. A strip holds a 32-bit pulse count at
// byte 4 and its pulses of 216 bytes from byte 718 on; a tile ("f:\als2006\bin\LLL_MMM.bin") a
// 32-bit count at byte 0 and its pulses from byte 4 on, in the order they were appended.
namespace quorv::numlib {

inline constexpr std::size_t kPulseBytes = 216;
inline constexpr std::size_t kStripCountAt = 4;
inline constexpr std::size_t kStripPulsesAt = 718;
// In a pulse: the four echoes (x, y, z as 8-byte doubles) and the fifth triple.
inline constexpr std::array<std::size_t, 4> kEchoesAt = {16, 40, 64, 88};
inline constexpr std::size_t kFifthTripleAt = 184;

// A pulse as a strip holds it, in the strip's frame: four echo slots (a slot whose x is not
// above 100 is empty) and the fifth triple.
struct StripPulse {
  std::array<std::array<double, 3>, 4> echoes{};
  std::array<double, 3> fifth{};
};

// The bytes of a strip holding the pulses, every other byte 0: what SplitStrip reads.
std::vector<std::uint8_t> EncodeStrip(std::span<const StripPulse> pulses);

// Column and row of a tile: the 100 m square whose lower left corner lies at
// (2510000 + 100 column, 6850000 + 100 row).
using TileKey = std::pair<std::int32_t, std::int32_t>;

// Converts a pulse from the strip's frame into the map grid in place: the four echoes
// (bytes 16, 40, 64, 88) whose x is above 100, and the triple at byte 184 always.
void ConvertPulse(std::span<std::uint8_t, kPulseBytes> pulse);

// The tile of a converted pulse, from its first echo; no value when the echo lies so far off
// (or is not a number) that the key is not a 32-bit whole number.
std::optional<TileKey> TileOf(std::span<const std::uint8_t, kPulseBytes> pulse);

// "f:\als2006\bin\" and the key as "%03d_%03d" writes it, then ".bin" (-1 gives "-01").
std::string TileFileName(TileKey key);

// The converted pulses of a strip's bytes, per tile in file order; or the message telling why
// the strip cannot be used (a count below 0, pulses past the end, a pulse off the grid), which
// names the strip as `strip_name` and the pulse.
struct StripTiles {
  std::map<TileKey, std::vector<std::uint8_t>> tiles;  // pulses back to back
  std::string problem;                                 // empty when the strip is sound
};
StripTiles SplitStrip(std::span<const std::uint8_t> strip, const std::string& strip_name);

// Reads the strip the program path names, converts it and appends each pulse to the tile of its
// first echo: the whole strip is checked first, then every tile (a tile that cannot be created,
// or one whose length does not match its count), and only then is each tile appended to, once.
// 1 when done; 0 after a message captioned "Msgbox from quorvcalc.DLL", with no tile touched
// unless the failure was a write.
std::int32_t DivideStrip(const char* strip_name);

}  // namespace quorv::numlib
