#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_reading.h"
#include "laser/als_records.h"

// The laser tiles of the three campaigns: where a campaign keeps its tiles, which tile holds a
// ground position, and the reading of a tile's pulses. Tiles are 100 m squares of the map grid,
// one file each: a signed 32-bit pulse count, then the pulse records.
namespace quorv::laser {

enum class Campaign { k2004, k2006, k2007 };

inline constexpr double kAlsTileSize = 100.0;
// The south-west corners of tile (0, 0): the 2004 grid, and the one of 2006 and 2007.
inline constexpr double kAls2004OriginX = 2514000.0;
inline constexpr double kAls2004OriginY = 6855000.0;
inline constexpr double kAlsOriginX = 2510000.0;
inline constexpr double kAlsOriginY = 6850000.0;

struct CampaignTiles {
  std::string_view path_header;  // the text file whose first item is the tiles' folder
  double origin_x = 0.0;
  double origin_y = 0.0;
};
const CampaignTiles& TilesOf(Campaign campaign);

// The folder prefix a path header names: its first item, read as a list item (a quoted text,
// or the text up to the first comma or the line end), after a UTF-8 byte-order mark if the file
// starts with one. Throws common::InputError naming the
// file when it cannot be read or holds no item, or the item holds a control character.
std::string ReadAlsTileDirectory(const std::filesystem::path& path_header);
// The same for the campaign's own path header; it also throws common::InputError naming the
// header when the folder's tile paths cannot be mapped (a folder above the data root), so a
// command learns it before it writes anything.
std::string GetAlsTileDirectory(Campaign campaign);

// The tile of (X, Y) in the grid whose tile (0, 0) has its south-west corner at the origin:
// the column and row indices floor((X - originX) / 100) and floor((Y - originY) / 100), each
// written with three digits and joined by "_" ("064_067"). A tile holds its west and south
// edges. Only indices 0 .. 999 name a tile: for any other index (or a position that is not a
// number) the text is empty, no tile.
std::string AlsTileName(double X, double Y, double origin_x, double origin_y);

// The program path of a tile: the folder prefix as the path header gives it, the tile name and
// ".bin". A prefix without a separator at its end is joined to the name with one ("\", or "/"
// for a prefix that is a native path).
std::string AlsTileProgramPath(std::string_view prefix, std::string_view tile_name);

// The tile file of a program path (see common::MapPath). Throws common::InputError when the
// path cannot be mapped.
std::filesystem::path AlsTileFile(std::string_view program_path);

// True when something stands at the tile's path (a tile that may be read, or a damaged one).
bool TileFileExists(const std::filesystem::path& file);

// One tile file opened for reading its records. The count is never trusted: a tile is damaged
// when the file cannot be read, is shorter than a count, states a negative count or is shorter
// than its count needs; its whole records are read all the same, never past the file's end.
class TileFile {
 public:
  // Opens the file and reads its count, for records of `record_bytes`. A path that names
  // nothing is a missing tile (no records, not damaged); nothing is created.
  static TileFile Open(const std::filesystem::path& file, std::size_t record_bytes);

  bool Exists() const { return exists_; }
  bool Damaged() const { return damaged_; }
  // The count the file states (0 when it has none).
  std::int32_t StatedCount() const { return stated_count_; }
  // The records that can be read: the stated count, as far as the file holds whole records.
  std::int64_t Records() const { return records_; }

  // True when records first .. first + n - 1 (counted from 0) lie within Records().
  bool Holds(std::int64_t first, std::size_t n) const;
  // Reads records first .. first + n - 1 (counted from 0) into `bytes`. False when they do not
  // lie within Records(), and when they cannot be read (the tile is then damaged).
  bool ReadRecords(std::int64_t first, std::size_t n, std::uint8_t* bytes);

 private:
  common::ReadOnlyFile file_;
  std::size_t record_bytes_ = 0;
  bool exists_ = false;
  bool damaged_ = false;
  std::int32_t stated_count_ = 0;
  std::int64_t records_ = 0;
};

// A 2006 or 2007 tile read whole: its pulses in file order.
struct AlsTile {
  std::vector<AlsPulseRecord> pulses;
  bool exists = false;
  bool damaged = false;
};
AlsTile LoadAlsTile(const std::filesystem::path& file);
// The same into `tile`, whatever it held before (its memory is used again: a command that reads
// many tiles keeps one).
void LoadAlsTile(const std::filesystem::path& file, AlsTile& tile);

// The pulse count of a tile without its pulses: the records that can be read (see TileFile).
struct AlsTileCount {
  std::int64_t pulses = 0;
  bool exists = false;
  bool damaged = false;
};
AlsTileCount ReadAlsTileCount(const std::filesystem::path& file,
                              std::size_t record_bytes = kAlsPulseRecordBytes);

// A 2006 or 2007 tile read pulse by pulse, in file order.
class AlsPulseReader {
 public:
  explicit AlsPulseReader(const std::filesystem::path& file);
  bool Exists() const { return tile_.Exists(); }
  bool Damaged() const { return tile_.Damaged(); }
  std::int64_t Count() const { return tile_.Records(); }
  // The next pulse; no value after the last one (or when the file cannot be read further,
  // which makes the tile damaged).
  std::optional<AlsPulseRecord> Next();

 private:
  TileFile tile_;
  std::vector<std::uint8_t> block_;
  std::int64_t block_first_ = 0;
  std::int64_t block_records_ = 0;
  std::int64_t next_ = 0;
};

// A 2004 tile, its pulses read by their numbers.
class Als2004Tile {
 public:
  explicit Als2004Tile(const std::filesystem::path& file);
  bool Exists() const { return tile_.Exists(); }
  bool Damaged() const { return tile_.Damaged(); }
  std::int64_t Count() const { return tile_.Records(); }
  // Pulse i (1 .. Count()), read at byte 4 + 100 (i - 1); no value for any other i, and none
  // when it cannot be read (the tile is then damaged).
  std::optional<Als2004PulseRecord> ReadAls2004Pulse(std::int64_t i);
  // Pulses first .. first + n - 1 (1-based) read at once into `pulses` (replacing what it held);
  // false as ReadAls2004Pulse.
  bool ReadAls2004Pulses(std::int64_t first, std::size_t n, std::vector<Als2004PulseRecord>& pulses);

 private:
  TileFile tile_;
  std::vector<std::uint8_t> bytes_;
};

// The message naming the tiles that could not be read whole; empty when there are none.
std::string DamagedTilesMessage(const std::vector<std::string>& damaged_tiles);

}  // namespace quorv::laser
