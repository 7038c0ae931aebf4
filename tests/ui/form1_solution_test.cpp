// Setting the 3D solution from the main window's "Intersection" menu: reset, file, query,
// plot location, stereo cursor and single-photo intersection.
#include <gtest/gtest.h>
#include <QAction>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/raster_files.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

// Drives the commands that set the session's 3D solution and checks what each one changes and what
// it leaves alone. Input comes from queued dialog answers, typed values or session state, and a
// successful command stores the point and writes the three coordinate labels. The file, query,
// stereo and single-photo commands also mark the solution valid and update the point record, while
// the reset and the plot location do not. The failure tests first plant an earlier point and then
// compare it field by field. LoadDem must run before a command whose ground height is checked
// against the model.
class SolutionWindowTest : public test::WindowFixture {
 protected:
  // A DEM of 40 x 40 one-metre cells around (1010, 2000) holding 150 m, except the cell
  // centred on (1010, 1999.5), which holds 151.25 m.
  void LoadDem() {
    std::vector<float> cells(40 * 40, 150.0f);
    // Row 20, column 20 is index 820. The grid starts at (990, 1980), so column 20 lies at x =
    // 1010. With rows counted from the north edge at 2020, row 20 runs from 2000 down to 1999,
    // with its middle at 1999.5. The odd height shows that a command looked up exactly this cell.
    cells[20 * 40 + 20] = 151.25f;
    root.Write("c/data/dem.raw", test::GridBytes(cells));
    // The header names the raw file by its drive path, which leads to the file written just above
    // under the root.
    ui->files.push_back(root.Write("c/data/dem.hdr", "40\n40\n990\n1980\n1\n-9999\nc:\\data\\dem.raw\n"));
    ui->inputs.push_back("0");
    form().Add_height_Model_Click();
    ASSERT_TRUE(session().height_models.RasterDemLoaded);
    // Loading the model shows an input box of its own. Its traces are removed so that tests can
    // compare the whole lists of prompts, titles and defaults.
    ui->prompts.clear();
    ui->input_titles.clear();
    ui->input_defaults.clear();
  }

  std::array<std::string, 3> Labels() {
    return {form().Label4[0]->text().toStdString(), form().Label4[1]->text().toStdString(),
            form().Label4[2]->text().toStdString()};
  }

  // A solution measured earlier, with its record and labels, that a failed command must keep.
  void SetEarlierPoint() {
    // Some failing inputs also contain 1, 2 and 3, so the coordinates alone could hide a wrong
    // write. The label text is no number and would be overwritten by a command that got that far.
    session::Session& s = session();
    s.solution.SolutionXYZ = {1.0, 2.0, 3.0};
    s.solution.SolutionValid = true;
    s.records.PointData.X = 1.0;
    s.records.PointData.DtmZ = 140.0f;
    s.records.PointData.FreeInteger = 9;
    s.modes.crown_widths.CrownWidths[0].Id = 9;
    for (QLabel* label : form().Label4) label->setText("earlier");
  }
  void ExpectEarlierPoint() {
    const session::Session& s = session();
    EXPECT_EQ(s.solution.SolutionXYZ.X, 1.0);
    EXPECT_EQ(s.solution.SolutionXYZ.Y, 2.0);
    EXPECT_EQ(s.solution.SolutionXYZ.Z, 3.0);
    EXPECT_TRUE(s.solution.SolutionValid);
    EXPECT_EQ(s.records.PointData.X, 1.0);
    EXPECT_EQ(s.records.PointData.DtmZ, 140.0f);
    EXPECT_EQ(s.records.PointData.FreeInteger, 9);
    EXPECT_EQ(s.modes.crown_widths.CrownWidths[0].Id, 9);
    EXPECT_EQ(Labels(), (std::array<std::string, 3>{"earlier", "earlier", "earlier"}));
  }

  // The record update of a set solution: number, point, RMSE 0 and the DEM's ground there.
  void ExpectRecordOf(double x, double y, double z, float dtm_z) {
    const photogrammetry::PointDataRecord& r = session().records.PointData;
    EXPECT_EQ(r.ObservationNumber, session().records.MeasurementNumber);
    EXPECT_EQ(r.X, x);
    EXPECT_EQ(r.Y, y);
    EXPECT_EQ(r.Z, z);
    EXPECT_EQ(r.Rmse, 0.0f);
    // Exact comparison works because the heights used, such as 151.25, have an exact float value.
    EXPECT_EQ(r.DtmZ, dtm_z);
  }
};

// The commands are started through their menu actions, and each leaves a different trace: a label,
// a dialog title, a prompt or a message. This proves the connection, while the tests below check
// the results.
TEST_F(SolutionWindowTest, EveryEnabledCommandIsWiredAndThePlotLocationItemIsUnavailable) {
  const QAction* plot = form().MenuAction("Set_3D_solution_to_a_new_plot_location");
  ASSERT_NE(plot, nullptr);
  EXPECT_FALSE(plot->isEnabled());
  for (const char* name : {"Reset_Point_Solution", "Set_3D_Sol_File", "Set_3D_solution",
                           "Set_3D_solution_To_Stereo_Sol", "Single_Photo_intersection"}) {
    SCOPED_TRACE(name);
    QAction* action = form().MenuAction(name);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
  }
  // A text that the reset cannot produce, so that -99.00 must come from the triggered command.
  form().Label4[2]->setText("x");
  form().MenuAction("Reset_Point_Solution")->trigger();
  EXPECT_EQ(form().Label4[2]->text().toStdString(), "-99.00");
  form().MenuAction("Set_3D_Sol_File")->trigger();
  EXPECT_EQ(ui->dialog_titles, std::vector<std::string>{"File with X (comma) Y (comma) Z "});
  form().MenuAction("Set_3D_solution")->trigger();
  form().MenuAction("Single_Photo_intersection")->trigger();
  // Nothing is queued, so each input box counts as cancelled. The query stops after the first of
  // its three boxes and the single-photo command has one box, which makes two prompts.
  EXPECT_EQ(ui->prompts.size(), 2u);
  form().MenuAction("Set_3D_solution_To_Stereo_Sol")->trigger();
  // The query, the single-photo command and the stereo command without an open pair report one
  // failure each. The cancelled file dialog before them adds none.
  EXPECT_EQ(ui->messages.size(), 3u);
}

// Goes through three states: neither image nor model, both present, and a model without images.
// Ground is -99 when no model is loaded, but 0 when the point lies outside a loaded one.
TEST_F(SolutionWindowTest, ResetGoesToImageZeroOnTheGroundAndInvalidates) {
  // No image and no DEM: the origin at -99.
  session().solution.SolutionValid = true;
  form().Reset_Point_Solution_Click();
  EXPECT_FALSE(session().solution.SolutionValid);
  EXPECT_EQ(session().solution.SolutionXYZ.X, 0.0);
  EXPECT_EQ(session().solution.SolutionXYZ.Y, 0.0);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, -99.0);
  EXPECT_EQ(Labels(), (std::array<std::string, 3>{".00", ".00", "-99.00"}));

  AddImages(1);
  LoadDem();
  // This label is the status line, and the marker shows that a reset leaves it untouched.
  form().Label10->setText("before");
  ui->messages.clear();
  form().Reset_Point_Solution_Click();
  EXPECT_FALSE(session().solution.SolutionValid);
  EXPECT_EQ(session().solution.SolutionXYZ.X, 1000.0);
  EXPECT_EQ(session().solution.SolutionXYZ.Y, 2000.0);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 150.0);
  EXPECT_EQ(Labels(), (std::array<std::string, 3>{"1000.00", "2000.00", "150.00"}));
  EXPECT_EQ(Status(), "before");
  EXPECT_TRUE(ui->messages.empty());

  // Emptied again: the stale record of image 0 is not used.
  session().images.ImageCount = 0;
  form().Reset_Point_Solution_Click();
  EXPECT_EQ(session().solution.SolutionXYZ.X, 0.0);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 0.0);  // outside the DEM
}

TEST_F(SolutionWindowTest, FileSetsTheSolutionItsIdAndRecordAndCentresTheViews) {
  SetClientSize(1016, 619);
  AddImages(2);
  LoadDem();
  // A number chosen here, so that the record's observation number is compared with a known value
  // and not with an initial one.
  session().records.MeasurementNumber = 5;
  ui->files.push_back(root.Write("c/data/sol.txt", "12,1010,1999.5,180.75\r\n"));
  form().Set_3D_Sol_File_Click();

  EXPECT_TRUE(ui->messages.empty());
  const session::Session& s = session();
  EXPECT_TRUE(s.solution.SolutionValid);
  EXPECT_EQ(s.solution.SolutionXYZ.X, 1010.0);
  EXPECT_EQ(s.solution.SolutionXYZ.Y, 1999.5);
  EXPECT_EQ(s.solution.SolutionXYZ.Z, 180.75);
  // The first item of the file goes to two places, the first crown-width record and the point
  // record, and both must agree.
  EXPECT_EQ(s.modes.crown_widths.CrownWidths[0].Id, 12);
  EXPECT_EQ(s.records.PointData.FreeInteger, 12);
  ExpectRecordOf(1010.0, 1999.5, 180.75, 151.25f);
  // The labels repeat the text of the file, 1010 and not 1010.00. Points that the program works
  // out itself, as in the reset and the single-photo command, are shown with two decimals.
  EXPECT_EQ(Labels(), (std::array<std::string, 3>{"1010", "1999.5", "180.75"}));
  // Centred on the new point.
  EXPECT_EQ(s.solution.CentringXYZ.X, 1010.0);
  EXPECT_EQ(s.solution.CentringXYZ.Z, 180.75);
  EXPECT_EQ(Status(), "Images centered to given XYZ");
  EXPECT_EQ(ui->wait_depth, 0);
}

TEST_F(SolutionWindowTest, AFileThatCannotBeUsedChangesNothing) {
  SetEarlierPoint();
  // Values that occur neither in the earlier point nor in the files, so a fall back on the initial
  // approximation would be noticed.
  session().solution.InitialApproxXYZ = {500.0, 600.0, 700.0};
  struct Case {
    const char* what;
    const char* text;
  };
  // The faults sit at different places: a missing fourth item, a bad id before good coordinates,
  // and a bad Y after a good id and X. The last two would leave a half-changed solution if items
  // were stored as they are read.
  const Case cases[] = {
      {"three items", "12,2515000.5,6860000.25\n"},
      {"id beyond 16 bits", "70000,1,2,3\n"},
      {"a coordinate that is not a number", "12,1,y,3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui->messages.clear();
    ui->files.push_back(root.Write("c/data/sol.txt", c.text));
    form().Set_3D_Sol_File_Click();
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text.rfind("Cannot convert Input into a 3D-solution!", 0), 0u);
    ExpectEarlierPoint();
  }
  ui->messages.clear();
  // The queue is empty, which acts as a cancel. Here a cancel is silent, whereas a cancelled input
  // box of the query command is reported as a failed conversion.
  form().Set_3D_Sol_File_Click();  // cancelled
  EXPECT_TRUE(ui->messages.empty());
  ExpectEarlierPoint();
}

TEST_F(SolutionWindowTest, QueryTakesThreeTypedCoordinates) {
  LoadDem();
  // The answers are used in the order X, Y, Z. The blanks around the height must vanish from both
  // the value and its label.
  ui->inputs = {"1010", "1999.5", " 180.25 "};
  form().Set_3D_solution_Click();
  EXPECT_EQ(ui->prompts, (std::vector<std::string>{"X-value to be assigned", "Y-value to be assigned",
                                                   "Z-value to be assigned"}));
  EXPECT_EQ(ui->input_titles, std::vector<std::string>(3, "Set 3D solution to a given value"));
  EXPECT_EQ(ui->input_defaults, (std::vector<std::string>{"2515000.00", "6860000.00", "180.00"}));
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_TRUE(session().solution.SolutionValid);
  ExpectRecordOf(1010.0, 1999.5, 180.25, 151.25f);
  EXPECT_EQ(Labels(), (std::array<std::string, 3>{"1010", "1999.5", "180.25"}));
  EXPECT_EQ(Status(), "3D-value set succesfully");
  EXPECT_EQ(session().solution.CentringXYZ.X, 0.0);  // no centring
}

TEST_F(SolutionWindowTest, ACancelledOrUnreadableQueryChangesNothing) {
  SetEarlierPoint();
  session().solution.InitialApproxXYZ = {500.0, 600.0, 700.0};
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> answers;
    std::size_t boxes_shown;
  };
  // Each answer is checked before the next box opens, so the number of boxes tells where the
  // command gave up. An empty first answer ends it after one box, while 180,5 is refused only at
  // the third.
  const Case cases[] = {
      {"second box cancelled", {"2515000", std::nullopt}, 2},
      {"empty first answer", {""}, 1},
      {"decimal comma in the height", {"1", "2", "180,5"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui->messages.clear();
    ui->prompts.clear();
    ui->inputs.assign(c.answers.begin(), c.answers.end());
    form().Set_3D_solution_Click();
    EXPECT_EQ(ui->prompts.size(), c.boxes_shown);
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Cannot convert Input into a 3D-solution!"});
    ExpectEarlierPoint();
  }
}

// Item 1 is the plot number, items 2 and 3 are its position and item 7 is the height above ground.
// The solution height is ground plus that height: -99 + 1.5 = -97.5 without a model and 151.25 +
// 1.5 = 152.75 with it.
TEST_F(SolutionWindowTest, PlotLocationStandsOnTheGroundOfTheDem) {
  SetClientSize(1016, 619);
  AddImages(1);
  session().solution.SolutionValid = false;
  const std::filesystem::path file = root.Write("c/data/plot.txt", "105,1010,1999.5,0,0,0,1.5,0\r\n");

  // Without a DEM the ground is -99.
  ui->files.push_back(file);
  form().Set_3D_solution_to_a_new_plot_location_Click();
  EXPECT_EQ(session().solution.SolutionXYZ.Z, -97.5);

  LoadDem();
  // Differs from the model's 151.25 at the plot, so an unwanted record update would show.
  session().records.PointData.DtmZ = 140.0f;
  ui->files.push_back(file);
  form().Set_3D_solution_to_a_new_plot_location_Click();
  EXPECT_TRUE(ui->messages.empty());
  const session::Session& s = session();
  EXPECT_EQ(s.solution.PlotNumber, 105);
  EXPECT_EQ(s.solution.PlotLocation.PlotX, 1010.0);
  EXPECT_EQ(s.solution.PlotLocation.PlotY, 1999.5);
  EXPECT_EQ(s.solution.PlotLocation.PlotGroundZ, 151.25);
  EXPECT_EQ(s.solution.PlotLocation.PlotHeight, 1.5);
  EXPECT_EQ(s.solution.SolutionXYZ.X, 1010.0);
  EXPECT_EQ(s.solution.SolutionXYZ.Y, 1999.5);
  EXPECT_EQ(s.solution.SolutionXYZ.Z, 152.75);
  EXPECT_FALSE(s.solution.SolutionValid);       // unchanged
  EXPECT_EQ(s.records.PointData.DtmZ, 140.0f);  // no record update
  EXPECT_EQ(Labels(), (std::array<std::string, 3>{"1010", "1999.5", "152.75"}));
  EXPECT_EQ(s.solution.CentringXYZ.Z, 152.75);
  EXPECT_EQ(ui->dialog_titles.back(), "File with X (comma) Y (comma) Z ");
}

TEST_F(SolutionWindowTest, AnUnreadablePlotLocationChangesNothing) {
  SetEarlierPoint();
  session().solution.PlotNumber = 7;
  session().solution.PlotLocation = {1.0, 2.0, 3.0, 4.0};
  // The eighth item must be present too. Without it nothing is stored, although number, position
  // and height could all be read.
  ui->files.push_back(root.Write("c/data/plot.txt", "105,1010,1999.5,0,0,0,1.5\r\n"));  // seven items
  form().Set_3D_solution_to_a_new_plot_location_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("item 8"), std::string::npos) << ui->messages[0].text;
  ExpectEarlierPoint();
  EXPECT_EQ(session().solution.PlotNumber, 7);
  EXPECT_EQ(session().solution.PlotLocation.PlotHeight, 4.0);
}

TEST_F(SolutionWindowTest, StereoCursorOnceTheStereoWindowHasPlacedIt) {
  SetEarlierPoint();
  // No pair is open yet, so the cursor position does not count and the command only reports.
  form().Set_3D_solution_To_Stereo_Sol_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  ExpectEarlierPoint();

  LoadDem();
  session().stereo.StereoCursorXYZ = {1010.0, 1999.5, 171.5};
  session().stereo.PairOpen = true;
  form().Set_3D_solution_To_Stereo_Sol_Click();
  // The messages were not cleared in between, so a count of one means that the second run added
  // none.
  EXPECT_EQ(ui->messages.size(), 1u);
  EXPECT_TRUE(session().solution.SolutionValid);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 171.5);
  ExpectRecordOf(1010.0, 1999.5, 171.5, 151.25f);
  EXPECT_EQ(Labels(), (std::array<std::string, 3>{"1010", "1999.5", "171.5"}));
  EXPECT_EQ(Status(), "3D-value set succesfully");
}

// The vertical camera of the test images, 300 m over the ground at 150 m: camera x = 0.005 m
// is 10 m east of the projection centre at 150 m, and 5 m east at 300 m.
TEST_F(SolutionWindowTest, SinglePhotoIntersectsTheClickedRayWithTheTypedHeight) {
  SetClientSize(1016, 619);
  AddImages(2);
  LoadDem();
  session().view.LastImageClicked = 1;
  // Image i uses boxes 2i and 2i + 1 for its x and y, hence boxes 2 and 3 for the clicked image 1.
  form().Text1[2]->setText("0.005");
  form().Text1[3]->setText("-0.001");
  ui->inputs.push_back("150");
  form().Single_Photo_intersection_Click();
  EXPECT_EQ(ui->prompts.back(), "Using image n:o1. Give elevation Z in meters, will solve X&Y!");
  EXPECT_EQ(ui->input_defaults.back(), "");
  EXPECT_TRUE(ui->messages.empty());
  const session::Session& s = session();
  EXPECT_TRUE(s.solution.SolutionValid);
  EXPECT_NEAR(s.solution.SolutionXYZ.X, 1010.0, 1e-9);
  // In the plane at 150 m, 0.005 gives 10 m, so -0.001 gives -2 m and Y = 2000 - 2 = 1998. X and Y
  // are computed and need a tolerance, while Z is the typed value and must match exactly.
  EXPECT_NEAR(s.solution.SolutionXYZ.Y, 1998.0, 1e-9);
  EXPECT_EQ(s.solution.SolutionXYZ.Z, 150.0);
  EXPECT_EQ(Labels(), (std::array<std::string, 3>{"1010.00", "1998.00", "150.00"}));
  EXPECT_EQ(s.records.PointData.Z, 150.0);
  EXPECT_EQ(s.records.PointData.DtmZ, 150.0f);

  // At 300 m the plane is half as far below the camera, so both offsets halve to 5 m and -1 m. The
  // reference s shows the new values without being fetched again.
  ui->inputs.push_back("300");
  form().Single_Photo_intersection_Click();
  EXPECT_NEAR(s.solution.SolutionXYZ.X, 1005.0, 1e-9);
  EXPECT_NEAR(s.solution.SolutionXYZ.Y, 1999.0, 1e-9);
}

TEST_F(SolutionWindowTest, SinglePhotoFailuresChangeNothing) {
  AddImages(1);
  SetEarlierPoint();
  struct Case {
    const char* what;
    int clicked;
    const char* x;
    std::optional<std::string> z;
    const char* prompt_index;
  };
  // The height is asked for before the image index is checked, so even -1 and 3 appear in the
  // prompt. With one image loaded, 3 lies beyond the set. The four causes share one message.
  const Case cases[] = {
      {"no tile clicked yet", -1, "0.005", "150", "-1"},
      {"height cancelled", 0, "0.005", std::nullopt, "0"},
      {"observation box empty", 0, "", "150", "0"},
      {"clicked tile beyond the set", 3, "0.005", "150", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui->messages.clear();
    session().view.LastImageClicked = c.clicked;
    form().Text1[0]->setText(c.x);
    // The y box holds a valid number, so in the empty-box case x alone is at fault.
    form().Text1[1]->setText("0");
    ui->inputs.push_back(c.z);
    form().Single_Photo_intersection_Click();
    EXPECT_EQ(ui->prompts.back(), "Using image n:o" + std::string(c.prompt_index) +
                                      ". Give elevation Z in meters, will solve X&Y!");
    EXPECT_EQ(ui->MessageTexts(),
              std::vector<std::string>{"An error occurred in trying to solve X,Y from given Z,x,y!"});
    ExpectEarlierPoint();
  }
}

}  // namespace
}  // namespace quorv::shell
