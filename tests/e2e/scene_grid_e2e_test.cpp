// End to end on the sample scene: the grid commands through the window from the scene's start
// pixels and polygons, against the scene's visible surface. The small scene runs always; the
// medium one (a 10 x 10 grid, some seconds to make) only when QUORVELT_MEDIUM_SCENE is set.
#include <gtest/gtest.h>
#include <QAction>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "common/random.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/tin_model.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene.h"
#include "surfacematch/grid_matching.h"
#include "surfacematch/image_polygon.h"

namespace quorv::shell {
namespace {

// Both scene sizes: 0.1 mm pixels from 300 m, the strip's images 120 m apart.
constexpr double kGroundPixel = 100e-6 * 300.0 / 0.15;
constexpr double kParallaxPixel = kGroundPixel * 300.0 / 120.0;  // one pixel of parallax in height

class SceneGridTest : public test::SceneFixture {
 protected:
  void Make(bool medium) {
    scene::SceneOptions options;
    options.small = !medium;
    options.medium = medium;
    options.root = root.Path();
    truth = scene::MakeScene(options);
    AddImagesFromMenu(std::span(truth.header_files).first(3));
    ASSERT_EQ(ImageCount(), 3);
    SetClientSize(900, 600);
    LoadDemFromMenu(truth.dem_header);
    ASSERT_TRUE(session().height_models.RasterDemLoaded);
    // A valid solution at the pond's ground height (the reset takes the DEM's height).
    form().MenuAction("Reset_Point_Solution")->trigger();
    session().solution.SolutionXYZ.Z = truth.grid_start_height;
    session().solution.SolutionValid = true;
    session().random.Reseed();
    ui->messages.clear();
  }

  // The observation of full-image pixel (column, row from the top) in image i, as a click writes it.
  void Observe(int i, double column, double row) {
    const photogrammetry::ImageRecord& r = session().images.ImageRecords[static_cast<std::size_t>(i)];
    const auto xy = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera, column,
                                                     r.FullHeight - 1 - row);
    ASSERT_TRUE(xy.has_value());
    const std::string x = common::FormatPattern(xy->X, "0.#######");
    const std::string y = common::FormatPattern(xy->Y, "0.#######");
    form().Text1[static_cast<std::size_t>(2 * i)]->setText(QString::fromStdString(x));
    form().Text1[static_cast<std::size_t>(2 * i + 1)]->setText(QString::fromStdString(y));
    observed = {common::ParseNumber(x).value_or(NAN), common::ParseNumber(y).value_or(NAN)};
  }

  // The visible surface over a template's footprint around (X, Y): its range, and whether a crown
  // covers any of it.
  struct Footprint {
    double lo = 1e9;
    double hi = -1e9;
    bool crown = false;
  };
  Footprint FootprintAt(double X, double Y, int side) const {
    const double half = side * kGroundPixel / 2.0;
    Footprint footprint;
    for (int j = -6; j <= 6; ++j) {
      for (int i = -6; i <= 6; ++i) {
        const double x = X + half * i / 6.0;
        const double y = Y + half * j / 6.0;
        const double z = truth.visible_surface(x, y);
        footprint.lo = std::min(footprint.lo, z);
        footprint.hi = std::max(footprint.hi, z);
        footprint.crown = footprint.crown || z > truth.ground_height(x, y) + 0.01;
      }
    }
    return footprint;
  }

  // The ground position of a camera point of image i on the visible surface.
  photogrammetry::XyzRecord OnSurface(int i, double x, double y) {
    const auto slot = static_cast<std::size_t>(i);
    double z = truth.grid_start_height;
    std::optional<photogrammetry::XyRecord> ground;
    for (int k = 0; k < 20; ++k) {
      ground = photogrammetry::MonoplotXY(session().images.ImageRecords[slot],
                                          session().images.RotationMatrices[slot], z, x, y);
      z = truth.visible_surface(ground->X, ground->Y);
    }
    return {ground->X, ground->Y, z};
  }

  std::vector<std::vector<double>> Lines() const {
    const std::string text = test::TempRoot::Read(common::MapPath(surfacematch::kSurfacePointFile));
    std::vector<std::vector<double>> lines;
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t end = text.find("\r\n", from);
      std::vector<double> fields;
      std::string line = text.substr(from, end - from);
      std::size_t at = 0;
      while (at <= line.size()) {
        const std::size_t comma = std::min(line.find(',', at), line.size());
        fields.push_back(common::ParseNumber(line.substr(at, comma - at)).value_or(NAN));
        at = comma + 1;
      }
      lines.push_back(fields);
      from = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
  }

  // The nodes of a grid walk inside the polygon, on the visible surface: the run's start from
  // the observation and the first two draws of the fixed-seed generator.
  std::vector<photogrammetry::XyzRecord> InsideOnSurface(surfacematch::GridMode mode) {
    const int master = surfacematch::GridMasterImage(mode);
    common::RandomSource draws;
    const double xs = observed.X + draws.Uniform() * 0.00001;
    const double ys = observed.Y + draws.Uniform() * 0.00001;
    const auto grid = surfacematch::GridGeometryOf(
        mode, session().images.ImageRecords[static_cast<std::size_t>(master)], truth.grid_start_height);
    const std::vector<surfacematch::GridNode> walk = mode == surfacematch::GridMode::kPolygon
                                                         ? surfacematch::PolygonGridWalk(xs, ys, *grid)
                                                         : surfacematch::TripletGridWalk(xs, ys, *grid);
    const surfacematch::ImagePolygon polygon =
        surfacematch::ReadImagePolygon(common::MapPath(surfacematch::kCameraPolygonFile));
    std::vector<photogrammetry::XyzRecord> nodes;
    for (const surfacematch::GridNode& node : surfacematch::InsideNodes(walk, polygon)) {
      nodes.push_back(OnSurface(master, node.x, node.y));
    }
    return nodes;
  }

  bool InPond(double X, double Y, double margin) const {
    return std::hypot(X - truth.pond.X, Y - truth.pond.Y) < truth.pond_radius + margin;
  }

  // What a run holds on a scene: how many lines in twenty may lie off the surface on open ground
  // and under crowns (above 20: not held), and whether most open-ground nodes are accepted. With
  // `flat_open` the open-ground lines held are those whose footprint's surface spans less than
  // 0.3 m, crown or not, and no other.
  struct Holds {
    std::size_t open_off_in_20 = 0;
    std::size_t crown_off_in_20 = 0;
    bool most_open_accepted = true;
    bool flat_open = false;
  };

  // Checks the accepted lines (X, Y, Z first) against the visible surface over the template's
  // footprint at the line's position, within one search step plus one pixel of parallax: the ground
  // where no crown covers it, else the range from the ground to the crowns. No line lies where the
  // window is wholly in the pond, though the walk has such a node; most open-ground nodes inside
  // the polygon (off the pond) are accepted.
  void CheckAgainstTruth(surfacematch::GridMode mode, const std::vector<std::vector<double>>& lines,
                         double step, const Holds& holds) {
    const bool pair = mode == surfacematch::GridMode::kPolygon;
    const int side = pair ? 15 : 13;
    const double tolerance = step + kParallaxPixel;
    const double wholly_in_pond = -side * kGroundPixel * std::sqrt(0.5);
    std::size_t open_lines = 0;
    std::vector<double> open_errors;
    std::vector<std::string> open_off;
    std::vector<std::string> crown_off;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const double X = lines[k][0];
      const double Y = lines[k][1];
      const double Z = lines[k][2];
      const std::string where = "line " + std::to_string(k + 1) + ": " + common::FormatGeneral(X) + ", " +
                                common::FormatGeneral(Y) + ", " + common::FormatGeneral(Z);
      // A window wholly in the pond, corners included, has no texture.
      EXPECT_FALSE(InPond(X, Y, wholly_in_pond)) << where;
      const Footprint footprint = FootprintAt(X, Y, side);
      const bool open = holds.flat_open ? footprint.hi - footprint.lo < 0.3 : !footprint.crown;
      if (open) {
        ++open_lines;
        open_errors.push_back(std::abs(Z - truth.visible_surface(X, Y)));
      }
      if (Z < footprint.lo - tolerance || Z > footprint.hi + tolerance) {
        (open ? open_off : crown_off)
            .push_back(where + " (surface " + common::FormatGeneral(footprint.lo) + " .. " +
                       common::FormatGeneral(footprint.hi) + ")");
      }
    }
    const auto listed = [](const std::vector<std::string>& off) {
      std::string text;
      for (const std::string& line : off) text += "\n" + line;
      return text;
    };
    const std::size_t crown_lines = lines.size() - open_lines;
    EXPECT_LE(20 * open_off.size(), holds.open_off_in_20 * open_lines)
        << open_off.size() << " of " << open_lines
        << " open-ground lines off the ground:" << listed(open_off);
    if (holds.crown_off_in_20 <= 20) {
      EXPECT_LE(20 * crown_off.size(), holds.crown_off_in_20 * crown_lines)
          << crown_off.size() << " of " << crown_lines
          << " lines under crowns off the surface's range:" << listed(crown_off);
    }

    int open = 0;
    int accepted = 0;
    int in_pond = 0;
    for (const photogrammetry::XyzRecord& node : InsideOnSurface(mode)) {
      in_pond += InPond(node.X, node.Y, wholly_in_pond);
      if (FootprintAt(node.X, node.Y, side).crown || InPond(node.X, node.Y, side * kGroundPixel)) continue;
      ++open;
      accepted += std::any_of(lines.begin(), lines.end(), [&](const std::vector<double>& line) {
        return std::hypot(line[0] - node.X, line[1] - node.Y) < 1.0;
      });
    }
    EXPECT_GE(in_pond, 1);
    if (holds.most_open_accepted) {
      EXPECT_GT(2 * accepted, open) << accepted << " of " << open << " open-ground nodes accepted";
    }
    std::sort(open_errors.begin(), open_errors.end());
    const std::string name = pair ? "pair" : "triplet";
    RecordProperty(name + "_open_accepted", std::to_string(accepted) + " of " + std::to_string(open));
    RecordProperty(name + "_nodes_wholly_in_pond", std::to_string(in_pond));
    RecordProperty(name + "_open_lines_off",
                   std::to_string(open_off.size()) + " of " + std::to_string(open_lines));
    RecordProperty(name + "_crown_lines_off",
                   std::to_string(crown_off.size()) + " of " + std::to_string(crown_lines));
    if (!open_errors.empty()) {
      RecordProperty(name + "_open_error_median", common::FormatGeneral(open_errors[open_errors.size() / 2]));
      RecordProperty(name + "_open_error_max", common::FormatGeneral(open_errors.back()));
    }
  }

  void PairRun(const Holds& holds) {
    Observe(0, truth.pair_start_column, truth.pair_start_row);
    form().MenuAction("Get_Surface_Height_InCdll")->trigger();
    ASSERT_EQ(ui->messages.size(), 1u);
    const std::string& message = ui->messages[0].text;
    ASSERT_EQ(message.rfind("Points with no texture: ", 0), 0u) << message;
    // The pond's node at least.
    EXPECT_GE(std::stoi(message.substr(24)), 1) << message;
    RecordProperty("pair_no_texture", message.substr(24));
    // The file loads as TIN nodes, one per accepted node with its coordinates.
    const std::vector<std::vector<double>> lines = Lines();
    ASSERT_FALSE(lines.empty());
    const std::vector<heightmodels::XyzRecord> nodes =
        heightmodels::ReadTinNodeFile(common::MapPath(surfacematch::kSurfacePointFile));
    ASSERT_EQ(nodes.size(), lines.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      ASSERT_EQ(lines[k].size(), 3u);
      EXPECT_EQ(nodes[k].X, lines[k][0]);
      EXPECT_EQ(nodes[k].Y, lines[k][1]);
      EXPECT_EQ(nodes[k].Z, lines[k][2]);
    }
    CheckAgainstTruth(surfacematch::GridMode::kPolygon, lines, 0.5, holds);
  }

  void TripletRun(const Holds& holds) {
    // The first strip's middle image is grey between two colour images: refused, nothing changes.
    const std::string pair_output = test::TempRoot::Read(common::MapPath(surfacematch::kSurfacePointFile));
    Observe(1, truth.triplet_start_column, truth.triplet_start_row);
    ui->messages.clear();
    form().MenuAction("Triplet_Matching")->trigger();
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text.rfind("Image 1 is a grey image and image 0 a colour image", 0), 0u);
    EXPECT_EQ(test::TempRoot::Read(common::MapPath(surfacematch::kSurfacePointFile)), pair_output);
    // The second strip: img1201, img1202 (colour) and img1203.
    form().RemoveAllImages();
    AddImagesFromMenu(std::span(truth.header_files).subspan(3, 3));
    ASSERT_EQ(ImageCount(), 3);
    std::filesystem::copy_file(truth.triplet_polygon_file, common::MapPath(surfacematch::kCameraPolygonFile),
                               std::filesystem::copy_options::overwrite_existing);
    session().random.Reseed();
    session().solution.SolutionXYZ.Z = truth.grid_start_height;
    session().solution.SolutionValid = true;
    Observe(1, truth.triplet_start_column, truth.triplet_start_row);
    ui->messages.clear();
    form().MenuAction("Triplet_Matching")->trigger();
    // A colour image 1: the bytes its rows and those of the grey images hold, whole rows only.
    ASSERT_EQ(ui->messages.size(), 1u);
    const std::string& text = ui->messages[0].text;
    ASSERT_EQ(text.rfind("Read ", 0), 0u) << text;
    const double width = session().images.ImageRecords[0].RawWidth;
    const double bytes = common::ParseNumber(text.substr(5, text.size() - 11)).value_or(-1.0);
    EXPECT_GT(bytes, 0.0);
    EXPECT_EQ(std::fmod(bytes, width), 0.0);
    EXPECT_LT(bytes, 3.0 * width * session().images.ImageRecords[0].RawHeight);
    const std::vector<std::vector<double>> lines = Lines();
    ASSERT_FALSE(lines.empty());
    for (const std::vector<double>& line : lines) ASSERT_EQ(line.size(), 4u);
    CheckAgainstTruth(surfacematch::GridMode::kTriplet, lines, 0.2, holds);
  }

  scene::SceneTruth truth;
  photogrammetry::XyRecord observed;  // the last observation written
};

// The small scene's pair grid has a few nodes, all in the dense forest, where a false match above
// the canopy lifts its seed: only its lines on flat footprints are held to the surface, not its
// count. Under crowns neither grid is held there: from 120 m apart the crowns' sides and shadows
// differ too much for windows of 13 or 15 pixels.
TEST_F(SceneGridTest, SmallSceneGridsFollowTheSurfaceAndSkipThePond) {
  Make(false);
  PairRun({.open_off_in_20 = 1, .crown_off_in_20 = 21, .most_open_accepted = false, .flat_open = true});
  TripletRun({.open_off_in_20 = 1, .crown_off_in_20 = 21, .most_open_accepted = true});
}

TEST_F(SceneGridTest, MediumSceneGridsFollowTheSurfaceAndSkipThePond) {
  if (std::getenv("QUORVELT_MEDIUM_SCENE") == nullptr) {
    GTEST_SKIP() << "set QUORVELT_MEDIUM_SCENE=1 to make the medium scene and run the grids on it";
  }
  Make(true);
  // Its meadows give the pair grid open ground that both images see: every line lies on the
  // surface, under crowns too.
  PairRun({.open_off_in_20 = 0, .crown_off_in_20 = 0, .most_open_accepted = true});
  // The triplet's acceptance of a mean score above 0.4 lets a rare false match through, more
  // often under crowns that reach above its trial heights (at most 7 m from the start height).
  TripletRun({.open_off_in_20 = 1, .crown_off_in_20 = 2, .most_open_accepted = true});
}

// The grid block is made apart (minutes), but its geometry is known without it: from the start
// pixel at the start height, whatever the start draws, the pair walk holds all 101 x 101 nodes,
// 75 pixels apart, within image 0's crop.
TEST(GridBlockTest, WalkFromTheStartHoldsTheWholeGridInTheCrop) {
  const scene::GridBlock block =
      scene::DescribeGridBlock({std::filesystem::temp_directory_path() / "no_grid_block"});
  ASSERT_EQ(block.images.size(), 2u);
  const photogrammetry::ImageRecord& r = block.images[0];
  const auto grid = surfacematch::GridGeometryOf(surfacematch::GridMode::kPolygon, r, block.start_height);
  ASSERT_TRUE(grid);
  EXPECT_NEAR(grid->step * r.A1, 75.0, 1e-3);
  const auto start = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera,
                                                      block.start_column, r.FullHeight - 1 - block.start_row);
  ASSERT_TRUE(start);
  for (const double draw : {0.0, 0.3, 0.5, 0.999}) {
    SCOPED_TRACE(draw);
    const std::vector<surfacematch::GridNode> walk =
        surfacematch::PolygonGridWalk(start->X + draw * 0.00001, start->Y + (1.0 - draw) * 0.00001, *grid);
    ASSERT_EQ(walk.size(), 101u * 101u);
    for (const surfacematch::GridNode& node : walk) {
      const auto pixel =
          photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::CameraToPixel, node.x, node.y);
      ASSERT_TRUE(pixel);
      const double column = pixel->X - r.ColumnOffset;
      const double row = r.FullHeight - 1 - pixel->Y - r.RowOffset;
      ASSERT_GE(std::min(column, row), 30.0);
      ASSERT_LE(std::max(column, row), r.RawWidth - 31.0);
    }
    EXPECT_NEAR((walk.back().x - walk.front().x) * r.A1, 7500.0, 0.1);
  }
}

}  // namespace
}  // namespace quorv::shell
