#include "laser/als_records.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace quorv::laser {
namespace {

static_assert(std::endian::native == std::endian::little,
              "records are read and written as little-endian bytes");

// Where the fields of a 2006 or 2007 pulse lie, in bytes from the start of its record.
constexpr std::size_t kLeadingValueAt = 0;
constexpr std::size_t kEchoCountAt = 8;
constexpr std::size_t kEchoesAt = 9;  // slot k at 9 + 24 k: X, Y, Z
constexpr std::size_t kEchoBytes = 24;
constexpr std::size_t kIntensitiesAt = 105;  // slot k at 105 + 2 k
constexpr std::size_t kRangesAt = 113;       // slot k at 113 + 8 k
constexpr std::size_t kAuxValueAt = 145;
constexpr std::size_t kSpareValuesAt = 153;
constexpr std::size_t kSensorAt = 177;
constexpr std::size_t kAuxIntegerAt = 201;
constexpr std::size_t kAuxByte1At = 203;
constexpr std::size_t kGainAt = 204;
constexpr std::size_t kAuxByte3At = 205;
constexpr std::size_t kAuxByte4At = 206;
static_assert(kEchoesAt + kEchoSlots * kEchoBytes == kIntensitiesAt);
static_assert(kIntensitiesAt + kEchoSlots * 2 == kRangesAt);
static_assert(kRangesAt + kEchoSlots * 8 == kAuxValueAt);
static_assert(kSpareValuesAt + 24 == kSensorAt);
static_assert(kAuxByte4At + 1 == kAlsPulseRecordBytes);

// And those of a 2004 pulse.
constexpr std::size_t kLeadingBytesAt = 0;
constexpr std::size_t kEchoAAt = 44;  // X, Y doubles, Z single
constexpr std::size_t kAfterAAt = 64;
constexpr std::size_t kEchoBAt = 72;
constexpr std::size_t kAfterBAt = 92;
static_assert(kAfterBAt + 8 == kAls2004PulseRecordBytes);

// Every field of a pulse with its place in the record, in record order: `move(at, field)` is
// called for each field that lies at byte `at`, whether it is read (Decode) or written (Encode).
// Doubles, singles and integers are little-endian in the record, as in memory.
template <typename Pulse, typename Move>
void EachField(Pulse& p, Move move) {
  move(kLeadingValueAt, p.LeadingValue);
  move(kEchoCountAt, p.EchoCount);
  for (std::size_t k = 0; k < kEchoSlots; ++k) {
    move(kEchoesAt + kEchoBytes * k, p.Echoes[k].X);
    move(kEchoesAt + kEchoBytes * k + 8, p.Echoes[k].Y);
    move(kEchoesAt + kEchoBytes * k + 16, p.Echoes[k].Z);
    move(kIntensitiesAt + 2 * k, p.Intensities[k]);
    move(kRangesAt + 8 * k, p.Ranges[k]);
  }
  move(kAuxValueAt, p.AuxValue);
  move(kSpareValuesAt, p.SpareValues);
  move(kSensorAt, p.SensorXYZ.X);
  move(kSensorAt + 8, p.SensorXYZ.Y);
  move(kSensorAt + 16, p.SensorXYZ.Z);
  move(kAuxIntegerAt, p.AuxInteger);
  move(kAuxByte1At, p.AuxByte1);
  move(kGainAt, p.Gain);
  move(kAuxByte3At, p.AuxByte3);
  move(kAuxByte4At, p.AuxByte4);
}

template <typename Pulse, typename Move>
void Each2004Field(Pulse& p, Move move) {
  move(kLeadingBytesAt, p.LeadingBytes);
  for (auto [at, echo] : {std::pair{kEchoAAt, &p.EchoA}, std::pair{kEchoBAt, &p.EchoB}}) {
    move(at, echo->X);
    move(at + 8, echo->Y);
    move(at + 16, echo->Z);
  }
  move(kAfterAAt, p.BytesAfterA);
  move(kAfterBAt, p.BytesAfterB);
}

// The moves of a field between a record's bytes and memory.
struct Read {
  const std::uint8_t* record;
  template <typename T>
  void operator()(std::size_t at, T& field) const {
    std::memcpy(&field, record + at, sizeof field);
  }
};
struct Write {
  std::uint8_t* record;
  template <typename T>
  void operator()(std::size_t at, const T& field) const {
    std::memcpy(record + at, &field, sizeof field);
  }
};

template <typename Record, std::size_t kBytes, typename Encode>
std::string EncodeTile(std::span<const Record> pulses, std::optional<std::int32_t> stated_count,
                       Encode encode) {
  std::string bytes(kAlsTileCountBytes + kBytes * pulses.size(), '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::int32_t count =
      stated_count ? *stated_count
                   : static_cast<std::int32_t>(std::min<std::size_t>(
                         pulses.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
  EncodeTileCount(count, std::span<std::uint8_t, kAlsTileCountBytes>(out, kAlsTileCountBytes));
  for (std::size_t k = 0; k < pulses.size(); ++k) {
    encode(pulses[k], std::span<std::uint8_t, kBytes>(out + kAlsTileCountBytes + kBytes * k, kBytes));
  }
  return bytes;
}

}  // namespace

std::int32_t DecodeTileCount(std::span<const std::uint8_t, kAlsTileCountBytes> bytes) {
  std::int32_t count = 0;
  Read{bytes.data()}(0, count);
  return count;
}

void EncodeTileCount(std::int32_t count, std::span<std::uint8_t, kAlsTileCountBytes> bytes) {
  Write{bytes.data()}(0, count);
}

AlsPulseRecord DecodeAlsPulse(std::span<const std::uint8_t, kAlsPulseRecordBytes> bytes) {
  AlsPulseRecord p;
  DecodeAlsPulse(bytes, p);
  return p;
}

void DecodeAlsPulse(std::span<const std::uint8_t, kAlsPulseRecordBytes> bytes, AlsPulseRecord& p) {
  EachField(p, Read{bytes.data()});
}

void EncodeAlsPulse(const AlsPulseRecord& p, std::span<std::uint8_t, kAlsPulseRecordBytes> bytes) {
  EachField(p, Write{bytes.data()});
}

[[gnu::flatten]] void AppendAlsPulses(std::span<const std::uint8_t> bytes,
                                      std::vector<AlsPulseRecord>& pulses) {
  // The records are decoded into a batch that stays in the cache, and each batch is appended in
  // one copy: the pulse list's memory is written in long runs, not record by record.
  constexpr std::size_t kBatch = 256;
  std::array<AlsPulseRecord, kBatch> batch;
  const std::uint8_t* record = bytes.data();
  for (std::size_t left = bytes.size() / kAlsPulseRecordBytes; left > 0;) {
    const std::size_t n = std::min(left, kBatch);
    for (std::size_t k = 0; k < n; ++k, record += kAlsPulseRecordBytes) EachField(batch[k], Read{record});
    pulses.insert(pulses.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(n));
    left -= n;
  }
}

Als2004PulseRecord DecodeAls2004Pulse(std::span<const std::uint8_t, kAls2004PulseRecordBytes> bytes) {
  Als2004PulseRecord p;
  Each2004Field(p, Read{bytes.data()});
  return p;
}

void EncodeAls2004Pulse(const Als2004PulseRecord& p,
                        std::span<std::uint8_t, kAls2004PulseRecordBytes> bytes) {
  Each2004Field(p, Write{bytes.data()});
}

std::string EncodeAlsTile(std::span<const AlsPulseRecord> pulses, std::optional<std::int32_t> stated_count) {
  return EncodeTile<AlsPulseRecord, kAlsPulseRecordBytes>(pulses, stated_count, EncodeAlsPulse);
}

std::string EncodeAls2004Tile(std::span<const Als2004PulseRecord> pulses,
                              std::optional<std::int32_t> stated_count) {
  return EncodeTile<Als2004PulseRecord, kAls2004PulseRecordBytes>(pulses, stated_count, EncodeAls2004Pulse);
}

}  // namespace quorv::laser
