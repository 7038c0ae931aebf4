// End to end on the small sample scene: the aerial image search on a marker, and the field plot
// drawn over all six images.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "scene/scene.h"
#include "ui/window_fixture.h"
#include "viewer/field_plot.h"

namespace quorv::shell {
namespace {

class ScenePeripheryEndToEndTest : public test::WindowFixture {
 protected:
  // Writes the scene's files under the test's own root and returns the true coordinates and file
  // paths that the tests compare against.
  scene::SceneTruth MakeSmallScene() {
    scene::SceneOptions options;
    options.small = true;
    options.root = root.Path();
    return scene::MakeScene(options);
  }
};

// Splits at every comma, without any quoting. Empty fields in the middle are kept but one after a
// final comma is not: "a,,b," gives "a", "" and "b".
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
  return fields;
}

TEST_F(ScenePeripheryEndToEndTest, AerialFindOnAMarkerWritesSixFilesThatCentreOnIt) {
  const scene::SceneTruth truth = MakeSmallScene();
  SetClientSize(1016, 619);
  const scene::TruthPoint& marker = truth.ground_points.at(0);
  session().solution.SolutionXYZ = {marker.X, marker.Y, marker.Z};
  form().Find_Images_With_XYZ_Sol_Click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Written 6 files in c:\\Data\\Imafiles"});
  std::vector<std::filesystem::path> written;
  // Directory order is unspecified, so the file opened further down may be any of the six; the
  // test holds whichever comes first.
  for (const auto& entry : std::filesystem::directory_iterator(common::MapPath("c:\\data\\ImaFiles"))) {
    written.push_back(entry.path());
  }
  // Stops here on a wrong count, because front() on an empty vector is undefined.
  ASSERT_EQ(written.size(), 6u);

  // Clears the solution, so the centring checked below has to come from the opened file and not
  // from the values set above.
  session().solution.SolutionXYZ = {};
  ui->files.push_back(written.front());
  form().Add_Image_Center_to_XYZ_Click();
  ASSERT_EQ(ImageCount(), 1);
  // The tight tolerance means the coordinates must survive the trip through the file almost
  // unrounded.
  EXPECT_NEAR(session().solution.CentringXYZ.X, marker.X, 1e-9);
  EXPECT_NEAR(session().solution.CentringXYZ.Y, marker.Y, 1e-9);
  EXPECT_NEAR(session().solution.CentringXYZ.Z, marker.Z, 1e-9);
}

TEST_F(ScenePeripheryEndToEndTest, FieldPlotExportsTheTrueTopsAndTheDemStatistics) {
  const scene::SceneTruth truth = MakeSmallScene();
  SetClientSize(1016, 619);
  for (const std::string& header : truth.header_program_paths) form().AddImageFromHeader(header);
  ASSERT_EQ(ImageCount(), 6);
  ui->files.push_back(truth.dem_header);
  ui->inputs.push_back("0.00");
  form().Add_height_Model_Click();
  // Drops whatever loading the images and the height model reported, since the whole message list
  // is compared after the plot.
  ui->messages.clear();

  ui->files.push_back(truth.field_plot_file);
  form().Plot_Field_Plot_Data_Click();

  // The statistics as computed from the file and the elevation model.
  const viewer::FieldPlotTreeData plot = viewer::ReadFieldPlotTreeFile(truth.field_plot_file);
  viewer::HeightStatistics expected;
  for (const viewer::FieldPlotTree& tree : plot.trees) {
    const viewer::MapTree map = viewer::PlotToMap(plot.transform, tree);
    const double diff = map.Zbase - heightmodels::GetRasterDemZ(session().height_models, map.X, map.Y);
    // The limit is inclusive and works both ways: a base at 152.0 over terrain at 150.5 adds 1.5,
    // while one at 144.0 differs by -6.5 and is left out.
    if (std::abs(diff) <= 5.0) expected.Add(diff);
  }
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{expected.Message()});

  // Every export line lies on the projection of that tree's true top.
  const std::string exported = test::TempRoot::Read(common::MapPath("c:\\data\\Durividuvi.txt"));
  std::stringstream lines(exported);
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    // getline cuts at the line feed only, so a carriage return would otherwise stay on the last
    // field, which is parsed as a number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), 12u) << line;
    const double X = *common::ParseNumber(f[0]);
    const double Y = *common::ParseNumber(f[1]);
    const scene::TruthPoint* top = nullptr;
    for (const scene::TruthPoint& t : truth.tree_tops) {
      // Rounding to two decimals moves a coordinate by up to 0.005, so 0.006 still finds the tree.
      // If two tops lay this close together, the later one would win.
      if (std::abs(t.X - X) < 0.006 && std::abs(t.Y - Y) < 0.006) top = &t;
    }
    ASSERT_NE(top, nullptr) << line;
    int image = -1;
    for (int i = 0; i < ImageCount(); ++i) {
      if (std::to_string(session().images.ImageRecords[static_cast<std::size_t>(i)].ImageId) == f[9])
        image = i;
    }
    // Must come before the cast below, which would turn -1 into a huge index.
    ASSERT_GE(image, 0) << line;
    const auto slot = static_cast<std::size_t>(image);
    const photogrammetry::ImageRecord& record = session().images.ImageRecords[slot];
    const auto pixel = photogrammetry::ProjectToPixel(record, session().images.RotationMatrices[slot], top->X,
                                                      top->Y, top->Z);
    ASSERT_TRUE(pixel);
    EXPECT_NEAR(*common::ParseNumber(f[10]), pixel->X, 0.0051) << line;
    // The export counts rows from the opposite edge to ProjectToPixel: with a height of 1000, row
    // 0 becomes 999 and row 999 becomes 0.
    EXPECT_NEAR(*common::ParseNumber(f[11]), record.FullHeight - 1 - pixel->Y, 0.0051) << line;
    ++checked;
  }
  EXPECT_GT(checked, 6);
  // One line per tree and image gives a multiple of six. Together with the check above, at least
  // 12 lines are needed, so a single tree is not enough.
  EXPECT_EQ(checked % 6, 0);
}

TEST_F(ScenePeripheryEndToEndTest, BatchToolsReproduceTheTruth) {
  const scene::SceneTruth truth = MakeSmallScene();
  // Holds pointers into truth, which must stay alive and unchanged while they are used. With 10
  // markers, id 11 would be the first tree, at index 10.
  std::vector<const scene::TruthPoint*> points;  // by id - 1: markers, then trees
  for (const auto* list : {&truth.ground_points, &truth.tree_tops}) {
    for (const scene::TruthPoint& p : *list) points.push_back(&p);
  }
  // The image of each id's last observation.
  std::map<int, std::string> last_image;
  common::TextItemReader observations = common::TextItemReader::FromFile(truth.line_observation_file);
  // An observation is five items: image name, a text, the id and two numbers. The unused ones must
  // still be read to keep the reader in step. A later observation of the same id overwrites the
  // earlier name.
  while (!observations.AtEnd()) {
    const std::string name = observations.NextText();
    observations.NextText();
    const int id = observations.NextInt32();
    observations.NextNumber();
    observations.NextNumber();
    last_image[id] = name;
  }
  // With no observations the loop below could run zero times and the final count would still
  // match, 0 against 0.
  ASSERT_FALSE(last_image.empty());

  form().Compute_initial_apprx_Click();
  common::TextItemReader approximations =
      common::TextItemReader::FromFile(common::MapPath("e:\\lk\\InitApprx.txt"));
  std::size_t lines = 0;
  while (!approximations.AtEnd()) {
    const int id = approximations.NextInt32();
    const double X = approximations.NextNumber();
    const double Y = approximations.NextNumber();
    EXPECT_EQ(approximations.NextNumber(), 140.6);
    // The camera comes from the image of the id's last observation. An id that was not observed
    // makes at() throw, which fails the test.
    common::TextItemReader header =
        common::TextItemReader::FromFile(common::MapPath("e:\\lk\\" + last_image.at(id) + ".hdr"));
    const photogrammetry::ImageRecord camera = photogrammetry::ReadImageHeader(header);
    // The ray from the projection centre through the true point, down to 140.6 m.
    const scene::TruthPoint& p = *points.at(static_cast<std::size_t>(id - 1));
    // With the camera at 1140.6 and the point at 240.6, t is -1000 / -900 = 1.111: the ray runs on
    // past the point to the lower plane. A point 90 east of the camera then lands 100 east of it.
    const double t = (140.6 - camera.Z0) / (p.Z - camera.Z0);
    EXPECT_NEAR(X, camera.X0 + t * (p.X - camera.X0), 1e-6) << id;
    EXPECT_NEAR(Y, camera.Y0 + t * (p.Y - camera.Y0), 1e-6) << id;
    ++lines;
  }
  EXPECT_EQ(lines, last_image.size());

  form().Compute_Points_From_Pairs_Click();
  common::TextItemReader checks = common::TextItemReader::FromFile(common::MapPath("c:\\text2.txt"));
  std::size_t checked = 0;
  // A record is six numbers. The first three are skipped, and the last three must stay within 0.03
  // of zero in either direction.
  while (!checks.AtEnd()) {
    for (int k = 0; k < 3; ++k) checks.NextNumber();
    for (int k = 0; k < 3; ++k) EXPECT_LT(std::abs(checks.NextNumber()), 0.03);
    ++checked;
  }
  // An empty result file would skip the loop and pass unnoticed without this.
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace quorv::shell
