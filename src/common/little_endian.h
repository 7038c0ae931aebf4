#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Little-endian numbers in byte buffers, as every binary file of the program holds them. The
// caller has checked that the bytes are there.
namespace quorv::common {

static_assert(std::endian::native == std::endian::little,
              "the binary files are read on a little-endian host");

template <typename T>
T LoadLe(std::span<const std::uint8_t> bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

template <typename T>
void StoreLe(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace quorv::common
