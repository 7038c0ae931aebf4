#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photogrammetry/records.h"

// The records of the laser tiles, as they lie on disk (packed, little-endian) and in memory.
// This is the one place that knows where each field lies in a record: everything else reads and
// writes tiles through these functions.
namespace quorv::laser {

// A tile starts with its pulse count, a signed 32-bit number.
inline constexpr std::size_t kAlsTileCountBytes = 4;
// A pulse of a 2006 or 2007 tile.
inline constexpr std::size_t kAlsPulseRecordBytes = 207;
// A pulse of a 2004 tile.
inline constexpr std::size_t kAls2004PulseRecordBytes = 100;

// The echo slots of a pulse. A pulse of n echoes fills them from the last slot down: echo m
// (m = 1 .. n, the first echo being 1) lies in slot kEchoSlots - m; slots below
// kEchoSlots - n are unused and hold zeros.
inline constexpr int kEchoSlots = 4;
constexpr int EchoSlot(int echo) { return kEchoSlots - echo; }

// One pulse of a 2006 or 2007 tile with up to four echoes. Intensities(k) and Ranges(k) belong
// to Echoes(k).
struct AlsPulseRecord {
  std::array<std::uint8_t, 8> LeadingValue{};  // not used by the program
  std::uint8_t EchoCount = 0;                  // 1 .. 4 in a sound record
  std::array<photogrammetry::XyzRecord, kEchoSlots> Echoes{};
  std::array<std::int16_t, kEchoSlots> Intensities{};
  std::array<double, kEchoSlots> Ranges{};  // sensor to echo, metres
  double AuxValue = 0.0;
  std::array<std::uint8_t, 24> SpareValues{};  // not used by the program
  photogrammetry::XyzRecord SensorXYZ;         // where the sensor was when the pulse was sent
  std::int16_t AuxInteger = 0;
  std::uint8_t AuxByte1 = 0;
  std::uint8_t Gain = 0;  // gain setting, 0 .. 255
  std::uint8_t AuxByte3 = 0;
  std::uint8_t AuxByte4 = 0;

  friend bool operator==(const AlsPulseRecord&, const AlsPulseRecord&) = default;
};

// A coordinate triple of a 2004 pulse: X and Y doubles, Z a single.
struct Als2004Echo {
  double X = 0.0;
  double Y = 0.0;
  float Z = 0.0f;

  friend bool operator==(const Als2004Echo&, const Als2004Echo&) = default;
};

// One pulse of a 2004 tile: two coordinate triples among bytes the program does not use.
struct Als2004PulseRecord {
  std::array<std::uint8_t, 44> LeadingBytes{};
  Als2004Echo EchoA;
  std::array<std::uint8_t, 8> BytesAfterA{};
  Als2004Echo EchoB;  // the one the 2004 overlay and the rasters use
  std::array<std::uint8_t, 8> BytesAfterB{};

  friend bool operator==(const Als2004PulseRecord&, const Als2004PulseRecord&) = default;
};

std::int32_t DecodeTileCount(std::span<const std::uint8_t, kAlsTileCountBytes> bytes);
void EncodeTileCount(std::int32_t count, std::span<std::uint8_t, kAlsTileCountBytes> bytes);

AlsPulseRecord DecodeAlsPulse(std::span<const std::uint8_t, kAlsPulseRecordBytes> bytes);
// The same into a record in place (every field is written).
void DecodeAlsPulse(std::span<const std::uint8_t, kAlsPulseRecordBytes> bytes, AlsPulseRecord& pulse);
void EncodeAlsPulse(const AlsPulseRecord& pulse, std::span<std::uint8_t, kAlsPulseRecordBytes> bytes);
// Appends to `pulses` the records lying one after another in `bytes`, as DecodeAlsPulse reads
// each; bytes beyond the last whole record are not read.
void AppendAlsPulses(std::span<const std::uint8_t> bytes, std::vector<AlsPulseRecord>& pulses);

Als2004PulseRecord DecodeAls2004Pulse(std::span<const std::uint8_t, kAls2004PulseRecordBytes> bytes);
void EncodeAls2004Pulse(const Als2004PulseRecord& pulse,
                        std::span<std::uint8_t, kAls2004PulseRecordBytes> bytes);

// The bytes of a whole tile: the count, then the pulses. `stated_count`, when given, is written
// as the count instead of the number of pulses (a tile that does not match its count).
std::string EncodeAlsTile(std::span<const AlsPulseRecord> pulses,
                          std::optional<std::int32_t> stated_count = {});
std::string EncodeAls2004Tile(std::span<const Als2004PulseRecord> pulses,
                              std::optional<std::int32_t> stated_count = {});

}  // namespace quorv::laser
