// The crown commands in the main window over a small 2006 tile written into the temporary root:
// the local crown match through the library's solver into the point record and its two files,
// the allometry run's question, and the crown extraction's caption.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/least_squares_files.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "laser/als_records.h"
#include "laser/crown_commands.h"
#include "laser/crown_intersection.h"
#include "photogrammetry/lk_tree.h"
#include "photogrammetry/point_data.h"
#include "support/raster_files.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

// A tree 20 m tall on flat ground at 100 m in the middle of 2006 tile 064_067, its crown on the
// envelope 0.08 L sin(4d/L)^0.8 + 0.3: its top on the axis and an echo every 0.1 m down to 7.9 m.
constexpr double kX = 2516450.0;
constexpr double kY = 6856750.0;
constexpr double kL = 20.0;

double Radius(double d) { return 0.08 * kL * std::pow(std::sin(4.0 * d / kL), 0.8) + 0.3; }

class CrownWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    root.Write("c/data/als2006_path.hdr", "\"d:\\l2006\\\"\r\n");
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += std::to_string(k) + ",100,200\r\n";
    root.Write("c/data/JetColorMAP.csv", ramp);
    std::vector<laser::AlsPulseRecord> pulses(80);
    for (std::size_t k = 0; k < pulses.size(); ++k) {
      const double d = 0.1 * static_cast<double>(k);
      const double angle = 2.399963 * static_cast<double>(k);
      pulses[k].EchoCount = 1;
      const double r = k == 0 ? 0.0 : Radius(d);  // the top on the axis
      pulses[k].Echoes[0] = {kX + r * std::cos(angle), kY + r * std::sin(angle), 100.0 + kL - d};
    }
    root.Write("d/l2006/064_067.bin", laser::EncodeAlsTile(pulses));
    const std::filesystem::path dem =
        test::WriteRasterModel("dem", 10, 10, "2516405", "6856710", "10", std::vector<float>(100, 100.0f));
    heightmodels::InstallRasterDem(session().height_models, heightmodels::ReadRasterModel(dem, 0.0f));
    SetSolution(kX, kY, 100.0 + kL);
  }
  std::string ReadFile(std::string_view program_path) {
    const common::ProgramFileText text = common::ReadProgramFile(program_path);
    return text.content.value_or("");
  }
};

TEST_F(CrownWindowTest, MatchLocalCrownRecordsTheFittedTree) {
  // Without a species nothing is recorded.
  form().MenuAction("Match_Local_Crown")->trigger();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Species unresolved"});
  EXPECT_FALSE(session().modes.trees.CrownModelDone);

  ui->messages.clear();
  form().Check2[0]->setChecked(true);
  form().MenuAction("Match_Local_Crown")->trigger();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
  const photogrammetry::PointDataRecord& p = session().records.PointData;
  EXPECT_EQ(p.Species, 1);
  EXPECT_EQ(p.ObservationNumber, 1);
  EXPECT_FLOAT_EQ(p.TreeHeight, 20.0f);
  EXPECT_FLOAT_EQ(p.DtmZ, 100.0f);
  // Dcrm within 10 % of the true envelope's 2 r(0.4 L); the laser height is the highest crown
  // echo below the top, 0.1 m under it.
  EXPECT_NEAR(p.CrownValue2, 2.0 * Radius(0.4 * kL), 0.2 * Radius(0.4 * kL));
  EXPECT_NEAR(p.CrownValue3, kL - 0.1, 1e-4);
  EXPECT_TRUE(session().modes.trees.CrownModelDone);
  EXPECT_EQ(Status().rfind("Dcrm: ", 0), 0u) << Status();
  EXPECT_NE(Status().find(" Foto-h: 20.0 m"), std::string::npos) << Status();
  EXPECT_EQ(form().Label10->font().pointSize(), 8);
  const std::string measures = ReadFile(laser::kTestMeasuresFile);
  EXPECT_EQ(measures.size() > 112 ? measures.substr(112, 8) : "", " 2516450");
  EXPECT_EQ(std::count(measures.begin(), measures.end(), '\n'), 1);
}

// A damaged tile is named after the match, which uses its whole records.
TEST_F(CrownWindowTest, MatchLocalCrownNamesADamagedTile) {
  const std::string tile = test::TempRoot::Read(root.Path() / "d" / "l2006" / "064_067.bin");
  root.Write("d/l2006/064_067.bin", tile.substr(0, tile.size() - 10));  // the last pulse cut short
  form().Check2[0]->setChecked(true);
  form().MenuAction("Match_Local_Crown")->trigger();
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{laser::DamagedTilesMessage({"d:\\l2006\\064_067.bin"})});
  EXPECT_TRUE(session().modes.trees.CrownModelDone);
}

// A failed solve (here: the solver's hand-over cannot be written) records nothing: the point
// record, the crown flag and both result files stay as they were.
TEST_F(CrownWindowTest, ASolverFailureInTheMatchChangesNothing) {
  root.Write("c/data/parameters.txt", "earlier parameters\r\n");
  root.Write("c/data/testmeasures.txt", "earlier measures\r\n");
  photogrammetry::PointDataRecord& p = session().records.PointData;
  p.X = 1.5;
  p.TreeHeight = 7.0f;
  p.CrownValue2 = 3.0f;
  p.ObservationNumber = 4;
  const std::string before = photogrammetry::FormatLkTreeLine(p);
  // A folder that is not empty in the design file's place.
  std::filesystem::create_directories(common::MapPath(common::kLsDesignFile) / "kept");
  form().Check2[0]->setChecked(true);
  form().MenuAction("Match_Local_Crown")->trigger();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{std::string(laser::kSolverFailed)});
  EXPECT_EQ(photogrammetry::FormatLkTreeLine(p), before);
  EXPECT_EQ(p.Species, 0);
  EXPECT_FALSE(session().modes.trees.CrownModelDone);
  EXPECT_EQ(ReadFile(laser::kCrownParametersFile), "earlier parameters\r\n");
  EXPECT_EQ(ReadFile(laser::kTestMeasuresFile), "earlier measures\r\n");
}

TEST_F(CrownWindowTest, TheAllometryRunAsksBeforeItFits) {
  // Its item is greyed in the menu, as designed; the handler runs when called.
  EXPECT_FALSE(form().MenuAction("Image_Lidar_Allometry_Algorithm")->isEnabled());
  ui->answers.push_back(common::MessageAnswer::Ok);  // the density message
  ui->answers.push_back(common::MessageAnswer::No);
  form().Image_Lidar_Allometry_Algorithm_Click();
  ASSERT_EQ(ui->MessageTexts().size(), 2u);
  EXPECT_EQ(ui->messages[0].text, "Lidar density 0.008 pulses per m2 = 16.56 Kbytes");
  EXPECT_EQ(ui->messages[1].text, laser::kStartCrownFitting);
  EXPECT_EQ(ui->messages[1].buttons, common::MessageButtons::YesNo);
  const std::string before = Status();

  ui->messages.clear();
  ui->answers.push_back(common::MessageAnswer::Ok);  // the density message
  ui->answers.push_back(common::MessageAnswer::Yes);
  form().Image_Lidar_Allometry_Algorithm_Click();
  EXPECT_EQ(ui->MessageTexts().size(), 2u);
  EXPECT_EQ(Status().rfind("Done Fitting, iterations: ", 0), 0u) << Status();
  EXPECT_NE(Status(), before);
}

TEST_F(CrownWindowTest, CrownIntersectionShowsTheTreeNumberAndWhatItSkipped) {
  root.Write("c/data/Exotics/Exotics.csv", "2516450,6856750,120,100,1,4\r\n2516900,6856750,120,100,1,4\r\n");
  form().MenuAction("Crown_Intersection_For_LiDAR")->trigger();
  EXPECT_EQ(form().windowTitle().toStdString(), "2");
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"1 of 2 trees had no laser data: the tree of record 2"});
  EXPECT_FALSE(ReadFile(laser::kExoticsOutputFile).empty());
}

}  // namespace
}  // namespace quorv::shell
