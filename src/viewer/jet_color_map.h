#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "photogrammetry/sun_angles.h"

namespace quorv::viewer {

// The colour ramp that colour-coded plots share: 64 entries from the low end (entry 1) to the
// high end (entry 64), read from a text file of red, green, blue byte values, one entry a line.

inline constexpr std::string_view kJetColorMapFile = "C:\\data\\JetColorMAP.csv";
inline constexpr std::size_t kJetColorEntries = 64;

// Entry k of the ramp (1 .. 64) is element k - 1.
using JetColorMap = std::array<photogrammetry::RgbColour, kJetColorEntries>;

// Reads the ramp item by item (commas, blanks and line ends separate the values), red, green
// and blue of entry 1 first. A file with fewer values leaves the remaining entries and colour
// parts black. Throws common::InputError naming the file (and the line) when it holds more than
// 64 entries, a value that is not a number, or a value that does not round to 0 .. 255.
JetColorMap ParseJetColorMap(std::string content, const std::string& file_name);
// The same for a file; also throws when the file cannot be read.
JetColorMap ReadJetColorMap(const std::filesystem::path& file);

// The ramp entry (1 .. 64) of `value` within lo .. hi: k = 255 (value - lo) / (hi - lo) to the
// nearest whole number (halves to even), raised to 4 when below 4 and set to 253 when above
// 254, then k / 4 to the nearest whole number (halves to even). Only k = 254 reaches entry 64.
// A k that is no number (hi equal to lo with value equal to them) counts as the low end.
int JetColorEntry(double value, double lo, double hi);

// The colour of `value` within lo .. hi.
photogrammetry::RgbColour JetColour(const JetColorMap& map, double value, double lo, double hi);

}  // namespace quorv::viewer
