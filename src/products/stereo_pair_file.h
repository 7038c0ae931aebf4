#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/refusal.h"
#include "products/state.h"

namespace quorv::products {

// The stereo pair file: 49 text lines of titles, the two raster paths and the pair's numbers,
// written by the pair builder and read by the stereo window.

// The title and filter of the stereo window's dialog that chooses a pair file.
inline constexpr std::string_view kPairFileDialogTitle = "Stereo pair file";
inline constexpr std::string_view kTextFilesFilter = "TXT files (*.txt)|*.txt";
// The largest width or height of a pair's normalised images.
inline constexpr std::int32_t kMaxNormalSize = 32767;

// The 49 lines of the pair's file, without line ends. The extent and the pixel size are written
// with as many decimals as they need to read back exactly (at least 7); the other numbers with
// the file's fixed patterns.
std::vector<std::string> StereoPairFileLines(const StereoPair& pair);

// The pair a file's content describes, read item by item (titles are read and not compared).
// Throws common::InputError naming the file, the line and the item that cannot be read, or
// the line after the 49th when more follows.
StereoPair ParseStereoPairFile(std::string content, const std::string& file_name);

// The checks a pair must pass before the window takes it: a colour mode of 0 or 1, a pixel size
// above 0, sizes of 1 to 32767, finite numbers, and both rasters present with exactly
// width x height pixels of the mode's bytes. The refusal says what is wrong.
std::optional<common::Refusal> CheckStereoPair(const StereoPair& pair);

// A pair file read whole, parsed and checked; refused (saying why, naming the file) when any of
// that fails.
common::OrRefusal<StereoPair> ReadStereoPairFile(const std::filesystem::path& file);

}  // namespace quorv::products
