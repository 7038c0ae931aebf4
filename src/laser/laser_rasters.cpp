#include "laser/laser_rasters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "common/file_reading.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/record_files.h"
#include "heightmodels/raster_writer.h"

namespace quorv::laser {
namespace {

constexpr const char* kChmGrid = "D:\\data\\laser\\CHM.bin";
constexpr const char* kDemGrid = "D:\\data\\laser\\DEM.bin";
constexpr const char* kDemHeader = "d:\\data\\laser\\DEM.hdr";
constexpr const char* kChmHeader = "d:\\data\\laser\\CHM.hdr";

// Records read from a tile at once.
constexpr std::int64_t kRecordsPerRead = 4096;

// "%03d": at least three digits, the sign before them.
std::string ThreeDigits(std::int64_t value) {
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// The index a tile name gives for one axis: the text as Als2004TileName writes it.
std::optional<std::int64_t> TileIndex(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The tiles in the folder whose squares overlap the grid, each once (a name matched without
// regard to letter case, the exact spelling first), west to east and then south to north.
std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::filesystem::path>> TilesOver(
    const LaserGrid& grid, const std::filesystem::path& folder) {
  const double west = std::floor((grid.x0 - kAls2004OriginX) / kAlsTileSize);
  const double east = std::floor((grid.x0 + grid.columns * grid.cell - kAls2004OriginX) / kAlsTileSize);
  const double south = std::floor((grid.y0 - grid.rows * grid.cell - kAls2004OriginY) / kAlsTileSize);
  const double north = std::floor((grid.y0 - kAls2004OriginY) / kAlsTileSize);
  std::map<std::pair<std::int64_t, std::int64_t>, std::filesystem::path> tiles;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return {};
  // Stepped with an error code: a folder that cannot be listed further ends the list there.
  for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const std::filesystem::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    const std::string lower = Lower(name);
    const std::size_t bar = lower.find('_');
    if (bar == std::string::npos || lower.size() < 4 || lower.substr(lower.size() - 4) != ".bin") continue;
    const std::optional<std::int64_t> tx = TileIndex(std::string_view(lower).substr(0, bar));
    const std::optional<std::int64_t> ty =
        TileIndex(std::string_view(lower).substr(bar + 1, lower.size() - 4 - bar - 1));
    if (!tx || !ty || Als2004TileName(*tx, *ty) != lower) continue;
    const auto x = static_cast<double>(*tx);
    const auto y = static_cast<double>(*ty);
    if (x < west || x > east || y < south || y > north) continue;
    if (!entry.is_regular_file(ec)) continue;
    auto [at, added] = tiles.try_emplace({*tx, *ty}, entry.path());
    if (!added && name == Als2004TileName(*tx, *ty)) at->second = entry.path();
  }
  return {tiles.begin(), tiles.end()};
}

// Per-cell sums of one run, cells in the order of LaserRasters.
class CellSums {
 public:
  explicit CellSums(const LaserGrid& grid)
      : grid_(grid),
        cells_(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows)),
        count_(cells_),
        sum_(cells_),
        minimum_(cells_, std::numeric_limits<float>::infinity()) {}

  void Add(double x, double y, float z) {
    if (!std::isfinite(z)) return;
    const double column = std::floor((x - grid_.x0) / grid_.cell);
    const double row_from_north = std::floor((grid_.y0 - y) / grid_.cell);
    if (!(column >= 0.0 && column < grid_.columns && row_from_north >= 0.0 && row_from_north < grid_.rows)) {
      return;
    }
    const auto row = static_cast<std::size_t>(grid_.rows - 1 - static_cast<std::int32_t>(row_from_north));
    const std::size_t at = row * static_cast<std::size_t>(grid_.columns) + static_cast<std::size_t>(column);
    ++count_[at];
    sum_[at] += z;
    if (z < minimum_[at]) minimum_[at] = z;
  }

  // The ground raster (the lowest heights), leaving the canopy raster (the means) in `canopy`.
  std::vector<float> Finish(std::vector<float>& canopy) {
    canopy.assign(cells_, kLaserNoData);
    for (std::size_t k = 0; k < cells_; ++k) {
      if (count_[k] == 0) {
        minimum_[k] = kLaserNoData;
      } else {
        canopy[k] = static_cast<float>(sum_[k] / static_cast<double>(count_[k]));
      }
    }
    return std::move(minimum_);
  }

 private:
  LaserGrid grid_;
  std::size_t cells_;
  std::vector<std::int64_t> count_;
  std::vector<double> sum_;
  std::vector<float> minimum_;
};

// Adds the second echoes of a tile's records, block by block; a file that stops being readable
// ends the tile there. False when the tile could not be read whole: it cannot be opened, has no
// count, a count below 0, fewer records than its count, or stops being readable.
bool ReadTile(const std::filesystem::path& file, CellSums& sums) {
  Als2004Tile tile(file);
  std::vector<Als2004PulseRecord> block;
  for (std::int64_t first = 1; first <= tile.Count(); first += kRecordsPerRead) {
    const auto n =
        static_cast<std::size_t>(std::min<std::int64_t>(kRecordsPerRead, tile.Count() - first + 1));
    if (!tile.ReadAls2004Pulses(first, n, block)) break;
    for (const Als2004PulseRecord& pulse : block) sums.Add(pulse.EchoB.X, pulse.EchoB.Y, pulse.EchoB.Z);
  }
  return !tile.Damaged();
}

std::string GridBytes(const std::vector<float>& cells) {
  std::string bytes(cells.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), cells.data(), bytes.size());
  return bytes;
}

std::string HeaderText(const heightmodels::RasterToWrite& raster, const char* grid_path) {
  std::string text;
  for (const std::string& line :
       heightmodels::RasterHeaderLines(raster, grid_path, heightmodels::RasterHeaderForm::kFromLaser)) {
    text += line + "\r\n";
  }
  return text;
}

}  // namespace

common::OrRefusal<LaserGrid> LaserGridOf(double x0, double y0, double width, double height, double cell) {
  if (!(cell > 0.0)) return common::Refusal{"The grid cell size must be above 0 m."};
  const double columns = std::floor(width / cell);
  const double rows = std::floor(height / cell);
  if (!(columns >= 1.0 && rows >= 1.0 && columns <= kMaxLaserGridCells && rows <= kMaxLaserGridCells)) {
    return common::Refusal{"The grid would have " + common::FormatGeneral(columns) + " x " +
                           common::FormatGeneral(rows) + " cells; each side must have 1 to " +
                           std::to_string(kMaxLaserGridCells) + "."};
  }
  return LaserGrid{x0, y0, cell, static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows)};
}

std::string Als2004TileName(std::int64_t tx, std::int64_t ty) {
  return ThreeDigits(tx) + "_" + ThreeDigits(ty) + ".bin";
}

LaserRasters MakeLaserRasters(const LaserGrid& grid, const std::filesystem::path& folder,
                              const common::Progress& progress) {
  const auto advance = [&](std::int32_t done) {
    progress.Advanced(done, grid.columns);
    progress.LetEventsThrough();
  };
  CellSums sums(grid);
  const auto tiles = TilesOver(grid, folder);
  std::vector<std::string> damaged;
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    if (!ReadTile(tiles[k].second, sums)) damaged.push_back(tiles[k].second.filename().string());
    const std::int64_t tx = tiles[k].first.first;
    if (k + 1 == tiles.size() || tiles[k + 1].first.first != tx) {
      // Columns that end at or west of this tile column's east edge are done.
      const double east = kAls2004OriginX + kAlsTileSize * static_cast<double>(tx + 1);
      const double done =
          std::clamp(std::floor((east - grid.x0) / grid.cell), 0.0, static_cast<double>(grid.columns));
      if (done >= 1.0 && done < grid.columns) advance(static_cast<std::int32_t>(done));
    }
  }
  LaserRasters rasters;
  rasters.grid = grid;
  rasters.ground = sums.Finish(rasters.canopy);
  rasters.damaged_tiles = std::move(damaged);
  advance(grid.columns);
  return rasters;
}

std::string WriteLaserRasters(const LaserRasters& rasters) {
  const LaserGrid& g = rasters.grid;
  // X0 the centre of the western column, Y0 the north edge of the southern row.
  const auto raster = [&g](const std::vector<float>& cells) {
    return heightmodels::RasterToWrite{g.columns, g.rows, g.x0 + g.cell / 2, g.y0 - (g.rows - 1) * g.cell,
                                       g.cell,    cells};
  };
  const std::vector<common::PendingFile> files = {
      {kChmGrid, GridBytes(rasters.canopy)},
      {kDemGrid, GridBytes(rasters.ground)},
      {kDemHeader, HeaderText(raster(rasters.ground), kDemGrid)},
      {kChmHeader, HeaderText(raster(rasters.canopy), kChmGrid)},
  };
  if (const std::optional<std::size_t> failed = common::RewriteFiles(files)) {
    return std::string("Cannot write ") + std::string(files[*failed].program_path) +
           "; no raster was written.";
  }
  return {};
}

}  // namespace quorv::laser
