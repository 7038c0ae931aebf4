// The ASCII export of the 2007 block: small tiles in a temporary root over a flat elevation model
// at 100 m, the export compared line by line with lines written out by hand.
#include "laser/ascii_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.h"
#include "laser/als_tiles.h"
#include "support/raster_files.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

using ::testing::ElementsAre;

// Echo slot `slot` of a pulse.
void SetEcho(AlsPulseRecord& p, std::size_t slot, double x, double y, double z, std::int16_t intensity) {
  p.Echoes[slot] = {x, y, z};
  p.Intensities[slot] = intensity;
  p.Ranges[slot] = 1500.0;
}

AlsPulseRecord Pulse(std::uint8_t echo_count, std::int16_t aux) {
  AlsPulseRecord p;
  p.EchoCount = echo_count;
  p.AuxInteger = aux;
  return p;
}

class AsciiExportTest : public ::testing::Test {
 protected:
  AsciiExportTest() { root_.Write("c/data/als2007_path.hdr", "\"e:\\l2007\\\"\r\n"); }

  // 10 m cells at 100 m over the whole block, X 2516400 .. 2517600, Y 6856700 .. 6858200.
  void LoadDem() {
    const std::filesystem::path header = test::WriteRasterModel("dem", 120, 150, "2516405", "6856710", "10",
                                                                std::vector<float>(120 * 150, 100.0f));
    heightmodels::InstallRasterDem(models_, heightmodels::ReadRasterModel(header, 0.0f));
  }
  void WriteTile(const std::string& name, const std::string& bytes) {
    root_.Write("e/l2007/" + name + ".bin", bytes);
  }
  std::filesystem::path Export() const {
    return root_.Path() / "d" / "Metsamannut_2516400_2517500_6856700_6858100_ALS_2007.txt";
  }

  AsciiExportReport Run() {
    common::Progress progress;
    progress.status = [this](const std::string& text) { statuses_.push_back(text); };
    const common::OrRefusal<AsciiExportReport> report = PrintAlsInAscii(models_, progress);
    EXPECT_TRUE(report.has_value());
    return report ? *report : AsciiExportReport{};
  }

  test::TempRoot root_;
  heightmodels::RasterHeightModels models_;
  std::vector<std::string> statuses_;
};

TEST_F(AsciiExportTest, EveryEchoIsALineWithItsHeightAboveTheModelTileByTileXOuter) {
  LoadDem();
  constexpr double x = 2516410.0;
  constexpr double y = 6856720.0;
  AlsPulseRecord only = Pulse(1, 12);
  SetEcho(only, 3, x + 0.123, y + 0.456, 123.456, 7);
  AlsPulseRecord two = Pulse(2, -3);
  SetEcho(two, 3, x + 1.0, y, 130.0, 1234);
  SetEcho(two, 2, x + 1.004, y, 99.5, 45);  // below the model: a negative height
  AlsPulseRecord three = Pulse(3, 0);
  SetEcho(three, 3, x + 2.0, y, 125.25, 100);
  SetEcho(three, 2, x + 2.1, y, 115.0, 80);
  SetEcho(three, 1, x + 2.2, y, 101.0, 60);
  AlsPulseRecord none = Pulse(0, 5);  // echo counts outside 1 .. 4 write nothing
  SetEcho(none, 3, x + 3.0, y, 120.0, 10);
  AlsPulseRecord five = none;
  five.EchoCount = 5;
  WriteTile("064_067", EncodeAlsTile(std::vector<AlsPulseRecord>{only, two, none, three, five}));

  AlsPulseRecord four = Pulse(4, 99);
  SetEcho(four, 3, 2517590.0, 6858190.0, 140.0, 1);
  SetEcho(four, 2, 2517591.0, 6858190.0, 130.0, 2);
  SetEcho(four, 1, 2517592.0, 6858190.0, 120.0, 3);
  SetEcho(four, 0, 2517593.0, 6858190.0, 110.0, 4);
  WriteTile("075_081", EncodeAlsTile(std::vector<AlsPulseRecord>{four}));  // the block's last tile
  AlsPulseRecord in_064_068 = Pulse(1, 1);
  SetEcho(in_064_068, 3, 2516450.0, 6856850.0, 150.0, 500);
  WriteTile("064_068", EncodeAlsTile(std::vector<AlsPulseRecord>{in_064_068}));
  WriteTile("065_067", EncodeAlsTile({}));  // no pulses
  // Outside the block: never read.
  WriteTile("063_067", EncodeAlsTile(std::vector<AlsPulseRecord>{in_064_068}));
  WriteTile("076_081", EncodeAlsTile(std::vector<AlsPulseRecord>{in_064_068}));

  const AsciiExportReport report = Run();
  EXPECT_EQ(test::TempRoot::Read(Export()),
            "2516410.12 6856720.46 123.46 23.46 007 0 12 1 \r\n"
            "2516411.00 6856720.00 130.00 30.00 1234 1 -3 1 \r\n"
            "2516411.00 6856720.00 99.50 -0.50 045 3 -3 1 \r\n"
            "2516412.00 6856720.00 125.25 25.25 100 1 0 1 \r\n"
            "2516412.10 6856720.00 115.00 15.00 080 2 0 1 \r\n"
            "2516412.20 6856720.00 101.00 1.00 060 3 0 1 \r\n"
            "2516450.00 6856850.00 150.00 50.00 500 0 1 1 \r\n"
            "2517590.00 6858190.00 140.00 40.00 001 1 99 1 \r\n"
            "2517591.00 6858190.00 130.00 30.00 002 2 99 1 \r\n"
            "2517592.00 6858190.00 120.00 20.00 003 2 99 1 \r\n"
            "2517593.00 6858190.00 110.00 10.00 004 3 99 1 \r\n");
  EXPECT_EQ(report.lines, 11);
  EXPECT_EQ(report.tiles_read, 4);
  EXPECT_EQ(report.empty_slots + report.same_x_pairs + report.outside_model + report.unusable, 0);
  EXPECT_EQ(AsciiExportMessage(report), "");
  EXPECT_THAT(statuses_, ElementsAre("e:\\l2007\\064_067.bin", "e:\\l2007\\064_068.bin",
                                     "e:\\l2007\\065_067.bin", "e:\\l2007\\075_081.bin"));
}

// A whole number of hundredths written with two decimals.
std::string Hundredths(std::int64_t hundredths) {
  const std::string sign = hundredths < 0 ? "-" : "";
  const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
  const std::int64_t cents = magnitude % 100;
  return sign + std::to_string(magnitude / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

// Lines are written in large blocks: an export of well over one block keeps every line, in
// order. Heights just below the model round to zero and are written without a minus sign.
TEST_F(AsciiExportTest, ALongExportKeepsEveryLineInOrder) {
  LoadDem();
  struct Height {
    double z;
    std::int64_t z_hundredths, h_hundredths;
  };
  const Height heights[] = {{99.996, 10000, 0}, {100.25, 10025, 25}, {99.75, 9975, -25}, {99.999, 10000, 0}};
  std::string expected;
  for (const int row : {67, 68}) {
    std::vector<AlsPulseRecord> pulses;
    for (int k = 0; k < 15000; ++k) {
      const std::int64_t x = 251640000 + 25 * (k % 400);  // hundredths of a metre
      const std::int64_t y = 685670500 + 10000 * (row - 67) + 25 * (k / 400);
      const Height& height = heights[k % 4];
      AlsPulseRecord p = Pulse(1, static_cast<std::int16_t>(k % 7 - 3));
      SetEcho(p, 3, static_cast<double>(x) / 100.0, static_cast<double>(y) / 100.0, height.z,
              static_cast<std::int16_t>(k % 1000));
      pulses.push_back(p);
      const std::string intensity = std::to_string(k % 1000);
      expected += Hundredths(x) + " " + Hundredths(y) + " " + Hundredths(height.z_hundredths) + " " +
                  Hundredths(height.h_hundredths) + " " +
                  std::string(3 - std::min<std::size_t>(3, intensity.size()), '0') + intensity + " 0 " +
                  std::to_string(k % 7 - 3) + " 1 \r\n";
    }
    WriteTile("064_0" + std::to_string(row), EncodeAlsTile(pulses));
  }
  ASSERT_GT(expected.size(), std::size_t{1} << 20);  // more than a write block

  const AsciiExportReport report = Run();
  EXPECT_EQ(report.lines, 30000);
  const std::string written = test::TempRoot::Read(Export());
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);  // not printed whole when it fails: the sizes tell
  const std::string first_lines =
      "2516400.00 6856705.00 100.00 0.00 000 0 -3 1 \r\n"
      "2516400.25 6856705.00 100.25 0.25 001 0 -2 1 \r\n";
  EXPECT_EQ(written.substr(0, first_lines.size()), first_lines);
}

TEST_F(AsciiExportTest, DataChecksAndSkippedEchoesAreCountedInOneMessage) {
  LoadDem();
  constexpr double x = 2516410.0;
  constexpr double y = 6856720.0;
  // Four echoes claimed, slots 1 and 0 empty: their X is below 10 (twice) and the same (once).
  AlsPulseRecord four = Pulse(4, 0);
  SetEcho(four, 3, x, y, 120.0, 1);
  SetEcho(four, 2, x + 1.0, y, 110.0, 2);
  four.Ranges[1] = 0.0;
  four.Ranges[0] = 0.0;
  // Two echoes at the same X; the second one is not checked for a position.
  AlsPulseRecord same_x = Pulse(2, 0);
  SetEcho(same_x, 3, x, y, 120.0, 1);
  SetEcho(same_x, 2, x, y, 105.0, 2);
  // Outside the model, and with a height that is not a number.
  AlsPulseRecord outside = Pulse(1, 0);
  SetEcho(outside, 3, 2519000.0, y, 120.0, 1);
  AlsPulseRecord no_height = Pulse(1, 0);
  SetEcho(no_height, 3, x, y, std::numeric_limits<double>::quiet_NaN(), 1);
  WriteTile("064_067", EncodeAlsTile(std::vector<AlsPulseRecord>{four, same_x, outside, no_height}, 6));

  const AsciiExportReport report = Run();
  EXPECT_EQ(test::TempRoot::Read(Export()),
            "2516410.00 6856720.00 120.00 20.00 001 1 0 1 \r\n"
            "2516411.00 6856720.00 110.00 10.00 002 2 0 1 \r\n"
            "2516410.00 6856720.00 120.00 20.00 001 1 0 1 \r\n"
            "2516410.00 6856720.00 105.00 5.00 002 3 0 1 \r\n");
  EXPECT_EQ(report.empty_slots, 2);
  EXPECT_EQ(report.same_x_pairs, 2);
  EXPECT_EQ(report.outside_model, 1);
  EXPECT_EQ(report.unusable, 3);
  EXPECT_EQ(
      AsciiExportMessage(report),
      "The laser export found 2 echo slot(s) without a position (X below 10); 2 pair(s) of echoes of one "
      "pulse at the same X; 1 echo(es) outside the elevation model, not written; 3 echo(es) without a "
      "usable position or range, not written.\n"
      "These laser tiles could not be read whole; only their whole records were used: "
      "e:\\l2007\\064_067.bin");
}

// A no-data cell of the model is no ground: its echoes count as outside the model.
TEST_F(AsciiExportTest, AnEchoOverANoDataCellIsCountedAsOutsideTheModel) {
  std::vector<float> cells(120 * 150, 100.0f);
  cells[2] = -9999.0f;  // X 2516420 .. 2516430, Y 6856700 .. 6856710
  const std::filesystem::path header =
      test::WriteRasterModel("dem", 120, 150, "2516405", "6856710", "10", cells);
  heightmodels::InstallRasterDem(models_, heightmodels::ReadRasterModel(header, 0.0f));
  AlsPulseRecord over_no_data = Pulse(1, 0);
  SetEcho(over_no_data, 3, 2516425.0, 6856705.0, 120.0, 1);
  AlsPulseRecord beside = Pulse(1, 0);
  SetEcho(beside, 3, 2516415.0, 6856705.0, 120.0, 1);
  WriteTile("064_067", EncodeAlsTile(std::vector<AlsPulseRecord>{over_no_data, beside}));

  const AsciiExportReport report = Run();
  EXPECT_EQ(test::TempRoot::Read(Export()), "2516415.00 6856705.00 120.00 20.00 001 0 0 1 \r\n");
  EXPECT_EQ(report.outside_model, 1);
  EXPECT_EQ(report.lines, 1);
}

TEST_F(AsciiExportTest, NeedsAnElevationModelAndAPathHeaderBeforeWritingAnything) {
  WriteTile("064_067", EncodeAlsTile(std::vector<AlsPulseRecord>{Pulse(1, 0)}));
  const common::OrRefusal<AsciiExportReport> refused = PrintAlsInAscii(models_, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.reason(), "Read raster DEM first");
  EXPECT_FALSE(std::filesystem::exists(Export()));

  LoadDem();
  std::filesystem::remove(root_.Path() / "c" / "data" / "als2007_path.hdr");
  EXPECT_THROW(PrintAlsInAscii(models_, {}), common::InputError);
  EXPECT_FALSE(std::filesystem::exists(Export()));
}

// A path header whose folder lies above the data root is refused before the last export is
// touched.
TEST_F(AsciiExportTest, ARefusedTileFolderLeavesTheLastExportAlone) {
  LoadDem();
  root_.Write("d/Metsamannut_2516400_2517500_6856700_6858100_ALS_2007.txt", "old lines\r\n");
  root_.Write("c/data/als2007_path.hdr", "\"..\\..\\..\\l2007\\\"\r\n");
  EXPECT_THROW(PrintAlsInAscii(models_, {}), common::InputError);
  EXPECT_EQ(test::TempRoot::Read(Export()), "old lines\r\n");
}

TEST_F(AsciiExportTest, AnExportWithoutTilesIsAnEmptyFileAndAnUnwritableOneIsReported) {
  LoadDem();
  root_.Write("d/Metsamannut_2516400_2517500_6856700_6858100_ALS_2007.txt", "old lines\r\n");
  const AsciiExportReport report = Run();
  EXPECT_EQ(test::TempRoot::Read(Export()), "");
  EXPECT_TRUE(statuses_.empty());
  EXPECT_EQ(AsciiExportMessage(report), "");

  std::filesystem::remove(Export());
  std::filesystem::create_directories(Export());  // a folder where the file should go
  EXPECT_THAT(AsciiExportMessage(Run()), ::testing::HasSubstr("Metsamannut_2516400_2517500_6856700_6858100"));
}

}  // namespace
}  // namespace quorv::laser
