// End to end on the small sample scene: the aerial image search on a marker, and the field plot
// drawn over all six images.
#include <gtest/gtest.h>
#include <QImage>
#include <QLabel>
#include <QPoint>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "scene/scene.h"
#include "viewer/field_plot.h"

namespace quorv::shell {
namespace {

// Runs the main window's commands against a freshly built sample scene and checks messages,
// session state, overlay pixels and written files. Where a command needs a file or value, the
// answer is queued in the fake ui before the command runs, so that order must be kept. Expected
// values are worked out in the tests from the scene's truth, with the program's own projection and
// height lookup as helpers. Messages are compared as whole lists, so those left over from setup
// steps are cleared before the command under test.
class ScenePeripheryEndToEndTest : public test::SceneFixture {};

// Splits at each comma and keeps empty fields in the middle, but a trailing comma adds no last
// empty field: "a,,b," gives three fields, and an empty line gives none.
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
  // The solution is set directly, so the search is tested without a point intersection before it.
  session().solution.SolutionXYZ = {marker.X, marker.Y, marker.Z};
  form().Find_Images_With_XYZ_Sol_Click();
  // The text is compared exactly, and its folder is spelled with other capitals than the path
  // mapped below, so the two strings can't be merged into one constant.
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Written 6 files in c:\\Data\\Imafiles"});
  std::vector<std::filesystem::path> written;
  for (const auto& entry : std::filesystem::directory_iterator(common::MapPath("c:\\data\\ImaFiles"))) {
    // Directory order is unspecified, so the file opened below may be any of the six, and each of
    // them has to centre on the marker.
    written.push_back(entry.path());
  }
  ASSERT_EQ(written.size(), 6u);

  // Clearing the solution makes sure the centring point checked below comes from the header file
  // and not from the value left in the session.
  session().solution.SolutionXYZ = {};
  ui->files.push_back(written.front());
  form().Add_Image_Center_to_XYZ_Click();
  ASSERT_EQ(ImageCount(), 1);
  EXPECT_NEAR(session().solution.CentringXYZ.X, marker.X, 1e-9);
  EXPECT_NEAR(session().solution.CentringXYZ.Y, marker.Y, 1e-9);
  EXPECT_NEAR(session().solution.CentringXYZ.Z, marker.Z, 1e-9);
}

// The terrestrial find on the stem point: exactly the cameras facing the stem with the whole ring
// in frame are added, in table order, each with its point-header file; every view shows the green
// ring points at the ring's projections (nowhere else), its outermost points included, and the
// drop lines reach the elevation model's height under the ring's centre.
TEST_F(ScenePeripheryEndToEndTest, TerrestrialFindOnTheStemAddsTheCamerasFacingItAndDrawsTheRing) {
  const scene::SceneTruth truth = MakeSmallScene();
  SetClientSize(1016, 619);
  ui->files.push_back(truth.dem_header);
  ui->inputs.push_back("0.00");
  form().Add_height_Model_Click();
  ui->files.push_back(truth.stem_point_file);
  form().Set_3D_Sol_File_Click();
  ui->messages.clear();

  form().Find_And_Read_Terr_Images_in_Which_Click();
  // The small scene's images are smaller than the first views, which cannot be centred.
  for (const std::string& text : ui->MessageTexts()) EXPECT_EQ(text, "Pan window is too large");
  std::vector<std::int32_t> added;
  for (int i = 0; i < ImageCount(); ++i) {
    added.push_back(session().images.ImageRecords[static_cast<std::size_t>(i)].ImageId);
  }
  // Compares order as well as content. It must stop the test on failure, because the later loops
  // index this list by view.
  ASSERT_EQ(added, truth.close_range_seeing_ids);
  EXPECT_TRUE(session().solution.SolutionValid);
  const scene::TruthPoint& stem = truth.stem_point;
  EXPECT_EQ(form().Label4[0]->text().toStdString(), common::FormatPattern(stem.X, "#.000"));
  std::size_t headers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(common::MapPath("c:\\data\\G6\\ImaFiles"))) {
    // Searching backwards from position 0 can match only at the start of the name, so this is a
    // prefix test.
    EXPECT_EQ(entry.path().filename().string().rfind("G6_stem", 0), 0u) << entry.path();
    ++headers;
  }
  EXPECT_EQ(headers, added.size());

  const double ground = heightmodels::GetRasterDemZ(session().height_models, stem.X, stem.Y);
  const QRgb green = qRgb(0, 255, 0);
  // Counts the views where a drop line's foot could be checked, since the check is skipped where
  // the foot is out of view.
  int feet_seen = 0;
  for (int i = 0; i < ImageCount(); ++i) {
    SCOPED_TRACE(added[static_cast<std::size_t>(i)]);
    const auto slot = static_cast<std::size_t>(i);
    const photogrammetry::ImageRecord& record = session().images.ImageRecords[slot];
    const overlay::TileRecord& tile = Tile(i);
    // A ground point's pixel in the view, one to the left and `up` higher.
    const auto in_view = [&](double X, double Y, double Z, double up) {
      const auto pixel =
          photogrammetry::ProjectToPixel(record, session().images.RotationMatrices[slot], X, Y, Z);
      EXPECT_TRUE(pixel);
      // A lambda that returns a value can't use a fatal assertion, so a failed projection is
      // recorded above and a null point is returned to keep the loop going.
      if (!pixel) return QPoint();
      const double x = (pixel->X - (tile.FirstColumn + record.ColumnOffset)) * tile.ZoomX - 1;
      // Projected rows count upward and view rows downward, hence the flip. With FullHeight 1000
      // and Y 300 the row is 699; a tile starting at 50 + 100 leaves 549, zoom 2 makes 1098, and
      // an `up` of 1 gives 1097.
      const double y =
          ((record.FullHeight - 1 - pixel->Y) - (tile.FirstRow + record.RowOffset)) * tile.ZoomY - up;
      // Adding a half and taking the floor rounds halves upward for negative positions too: -2.5
      // becomes -2, where std::lround would give -3.
      return QPoint(static_cast<int>(std::floor(x + 0.5)), static_cast<int>(std::floor(y + 0.5)));
    };
    // The green ring points, and the foot of each drop line.
    std::vector<QPoint> points;
    std::vector<QPoint> feet;
    double a = -3.14159265358979;
    // Steps of 0.3 radians from -pi end at about 2.86, just short of a full turn, so the ring is
    // covered without repeating its first point. Both lists are filled in step, so index k names a
    // ring point and its own foot.
    for (int k = 0; k < 21; ++k, a += 0.3) {
      const double X = stem.X + 0.095 * std::cos(a);
      const double Y = stem.Y + 0.095 * std::sin(a);
      points.push_back(in_view(X, Y, stem.Z, 1));
      feet.push_back(in_view(X, Y, ground, 0));
    }
    const QImage overlay = form().Picture1[slot]->Overlay();
    ASSERT_FALSE(overlay.isNull());
    const auto near_a_point = [&points](int x, int y) {
      return std::any_of(points.begin(), points.end(), [&](const QPoint& p) {
        return std::abs(p.x() - x) <= 2 && std::abs(p.y() - y) <= 2;
      });
    };
    int greens = 0;
    for (int y = 0; y < overlay.height(); ++y) {
      for (int x = 0; x < overlay.width(); ++x) {
        // The mask drops the alpha byte, so only the colour is compared.
        if ((overlay.pixel(x, y) & 0xFFFFFF) != (green & 0xFFFFFF)) continue;
        ++greens;
        EXPECT_TRUE(near_a_point(x, y)) << x << "," << y;
      }
    }
    // One pixel for each of the 21 points could never pass 25, so the points must be drawn larger
    // than a pixel.
    EXPECT_GT(greens, 25);
    const auto [leftmost, rightmost] = std::minmax_element(
        points.begin(), points.end(), [](const QPoint& p, const QPoint& q) { return p.x() < q.x(); });
    EXPECT_GT(rightmost->x() - leftmost->x(), 8);
    // No green may lie more than 2 pixels from a ring point, and here the pixel exactly 2 outward
    // must be green, so together the checks fix how far the outermost marks reach.
    EXPECT_EQ(overlay.pixel(leftmost->x() - 2, leftmost->y()) & 0xFFFFFF, green & 0xFFFFFF);
    EXPECT_EQ(overlay.pixel(rightmost->x() + 2, rightmost->y()) & 0xFFFFFF, green & 0xFFFFFF);
    // The leftmost point's drop line ends at its foot (where the view shows it).
    const QPoint foot = feet[static_cast<std::size_t>(leftmost - points.begin())];
    // View rows grow downward: one row above the foot must still be red, and three rows below it
    // must not be.
    const QPoint above = foot - QPoint(0, 1);
    const QPoint below = foot + QPoint(0, 3);
    if (overlay.rect().contains(above) && overlay.rect().contains(below)) {
      EXPECT_EQ(overlay.pixel(above) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
      EXPECT_NE(overlay.pixel(below) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
      ++feet_seen;
    }
  }
  EXPECT_GT(feet_seen, 0);
}

// Checks the plot command's two results separately: the height statistics against a recalculation
// from the same input file, and each export line against the projection of the matching true tree
// top.
TEST_F(ScenePeripheryEndToEndTest, FieldPlotExportsTheTrueTopsAndTheDemStatistics) {
  const scene::SceneTruth truth = MakeSmallScene();
  SetClientSize(1016, 619);
  for (const std::string& header : truth.header_program_paths) form().AddImageFromHeader(header);
  ASSERT_EQ(ImageCount(), 6);
  ui->files.push_back(truth.dem_header);
  ui->inputs.push_back("0.00");
  form().Add_height_Model_Click();
  ui->messages.clear();

  ui->files.push_back(truth.field_plot_file);
  form().Plot_Field_Plot_Data_Click();

  // The statistics as computed from the file and the elevation model.
  const viewer::FieldPlotTreeData plot = viewer::ReadFieldPlotTreeFile(truth.field_plot_file);
  viewer::HeightStatistics expected;
  for (const viewer::FieldPlotTree& tree : plot.trees) {
    const viewer::MapTree map = viewer::PlotToMap(plot.transform, tree);
    const double diff = map.Zbase - heightmodels::GetRasterDemZ(session().height_models, map.X, map.Y);
    // Trees whose base is more than 5 m from the elevation model are left out of the expected
    // statistics; exactly 5 m still counts.
    if (std::abs(diff) <= 5.0) expected.Add(diff);
  }
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{expected.Message()});

  // Every export line lies on the projection of that tree's true top.
  const std::string exported = test::TempRoot::Read(common::MapPath("c:\\data\\Durividuvi.txt"));
  std::stringstream lines(exported);
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    // Reading up to the newline leaves the carriage return in the last field, which is parsed as a
    // number below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), 12u) << line;
    const double X = *common::ParseNumber(f[0]);
    const double Y = *common::ParseNumber(f[1]);
    const scene::TruthPoint* top = nullptr;
    for (const scene::TruthPoint& t : truth.tree_tops) {
      // Rounding to two decimals moves a value by up to 0.005, so 0.006 still matches such a
      // coordinate. If two tops were that close, the later one would be taken.
      if (std::abs(t.X - X) < 0.006 && std::abs(t.Y - Y) < 0.006) top = &t;
    }
    ASSERT_NE(top, nullptr) << line;
    int image = -1;
    for (int i = 0; i < ImageCount(); ++i) {
      if (std::to_string(session().images.ImageRecords[static_cast<std::size_t>(i)].ImageId) == f[9])
        image = i;
    }
    ASSERT_GE(image, 0) << line;
    const auto slot = static_cast<std::size_t>(image);
    const photogrammetry::ImageRecord& record = session().images.ImageRecords[slot];
    // Projects the true top instead of the exported X and Y, so rounding in those fields doesn't
    // shift the expected pixel.
    const auto pixel = photogrammetry::ProjectToPixel(record, session().images.RotationMatrices[slot], top->X,
                                                      top->Y, top->Z);
    ASSERT_TRUE(pixel);
    EXPECT_NEAR(*common::ParseNumber(f[10]), pixel->X, 0.0051) << line;
    // The exported row counts down from the top of the full image, so the projected upward row is
    // flipped first.
    EXPECT_NEAR(*common::ParseNumber(f[11]), record.FullHeight - 1 - pixel->Y, 0.0051) << line;
    ++checked;
  }
  EXPECT_GT(checked, 6);
  // Full coverage gives six lines per tree, one for each image. With the check above, the smallest
  // count that passes is 12.
  EXPECT_EQ(checked % 6, 0);
}

// Runs two batch commands on the scene's observation data. The approximations must lie on the ray
// of each point's last observation, and the differences written for the pairs must stay small.
TEST_F(ScenePeripheryEndToEndTest, BatchToolsReproduceTheTruth) {
  const scene::SceneTruth truth = MakeSmallScene();
  std::vector<const scene::TruthPoint*> points;  // by id - 1: markers, then trees
  for (const auto* list : {&truth.ground_points, &truth.tree_tops}) {
    for (const scene::TruthPoint& p : *list) points.push_back(&p);
  }
  // The image of each id's last observation.
  std::map<int, std::string> last_image;
  common::TextItemReader observations = common::TextItemReader::FromFile(truth.line_observation_file);
  while (!observations.AtEnd()) {
    const std::string name = observations.NextText();
    // Each observation has five items, and the unused ones must still be read to stay in step with
    // the next record.
    observations.NextText();
    const int id = observations.NextInt32();
    observations.NextNumber();
    observations.NextNumber();
    // A later observation of the same id overwrites the earlier one, which leaves the last image.
    last_image[id] = name;
  }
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
    common::TextItemReader header =
        common::TextItemReader::FromFile(common::MapPath("e:\\lk\\" + last_image.at(id) + ".hdr"));
    const photogrammetry::ImageRecord camera = photogrammetry::ReadImageHeader(header);
    // The ray from the projection centre through the true point, down to 140.6 m.
    const scene::TruthPoint& p = *points.at(static_cast<std::size_t>(id - 1));
    // Scale along the ray, 1 at the true point. With the camera at 440.6 m and the point at 150.6
    // m, t is -300 / -290, about 1.034, so the ray runs on a little past the point.
    const double t = (140.6 - camera.Z0) / (p.Z - camera.Z0);
    EXPECT_NEAR(X, camera.X0 + t * (p.X - camera.X0), 1e-6) << id;
    EXPECT_NEAR(Y, camera.Y0 + t * (p.Y - camera.Y0), 1e-6) << id;
    ++lines;
  }
  // One line is expected per distinct id, however many observations it has.
  EXPECT_EQ(lines, last_image.size());

  form().Compute_Points_From_Pairs_Click();
  common::TextItemReader checks = common::TextItemReader::FromFile(common::MapPath("c:\\text2.txt"));
  std::size_t checked = 0;
  while (!checks.AtEnd()) {
    // The first three of each record's six numbers are skipped; the last three are the ones held
    // to the limit.
    for (int k = 0; k < 3; ++k) checks.NextNumber();
    for (int k = 0; k < 3; ++k) EXPECT_LT(std::abs(checks.NextNumber()), 0.03);
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

// An image smaller than its view: while "Pan window is too large" is shown, the view already
// shows the whole raster from its corner (and black beyond it), not a blank tile.
TEST_F(ScenePeripheryEndToEndTest, AnImageSmallerThanItsViewIsShownFromItsCorner) {
  const scene::SceneTruth truth = MakeSmallScene();
  SetClientSize(1500, 900);
  // The -1 values survive only if no message is shown, and then both final checks fail.
  int shown = -1;
  int black_beyond = -1;
  // The view is sampled inside the callback because its state while the message is up is what
  // matters; after the command returns it may have changed.
  ui->on_message = [&](const test::FakeUi::Shown&) {
    const QImage image = form().Picture1[0]->Image();
    shown = black_beyond = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const bool black = image.pixel(x, y) == qRgb(0, 0, 0);
        if (x < 520 && y < 520 && !black) ++shown;
        if ((x >= 520 || y >= 520) && black) ++black_beyond;
      }
    }
    // Subtracts the number of pixels outside the raster, so 0 means all of them were black. In a
    // 900 by 900 view that is 810000 - 270400 = 539600. This holds only if the view is at least
    // 520 pixels each way.
    black_beyond -= image.width() * image.height() - 520 * 520;
  };
  ui->files.push_back(truth.header_files.front());
  form().Add_images_to_set_Click();
  ASSERT_EQ(ui->MessageTexts(), std::vector<std::string>{"Pan window is too large"});
  // Guards the literal 520 used in the callback and in the counts below.
  ASSERT_EQ(session().images.ImageRecords[0].RawWidth, 520.0);
  ASSERT_GT(session().view.TileSize, 520);
  EXPECT_EQ(Tile(0).FirstColumn, 0);
  EXPECT_EQ(Tile(0).FirstRow, 0);
  // Asks for nine tenths and not all, since black pixels within the raster itself aren't counted
  // as shown.
  EXPECT_GT(shown, 520 * 520 * 9 / 10) << "the raster's pixels";
  EXPECT_EQ(black_beyond, 0) << "nothing beyond the raster";
}

}  // namespace
}  // namespace quorv::shell
