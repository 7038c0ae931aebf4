// End to end on the small sample scene: its height models, solution point file and plot
// location file open through the main window's own commands and agree with the truth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/number_format.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "scene/scene.h"

namespace quorv::shell {
namespace {

class SceneModelsEndToEndTest : public test::SceneFixture {};

TEST_F(SceneModelsEndToEndTest, ModelsSolutionAndPlotFilesOpenThroughTheMenus) {
  const scene::SceneTruth truth = MakeSmallScene();
  SetClientSize(1016, 619);
  for (const std::string& header : truth.header_program_paths) form().AddImageFromHeader(header);
  ASSERT_EQ(ImageCount(), 6);

  ui->files.push_back(truth.dem_header);
  ui->inputs.push_back("0.00");
  form().Add_height_Model_Click();
  EXPECT_EQ(Status(), " DEM read succesfully");
  ui->files.push_back(truth.chm_header);
  form().Add_Raster_CHM_Click();
  EXPECT_EQ(Status(), " Raster CHM read succesfully");

  // The solution point: a tree top, with the DEM's ground in the point record.
  ui->files.push_back(truth.solution_point_file);
  form().Set_3D_Sol_File_Click();
  const scene::TruthPoint& top = truth.solution_point;
  const photogrammetry::XyzRecord& solution = session().solution.SolutionXYZ;
  EXPECT_NEAR(solution.X, top.X, 1e-9);
  EXPECT_NEAR(solution.Y, top.Y, 1e-9);
  EXPECT_NEAR(solution.Z, top.Z, 1e-9);
  EXPECT_TRUE(session().solution.SolutionValid);
  const double ground = heightmodels::GetRasterDemZ(session().height_models, top.X, top.Y);
  EXPECT_NEAR(ground, top.Z - top.tree_height, 0.2);
  EXPECT_EQ(session().records.PointData.DtmZ, static_cast<float>(ground));
  EXPECT_EQ(session().solution.CentringXYZ.Z, solution.Z);

  // The canopy model's top is the tree top; the ground lies the tree's height below it.
  form().Get_Raster_CHM_Elevation_Click();
  EXPECT_EQ(Status(), "Ground: " + common::FormatPattern(top.Z, "#.00") + " m Difference: .00 m");
  form().Get_elevation_Click();
  EXPECT_EQ(Status(), "Ground: " + common::FormatPattern(ground, "#.00") +
                          " m Difference: " + common::FormatPattern(top.Z - ground, "#.00") + " m");

  // The plot location: the first marker, 1.3 m above the DEM's ground there.
  ui->messages.clear();
  ui->files.push_back(truth.plot_location_file);
  form().Set_3D_solution_to_a_new_plot_location_Click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
  const scene::TruthPoint& marker = truth.ground_points.at(0);
  EXPECT_NEAR(session().solution.SolutionXYZ.X, marker.X, 1e-6);
  EXPECT_NEAR(session().solution.SolutionXYZ.Y, marker.Y, 1e-6);
  EXPECT_NEAR(session().solution.SolutionXYZ.Z, marker.Z + 1.3, 0.2);
  EXPECT_EQ(session().solution.PlotNumber, truth.plot_number);
  EXPECT_EQ(session().solution.CentringXYZ.X, session().solution.SolutionXYZ.X);
}

}  // namespace
}  // namespace quorv::shell
