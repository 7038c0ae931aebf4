/*
 * Checks the measuring of tree crowns from pairs of image clicks, from the first click to the
 * saved text line. A measurement takes two calls on the same entry of a shared set: the first
 * stores a ground point, the second adds the other point, the width and the angles and marks the
 * entry as measured. Formatting, dialog text and saving then read that set, and a successful save
 * resets it. The later tests cover what must survive or vanish when a save fails, a view is
 * removed or an image is replaced.
 */
#include "photogrammetry/crown_width.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "photogrammetry/image_header.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::photogrammetry {
namespace {

using quorv::test::TempRoot;

// Multiplying by this turns degrees into radians; dividing an angle in radians by it gives
// degrees.
constexpr double kDeg = std::numbers::pi / 180.0;

// A vertical photograph 1000 m above the solution height 100 m: camera constant 0.1 m, so one
// millimetre in the image is 10 m on the ground (scale number 10000).
ImageRecord Camera() {
  ImageRecord image = test::VerticalCamera(55, 1000.0, 2000.0, 1100.0);
  // The image holds its sun angles in radians, while the crown record reports degrees, so the
  // tests expect 120 and 40 back.
  image.SunAzimuth = 120.0 * kDeg;
  image.SunElevation = 40.0 * kDeg;
  return image;
}

// One metre east and one metre north of the nadir, so the ray to the camera has a definite
// azimuth. Directly below the camera it would have none.
constexpr XyzRecord kSolution{1001.0, 2001.0, 100.0};

// Shared state for measuring with one image. The rotation is built from three zero angles, so
// camera x and y run along ground X and Y and the expected points can be worked out by hand.
class CrownWidth : public ::testing::Test {
 protected:
  // Clicks at the camera points (0, 0) and (0.3 mm, 0.4 mm): 3 m east and 4 m north of the
  // nadir on the plane at 100 m, 5 m apart.
  void MeasureInView(int index, CrownWidthSet& set) {
    // The order matters: the first call stores the ground point that the second one measures from.
    // Both use the same plane height; with another height the two points would be at different
    // scales.
    StartCrownWidth(set, index, image_, level_, kSolution.Z, {0.0, 0.0});
    width_ = CompleteCrownWidth(set, index, image_, level_, kSolution, true, {0.0003, 0.0004}, library_);
  }

  calc::CalcLibrary library_;
  const ImageRecord image_ = Camera();
  const RotationMatrix level_ = ComputeRotationMatrix(0.0, 0.0, 0.0);
  CrownWidthSet set_;
  // Width returned by the latest MeasureInView call, kept so a test can compare it with the value
  // stored in the entry.
  double width_ = 0.0;
};

// Worked by hand: 0.0003 m in the image times 10000 is 3 m east, 0.0004 m is 4 m north, and sqrt(9
// + 16) = 5 m.
TEST_F(CrownWidth, PairOfClicksOfAVerticalCamera) {
  MeasureInView(0, set_);
  const CrownWidthRecord& entry = set_.CrownWidths[0];
  EXPECT_NEAR(width_, 5.0, 1e-9);
  EXPECT_EQ(entry.ImageIndex, 0);
  EXPECT_EQ(entry.ImageId, 55);
  EXPECT_NEAR(entry.x0, 1000.0, 1e-9);
  EXPECT_NEAR(entry.y0, 2000.0, 1e-9);
  EXPECT_NEAR(entry.x1, 1003.0, 1e-9);
  EXPECT_NEAR(entry.y1, 2004.0, 1e-9);
  EXPECT_FLOAT_EQ(entry.ObservedDistance, 5.0f);
  EXPECT_FLOAT_EQ(entry.ScaleAtZ, 10000.0f);
  EXPECT_NEAR(entry.SunElevation, 40.0, 1e-9);
  EXPECT_NEAR(entry.SunAzimuth, 120.0, 1e-9);
  // The solution lies 1 m east and 1 m north of the nadir, 1000 m below the camera: the camera
  // is seen toward 225 from it, sqrt(2) / 1000 off the axis.
  EXPECT_NEAR(entry.RayAzimuth, 225.0, 1e-9);
  // Sun azimuth minus ray azimuth: 120 - 225 = -105. The sign is kept and the result is not
  // wrapped into 0 to 360.
  EXPECT_NEAR(entry.AzimuthDifference, -105.0, 1e-9);
  EXPECT_NEAR(entry.OffNadirAngle, std::atan(std::sqrt(2.0) / 1000.0) / kDeg, 1e-9);
  EXPECT_EQ(entry.X, kSolution.X);
  EXPECT_EQ(entry.Y, kSolution.Y);
  EXPECT_EQ(entry.Z, kSolution.Z);
}

TEST_F(CrownWidth, WithoutASolutionTheViewAnglesStayZero) {
  set_.CrownWidths[2].RayAzimuth = 77.0;  // left over from an earlier tree
  StartCrownWidth(set_, 2, image_, level_, kSolution.Z, {0.0, 0.0});
  CompleteCrownWidth(set_, 2, image_, level_, kSolution, false, {0.0003, 0.0004}, library_);
  // Zero rather than 77 shows that the stale angle is cleared when no solution is given. The sun
  // azimuth comes from the image and is filled in regardless.
  EXPECT_EQ(set_.CrownWidths[2].RayAzimuth, 0.0);
  EXPECT_EQ(set_.CrownWidths[2].OffNadirAngle, 0.0);
  EXPECT_NEAR(set_.CrownWidths[2].SunAzimuth, 120.0, 1e-9);
}

TEST_F(CrownWidth, UnreachableLibraryChangesNothing) {
  StartCrownWidth(set_, 1, image_, level_, kSolution.Z, {0.0, 0.0});
  // Copied after the first click, so the comparison is with an entry that already holds its first
  // point but has no width yet.
  const CrownWidthSet before = set_;
  // Naming a library that does not exist must not throw here; the error is expected from the call
  // that completes the width.
  calc::CalcLibrary missing(std::filesystem::path("/nonexistent/libquorvcalc.so"));
  EXPECT_THROW(CompleteCrownWidth(set_, 1, image_, level_, kSolution, true, {0.0003, 0.0004}, missing),
               calc::CalcError);
  // The failing call must leave no half-filled entry: second point, distance, solution and
  // measured mark all stay as they were.
  EXPECT_EQ(set_.CrownWidths[1].x1, before.CrownWidths[1].x1);
  EXPECT_EQ(set_.CrownWidths[1].ObservedDistance, 0.0f);
  EXPECT_EQ(set_.CrownWidths[1].Z, 0.0);
  EXPECT_FALSE(set_.measured[1]);
  EXPECT_EQ(set_.first_measured, -1);
}

TEST_F(CrownWidth, FileLineOfOneView) {
  MeasureInView(0, set_);
  set_.CrownWidths[0].Id = 17;
  set_.CrownWidths[0].FreeInteger = -3;
  set_.CrownWidths[0].Code = CrownCodeFromText("spruce");
  // Five fields for the tree come first, then fourteen for the view. Both x values precede both y
  // values, and the code is padded to 30 characters. The off-nadir angle atan(sqrt(2) / 1000) is
  // about 0.081 degrees and prints as .08.
  EXPECT_EQ(
      FormatCrownWidthLine(set_, 1),
      "17,-3,1001.00,2001.00,100.00,"
      "0,55,1000.000000,1003.000000,2000.000000,2004.000000,10000.0,5.00,40.00,120.00,225.00,-105.00,.08,"
      "spruce                        ,");
}

TEST_F(CrownWidth, SmallValuesHaveNoLeadingZero) {
  CrownWidthRecord& entry = set_.CrownWidths[0];
  entry.ObservedDistance = 0.5f;
  entry.ScaleAtZ = 0.25f;
  entry.x0 = -0.5;
  entry.SunElevation = 0.004;
  // Ground points keep their leading zero and six decimals (-0.500000), while the other decimal
  // fields drop it. The scale 0.25 becomes .3, so an exact half rounds away from zero, where
  // printf's usual rounding would give 0.2.
  EXPECT_EQ(FormatCrownWidthLine(set_, 1),
            "0,0,.00,.00,.00,0,0,-0.500000,0.000000,0.000000,0.000000,.3,.50,.00,.00,.00,.00,.00," +
                std::string(30, ' ') + ",");
}

TEST_F(CrownWidth, LineHasFourteenFieldsPerImage) {
  MeasureInView(0, set_);
  const std::string line = FormatCrownWidthLine(set_, 3);
  // A comma follows each field, the last included, so commas count fields: 5 + 3 * 14 = 47. The
  // two unmeasured views are written as well.
  EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5 + 3 * 14);
  EXPECT_EQ(line.back(), ',');
  // More images than views are held to the nine views.
  const std::string all = FormatCrownWidthLine(set_, 40);
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 5 + 9 * 14);
}

// Entry 0 supplies the coordinates if it was measured, whatever the order; otherwise the view
// measured first does. After 2, 1, 0 the line shows 1000, but after 2, 1 it shows 1002. With
// nothing measured, zeros are shown.
TEST_F(CrownWidth, CoordinatesComeFromTheTreeJustMeasured) {
  struct Case {
    const char* name;
    std::vector<int> views;  // measured in this order since the reset
    std::string line_start;  // Id, FreeInteger, X, Y, Z
    std::string label2;
  };
  // Each view is measured at its own solution (X = 1000 + view), so the coordinates tell
  // which entry they came from.
  const Case cases[] = {
      {"none measured", {}, "0,0,.00,.00,.00,", ".00 m  .00 m  .00 m "},
      {"view 0 last", {2, 1, 0}, "0,0,1000.00,.00,100.00,", "1000.00 m  .00 m  100.00 m "},
      {"view 0 not measured: the first one",
       {2, 1},
       "0,0,1002.00,.00,100.00,",
       "1002.00 m  .00 m  100.00 m "},
      {"view 0 first", {0, 3}, "0,0,1000.00,.00,100.00,", "1000.00 m  .00 m  100.00 m "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CrownWidthSet set;
    // The previous tree's coordinates survive the reset in every entry.
    for (CrownWidthRecord& entry : set.CrownWidths) entry.X = 555.0;
    // The 555 stays in the entries but must not reach the output, because the reset leaves none of
    // them marked as measured.
    ResetCrownWidthRecord(set);
    for (int view : test.views) {
      StartCrownWidth(set, view, image_, level_, 100.0, {0.0, 0.0});
      // Both clicks fall on the same point, so the width is 0. The view still counts as measured,
      // since the mark and not the width decides.
      CompleteCrownWidth(set, view, image_, level_, {1000.0 + view, 0.0, 100.0}, true, {0.0, 0.0}, library_);
    }
    // Asking for zero images leaves just the five tree fields.
    EXPECT_EQ(FormatCrownWidthLine(set, 0), test.line_start);
    EXPECT_EQ(MakeCrownWidthDialogView(set, 4).Label2, test.label2);
  }
}

TEST_F(CrownWidth, ResetKeepsThePointsAndOtherIds) {
  MeasureInView(0, set_);
  MeasureInView(4, set_);
  set_.CrownWidths[0].Id = 9;
  set_.CrownWidths[0].FreeInteger = 4;
  set_.CrownWidths[1].Id = 8;
  set_.CrownWidths[4].Code = CrownCodeFromText("x");
  ResetCrownWidthRecord(set_);
  EXPECT_EQ(set_.CrownWidths[0].Id, 0);
  EXPECT_EQ(set_.CrownWidths[0].FreeInteger, 0);
  // The tree number is cleared in entry 0 alone, so a number in another entry outlives the reset.
  EXPECT_EQ(set_.CrownWidths[1].Id, 8);
  for (const CrownWidthRecord& entry : set_.CrownWidths) {
    EXPECT_EQ(entry.ImageId, 0);
    EXPECT_EQ(entry.x1, 0.0);
    EXPECT_EQ(entry.ObservedDistance, 0.0f);
    EXPECT_EQ(entry.RayAzimuth, 0.0);
    EXPECT_EQ(entry.Code, std::string(30, ' '));
  }
  EXPECT_EQ(set_.CrownWidths[4].X, kSolution.X);
  EXPECT_EQ(set_.CrownWidths[4].Z, kSolution.Z);
  // The coordinates remain in entry 4, yet the saved ones read zero because no entry is marked as
  // measured any more.
  EXPECT_EQ(SavedCoordinates(set_).X, 0.0);
}

TEST_F(CrownWidth, DialogShowsTheRecord) {
  MeasureInView(1, set_);
  set_.CrownWidths[0].Id = 12;
  const CrownWidthDialogView view = MakeCrownWidthDialogView(set_, 3);
  // View 0 is unmeasured, so the coordinates come from entry 1, while the tree number is still
  // read from entry 0.
  EXPECT_EQ(view.Label2, "1001.00 m  2001.00 m  100.00 m ");
  EXPECT_EQ(view.Text1, "12");
  EXPECT_EQ(view.visible_columns, 3);
  const CrownWidthColumn& column = view.columns[1];
  EXPECT_EQ(column.Label4, "1");
  EXPECT_EQ(column.Label5, "55");
  EXPECT_EQ(column.Label6, "1000.000000 um");
  EXPECT_EQ(column.Label9, "2004.000000 um");
  EXPECT_EQ(column.Label10, "10000.0 ");
  EXPECT_EQ(column.Label11, "5.00 m ");
  EXPECT_EQ(column.Text3, std::string(30, ' '));
  EXPECT_EQ(column.Label12, "40.0 deg");
  EXPECT_EQ(column.Label14, "225.0 deg");
  EXPECT_EQ(column.Label15, "-105.0 deg");
  EXPECT_EQ(column.Label30, ".1 deg");
  EXPECT_EQ(view.columns[0].Label11, ".00 m ");
  // The number of visible columns is held to the range 0 to 9, so twelve images show nine.
  EXPECT_EQ(MakeCrownWidthDialogView(set_, 0).visible_columns, 0);
  EXPECT_EQ(MakeCrownWidthDialogView(set_, 12).visible_columns, 9);
}

TEST(CrownWidthDialog, CodesAreCutAndPaddedToThirtyCharacters) {
  EXPECT_EQ(CrownCodeFromText("pine"), "pine" + std::string(26, ' '));
  EXPECT_EQ(CrownCodeFromText(std::string(35, 'k')), std::string(30, 'k'));
  EXPECT_EQ(CrownCodeFromText(""), std::string(30, ' '));
  // Characters, not bytes: 31 two-byte letters keep 30 of them whole.
  std::string umlauts;
  for (int k = 0; k < 31; ++k) umlauts += "\xC3\xA4";
  // Thirty letters of two bytes are 60 bytes. Cutting at 30 bytes would keep only 15 letters.
  EXPECT_EQ(CrownCodeFromText(umlauts), umlauts.substr(0, 60));
}

TEST(DcrownSwitch, BeepsAndStatusLine) {
  const std::optional<DcrownSwitch> on = MeasureDistancesSwitch(1, 180.5);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(on->beep, (Beep{800, 50}));
  EXPECT_EQ(on->label10, "Distances in XY assuming Z = 180.50 m");
  EXPECT_EQ(on->label10_colour, (RgbColour{0, 0, 0}));
  EXPECT_EQ(MeasureDistancesSwitch(1, 0.5)->label10, "Distances in XY assuming Z = .50 m");

  const std::optional<DcrownSwitch> off = MeasureDistancesSwitch(0, 180.5);
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(off->beep, (Beep{800, 200}));
  EXPECT_EQ(off->label10, "You've returned in 3D-mode");
  EXPECT_EQ(off->label10_colour, (RgbColour{0, 0, 0}));

  // Just 1 (on) and 0 (off) are known states; 2 yields no switch at all.
  EXPECT_FALSE(MeasureDistancesSwitch(2, 180.5).has_value());
}

// Adds a file to save into. The program's path with a drive letter maps to a folder named after
// that letter under the temporary root, and view 0 is measured before each test.
class CrownWidthSave : public CrownWidth {
 protected:
  static constexpr const char* kProgramPath = "e:\\MA2_2002_Widths.txt";
  void SetUp() override {
    std::filesystem::create_directories(root_.Path() / "e");
    file_ = root_.Path() / "e" / "MA2_2002_Widths.txt";
    MeasureInView(0, set_);
  }
  // The callback stands for the question put to the user. It counts its calls, so a test can tell
  // whether the question was asked as well as how it was answered.
  CrownWidthSaveResult Save(bool answer) {
    return SaveCrownWidthRecord(kProgramPath, set_, 1, [this, answer] {
      ++questions_;
      EXPECT_TRUE(std::filesystem::exists(file_));  // asked after the file was opened
      return answer;
    });
  }

  TempRoot root_;
  std::filesystem::path file_;
  int questions_ = 0;
};

TEST_F(CrownWidthSave, AppendsTheLineAndResets) {
  set_.CrownWidths[0].Id = 17;
  root_.Write("e/MA2_2002_Widths.txt", "earlier,\r\n");
  // Taken before saving, because a successful save resets the set the line is made from.
  const std::string line = FormatCrownWidthLine(set_, 1);
  const CrownWidthSaveResult result = Save(true);
  EXPECT_EQ(result.status, CrownWidthSaveStatus::Saved);
  // A tree number other than zero is saved without asking.
  EXPECT_EQ(questions_, 0);
  EXPECT_EQ(TempRoot::Read(file_), "earlier,\r\n" + line + "\r\n");
  EXPECT_EQ(set_.CrownWidths[0].Id, 0);
  EXPECT_EQ(set_.CrownWidths[0].ObservedDistance, 0.0f);
  EXPECT_EQ(set_.CrownWidths[0].X, kSolution.X);
}

TEST_F(CrownWidthSave, TheFolderOfTheDriveIsMadeWhenMissing) {
  set_.CrownWidths[0].Id = 17;
  std::filesystem::remove_all(root_.Path() / "e");
  const std::string line = FormatCrownWidthLine(set_, 1);
  EXPECT_EQ(Save(true).status, CrownWidthSaveStatus::Saved);
  EXPECT_EQ(TempRoot::Read(file_), line + "\r\n");
}

TEST_F(CrownWidthSave, TreeNumberZeroIsAskedFor) {
  const CrownWidthSaveResult declined = Save(false);
  EXPECT_EQ(declined.status, CrownWidthSaveStatus::Declined);
  EXPECT_EQ(questions_, 1);
  // The file was opened and closed again: it exists, empty; the record is untouched.
  EXPECT_EQ(TempRoot::Read(file_), "");
  EXPECT_FLOAT_EQ(set_.CrownWidths[0].ObservedDistance, 5.0f);

  const CrownWidthSaveResult saved = Save(true);
  EXPECT_EQ(saved.status, CrownWidthSaveStatus::Saved);
  EXPECT_EQ(questions_, 2);
  // The tree number 0 is written once confirmed. The 16 characters compared reach into the Y
  // coordinate, which shows that the declined attempt left the record intact.
  EXPECT_EQ(TempRoot::Read(file_).substr(0, 16), "0,0,1001.00,2001");
}

TEST_F(CrownWidthSave, FailedWriteKeepsTheRecord) {
  struct Case {
    const char* name;
    const char* path;
  };
  // Unlike the folder of the drive itself, a missing folder below it makes the save fail.
  std::vector<Case> cases = {{"missing folder", "q:\\nowhere\\widths.txt"}};
  // On Linux this device can be opened but refuses writes for lack of space, so the failure
  // appears only after opening. Systems without it skip the case.
  if (std::filesystem::exists("/dev/full")) cases.push_back({"full device", "/dev/full"});
  set_.CrownWidths[0].Id = 3;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const CrownWidthSaveResult result = SaveCrownWidthRecord(test.path, set_, 1, [] { return true; });
    EXPECT_EQ(result.status, CrownWidthSaveStatus::WriteFailed);
    EXPECT_EQ(result.message,
              std::string("An error occurred in writing the data (record) into file ") + test.path);
    EXPECT_EQ(set_.CrownWidths[0].Id, 3);
    EXPECT_FLOAT_EQ(set_.CrownWidths[0].ObservedDistance, 5.0f);
  }
}

TEST_F(CrownWidthSave, PartlyWrittenLineIsCutOff) {
  set_.CrownWidths[0].Id = 17;
  root_.Write("e/MA2_2002_Widths.txt", "old\r\n");
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // The file already holds 5 bytes, so at most 15 bytes of the new line fit before writing fails.
  // Lowering just the soft limit lets the process raise it again afterwards.
  limit.rlim_cur = 20;
  // Passing the size limit raises SIGXFSZ, which ends the process by default. When ignored, the
  // write returns an error instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const CrownWidthSaveResult result = Save(true);
  // Restored before the checks, so that the limit cannot affect anything the test framework
  // writes.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result.status, CrownWidthSaveStatus::WriteFailed);
  // The file is back to its 5 bytes, with no fragment of a line left for the next save to append
  // to.
  EXPECT_EQ(TempRoot::Read(file_), "old\r\n");
  EXPECT_EQ(set_.CrownWidths[0].Id, 17);
}

TEST_F(CrownWidth, EntriesMoveWithTheirImagesWhenAViewIsRemoved) {
  MeasureInView(1, set_);
  MeasureInView(3, set_);
  set_.CrownWidths[0].Id = 42;
  set_.CrownWidths[0].FreeInteger = 7;
  set_.CrownWidths[3].Code = CrownCodeFromText("birch");

  RemoveCrownWidthEntry(set_, 2, 5);  // view 2 of five goes: views 3 and 4 move to 2 and 3
  EXPECT_TRUE(set_.measured[1]);
  EXPECT_TRUE(set_.measured[2]);
  EXPECT_FALSE(set_.measured[3]);
  // The stored index is renumbered with the move, so it keeps matching the entry's position.
  EXPECT_EQ(set_.CrownWidths[2].ImageIndex, 2);
  EXPECT_EQ(set_.CrownWidths[2].Code, CrownCodeFromText("birch"));
  EXPECT_FLOAT_EQ(set_.CrownWidths[2].ObservedDistance, 5.0f);
  EXPECT_EQ(set_.CrownWidths[4].ObservedDistance, 0.0f);  // the freed last view is empty
  EXPECT_EQ(set_.first_measured, 1);
  // The tree's own fields stay with entry 0.
  EXPECT_EQ(set_.CrownWidths[0].Id, 42);
  EXPECT_EQ(set_.CrownWidths[0].FreeInteger, 7);

  RemoveCrownWidthEntry(set_, 1, 4);  // the first measured view goes: the next one is first
  EXPECT_TRUE(set_.measured[1]);
  EXPECT_FALSE(set_.measured[2]);
  EXPECT_EQ(set_.CrownWidths[1].ImageIndex, 1);
  // The index is still 1, but it now means the former view 2, which moved down into the gap.
  EXPECT_EQ(set_.first_measured, 1);

  RemoveCrownWidthEntry(set_, 9, 3);  // no such view: nothing changes
  EXPECT_TRUE(set_.measured[1]);

  ClearCrownWidthEntry(set_, 1);  // a new image in view 1 starts without a width
  EXPECT_FALSE(set_.measured[1]);
  EXPECT_EQ(set_.CrownWidths[1].ObservedDistance, 0.0f);
  // No measured view is left, so the marker returns to -1.
  EXPECT_EQ(set_.first_measured, -1);
  EXPECT_EQ(set_.CrownWidths[0].Id, 42);
}

TEST_F(CrownWidth, AFirstPointLastsOnlyAsLongAsItsEntry) {
  // A first click in view 2 of four images, then one step; which entry holds a first point after.
  struct Case {
    const char* name;
    std::function<void(CrownWidthSet&)> step;
    int holder;  // -1 for none
  };
  // Each step runs on a fresh set with a first point in view 2. Removing an earlier view moves the
  // point down to 1; removing a later one or changing another image leaves it in place.
  const std::vector<Case> cases = {
      {"nothing else", [](CrownWidthSet&) {}, 2},
      {"completed",
       [this](CrownWidthSet& set) {
         CompleteCrownWidth(set, 2, image_, level_, kSolution, true, {0.0003, 0.0004}, library_);
       },
       -1},
      {"reset (and so a save)", [](CrownWidthSet& set) { ResetCrownWidthRecord(set); }, -1},
      {"dropped (its mark cleared)", [](CrownWidthSet& set) { DropFirstPoint(set); }, -1},
      {"a new image in its view", [](CrownWidthSet& set) { ClearCrownWidthEntry(set, 2); }, -1},
      {"a new image in another view", [](CrownWidthSet& set) { ClearCrownWidthEntry(set, 3); }, 2},
      {"its view removed", [](CrownWidthSet& set) { RemoveCrownWidthEntry(set, 2, 4); }, -1},
      {"an earlier view removed", [](CrownWidthSet& set) { RemoveCrownWidthEntry(set, 0, 4); }, 1},
      {"a later view removed", [](CrownWidthSet& set) { RemoveCrownWidthEntry(set, 3, 4); }, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CrownWidthSet set;
    EXPECT_FALSE(HoldsFirstPoint(set, 2));
    StartCrownWidth(set, 2, image_, level_, kSolution.Z, {0.0, 0.0});
    ASSERT_TRUE(HoldsFirstPoint(set, 2));
    test.step(set);
    // Runs one past both ends of the nine entries, where the answer must be false. Without the
    // test for i >= 0, a holder of -1 would match i = -1 and wrongly expect true.
    for (int i = -1; i <= 9; ++i) EXPECT_EQ(HoldsFirstPoint(set, i), i >= 0 && i == test.holder) << i;
    // The entry that holds it still has the first click's ground point.
    if (test.holder >= 0) {
      EXPECT_NEAR(set.CrownWidths[static_cast<std::size_t>(test.holder)].x0, 1000.0, 1e-9);
    }
  }
}

}  // namespace
}  // namespace quorv::photogrammetry
