// End to end on the small sample scene: each ground marker clicked at its true pixel in view 0
// (pair) and in view 1 (triplet) is matched to its true height; a click on the pond, which has
// no texture, changes nothing.
#include <gtest/gtest.h>
#include <QAction>

#include <filesystem>
#include <string>

#include "common/number_format.h"
#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene.h"
#include "surfacematch/point_commands.h"

namespace quorv::shell {
namespace {

// The small scene: 0.1 mm pixels from 300 m, the strip's images 120 m apart.
constexpr double kGroundPixel = 100e-6 * 300.0 / 0.15;
constexpr double kParallaxPixel = kGroundPixel * 300.0 / 120.0;  // one pixel of parallax in height

class SceneSurfaceTest : public test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    truth = MakeSmallScene();
    // img1101, img1102, img1103: one strip, image 1 between 0 and 2.
    AddImagesFromMenu(std::span(truth.header_files).first(3));
    ASSERT_EQ(ImageCount(), 3);
    SetClientSize(900, 600);
    LoadDemFromMenu(truth.dem_header);
    ASSERT_TRUE(session().height_models.RasterDemLoaded);
    ui->messages.clear();
  }

  // A valid solution a few metres off the point, the views centred there, then a click on the
  // point's true pixel in view i.
  void ClickNear(int i, const scene::TruthPoint& point) {
    SetSolution(point.X + 2.0, point.Y - 1.5, point.Z + 3.0);
    form().MenuAction("Center_to_xyz_click")->trigger();
    const auto slot = static_cast<std::size_t>(i);
    const auto pixel =
        photogrammetry::ProjectToPixel(session().images.ImageRecords[slot],
                                       session().images.RotationMatrices[slot], point.X, point.Y, point.Z);
    ASSERT_TRUE(pixel);
    const photogrammetry::XyRecord at = overlay::TilePositionOfPixel(
        session().view.TileRecords[slot], session().images.ImageRecords[slot], pixel->X, pixel->Y);
    ASSERT_GT(at.X, 0.0);
    ASSERT_GT(at.Y, 0.0);
    form().Picture1_MouseDown(i, 1, 0, at.X, at.Y);
  }

  static std::string File(const char* program_path) {
    const std::filesystem::path file = common::MapPath(program_path);
    return std::filesystem::exists(file) ? test::TempRoot::Read(file) : "<missing>";
  }
  // The last line of a text whose lines end with CR LF.
  static std::string LastLine(const std::string& text) {
    if (text.size() < 2) return "";
    const std::string body = text.substr(0, text.size() - 2);
    const std::size_t end = body.rfind("\r\n");
    return end == std::string::npos ? body : body.substr(end + 2);
  }

  scene::SceneTruth truth;
};

TEST_F(SceneSurfaceTest, MarkersAreMatchedToTheirTrueHeightInPairAndTriplet) {
  struct Mode {
    const char* item;
    int view;
    double step;
    const char* file;
  };
  const Mode modes[] = {{"Measure_Surface", 0, 0.5, surfacematch::kSurfacePointFile},
                        {"Measure_Triplet", 1, 0.1, surfacematch::kTripletSurfacePointFile}};
  ASSERT_FALSE(truth.ground_points.empty());
  for (const Mode& mode : modes) {
    form().MenuAction(mode.item)->trigger();
    ASSERT_TRUE(form().ItemChecked(mode.item));
    for (std::size_t m = 0; m < truth.ground_points.size(); ++m) {
      SCOPED_TRACE(std::string(mode.item) + ", marker " + std::to_string(m + 1));
      const scene::TruthPoint& marker = truth.ground_points[m];
      ClickNear(mode.view, marker);
      EXPECT_TRUE(ui->messages.empty());
      const photogrammetry::XyzRecord& solution = session().solution.SolutionXYZ;
      EXPECT_NEAR(solution.Z, marker.Z, mode.step + kParallaxPixel);
      EXPECT_NEAR(solution.X, marker.X, kGroundPixel + mode.step);
      EXPECT_NEAR(solution.Y, marker.Y, kGroundPixel + mode.step);
      EXPECT_GT(session().records.PointData.Rmse, 0.55f);
      const std::string line = LastLine(File(mode.file));
      EXPECT_EQ(line.rfind(common::FormatGeneral(solution.X) + "," + common::FormatGeneral(solution.Y) + "," +
                               common::FormatGeneral(solution.Z),
                           0),
                0u)
          << line;
    }
    form().MenuAction(mode.item)->trigger();  // off again
  }
}

TEST_F(SceneSurfaceTest, AClickOnThePondChangesNeitherTheSolutionNorAnyFile) {
  form().MenuAction("Measure_Surface")->trigger();
  form().MenuAction("Measure_Triplet")->trigger();
  for (const int view : {0, 1}) {
    SCOPED_TRACE(view);
    const std::string before_files =
        File(surfacematch::kMatchProfileFile) + File(surfacematch::kSurfacePointFile) +
        File(surfacematch::kManualSurfaceLogFile) + File(surfacematch::kTripletSurfacePointFile);
    ClickNear(view, truth.pond);
    const photogrammetry::XyzRecord& solution = session().solution.SolutionXYZ;
    EXPECT_EQ(solution.X, truth.pond.X + 2.0);
    EXPECT_EQ(solution.Z, truth.pond.Z + 3.0);
    EXPECT_EQ(File(surfacematch::kMatchProfileFile) + File(surfacematch::kSurfacePointFile) +
                  File(surfacematch::kManualSurfaceLogFile) + File(surfacematch::kTripletSurfacePointFile),
              before_files);
    EXPECT_TRUE(ui->messages.empty());
  }
}

}  // namespace
}  // namespace quorv::shell
