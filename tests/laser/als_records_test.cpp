// The pulse records of the laser tiles: every field is read from its own bytes. A record whose
// byte i holds the value i makes every field distinct, and the expected value of a field is
// assembled here from the bytes its offset names.
#include "laser/als_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace quorv::laser {
namespace {

// Byte i holds i, so reading a field from a wrong offset gives a different value. N may be at most
// 256, since std::iota would wrap and repeat values beyond that; the 207-byte pulse record ends at
// 206.
template <std::size_t N>
std::array<std::uint8_t, N> CountingBytes() {
  std::array<std::uint8_t, N> bytes{};
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// The little-endian number of `size` bytes starting at byte `at` of a counting record.
std::uint64_t BytesAt(std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  // At 201 with size 2 this gives 201 + 202 * 256 = 51913. The cast to 64 bits must come before
  // the shift, which reaches 56 for an 8-byte field.
  for (std::size_t k = 0; k < size; ++k) value |= static_cast<std::uint64_t>(at + k) << (8 * k);
  return value;
}

// Copies a value's raw bytes into a zeroed word, so fields of 1 to 8 bytes all compare with
// BytesAt. A plain cast would convert a double and extend the sign of a negative int16_t. The
// match relies on a little-endian machine.
template <typename T>
std::uint64_t Bits(T value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  return bits;
}

// Preferred by overload resolution for fields held as byte arrays; at most their first 8 bytes are
// compared.
template <std::size_t N>
std::uint64_t Bits(const std::array<std::uint8_t, N>& bytes) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, bytes.data(), std::min<std::size_t>(N, 8));
  return bits;
}

struct Field {
  const char* name;
  std::size_t at;
  std::size_t size;
  std::function<std::uint64_t(const AlsPulseRecord&)> get;
};

TEST(AlsPulseRecordTest, EveryFieldIsReadFromItsOwnBytes) {
  const auto bytes = CountingBytes<kAlsPulseRecordBytes>();
  const AlsPulseRecord p = DecodeAlsPulse(bytes);
  // With the repeated fields and SpareValues below, the table covers all 207 bytes without a gap:
  // echoes fill 9 to 104, intensities 105 to 112, ranges 113 to 144 and SpareValues 153 to 176.
  std::vector<Field> fields = {
      {"LeadingValue", 0, 8, [](const AlsPulseRecord& r) { return Bits(r.LeadingValue); }},
      {"EchoCount", 8, 1, [](const AlsPulseRecord& r) { return Bits(r.EchoCount); }},
      {"AuxValue", 145, 8, [](const AlsPulseRecord& r) { return Bits(r.AuxValue); }},
      {"SensorXYZ X", 177, 8, [](const AlsPulseRecord& r) { return Bits(r.SensorXYZ.X); }},
      {"SensorXYZ Y", 185, 8, [](const AlsPulseRecord& r) { return Bits(r.SensorXYZ.Y); }},
      {"SensorXYZ Z", 193, 8, [](const AlsPulseRecord& r) { return Bits(r.SensorXYZ.Z); }},
      {"AuxInteger", 201, 2, [](const AlsPulseRecord& r) { return Bits(r.AuxInteger); }},
      {"AuxByte1", 203, 1, [](const AlsPulseRecord& r) { return Bits(r.AuxByte1); }},
      {"Gain", 204, 1, [](const AlsPulseRecord& r) { return Bits(r.Gain); }},
      {"AuxByte3", 205, 1, [](const AlsPulseRecord& r) { return Bits(r.AuxByte3); }},
      {"AuxByte4", 206, 1, [](const AlsPulseRecord& r) { return Bits(r.AuxByte4); }},
  };
  // The lambdas capture k by value because they run after this loop has ended. For k = 3 the
  // echo's X is at 81, the intensity at 111 and the range at 137.
  for (std::size_t k = 0; k < 4; ++k) {
    fields.push_back(
        {"Echoes X", 9 + 24 * k, 8, [k](const AlsPulseRecord& r) { return Bits(r.Echoes[k].X); }});
    fields.push_back(
        {"Echoes Y", 17 + 24 * k, 8, [k](const AlsPulseRecord& r) { return Bits(r.Echoes[k].Y); }});
    fields.push_back(
        {"Echoes Z", 25 + 24 * k, 8, [k](const AlsPulseRecord& r) { return Bits(r.Echoes[k].Z); }});
    fields.push_back(
        {"Intensities", 105 + 2 * k, 2, [k](const AlsPulseRecord& r) { return Bits(r.Intensities[k]); }});
    fields.push_back({"Ranges", 113 + 8 * k, 8, [k](const AlsPulseRecord& r) { return Bits(r.Ranges[k]); }});
  }
  for (const Field& f : fields) {
    SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(f.at));
    EXPECT_EQ(f.get(p), BytesAt(f.at, f.size));
  }
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("SpareValues " + std::to_string(k));
    std::uint64_t spare = 0;
    std::memcpy(&spare, p.SpareValues.data() + 8 * k, 8);
    EXPECT_EQ(spare, BytesAt(153 + 8 * k, 8));
  }

  // Written back, every byte returns to its place.
  std::array<std::uint8_t, kAlsPulseRecordBytes> again{};
  // The target starts as zeros, so a byte the encoder skips shows as a mismatch, except byte 0,
  // which is 0 in the input too.
  EncodeAlsPulse(p, again);
  EXPECT_EQ(again, bytes);
}

TEST(Als2004PulseRecordTest, BothTriplesAreReadFromTheirBytesAndTheRestIsKept) {
  const auto bytes = CountingBytes<kAls2004PulseRecordBytes>();
  const Als2004PulseRecord p = DecodeAls2004Pulse(bytes);
  struct Case {
    const char* name;
    std::uint64_t value;
    std::size_t at, size;
  };
  const Case cases[] = {
      {"EchoA X", Bits(p.EchoA.X), 44, 8}, {"EchoA Y", Bits(p.EchoA.Y), 52, 8},
      {"EchoA Z", Bits(p.EchoA.Z), 60, 4}, {"EchoB X", Bits(p.EchoB.X), 72, 8},
      {"EchoB Y", Bits(p.EchoB.Y), 80, 8}, {"EchoB Z", Bits(p.EchoB.Z), 88, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value, BytesAt(c.at, c.size));
  }
  // Bytes outside the two triples, such as 0 to 43 and 64 to 71, are checked only by this round
  // trip.
  std::array<std::uint8_t, kAls2004PulseRecordBytes> again{};
  EncodeAls2004Pulse(p, again);
  EXPECT_EQ(again, bytes);
}

TEST(AlsTileBytesTest, ATileIsItsCountAndThenItsRecordsBackToBack) {
  AlsPulseRecord first;
  first.EchoCount = 1;
  first.Gain = 7;
  AlsPulseRecord second;
  second.EchoCount = 2;
  second.AuxByte4 = 9;
  const std::string tile = EncodeAlsTile(std::vector<AlsPulseRecord>{first, second});
  ASSERT_EQ(tile.size(), 4u + 2 * 207);
  // The explicit length keeps the zero bytes, which would otherwise end the literal after one
  // character.
  EXPECT_EQ(tile.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(tile[4 + 8], 1);          // the first pulse's echo count
  EXPECT_EQ(tile[4 + 204], 7);        // its gain
  EXPECT_EQ(tile[4 + 207 + 8], 2);    // the second pulse's echo count
  EXPECT_EQ(tile[4 + 207 + 206], 9);  // its last byte
  // The second argument replaces the count that is written, whatever the number of records: -3
  // becomes 0xFFFFFFFD, low byte first. The tests of damaged tiles depend on this.
  EXPECT_EQ(EncodeAlsTile({}, -3), std::string("\xfd\xff\xff\xff", 4));

  Als2004PulseRecord old;
  old.EchoB.Z = 1.0f;
  const std::string tile2004 = EncodeAls2004Tile(std::vector<Als2004PulseRecord>{old, old}, 5);
  ASSERT_EQ(tile2004.size(), 4u + 2 * 100);
  EXPECT_EQ(tile2004.substr(0, 4), std::string("\x05\x00\x00\x00", 4));
  EXPECT_EQ(tile2004.substr(4 + 100 + 88, 4), std::string("\x00\x00\x80\x3f", 4));  // 1.0f
}

}  // namespace
}  // namespace quorv::laser
