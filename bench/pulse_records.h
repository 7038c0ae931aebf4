#pragma once

// A 2006 or 2007 laser tile as the peers read it, apart from the library: a little-endian signed
// 32-bit pulse count, then records of 207 bytes. Where the fields lie in a record, in bytes from
// its start: an 8-byte leading value, the echo count (a byte) at 8, the X, Y, Z doubles of echo
// slot k at 9 + 24 k, its intensity (16 bits) at 105 + 2 k and its range (a double) at 113 + 8 k,
// an auxiliary double at 145, 24 spare bytes at 153, the sensor's X, Y, Z at 177, an auxiliary
// 16-bit integer at 201, and four bytes (the gain at 204) at 203.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace quorv::bench {

inline constexpr std::size_t kTileCountBytes = 4;
inline constexpr std::size_t kPulseBytes = 207;
inline constexpr std::size_t kEchoCountAt = 8;
inline constexpr std::size_t kEchoesAt = 9;
inline constexpr std::size_t kIntensitiesAt = 105;
inline constexpr std::size_t kRangesAt = 113;
inline constexpr std::size_t kAuxValueAt = 145;
inline constexpr std::size_t kSpareValuesAt = 153;
inline constexpr std::size_t kSensorAt = 177;
inline constexpr std::size_t kAuxIntegerAt = 201;
inline constexpr std::size_t kAuxBytesAt = 203;

// The field of type T at byte `at` of a record.
template <typename T>
T Field(const std::uint8_t* record, std::size_t at) {
  T value;
  std::memcpy(&value, record + at, sizeof value);
  return value;
}

// Hands each record of the tile `file` to `each` (a pointer to its bytes), in file order, reading
// them in blocks of `block`'s size (whole records; the caller keeps the buffer). The count is
// not trusted beyond the records the file holds. False when the file cannot be opened (a
// missing tile); a file that cannot be read as it claims ends the walk.
template <typename Each>
bool ForEachPulseRecord(const std::filesystem::path& file, std::vector<std::uint8_t>& block, Each each) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::int32_t count = 0;
  if (::pread(fd, &count, kTileCountBytes, 0) != static_cast<ssize_t>(kTileCountBytes)) count = 0;
  const std::size_t per_block = block.size() / kPulseBytes;
  for (std::size_t first = 0; first < static_cast<std::size_t>(std::max(count, 0)); first += per_block) {
    const std::size_t n = std::min(per_block, static_cast<std::size_t>(count) - first);
    const auto got =
        ::pread(fd, block.data(), n * kPulseBytes, static_cast<off_t>(kTileCountBytes + first * kPulseBytes));
    const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / kPulseBytes : 0;
    for (std::size_t k = 0; k < whole; ++k) each(block.data() + k * kPulseBytes);
    if (whole < n) break;
  }
  ::close(fd);
  return true;
}

}  // namespace quorv::bench
