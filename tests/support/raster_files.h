#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "support/image_files.h"

namespace quorv::test {

// Little-endian 4-byte floats, as a raster grid file holds them (row 0 first, the column
// varying fastest).
inline std::string GridBytes(const std::vector<float>& values) {
  std::string bytes;
  bytes.reserve(4 * values.size());
  for (const float v : values) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((bits >> (8 * k)) & 0xFFu));
  }
  return bytes;
}

// A raster height model written below the data root as c:\data\<name>.raw (row 0 first: the
// southern row) with its text header c:\data\<name>.hdr, one item a line: columns, rows, X of
// the centre of column 0, Y of the northern edge of row 0, cell size, no-data value and the
// grid's path. Returns the header's native path.
inline std::filesystem::path WriteRasterModel(const std::string& name, int columns, int rows,
                                              const std::string& x0, const std::string& y0,
                                              const std::string& cell, const std::vector<float>& values) {
  // Written where the program finds c:\data, whatever letter case that folder has.
  WriteFile(common::MapPath("c:\\data\\" + name + ".raw"), GridBytes(values));
  const std::filesystem::path header = common::MapPath("c:\\data\\" + name + ".hdr");
  WriteFile(header, std::to_string(columns) + "\n" + std::to_string(rows) + "\n" + x0 + "\n" + y0 + "\n" +
                        cell + "\n-9999\nc:\\data\\" + name + ".raw\n");
  return header;
}

}  // namespace quorv::test
