// Ground and canopy rasters from 2004 laser tiles: 1 km² at 1 m cells from 10 points per m²
// (100 tiles of 100 000 records, about 1 GB of temporary disk), side by side with a reference
// written here that reads each tile whole once and makes one in-memory pass for each cell's
// minimum and mean. Both write their two grids; their grids are checked to be identical first.
// The tiles are made once, in a temporary data root, and removed at the end.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/paths.h"
#include "laser/als_records.h"
#include "laser/laser_rasters.h"

namespace {

namespace fs = std::filesystem;
namespace laser = quorv::laser;

constexpr int kTilesPerSide = 10;
constexpr int kPointsPerTile = 100000;
constexpr int kFirstTile = 100;
constexpr double kCell = 1.0;
constexpr std::int64_t kPoints = std::int64_t{kTilesPerSide} * kTilesPerSide * kPointsPerTile;

const laser::LaserGrid& Grid() {
  static const laser::LaserGrid grid{laser::kAls2004OriginX + kFirstTile * 100.0,
                                     laser::kAls2004OriginY + (kFirstTile + kTilesPerSide) * 100.0, kCell,
                                     static_cast<std::int32_t>(kTilesPerSide * 100 / kCell),
                                     static_cast<std::int32_t>(kTilesPerSide * 100 / kCell)};
  return grid;
}

// The data root with the tiles in d:\data\laser, made on first use.
struct Tiles {
  fs::path root;
  fs::path folder;
  std::vector<fs::path> files;  // west to east, then south to north
  Tiles() {
    root = fs::temp_directory_path() / ("quorv_laser_bench_" + std::to_string(::getpid()));
    folder = root / "d" / "data" / "laser";
    fs::create_directories(folder);
    ::setenv("QUORVELT_ROOT", root.c_str(), 1);
    std::uint64_t state = 88172645463325252ULL;
    const auto next = [&state] {  // xorshift64, uniform in [0, 1)
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    std::vector<laser::Als2004PulseRecord> pulses(kPointsPerTile);
    for (int tx = kFirstTile; tx < kFirstTile + kTilesPerSide; ++tx) {
      for (int ty = kFirstTile; ty < kFirstTile + kTilesPerSide; ++ty) {
        for (laser::Als2004PulseRecord& pulse : pulses) {
          const double x = laser::kAls2004OriginX + 100.0 * (tx + next());
          const double y = laser::kAls2004OriginY + 100.0 * (ty + next());
          const auto z = static_cast<float>(150.0 + 0.01 * (x - laser::kAls2004OriginX) + 25.0 * next());
          pulse.EchoB = {x, y, z};
        }
        const std::string bytes = laser::EncodeAls2004Tile(pulses);
        const fs::path file = folder / laser::Als2004TileName(tx, ty);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
        std::fclose(out);
        files.push_back(file);
      }
    }
  }
  ~Tiles() { fs::remove_all(root); }
};

const Tiles& TheTiles() {
  static const Tiles tiles;
  return tiles;
}

bool WriteFloats(const fs::path& file, const std::vector<float>& cells) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(cells.data(), sizeof(float), cells.size(), out) == cells.size();
  return std::fclose(out) == 0 && written;
}

// The reference: every tile read whole once, one pass per point into the cells, then the
// minimum and the mean of each cell (southern row first, as the command stores them).
laser::LaserRasters Reference(const Tiles& tiles) {
  const laser::LaserGrid& g = Grid();
  const std::size_t cells = static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows);
  std::vector<std::int64_t> count(cells, 0);
  std::vector<double> sum(cells, 0.0);
  laser::LaserRasters r;
  r.grid = g;
  r.ground.assign(cells, std::numeric_limits<float>::infinity());
  std::vector<std::uint8_t> tile;
  for (const fs::path& file : tiles.files) {
    tile.resize(fs::file_size(file));
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr || std::fread(tile.data(), 1, tile.size(), in) != tile.size()) std::abort();
    std::fclose(in);
    const std::int32_t n = laser::DecodeTileCount(std::span<const std::uint8_t, 4>(tile.data(), 4));
    for (std::int32_t k = 0; k < n; ++k) {
      const laser::Als2004PulseRecord pulse =
          laser::DecodeAls2004Pulse(std::span<const std::uint8_t, laser::kAls2004PulseRecordBytes>(
              tile.data() + 4 + laser::kAls2004PulseRecordBytes * static_cast<std::size_t>(k),
              laser::kAls2004PulseRecordBytes));
      const double x = pulse.EchoB.X;
      const double y = pulse.EchoB.Y;
      const float z = pulse.EchoB.Z;
      const double i = std::floor((x - g.x0) / g.cell);
      const double j = std::floor((g.y0 - y) / g.cell);
      if (!(i >= 0 && i < g.columns && j >= 0 && j < g.rows)) continue;
      const std::size_t at =
          static_cast<std::size_t>(g.rows - 1 - static_cast<int>(j)) * static_cast<std::size_t>(g.columns) +
          static_cast<std::size_t>(i);
      ++count[at];
      sum[at] += z;
      if (z < r.ground[at]) r.ground[at] = z;
    }
  }
  r.canopy.assign(cells, laser::kLaserNoData);
  for (std::size_t k = 0; k < cells; ++k) {
    if (count[k] == 0) {
      r.ground[k] = laser::kLaserNoData;
    } else {
      r.canopy[k] = static_cast<float>(sum[k] / static_cast<double>(count[k]));
    }
  }
  if (!WriteFloats(tiles.folder / "ref_dem.bin", r.ground) ||
      !WriteFloats(tiles.folder / "ref_chm.bin", r.canopy)) {
    std::abort();
  }
  return r;
}

bool SameGrids(const laser::LaserRasters& a, const laser::LaserRasters& b) {
  return a.ground.size() == b.ground.size() && a.canopy.size() == b.canopy.size() &&
         std::memcmp(a.ground.data(), b.ground.data(), a.ground.size() * sizeof(float)) == 0 &&
         std::memcmp(a.canopy.data(), b.canopy.data(), a.canopy.size() * sizeof(float)) == 0;
}

void CreateChmFromAls(benchmark::State& state) {
  const Tiles& tiles = TheTiles();
  if (!SameGrids(laser::MakeLaserRasters(Grid(), tiles.folder), Reference(tiles))) {
    state.SkipWithError("the grids differ from the reference's");
    return;
  }
  for (auto _ : state) {
    const laser::LaserRasters rasters = laser::MakeLaserRasters(Grid(), tiles.folder);
    if (!laser::WriteLaserRasters(rasters).empty()) state.SkipWithError("the rasters were not written");
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}

void ReferenceMinimumAndMean(benchmark::State& state) {
  const Tiles& tiles = TheTiles();
  for (auto _ : state) benchmark::DoNotOptimize(Reference(tiles));
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(CreateChmFromAls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReferenceMinimumAndMean)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
