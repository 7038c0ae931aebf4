#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/paths.h"
#include "photogrammetry/image_record.h"

namespace quorv::test {

// Rasters whose pixels tell where they come from: colour pixel (c, r) (column, row from the top)
// holds red c mod 256, green r mod 256 and blue 1 + (c / 256) + 16 (r / 256), so any copy of it
// names its source pixel (columns up to 3839, rows up to 4095) and none is black; a grey pixel
// holds CodedGrey(c, r), never 0.
struct SourcePixel {
  int column = -1;
  int row = -1;
  friend bool operator==(const SourcePixel&, const SourcePixel&) = default;
};

inline std::uint8_t CodedGrey(int column, int row) {
  return static_cast<std::uint8_t>((column + 7 * row) % 251 + 1);
}

inline void PutCodedPixel(std::uint8_t* to, int column, int row) {
  to[0] = static_cast<std::uint8_t>(column % 256);
  to[1] = static_cast<std::uint8_t>(row % 256);
  to[2] = static_cast<std::uint8_t>(1 + column / 256 + 16 * (row / 256));
}

// The source pixel a copied colour pixel came from; black reads as (-1, -1).
inline SourcePixel Decode(const std::uint8_t* pixel) {
  if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) return {};
  const int high = pixel[2] - 1;
  return {pixel[0] + 256 * (high % 16), pixel[1] + 256 * (high / 16)};
}

// The bytes of a coded raster of `width` x `height` pixels (3 bytes a pixel for colour).
inline std::vector<std::uint8_t> CodedRaster(int width, int height, bool colour) {
  const std::size_t bytes = colour ? 3 : 1;
  std::vector<std::uint8_t> raster(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                   bytes);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const std::size_t at =
          (static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)) *
          bytes;
      if (colour) {
        PutCodedPixel(raster.data() + at, c, r);
      } else {
        raster[at] = CodedGrey(c, r);
      }
    }
  }
  return raster;
}

// Writes the bytes as the file a program path names below the data root.
inline std::filesystem::path WriteProgramBytes(const std::string& program_path,
                                               const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path file = common::MapPath(program_path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + file.string());
  return file;
}

// A vertical camera `height` metres above the 160 m plane (camera constant 0.1 m) that sees it at
// `metres_per_pixel`: ground point (X, Y, 160) lies at full column A0 + (X - x0) /
// metres_per_pixel and upward row B0 + (Y - y0) / metres_per_pixel, at camera x = 0.1 (X - x0)
// / height. The full image is
// full_width x full_height; the raw raster "c:\data\<name>.raw" is its part from column
// `column_offset` and row `row_offset` (from the top), raw_width x raw_height pixels.
struct PlaneCamera {
  std::string name = "img";
  int full_width = 40;
  int full_height = 30;
  int column_offset = 0;
  int row_offset = 0;
  int raw_width = 40;
  int raw_height = 30;
  double a0 = 20.0;
  double b0 = 15.0;
  double x0 = 1000.0;
  double y0 = 2000.0;
  double metres_per_pixel = 1.0;
  double height = 1000.0;
  bool colour = true;
  std::int32_t id = 1;

  photogrammetry::ImageRecord Record() const {
    photogrammetry::ImageRecord r;
    r.ImageId = id;
    r.RawImagePath = "c:\\data\\" + name + ".raw";
    r.ColourFlag = colour ? 1 : 0;
    r.ColumnOffset = column_offset;
    r.RowOffset = row_offset;
    r.FullWidth = static_cast<std::int16_t>(full_width);
    r.FullHeight = static_cast<std::int16_t>(full_height);
    r.RawWidth = raw_width;
    r.RawHeight = raw_height;
    r.CameraConstant = 0.1;
    r.A1 = height / (0.1 * metres_per_pixel);
    r.B2 = r.A1;
    r.A0 = a0;
    r.B0 = b0;
    r.X0 = x0;
    r.Y0 = y0;
    r.Z0 = 160.0 + height;
    return r;
  }
  // Writes the coded raw raster and returns the record.
  photogrammetry::ImageRecord Write() const {
    WriteProgramBytes("c:\\data\\" + name + ".raw", CodedRaster(raw_width, raw_height, colour));
    return Record();
  }
};

// A close-range camera looking straight down from 2 m above the fallback height 140.5 m, camera
// constant 0.007 m: a ground point dX east of it lies at camera x = 0.0035 dX, which the frame
// takes for |dX| < 1.0254 m, and at full column 39.75 + 16 dX of its 80 x 80 raster (upward row
// 39.75 + 16 dY).
inline photogrammetry::ImageRecord DownCamera(const std::string& name, std::int32_t id, double x0,
                                              double y0) {
  photogrammetry::ImageRecord r;
  r.ImageId = id;
  r.RawImagePath = "c:\\data\\G6\\" + name + ".raw";
  r.ColourFlag = 1;
  r.FullWidth = r.FullHeight = 80;
  r.RawWidth = r.RawHeight = 80;
  r.CameraConstant = 0.007;
  r.A1 = r.B2 = 16.0 / 0.0035;
  r.A0 = r.B0 = 39.75;
  r.X0 = x0;
  r.Y0 = y0;
  r.Z0 = 142.5;
  return r;
}

}  // namespace quorv::test
