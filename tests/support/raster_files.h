#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace quorv::test
