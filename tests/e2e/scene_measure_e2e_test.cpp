// End to end on the small sample scene: a tree top is clicked at its true pixel in three views,
// intersected, and saved through the point dialog; the saved line holds the truth and the
// elevation model's height.
#include <gtest/gtest.h>
#include <QAction>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene.h"
#include "ui/photogrammetry/form3.h"
#include "viewer/click_modes.h"

namespace quorv::shell {
namespace {

class SceneMeasureTest : public test::SceneFixture {
 protected:
  // Full-image pixel (column, upward row) of a ground point in image i.
  photogrammetry::XyRecord Pixel(int i, const scene::TruthPoint& point) {
    const auto slot = static_cast<std::size_t>(i);
    const auto pixel =
        photogrammetry::ProjectToPixel(session().images.ImageRecords[slot],
                                       session().images.RotationMatrices[slot], point.X, point.Y, point.Z);
    EXPECT_TRUE(pixel.has_value());
    return pixel.value_or(photogrammetry::XyRecord{-1e9, -1e9});
  }
  // How far the point lies inside image i's raw raster (negative outside).
  double Margin(int i, const scene::TruthPoint& point) {
    const photogrammetry::ImageRecord& record = session().images.ImageRecords[static_cast<std::size_t>(i)];
    const photogrammetry::XyRecord pixel = Pixel(i, point);
    const double column = pixel.X - record.ColumnOffset;
    const double row = record.FullHeight - 1 - pixel.Y - record.RowOffset;
    return std::min({column, row, record.RawWidth - 1 - column, record.RawHeight - 1 - row});
  }
};

TEST_F(SceneMeasureTest, ATreeTopClickedInThreeViewsIsSavedWithinAGroundPixel) {
  const scene::SceneTruth truth = MakeSmallScene();
  AddImagesFromMenu(truth.header_files);
  ASSERT_GE(ImageCount(), 3);
  SetClientSize(900, 600);

  // The scene's elevation model, then a reset: the intersection starts from the ground under
  // the images, and the views are centred there.
  LoadDemFromMenu(truth.dem_header);
  ASSERT_TRUE(session().height_models.RasterDemLoaded);
  form().MenuAction("Reset_Point_Solution")->trigger();
  ASSERT_FALSE(session().solution.SolutionValid);
  form().MenuAction("Center_to_xyz_click")->trigger();
  ui->messages.clear();

  // Tile position of a tree top in view i; far outside when it does not project.
  const auto at = [this](int i, const scene::TruthPoint& point) {
    const auto slot = static_cast<std::size_t>(i);
    const photogrammetry::XyRecord pixel = Pixel(i, point);
    return overlay::TilePositionOfPixel(session().view.TileRecords[slot], session().images.ImageRecords[slot],
                                        pixel.X, pixel.Y);
  };
  // How far inside view i (and its raw raster) the point lies.
  const auto inside = [&](int i, const scene::TruthPoint& point) {
    const photogrammetry::XyRecord position = at(i, point);
    const double edge = session().view.TileSize - 1.0;
    return std::min({position.X, position.Y, edge - position.X, edge - position.Y, Margin(i, point)});
  };
  // The tree top that lies deepest inside its third-best view.
  const auto third = [&](const scene::TruthPoint& tree) {
    std::vector<double> margins;
    for (int i = 0; i < ImageCount(); ++i) margins.push_back(inside(i, tree));
    std::sort(margins.rbegin(), margins.rend());
    return margins[2];
  };
  ASSERT_FALSE(truth.tree_tops.empty());
  const scene::TruthPoint* tree = &truth.tree_tops.front();
  for (const scene::TruthPoint& candidate : truth.tree_tops) {
    if (third(candidate) > third(*tree)) tree = &candidate;
  }
  ASSERT_GT(third(*tree), 10.0);
  std::vector<int> views;
  for (int i = 0; i < ImageCount(); ++i) views.push_back(i);
  std::sort(views.begin(), views.end(), [&](int a, int b) { return inside(a, *tree) > inside(b, *tree); });
  views.resize(3);
  const auto ground = heightmodels::GetRasterDemZ(session().height_models, tree->X, tree->Y);
  EXPECT_NEAR(ground, tree->Z - tree->tree_height, 0.2);

  for (const int i : views) {
    const photogrammetry::XyRecord position = at(i, *tree);
    form().Picture1_MouseDown(i, 1, 0, position.X, position.Y);
  }
  form().MenuAction("Point_Intersection")->trigger();
  EXPECT_TRUE(ui->messages.empty()) << ui->messages.front().text;
  ASSERT_TRUE(session().solution.SolutionValid);

  form().MenuAction("Save_measured_point")->trigger();
  ui::photogrammetry::Form3* dialog = form().PointDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->Text2->setText(QString::number(tree->species));
  dialog->Text4->setText("tree top");
  dialog->Accept_And_Save_Button->click();
  ASSERT_TRUE(ui->messages.empty()) << ui->messages.front().text;

  const std::string saved = test::TempRoot::Read(common::MapPath(session().options.PointDataPath));
  ASSERT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1);
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma = saved.find(','); comma != std::string::npos; comma = saved.find(',', start)) {
    fields.push_back(saved.substr(start, comma - start));
    start = comma + 1;
  }
  ASSERT_EQ(fields.size(), 10u + 3u * 3u);
  const double ground_pixel = 100e-6 * 300.0 / 0.15;  // the small scene: 0.1 mm pixels from 300 m
  EXPECT_NEAR(*common::ParseNumber(fields[1]), tree->X, ground_pixel);
  EXPECT_NEAR(*common::ParseNumber(fields[2]), tree->Y, ground_pixel);
  EXPECT_NEAR(*common::ParseNumber(fields[3]), tree->Z, ground_pixel);
  const double saved_x = *common::ParseNumber(fields[1]);
  const double saved_y = *common::ParseNumber(fields[2]);
  EXPECT_EQ(fields[4], common::FormatPattern(
                           heightmodels::GetRasterDemZ(session().height_models, saved_x, saved_y), "#.00"));
  EXPECT_EQ(fields[6], std::to_string(tree->species));
  EXPECT_EQ(fields[8], "3");
  EXPECT_EQ(fields[9], "tree top" + std::string(22, ' '));
  EXPECT_EQ(session().records.MeasurementNumber, 2);
}

}  // namespace
}  // namespace quorv::shell
