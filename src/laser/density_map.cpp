/*
 * Colours a raster by how many laser pulses two campaigns recorded in each 100 m tile and writes
 * it as raw bytes. MakeLidarIntensityMap reads the colour ramp first, lets MakeDensityMap fill the
 * cells and then saves them. For each position the two tiles are looked up, their pulse counts
 * summed, and the sum turned into a ramp entry.
 */
#include "laser/density_map.h"

#include <array>
#include <system_error>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "laser/als_tiles.h"

namespace quorv::laser {
namespace {

constexpr double kPulsesPerDensityUnit = 10000.0;  // a tile's square metres
constexpr double kTopDensity = 20.0;
constexpr double kClampedDensity = 19.98;

// One campaign's tile at a position: its program path, file and whether it is there.
struct Lookup {
  std::string path;
  std::filesystem::path file;
  bool exists = false;
};

Lookup Look(const std::string& prefix, const std::string& name) {
  Lookup lookup;
  lookup.path = AlsTileProgramPath(prefix, name);
  lookup.file = AlsTileFile(lookup.path);
  lookup.exists = TileFileExists(lookup.file);
  return lookup;
}

}  // namespace

int DensityRampEntry(std::int64_t pulses) {
  // 50000 pulses give a density of 5; 250000 give 25, which is above the scale and becomes 19.98.
  double d = static_cast<double>(pulses) / kPulsesPerDensityUnit;
  if (d < 0.0) d = 0.0;
  if (d > kTopDensity) d = kClampedDensity;
  return viewer::JetColorEntry(d, 0.0, kTopDensity);
}

DensityMap MakeDensityMap(const viewer::JetColorMap& ramp, const common::Progress& progress) {
  const std::array<std::string, 2> prefixes = {GetAlsTileDirectory(Campaign::k2006),
                                               GetAlsTileDirectory(Campaign::k2007)};
  DensityMap map;
  map.cells.assign(kDensityMapColumns * kDensityMapRows * 3, 0);
  for (int c = 0; c < kDensityAreaColumns; ++c) {
    for (int r = 0; r < kDensityAreaRows; ++r) {
      // The point named is the tile's centre, 50 m from its edges, so rounding cannot tip it into
      // a neighbour: c = 3, r = 2 lies 350 m and 250 m from the origin.
      const std::string name = AlsTileName(kAlsOriginX + 50.0 + 100.0 * c, kAlsOriginY + 50.0 + 100.0 * r,
                                           kAlsOriginX, kAlsOriginY);
      std::array<Lookup, 2> tiles = {Look(prefixes[0], name), Look(prefixes[1], name)};
      std::string caption;
      for (const Lookup& tile : tiles) {
        if (tile.exists) caption += name + ".bin";
      }
      progress.Status(caption);
      progress.LetEventsThrough();
      // Leaves the cell at its initial zeros, which keeps a missing tile apart from one that
      // exists but holds no pulses.
      if (!tiles[0].exists && !tiles[1].exists) continue;
      std::int64_t pulses = 0;
      for (const Lookup& tile : tiles) {
        if (!tile.exists) continue;
        const AlsTileCount count = ReadAlsTileCount(tile.file);
        pulses += count.pulses;
        if (count.damaged) map.damaged_tiles.push_back(tile.path);
      }
      // Ramp entries count from 1, the array from 0.
      const photogrammetry::RgbColour colour = ramp[static_cast<std::size_t>(DensityRampEntry(pulses) - 1)];
      // The stride is the raster's 200 columns, not the area's 100: r = 2, c = 3 starts at byte (2
      // * 200 + 3) * 3 = 1209.
      const std::size_t at =
          (static_cast<std::size_t>(r) * kDensityMapColumns + static_cast<std::size_t>(c)) * 3;
      map.cells[at] = colour.red;
      map.cells[at + 1] = colour.green;
      map.cells[at + 2] = colour.blue;
    }
  }
  return map;
}

DensityMapReport MakeLidarIntensityMap(const common::Progress& progress) {
  const viewer::JetColorMap ramp = viewer::ReadJetColorMap(common::MapPath(viewer::kJetColorMapFile));
  DensityMap map = MakeDensityMap(ramp, progress);
  DensityMapReport report;
  // Taken over before the write, so the damaged tiles are reported even when the file is refused.
  report.damaged_tiles = std::move(map.damaged_tiles);
  if (const common::WriteResult refused = common::WriteProgramFile(kLidarDensityMapFile, map.cells)) {
    report.write_problem = refused->reason;
  }
  return report;
}

}  // namespace quorv::laser
