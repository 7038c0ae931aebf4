// The 2004 laser tile the ground and canopy rasters are made from. Input: the bytes of
// d:\data\laser\177_064.bin. Invariants: the rasters have the grid's cells; each cell holds the
// lowest and the mean finite height of the records the file holds (its count cut to them) that
// fall in it, or -9999 in both; the lowest never lies above the mean; written and read back as
// raster models, every cell is found again; the tile is named as damaged exactly when its count is
// negative or beyond the records it holds.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "common/paths.h"
#include "fuzz_support.h"
#include "heightmodels/raster_model.h"
#include "laser/als_records.h"
#include "laser/laser_rasters.h"

namespace {

using namespace quorv;

// 14 x 8 cells of 5 m in the tile's south-west part (where the sample scene's points lie).
constexpr laser::LaserGrid kGrid{2531730.0, 6861440.0, 5.0, 14, 8};

bool SameCell(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The model adds its height offset to every cell it reads, so a cell of -0 comes back as 0.
bool SameHeight(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The rasters as the file's records give them, worked out plainly.
laser::LaserRasters Expected(const std::uint8_t* data, std::size_t size) {
  const auto cells = static_cast<std::size_t>(kGrid.columns * kGrid.rows);
  std::vector<double> sum(cells, 0.0);
  std::vector<std::int64_t> count(cells, 0);
  laser::LaserRasters r;
  r.grid = kGrid;
  r.ground.assign(cells, std::numeric_limits<float>::infinity());
  r.canopy.assign(cells, laser::kLaserNoData);
  const std::int32_t n = size < laser::kAlsTileCountBytes
                             ? 0
                             : laser::DecodeTileCount(std::span<const std::uint8_t, 4>(data, 4));
  const std::size_t records =
      n < 0 ? 0
            : std::min<std::size_t>(static_cast<std::size_t>(n),
                                    size < 4 ? 0 : (size - 4) / laser::kAls2004PulseRecordBytes);
  for (std::size_t k = 0; k < records; ++k) {
    const laser::Als2004PulseRecord pulse =
        laser::DecodeAls2004Pulse(std::span<const std::uint8_t, laser::kAls2004PulseRecordBytes>(
            data + 4 + laser::kAls2004PulseRecordBytes * k, laser::kAls2004PulseRecordBytes));
    const double x = pulse.EchoB.X;
    const double y = pulse.EchoB.Y;
    const float z = pulse.EchoB.Z;
    if (!std::isfinite(z)) continue;
    const double i = std::floor((x - kGrid.x0) / kGrid.cell);
    const double j = std::floor((kGrid.y0 - y) / kGrid.cell);
    if (!(i >= 0.0 && i < kGrid.columns && j >= 0.0 && j < kGrid.rows)) continue;
    const auto at = static_cast<std::size_t>((kGrid.rows - 1 - static_cast<int>(j)) * kGrid.columns +
                                             static_cast<int>(i));
    sum[at] += z;
    ++count[at];
    if (z < r.ground[at]) r.ground[at] = z;
  }
  for (std::size_t k = 0; k < cells; ++k) {
    if (count[k] == 0) {
      r.ground[k] = laser::kLaserNoData;
    } else {
      r.canopy[k] = static_cast<float>(sum[k] / static_cast<double>(count[k]));
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& root = fuzz::Root();
  const std::filesystem::path folder = root / "d" / "data" / "laser";
  static const bool made = std::filesystem::create_directories(folder) || true;
  (void)made;
  fuzz::WriteProgramFile("d:\\data\\laser\\177_064.bin",
                         std::string_view(reinterpret_cast<const char*>(data), size));

  const laser::LaserRasters rasters = laser::MakeLaserRasters(kGrid, folder);
  const laser::LaserRasters expected = Expected(data, size);
  const std::int32_t count = size < laser::kAlsTileCountBytes
                                 ? -1
                                 : laser::DecodeTileCount(std::span<const std::uint8_t, 4>(data, 4));
  const bool damaged =
      count < 0 || (size - 4) / laser::kAls2004PulseRecordBytes < static_cast<std::size_t>(count);
  QUORV_FUZZ_CHECK(rasters.damaged_tiles ==
                       (damaged ? std::vector<std::string>{"177_064.bin"} : std::vector<std::string>{}),
                   "a tile that does not hold its count is named");
  QUORV_FUZZ_CHECK(
      rasters.ground.size() == expected.ground.size() && rasters.canopy.size() == expected.canopy.size(),
      "the rasters have the grid's cells");
  for (std::size_t k = 0; k < expected.ground.size(); ++k) {
    QUORV_FUZZ_CHECK(
        SameCell(rasters.ground[k], expected.ground[k]) && SameCell(rasters.canopy[k], expected.canopy[k]),
        "a cell holds the lowest and the mean height of its records");
    QUORV_FUZZ_CHECK(rasters.ground[k] <= rasters.canopy[k], "the lowest never lies above the mean");
  }

  QUORV_FUZZ_CHECK(laser::WriteLaserRasters(rasters).empty(), "the rasters are written");
  heightmodels::RasterHeightModels models;
  heightmodels::InstallRasterDem(
      models, heightmodels::ReadRasterModel(common::MapPath("d:\\data\\laser\\DEM.hdr"), 0.0f));
  for (std::int32_t i = 0; i < kGrid.columns; ++i) {
    for (std::int32_t j = 0; j < kGrid.rows; ++j) {
      const double x = kGrid.x0 + (i + 0.5) * kGrid.cell;
      const double y = kGrid.y0 - (j + 0.5) * kGrid.cell;
      const auto at = static_cast<std::size_t>((kGrid.rows - 1 - j) * kGrid.columns + i);
      const double found = heightmodels::GetRasterDemZ(models, x, y);
      QUORV_FUZZ_CHECK(SameHeight(static_cast<float>(found), rasters.ground[at]),
                       "a cell is found again where it lies");
    }
  }
  return 0;
}
