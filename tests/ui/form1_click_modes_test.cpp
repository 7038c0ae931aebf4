// The click modes of the main window: tie and control points, polygons and crown widths.
#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/photogrammetry/form7.h"
#include "ui/viewer/tile_click_modes.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::TempRoot;
using ui::photogrammetry::Form7;
using ui::viewer::DrawPolygonClick;
using ui::viewer::MeasureCrownWidthClick;
using ui::viewer::MeasureTieAndCpClick;

constexpr QColor kRed(255, 0, 0);
constexpr QColor kGreen(0, 255, 0);

// One test image with a 540-pixel tile (SetOneImageClient): tile 0 shows the raster
// from column 31, row 11 at zoom 1, so tile position (x, y) is full column 431 + x, row 411 + y
// from the top, upward row 988 - y. A ground point dx east and dy north of the projection centre
// (1000, 2000) at height 150 lies at tile position (269 + 5 dx, 288 - 5 dy).
class ClickModesWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    SetOneImageClient();
    AddImages(1);
    ui->messages.clear();
  }
  QColor Shown(int x, int y, int i = 0) {
    return form().Picture1[static_cast<std::size_t>(i)]->Image().pixelColor(x, y);
  }
  std::filesystem::path Data(const std::string& name) { return root.Path() / "c" / "data" / name; }
  std::string ReadData(const std::string& name) { return TempRoot::Read(Data(name)); }
};

TEST_F(ClickModesWindowTest, TiePointIsRecordedWithItsTypedIdAndMarked) {
  ui->inputs.push_back(" 12 ");
  MeasureTieAndCpClick(form(), 0, 2, 0, 269.0, 288.0);
  EXPECT_EQ(ui->prompts, std::vector<std::string>{"Give Point Id"});
  // Image id 11, the id, column 700 and row 699 from the top, each in its 14-column zone.
  EXPECT_EQ(ReadData("imageobs.txt"), " 11 " + std::string(10, ' ') + "12" + std::string(12, ' ') + " 700 " +
                                          std::string(9, ' ') + " 699 \r\n");
  EXPECT_EQ(Shown(269, 288), kRed);
  EXPECT_EQ(Shown(268, 287), kRed);
  EXPECT_EQ(form().Picture1[0]->DrawWidth(), 3);
  EXPECT_EQ(form().Picture1[0]->FontSize(), 12.0);
  EXPECT_FALSE(form().Check1[0]->isChecked());
  EXPECT_TRUE(form().Text1[0]->text().isEmpty());
}

TEST_F(ClickModesWindowTest, TiePointRepliesThatRecordNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> reply;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, {}},
      {"empty", "", {}},
      {"negative", "-4", {}},
      {"not a whole number", "pine 4", {"The point id must be a whole number!"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ui->messages.clear();
    ui->inputs.push_back(test.reply);
    MeasureTieAndCpClick(form(), 0, 1, 0, 269.0, 288.0);
    EXPECT_EQ(ui->MessageTexts(), test.messages);
    EXPECT_FALSE(std::filesystem::exists(Data("imageobs.txt")));
    EXPECT_EQ(Shown(269, 288), Picture(0).pixelColor(269, 288));
  }
}

TEST_F(ClickModesWindowTest, PolygonIsDigitisedIntoThreeFiles) {
  form().MenuAction("Draw_XYZ_Polygon")->trigger();
  session().solution.SolutionXYZ = {0.0, 0.0, test::kGroundZ};
  // A left click before the start does nothing.
  DrawPolygonClick(form(), 0, 1, 0, 269.0, 288.0);
  EXPECT_FALSE(std::filesystem::exists(Data("polyline.txt")));

  DrawPolygonClick(form(), 0, 2, 0, 269.0, 288.0);
  EXPECT_TRUE(session().modes.polygon.PolygonOpen);
  EXPECT_EQ(ReadData("polyline.txt"), "700.00,700.00\r\n");
  EXPECT_EQ(ReadData("IMA_polyline.txt"), ".000000,.000000\r\n");
  EXPECT_EQ(ReadData("XY_polyline.txt"), "1000.000,2000.000,150.000\r\n");

  // 2 m east, then 2 m east and 1 m south: camera x 1 mm, y -0.5 mm.
  DrawPolygonClick(form(), 0, 1, 0, 279.0, 288.0);
  DrawPolygonClick(form(), 0, 1, 1, 279.0, 293.0);
  EXPECT_EQ(ReadData("polyline.txt"), "700.00,700.00\r\n710.000,700.000\r\n710.000,695.000\r\n");
  EXPECT_EQ(ReadData("IMA_polyline.txt"), ".000000,.000000\r\n.001000,.000000\r\n.001000,-.000500\r\n");
  EXPECT_EQ(ReadData("XY_polyline.txt"),
            "1000.000,2000.000,150.000\r\n1002.000,2000.000,150.000\r\n1002.000,1999.000,150.000\r\n");
  // The open polyline in red, no vertex dots yet.
  EXPECT_EQ(Shown(274, 288), kRed);
  EXPECT_EQ(Shown(279, 291), kRed);
  EXPECT_EQ(Shown(268, 287), Picture(0).pixelColor(268, 287));

  // Shift + right click closes it: green dots of width 3 and the closing line back to the start.
  DrawPolygonClick(form(), 0, 2, 1, 0.0, 0.0);
  EXPECT_FALSE(session().modes.polygon.PolygonOpen);
  EXPECT_EQ(Shown(268, 287), kGreen);
  EXPECT_EQ(Shown(277, 291), kGreen);
  EXPECT_EQ(Shown(274, 290), kRed);
  EXPECT_EQ(ReadData("polyline.txt"), "700.00,700.00\r\n710.000,700.000\r\n710.000,695.000\r\n");

  // After the close a left click adds nothing.
  DrawPolygonClick(form(), 0, 1, 0, 300.0, 300.0);
  EXPECT_EQ(ReadData("IMA_polyline.txt"), ".000000,.000000\r\n.001000,.000000\r\n.001000,-.000500\r\n");
}

TEST_F(ClickModesWindowTest, PolygonBelongsToTheTileOfItsStart) {
  AddImages(1, 12);
  DrawPolygonClick(form(), 0, 2, 0, 100.0, 100.0);
  const std::string pixels = ReadData("polyline.txt");
  DrawPolygonClick(form(), 1, 1, 0, 50.0, 50.0);
  EXPECT_EQ(Status(), "The polygon was started in another image: add and close its vertices there");
  EXPECT_EQ(ReadData("polyline.txt"), pixels);
  EXPECT_TRUE(session().modes.polygon.PolygonOpen);
  EXPECT_FALSE(std::filesystem::exists(Data("XY_polyline.txt")));
}

TEST_F(ClickModesWindowTest, CrownWidthFromTwoClicksAtTheSolutionHeight) {
  session().solution.SolutionXYZ = {1010.0, 1994.0, test::kGroundZ};
  session().solution.SolutionValid = true;
  MeasureCrownWidthClick(form(), 0, 1, 0, 269.0, 288.0);
  EXPECT_TRUE(photogrammetry::HoldsFirstPoint(session().modes.crown_widths, 0));
  EXPECT_EQ(Shown(269, 288), kRed);

  // A click with a modifier key is refused and keeps the first point.
  MeasureCrownWidthClick(form(), 0, 1, 4, 279.0, 288.0);
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"Cannot Zoom or Pan in the Measure Crown Widths Mode"});
  EXPECT_TRUE(photogrammetry::HoldsFirstPoint(session().modes.crown_widths, 0));

  // 3 m east and 4 m north of the first point: 5 m.
  MeasureCrownWidthClick(form(), 0, 1, 0, 284.0, 268.0);
  EXPECT_FALSE(photogrammetry::HoldsFirstPoint(session().modes.crown_widths, 0));
  EXPECT_EQ(form().Text12[0]->text().toStdString(), "5.0000");
  EXPECT_EQ(Shown(285, 269), QColor(125, 255, 50));
  EXPECT_EQ(Shown(275, 280), QColor(255, 255, 0));  // on the line between the clicks, 3/5 of the way
  const photogrammetry::CrownWidthRecord& entry = session().modes.crown_widths.CrownWidths[0];
  EXPECT_EQ(entry.ImageId, 11);
  EXPECT_NEAR(entry.x0, 1000.0, 1e-9);
  EXPECT_NEAR(entry.y0, 2000.0, 1e-9);
  EXPECT_NEAR(entry.x1, 1003.0, 1e-9);
  EXPECT_NEAR(entry.y1, 2004.0, 1e-9);
  EXPECT_FLOAT_EQ(entry.ObservedDistance, 5.0f);
  EXPECT_FLOAT_EQ(entry.ScaleAtZ, 2000.0f);
  EXPECT_EQ(entry.X, 1010.0);
}

TEST_F(ClickModesWindowTest, AFirstCrownPointGoesWithTheStoredPoint) {
  // A first click in tile 0, then a step that clears the stored point or its mark: the next
  // click starts a new width instead of measuring (and later saving) one from a point that is
  // gone or no longer shown.
  session().solution.SolutionXYZ = {1010.0, 1994.0, test::kGroundZ};
  session().solution.SolutionValid = true;
  const auto open_dialog = [this] {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // a dialog unloaded before
    form().MenuAction("Save_XY_Distances")->trigger();
    return form().CrownWidthWindow();
  };
  struct Case {
    const char* name;
    std::function<void()> step;
  };
  const Case cases[] = {
      {"Reset All and Close", [&] { open_dialog()->Reset_and_Close_Click(); }},
      {"a save", [&] { open_dialog()->Save_and_Close_Click(); }},
      {"Clear all", [&] { form().Clear_all_Click(); }},
      {"the marks of the tiles cleared", [&] { form().Clear_ima_Click(); }},
      {"every image removed and one added",
       [&] {
         form().RemoveAllImages();
         AddImages(1);
       }},
      {"another image added and removed again",
       [&] {
         AddImages(1, 12);
         ui->inputs.push_back("1");
         form().Remove_an_image_Click();
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    session().modes.crown_width = {};
    photogrammetry::ResetCrownWidthRecord(session().modes.crown_widths);
    form().Text12[0]->clear();
    MeasureCrownWidthClick(form(), 0, 1, 0, 269.0, 288.0);
    ASSERT_TRUE(photogrammetry::HoldsFirstPoint(session().modes.crown_widths, 0));
    test.step();
    ASSERT_EQ(ImageCount(), 1);
    MeasureCrownWidthClick(form(), 0, 1, 0, 279.0, 288.0);
    EXPECT_TRUE(form().Text12[0]->text().isEmpty());
    EXPECT_FALSE(session().modes.crown_widths.measured[0]);
    EXPECT_EQ(session().modes.crown_widths.CrownWidths[0].ObservedDistance, 0.0f);
    // That click is the new first point; the next one completes it: 2 m.
    EXPECT_NEAR(session().modes.crown_widths.CrownWidths[0].x0, 1002.0, 1e-9);
    MeasureCrownWidthClick(form(), 0, 1, 0, 269.0, 288.0);
    EXPECT_EQ(form().Text12[0]->text().toStdString(), "2.0000");
  }
}

TEST_F(ClickModesWindowTest, RemovingEveryImageEndsWhatWasMeasuredOnThem) {
  session().solution.SolutionXYZ = {1010.0, 1994.0, test::kGroundZ};
  session().solution.SolutionValid = true;
  AddImages(1, 12);
  // A width in tile 1 (the first of the tree), and a polygon left open in tile 0.
  MeasureCrownWidthClick(form(), 1, 1, 0, 269.0, 288.0);
  MeasureCrownWidthClick(form(), 1, 1, 0, 279.0, 288.0);
  ASSERT_EQ(form().Text12[1]->text().toStdString(), "2.0000");
  DrawPolygonClick(form(), 0, 2, 0, 269.0, 288.0);
  ASSERT_TRUE(session().modes.polygon.PolygonOpen);
  const std::string polygon = ReadData("polyline.txt");

  form().RemoveAllImages();
  AddImages(1, 21);
  // A left click on the new image adds nothing to the old polygon.
  DrawPolygonClick(form(), 0, 1, 0, 279.0, 288.0);
  EXPECT_EQ(ReadData("polyline.txt"), polygon);
  EXPECT_FALSE(session().modes.polygon.PolygonOpen);
  // No width of the old images is left: the dialog shows (and a save would write) no point of
  // the old tree.
  const photogrammetry::CrownWidthSet& widths = session().modes.crown_widths;
  for (bool measured : widths.measured) EXPECT_FALSE(measured);
  EXPECT_EQ(widths.first_measured, -1);
  Form7* dialog = (form().MenuAction("Save_XY_Distances")->trigger(), form().CrownWidthWindow());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Label2->text().toStdString(),
            photogrammetry::MakeCrownWidthDialogView(photogrammetry::CrownWidthSet{}, 1).Label2);
  dialog->Close_No_Save_Click();
}

TEST_F(ClickModesWindowTest, APolygonEndsWithItsImage) {
  // A polygon started in one of three tiles, then one image removed.
  struct Case {
    const char* name;
    int start_tile;
    std::string removed;  // the answer to the removal prompt
    bool open;            // the polygon is still open after
    int tile;             // ... in this tile
  };
  const Case cases[] = {
      {"its own image", 2, "2", false, -1},
      {"an earlier image", 2, "0", true, 1},
      {"a later image", 1, "2", true, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    form().RemoveAllImages();
    AddImages(3);
    DrawPolygonClick(form(), test.start_tile, 2, 0, 100.0, 100.0);
    ASSERT_TRUE(session().modes.polygon.PolygonOpen);
    ui->inputs.push_back(test.removed);
    form().Remove_an_image_Click();
    ASSERT_EQ(ImageCount(), 2);
    EXPECT_EQ(session().modes.polygon.PolygonOpen, test.open);
    EXPECT_EQ(session().modes.polygon.tile, test.tile);
  }
}

}  // namespace
}  // namespace quorv::shell
