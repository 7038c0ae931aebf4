// End to end on the small sample scene: ground and canopy rasters made from its 2004 laser
// tiles by "Create CHM from ALS", loaded back through the raster model commands.
#include <gtest/gtest.h>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "laser/laser_rasters.h"
#include "scene/scene.h"
#include "scene/world.h"

namespace quorv::shell {
namespace {

class SceneLaserEndToEndTest : public test::SceneFixture {};

TEST_F(SceneLaserEndToEndTest, RastersOfTheBlockHoldTheGroundUnderEveryMarker) {
  scene::SceneOptions options;
  options.small = true;
  options.root = root.Path();
  const scene::SceneTruth truth = scene::MakeScene(options);
  const scene::AlsBlock& block = truth.als_block;
  ASSERT_EQ(truth.als_tiles.size(), 4u);  // the block lies across a tile corner

  for (const double answer : {block.x0, block.y0, block.width, block.height, block.cell}) {
    ui->inputs.push_back(common::FormatGeneral(answer));
  }
  form().Create_CHM_from_ALS_Click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
  const auto columns = static_cast<int>(block.width / block.cell);
  EXPECT_EQ(form().Label2->text().toStdString(), std::to_string(columns) + " rows");

  ui->files.push_back(common::MapPath("d:\\data\\laser\\DEM.hdr"));
  ui->inputs.push_back("0.00");
  form().Add_height_Model_Click();
  ASSERT_EQ(Status(), " DEM read succesfully");
  ui->files.push_back(common::MapPath("d:\\data\\laser\\CHM.hdr"));
  form().Add_Raster_CHM_Click();
  ASSERT_EQ(Status(), " Raster CHM read succesfully");
  const heightmodels::RasterHeightModels& models = session().height_models;

  // Under each marker the lowest return of its cell: the ground, within the terrain's change
  // across one cell (sampled every twentieth of a cell, with the slope's change across one step).
  const scene::Terrain terrain(options.seed, scene::kSceneCentreX, scene::kSceneCentreY);
  ASSERT_FALSE(truth.ground_points.empty());
  for (const scene::TruthPoint& marker : truth.ground_points) {
    SCOPED_TRACE(common::FormatGeneral(marker.X) + ", " + common::FormatGeneral(marker.Y));
    double change = 0.0;
    for (int i = -20; i <= 20; ++i) {
      for (int j = -20; j <= 20; ++j) {
        const double h = terrain.Height(marker.X + i * block.cell / 20, marker.Y + j * block.cell / 20);
        change = std::max(change, std::abs(h - marker.Z));
      }
    }
    EXPECT_NEAR(heightmodels::GetRasterDemZ(models, marker.X, marker.Y), marker.Z, change + 0.02);
  }

  // Every cell of the block has returns, and the canopy never lies below the ground.
  for (double y = block.y0 - block.cell / 2; y > block.y0 - block.height; y -= block.cell) {
    for (double x = block.x0 + block.cell / 2; x < block.x0 + block.width; x += block.cell) {
      const double ground = heightmodels::GetRasterDemZ(models, x, y);
      const double canopy = heightmodels::GetRasterChmZ(models, x, y);
      ASSERT_GT(ground, 100.0) << x << ", " << y;
      ASSERT_GE(canopy, ground) << x << ", " << y;
    }
  }
}

TEST_F(SceneLaserEndToEndTest, ATileCutShortIsNamedAndTheRastersHoldTheRest) {
  const scene::SceneTruth truth = MakeSmallScene();
  const scene::AlsBlock& block = truth.als_block;
  ASSERT_FALSE(truth.als_tiles.empty());
  const std::filesystem::path cut = truth.als_tiles.front();
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 50);

  for (const double answer : {block.x0, block.y0, block.width, block.height, block.cell}) {
    ui->inputs.push_back(common::FormatGeneral(answer));
  }
  form().Create_CHM_from_ALS_Click();
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{
                "These laser tiles could not be read whole; only their whole records were used: " +
                cut.filename().string()});
  EXPECT_TRUE(std::filesystem::exists(common::MapPath("d:\\data\\laser\\DEM.hdr")));
  EXPECT_TRUE(std::filesystem::exists(common::MapPath("d:\\data\\laser\\CHM.hdr")));
}

TEST_F(SceneLaserEndToEndTest, RastersThatCannotBeWrittenAreReportedAndNothingIsMade) {
  std::filesystem::remove_all(root.Path() / "d");
  for (const char* answer : {"2531700", "6861500", "10", "10", "1"}) ui->inputs.push_back(answer);
  form().Create_CHM_from_ALS_Click();
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"Cannot write D:\\data\\laser\\CHM.bin; no raster was written."});
  EXPECT_EQ(form().Label2->text().toStdString(), "10 rows");
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "d"));
}

}  // namespace
}  // namespace quorv::shell
