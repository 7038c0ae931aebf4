#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/number_format.h"

namespace quorv::test {

// A small oriented image with a vertical camera over flat ground, simple enough to work out
// by hand. Full image 1400 x 1400 pixels; the raw raster is its part from column 400, row 400
// (counted from the top). Camera constant 0.15 m, 0.1 mm pixels, principal point at full
// column 700 and upward row 700, projection centre 300 m above the ground height 150 m:
// a ground point dx metres east and dy metres north of the projection centre at Z = 150 lies
// at full column 700 + 5 dx and upward row 700 + 5 dy, that is at raw column 300 + 5 dx and
// raw row 299 - 5 dy.
//
// Grey raster pixel (c, r) holds GreyValue(c, r); a colour pixel holds red c mod 256, green
// r mod 256 and blue 128.
struct TestImage {
  std::int32_t id = 1;
  int raw_width = 600;
  int raw_height = 560;
  int colour_flag = 0;
  int centre_column = 300;  // DefaultCentreColumn
  int centre_row = 280;     // DefaultCentreRow
  double X0 = 1000.0;
  double Y0 = 2000.0;
  double Z0 = 450.0;
  double kappa = 0.0;
  // Replaces the header item with this 0-based index by the given text (for malformed
  // headers); -1 for none.
  int bad_item = -1;
  std::string bad_text;
  // Writes the raster with this many rows only (a short file); -1 for all.
  int rows_written = -1;
};

inline constexpr double kGroundZ = 150.0;

inline std::uint8_t GreyValue(int column, int row) {
  return static_cast<std::uint8_t>((column + 3 * row) % 256);
}

inline std::string Number(double value) { return common::FormatGeneral(value); }

// The header items in writer layout (one item per list entry, lines as header writers lay
// them out). `raw_program_path` names the raster as the program does.
inline std::vector<std::string> HeaderItems(const TestImage& image, const std::string& raw_program_path) {
  std::vector<std::string> items = {
      std::to_string(image.id), std::to_string(image.raw_width), std::to_string(image.raw_height),
      "\"" + raw_program_path + "\"", std::to_string(image.colour_flag), std::to_string(image.centre_column),
      std::to_string(image.centre_row), "400", "400", "1400", "1400",
      // orientation block: c, carried parameters, affine, angles, projection centre
      "0.15", "0", "0", "0", "0", "0", "0", "0", "0",  //
      "10000", "0", "700", "0", "10000", "700",        //
      "0", "0", Number(image.kappa), Number(image.X0), Number(image.Y0), Number(image.Z0),
      // sun, text, no auxiliary entries
      "2.5", "0.7", "\"test image\"", "0"};
  if (image.bad_item >= 0 && image.bad_item < static_cast<int>(items.size())) {
    items[static_cast<std::size_t>(image.bad_item)] = image.bad_text;
  }
  return items;
}

inline std::string HeaderText(const std::vector<std::string>& items) {
  static const int kLineItems[] = {11, 3, 3, 3, 3, 3, 3, 3, 2, 1, 1};
  std::string text;
  std::size_t next = 0;
  for (int count : kLineItems) {
    for (int k = 0; k < count && next < items.size(); ++k, ++next) {
      if (k > 0) text += ",";
      text += items[next];
    }
    text += "\r\n";
  }
  return text;
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + file.string());
}

// Writes <root>/c/data/scene/<name>.hdr and its raster <name>.raw; returns the header's
// native path.
inline std::filesystem::path WriteTestImage(const std::filesystem::path& root, const TestImage& image,
                                            const std::string& name) {
  const std::filesystem::path folder = root / "c" / "data" / "scene";
  const std::filesystem::path header = folder / (name + ".hdr");
  WriteFile(header, HeaderText(HeaderItems(image, "c:\\data\\scene\\" + name + ".raw")));
  const int rows = image.rows_written < 0 ? image.raw_height : image.rows_written;
  const int channels = image.colour_flag == 1 ? 3 : 1;
  std::string raster;
  raster.reserve(static_cast<std::size_t>(image.raw_width) * static_cast<std::size_t>(rows) *
                 static_cast<std::size_t>(channels));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < image.raw_width; ++c) {
      if (channels == 1) {
        raster += static_cast<char>(GreyValue(c, r));
      } else {
        raster += static_cast<char>(c % 256);
        raster += static_cast<char>(r % 256);
        raster += static_cast<char>(128);
      }
    }
  }
  WriteFile(folder / (name + ".raw"), raster);
  return header;
}

}  // namespace quorv::test
