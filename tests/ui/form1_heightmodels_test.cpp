// The raster height models in the main window: loading the DEM and the CHM through the file
// dialog, and the two raster queries at the 3D solution drawn into the views.
#include <gtest/gtest.h>
#include <QAction>
#include <QColor>
#include <QFont>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "heightmodels/raster_model.h"
#include "support/raster_files.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::GridBytes;

const QColor kRed(255, 0, 0);
const QColor kGreen(100, 255, 0);
const QColor kGrey(225, 225, 225);

class HeightModelWindowTest : public test::WindowFixture {
 protected:
  // A model of `columns` x `rows` cells of 1 m, column 0 centred on x0, row 0 (the southern
  // one) ending in the north at y0, every cell holding `value`; returns the header.
  std::filesystem::path WriteModel(const std::string& name, int columns, int rows, double x0, double y0,
                                   float value, const std::string& grid_text = "") {
    root.Write("c/data/models/" + name + ".raw",
               GridBytes(std::vector<float>(static_cast<std::size_t>(columns * rows), value)));
    return root.Write("c/data/models/" + name + ".hdr",
                      std::to_string(columns) + "\n" + std::to_string(rows) + "\n" + test::Number(x0) + "\n" +
                          test::Number(y0) + "\n1\n-9999\n" +
                          (grid_text.empty() ? "c:\\data\\models\\" + name + ".raw" : grid_text) + "\n");
  }

  // Loads a DEM through the menu command, answering the question with `offset`.
  void LoadDem(const std::filesystem::path& header, const std::string& offset = "0.00") {
    ui->files.push_back(header);
    ui->inputs.push_back(offset);
    form().MenuAction("Add_height_Model")->trigger();
  }
  void LoadChm(const std::filesystem::path& header) {
    ui->files.push_back(header);
    form().MenuAction("Add_Raster_CHM")->trigger();
  }

  double DemZ(double x, double y) { return heightmodels::GetRasterDemZ(session().height_models, x, y); }
  double ChmZ(double x, double y) { return heightmodels::GetRasterChmZ(session().height_models, x, y); }

  QColor Drawn(int i, int x, int y) {
    return form().Picture1[static_cast<std::size_t>(i)]->Overlay().pixelColor(x, y);
  }
};

TEST_F(HeightModelWindowTest, DemLoadsWithTheTypedOffset) {
  LoadDem(WriteModel("dem", 20, 20, 1000, 1990, 150.0f), "1.5");
  EXPECT_EQ(ui->dialog_titles, std::vector<std::string>{"Header file for a height model"});
  ASSERT_EQ(ui->prompts, std::vector<std::string>{"What value to add to each cell Z?"});
  EXPECT_EQ(ui->input_titles, std::vector<std::string>{"Query"});
  EXPECT_EQ(ui->input_defaults, std::vector<std::string>{"0.00"});
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(Status(), " DEM read succesfully");
  EXPECT_TRUE(session().height_models.RasterDemLoaded);
  EXPECT_EQ(DemZ(1010.0, 2000.0), 151.5);
  EXPECT_EQ(DemZ(1030.0, 2000.0), 0.0);
  EXPECT_EQ(form().windowTitle(), kForm1Caption);  // the DEM load leaves the caption alone
  EXPECT_EQ(ui->wait_depth, 0);
}

TEST_F(HeightModelWindowTest, CancelledDialogsEndSilently) {
  form().Label10->setText("before");
  form().MenuAction("Add_height_Model")->trigger();
  form().MenuAction("Add_Raster_CHM")->trigger();
  EXPECT_EQ(ui->dialog_titles.size(), 2u);
  EXPECT_TRUE(ui->prompts.empty());
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(Status(), "before");
  EXPECT_EQ(form().windowTitle(), kForm1Caption);
  EXPECT_FALSE(session().height_models.RasterDemLoaded);
}

// Every failing DEM load shows the fixed message with its reason, says so in the status label
// and leaves the DEM loaded before exactly as it was.
TEST_F(HeightModelWindowTest, FailedDemLoadsKeepTheModelInUse) {
  LoadDem(WriteModel("good", 20, 20, 1000, 1990, 150.0f));
  ASSERT_EQ(DemZ(1010.0, 2000.0), 150.0);
  const std::filesystem::path bad_header =
      root.Write("c/data/models/bad.hdr", "20\n20\n1000\n1990\none\n0\nx\n");
  WriteModel("short", 20, 20, 1000, 1990, 99.0f);
  root.Write("c/data/models/short.raw", GridBytes(std::vector<float>(399, 99.0f)));  // one cell short

  struct Case {
    const char* what;
    std::filesystem::path header;
    std::optional<std::string> answer;
    bool asked;
  };
  const Case cases[] = {
      {"header item not a number", bad_header, "0", false},
      {"header file missing", root.Path() / "c/data/models/none.hdr", "0", false},
      {"answer not a number", WriteModel("other", 5, 5, 1000, 1990, 99.0f), "1,5", true},
      {"question cancelled", WriteModel("other", 5, 5, 1000, 1990, 99.0f), std::nullopt, true},
      {"grid file shorter than its header says", root.Path() / "c/data/models/short.hdr", "0", true},
      {"grid file missing", WriteModel("nogrid", 5, 5, 1000, 1990, 99.0f, "c:\\data\\models\\gone.raw"), "0",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui->messages.clear();
    ui->prompts.clear();
    ui->files.push_back(c.header);
    ui->inputs.push_back(c.answer);
    form().MenuAction("Add_height_Model")->trigger();
    if (!c.asked) ui->inputs.clear();
    EXPECT_EQ(ui->prompts.size(), c.asked ? 1u : 0u);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text.rfind("An error occurred, resuming", 0), 0u) << ui->messages[0].text;
    EXPECT_GT(ui->messages[0].text.size(), std::string("An error occurred, resuming").size());
    EXPECT_EQ(Status(), " DEM read unsuccesfully");
    EXPECT_TRUE(session().height_models.RasterDemLoaded);
    EXPECT_EQ(session().height_models.RasterDemHeader.Ncols, 20.0);
    EXPECT_EQ(DemZ(1010.0, 2000.0), 150.0);
    EXPECT_EQ(ui->wait_depth, 0);
  }
}

TEST_F(HeightModelWindowTest, ChmLoadSetsTheCaptionToItsHeader) {
  const std::filesystem::path header = WriteModel("chm", 20, 20, 1000, 1990, 165.0f);
  LoadChm(header);
  EXPECT_TRUE(ui->prompts.empty());  // no question for the canopy model
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(Status(), " Raster CHM read succesfully");
  EXPECT_EQ(form().windowTitle().toStdString(), header.string());
  EXPECT_EQ(ChmZ(1010.0, 2000.0), 165.0);
  EXPECT_FALSE(session().height_models.RasterDemLoaded);

  // A failed load: the caption names the file that was tried, the canopy model stays.
  root.Write("c/data/models/chm2.raw", GridBytes({1.0f}));
  const std::filesystem::path bad = root.Write("c/data/models/chm2.hdr", "2\n2\n0\n0\n1\n0\nchm2.raw\n");
  LoadChm(bad);
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text.rfind("An error occurred, resuming", 0), 0u);
  EXPECT_EQ(Status(), " RASTER CHM read unsuccesfully");
  EXPECT_EQ(form().windowTitle().toStdString(), bad.string());
  EXPECT_EQ(ChmZ(1010.0, 2000.0), 165.0);
}

TEST_F(HeightModelWindowTest, QueriesNeedASolution) {
  SetClientSize(1016, 619);
  AddImages(1);
  LoadDem(WriteModel("dem", 20, 20, 1000, 1990, 150.0f));
  form().Label10->setText("before");
  session().solution.SolutionXYZ = {1010.0, 2000.0, 170.0};
  form().MenuAction("Get_elevation")->trigger();
  form().MenuAction("Get_Raster_CHM_Elevation")->trigger();
  EXPECT_EQ(Status(), "before");
  EXPECT_TRUE(form().Picture1[0]->Overlay().isNull());
}

// The vertical camera of the test images: a ground point dx metres east of the projection
// centre at height Z lies 1500 dx / (450 - Z) pixels east of raw column 300, on raw row 299
// when it is as far north as the camera. The first view shows raw column 31 and row 11 at
// its top-left corner at zoom 1.
TEST_F(HeightModelWindowTest, DemQueryMarksSolutionGroundAndStaffInEveryView) {
  SetClientSize(1016, 619);
  AddImages(2);
  LoadDem(WriteModel("dem", 20, 20, 1000, 1990, 150.0f));
  session().solution.SolutionXYZ = {1010.0, 2000.0, 170.0};
  session().solution.SolutionValid = true;
  form().MenuAction("Get_elevation")->trigger();

  EXPECT_EQ(Status(), "Ground: 150.00 m Difference: 20.00 m");
  EXPECT_TRUE(form().Label10->font().bold());
  EXPECT_EQ(form().Label10->font().pointSizeF(), 10.0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const int y = 299 - Tile(i).FirstRow;
    const int ground_x = 300 + 50 - Tile(i).FirstColumn;  // 10 m at 150 m
    const int solution_x =
        static_cast<int>(std::lround(300 + 15000.0 / 280.0)) - Tile(i).FirstColumn;  // at 170 m
    ASSERT_EQ(solution_x - ground_x, 4);
    // The squares off the line through both points keep their colours.
    EXPECT_EQ(Drawn(i, solution_x + 2, y + 2), kGreen);
    EXPECT_EQ(Drawn(i, solution_x + 2, y - 2), kGreen);
    EXPECT_EQ(Drawn(i, ground_x - 2, y + 2), kRed);
    EXPECT_EQ(Drawn(i, ground_x - 2, y - 2), kRed);
    // The line and the staff between them, over the squares' centres.
    for (int x = ground_x; x <= solution_x; ++x) EXPECT_EQ(Drawn(i, x, y), kGrey) << x;
    EXPECT_EQ(Drawn(i, ground_x - 3, y).alpha(), 0);
    EXPECT_EQ(Drawn(i, solution_x + 3, y).alpha(), 0);
  }
}

TEST_F(HeightModelWindowTest, DemQueryWithoutADemShowsTheSentinel) {
  session().solution.SolutionXYZ = {1010.0, 2000.0, 170.0};
  session().solution.SolutionValid = true;
  form().MenuAction("Get_elevation")->trigger();  // no images either: only the label
  EXPECT_EQ(Status(), "Ground: -99.00 m Difference: 269.00 m");
  session().solution.SolutionXYZ.Z = 5000.0;
  form().Get_elevation_Click();
  EXPECT_EQ(Status(), "Ground: -99.00 m Difference: 5099.00 m (height staff cut at 10001 steps)");
}

TEST_F(HeightModelWindowTest, ChmQueryMarksTheCanopyPoint) {
  SetClientSize(1016, 619);
  AddImages(1);
  LoadChm(WriteModel("chm", 20, 20, 1000, 1990, 160.0f));
  session().solution.SolutionXYZ = {1010.0, 2000.0, 170.0};
  session().solution.SolutionValid = true;
  const QFont font_before = form().Label10->font();
  form().MenuAction("Get_Raster_CHM_Elevation")->trigger();
  EXPECT_EQ(Status(), "Ground: 160.00 m Difference: 10.00 m");
  EXPECT_EQ(form().Label10->font(), font_before);

  const int y = 299 - Tile(0).FirstRow;
  const int canopy_x = static_cast<int>(std::lround(300 + 15000.0 / 290.0)) - Tile(0).FirstColumn;
  const int solution_x = static_cast<int>(std::lround(300 + 15000.0 / 280.0)) - Tile(0).FirstColumn;
  EXPECT_EQ(Drawn(0, canopy_x - 1, y - 1), kRed);
  EXPECT_EQ(Drawn(0, canopy_x - 1, y + 1), kRed);
  EXPECT_EQ(Drawn(0, canopy_x - 2, y).alpha(), 0);  // 3 x 3, not 5 x 5
  for (int x = canopy_x; x <= solution_x; ++x) EXPECT_EQ(Drawn(0, x, y), kGrey) << x;
  EXPECT_EQ(Drawn(0, solution_x + 1, y + 1).alpha(), 0);  // no square at the solution
}

}  // namespace
}  // namespace quorv::shell
