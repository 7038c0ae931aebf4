#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "photogrammetry/records.h"

namespace quorv::surfacematch {

// The polygon the grid commands match inside: camera x, y of the master image, vertices in file
// order, closed by joining the last vertex back to the first.
using ImagePolygon = std::vector<photogrammetry::XyRecord>;

// The digitised polygon of the image viewer.
inline constexpr const char* kCameraPolygonFile = "c:\\data\\IMA_polyline.txt";

// Reads the numbers of the file in order (commas, blanks and line ends separate them), two per
// vertex, any number of vertices. Throws common::InputError naming the file (and the line) for
// an item that is not a number and for an odd count of numbers.
ImagePolygon ParseImagePolygon(std::string content, const std::string& file_name);
// The same for a file; also throws when the file cannot be read.
ImagePolygon ReadImagePolygon(const std::filesystem::path& file);

}  // namespace quorv::surfacematch
