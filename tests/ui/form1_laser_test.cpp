// The laser commands of the main window on small tiles: the three echo overlays drawn into a
// tile, the 2007 block as text, the density map, the printout and the disabled commands. The
// colour ramp's entry k is the colour (k, 100, 200), so a dot's colour tells its entry.
#include <gtest/gtest.h>
#include <QAction>
#include <QColor>
#include <QLabel>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "laser/als_records.h"
#include "overlay/tile_mapping.h"
#include "support/raster_files.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using laser::AlsPulseRecord;

// The solution: the middle of 2006/2007 tile 064_067 and of 2004 tile 024_017.
constexpr double kXs = 2516450.0;
constexpr double kYs = 6856750.0;

QColor Entry(int k) { return {k, 100, 200}; }

AlsPulseRecord OneEcho(double x, double y, double z, std::int16_t intensity, double range) {
  AlsPulseRecord p;
  p.EchoCount = 1;
  p.Echoes[3] = {x, y, z};
  p.Intensities[3] = intensity;
  p.Ranges[3] = range;
  p.SensorXYZ = {kXs, kYs, 2000.0};
  p.Gain = 128;
  return p;
}

class LaserWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    SetOneImageClient();
    AddImageAt(11, kXs, kYs);
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += std::to_string(k) + ",100,200\r\n";
    root.Write("c/data/JetColorMAP.csv", ramp);
    root.Write("c/data/als2004_path.hdr", "\"d:\\l2004\\\"\r\n");
    root.Write("c/data/als2006_path.hdr", "\"d:\\l2006\\\"\r\n");
    root.Write("c/data/als2007_path.hdr", "\"d:\\l2007\\\"\r\n");
    SetSolution(kXs, kYs, test::kGroundZ);
    ui->messages.clear();
  }

  // A DEM of 10 m cells at the test image's ground height over the solution's tile.
  void LoadDem() {
    LoadDemFromMenu(test::WriteRasterModel("dem", 10, 25, "2516405", "6856710", "10",
                                           std::vector<float>(10 * 25, static_cast<float>(test::kGroundZ))));
    ASSERT_TRUE(session().height_models.RasterDemLoaded);
    ui->messages.clear();
  }

  void Run(const char* item) { form().MenuAction(item)->trigger(); }

  // The colour drawn at a ground point's dot in tile 0 (one pixel up and left of its projection).
  QColor DotColour(double x, double y, double z) {
    const std::optional<photogrammetry::XyRecord> at = overlay::TilePositionOfGround(
        session().images, session().view.TileRecords, 0, photogrammetry::XyzRecord{x, y, z});
    if (!at) return {};
    return form().Picture1[0]->Overlay().pixelColor(static_cast<int>(std::lround(at->X - 1.0)),
                                                    static_cast<int>(std::lround(at->Y - 1.0)));
  }
  bool TileClean() { return form().Picture1[0]->Image() == Picture(0); }
};

TEST_F(LaserWindowTest, EachOverlayDrawsTheSolutionTilesEchoInItsCampaignsColour) {
  LoadDem();
  const double x = kXs + 2.0;
  const double y = kYs + 3.0;
  // 2006: v = 100 (R = 840), k = [255 * 98 / 248] = 101, entry 25.
  root.Write(
      "d/l2006/064_067.bin",
      laser::EncodeAlsTile(std::vector<AlsPulseRecord>{OneEcho(x, y, test::kGroundZ + 10.0, 100, 840.0)}));
  // 2007: v = [100 + 0.045 * 100 * (127.5 - 128)] = 98, k = [255 * 68 / 90] = 193, entry 48.
  root.Write(
      "d/l2007/064_067.bin",
      laser::EncodeAlsTile(std::vector<AlsPulseRecord>{OneEcho(x, y, test::kGroundZ + 10.0, 100, 780.0)}));
  // 2004: h = 0.5 + 0.18 above the model, k = [255 * 0.88 / 1.2] = 187, entry 47.
  laser::Als2004PulseRecord p2004;
  p2004.EchoB = {kXs + 0.3, kYs + 0.4, static_cast<float>(test::kGroundZ + 0.5)};
  root.Write("d/l2004/024_017.bin", laser::EncodeAls2004Tile(std::vector<laser::Als2004PulseRecord>{p2004}));
  struct Case {
    const char* item;
    double x, y, z;
    int entry;
    int width;
  };
  const Case cases[] = {
      {"Print_ALS_near_solution", x, y, test::kGroundZ + 10.0, 25, 3},
      {"Plot_ALS_2007", x, y, test::kGroundZ + 10.0, 48, 3},
      {"plot_als_bin_file", kXs + 0.3, kYs + 0.4, test::kGroundZ + 0.68, 47, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    form().Picture1[0]->Cls();
    Run(c.item);
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(DotColour(c.x, c.y, c.z), Entry(c.entry));
    EXPECT_EQ(form().Picture1[0]->DrawWidth(), c.width);
  }
  EXPECT_EQ(form().Picture1[0]->ForeColor(), QColor(255, 255, 0));  // the 2004 overlay's settings
  EXPECT_EQ(form().windowTitle(), kForm1Caption);
  EXPECT_EQ(ui->wait_depth, 0);
}

TEST_F(LaserWindowTest, RefusedOrUnreadableOverlaysDrawNothingAndSayWhy) {
  root.Write("d/l2006/064_067.bin",
             laser::EncodeAlsTile(std::vector<AlsPulseRecord>{OneEcho(kXs, kYs, 160.0, 100, 840.0)}));
  struct Case {
    const char* name;
    const char* item;
    const char* removed;  // a file below the root taken away first, or nullptr
    std::string message;  // a part of the one message shown
  };
  const Case cases[] = {
      {"2004 without a DEM", "plot_als_bin_file", nullptr, "Read raster DEM first"},
      {"2007 without a DEM", "Plot_ALS_2007", nullptr, "Read raster DEM first"},
      {"2006 without its path header", "Print_ALS_near_solution", "c/data/als2006_path.hdr",
       "als2006_path.hdr"},
      {"2006 without the ramp", "Print_ALS_near_solution", "c/data/JetColorMAP.csv", "JetColorMAP.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->messages.clear();
    if (c.removed) std::filesystem::remove(root.Path() / c.removed);
    Run(c.item);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_NE(ui->messages[0].text.find(c.message), std::string::npos) << ui->messages[0].text;
    EXPECT_TRUE(TileClean());
  }
}

TEST_F(LaserWindowTest, ADamagedTileIsNamedAfterItsWholeRecordsAreDrawn) {
  const std::vector<AlsPulseRecord> pulses = {OneEcho(kXs + 2.0, kYs + 3.0, 160.0, 100, 840.0)};
  std::string bytes = laser::EncodeAlsTile(pulses, 3);  // claims three pulses, holds one
  bytes += std::string(100, '\0');
  root.Write("d/l2006/064_067.bin", bytes);
  Run("Print_ALS_near_solution");
  EXPECT_EQ(DotColour(kXs + 2.0, kYs + 3.0, 160.0), Entry(25));
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("d:\\l2006\\064_067.bin"), std::string::npos) << ui->messages[0].text;
}

TEST_F(LaserWindowTest, TheExportWritesTheBlockShowingEachTileInTheCaption) {
  Run("Print_ALS_in_ASCII");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Read raster DEM first"});
  const std::filesystem::path out =
      common::MapPath("D:\\Metsamannut_2516400_2517500_6856700_6858100_ALS_2007.txt");
  EXPECT_FALSE(std::filesystem::exists(out));

  LoadDem();
  AlsPulseRecord empty_slot = OneEcho(kXs + 1.0, kYs + 2.0, 163.456, 7, 780.0);
  empty_slot.EchoCount = 2;  // its second echo, slot 2, holds no position (and no range)
  empty_slot.AuxInteger = 42;
  root.Write("d/l2007/064_067.bin", laser::EncodeAlsTile(std::vector<AlsPulseRecord>{empty_slot}));
  Run("Print_ALS_in_ASCII");
  EXPECT_EQ(test::TempRoot::Read(out), "2516451.00 6856752.00 163.46 13.46 007 1 42 1 \r\n");
  EXPECT_EQ(form().windowTitle(), "d:\\l2007\\064_067.bin");
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("1 echo(es) without a usable position or range"), std::string::npos)
      << ui->messages[0].text;
  EXPECT_EQ(ui->wait_depth, 0);
}

TEST_F(LaserWindowTest, TheDensityMapColoursTheTilesCellsAndIsWrittenWhole) {
  // 5000 pulses in all (d = 0.5, k = 6): entry 2. A tile of no pulses alone: entry 1.
  root.Write("d/l2006/000_000.bin", laser::EncodeAlsTile(std::vector<AlsPulseRecord>(2000)));
  root.Write("d/l2007/000_000.bin", laser::EncodeAlsTile(std::vector<AlsPulseRecord>(3000)));
  root.Write("d/l2007/001_002.bin", laser::EncodeAlsTile(std::vector<AlsPulseRecord>{}));
  Run("Make_Lidar_Intensity_Map");
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
  const std::string map = test::TempRoot::Read(common::MapPath("c:\\temp\\LiDMap.raw"));
  ASSERT_EQ(map.size(), 240000u);
  const auto cell = [&map](int column, int row) {
    const std::size_t at = (static_cast<std::size_t>(row) * 200 + static_cast<std::size_t>(column)) * 3;
    return QColor(static_cast<std::uint8_t>(map[at]), static_cast<std::uint8_t>(map[at + 1]),
                  static_cast<std::uint8_t>(map[at + 2]));
  };
  EXPECT_EQ(cell(0, 0), Entry(2));
  EXPECT_EQ(cell(1, 2), Entry(1));
  EXPECT_EQ(cell(2, 1), QColor(0, 0, 0));
  EXPECT_EQ(form().windowTitle(), "");  // the names at the last position: no tile there
}

TEST_F(LaserWindowTest, ThePrintoutAndTheDisabledCommandsChangeNothing) {
  root.Write("d/l2006/064_067.bin",
             laser::EncodeAlsTile(std::vector<AlsPulseRecord>{OneEcho(kXs, kYs, 160.0, 100, 840.0)}));
  form().Label10->setText("before");
  Run("Plot_Lidar_pdf");
  SetSolution(kXs + 1000.0, kYs, 0.0);  // a tile that does not exist
  Run("Plot_Lidar_pdf");
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_TRUE(TileClean());
  EXPECT_EQ(Status(), "before");
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "d/l2006/074_067.bin"));

  EXPECT_FALSE(form().MenuAction("Find_Trees_Based_On_Lidar")->isEnabled());
  EXPECT_FALSE(form().MenuAction("Find_And_Match_In_Lidar")->isEnabled());
  form().Find_Trees_Based_On_Lidar_Click();
  form().Find_And_Match_In_Lidar_Click();
  EXPECT_EQ(ui->MessageTexts(), (std::vector<std::string>{"This routine is disabled", "Routine disabled"}));
}

}  // namespace
}  // namespace quorv::shell
