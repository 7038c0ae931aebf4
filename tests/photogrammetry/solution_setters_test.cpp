/*
 * Checks the steps that give a solution point its coordinates and pass them on: reading them from
 * a point file or a plot location file, parsing a typed answer, or meeting an image ray with a
 * horizontal plane. The results are then written into a point record and formatted as label texts.
 * Bad file content must raise an InputError that names the item, while a bad typed answer gives an
 * empty optional. The single-photo tests need the rotation matrix stored beside its image record,
 * since the two are passed on separately.
 */
#include "photogrammetry/solution_setters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "common/errors.h"
#include "common/number_format.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "support/temp_root.h"

namespace quorv::photogrammetry {
namespace {

TEST(SolutionLabelsTest, TheThreeFormats) {
  const XyzRecord point{2515000.5, 6860000.25, 0.456};
  // Hundredths drops the zero before the decimal point, so 0.456 becomes ".46"; General keeps it
  // and adds no trailing zeros.
  EXPECT_EQ(SolutionLabels(point, SolutionLabelFormat::Hundredths),
            (std::array<std::string, 3>{"2515000.50", "6860000.25", ".46"}));
  EXPECT_EQ(SolutionLabels({2531737.78, 6861410.37, 152.768240409907}, SolutionLabelFormat::Thousandths),
            (std::array<std::string, 3>{"2531737.780", "6861410.370", "152.768"}));
  EXPECT_EQ(SolutionLabels(point, SolutionLabelFormat::General),
            (std::array<std::string, 3>{"2515000.5", "6860000.25", "0.456"}));
  EXPECT_EQ(SolutionLabels({0.0, 0.0, -99.0}, SolutionLabelFormat::Hundredths),
            (std::array<std::string, 3>{".00", ".00", "-99.00"}));
}

TEST(UpdatePointRecordTest, WritesItsOwnFieldsOnly) {
  // The record starts with values from an earlier point, so a field wrongly cleared or left stale
  // shows up below.
  PointDataRecord record;
  record.ObservationNumber = 3;
  record.Rmse = 12.5f;
  record.DtmZ = 140.0f;  // the previous point's ground
  record.ImagesUsed = 2;
  record.ImageId[0] = 1101;
  record.FreeInteger = 44;
  record.Species = 2;
  UpdatePointRecord(record, 7, {1.5, 2.5, 3.5}, 151.25f);
  EXPECT_EQ(record.ObservationNumber, 7);
  EXPECT_EQ(record.X, 1.5);
  EXPECT_EQ(record.Y, 2.5);
  EXPECT_EQ(record.Z, 3.5);
  EXPECT_EQ(record.DtmZ, 151.25f);
  // No error value is passed in, so the old 12.5 has to be reset here and not carried over to the
  // new point.
  EXPECT_EQ(record.Rmse, 0.0f);
  // The image lists and the other fillers' fields stay.
  EXPECT_EQ(record.ImagesUsed, 2);
  EXPECT_EQ(record.ImageId[0], 1101);
  EXPECT_EQ(record.FreeInteger, 44);
  EXPECT_EQ(record.Species, 2);
}

TEST(ResetPositionTest, ImageZeroOrTheOrigin) {
  ImageSet set;
  set.ImageRecords[0].X0 = 2531000.25;
  set.ImageRecords[0].Y0 = 6861000.75;
  // A stale entry of a set emptied earlier is not used.
  EXPECT_EQ(ResetPosition(set).X, 0.0);
  EXPECT_EQ(ResetPosition(set).Y, 0.0);
  // Only the count changes: the same entry 0 that was ignored above now supplies the position.
  set.ImageCount = 1;
  EXPECT_EQ(ResetPosition(set).X, 2531000.25);
  EXPECT_EQ(ResetPosition(set).Y, 6861000.75);
}

class SolutionFileTest : public ::testing::Test {
 protected:
  test::TempRoot root_;
};

TEST_F(SolutionFileTest, SolutionPointFileReadsItsFirstFourItems) {
  struct Case {
    const char* what;
    const char* text;
  };
  // Commas and line ends both separate items, so a record may span lines, and whatever follows the
  // fourth item is ignored.
  const Case cases[] = {
      {"one line", "12,2515000.5,6860000.25,180.75\r\n"},
      {"items on lines of their own, more after them", "12\n2515000.5\n6860000.25\n180.75\n13,1,2,3\n"},
      {"blanks around items", " 12 , 2515000.5 ,6860000.25, 180.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SolutionPoint point = ReadSolutionPointFile(root_.Write("c/data/sol.txt", c.text));
    EXPECT_EQ(point.id, 12);
    EXPECT_EQ(point.point.X, 2515000.5);
    EXPECT_EQ(point.point.Y, 6860000.25);
    EXPECT_EQ(point.point.Z, 180.75);
  }
}

TEST_F(SolutionFileTest, UnusableSolutionPointFilesAreErrorsNamingTheItem) {
  struct Case {
    const char* what;
    const char* text;
    const char* item;
  };
  // A missing item is reported by the position where it was expected. With semicolons the first
  // comma comes after "12;1;2;3", so that whole text is item 1 and fails as an id before the
  // decimal comma matters.
  const Case cases[] = {
      {"only three items", "12,2515000.5,6860000.25\n", "item 4"},
      {"empty file", "", "item 1"},
      {"id beyond 16 bits", "40000,1,2,3\n", "item 1"},
      {"X not a number", "12,east,2,3\n", "item 2"},
      {"Z written with a decimal comma", "12;1;2;3,5\n", "item 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadSolutionPointFile(root_.Write("c/data/sol.txt", c.text));
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no error";
    } catch (const common::InputError& error) {
      EXPECT_NE(error.message().find(c.item), std::string::npos) << error.what();
      EXPECT_NE(error.file().find("sol.txt"), std::string::npos) << error.what();
    }
  }
  EXPECT_THROW(ReadSolutionPointFile(root_.Path() / "c/data/missing.txt"), common::InputError);
}

TEST_F(SolutionFileTest, PlotLocationFileReadsItemsOneTwoThreeAndSeven) {
  // The quoted "b,c" counts as one item. Split at its comma, item 7 would be 9 and not the height
  // 1.3. The second record is ignored.
  const PlotLocationFile plot = ReadPlotLocationFile(
      root_.Write("c/data/plot.txt", "105,2531750.5,6861420.25,a,\"b,c\",9,1.3,x\r\n106,1,2,3,4,5,6,7\r\n"));
  EXPECT_EQ(plot.PlotNumber, 105);
  EXPECT_EQ(plot.PlotX, 2531750.5);
  EXPECT_EQ(plot.PlotY, 6861420.25);
  EXPECT_EQ(plot.PlotHeight, 1.3);

  struct Case {
    const char* what;
    const char* text;
    const char* item;
  };
  // Item 8 must be present although its value is not kept, so seven good items still fail.
  const Case cases[] = {
      {"seven items", "1,2,3,4,5,6,7\n", "item 8"},
      {"plot number beyond 32 bits", "3000000000,2,3,4,5,6,7,8\n", "item 1"},
      {"plot Y not a number", "1,2,north,4,5,6,7,8\n", "item 3"},
      {"height not a number", "1,2,3,4,5,6,high,8\n", "item 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadPlotLocationFile(root_.Write("c/data/plot.txt", c.text));
      ADD_FAILURE() << "no error";
    } catch (const common::InputError& error) {
      EXPECT_NE(error.message().find(c.item), std::string::npos) << error.what();
    }
  }
}

TEST(PlotLocationSolutionTest, GroundPlusHeight) {
  // A ground height of -99.0 is added like any other: -99.0 + 1.5 = -97.5.
  const XyzRecord without_dem = PlotLocationSolution({10.0, 20.0, -99.0, 1.5});
  EXPECT_EQ(without_dem.X, 10.0);
  EXPECT_EQ(without_dem.Y, 20.0);
  EXPECT_EQ(without_dem.Z, -97.5);
}

TEST(ParseSolutionAnswerTest, Answers) {
  EXPECT_EQ(ParseSolutionAnswer(std::string("2515000.00")), 2515000.0);
  EXPECT_EQ(ParseSolutionAnswer(std::string(" -1.5 ")), -1.5);
  EXPECT_EQ(ParseSolutionAnswer(std::nullopt), std::nullopt);
  EXPECT_EQ(ParseSolutionAnswer(std::string("")), std::nullopt);
  // A decimal comma rejects the whole answer; it is not cut short to 180.
  EXPECT_EQ(ParseSolutionAnswer(std::string("180,5")), std::nullopt);
  EXPECT_EQ(ParseSolutionAnswer(std::string("x")), std::nullopt);
}

TEST(SinglePhotoTest, Prompt) {
  EXPECT_EQ(SinglePhotoPrompt(2), "Using image n:o2. Give elevation Z in meters, will solve X&Y!");
  // The prompt prints the index as given, even one that SinglePhotoPoint refuses.
  EXPECT_EQ(SinglePhotoPrompt(-1), "Using image n:o-1. Give elevation Z in meters, will solve X&Y!");
}

// Image 1 of a set of two: camera 450 m high at (1000, 2000), turned by kappa = 90 degrees and
// tilted by omega. The ray of the projection of a known ground point meets the plane at the
// point's height in that point.
class SinglePhotoPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_.ImageCount = 2;
    ImageRecord& r = set_.ImageRecords[1];
    r.CameraConstant = 0.15;
    r.X0 = 1000.0;
    r.Y0 = 2000.0;
    r.Z0 = 450.0;
    r.Omega = 0.05;
    r.Phi = -0.03;
    // The quarter turn swaps the roles of the camera axes, so mixing up x and y cannot go
    // unnoticed.
    r.Kappa = std::numbers::pi / 2.0;
    // Must follow the angle assignments, because the matrix is computed from them once and not
    // updated later.
    set_.RotationMatrices[1] = ComputeRotationMatrix(r);
  }
  // The text must keep enough digits: from 298 m above the point with a camera constant of 0.15, a
  // camera error grows about 2000 times on the ground, so 5e-10 already uses up the 1e-6
  // tolerance.
  static std::string Camera(double value) { return common::FormatGeneral(value); }
  ImageSet set_;
};

TEST_F(SinglePhotoPointTest, RecoversAGroundPointFromItsImage) {
  const XyzRecord truth{1012.5, 1987.25, 152.0};
  const std::optional<XyRecord> camera =
      ProjectToCamera(set_.ImageRecords[1], set_.RotationMatrices[1], truth.X, truth.Y, truth.Z);
  ASSERT_TRUE(camera.has_value());
  // The observation as the boxes hold it; the height as typed.
  const std::optional<XyzRecord> point =
      SinglePhotoPoint(set_, 1, std::string("152"), Camera(camera->X), Camera(camera->Y));
  ASSERT_TRUE(point.has_value());
  EXPECT_NEAR(point->X, truth.X, 1e-6);
  EXPECT_NEAR(point->Y, truth.Y, 1e-6);
  EXPECT_EQ(point->Z, 152.0);
}

TEST_F(SinglePhotoPointTest, AtTheCameraHeightTheProjectionCentre) {
  // The plane passes through the camera, so the distance along the ray is 0 and the observation
  // has no influence on X and Y.
  const std::optional<XyzRecord> point = SinglePhotoPoint(set_, 1, std::string("450"), "0.01", "-0.02");
  ASSERT_TRUE(point.has_value());
  EXPECT_EQ(point->X, 1000.0);
  EXPECT_EQ(point->Y, 2000.0);
  EXPECT_EQ(point->Z, 450.0);
}

TEST_F(SinglePhotoPointTest, Failures) {
  // A camera constant of 0 and the observation (0, 0): the ray has no vertical part, so it
  // never meets a horizontal plane.
  ImageSet level = set_;
  level.ImageRecords[0] = set_.ImageRecords[1];
  // Turning the zero vector leaves it zero, so the vertical part vanishes despite the tilt. The
  // set still counts two images, which keeps index 0 valid.
  level.ImageRecords[0].CameraConstant = 0.0;
  level.RotationMatrices[0] = set_.RotationMatrices[1];

  struct Case {
    const char* what;
    const ImageSet* set;
    int index;
    std::optional<std::string> z;
    const char* x;
    const char* y;
  };
  // Each row spoils one input and keeps the others usable. In the last one the height is itself
  // finite, but a camera x of 10 against a constant of 0.15 scales it past the largest double.
  const Case cases[] = {
      {"no tile clicked yet", &set_, -1, "150", "0.01", "0.01"},
      {"index beyond the set", &set_, 2, "150", "0.01", "0.01"},
      {"cancelled height", &set_, 1, std::nullopt, "0.01", "0.01"},
      {"height not a number", &set_, 1, "high", "0.01", "0.01"},
      {"empty observation box", &set_, 1, "150", "", "0.01"},
      {"observation not a number", &set_, 1, "150", "0.01", "y"},
      {"ray parallel to the plane", &level, 0, "150", "0", "0"},
      {"result beyond every finite number", &set_, 1, "-1.7e308", "10", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SinglePhotoPoint(*c.set, c.index, c.z, c.x, c.y), std::nullopt);
  }
}

}  // namespace
}  // namespace quorv::photogrammetry
