// A laser tile of the 2006 and 2007 campaigns, also read as a 2004 tile. Input: the bytes of
// e:\l2007\064_067.bin. Invariants: no read passes the file's end; every reading (whole,
// pulse by pulse, by count, by pulse number) gives the records the file holds up to its count,
// each record written back byte for byte; a tile whose count is negative or whose file is
// shorter than its count needs is damaged.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "laser/als_records.h"
#include "laser/als_tiles.h"

namespace {

using namespace quorv;

// The records the file holds up to its count, and whether it is damaged.
struct Expected {
  std::int64_t records = 0;
  bool damaged = false;
};

Expected ExpectedOf(std::size_t size, const std::uint8_t* data, std::size_t record_bytes) {
  if (size < laser::kAlsTileCountBytes) return {0, true};
  const std::int32_t count = laser::DecodeTileCount(std::span<const std::uint8_t, 4>(data, 4));
  if (count < 0) return {0, true};
  const auto held = static_cast<std::int64_t>((size - laser::kAlsTileCountBytes) / record_bytes);
  return {std::min<std::int64_t>(held, count), held < count};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = fuzz::WriteProgramFile(
      "e:\\l2007\\064_067.bin", std::string_view(reinterpret_cast<const char*>(data), size));

  const Expected expected = ExpectedOf(size, data, laser::kAlsPulseRecordBytes);
  const laser::AlsTile tile = laser::LoadAlsTile(file);
  QUORV_FUZZ_CHECK(tile.exists, "a tile that is there exists");
  QUORV_FUZZ_CHECK(static_cast<std::int64_t>(tile.pulses.size()) == expected.records,
                   "a load gives the records the file holds up to its count");
  QUORV_FUZZ_CHECK(tile.damaged == expected.damaged,
                   "a tile is damaged exactly when it does not hold its count");
  const std::string written = laser::EncodeAlsTile(tile.pulses);
  QUORV_FUZZ_CHECK(std::memcmp(written.data() + 4, data + 4, written.size() - 4) == 0,
                   "every record is read field by field and written back byte for byte");

  const laser::AlsTileCount count = laser::ReadAlsTileCount(file);
  QUORV_FUZZ_CHECK(count.pulses == expected.records && count.damaged == expected.damaged,
                   "the count alone says what the load found");
  laser::AlsPulseReader reader(file);
  std::size_t k = 0;
  std::string read;
  while (const std::optional<laser::AlsPulseRecord> pulse = reader.Next()) {
    read += laser::EncodeAlsTile(std::span<const laser::AlsPulseRecord>(&*pulse, 1)).substr(4);
    ++k;
  }
  QUORV_FUZZ_CHECK(read == written.substr(4), "pulse by pulse gives the same pulses");
  QUORV_FUZZ_CHECK(k == tile.pulses.size(), "pulse by pulse reads every pulse");

  const Expected expected_2004 = ExpectedOf(size, data, laser::kAls2004PulseRecordBytes);
  laser::Als2004Tile old(file);
  QUORV_FUZZ_CHECK(old.Count() == expected_2004.records && old.Damaged() == expected_2004.damaged,
                   "a 2004 tile holds the records its file holds up to its count");
  for (const std::int64_t i : {std::int64_t{0}, std::int64_t{1}, old.Count(), old.Count() + 1}) {
    const std::optional<laser::Als2004PulseRecord> pulse = old.ReadAls2004Pulse(i);
    QUORV_FUZZ_CHECK(pulse.has_value() == (i >= 1 && i <= old.Count()), "only pulses 1 .. count are read");
    if (pulse) {
      std::uint8_t again[laser::kAls2004PulseRecordBytes];
      laser::EncodeAls2004Pulse(*pulse, again);
      QUORV_FUZZ_CHECK(std::memcmp(again, data + 4 + 100 * (i - 1), sizeof again) == 0,
                       "2004 pulse i is the record at byte 4 + 100 (i - 1)");
    }
  }

  return 0;
}
