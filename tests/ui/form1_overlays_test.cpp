// The overlays from files and the field-plot commands of the main window.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "overlay/tile_mapping.h"
#include "ui/window_fixture.h"
#include "viewer/field_plot.h"

namespace quorv::shell {
namespace {

using test::TempRoot;

// One test image with a 540-pixel tile (SetOneImageClient, as in the click-mode tests). Where a
// ground point lies on the tile is taken from the tile's record (GroundOnTile).
class OverlayWindowTest : public test::WindowFixture {
 protected:
  // The base fixture runs first because form(), session() and ui are used right after it. Messages
  // are cleared last, so the message counts in the tests start at zero whatever the setup
  // reported.
  void SetUp() override {
    WindowFixture::SetUp();
    SetOneImageClient();
    AddImages(1);
    ui->messages.clear();
  }
  // A drive letter is a folder under the temporary root, so this is the place the program knows as
  // c:\data.
  std::filesystem::path Data(const std::string& name) { return root.Path() / "c" / "data" / name; }
  // Returns the path, so a call can go straight into the queue of dialog answers.
  std::filesystem::path WriteData(const std::string& name, const std::string& content) {
    test::WriteFile(Data(name), content);
    return Data(name);
  }
  // True when nothing is drawn over tile 0's picture.
  bool TileClean() { return form().Picture1[0]->Image() == Picture(0); }
  bool Checked(const char* item) { return form().MenuAction(item)->isChecked(); }
  // The tile-0 position of a ground point, from the image record and the tile's record.
  photogrammetry::XyRecord GroundOnTile(double x, double y, double z) {
    const std::optional<photogrammetry::XyRecord> at = overlay::TilePositionOfGround(
        session().images, session().view.TileRecords, 0, photogrammetry::XyzRecord{x, y, z});
    // An EXPECT, since an ASSERT cannot stand in a function that returns a value. The fallback
    // (-1, -1) then keeps the test from reading an empty optional.
    EXPECT_TRUE(at.has_value());
    return at.value_or(photogrammetry::XyRecord{-1.0, -1.0});
  }
};

TEST_F(OverlayWindowTest, RefusedOrCancelledOverlaysDrawNothing) {
  struct Case {
    const char* name;
    void (Form1::*handler)();
    std::optional<std::string> file_content;  // no value: the dialog is cancelled
    bool reported;
  };
  // In both faulty files the first record is complete and the second is not, for example five
  // items and then three. A command that drew while it was still reading would therefore leave
  // marks on the tile and fail the TileClean check.
  const Case cases[] = {
      {"segments cancelled", &Form1::Plot_3D_line_segments_Click, std::nullopt, false},
      {"segments cut short", &Form1::Plot_3D_line_segments_Click, "1,1000,2000,1010,2000\n2,1000,2000\n",
       true},
      {"measured trees cancelled", &Form1::Plot_Field_measured_tree_data_Click, std::nullopt, false},
      {"measured trees malformed", &Form1::Plot_Field_measured_tree_data_Click, "1000,2000,0,0,20,0,1\nx\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->messages.clear();
    if (c.file_content) {
      ui->files.push_back(WriteData("overlay.txt", *c.file_content));
    } else {
      // An empty optional in the queue stands for a dialog closed without a choice. Such a cancel
      // must stay silent, while a faulty file gives exactly one message that names the record.
      ui->files.push_back(std::nullopt);
    }
    (form().*c.handler)();
    EXPECT_EQ(ui->messages.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_NE(ui->messages[0].text.find("record 2"), std::string::npos) << ui->messages[0].text;
    }
    EXPECT_EQ(ui->dialog_titles.back(), "File which has Plot-Border data!");
    EXPECT_TRUE(TileClean());
  }
}

// The assertions on width and colour concern the pen state left behind on the picture, which later
// drawing would start from. The file also has a blank after each comma, which the reader must
// accept.
TEST_F(OverlayWindowTest, SegmentsLeaveWhiteAndWidthOne) {
  ui->files.push_back(WriteData("lm.txt", "1, 1000, 2000, 1010, 2000\n"));
  form().Plot_3D_line_segments_Click();
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_FALSE(TileClean());
  EXPECT_EQ(form().Picture1[0]->DrawWidth(), 1);
  EXPECT_EQ(form().Picture1[0]->ForeColor(), QColor(255, 255, 255));
}

// Each click inverts the two items separately instead of giving them a common value: off/off
// becomes on/on, on/on becomes off/off, and on/off becomes off/on. The last state shows that the
// items are not simply set alike.
TEST_F(OverlayWindowTest, VectorBoxSwitchesBothItemsAndDrawsOnEveryOddClick) {
  // No dialog answer is queued, because the command reads this file under its fixed name in the
  // data folder.
  WriteData("XY_polyline.txt", "1000.000,2000.000,150.000\r\n1010.000,2000.000,150.000\r\n");
  ASSERT_FALSE(Checked("Draw_Polygon"));
  form().Check3_Click();
  EXPECT_TRUE(Checked("Draw_Polygon"));
  EXPECT_TRUE(Checked("Draw_XYZ_Polygon"));
  // A yellow line between the tile positions of the two ground points, checked at its middle.
  const photogrammetry::XyRecord from = GroundOnTile(1000.0, 2000.0, 150.0);
  const photogrammetry::XyRecord to = GroundOnTile(1010.0, 2000.0, 150.0);
  // At about 5 pixels per metre the 10 m line is some 50 pixels long. The guard stops the test if
  // a changed tile scale makes the line too short for its middle to prove anything.
  ASSERT_GT(to.X - from.X, 20.0) << "the line is too short to check on this tile";
  // The mean of both ends is rounded to the nearest pixel. The pen is 3 wide, which leaves room
  // for a rounding difference of one pixel to either side.
  const QPoint middle(static_cast<int>(std::lround((from.X + to.X) / 2.0)),
                      static_cast<int>(std::lround((from.Y + to.Y) / 2.0)));
  // Outside the image pixelColor gives an invalid colour, so the position is checked first to make
  // a failure readable.
  ASSERT_TRUE(form().Picture1[0]->Image().rect().contains(middle)) << middle.x() << ", " << middle.y();
  EXPECT_EQ(form().Picture1[0]->Image().pixelColor(middle), QColor(255, 255, 0));
  EXPECT_EQ(form().Picture1[0]->DrawWidth(), 3);
  form().Check3_Click();
  EXPECT_FALSE(Checked("Draw_Polygon"));
  EXPECT_FALSE(Checked("Draw_XYZ_Polygon"));
  // Only "Draw polygon" on: it goes off, the other comes on and the polygon is drawn.
  form().MenuAction("Draw_Polygon")->setChecked(true);
  // With the file gone, the attempt to draw shows itself in the status text, and no pixels need to
  // be compared again.
  std::filesystem::remove(Data("XY_polyline.txt"));
  form().Check3_Click();
  EXPECT_FALSE(Checked("Draw_Polygon"));
  EXPECT_TRUE(Checked("Draw_XYZ_Polygon"));
  EXPECT_NE(Status().find("No ground polygon drawn"), std::string::npos) << Status();
}

// The handlers are called as methods, past the disabled menu items, to show that the commands
// behind them still do their work.
TEST_F(OverlayWindowTest, UnavailableItemsStillWorkWhenCalled) {
  EXPECT_FALSE(form().MenuAction("Plot_Circular_Plot")->isEnabled());
  EXPECT_FALSE(form().MenuAction("Plot_Crown_polygons")->isEnabled());
  EXPECT_FALSE(form().MenuAction("ConvertFieldDataToBinary")->isEnabled());
  EXPECT_FALSE(form().MenuAction("Compute_Points_From_Pairs")->isEnabled());

  // The centre is put at the ground point under the camera, so that the circle falls on the tile.
  session().solution.PlotLocation.PlotX = 1000.0;
  session().solution.PlotLocation.PlotY = 2000.0;
  form().Plot_Circular_Plot_Click();
  EXPECT_FALSE(TileClean());
  EXPECT_EQ(form().Picture1[0]->DrawWidth(), 1);

  ui->messages.clear();
  form().Plot_Crown_polygons_Click();  // d:\Regression_results.txt is missing
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("Regression_results.txt"), std::string::npos);
}

TEST_F(OverlayWindowTest, FieldPlotExportsDrawnTreesAndReportsTheStatistics) {
  session().solution.SolutionXYZ = {1000.0, 2000.0, 150.0};
  // No elevation model: the terrain is -99, so every tree is drawn at -99 m and none is counted.
  ui->files.push_back(
      WriteData("plot.txt", "0, 1000, 2000, 0, 0, 0, 0\n1,2,0,250,20,7,1,0\n0,0,0,100,5,8,2,0\n"));
  form().Plot_Field_Plot_Data_Click();
  ASSERT_EQ(ui->MessageTexts(), std::vector<std::string>{"Mean difference: n/a RMSE: n/a"});
  const std::string exported = TempRoot::Read(Data("Durividuvi.txt"));
  // The first line of the file gives the plot origin and the tree lines are relative to it: 1000 +
  // 1 = 1001.00 and 2000 + 2 = 2002.00. Only the start of the exported line is fixed here. A zero
  // is written as .00, without a leading digit.
  EXPECT_EQ(exported.rfind("1001.00,2002.00,.00,-99.00,250.00,20.00,7,1,,11,", 0), 0u) << exported;
  // Two trees were read but one line is written, so the second tree is not exported.
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 1);

  // A malformed tree file: the grid is drawn, the export stays as it was.
  ui->messages.clear();
  // The tree line has seven items instead of eight. The message counts tree records from 1 and
  // leaves the plot line out of the count.
  ui->files.push_back(WriteData("plot.txt", "0, 1000, 2000, 0, 0, 0, 0\n1,2,0,250,20,7,1\n"));
  form().Plot_Field_Plot_Data_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("tree record 1"), std::string::npos);
  EXPECT_EQ(TempRoot::Read(Data("Durividuvi.txt")), exported);
}

TEST_F(OverlayWindowTest, ConversionWritesTheBinaryFileAndAsksBeforeReplacing) {
  const std::filesystem::path input =
      WriteData("plot.txt", "0, 1000, 2000, 0, 0, 0, 0\n1,2,0,250,20,7,1,0\n");
  // A new file, named in the save dialog.
  const std::filesystem::path output = Data("new/trees.bin");
  std::filesystem::create_directories(output.parent_path());
  // The target must not exist yet, otherwise the command would ask about replacing it and no
  // answer is queued.
  ASSERT_FALSE(std::filesystem::exists(output));
  // The dialogs take their answers in this order, first the file to open and then the file to
  // save.
  ui->files.push_back(input);
  ui->files.push_back(output);
  form().ConvertFieldDataToBinary_Click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"1 trees"});
  ASSERT_GE(ui->dialog_kinds.size(), 2u);
  EXPECT_EQ(ui->dialog_kinds.end()[-2], test::FakeUi::FileDialog::Open) << "the field-plot file";
  EXPECT_EQ(ui->dialog_kinds.back(), test::FakeUi::FileDialog::Save) << "the binary file";
  // The cases below expect the same 136 bytes, which then shows that the earlier output was left
  // in place.
  EXPECT_EQ(std::filesystem::file_size(output), 60u + 76u);
  EXPECT_EQ(viewer::ReadBinaryTreeFile(output).records[0].Zground, -99.0);

  struct Case {
    const char* name;
    std::filesystem::path output;
    // Without a value no answer is queued, because the command must refuse before it asks
    // anything.
    std::optional<common::MessageAnswer> replace;
  };
  const Case refused[] = {
      {"the input itself", input, std::nullopt},
      {"replacing declined", output, common::MessageAnswer::No},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    ui->messages.clear();
    // The input now has no tree line and so differs from the one converted above. Both files are
    // checked after each refusal, as neither may be written.
    WriteData("plot.txt", "0, 1000, 2000, 0, 0, 0, 0\n");
    ui->files.push_back(input);
    ui->files.push_back(c.output);
    if (c.replace) ui->answers.push_back(*c.replace);
    form().ConvertFieldDataToBinary_Click();
    EXPECT_EQ(std::filesystem::file_size(output), 60u + 76u);
    EXPECT_EQ(TempRoot::Read(input), "0, 1000, 2000, 0, 0, 0, 0\n");
  }
}

}  // namespace
}  // namespace quorv::shell
