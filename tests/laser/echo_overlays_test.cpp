// The echo overlays of the three campaigns on small tiles written into a temporary root, seen
// through two vertical cameras over the solution. The colour ramp's entry k is the colour
// (k, 100, 200), so the entry an echo was coloured with is read from its dots' colour.
#include "laser/echo_overlays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/image_set.h"
#include "support/raster_files.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::laser {
namespace {

using overlay::DrawOp;
using ::testing::HasSubstr;

// The solution: the middle of 2006/2007 tile 064_067 and of 2004 tile 024_017.
constexpr double kXs = 2516450.0;
constexpr double kYs = 6856750.0;
constexpr float kGround = 100.0f;

// A pulse of one echo in slot 3, `dx` east and `dy` north of the solution.
AlsPulseRecord OneEcho(double dx, double dy, double z, std::int16_t intensity, double range) {
  AlsPulseRecord p;
  p.EchoCount = 1;
  p.Echoes[3] = {kXs + dx, kYs + dy, z};
  p.Intensities[3] = intensity;
  p.Ranges[3] = range;
  p.SensorXYZ = {kXs, kYs, 2000.0};
  p.Gain = 128;
  return p;
}

class EchoOverlayTest : public ::testing::Test {
 protected:
  EchoOverlayTest() {
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += std::to_string(k) + ",100,200\r\n";
    root_.Write("c/data/JetColorMAP.csv", ramp);
    root_.Write("c/data/als2004_path.hdr", "\"d:\\l2004\\\"\r\n");
    root_.Write("c/data/als2006_path.hdr", "\"d:\\l2006\\\"\r\n");
    root_.Write("c/data/als2007_path.hdr", "\"d:\\l2007\"\r\n");  // joined with a separator
    // Two vertical cameras 1000 m above the ground: a point dx east, dy north of a camera's nadir
    // lies at column 5000 + 10 dx and upward row 5000 + 10 dy.
    images_.ImageRecords[0] = test::VerticalCamera(1, kXs, kYs, kGround + 1000.0);
    images_.ImageRecords[1] = test::VerticalCamera(2, kXs + 50.0, kYs, kGround + 1000.0);
    images_.ImageCount = 2;
    photogrammetry::ComputeRotationMatrix(images_, 0);
    photogrammetry::ComputeRotationMatrix(images_, 1);
    tiles_[0] = {4000, 4000, 1400, 1400, 1.0, 1.0};
    tiles_[1] = {4000, 4000, 1400, 1400, 1.0, 1.0};
  }

  // A DEM of 10 m cells at kGround over the tile of the solution (X 2516400 to 2516500), from its
  // south edge 250 m north (Y 6856700 to 6856950).
  void LoadDem() { LoadDem(std::vector<float>(10 * 25, kGround)); }
  // The same DEM with the cells given (10 columns a row, the southern row first).
  void LoadDem(const std::vector<float>& cells) {
    const std::filesystem::path header =
        test::WriteRasterModel("dem", 10, 25, "2516405", "6856710", "10", cells);
    heightmodels::InstallRasterDem(models_, heightmodels::ReadRasterModel(header, 0.0f));
  }

  void WriteTile(const std::string& program_folder, const std::string& name, const std::string& bytes) {
    root_.Write(program_folder + "/" + name + ".bin", bytes);
  }

  EchoOverlay Plot(Campaign campaign, double x = kXs, double y = kYs) {
    const common::OrRefusal<EchoOverlay> overlay =
        PlotAlsEchoes(campaign, {x, y, 0.0}, models_, images_, tiles_);
    EXPECT_TRUE(overlay.has_value());
    return overlay ? *overlay : EchoOverlay{};
  }

  // Where a ground point's dot lies in tile 0: one pixel up and left of its projection.
  static photogrammetry::XyRecord DotInTile0(double dx, double dy, double z) {
    const double h = kGround + 1000.0 - z;
    return {static_cast<float>(5000.0 + 1e4 * dx / h - 4000.0 - 1.0),
            static_cast<float>(9999.0 - (5000.0 + 1e4 * dy / h) - 4000.0 - 1.0)};
  }

  test::TempRoot root_;
  heightmodels::RasterHeightModels models_;
  photogrammetry::ImageSet images_;
  std::array<overlay::TileRecord, 9> tiles_{};
};

// The ramp entry of each dot of tile 0, from its colour, in drawing order.
std::vector<int> EntriesInTile0(const EchoOverlay& overlay) {
  std::vector<int> entries;
  for (const DrawOp& op : overlay.ops) {
    if (op.tile != 0 || op.kind != DrawOp::Kind::ColouredPoints) continue;
    for (const overlay::ColouredPoint& point : op.coloured_points) {
      EXPECT_EQ(point.colour.green, 100);
      entries.push_back(point.colour.red);
    }
  }
  return entries;
}

struct ExpectedDot {
  photogrammetry::XyRecord at;
  int entry;
};

// The dots of a step in their order, each within a thousandth of a pixel of where it is
// expected and in the colour of its ramp entry.
void ExpectDots(const DrawOp& op, const std::vector<ExpectedDot>& expected) {
  ASSERT_EQ(op.kind, DrawOp::Kind::ColouredPoints);
  ASSERT_EQ(op.coloured_points.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const overlay::ColouredPoint& dot = op.coloured_points[k];
    EXPECT_NEAR(dot.x, expected[k].at.X, 1e-3);
    EXPECT_NEAR(dot.y, expected[k].at.Y, 1e-3);
    EXPECT_EQ(dot.colour, (overlay::RgbColour{static_cast<std::uint8_t>(expected[k].entry), 100, 200}));
  }
}

TEST_F(EchoOverlayTest, Plot2006DrawsEchoesWithin150mFromHighPulsesByTheirIntensity) {
  struct Case {
    const char* name;
    AlsPulseRecord pulse;
    int entry;  // 0: not drawn
  };
  AlsPulseRecord low_sensor = OneEcho(0.0, 0.0, 110.0, 100, 840.0);
  low_sensor.SensorXYZ.Z = 1000.0;
  AlsPulseRecord high_sensor = low_sensor;
  high_sensor.SensorXYZ.Z = 1000.01;
  AlsPulseRecord second_slot = OneEcho(0.0, 0.0, 110.0, 0, 0.0);
  second_slot.EchoCount = 2;  // any slot is examined, whatever the echo count
  second_slot.Echoes[0] = {kXs + 10.0, kYs, 110.0};
  second_slot.Intensities[0] = 100;
  second_slot.Ranges[0] = 840.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      // v = I (R / 840)^2.3 to the nearest integer; k = [255 (v - 2) / 248]; entry [k / 4].
      {"v 100: k 101, entry 25", OneEcho(149.99, 0.0, 110.0, 100, 840.0), 25},
      {"150 m away", OneEcho(150.0, 0.0, 110.0, 100, 840.0), 0},
      {"150 m away diagonally", OneEcho(90.0, -120.0, 110.0, 100, 840.0), 0},
      {"v 249: k 254, the only value of entry 64", OneEcho(0.0, 149.99, 110.0, 249, 840.0), 64},
      {"v 250: k 253, entry 63", OneEcho(0.0, 1.0, 110.0, 250, 840.0), 63},
      {"v 251 becomes 249.98: entry 63", OneEcho(0.0, 2.0, 110.0, 251, 840.0), 63},
      {"v 2: entry 1", OneEcho(1.0, 0.0, 110.0, 2, 840.0), 1},
      {"v 1 becomes 2: entry 1", OneEcho(2.0, 0.0, 110.0, 1, 840.0), 1},
      {"half the reference range: v [20.3] = 20, k 19, entry 5", OneEcho(3.0, 0.0, 110.0, 100, 420.0), 5},
      {"twice the range: v 492 becomes 249.98, entry 63", OneEcho(4.0, 0.0, 110.0, 100, 1680.0), 63},
      {"sent from 1000 m", low_sensor, 0},
      {"sent from above 1000 m", high_sensor, 25},
      {"an echo in slot 0", second_slot, 25},
      {"range 0", OneEcho(5.0, 0.0, 110.0, 100, 0.0), 0},
      {"negative range", OneEcho(5.0, 0.0, 110.0, 100, -840.0), 0},
      {"range not a number", OneEcho(5.0, 0.0, 110.0, 100, nan), 0},
      {"height not a number", OneEcho(5.0, 0.0, nan, 100, 840.0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTile("d/l2006", "064_067", EncodeAlsTile(std::vector<AlsPulseRecord>{c.pulse}));
    const EchoOverlay overlay = Plot(Campaign::k2006);
    EXPECT_EQ(overlay.echoes_drawn, c.entry == 0 ? 0 : 1);
    EXPECT_EQ(EntriesInTile0(overlay), c.entry == 0 ? std::vector<int>{} : std::vector<int>{c.entry});
    EXPECT_TRUE(overlay.damaged_tiles.empty());
  }
}

TEST_F(EchoOverlayTest, EachTileGetsItsWidthThenItsDotsInTheEchoesOrderAtTheirPositions) {
  const std::vector<AlsPulseRecord> pulses = {
      OneEcho(10.0, 20.0, 110.0, 100, 840.0),   // entry 25
      OneEcho(-30.0, 5.0, 130.0, 249, 840.0),   // entry 64
      OneEcho(12.5, -40.0, 120.0, 100, 840.0),  // entry 25
      OneEcho(-7.5, 3.0, 125.0, 100, 840.0),    // entry 25
  };
  WriteTile("d/l2006", "064_067", EncodeAlsTile(pulses));
  // A neighbouring tile's echo near the solution is never drawn.
  WriteTile("d/l2006", "065_067",
            EncodeAlsTile(std::vector<AlsPulseRecord>{OneEcho(51.0, 0.0, 110.0, 100, 840.0)}));
  const EchoOverlay overlay = Plot(Campaign::k2006);
  EXPECT_EQ(overlay.echoes_drawn, 4);
  ASSERT_EQ(overlay.ops.size(), 4u);
  EXPECT_EQ(overlay.ops[0], DrawOp::Width(0, 3));
  EXPECT_EQ(overlay.ops[1].tile, 0);
  ExpectDots(overlay.ops[1], {{DotInTile0(10.0, 20.0, 110.0), 25},
                              {DotInTile0(-30.0, 5.0, 130.0), 64},
                              {DotInTile0(12.5, -40.0, 120.0), 25},
                              {DotInTile0(-7.5, 3.0, 125.0), 25}});
  // Tile 1's camera is 50 m east: the same echoes 50 m further west in it.
  EXPECT_EQ(overlay.ops[2], DrawOp::Width(1, 3));
  EXPECT_EQ(overlay.ops[3].tile, 1);
  ExpectDots(overlay.ops[3], {{DotInTile0(-40.0, 20.0, 110.0), 25},
                              {DotInTile0(-80.0, 5.0, 130.0), 64},
                              {DotInTile0(-37.5, -40.0, 120.0), 25},
                              {DotInTile0(-57.5, 3.0, 125.0), 25}});
}

TEST_F(EchoOverlayTest, WhereDotsOverlapTheLaterEchoShows) {
  // Two echoes a few centimetres apart: their dots share pixels whatever their colours.
  const std::vector<AlsPulseRecord> pulses = {
      OneEcho(10.0, 20.0, 110.0, 249, 840.0),  // entry 64
      OneEcho(10.05, 20.0, 110.0, 2, 840.0),   // entry 1
  };
  WriteTile("d/l2006", "064_067", EncodeAlsTile(pulses));
  EXPECT_EQ(EntriesInTile0(Plot(Campaign::k2006)), (std::vector<int>{64, 1}));
  WriteTile("d/l2006", "064_067", EncodeAlsTile(std::vector<AlsPulseRecord>{pulses[1], pulses[0]}));
  EXPECT_EQ(EntriesInTile0(Plot(Campaign::k2006)), (std::vector<int>{1, 64}));
}

TEST_F(EchoOverlayTest, Plot2007DrawsSingleEchoesMoreThan6mAboveTheGroundByIntensityAndGain) {
  LoadDem();
  struct Case {
    const char* name;
    AlsPulseRecord pulse;
    int entry;  // 0: not drawn
  };
  const auto with_gain = [](AlsPulseRecord p, std::uint8_t gain) {
    p.Gain = gain;
    return p;
  };
  AlsPulseRecord two_echoes = OneEcho(0.0, 0.0, 120.0, 100, 780.0);
  two_echoes.EchoCount = 2;
  two_echoes.Echoes[2] = {kXs, kYs, 101.0};
  two_echoes.Ranges[2] = 800.0;
  const std::vector<Case> cases = {
      // v = [I (R / 780)^2.5 + 0.045 I (127.5 - G)]; k = [255 (v - 30) / 90]; entry [k / 4].
      {"gain 127: v [102.25] = 102, k 204, entry 51", with_gain(OneEcho(0.0, 0.0, 120.0, 100, 780.0), 127),
       51},
      {"gain 128: v [97.75] = 98, k 193, entry 48", with_gain(OneEcho(0.0, 0.0, 120.0, 100, 780.0), 128), 48},
      {"gain 255: v below 30 becomes 30, entry 1", with_gain(OneEcho(0.0, 0.0, 120.0, 100, 780.0), 255), 1},
      {"v [119.255] = 119: k 252, entry 63", with_gain(OneEcho(0.0, 0.0, 120.0, 122, 780.0), 128), 63},
      {"6.0 m above the ground", OneEcho(0.0, 0.0, 106.0, 100, 780.0), 0},
      {"6.01 m above the ground", OneEcho(0.0, 0.0, 106.01, 100, 780.0), 48},
      {"149.99 m away", OneEcho(0.0, 149.99, 120.0, 100, 780.0), 48},
      {"150 m away", OneEcho(0.0, 150.0, 120.0, 100, 780.0), 0},
      {"outside the elevation model", OneEcho(149.0, 0.0, 120.0, 100, 780.0), 0},
      {"a pulse of two echoes", two_echoes, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTile("d/l2007", "064_067", EncodeAlsTile(std::vector<AlsPulseRecord>{c.pulse}));
    EXPECT_EQ(EntriesInTile0(Plot(Campaign::k2007)),
              c.entry == 0 ? std::vector<int>{} : std::vector<int>{c.entry});
  }
}

TEST_F(EchoOverlayTest, Plot2004DrawsSecondEchoesWithin1mByTheirHeightAboveTheGround) {
  LoadDem();
  struct Case {
    const char* name;
    double dx;
    float z;
    int entry;  // 0: not drawn
  };
  // h = Z + 0.18 (in single precision) - 100; v = h held to 0 .. 0.98; k = [255 (v + 0.2) / 1.2].
  const Case cases[] = {
      {"h 0.5: k 149, entry 37", 0.0, 100.32f, 37},
      {"h -0.5: v 0, k 42, entry 10", 0.0, 99.32f, 10},
      {"h 1.5: v 0.98, k 251, entry 63", 0.0, 101.32f, 63},
      {"h 1.0 exactly in single precision", 0.0, 100.82f, 0},
      {"h 2.5", 0.0, 102.32f, 0},
      {"0.99 m away", 0.99, 100.32f, 37},
      {"1 m away", 1.0, 100.32f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Als2004PulseRecord pulse;
    pulse.EchoA = {kXs + c.dx, kYs, 500.0f};  // never used
    pulse.EchoB = {kXs + c.dx, kYs, c.z};
    WriteTile("d/l2004", "024_017", EncodeAls2004Tile(std::vector<Als2004PulseRecord>{pulse}));
    const EchoOverlay overlay = Plot(Campaign::k2004);
    EXPECT_EQ(EntriesInTile0(overlay), c.entry == 0 ? std::vector<int>{} : std::vector<int>{c.entry});
    if (c.entry != 0) {
      EXPECT_EQ(overlay.ops.front(), DrawOp::Fore(0, {255, 255, 0}));
      EXPECT_EQ(overlay.ops[3], DrawOp::Width(0, 2));
      ExpectDots(overlay.ops[4], {{DotInTile0(c.dx, 0.0, c.z + 0.18f), c.entry}});
    }
  }
}

TEST_F(EchoOverlayTest, Plot2004SetsTheTilesFontAndColourForANearEchoItDoesNotDraw) {
  LoadDem();
  Als2004PulseRecord high;
  high.EchoB = {kXs, kYs, 102.32f};  // h 2.5
  Als2004PulseRecord far;
  far.EchoB = {kXs + 5.0, kYs, 100.32f};
  WriteTile("d/l2004", "024_017", EncodeAls2004Tile(std::vector<Als2004PulseRecord>{high, far}));
  const EchoOverlay overlay = Plot(Campaign::k2004);
  const overlay::DrawOps expected = {
      DrawOp::Fore(0, {255, 255, 0}), DrawOp::Font(0, 8), DrawOp::Bold(0, false), DrawOp::Width(0, 2),
      DrawOp::Fore(1, {255, 255, 0}), DrawOp::Font(1, 8), DrawOp::Bold(1, false), DrawOp::Width(1, 2),
  };
  EXPECT_EQ(overlay.ops, expected);
  EXPECT_EQ(overlay.echoes_drawn, 0);
}

TEST_F(EchoOverlayTest, EchoesOverNoDataCellsOfTheElevationModelAreNotDrawn) {
  // The eastern half of the model (columns 5 to 9, east of X 2516450) holds no heights.
  std::vector<float> cells(10 * 25, kGround);
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k % 10 >= 5) cells[k] = -9999.0f;
  }
  LoadDem(cells);
  struct Case {
    const char* name;
    Campaign campaign;
    double dx;
    float z;
    bool drawn;
  };
  const Case cases[] = {
      {"2007: 20 m above the ground", Campaign::k2007, -20.0, 120.0f, true},
      {"2007: over a no-data cell", Campaign::k2007, 20.0, 120.0f, false},
      {"2007: 9 m above the no-data value", Campaign::k2007, 20.0, -9990.0f, false},
      {"2004: 0.5 m above the ground", Campaign::k2004, -0.5, 100.32f, true},
      {"2004: over a no-data cell", Campaign::k2004, 0.5, 100.32f, false},
      {"2004: 0.5 m above the no-data value", Campaign::k2004, 0.5, -9998.68f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.campaign == Campaign::k2007) {
      WriteTile("d/l2007", "064_067",
                EncodeAlsTile(std::vector<AlsPulseRecord>{OneEcho(c.dx, 0.0, c.z, 100, 780.0)}));
    } else {
      Als2004PulseRecord pulse;
      pulse.EchoB = {kXs + c.dx, kYs, c.z};
      WriteTile("d/l2004", "024_017", EncodeAls2004Tile(std::vector<Als2004PulseRecord>{pulse}));
    }
    const EchoOverlay overlay = Plot(c.campaign);
    EXPECT_EQ(overlay.echoes_drawn, c.drawn ? 1 : 0);
    EXPECT_EQ(EntriesInTile0(overlay).size(), c.drawn ? 1u : 0u);
    // (2004 sets the tiles' drawing only for an echo it can colour.)
    if (!c.drawn && c.campaign == Campaign::k2004) {
      EXPECT_TRUE(overlay.ops.empty());
    }
  }
}

TEST_F(EchoOverlayTest, AnOverlayMadeInKeptMemoryIsTheOverlayMadeAfresh) {
  LoadDem();
  const std::vector<AlsPulseRecord> many = {
      OneEcho(10.0, 20.0, 110.0, 100, 840.0), OneEcho(-30.0, 5.0, 130.0, 249, 840.0),
      OneEcho(12.5, -40.0, 120.0, 100, 840.0), OneEcho(-7.5, 3.0, 125.0, 2, 840.0)};
  const std::vector<AlsPulseRecord> one = {OneEcho(1.0, -2.0, 115.0, 50, 840.0)};
  Als2004PulseRecord pulse;
  pulse.EchoB = {kXs + 0.5, kYs, 100.32f};
  WriteTile("d/l2004", "024_017", EncodeAls2004Tile(std::vector<Als2004PulseRecord>{pulse}));
  struct Case {
    const char* name;
    Campaign campaign;
    const std::vector<AlsPulseRecord>* pulses;  // the 2006 tile; none for 2004
  };
  // Each overlay after one that drew more, fewer or other dots in the same memory.
  const Case cases[] = {
      {"many dots", Campaign::k2006, &many},
      {"one dot after many", Campaign::k2006, &one},
      {"2004 after 2006", Campaign::k2004, nullptr},
      {"many dots after 2004", Campaign::k2006, &many},
  };
  EchoOverlayMemory memory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pulses != nullptr) WriteTile("d/l2006", "064_067", EncodeAlsTile(*c.pulses));
    const EchoOverlay fresh = Plot(c.campaign);
    common::OrRefusal<EchoOverlay> kept =
        PlotAlsEchoes(c.campaign, {kXs, kYs, 0.0}, models_, images_, tiles_, memory);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->ops, fresh.ops);
    EXPECT_EQ(kept->echoes_drawn, fresh.echoes_drawn);
    EXPECT_FALSE(EntriesInTile0(fresh).empty());
    memory.ops = std::move(kept->ops);
  }
}

TEST_F(EchoOverlayTest, WithoutAnElevationModelThe2004And2007OverlaysAreRefused) {
  for (const Campaign campaign : {Campaign::k2004, Campaign::k2007}) {
    const common::OrRefusal<EchoOverlay> overlay =
        PlotAlsEchoes(campaign, {kXs, kYs, 0.0}, models_, images_, tiles_);
    ASSERT_FALSE(overlay.has_value());
    EXPECT_EQ(overlay.reason(), "Read raster DEM first");
  }
  EXPECT_TRUE(PlotAlsEchoes(Campaign::k2006, {kXs, kYs, 0.0}, models_, images_, tiles_).has_value());
}

TEST_F(EchoOverlayTest, MissingTilesDrawNothingAndDamagedOnesAreNamed) {
  LoadDem();
  // No tile of the solution (and none for the initial solution 0, 0).
  for (const Campaign campaign : {Campaign::k2004, Campaign::k2006, Campaign::k2007}) {
    EXPECT_TRUE(Plot(campaign).ops.empty());
    EXPECT_TRUE(Plot(campaign, 0.0, 0.0).ops.empty());
  }
  // A count beyond the records: the whole records are drawn and the tile is named.
  WriteTile("d/l2006", "064_067",
            EncodeAlsTile(std::vector<AlsPulseRecord>{OneEcho(1.0, 0.0, 110.0, 100, 840.0)}, 9));
  const EchoOverlay overlay = Plot(Campaign::k2006);
  EXPECT_EQ(overlay.echoes_drawn, 1);
  EXPECT_THAT(overlay.damaged_tiles, ::testing::ElementsAre("d:\\l2006\\064_067.bin"));
}

TEST_F(EchoOverlayTest, AnUnreadableRampOrPathHeaderEndsTheOverlayNamingTheFile) {
  WriteTile("d/l2006", "064_067",
            EncodeAlsTile(std::vector<AlsPulseRecord>{OneEcho(1.0, 0.0, 110.0, 100, 840.0)}));
  struct Case {
    const char* name;
    const char* file;
    const char* bytes;  // nullptr: removed
  };
  const Case cases[] = {
      {"ramp missing", "c/data/JetColorMAP.csv", nullptr},
      {"ramp value above 255", "c/data/JetColorMAP.csv", "1,2,300\r\n"},
      {"path header missing", "c/data/als2006_path.hdr", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = test::TempRoot::Read(root_.Path() / c.file);
    std::filesystem::remove(root_.Path() / c.file);
    if (c.bytes != nullptr) root_.Write(c.file, c.bytes);
    try {
      PlotAlsEchoes(Campaign::k2006, {kXs, kYs, 0.0}, models_, images_, tiles_);
      ADD_FAILURE() << "no error";
    } catch (const common::InputError& error) {
      EXPECT_THAT(error.what(), HasSubstr(std::filesystem::path(c.file).filename().string()));
    }
    root_.Write(c.file, before);
  }
}

}  // namespace
}  // namespace quorv::laser
