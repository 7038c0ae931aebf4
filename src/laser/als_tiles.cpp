/*
 * Turns a campaign and a ground position into a tile file, then reads that file's records in
 * checked blocks. The folder comes from the campaign's path header, the tile name from the grid
 * indices, and both are joined into a program path that is mapped to a real file. TileFile does
 * the size arithmetic when it opens a file; the loaders and readers below ask it for ranges of
 * records and leave the decoding to the record functions. A missing tile and a damaged one are
 * reported through separate flags, and damage can still turn up after opening, when a later read
 * fails.
 */
#include "laser/als_tiles.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/errors.h"
#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::laser {
namespace {

// Records read from a tile at once: whole tiles are read in blocks of this many, so a tile of
// any size costs only its decoded pulses in memory.
constexpr std::int64_t kRecordsPerBlock = 1024;

constexpr CampaignTiles k2004Tiles{"c:\\data\\als2004_path.hdr", kAls2004OriginX, kAls2004OriginY};
constexpr CampaignTiles k2006Tiles{"c:\\data\\als2006_path.hdr", kAlsOriginX, kAlsOriginY};
constexpr CampaignTiles k2007Tiles{"c:\\data\\als2007_path.hdr", kAlsOriginX, kAlsOriginY};

// The index of a coordinate in the tile grid; no value outside 0 .. 999.
std::optional<int> TileIndex(double coordinate, double origin) {
  // floor, not a plain cast, since a cast rounds towards zero and would put a position just west
  // or south of the grid into tile 0. With X = 2516405 and origin 2510000 this is floor(64.05) =
  // 64.
  const double index = std::floor((coordinate - origin) / kAlsTileSize);
  // The test is negated so that NaN, which fails every comparison, is refused too. It must come
  // before the cast, because converting a double outside the range of int is undefined.
  if (!(index >= 0.0 && index <= 999.0)) return std::nullopt;
  return static_cast<int>(index);
}

// Index 64 gives "064". The index must lie in 0 .. 999, as TileIndex ensures: 1000 would make the
// first character something other than a digit.
void AppendThreeDigits(std::string& text, int index) {
  text += static_cast<char>('0' + index / 100);
  text += static_cast<char>('0' + index / 10 % 10);
  text += static_cast<char>('0' + index % 10);
}

}  // namespace

const CampaignTiles& TilesOf(Campaign campaign) {
  switch (campaign) {
    case Campaign::k2004:
      return k2004Tiles;
    case Campaign::k2006:
      return k2006Tiles;
    case Campaign::k2007:
    // A value outside the enumerators gets the 2007 tiles, so a reference to one of the constants
    // comes back in every case.
    default:
      return k2007Tiles;
  }
}

std::string ReadAlsTileDirectory(const std::filesystem::path& path_header) {
  std::string content = common::ReadTextFile(path_header);
  // A header saved with a UTF-8 byte-order mark: the mark is no part of the folder.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (content.starts_with(kByteOrderMark)) content.erase(0, kByteOrderMark.size());
  common::TextItemReader reader(std::move(content), path_header.string());
  return reader.NextPath();
}

std::string GetAlsTileDirectory(Campaign campaign) {
  const std::string_view header = TilesOf(campaign).path_header;
  std::string prefix = ReadAlsTileDirectory(common::MapPath(header));
  // Every tile path of a prefix maps as one does (tile names are plain), so a folder that holds
  // no tiles is refused here, before a command has written anything.
  try {
    // The result is dropped; only whether the mapping throws matters. "000_000" stands in for any
    // tile name.
    AlsTileFile(AlsTileProgramPath(prefix, "000_000"));
  } catch (const common::InputError& error) {
    // Thrown again under the header's name, because the path that failed belongs to a sample tile
    // and the folder text in the header is what has to be corrected.
    throw common::InputError(std::string(header), "the tile folder " + prefix + ": " + error.message());
  }
  return prefix;
}

std::string AlsTileName(double X, double Y, double origin_x, double origin_y) {
  const std::optional<int> column = TileIndex(X, origin_x);
  const std::optional<int> row = TileIndex(Y, origin_y);
  // One index off the grid is enough for no name. Callers that may leave the grid must test for
  // the empty text, since AlsTileProgramPath would still make a path ending in ".bin" from it.
  if (!column || !row) return {};
  std::string name;
  AppendThreeDigits(name, *column);
  name += '_';
  AppendThreeDigits(name, *row);
  return name;
}

std::string AlsTileProgramPath(std::string_view prefix, std::string_view tile_name) {
  std::string path(prefix);
  // The emptiness test comes first because back() and front() need at least one character. An
  // empty prefix gets no separator, so the path is then just the tile's file name.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += path.front() == '/' ? '/' : '\\';
  path += tile_name;
  path += ".bin";
  return path;
}

std::filesystem::path AlsTileFile(std::string_view program_path) { return common::MapPath(program_path); }

bool TileFileExists(const std::filesystem::path& file) {
  std::error_code ec;
  // Only a definite "not found" counts as missing. Other failures, such as a folder that may not
  // be searched, count as present, so that Open reports the tile as damaged instead of passing
  // over it silently.
  return std::filesystem::status(file, ec).type() != std::filesystem::file_type::not_found;
}

TileFile TileFile::Open(const std::filesystem::path& file, std::size_t record_bytes) {
  TileFile tile;
  tile.record_bytes_ = record_bytes;
  if (!TileFileExists(file)) return tile;
  tile.exists_ = true;
  tile.file_ = common::ReadOnlyFile::Open(file);
  std::uint8_t count[kAlsTileCountBytes] = {};
  // The size is tested before the count is read, which also keeps the subtraction of the count's
  // bytes further down from wrapping below zero.
  if (!tile.file_.ok() || tile.file_.Size() < kAlsTileCountBytes ||
      !tile.file_.ReadAt(count, kAlsTileCountBytes, 0)) {
    tile.damaged_ = true;
    return tile;
  }
  tile.stated_count_ = DecodeTileCount(count);
  // A negative count has to stop here: cast to unsigned below, it would become huge and every
  // record in the file would be accepted.
  if (tile.stated_count_ < 0) {
    tile.damaged_ = true;
    return tile;
  }
  // The division drops a partial last record. A file of 1000 bytes with records of 207 holds 996 /
  // 207 = 4 whole ones: a stated count of 5 gives 4 records and a damaged tile, a count of 3 gives
  // 3 records and no damage, the surplus bytes being ignored.
  const std::uint64_t held = (tile.file_.Size() - kAlsTileCountBytes) / record_bytes;
  tile.records_ = static_cast<std::int64_t>(
      std::min<std::uint64_t>(held, static_cast<std::uint64_t>(tile.stated_count_)));
  tile.damaged_ = tile.records_ < tile.stated_count_;
  return tile;
}

bool TileFile::Holds(std::int64_t first, std::size_t n) const {
  // Written as a subtraction so that no sum of first and n can overflow; the two tests before it
  // keep the difference from being negative.
  return first >= 0 && first <= records_ && static_cast<std::uint64_t>(records_ - first) >= n;
}

bool TileFile::ReadRecords(std::int64_t first, std::size_t n, std::uint8_t* bytes) {
  if (!Holds(first, n)) return false;
  // Worked out in 64 bits, so the offset does not wrap in large files. The caller's buffer must
  // have room for n whole records.
  const std::uint64_t offset = kAlsTileCountBytes + static_cast<std::uint64_t>(first) * record_bytes_;
  if (!file_.ReadAt(bytes, n * record_bytes_, offset)) {
    damaged_ = true;
    return false;
  }
  return true;
}

AlsTile LoadAlsTile(const std::filesystem::path& file) {
  AlsTile loaded;
  LoadAlsTile(file, loaded);
  return loaded;
}

void LoadAlsTile(const std::filesystem::path& file, AlsTile& loaded) {
  TileFile tile = TileFile::Open(file, kAlsPulseRecordBytes);
  loaded.exists = tile.Exists();
  // clear() keeps the vector's capacity, which is what makes reusing one AlsTile worthwhile.
  loaded.pulses.clear();
  loaded.pulses.reserve(static_cast<std::size_t>(tile.Records()));
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(kRecordsPerBlock, tile.Records())) *
                                  kAlsPulseRecordBytes);
  for (std::int64_t first = 0; first < tile.Records(); first += kRecordsPerBlock) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kRecordsPerBlock, tile.Records() - first));
    // Blocks already decoded stay in the tile. A tile of 2500 records is read as 1024, 1024 and
    // 452; if the second read fails, the first 1024 pulses remain.
    if (!tile.ReadRecords(first, n, block.data())) break;
    AppendAlsPulses(std::span<const std::uint8_t>(block.data(), n * kAlsPulseRecordBytes), loaded.pulses);
  }
  // Taken after the loop, since a failed ReadRecords may have marked the tile damaged since it was
  // opened.
  loaded.damaged = tile.Damaged();
}

AlsTileCount ReadAlsTileCount(const std::filesystem::path& file, std::size_t record_bytes) {
  const TileFile tile = TileFile::Open(file, record_bytes);
  return {tile.Records(), tile.Exists(), tile.Damaged()};
}

AlsPulseReader::AlsPulseReader(const std::filesystem::path& file)
    : tile_(TileFile::Open(file, kAlsPulseRecordBytes)) {}

std::optional<AlsPulseRecord> AlsPulseReader::Next() {
  if (next_ >= tile_.Records()) return std::nullopt;
  // Both block fields start at 0, so the first call also lands here and loads the first block.
  if (next_ >= block_first_ + block_records_) {
    block_first_ = next_;
    block_records_ = std::min<std::int64_t>(kRecordsPerBlock, tile_.Records() - next_);
    block_.resize(static_cast<std::size_t>(block_records_) * kAlsPulseRecordBytes);
    if (!tile_.ReadRecords(block_first_, static_cast<std::size_t>(block_records_), block_.data())) {
      // Moving to the end makes later calls return no value at once instead of trying the failed
      // block again.
      next_ = tile_.Records();
      block_records_ = 0;
      return std::nullopt;
    }
  }
  const auto at = static_cast<std::size_t>(next_ - block_first_) * kAlsPulseRecordBytes;
  ++next_;
  return DecodeAlsPulse(
      std::span<const std::uint8_t, kAlsPulseRecordBytes>(block_.data() + at, kAlsPulseRecordBytes));
}

Als2004Tile::Als2004Tile(const std::filesystem::path& file)
    : tile_(TileFile::Open(file, kAls2004PulseRecordBytes)) {}

std::optional<Als2004PulseRecord> Als2004Tile::ReadAls2004Pulse(std::int64_t i) {
  std::vector<Als2004PulseRecord> pulse;
  if (!ReadAls2004Pulses(i, 1, pulse)) return std::nullopt;
  return pulse.front();
}

bool Als2004Tile::ReadAls2004Pulses(std::int64_t first, std::size_t n,
                                    std::vector<Als2004PulseRecord>& pulses) {
  pulses.clear();
  // Pulse numbers start at 1, TileFile's records at 0. The range is checked before the buffer is
  // resized, so an impossible n allocates nothing, and `pulses` is left empty on failure.
  if (first < 1 || !tile_.Holds(first - 1, n)) return false;
  bytes_.resize(n * kAls2004PulseRecordBytes);
  if (!tile_.ReadRecords(first - 1, n, bytes_.data())) return false;
  pulses.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    pulses.push_back(DecodeAls2004Pulse(std::span<const std::uint8_t, kAls2004PulseRecordBytes>(
        bytes_.data() + k * kAls2004PulseRecordBytes, kAls2004PulseRecordBytes)));
  }
  return true;
}

std::string DamagedTilesMessage(const std::vector<std::string>& damaged_tiles) {
  if (damaged_tiles.empty()) return {};
  std::string text = "These laser tiles could not be read whole; only their whole records were used:";
  for (std::size_t k = 0; k < damaged_tiles.size(); ++k) text += (k == 0 ? " " : ", ") + damaged_tiles[k];
  return text;
}

}  // namespace quorv::laser
