#include "scene/scene_world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "common/paths.h"
#include "laser/als_records.h"
#include "laser/als_tiles.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/sun_angles.h"
#include "scene/planting.h"
#include "scene/scene_files.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;

// The open pond: some 8 m across.
constexpr double kPondRadius = 4.0;

// Open meadows of the medium scene, whose pair grid would else lie almost wholly in forest: ground
// that both images of the pair see beside the forest's crowns and gaps. Centres from the scene
// centre and radii in metres; every tree whose stem stands inside is gone.
struct Meadow {
  double dx, dy, radius;
};
constexpr std::array<Meadow, 2> kMediumMeadows{{{-50.0, -45.0, 45.0}, {50.0, 55.0, 45.0}}};

// Removes every tree that stands between one of the points and one of the cameras, or
// between the point and the sun.
void ClearViews(Forest& forest, const std::vector<Vec3>& points, const std::vector<Camera>& cameras,
                const Vec3& sun) {
  for (const Vec3& point : points) {
    for (const Camera& camera : cameras) {
      const Vec3 dir = camera.centre - point;
      while (const auto hit = forest.FirstHit(point, dir, 1e-9, 1.0)) forest.Remove(hit->tree);
    }
    const double t_top = (forest.TopZ() - point.z) / sun.z;
    while (const auto hit = forest.FirstHit(point, sun, 1e-9, t_top)) forest.Remove(hit->tree);
  }
}

// Removes every tree whose stem stands in one of the meadows.
void ClearMeadows(Forest& forest, std::span<const Meadow> meadows) {
  for (std::size_t k = 0; k < forest.Trees().size(); ++k) {
    const Tree& tree = forest.Trees()[k];
    const bool in_meadow = std::any_of(meadows.begin(), meadows.end(), [&tree](const Meadow& m) {
      return std::hypot(tree.x - kCentreX - m.dx, tree.y - kCentreY - m.dy) < m.radius;
    });
    if (in_meadow && !forest.Removed(k)) forest.Remove(k);
  }
}

// Ground markers on a small pattern around the scene centre, each pulled in until it lies
// well inside every crop.
std::vector<Marker> PlaceMarkers(const Layout& layout, const Terrain& terrain,
                                 const std::vector<Camera>& cameras, std::uint64_t seed) {
  const double pixel = layout.GroundPixel();
  const double half_side = 3.5 * pixel;
  const double margin_px = 12.0;
  Random random(seed ^ 0x6D61726B6572ULL);
  std::vector<Marker> markers;
  const double first = -(layout.marker_rows - 1) / 2.0;
  for (int j = 0; j < layout.marker_rows; ++j) {
    for (int i = 0; i < layout.marker_rows; ++i) {
      double dx =
          (first + i) * layout.marker_spacing + random.Uniform(-layout.marker_jitter, layout.marker_jitter);
      double dy =
          (first + j) * layout.marker_spacing + random.Uniform(-layout.marker_jitter, layout.marker_jitter);
      for (int attempt = 0;; ++attempt) {
        const double x = RoundTo(kCentreX + dx, 0.01);
        const double y = RoundTo(kCentreY + dy, 0.01);
        const Vec3 point{x, y, terrain.Height(x, y)};
        const bool inside = std::all_of(cameras.begin(), cameras.end(),
                                        [&](const Camera& c) { return InCrop(c, point, margin_px); });
        if (inside) {
          markers.push_back({x, y, half_side, 1.1 * pixel});
          break;
        }
        if (attempt == 40) throw SceneError("no place for a ground marker inside every image");
        dx *= 0.85;
        dy *= 0.85;
      }
    }
  }
  return markers;
}

// Removes trees whose top is hidden by another tree in any image whose crop shows it, so that
// every listed tree top can be seen (and clicked) wherever it lies in a crop.
void RemoveHiddenTops(Forest& forest, const std::vector<Camera>& cameras) {
  const std::vector<Tree>& trees = forest.Trees();
  const double r = 0.7 * forest.KnobRadius();
  std::vector<std::size_t> hidden;
  for (std::size_t k = 0; k < trees.size(); ++k) {
    if (forest.Removed(k)) continue;
    const Vec3 top{trees[k].x, trees[k].y, trees[k].TopZ()};
    const std::array<Vec3, 5> samples{top, top + Vec3{r, 0, 0}, top + Vec3{-r, 0, 0}, top + Vec3{0, r, 0},
                                      top + Vec3{0, -r, 0}};
    bool seen = true;
    for (const Camera& camera : cameras) {
      if (!InCrop(camera, top, -2.0)) continue;
      for (const Vec3& sample : samples) {
        if (forest.FirstHit(sample, camera.centre - sample, 1e-9, 1.0, k)) {
          seen = false;
          break;
        }
      }
      if (!seen) break;
    }
    if (!seen) hidden.push_back(k);
  }
  for (std::size_t k : hidden) forest.Remove(k);
}

// Removes trees whose top has another tree's crown above it anywhere within `reach` metres in X
// and Y, so that the canopy model's highest surface in the cell of every listed top (a cell no
// wider than `reach`) is that top.
void RemoveOvertoppedTops(Forest& forest, double reach) {
  const std::vector<Tree>& trees = forest.Trees();
  double widest = 0.0;
  for (const Tree& tree : trees) widest = std::max(widest, tree.crown_radius);
  std::vector<std::size_t> by_x(trees.size());
  for (std::size_t k = 0; k < by_x.size(); ++k) by_x[k] = k;
  std::sort(by_x.begin(), by_x.end(),
            [&trees](std::size_t i, std::size_t j) { return trees[i].x < trees[j].x; });
  std::vector<std::size_t> overtopped;
  for (std::size_t k = 0; k < trees.size(); ++k) {
    if (forest.Removed(k)) continue;
    const Tree& tree = trees[k];
    const double span = reach + widest;
    auto it = std::lower_bound(by_x.begin(), by_x.end(), tree.x - span,
                               [&trees](std::size_t i, double x) { return trees[i].x < x; });
    for (; it != by_x.end() && trees[*it].x <= tree.x + span; ++it) {
      const Tree& other = trees[*it];
      if (*it == k || forest.Removed(*it) || other.TopZ() <= tree.TopZ()) continue;
      // The other crown's highest point over the square: where the square comes nearest its stem.
      const double dx = std::max(0.0, std::abs(other.x - tree.x) - reach);
      const double dy = std::max(0.0, std::abs(other.y - tree.y) - reach);
      const std::optional<double> z = CrownSurfaceZ(other, std::hypot(dx, dy));
      if (z && *z > tree.TopZ()) {
        overtopped.push_back(k);
        break;
      }
    }
  }
  for (std::size_t k : overtopped) forest.Remove(k);
}

// The tree whose top is nearest the scene centre among those that every image sees at least 60
// pixels inside its crop, inside the field plot, with no other top within 3 m.
std::size_t SolutionTree(const Forest& forest, const std::vector<Camera>& cameras) {
  const std::vector<Tree>& trees = forest.Trees();
  std::optional<std::size_t> chosen;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < trees.size(); ++k) {
    const Vec3 top{trees[k].x, trees[k].y, trees[k].TopZ()};
    const double distance = std::hypot(top.x - kCentreX, top.y - kCentreY);
    const bool everywhere =
        std::all_of(cameras.begin(), cameras.end(), [&](const Camera& c) { return InCrop(c, top, 60.0); });
    bool alone = true;
    for (std::size_t j = 0; j < trees.size() && alone; ++j) {
      alone = j == k || std::hypot(trees[j].x - top.x, trees[j].y - top.y) >= 3.0;
    }
    if (everywhere && alone && distance < kFieldPlotRadius && distance < best) {
      best = distance;
      chosen = k;
    }
  }
  if (!chosen) throw SceneError("no tree top is seen by every image");
  return *chosen;
}

}  // namespace

World SceneWorld::Seen() const {
  World world;
  world.terrain = terrain.get();
  world.forest = forest.get();
  world.markers = markers;
  world.pond = pond;
  world.sun = sun;
  world.seed = options.seed;
  return world;
}

SceneWorld MakeSceneWorld(const SceneOptions& options, SceneTruth& truth) {
  SceneWorld world;
  world.options = options;
  world.layout = options.small ? kSmallLayout : options.medium ? kMediumLayout : kFullLayout;
  const Layout& layout = world.layout;
  // Unit vector from the ground toward the sun, as the program's sun angles take it.
  const photogrammetry::XyzRecord sun_record = photogrammetry::SunDirection(kSunAzimuth, kSunElevation);
  const Vec3 sun{sun_record.X, sun_record.Y, sun_record.Z};
  world.sun = sun;
  const fs::path root = options.root.empty() ? common::DataRoot() : options.root;
  world.root = root;
  truth.sun_azimuth = kSunAzimuth;
  truth.sun_elevation = kSunElevation;

  // Folders: the scene's own and those the program writes into.
  truth.scene_folder = common::MapPath("c:\\data\\scene", root);
  for (const fs::path& folder :
       {truth.scene_folder, common::MapPath("c:\\data\\scene\\markers", root),
        common::MapPath("c:\\data\\ImaFiles", root), common::MapPath("c:\\data\\G6\\ImaFiles", root),
        common::MapPath("c:\\data\\Sarvelun\\Pistedata", root), common::MapPath("e:\\", root),
        common::MapPath("c:\\apu", root), common::MapPath("c:\\temp", root),
        common::MapPath("d:\\data\\laser", root), common::MapPath("f:\\als2006\\bin", root)}) {
    MakeFolder(folder);
  }

  world.terrain = std::make_shared<const Terrain>(options.seed, kCentreX, kCentreY);
  const Terrain& terrain = *world.terrain;
  std::vector<Camera> cameras = MakeCameras(layout, terrain);

  // The forest, cleared where markers must be seen and where tree tops would hide.
  world.markers = PlaceMarkers(layout, terrain, cameras, options.seed);
  const double knob_radius = 1.5 * layout.GroundPixel();
  const Pond pond{RoundTo(kCentreX + layout.pond_dx, 0.01), RoundTo(kCentreY + layout.pond_dy, 0.01),
                  kPondRadius};
  std::vector<Tree> trees = PlantTrees(ViewedArea(cameras), terrain, options.seed);
  // South of the field plot and its ring, inside one 100 m laser tile and the elevation model.
  world.open_square = {kCentreX, kCentreY - 60.0, 25.0};
  {
    std::vector<Vec3> keep_clear_of{{pond.x, pond.y, 0.0}};
    for (const Marker& m : world.markers) keep_clear_of.push_back({m.x, m.y, 0.0});
    PlantOpenSquare(trees, world.open_square, terrain, keep_clear_of, 7.0, 5.0, options.seed);
  }
  Forest planted(std::move(trees), knob_radius, 4.0);
  for (const Marker& m : world.markers) {
    const double reach = m.half_side + layout.GroundPixel();
    std::vector<Vec3> samples;
    for (int k = 0; k < 9; ++k) {
      const double x = m.x + (k % 3 - 1) * reach;
      const double y = m.y + (k / 3 - 1) * reach;
      samples.push_back({x, y, terrain.Height(x, y)});
    }
    ClearViews(planted, samples, cameras, sun);
  }
  if (options.medium && !options.small) ClearMeadows(planted, kMediumMeadows);
  // The pond, seen by every image, with nothing over it and no shadow on it.
  world.pond = pond;
  {
    const Vec3 centre{pond.x, pond.y, terrain.Height(pond.x, pond.y)};
    const double margin_px = 12.0 + pond.radius / layout.GroundPixel();
    if (!std::all_of(cameras.begin(), cameras.end(),
                     [&](const Camera& c) { return InCrop(c, centre, margin_px); })) {
      throw SceneError("the pond does not lie inside every image");
    }
    std::vector<Vec3> samples;
    const double reach = pond.radius + layout.GroundPixel();
    for (int j = -4; j <= 4; ++j) {
      for (int i = -4; i <= 4; ++i) {
        const double x = pond.x + i * reach / 4.0;
        const double y = pond.y + j * reach / 4.0;
        samples.push_back({x, y, terrain.Height(x, y)});
      }
    }
    ClearViews(planted, samples, cameras, sun);
  }
  RemoveHiddenTops(planted, cameras);
  RemoveOvertoppedTops(planted, layout.raster_cell);
  std::vector<Tree> standing;
  for (std::size_t k = 0; k < planted.Trees().size(); ++k) {
    if (!planted.Removed(k)) standing.push_back(planted.Trees()[k]);
  }
  world.forest = std::make_shared<const Forest>(std::move(standing), knob_radius, 4.0);
  const Forest& forest = *world.forest;

  // Each image is rendered from its header as it reads back, so the pixels and the program's
  // camera model agree to the last digit written.
  for (Camera& camera : cameras) {
    camera.record = HeaderRecord(camera.record, truth.scene_folder / (camera.name + ".hdr"));
    camera.rotation = photogrammetry::ComputeRotationMatrix(camera.record);
    camera.centre = {camera.record.X0, camera.record.Y0, camera.record.Z0};
  }
  world.cameras = std::move(cameras);
  world.solution_tree = SolutionTree(forest, world.cameras);

  // The truth of the world itself.
  const std::shared_ptr<const Terrain> shared_terrain = world.terrain;
  truth.visible_surface =
      VisibleSurface(shared_terrain, std::make_shared<const std::vector<Tree>>(forest.Trees()));
  truth.ground_height = [shared_terrain](double x, double y) { return shared_terrain->Height(x, y); };
  for (const Marker& m : world.markers) {
    truth.ground_points.push_back({m.x, m.y, terrain.Height(m.x, m.y), TruthKind::GroundMarker, 0, 0.0, 0.0});
  }
  for (const Tree& tree : forest.Trees()) {
    truth.tree_tops.push_back({tree.x, tree.y, tree.TopZ(), TruthKind::TreeTop,
                               static_cast<int>(tree.species), tree.height, tree.crown_radius, tree.crown_a,
                               tree.crown_b, tree.crown_c, tree.crown_length});
  }
  truth.pond = {pond.x, pond.y, terrain.Height(pond.x, pond.y), TruthKind::Pond, 0, 0.0, 0.0};
  truth.open_square = {world.open_square.x, world.open_square.y,
                       terrain.Height(world.open_square.x, world.open_square.y)};
  truth.open_square_half_width = world.open_square.half_width;
  truth.pond_radius = pond.radius;
  return world;
}

}  // namespace quorv::scene
