/*
 * Shoots simulated laser pulses at the scene's terrain and crowns and writes them as tile files,
 * noting in the SceneTruth what each campaign holds. Als2004Pulses sends vertical pulses, which
 * WriteAls2004Tiles sorts into tiles afterwards; AlsPulses works tile by tile with slanted pulses
 * and fills tiles that WriteAlsTiles then encodes. The two scene functions at the end choose
 * block, tiles and scan settings from the world's options and call these in order. The exotics
 * list comes last, because it looks up names among the finished 2006 tiles. Random numbers come
 * from the seed mixed with a constant per data set, so equal input repeats the same pulses.
 */
#include "scene/laser_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/file_writing.h"
#include "common/paths.h"
#include "laser/als_records.h"
#include "laser/als_tiles.h"
#include "laser/laser_rasters.h"
#include "scene/scene.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

// The explicit cast is needed because brace initialisation refuses to narrow a double; only the
// height loses precision, x and y go in as they are.
laser::Als2004Echo Echo(const Vec3& v) { return {v.x, v.y, static_cast<float>(v.z)}; }

// Floor instead of truncation keeps the grid even on both sides of the origin: with 100 m tiles,
// 250 m past it gives 2 and 30 m short of it gives -1, not 0. A coordinate exactly on an edge
// belongs to the tile that begins there.
std::int64_t TileIndex(double coordinate, double origin) {
  return static_cast<std::int64_t>(std::floor((coordinate - origin) / laser::kAlsTileSize));
}

// WriteFile reports a refusal as a value that is empty on success; it is turned into a SceneError
// here so that callers need no check of their own.
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  if (const common::WriteResult refused = common::WriteFile(file, bytes)) throw SceneError(refused->reason);
}

// True when a point lies inside (or on) a tree's crown.
bool InsideCrown(const Tree& tree, const Vec3& p) {
  const double d = tree.TopZ() - p.z;
  // The depth is tested first, so CrownRadiusAt is asked only for depths from 0 to the crown's
  // length.
  return d >= 0.0 && d <= tree.crown_length &&
         std::hypot(p.x - tree.x, p.y - tree.y) <= CrownRadiusAt(tree, d);
}

// Where the pulse origin + t dir (t_min < t < t_max) first meets a crown, and whose crown it is.
// The laser sees crowns only: where the ray meets the knob on a tree's top, the echo is where it
// then enters the crown under the knob.
struct CrownPoint {
  double t = 0.0;
  std::size_t tree = 0;
};
// Tree number `skip` is left out of the search; a number no tree has, such as the count of trees,
// leaves none out.
std::optional<CrownPoint> CrownAlong(const Forest& forest, const Vec3& origin, const Vec3& dir, double t_min,
                                     double t_max, std::size_t skip) {
  const auto hit = forest.FirstHit(origin, dir, t_min, t_max, skip);
  if (!hit) return std::nullopt;
  if (!hit->knob) return CrownPoint{hit->t, hit->tree};
  const Tree& tree = forest.Trees()[hit->tree];
  // Steps of 2 mm find the first sample inside the crown, and halving then refines the crossing.
  constexpr double kStep = 0.002;
  for (double t = hit->t; t < t_max; t += kStep) {
    const Vec3 p = origin + t * dir;
    if (InsideCrown(tree, p)) {
      // Where between the steps it entered.
      double outside = std::max(hit->t, t - kStep);
      // When the very first sample is inside already, both ends are equal, the halving loop does
      // not run and the knob's own hit is returned.
      double inside = t;
      // Each round halves the bracket, so 24 rounds shrink 2 mm to about 1e-10 m. The end named
      // inside is returned, since that point has itself passed InsideCrown or is the sample that
      // did.
      for (int k = 0; k < 24 && inside > outside; ++k) {
        const double mid = 0.5 * (outside + inside);
        (InsideCrown(tree, origin + mid * dir) ? inside : outside) = mid;
      }
      return CrownPoint{inside, hit->tree};
    }
    // The rays sent here point downwards, so one that has sunk below the crown's base can no
    // longer enter it.
    if (p.z < tree.TopZ() - tree.crown_length) break;
  }
  return CrownAlong(forest, origin, dir, t_min, t_max, hit->tree);  // past the knob, the crown missed
}

// Drawing up to high + 1 before the floor gives the top value the same share as the others: for 30
// and 60, each of the 31 whole numbers owns an interval one unit wide.
std::int16_t Intensity(Random& random, std::int16_t low, std::int16_t high) {
  return static_cast<std::int16_t>(std::floor(random.Uniform(low, high + 1.0)));
}

// The exotics list: trees of the open square and the solution point's tree, all over 2006 tiles,
// and third a tree over a tile the campaign does not have.
void WriteExoticsList(const SceneWorld& world, SceneTruth& truth) {
  // A tree has a tile when the name of the tile under its top is among the 2006 tiles, so those
  // must be filled before this function runs.
  const auto has_tile = [&truth](const TruthPoint& p) {
    const std::string name = laser::AlsTileName(p.X, p.Y, laser::kAlsOriginX, laser::kAlsOriginY);
    return std::any_of(truth.als2006_tiles.begin(), truth.als2006_tiles.end(),
                       [&name](const AlsTileTruth& tile) { return tile.name == name; });
  };
  std::vector<TruthPoint> in_square;
  for (const TruthPoint& tree : truth.tree_tops) {
    const double half = truth.open_square_half_width;
    // The height limit keeps low trees off the list, such as the 7.5 m one that PlantOpenSquare
    // sets into the square.
    if (tree.tree_height > 10.0 && std::abs(tree.X - truth.open_square.X) < half &&
        std::abs(tree.Y - truth.open_square.Y) < half && has_tile(tree)) {
      in_square.push_back(tree);
    }
  }
  // The checked access throws when the solution tree's number lies outside the list of tops.
  const TruthPoint& solution = truth.tree_tops.at(world.solution_tree);
  std::vector<TruthPoint> list;
  if (!in_square.empty()) list.push_back(in_square[0]);
  if (has_tile(solution)) list.push_back(solution);
  // Remembers the index the tree without a tile is about to get: 2 when both trees before it were
  // found, less when one of them is lacking.
  truth.exotic_missing_tile = list.size();
  const auto missing = std::find_if(truth.tree_tops.begin(), truth.tree_tops.end(),
                                    [&has_tile](const TruthPoint& p) { return !has_tile(p); });
  if (missing == truth.tree_tops.end()) throw SceneError("no tree stands beyond the 2006 tiles");
  list.push_back(*missing);
  // Up to two more trees of the square follow, so the list holds five at most; the first one
  // already stands at its head.
  for (std::size_t k = 1; k < in_square.size() && k < 3; ++k) list.push_back(in_square[k]);

  const std::filesystem::path folder = common::MapPath("c:\\data\\exotics", world.root);
  MakeFolder(folder);
  std::vector<std::string> lines;
  for (const TruthPoint& tree : list) {
    // The columns are x, y, height of the top, height of the crown's base, species number and
    // crown diameter, the last being twice the stored radius. No heading line is written.
    lines.push_back(Number(tree.X) + "," + Number(tree.Y) + "," + Number(tree.Z) + "," +
                    Number(tree.Z - tree.crown_length) + "," + std::to_string(tree.species) + "," +
                    Number(2.0 * tree.crown_radius));
  }
  truth.exotics_file = folder / "Exotics.csv";
  WriteText(truth.exotics_file, lines, truth.files_written);
  truth.exotic_trees = std::move(list);
}

}  // namespace

// Goes through the squares row by row from the north-west corner, x growing eastwards and y
// falling southwards. Each pulse starts with both echoes on the ground; a crown lifts echo A, and
// echo B too unless the pulse gets through.
std::vector<Als2004Pulse> Als2004Pulses(const Terrain& terrain, const Forest& forest, const AlsBlock& block,
                                        double spacing, std::uint64_t seed) {
  std::vector<Als2004Pulse> pulses;
  // Rounding keeps a quotient that falls a hair short of a whole number from losing a column: 80 m
  // at 0.5 m gives 160.
  const auto columns = static_cast<std::int64_t>(std::llround(block.width / spacing));
  const auto rows = static_cast<std::int64_t>(std::llround(block.height / spacing));
  // Starting 10 m above the highest point of the forest puts every ray's origin outside the
  // crowns.
  const double top = forest.TopZ() + 10.0;
  Random random(seed ^ 0x616C73323030344FULL);
  for (std::int64_t row = 0; row < rows; ++row) {
    for (std::int64_t column = 0; column < columns; ++column) {
      const double x = block.x0 + (static_cast<double>(column) + random.Uniform(0.1, 0.9)) * spacing;
      const double y = block.y0 - (static_cast<double>(row) + random.Uniform(0.1, 0.9)) * spacing;
      // Drawn even when no crown is met, so each square uses three random numbers and later
      // positions do not depend on the trees.
      const bool through = random.Uniform(0.0, 1.0) < 0.5;
      const Vec3 ground{x, y, terrain.Height(x, y)};
      Als2004Pulse pulse{ground, ground};
      if (const auto hit = forest.FirstHit({x, y, top}, {0.0, 0.0, -1.0}, 0.0, top - ground.z)) {
        // The direction has length 1 and points straight down, so the hit's parameter is the drop
        // in metres below the start.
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
    // Both echoes share x and y, so echo A settles the tile for the pair. The map creates a tile
    // on its first pulse, which means a tile without pulses gets no file, and the files come out
    // ordered by column, then row.
    tiles[{TileIndex(pulse.a.x, laser::kAls2004OriginX), TileIndex(pulse.a.y, laser::kAls2004OriginY)}]
        .push_back(record);
  }
  std::vector<std::filesystem::path> written;
  for (const auto& [key, records] : tiles) {
    const std::string bytes = laser::EncodeAls2004Tile(records);
    const std::filesystem::path file = folder / laser::Als2004TileName(key.first, key.second);
    WriteFileBytes(file, bytes);
    written.push_back(file);
  }
  return written;
}

// One random stream runs through all tiles, columns outside and rows inside, so a tile's pulses
// depend on the tiles made before it. Both ends of the column and row ranges are included.
std::vector<AlsTileTruth> AlsPulses(const Terrain& terrain, const Forest& forest, int first_column,
                                    int last_column, int first_row, int last_row, const AlsScan& scan,
                                    std::uint64_t seed) {
  constexpr double kStep = 0.02;
  std::vector<AlsTileTruth> tiles;
  // Tiles of 100 m at 0.5 m spacing have 200 squares a side, thus 40,000 pulses each; at 1 m it is
  // 10,000.
  const auto per_side = static_cast<int>(std::llround(laser::kAlsTileSize / scan.spacing));
  Random random(seed ^ scan.salt);
  for (int column = first_column; column <= last_column; ++column) {
    for (int row = first_row; row <= last_row; ++row) {
      AlsTileTruth tile;
      const double x0 = laser::kAlsOriginX + laser::kAlsTileSize * column;
      const double y0 = laser::kAlsOriginY + laser::kAlsTileSize * row;
      tile.name = laser::AlsTileName(x0, y0, laser::kAlsOriginX, laser::kAlsOriginY);
      for (int i = 0; i < per_side; ++i) {
        for (int j = 0; j < per_side; ++j) {
          // The pulse aims at (x, y) on the ground, sent across the flight line at a scan angle
          // of 1 to 8 degrees east or west.
          const double x = x0 + (i + random.Uniform(0.1, 0.9)) * scan.spacing;
          const double y = y0 + (j + random.Uniform(0.1, 0.9)) * scan.spacing;
          const double angle = random.Uniform(0.02, 0.14) * (random.Uniform(0.0, 1.0) < 0.5 ? -1.0 : 1.0);
          // Sine and cosine make this a unit vector, so ray parameters below are distances in
          // metres and can be stored as ranges.
          const Vec3 dir{std::sin(angle), 0.0, -std::cos(angle)};
          const double height = scan.sensor_z - terrain.Height(x, y);
          // The sensor is set back against the direction of travel so that the ray passes through
          // the aim point: for an angle of 0.1 and a height of 1500 m it stands 150.5 m to the
          // west.
          const Vec3 sensor{x - std::tan(angle) * height, y, scan.sensor_z};
          // Rising terrain can stop the ray before its aim point, so the real crossing is
          // preferred. The fallback is the slant distance to the aim point, about 1507.5 m in the
          // same example.
          const double t_ground = terrain.RayHit(sensor, dir).value_or(height / std::cos(angle));
          // The echoes first to last: ray parameter (the range), tree (-1 the ground), intensity.
          struct Echo {
            double t;
            std::int32_t tree;
            std::int16_t intensity;
          };
          std::vector<Echo> echoes;
          const auto crown_intensity = [&] {
            return Intensity(random, scan.crown_intensity_low, scan.crown_intensity_high);
          };
          const auto ground_echo = [&] {
            echoes.push_back(
                {t_ground, -1, Intensity(random, scan.ground_intensity_low, scan.ground_intensity_high)});
          };
          // One draw decides how a pulse that met a crown goes on: 35 in 100 stop at the first
          // echo, 30 get only a last echo, 20 one intermediate echo and 15 two.
          const double draw = random.Uniform(0.0, 1.0);
          const std::optional<CrownPoint> crown =
              CrownAlong(forest, sensor, dir, 0.0, t_ground, forest.Trees().size());
          if (!crown) {
            ground_echo();
          } else {
            const auto tree = static_cast<std::int32_t>(crown->tree);
            const Tree& t = forest.Trees()[crown->tree];
            echoes.push_back({crown->t, tree, crown_intensity()});
            if (draw >= 0.35) {
              // Intermediate echoes in the foliage of the crown's outer shell, where it still
              // widens: between the first echo and the last point of the ray inside that shell
              // (within kShell of the crown's radius at its depth).
              constexpr double kShell = 0.85;
              double inside = crown->t;
              for (double s = crown->t + kStep; s < t_ground; s += kStep) {
                const Vec3 p = sensor + s * dir;
                const double depth = t.TopZ() - p.z;
                if (!InsideCrown(t, p) || depth > CrownWideningDepth(t) ||
                    std::hypot(p.x - t.x, p.y - t.y) < kShell * CrownRadiusAt(t, depth)) {
                  break;
                }
                // Keeps the last sample that was still in the shell; it stays at the first echo
                // when the very first step leaves it.
                inside = s;
              }
              const int inner = draw < 0.65 ? 0 : (draw < 0.85 ? 1 : 2);
              std::vector<double> fractions;
              for (int k = 0; k < inner; ++k) fractions.push_back(random.Uniform(0.2, 0.9));
              // Echoes must be stored in order of range, and the fractions are drawn in no order.
              std::sort(fractions.begin(), fractions.end());
              for (const double f : fractions) {
                // A stretch of 10 cm or less gets no intermediate echoes, whatever the draw said.
                // Otherwise a stretch from 1500 m to 1501 m with fractions 0.3 and 0.8 yields
                // echoes at 1500.3 m and 1500.8 m.
                if (inside - crown->t > 0.1)
                  echoes.push_back({crown->t + f * (inside - crown->t), tree, crown_intensity()});
              }
              // The last echo: a lower crown met from above (not one the pulse is already
              // inside, whose lower side it would leave through), else the ground.
              const std::optional<CrownPoint> lower =
                  CrownAlong(forest, sensor, dir, echoes.back().t + 1e-6, t_ground, crown->tree);
              const bool from_above =
                  lower && forest.Trees()[lower->tree].TopZ() - (sensor + lower->t * dir).z <=
                               CrownWideningDepth(forest.Trees()[lower->tree]);
              if (from_above) {
                echoes.push_back({lower->t, static_cast<std::int32_t>(lower->tree), crown_intensity()});
              } else {
                ground_echo();
              }
            }
          }
          AlsPulseTruth pulse;
          laser::AlsPulseRecord& r = pulse.record;
          // One first, at most two intermediate and one last echo make four, which is what the
          // slots can take.
          r.EchoCount = static_cast<std::uint8_t>(echoes.size());
          for (std::size_t m = 0; m < echoes.size(); ++m) {
            // EchoSlot counts echoes from 1. With three echoes, slots 3, 2 and 1 are filled and
            // slot 0 keeps tree -1.
            const auto slot = static_cast<std::size_t>(laser::EchoSlot(static_cast<int>(m) + 1));
            const Vec3 p = sensor + echoes[m].t * dir;
            r.Echoes[slot] = {p.x, p.y, p.z};
            r.Intensities[slot] = echoes[m].intensity;
            r.Ranges[slot] = echoes[m].t;
            pulse.trees[slot] = echoes[m].tree;
          }
          r.SensorXYZ = {sensor.x, sensor.y, sensor.z};
          r.AuxValue = random.Uniform(0.0, 86400.0);  // a time of day, carried
          // The scan angle in whole degrees, its sign kept: 0.14 becomes 8 and -0.1 becomes -6.
          r.AuxInteger = static_cast<std::int16_t>(std::lround(angle * 180.0 / 3.141592653589793));
          r.Gain = static_cast<std::uint8_t>(std::floor(random.Uniform(100.0, 156.0)));
          tile.pulses.push_back(pulse);
        }
      }
      // Moved, since copying would duplicate tens of thousands of pulses.
      tiles.push_back(std::move(tile));
    }
  }
  return tiles;
}

void WriteAlsTiles(std::vector<AlsTileTruth>& tiles, const std::filesystem::path& folder) {
  std::vector<laser::AlsPulseRecord> records;
  for (AlsTileTruth& tile : tiles) {
    records.clear();
    // The trees behind the echoes stay in memory as truth; only the records reach the file.
    for (const AlsPulseTruth& pulse : tile.pulses) records.push_back(pulse.record);
    tile.file = folder / (tile.name + ".bin");
    WriteFileBytes(tile.file, laser::EncodeAlsTile(records));
  }
}

void WriteAls2004Scene(const SceneWorld& world, SceneTruth& truth) {
  // A block about the markers (in the small scene across a tile corner).
  truth.als_block = world.options.small ? AlsBlock{kCentreX - 20.0, kCentreY + 20.0, 80.0, 50.0, 1.0}
                                        : AlsBlock{kCentreX - 150.0, kCentreY + 150.0, 300.0, 300.0, 1.0};
  // Pulses every 0.5 m in cells of 1 m put exactly four into each cell; the 300 m block gets 600 x
  // 600, or 360,000.
  truth.als_tiles = WriteAls2004Tiles(
      Als2004Pulses(*world.terrain, *world.forest, truth.als_block, 0.5, world.options.seed),
      common::MapPath("d:\\data\\laser", world.root));
  truth.files_written.insert(truth.files_written.end(), truth.als_tiles.begin(), truth.als_tiles.end());
  truth.als_path_header = common::MapPath("c:\\data\\als2004_path.hdr", world.root);
  // The line inside names the folder by its drive path, while the file itself lies at the mapped
  // place below the root.
  WriteText(truth.als_path_header, {"\"D:\\data\\laser\\\""}, truth.files_written);
}

void WriteAls2006And2007Scene(const SceneWorld& world, SceneTruth& truth) {
  // Whole tiles about the markers and the field plot.
  const double reach = world.options.small ? 45.0 : (world.options.medium ? 60.0 : 150.0);
  // Every tile touched by the square of `reach` about the centre is taken whole. A reach of 150 m
  // spans three tile widths, hence four columns and four rows, 16 tiles a campaign.
  const auto first_column = static_cast<int>(TileIndex(kCentreX - reach, laser::kAlsOriginX));
  const auto last_column = static_cast<int>(TileIndex(kCentreX + reach, laser::kAlsOriginX));
  const auto first_row = static_cast<int>(TileIndex(kCentreY - reach, laser::kAlsOriginY));
  const auto last_row = static_cast<int>(TileIndex(kCentreY + reach, laser::kAlsOriginY));
  struct Campaign {
    // A pointer to member lets one loop fill either campaign's list in the truth.
    std::vector<AlsTileTruth> SceneTruth::*tiles;
    AlsScan scan;
    const char* folder;
    const char* path_header;
    const char* header_line;  // the 2007 folder is named without its closing separator
  };
  const Campaign campaigns[] = {
      {&SceneTruth::als2006_tiles,
       {0.5, 1650.0, 30, 60, 60, 90, 0x616C7332303036ULL},
       "d:\\data\\als2006",
       "c:\\data\\als2006_path.hdr",
       "\"D:\\data\\als2006\\\""},
      {&SceneTruth::als2007_tiles,
       {1.0, 1450.0, 12, 30, 25, 40, 0x616C7332303037ULL},
       "d:\\data\\als2007",
       "c:\\data\\als2007_path.hdr",
       "\"D:\\data\\als2007\""},
  };
  for (const Campaign& campaign : campaigns) {
    // A reference, so that the tiles and the file paths set by WriteAlsTiles stay in the truth.
    std::vector<AlsTileTruth>& tiles = truth.*campaign.tiles;
    tiles = AlsPulses(*world.terrain, *world.forest, first_column, last_column, first_row, last_row,
                      campaign.scan, world.options.seed);
    const std::filesystem::path folder = common::MapPath(campaign.folder, world.root);
    MakeFolder(folder);
    WriteAlsTiles(tiles, folder);
    for (const AlsTileTruth& tile : tiles) truth.files_written.push_back(tile.file);
    WriteText(common::MapPath(campaign.path_header, world.root), {campaign.header_line}, truth.files_written);
  }
  // Must follow the loop: with the 2006 tiles still empty, every tree would count as standing
  // beyond them.
  WriteExoticsList(world, truth);
}

}  // namespace quorv::scene
