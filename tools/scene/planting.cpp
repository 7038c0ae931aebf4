/*
 * Decides where the scene's trees stand and what surface they form with the ground. ViewedArea
 * finds the rectangle the cameras see, and PlantTrees fills such a rectangle with a jittered grid
 * of trees in mixed stands. PlantOpenSquare then changes a finished list, clearing a square and
 * setting a few well-spaced pines into it. VisibleSurface comes after all planting, as it reads a
 * shared list of trees that it treats as constant. Random draws are taken in a fixed order from
 * the seed, so equal input gives the same forest.
 */
#include "scene/planting.h"

#include <algorithm>
#include <cmath>

#include "laser/als_records.h"
#include "laser/als_tiles.h"
#include "scene/scene_files.h"

namespace quorv::scene {

using photogrammetry::ImageRecord;

Area ViewedArea(const std::vector<Camera>& cameras) {
  // Starts as a single point at the scene's centre, so the centre is always covered; without
  // cameras the result is the 70 m square that the margin makes of it.
  Area area{kCentreX, kCentreY, kCentreX, kCentreY};
  for (const Camera& camera : cameras) {
    const ImageRecord& r = camera.record;
    // Nine points of the image, three by three: k % 3 picks the left edge, middle or right edge, k
    // / 3 the same for rows. For k = 5 that is the right edge at half height.
    for (int k = 0; k < 9; ++k) {
      const double col = r.ColumnOffset + (k % 3) * (r.RawWidth - 1) / 2.0;
      const double row = r.RowOffset + (k / 3) * (r.RawHeight - 1) / 2.0;
      const auto ground = GroundAt(camera, col, row, kMeanGround);
      // An image point without a ground position adds nothing to the area.
      if (!ground) continue;
      area.x_min = std::min(area.x_min, ground->X);
      area.y_min = std::min(area.y_min, ground->Y);
      area.x_max = std::max(area.x_max, ground->X);
      area.y_max = std::max(area.y_max, ground->Y);
    }
  }
  constexpr double kMargin = 35.0;
  return {area.x_min - kMargin, area.y_min - kMargin, area.x_max + kMargin, area.y_max + kMargin};
}

std::vector<Tree> PlantTrees(const Area& area, const Terrain& terrain, std::uint64_t seed) {
  constexpr double kSpacing = 4.2;
  constexpr double kJitter = 1.3;
  constexpr double kStocking = 0.85;
  Random random(seed ^ 0x666F72657374ULL);

  struct Clearing {
    double x, y, radius;
  };
  std::vector<Clearing> clearings;
  const double area_m2 = (area.x_max - area.x_min) * (area.y_max - area.y_min);
  // One clearing for each full 80,000 square metres: 1000 m x 1000 m gives 12.5 and thus 12, a
  // smaller area than 80,000 none.
  const auto clearing_count = static_cast<int>(area_m2 / 80000.0);
  for (int k = 0; k < clearing_count; ++k) {
    clearings.push_back({random.Uniform(area.x_min, area.x_max), random.Uniform(area.y_min, area.y_max),
                         random.Uniform(12.0, 35.0)});
  }

  std::vector<Tree> trees;
  for (double gy = area.y_min + kSpacing / 2; gy < area.y_max; gy += kSpacing) {
    for (double gx = area.x_min + kSpacing / 2; gx < area.x_max; gx += kSpacing) {
      // With 4.2 m between grid points and up to 1.3 m of jitter each, neighbours along an axis
      // keep about 1.6 m between their stems.
      const double x = RoundTo(gx + random.Uniform(-kJitter, kJitter), 0.01);
      const double y = RoundTo(gy + random.Uniform(-kJitter, kJitter), 0.01);
      // All draws are taken before a place can be skipped. Each grid point therefore uses nine
      // random numbers, and leaving out one tree does not alter those after it.
      const double stocked = random.Uniform(0.0, 1.0);
      const double species_draw = random.Uniform(0.0, 1.0);
      const double height_draw = random.Uniform(-1.0, 1.0);
      const double length_draw = random.Uniform(0.0, 1.0);
      const double radius_draw = random.Uniform(0.0, 1.0);
      const double shape_draw = random.Uniform(0.0, 1.0);
      const double top_draw = random.Uniform(0.0, 1.0);
      if (stocked > kStocking) continue;
      const bool in_clearing = std::any_of(clearings.begin(), clearings.end(), [&](const Clearing& c) {
        return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) < c.radius * c.radius;
      });
      if (in_clearing) continue;

      // Stands: the species mix and the heights change slowly over the area.
      const double stand = ValueNoise(x / 70.0, y / 70.0, seed + 31);
      const double site = ValueNoise(x / 90.0, y / 90.0, seed + 32);
      // The tree's own draw shifts the stand's value by up to 0.25 either way, which mixes species
      // within a stand. At 0.5, a draw of 0.1 gives 0.3 and a pine, a draw of 0.9 gives 0.7 and a
      // spruce.
      const double pick = std::clamp(stand + 0.5 * (species_draw - 0.5), 0.0, 1.0);
      Tree tree;
      tree.x = x;
      tree.y = y;
      // Crowns of the crown model: a scale, an exponent (low: broad, rounded tops; near 1:
      // pointed) and a radius at the top by species, reaching down to their crown base. Each
      // lies inside the crowns the crown commands start from for its species.
      double a, b, c, length;
      if (pick < 0.45) {
        tree.species = Species::Pine;
        // With site 0.5 and a height draw of 0 the pine is 17.5 m high; its crown, at a length
        // draw of 0, takes 0.40 of that, or 7 m.
        tree.height = 13.0 + 9.0 * site + 2.0 * height_draw;
        length = 0.40 + 0.10 * length_draw;
        a = 0.07 + 0.02 * radius_draw;
        b = 0.75 + 0.15 * shape_draw;
        c = 0.15 + 0.15 * top_draw;
      } else if (pick < 0.75) {
        tree.species = Species::Spruce;
        tree.height = 11.0 + 11.0 * site + 2.5 * height_draw;
        length = 0.55 + 0.2 * length_draw;
        a = 0.065 + 0.02 * radius_draw;
        b = 0.8 + 0.2 * shape_draw;
        c = 0.1 + 0.15 * top_draw;
      } else {
        tree.species = Species::Birch;
        tree.height = 10.0 + 8.0 * site + 2.0 * height_draw;
        length = 0.45 + 0.15 * length_draw;
        a = 0.09 + 0.025 * radius_draw;
        b = 0.3 + 0.15 * shape_draw;
        c = 0.15 + 0.15 * top_draw;
      }
      // Rounded before SetCrown, because the crown length is a share of the height as stored.
      tree.height = RoundTo(tree.height, 0.01);
      SetCrown(tree, RoundTo(a, 0.0001), RoundTo(b, 0.01), RoundTo(c, 0.01),
               RoundTo(length * tree.height, 0.01));
      // Taken at the rounded position, so the tree's foot lies on the terrain where its
      // coordinates say it stands.
      tree.ground_z = terrain.Height(x, y);
      trees.push_back(tree);
    }
  }
  return trees;
}

// Erasing moves the later trees up and the new ones go to the end, so indices into the list taken
// before this call no longer hold.
void PlantOpenSquare(std::vector<Tree>& trees, const OpenSquare& square, const Terrain& terrain,
                     const std::vector<Vec3>& keep_clear_of, double keep_clear, double tile_margin,
                     std::uint64_t seed) {
  std::erase_if(trees, [&square](const Tree& tree) {
    // Counts the tree's own crown, so that crowns left standing end at least 1 m outside the
    // square.
    const double reach = square.half_width + tree.crown_radius + 1.0;
    return std::abs(tree.x - square.x) < reach && std::abs(tree.y - square.y) < reach;
  });
  // The south-west corner of the laser tile that holds the square's centre; new trees must stay
  // inside this one tile.
  const double tile_x0 =
      laser::kAlsOriginX +
      laser::kAlsTileSize * std::floor((square.x - laser::kAlsOriginX) / laser::kAlsTileSize);
  const double tile_y0 =
      laser::kAlsOriginY +
      laser::kAlsTileSize * std::floor((square.y - laser::kAlsOriginY) / laser::kAlsTileSize);
  Random random(seed ^ 0x737175617265ULL);
  // A grid of 10.5 m, jittered: crowns under 5 m wide stay 4 m apart or more.
  constexpr double kStep = 10.5;
  int placed = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      // The offsets are -15.75, -5.25, 5.25 and 15.75 m, which centres the four by four grid on
      // the square.
      const double x = RoundTo(square.x + (i - 1.5) * kStep + random.Uniform(-1.0, 1.0), 0.01);
      const double y = RoundTo(square.y + (j - 1.5) * kStep + random.Uniform(-1.0, 1.0), 0.01);
      const double height_draw = random.Uniform(0.0, 1.0);
      const double a = random.Uniform(0.08, 0.095);
      const double b = random.Uniform(0.75, 0.85);
      const double c = random.Uniform(0.25, 0.45);
      const bool clear = std::all_of(keep_clear_of.begin(), keep_clear_of.end(), [&](const Vec3& p) {
        return std::hypot(p.x - x, p.y - y) >= keep_clear;
      });
      // Allows 3 m for the crown on top of the margin asked for, so a crown does not reach over
      // the tile's edge.
      const double reach = 3.0 + tile_margin;
      const bool in_tile = x - reach > tile_x0 && x + reach < tile_x0 + laser::kAlsTileSize &&
                           y - reach > tile_y0 && y + reach < tile_y0 + laser::kAlsTileSize;
      // Sixteen places are tried and at most 14 planted. The draws above are done by now, so a
      // refused place leaves the later ones as they were.
      if (!clear || !in_tile || placed == 14) continue;
      Tree tree;
      tree.x = x;
      tree.y = y;
      tree.species = Species::Pine;
      // The fifth tree placed is short: lower than any tree top the run looks for.
      tree.height = RoundTo(placed == 4 ? 7.5 : 14.0 + 7.0 * height_draw, 0.01);
      SetCrown(tree, RoundTo(a, 0.0001), RoundTo(b, 0.01), RoundTo(c, 0.01),
               RoundTo(0.45 * tree.height, 0.01));
      tree.ground_z = terrain.Height(x, y);
      trees.push_back(tree);
      ++placed;
    }
  }
}

std::function<double(double, double)> VisibleSurface(std::shared_ptr<const Terrain> terrain,
                                                     std::shared_ptr<const std::vector<Tree>> trees) {
  // The shared pointers are captured by value, which keeps terrain and trees alive as long as the
  // returned function. Each call goes through the whole list of trees.
  return [terrain, trees](double x, double y) {
    double z = terrain->Height(x, y);
    for (const Tree& tree : *trees) {
      // A cheap box test first, sparing most trees the distance and the crown formula.
      if (std::abs(tree.x - x) > tree.crown_radius || std::abs(tree.y - y) > tree.crown_radius) continue;
      if (const std::optional<double> crown = CrownSurfaceZ(tree, std::hypot(tree.x - x, tree.y - y))) {
        // Taking the maximum lets the highest of overlapping crowns win and never drops the
        // surface below the terrain.
        z = std::max(z, *crown);
      }
    }
    return z;
  };
}

}  // namespace quorv::scene
