// The TIN height models in the main window: the loads through the file dialogs, the three TIN
// queries drawn into the views, the point files, the DEM test plot and the rasters made from the
// TINs.
#include <gtest/gtest.h>
#include <QAction>
#include <QColor>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "heightmodels/raster_model.h"
#include "heightmodels/tin_lookup.h"
#include "support/raster_files.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

const QColor kRed(255, 0, 0);
const QColor kTinGreen(10, 255, 0);
const QColor kGrey(225, 225, 225);
const QColor kYellow(255, 255, 0);

// Four nodes around the test images' ground point (1010, 2000): two triangles at 150 m; in the
// canopy slot the nodes are 30 m high (30.3 as loaded).
constexpr const char* kNodes = "1000,1990,150\r\n1020,1990,150\r\n1020,2010,150\r\n1000,2010,150\r\n";
constexpr const char* kCanopyNodes = "1000,1990,30\r\n1020,1990,30\r\n1020,2010,30\r\n1000,2010,30\r\n";
constexpr const char* kTriangles = "0,1,2\r\n0,2,3\r\n";

class TinWindowTest : public test::WindowFixture {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    return root.Write("c/data/tins/" + name, text);
  }
  // Loads a slot through its menu command and the two scripted dialogs.
  void Load(const char* item, const std::filesystem::path& nodes, const std::filesystem::path& triangles) {
    ui->files.push_back(nodes);
    ui->files.push_back(triangles);
    form().MenuAction(item)->trigger();
  }
  void LoadDem() { Load("Add_Tin", Write("dem.nod", kNodes), Write("dem.tri", kTriangles)); }
  void LoadChm() { Load("Add_Tin_CHM", Write("chm.nod", kCanopyNodes), Write("dem.tri", kTriangles)); }

  double DemZ(double x, double y) {
    std::int32_t hint = 0;
    return heightmodels::GetTinDemZ(session().tin_models, x, y, hint);
  }
  double ChmZ(double x, double y) {
    std::int32_t hint = 0;
    return heightmodels::GetTinChmZ(session().tin_models, x, y, hint);
  }
  QColor Drawn(int i, int x, int y) {
    return form().Picture1[static_cast<std::size_t>(i)]->Overlay().pixelColor(x, y);
  }
  std::string Read(const std::string& relative) { return test::TempRoot::Read(root.Path() / relative); }
  void SetSolution(double x, double y, double z) {
    session().solution.SolutionXYZ = {x, y, z};
    session().solution.SolutionValid = true;
  }
};

TEST_F(TinWindowTest, BothSlotsLoadThroughTheNodeAndTriangleDialogs) {
  LoadDem();
  EXPECT_EQ(ui->dialog_titles, (std::vector<std::string>{"File with node x,y,z", "File with Triangle ids"}));
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(Status(), " TIN - DTM read succesfully");
  EXPECT_TRUE(session().tin_models.TinDemLoaded);
  EXPECT_EQ(session().tin_models.TinDemMinX, 1000.0);
  EXPECT_EQ(session().tin_models.TinDemMaxY, 2100.0);
  EXPECT_DOUBLE_EQ(DemZ(1010.0, 2000.0), 150.0);
  EXPECT_FALSE(session().tin_models.TinChmLoaded);

  LoadChm();
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(Status(), " TIN - CHM read succesfully");
  EXPECT_DOUBLE_EQ(ChmZ(1010.0, 2000.0), 30.3);
  EXPECT_EQ(session().tin_models.TinDemMinX, 1000.0);  // the canopy load has no extent
  EXPECT_EQ(ui->wait_depth, 0);
}

// A cancelled dialog ends the load silently; a file that cannot be used is named with its record
// in one message. The slot loaded before stays as it was in every case.
TEST_F(TinWindowTest, CancelledAndFailedLoadsKeepTheSlotInUse) {
  LoadDem();
  ASSERT_EQ(Status(), " TIN - DTM read succesfully");
  form().Label10->setText("before");
  const std::filesystem::path nodes = Write("good.nod", "0,0,5\r\n10,0,5\r\n0,10,5\r\n");
  const std::filesystem::path triangles = Write("good.tri", "0,1,2\r\n");
  struct Case {
    const char* what;
    std::vector<std::optional<std::filesystem::path>> files;
    std::string named;  // file and record the message names; empty: no message
  };
  const Case cases[] = {
      {"node dialog cancelled", {std::nullopt}, ""},
      {"triangle dialog cancelled", {nodes, std::nullopt}, ""},
      {"malformed node", {Write("bad.nod", "0,0,5\r\n10,x,5\r\n"), triangles}, "node 1 (Y)"},
      {"missing node file", {root.Path() / "c/data/tins/none.nod", triangles}, "none.nod"},
      {"empty triangle file", {nodes, Write("empty.tri", "")}, "empty.tri"},
      {"triangle naming a missing node", {nodes, Write("far.tri", "0,1,2\r\n0,1,3\r\n")}, "triangle 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui->messages.clear();
    for (const auto& file : c.files) ui->files.push_back(file);
    form().MenuAction("Add_Tin")->trigger();
    if (c.named.empty()) {
      EXPECT_TRUE(ui->messages.empty());
    } else {
      ASSERT_EQ(ui->messages.size(), 1u);
      EXPECT_NE(ui->messages[0].text.find(c.named), std::string::npos) << ui->messages[0].text;
    }
    EXPECT_EQ(Status(), "before");
    EXPECT_DOUBLE_EQ(DemZ(1010.0, 2000.0), 150.0);
    EXPECT_EQ(session().tin_models.TinDemMinX, 1000.0);
    EXPECT_EQ(ui->wait_depth, 0);
  }
}

TEST_F(TinWindowTest, OneMessageAfterTheStatusNamesTheCounts) {
  // A triangle on a line, and one west of X = 20.
  const std::filesystem::path nodes = Write("odd.nod", "0,0,5\r\n10,0,5\r\n0,10,5\r\n20,0,5\r\n");
  const std::filesystem::path triangles = Write("odd.tri", "0,1,2\r\n0,1,3\r\n");
  Load("Add_Tin", nodes, triangles);
  EXPECT_EQ(Status(), " TIN - DTM read succesfully");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"1 zero-area triangle (it never gives a height), "
                                                         "2 triangles with MinX < 20"});
  ui->messages.clear();
  Load("Add_Tin_CHM", nodes, triangles);
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"1 zero-area triangle (it never gives a height)"});
}

TEST_F(TinWindowTest, QueriesNeedASolution) {
  SetClientSize(1016, 619);
  AddImages(1);
  LoadDem();
  form().Label10->setText("before");
  session().solution.SolutionXYZ = {1010.0, 2000.0, 170.0};
  for (const char* item : {"Get_TIN_elevation", "Get_TIN_DTM_Opt", "Get_TIN_CHM_Elev"}) {
    SCOPED_TRACE(item);
    form().MenuAction(item)->trigger();
    EXPECT_EQ(Status(), "before");
    EXPECT_TRUE(form().Picture1[0]->Overlay().isNull());
  }
}

// The vertical camera of the test images: a ground point dx metres east of the projection centre
// at height Z lies 1500 dx / (450 - Z) pixels east of raw column 300, on raw row 299 when it is as
// far north as the camera.
TEST_F(TinWindowTest, TinDemQueryMarksGroundLineAndThenTheSolution) {
  SetClientSize(1016, 619);
  AddImages(1);
  LoadDem();
  SetSolution(1010.0, 2000.0, 170.0);
  form().MenuAction("Get_TIN_elevation")->trigger();
  EXPECT_EQ(Status(), "Ground: 150.00 m Difference: 20.00 m");
  const int y = 299 - Tile(0).FirstRow;
  const int ground_x = 350 - Tile(0).FirstColumn;
  const int solution_x = static_cast<int>(std::lround(300 + 15000.0 / 280.0)) - Tile(0).FirstColumn;
  EXPECT_EQ(Drawn(0, ground_x - 1, y - 1), kRed);
  EXPECT_EQ(Drawn(0, ground_x - 2, y - 1).alpha(), 0);  // 3 x 3
  EXPECT_EQ(Drawn(0, ground_x + 1, y), kGrey);
  // The solution's square is drawn last, over the line's end.
  EXPECT_EQ(Drawn(0, solution_x, y), kTinGreen);
  EXPECT_EQ(Drawn(0, solution_x + 1, y + 1), kTinGreen);

  // The binned query: the same ground, no square at the solution.
  form().Picture1[0]->Cls();
  form().MenuAction("Get_TIN_DTM_Opt")->trigger();
  EXPECT_EQ(Status(), "Ground: 150.00 m Difference: 20.00 m");
  EXPECT_EQ(Drawn(0, ground_x - 1, y - 1), kRed);
  EXPECT_EQ(Drawn(0, solution_x + 1, y + 1).alpha(), 0);

  // Outside the TIN: the sentinel, drawn like a height.
  SetSolution(5000.0, 2000.0, 170.0);
  form().MenuAction("Get_TIN_elevation")->trigger();
  EXPECT_EQ(Status(), "Ground: -99.00 m Difference: 269.00 m");
}

TEST_F(TinWindowTest, CanopyQueryDrawsPostsWhereTheRasterHasGround) {
  SetClientSize(1016, 619);
  AddImages(1);
  LoadChm();
  SetSolution(1010.0, 2000.0, 170.0);
  form().MenuAction("Get_TIN_CHM_Elev")->trigger();
  EXPECT_EQ(Status(), "Canopy: 30.30 m Difference: 139.70 m");
  EXPECT_TRUE(form().Picture1[0]->Overlay().isNull());  // no raster DEM: no post

  // A raster DEM of 150 m under the grid: posts from the ground up to the canopy (or down to 0).
  test::WriteRasterModel("dem", 200, 200, "910", "1900", "1", std::vector<float>(200 * 200, 150.0F));
  ui->files.push_back(common::MapPath("c:\\data\\dem.hdr"));
  ui->inputs.push_back("0");
  form().MenuAction("Add_height_Model")->trigger();
  form().MenuAction("Get_TIN_CHM_Elev")->trigger();
  const int y = 299 - Tile(0).FirstRow;
  const int canopy_x = static_cast<int>(std::lround(300 + 15000.0 / (450.0 - 30.3))) - Tile(0).FirstColumn;
  EXPECT_EQ(Drawn(0, canopy_x + 1, y + 1), kRed);
}

TEST_F(TinWindowTest, ResidualFileHoldsBothModelsBesideThePoints) {
  LoadDem();
  const std::filesystem::path points = Write("points.txt", "1010,2000,151.25\r\n5000,2000,7\r\n");
  ui->files.push_back(points);
  form().MenuAction("Get_Raster_and_TIN_Residuals")->trigger();
  EXPECT_EQ(ui->dialog_titles.back(), "File with X,Y,Z points");
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"Processed 2 points. Results in c:\\data\\dem_tin_res.txt"});
  EXPECT_EQ(Read("c/data/dem_tin_res.txt"),
            "1010.00,2000.00,151.25,-99.00,150.00\r\n5000.00,2000.00,7.00,-99.00,-99.00\r\n");

  // A malformed point file is named and the residual file stays as it was; an empty one empties it.
  ui->messages.clear();
  ui->files.push_back(Write("bad.txt", "1,2,3\r\n4,5\r\n"));
  form().MenuAction("Get_Raster_and_TIN_Residuals")->trigger();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("point 1 (Z)"), std::string::npos) << ui->messages[0].text;
  EXPECT_NE(Read("c/data/dem_tin_res.txt"), "");
  ui->messages.clear();
  ui->files.push_back(Write("none.txt", ""));
  form().MenuAction("Get_Raster_and_TIN_Residuals")->trigger();
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"Processed 0 points. Results in c:\\data\\dem_tin_res.txt"});
  EXPECT_EQ(Read("c/data/dem_tin_res.txt"), "");
}

TEST_F(TinWindowTest, VectorFilePointsGetTinHeightsAppendedEveryRun) {
  SetClientSize(1016, 619);
  AddImages(1);
  LoadDem();
  root.Write("c/data/vektorit/1926.txt", "1010,2000,140\r\n1030,2000,145\r\n");
  form().Get_TIN_for_Points_Click();  // greyed in the menu
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(form().Label2->text().toStdString(), "2");
  const std::string once = "1010.00,2000.00,150.00\r\n1030.00,2000.00,145.00\r\n";
  EXPECT_EQ(Read("c/data/vektorit/1926_Heights.txt"), once);
  // Yellow where the TIN gave the height (at 150 m), red where it did not (at 145 m); one pixel
  // left of the point.
  const int y = 299 - Tile(0).FirstRow;
  EXPECT_EQ(Drawn(0, 350 - 1 - Tile(0).FirstColumn, y), kYellow);
  const int miss_x = static_cast<int>(std::lround(300 + 1500.0 * 30.0 / 305.0)) - 1 - Tile(0).FirstColumn;
  EXPECT_EQ(Drawn(0, miss_x, y), kRed);

  form().Get_TIN_for_Points_Click();
  EXPECT_EQ(Read("c/data/vektorit/1926_Heights.txt"), once + once);
}

TEST_F(TinWindowTest, DemTestPlotNeedsARasterDem) {
  SetClientSize(1016, 619);
  AddImages(1);
  SetSolution(1010.0, 2000.0, 170.0);
  form().MenuAction("Test_DEM")->trigger();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Read raster DEM first"});
  EXPECT_TRUE(form().Picture1[0]->Overlay().isNull());
}

TEST_F(TinWindowTest, DemTestPlotDotsTheDemAndPrintsTheLegend) {
  SetClientSize(1016, 619);
  AddImages(1);
  std::string ramp;
  for (int k = 1; k <= 64; ++k) ramp += std::to_string(k) + ",100,200\r\n";
  root.Write("c/data/JetColorMAP.csv", ramp);
  // One height everywhere: every dot takes ramp entry 1.
  test::WriteRasterModel("dem", 200, 200, "910", "1900", "1", std::vector<float>(200 * 200, 150.0F));
  ui->files.push_back(common::MapPath("c:\\data\\dem.hdr"));
  ui->inputs.push_back("0");
  form().MenuAction("Add_height_Model")->trigger();
  SetSolution(1010.0, 2000.0, 170.0);
  form().MenuAction("Test_DEM")->trigger();
  EXPECT_TRUE(ui->messages.empty());
  // The node under the solution, dotted at (x - 1, y - 1) with width 2 at zoom 1.
  const int x = 350 - Tile(0).FirstColumn;
  const int y = 299 - Tile(0).FirstRow;
  EXPECT_EQ(Drawn(0, x - 1, y - 1), QColor(1, 100, 200));
  EXPECT_EQ(Drawn(0, x, y), QColor(1, 100, 200));
  EXPECT_EQ(form().Picture1[0]->FontSize(), 15);
  EXPECT_TRUE(form().Picture1[0]->FontBold());
  EXPECT_EQ(ui->wait_depth, 0);
}

TEST_F(TinWindowTest, SampledRastersAskFirstAndWriteLoadableModels) {
  LoadDem();
  // No: nothing is written.
  ui->answers.push_back(common::MessageAnswer::No);
  form().MenuAction("Create_raster_DEM_from_TIN_DEM")->trigger();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, "This routine requires access to source code, Continue?");
  EXPECT_EQ(ui->messages[0].buttons, common::MessageButtons::YesNo);
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "c/temp/tins/Varno_RasterDEM.hdr"));

  std::filesystem::create_directories(root.Path() / "c/temp/tins");
  std::filesystem::create_directories(root.Path() / "e/espoo");
  ui->messages.clear();
  ui->answers.push_back(common::MessageAnswer::Yes);
  form().MenuAction("Create_raster_DEM_from_TIN_DEM")->trigger();
  EXPECT_EQ(ui->MessageTexts(),
            (std::vector<std::string>{"This routine requires access to source code, Continue?",
                                      "Written 160 by 140 elevations"}));
  EXPECT_EQ(form().Label2->text().toStdString(), "Column 159 of 160");
  EXPECT_EQ(form().windowTitle().toStdString(), "159");
  EXPECT_EQ(std::filesystem::file_size(root.Path() / "c/temp/tins/Varno_RasterDEM.raw"), 160u * 140u * 4u);
  ui->files.push_back(root.Path() / "c/temp/tins/Varno_RasterDEM.hdr");
  ui->inputs.push_back("0");
  form().MenuAction("Add_height_Model")->trigger();
  EXPECT_EQ(heightmodels::GetRasterDemZ(session().height_models, 2516880.5, 6858340.5), -99.0);

  ui->messages.clear();
  ui->answers.push_back(common::MessageAnswer::Yes);
  form().Create_raster_CHM_from_TIN_CHM_Click();  // greyed in the menu
  EXPECT_EQ(ui->MessageTexts().back(), "Written 400 by 300 elevations");
  EXPECT_EQ(Read("e/espoo/AlueA_RasterCHM.hdr"),
            "400\r\n300\r\n368000.5\r\n6671500.5\r\n1\r\n-99\r\ne:\\espoo\\AlueA_RasterCHM.raw\r\n");
}

TEST_F(TinWindowTest, FastRasterThroughTheLibrary) {
  LoadDem();
  std::filesystem::create_directories(root.Path() / "c/temp");
  form().MenuAction("TIN2RASTER_Fast")->trigger();
  // The extent 1000 .. 1100 x 1900 .. 2100: 101 x 201 nodes; the square of the two triangles
  // holds the nodes X = 1000.998 .. 1019.998, Y = 1990.999 .. 2009.999, 20 x 20 of them, none on
  // the shared diagonal. Their heights (150 m) lie below the byte grid's 245 m.
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, "400 (bytes clamped: 400, nodes outside: 0, zero-area triangles: 0)");
  EXPECT_EQ(std::filesystem::file_size(root.Path() / "c/temp/test.raw"), 101u * 201u);
  const std::string heights = Read("c/temp/kelmio.raw");
  ASSERT_EQ(heights.size(), 101u * 201u * 4u);
  float z = 0.0F;
  std::memcpy(&z, heights.data() + 4 * ((91 - 1) * 101 + 1 - 1), sizeof z);  // col 1, row 91
  EXPECT_EQ(z, 150.0F);
  EXPECT_EQ(form().windowTitle().toStdString(), "1");
}

}  // namespace
}  // namespace quorv::shell
