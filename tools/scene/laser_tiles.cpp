#include "scene/laser_tiles.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "common/paths.h"
#include "laser/als_records.h"
#include "laser/als_tiles.h"
#include "laser/laser_rasters.h"
#include "scene/scene.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

laser::Als2004Echo Echo(const Vec3& v) { return {v.x, v.y, static_cast<float>(v.z)}; }

std::int64_t TileIndex(double coordinate, double origin) {
  return static_cast<std::int64_t>(std::floor((coordinate - origin) / laser::kAlsTileSize));
}

}  // namespace

std::vector<Als2004Pulse> Als2004Pulses(const Terrain& terrain, const Forest& forest, const AlsBlock& block,
                                        double spacing, std::uint64_t seed) {
  std::vector<Als2004Pulse> pulses;
  const auto columns = static_cast<std::int64_t>(std::llround(block.width / spacing));
  const auto rows = static_cast<std::int64_t>(std::llround(block.height / spacing));
  const double top = forest.TopZ() + 10.0;
  Random random(seed ^ 0x616C73323030344FULL);
  for (std::int64_t row = 0; row < rows; ++row) {
    for (std::int64_t column = 0; column < columns; ++column) {
      const double x = block.x0 + (static_cast<double>(column) + random.Uniform(0.1, 0.9)) * spacing;
      const double y = block.y0 - (static_cast<double>(row) + random.Uniform(0.1, 0.9)) * spacing;
      const bool through = random.Uniform(0.0, 1.0) < 0.5;
      const Vec3 ground{x, y, terrain.Height(x, y)};
      Als2004Pulse pulse{ground, ground};
      if (const auto hit = forest.FirstHit({x, y, top}, {0.0, 0.0, -1.0}, 0.0, top - ground.z)) {
        pulse.a = {x, y, top - hit->t};
        if (!through) pulse.b = pulse.a;
      }
      pulses.push_back(pulse);
    }
  }
  return pulses;
}

std::vector<std::filesystem::path> WriteAls2004Tiles(const std::vector<Als2004Pulse>& pulses,
                                                     const std::filesystem::path& folder) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<laser::Als2004PulseRecord>> tiles;
  for (const Als2004Pulse& pulse : pulses) {
    laser::Als2004PulseRecord record;
    record.EchoA = Echo(pulse.a);
    record.EchoB = Echo(pulse.b);
    tiles[{TileIndex(pulse.a.x, laser::kAls2004OriginX), TileIndex(pulse.a.y, laser::kAls2004OriginY)}]
        .push_back(record);
  }
  std::vector<std::filesystem::path> written;
  for (const auto& [key, records] : tiles) {
    const std::string bytes = laser::EncodeAls2004Tile(records);
    const std::filesystem::path file = folder / laser::Als2004TileName(key.first, key.second);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    const bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out == nullptr || std::fclose(out) != 0 || !ok) throw SceneError("cannot write " + file.string());
    written.push_back(file);
  }
  return written;
}

void WriteAls2004Scene(const SceneWorld& world, SceneTruth& truth) {
  // A block about the markers (in the small scene across a tile corner).
  truth.als_block = world.options.small ? AlsBlock{kCentreX - 20.0, kCentreY + 20.0, 80.0, 50.0, 1.0}
                                        : AlsBlock{kCentreX - 150.0, kCentreY + 150.0, 300.0, 300.0, 1.0};
  truth.als_tiles = WriteAls2004Tiles(
      Als2004Pulses(*world.terrain, *world.forest, truth.als_block, 0.5, world.options.seed),
      common::MapPath("d:\\data\\laser", world.root));
  truth.files_written.insert(truth.files_written.end(), truth.als_tiles.begin(), truth.als_tiles.end());
  truth.als_path_header = common::MapPath("c:\\data\\als2004_path.hdr", world.root);
  WriteText(truth.als_path_header, {"\"D:\\data\\laser\\\""}, truth.files_written);
}

}  // namespace quorv::scene
