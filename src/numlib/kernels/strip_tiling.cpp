/*
 * Sorts the pulses of one strip file into tile files by position, after moving their coordinates
 * into the map grid. The strip's bytes are validated and converted in memory into a map from tile
 * key to pulse bytes. Each target tile is then checked and its present count noted, and only when
 * all have passed does a second walk over the same map append to them. The appends compute their
 * offsets from the noted counts, so the tiles must not change between the two walks. The encoder
 * builds strip bytes in the layout the splitter reads.
 */
#include "kernels/strip_tiling.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/file_reading.h"
#include "common/little_endian.h"
#include "kernels/files.h"
#include "kernels/message.h"

namespace quorv::numlib {
namespace {

constexpr const char* kStripCaption = "Msgbox from quorvcalc.DLL";

// Two linear steps: x and y give the intermediate a and b, which then give the stored pair, while
// z is only shifted. The loads precede the stores because a and b both need the old x and y.
void ConvertTriple(std::span<std::uint8_t, kPulseBytes> pulse, std::size_t at) {
  const double x = common::LoadLe<double>(pulse, at);
  const double y = common::LoadLe<double>(pulse, at + 8);
  const double z = common::LoadLe<double>(pulse, at + 16);
  const double a = 1.000404696 * x + 7.547778794e-6 * y + 2999916.234;
  const double b = 1.000402868 * y - 6.294037e-6 * x + 116.5155;
  common::StoreLe(pulse, at, 0.998685712 * a - 0.04613085453 * b - 521029.6315);
  common::StoreLe(pulse, at + 8, 0.04614063371 * a + 0.9986922807 * b - 148875.5398);
  common::StoreLe(pulse, at + 16, z - 18.67);
}

std::optional<std::int32_t> GridIndex(double coordinate, double origin) {
  // Floor rather than a plain cast, so coordinates below the origin get their own squares: with
  // origin 2510000, 2510250 gives 2.5 and index 2, while 2509950 gives -0.5 and index -1, where
  // truncation would give 0.
  const double index = std::floor((coordinate - origin) * 0.01);
  // Written as a negated range test because NaN fails both comparisons and so returns here too;
  // the cast below is undefined outside the range.
  if (!(index >= -2147483648.0 && index <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(index);
}

// "%03d": at least three characters, zeros after the sign.
std::string ThreeDigits(std::int32_t value) {
  // Widened before the negation, since the lowest 32-bit value has no positive counterpart in 32
  // bits. The sign counts toward the three characters: 7 gives 007, -5 gives -05.
  std::string digits = IntText(value < 0 ? -static_cast<std::int64_t>(value) : value);
  const std::size_t width = value < 0 ? 2 : 3;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// A tile as it stands before the run: its file, and how many pulses it holds (0 for a new one).
struct TileTarget {
  std::filesystem::path file;
  bool exists = false;
  std::uint64_t count = 0;
};

// The tile's file and count, or the message why it cannot take pulses.
std::optional<std::string> CheckTile(TileKey key, std::size_t adding, TileTarget& target) {
  const std::string name = TileFileName(key);
  const std::optional<std::filesystem::path> file = MapFileName(name.c_str());
  const std::string create_failed = "Creating the tile file failed: " + name + ", \n";
  if (!file) return create_failed;
  target.file = *file;
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link counts as existing even when its target is
  // gone.
  target.exists = ::lstat(file->c_str(), &info) == 0;
  if (!target.exists) {
    std::error_code error;
    // A new tile is not created yet; only its directory must be there. Its count stays 0.
    if (!std::filesystem::is_directory(file->parent_path(), error)) return create_failed;
    return std::nullopt;
  }
  std::optional<OutputFile> tile = OutputFile::Open(*file, OutputFile::Existing::Keep);
  if (!tile) return "Opening the tile file failed: " + name + ", \n";
  std::array<std::uint8_t, 4> count_bytes{};
  const std::uint64_t size = tile->SizeAtOpen();
  const bool has_count = size >= 4 && tile->ReadAt(count_bytes, 0);
  // -1 stands for a count that could not be read, so the test below refuses it together with
  // negative counts.
  const std::int32_t count = has_count ? common::LoadLe<std::int32_t>(count_bytes, 0) : -1;
  // The length must match exactly: a count of 3 demands 4 + 648 = 652 bytes, because appended
  // pulses have to follow the last counted one directly.
  if (count < 0 || size != 4 + kPulseBytes * static_cast<std::uint64_t>(count)) {
    return "The tile file " + name + " does not hold the pulses its count gives, \n";
  }
  // Summed in 64 bits; the total must still fit the signed 32-bit count stored in the tile.
  if (static_cast<std::uint64_t>(count) + adding > 2147483647U) {
    return "The tile file " + name + " cannot count more pulses, \n";
  }
  target.count = static_cast<std::uint64_t>(count);
  tile->Keep();
  return std::nullopt;
}

// Appends the pulses and writes the new count; on failure the tile is put back as it was (a
// new one removed).
bool AppendToTile(const TileTarget& target, const std::vector<std::uint8_t>& pulses) {
  std::optional<OutputFile> tile = OutputFile::Open(target.file, OutputFile::Existing::Keep);
  if (!tile) return false;
  // With 3 pulses held and 2 added, the new bytes go in at 652 and the count becomes 5. A new tile
  // starts at byte 4, leaving room for the count.
  const std::uint64_t old_size = 4 + kPulseBytes * target.count;
  const std::uint64_t new_count = target.count + pulses.size() / kPulseBytes;
  std::array<std::uint8_t, 4> count_bytes{};
  common::StoreLe(std::span<std::uint8_t>(count_bytes), 0, static_cast<std::int32_t>(new_count));
  // Pulses first, count second: until it is rewritten, the count still describes only the old
  // pulses.
  if (tile->WriteAt(pulses, old_size) && tile->WriteAt(count_bytes, 0)) return tile->Keep();
  if (target.exists) {
    common::StoreLe(std::span<std::uint8_t>(count_bytes), 0, static_cast<std::int32_t>(target.count));
    tile->Truncate(old_size);
    tile->WriteAt(count_bytes, 0);
    tile->Keep();
  }
  return false;  // a new tile goes with the unkept file
}

}  // namespace

std::vector<std::uint8_t> EncodeStrip(std::span<const StripPulse> pulses) {
  // Zeroed up front, so whatever is not stored below stays 0. Two pulses make 718 + 432 = 1150
  // bytes, the second starting at 934.
  std::vector<std::uint8_t> bytes(kStripPulsesAt + kPulseBytes * pulses.size(), 0);
  common::StoreLe(std::span(bytes), kStripCountAt, static_cast<std::int32_t>(pulses.size()));
  const auto put = [&bytes](std::size_t at, const std::array<double, 3>& triple) {
    for (std::size_t k = 0; k < 3; ++k) common::StoreLe(std::span(bytes), at + 8 * k, triple[k]);
  };
  for (std::size_t n = 0; n < pulses.size(); ++n) {
    const std::size_t at = kStripPulsesAt + kPulseBytes * n;
    for (std::size_t e = 0; e < kEchoesAt.size(); ++e) put(at + kEchoesAt[e], pulses[n].echoes[e]);
    put(at + kFifthTripleAt, pulses[n].fifth);
  }
  return bytes;
}

void ConvertPulse(std::span<std::uint8_t, kPulseBytes> pulse) {
  for (std::size_t at : kEchoesAt) {
    // NaN fails this test as well, leaving the slot unchanged.
    if (common::LoadLe<double>(pulse, at) > 100.0) ConvertTriple(pulse, at);
  }
  ConvertTriple(pulse, kFifthTripleAt);
}

std::optional<TileKey> TileOf(std::span<const std::uint8_t, kPulseBytes> pulse) {
  // ConvertPulse must have run before, as both origins are map grid values.
  const std::optional<std::int32_t> column =
      GridIndex(common::LoadLe<double>(pulse, kEchoesAt[0]), 2510000.0);
  const std::optional<std::int32_t> row =
      GridIndex(common::LoadLe<double>(pulse, kEchoesAt[0] + 8), 6850000.0);
  if (!column || !row) return std::nullopt;
  return TileKey{*column, *row};
}

std::string TileFileName(TileKey key) {
  return "f:\\als2006\\bin\\" + ThreeDigits(key.first) + "_" + ThreeDigits(key.second) + ".bin";
}

StripTiles SplitStrip(std::span<const std::uint8_t> strip, const std::string& strip_name) {
  StripTiles result;
  // The count at byte 4 ends at byte 8. A strip this short is accepted when its count is 0 and
  // gives no tiles.
  if (strip.size() < 8) {
    result.problem = strip_name + ": the pulse count cannot be read, \n";
    return result;
  }
  const std::int32_t count = common::LoadLe<std::int32_t>(strip, kStripCountAt);
  if (count < 0) {
    result.problem = strip_name + ": the pulse count " + IntText(count) + " is not valid, \n";
    return result;
  }
  // Whole pulses that fit; the size test keeps the unsigned subtraction from wrapping. A strip of
  // 1000 bytes has room for 282 / 216 = 1, so a count of 2 is refused, naming pulse 2 as the first
  // one missing. Bytes after the counted pulses are ignored.
  const std::uint64_t room =
      strip.size() < kStripPulsesAt ? 0 : (strip.size() - kStripPulsesAt) / kPulseBytes;
  if (room < static_cast<std::uint64_t>(count)) {
    result.problem = strip_name + ": pulse " + IntText(static_cast<std::int64_t>(room) + 1) + " of " +
                     IntText(count) + " lies past the end of the file, \n";
    return result;
  }
  std::array<std::uint8_t, kPulseBytes> pulse{};
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint8_t* const at = strip.data() + kStripPulsesAt + kPulseBytes * static_cast<std::size_t>(k);
    // The strip is read-only, so each pulse is converted in a local copy before its key is taken.
    std::copy(at, at + kPulseBytes, pulse.begin());
    ConvertPulse(pulse);
    const std::optional<TileKey> key = TileOf(pulse);
    if (!key) {
      // Drops the tiles filled so far, so a result with a problem carries no pulses.
      result.tiles.clear();
      result.problem =
          strip_name + ": pulse " + IntText(std::int64_t{k} + 1) + " lies outside the tile grid, \n";
      return result;
    }
    std::vector<std::uint8_t>& tile = result.tiles[*key];
    tile.insert(tile.end(), pulse.begin(), pulse.end());
  }
  return result;
}

std::int32_t DivideStrip(const char* strip_name) {
  const std::optional<std::filesystem::path> file = MapFileName(strip_name);
  if (!file) {
    ShowMessage("Opening the input file failed, \n", kStripCaption);
    return 0;
  }
  common::ReadOnlyFile strip = common::ReadOnlyFile::Open(*file);
  std::string bytes;
  if (!strip.ok() || !strip.ReadAll(bytes)) {
    ShowMessage("Opening the input file failed, \n", kStripCaption);
    return 0;
  }
  const StripTiles split = SplitStrip(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      strip_name);
  if (!split.problem.empty()) {
    ShowMessage(split.problem, kStripCaption);
    return 0;
  }
  // The split holds its own copies of the pulses, so the strip's bytes are no longer needed.
  bytes = std::string();

  std::vector<TileTarget> targets;
  // Targets are filled in map order, which lets the second loop step through both together.
  for (const auto& [key, pulses] : split.tiles) {
    TileTarget& target = targets.emplace_back();
    if (const std::optional<std::string> problem = CheckTile(key, pulses.size() / kPulseBytes, target)) {
      ShowMessage(*problem, kStripCaption);
      return 0;
    }
  }
  auto target = targets.begin();
  for (const auto& [key, pulses] : split.tiles) {
    // Tiles finished before a failure keep their new pulses.
    if (!AppendToTile(*target++, pulses)) {
      ShowMessage("Writing the tile file failed: " + TileFileName(key) + ", \n", kStripCaption);
      return 0;
    }
  }
  return 1;
}

}  // namespace quorv::numlib
