/*
 * Checks the steps around a point search: choosing its parameters, preparing output folders,
 * writing its result to text files, copying it into a point record and drawing it in the image
 * views. Most tests feed in a hand-made search result, so no images are matched here. Pair and
 * triplet modes differ in parameters, output files and marks. A score must exceed 0.55 to count as
 * good, and a ground height of -99 stands for no DEM and is still used in the arithmetic.
 */
#include "surfacematch/point_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::surfacematch {
namespace {

using overlay::DrawOp;

// Builds a two-trial result whose second trial wins. BestTrial counts from 1, so 2 refers to the
// second profile entry, and the score, X, Y and Z repeat that entry to keep the result consistent.
SearchResult ScoredResult(double score, double z = 181.46) {
  SearchResult r;
  r.MatchProfile = {{-0.25, 512.25, 7.5, 181.0}, {score, 512.5, 7.25, z}};
  r.TrialCount = 2;
  r.BestTrial = 2;
  r.BestScore = score;
  r.X = 512.5;
  r.Y = 7.25;
  r.Z = z;
  return r;
}

class PointCommandsTest : public ::testing::Test {
 protected:
  // The folders are made here because the file-writing tests call WritePointFiles without
  // EnsureOutputFolders first.
  PointCommandsTest() {
    std::filesystem::create_directories(root_.Path() / "c" / "data");
    std::filesystem::create_directories(root_.Path() / "c" / "temp");
  }
  // Returns a marker for an absent file, so that a file never created can be told from one created
  // empty; the 0.55 cases depend on that difference.
  static std::string Read(const char* program_path) {
    const std::filesystem::path file = common::MapPath(program_path);
    return std::filesystem::exists(file) ? test::TempRoot::Read(file) : "<missing>";
  }
  test::TempRoot root_;
};

TEST_F(PointCommandsTest, SearchesAroundTheValidSolutionOrAt160) {
  struct Case {
    PointMode mode;
    bool valid;
    double z, start;
    int master, size, trials_half;
    std::vector<int> search;
  };
  // A valid solution starts the search at its own Z; otherwise Z is ignored and the start is 160,
  // as with -5 in the triplet case. The triplet takes the middle image as master and searches the
  // two outer ones.
  const Case cases[] = {
      {PointMode::kPair, true, 181.0, 181.0, 0, 17, 30, {1}},
      {PointMode::kPair, false, 181.0, 160.0, 0, 17, 30, {1}},
      {PointMode::kTriplet, false, -5.0, 160.0, 1, 13, 8, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const SearchParameters p = PointSearchParameters(c.mode, c.valid, c.z);
    EXPECT_EQ(p.StartHeight, c.start);
    EXPECT_EQ(p.MasterImage, c.master);
    EXPECT_EQ(p.SearchImages, c.search);
    EXPECT_EQ(p.TemplateSize, c.size);
    EXPECT_EQ(p.HeightHalfRange, c.trials_half);
    // For the pair, a half range of 30 in steps of 0.5 around 181 spans 151 to 211, which is 121
    // trial heights. The triplet covers a narrower range with a finer step.
    EXPECT_EQ(p.HeightStep, c.mode == PointMode::kPair ? 0.5 : 0.1);
    EXPECT_EQ(p.Texture.Limit, 0.02);
    EXPECT_EQ(p.Texture.MeanOffset, 0.0);
  }
}

TEST_F(PointCommandsTest, WritesTheProfileAndAppendsOnlyGoodMatches) {
  struct Case {
    const char* name;
    PointMode mode;
    double score;
    float dtm;
    std::string surface, manual, triplet;
  };
  // The last field of the manual log is Z minus the ground height: 181.46 - 179.2 = 2.26, or
  // 181.46 + 99 = 280.46 without a DEM. The triplet file stores the ground height itself instead.
  const Case cases[] = {
      {"pair, good", PointMode::kPair, 0.8734, 179.2f, "512.5,7.25,181.46\r\n", "512.5,7.25,181.46,2.26 \r\n",
       "<missing>"},
      {"pair, score exactly 0.55: files created empty", PointMode::kPair, 0.55, 179.2f, "", "", "<missing>"},
      {"pair, no DEM: Z + 99", PointMode::kPair, 0.8734, -99.0f, "512.5,7.25,181.46\r\n",
       "512.5,7.25,181.46,280.46 \r\n", "<missing>"},
      {"triplet, good: DtmZ in 7 digits", PointMode::kTriplet, 0.8734, 179.2f, "<missing>", "<missing>",
       "512.5,7.25,181.46,179.2\r\n"},
      {"triplet, 0.55", PointMode::kTriplet, 0.55, 179.2f, "<missing>", "<missing>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The point files are appended to, so lines left by the previous case would break the exact
    // comparisons below.
    for (const char* f :
         {kMatchProfileFile, kSurfacePointFile, kManualSurfaceLogFile, kTripletSurfacePointFile}) {
      std::filesystem::remove(common::MapPath(f));
    }
    const std::optional<common::Refusal> refusal = WritePointFiles(c.mode, ScoredResult(c.score), c.dtm);
    ASSERT_FALSE(refusal) << refusal->reason;
    const std::string score = c.score == 0.55 ? "0.55" : "0.8734";
    // The profile is written whatever the score, one line per trial with an empty second field.
    EXPECT_EQ(Read(kMatchProfileFile), "-0.25,,512.25,7.5,181\r\n" + score + ",,512.5,7.25,181.46\r\n");
    EXPECT_EQ(Read(kSurfacePointFile), c.surface);
    EXPECT_EQ(Read(kManualSurfaceLogFile), c.manual);
    EXPECT_EQ(Read(kTripletSurfacePointFile), c.triplet);
  }
  // Append files grow; the profile holds the last search only.
  ASSERT_FALSE(WritePointFiles(PointMode::kPair, ScoredResult(0.8734), -99.0f));
  // The loop ended on a triplet case that removed the pair files, so these two calls alone fill
  // them. The height above ground, 100 - 99.5, is logged as .50, without a leading zero.
  ASSERT_FALSE(WritePointFiles(PointMode::kPair, ScoredResult(0.9, 100.0), 99.5f));
  EXPECT_EQ(Read(kSurfacePointFile), "512.5,7.25,181.46\r\n512.5,7.25,100\r\n");
  EXPECT_EQ(Read(kManualSurfaceLogFile), "512.5,7.25,181.46,280.46 \r\n512.5,7.25,100,.50 \r\n");
  EXPECT_EQ(Read(kMatchProfileFile), "-0.25,,512.25,7.5,181\r\n0.9,,512.5,7.25,100\r\n");
}

TEST_F(PointCommandsTest, AFileThatCannotBeWrittenIsNamedAndTheLaterFilesAreLeft) {
  // A folder standing where a file should be makes that file unwritable.
  struct Case {
    PointMode mode;
    const char* blocked;
    std::string surface, manual;
  };
  // The pair cases fix the writing order: profile, surface points, manual log. A failure stops the
  // later writes but does not undo earlier ones, so blocking the manual log still leaves the
  // surface line in place.
  const Case cases[] = {
      {PointMode::kPair, kMatchProfileFile, "<missing>", "<missing>"},
      {PointMode::kPair, kSurfacePointFile, "<missing>", "<missing>"},
      {PointMode::kPair, kManualSurfaceLogFile, "512.5,7.25,181.46\r\n", "<missing>"},
      {PointMode::kTriplet, kTripletSurfacePointFile, "<missing>", "<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    for (const char* f :
         {kMatchProfileFile, kSurfacePointFile, kManualSurfaceLogFile, kTripletSurfacePointFile}) {
      // This also clears the folder that the previous case put in place of a file.
      std::filesystem::remove_all(common::MapPath(f));
    }
    std::filesystem::create_directory(common::MapPath(c.blocked));
    const std::optional<common::Refusal> refusal = WritePointFiles(c.mode, ScoredResult(0.8734), 179.2f);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, std::string("Cannot write ") + c.blocked);
    // The blocked path is a folder, which exists but cannot be read as a file, so it is skipped.
    // The comparison is of addresses, not text, and relies on the case holding the same constant.
    if (c.blocked != kSurfacePointFile) {
      EXPECT_EQ(Read(kSurfacePointFile), c.surface);
    }
    if (c.blocked != kManualSurfaceLogFile) {
      EXPECT_EQ(Read(kManualSurfaceLogFile), c.manual);
    }
  }
}

TEST_F(PointCommandsTest, CreatesMissingOutputFoldersAndNamesOneItCannot) {
  const std::filesystem::path temp = root_.Path() / "c" / "temp";
  for (const PointMode mode : {PointMode::kPair, PointMode::kTriplet}) {
    std::filesystem::remove_all(temp);
    // An empty optional means success, so EXPECT_FALSE here asserts that no refusal came back.
    EXPECT_FALSE(EnsureOutputFolders(mode));
    EXPECT_TRUE(std::filesystem::is_directory(temp));
  }
  // A file where the folder should be.
  std::filesystem::remove_all(temp);
  root_.Write("c/temp", "");
  EXPECT_EQ(EnsureOutputFolders(PointMode::kPair),
            common::Refusal{std::string("Cannot create the folder of ") + kSurfacePointFile + "."});
  EXPECT_EQ(EnsureOutputFolders(PointMode::kTriplet),
            common::Refusal{std::string("Cannot create the folder of ") + kTripletSurfacePointFile + "."});
  std::filesystem::remove(temp);
}

// The score is stored as a float in Rmse, hence the 0.8734f below. Species, ImagesUsed and
// SpareValue get values beforehand to show that filling leaves them alone.
TEST_F(PointCommandsTest, FillsOnlyTheMatchFieldsOfThePointData) {
  photogrammetry::PointDataRecord record;
  record.Species = 3;
  record.ImagesUsed = 4;
  record.SpareValue = 1.5;
  FillPointData(record, 12, ScoredResult(0.8734), -99.0f);
  EXPECT_EQ(record.ObservationNumber, 12);
  EXPECT_EQ(record.X, 512.5);
  EXPECT_EQ(record.Y, 7.25);
  EXPECT_EQ(record.Z, 181.46);
  EXPECT_EQ(record.Rmse, 0.8734f);
  EXPECT_EQ(record.DtmZ, -99.0f);
  EXPECT_EQ(record.Species, 3);
  EXPECT_EQ(record.ImagesUsed, 4);
  EXPECT_EQ(record.SpareValue, 1.5);
}

TEST_F(PointCommandsTest, MarksThePointInTheViewsWithScoreHeightAndGround) {
  // Three vertical cameras 1000 m up; views zoomed 2 from column 5000, row 4700.
  photogrammetry::ImageSet images;
  std::vector<overlay::TileRecord> tiles(3);
  for (int i = 0; i < 3; ++i) {
    images.ImageRecords[static_cast<std::size_t>(i)] = test::VerticalCamera(i, 100.0 * i, 0.0, 1000.0);
    photogrammetry::ComputeRotationMatrix(images, i);
    tiles[static_cast<std::size_t>(i)] = overlay::TileRecord{5000, 4700, 300, 300, 2.0, 2.0};
  }
  images.ImageRecords[2].ColumnOffset = 40;  // a cropped raster: its offset moves the mark
  images.ImageRecords[2].RowOffset = 30;
  images.ImageCount = 3;
  // Ground (10, 20, 181.46) lies 818.54 m below the cameras: column 5000 + 1e4 (10 - 100 i) / 818.54,
  // upward row 5000 + 1e4 * 20 / 818.54; the tile position is
  // ((column - (5000 + ColumnOffset)) 2, (9999 - row - (4700 + RowOffset)) 2).
  SearchResult good = ScoredResult(0.8734);
  good.X = 10;
  good.Y = 20;
  // For view 0 the column is 5000 + 100000 / 818.54 = 5122.17, giving x = 244.34, and y comes to
  // 109.33. Views 1 and 2 get negative x, yet their marks are still expected, so points left of
  // the view are not dropped.
  const auto at = [&](int i) {
    const double h = 1000.0 - 181.46;
    const double col = 5000 + 1e4 * (10 - 100.0 * i) / h;
    const double row_up = 5000 + 1e4 * 20 / h;
    const double offset_col = i == 2 ? 40 : 0;
    const double offset_row = i == 2 ? 30 : 0;
    return std::pair{(col - (5000 + offset_col)) * 2, (9999 - row_up - (4700 + offset_row)) * 2};
  };
  const photogrammetry::RgbColour kYellowGreen{225, 255, 25};
  const auto expect_marks = [&](const overlay::DrawOps& ops, int views, bool pair,
                                const std::string& h_text) {
    // This index runs on across the views, so the operations must come grouped by view and in
    // exactly this order.
    std::size_t k = 0;
    for (int i = 0; i < views; ++i) {
      SCOPED_TRACE(i);
      const auto [px, py] = at(i);
      std::vector<DrawOp> want = {
          DrawOp::Width(i, 3),
          DrawOp::PointAt(i, px - 1, py, kYellowGreen),
          DrawOp::Font(i, pair ? 12 : 10),
          DrawOp::Bold(i, true),
          DrawOp::Fore(i, pair ? kYellowGreen : photogrammetry::RgbColour{255, 255, 255}),
          DrawOp::MoveTo(i, px + 14, py + 15),
          DrawOp::PrintText(i, "0.87 181.5"),
          DrawOp::PointAt(i, px, py, kYellowGreen),
          DrawOp::MoveTo(i, px + 15, py + 35),
          DrawOp::PrintText(i, "DTM: 179.20 m"),
      };
      // Only the triplet adds a third text line, the height above ground, preceded by the point
      // once more. That makes 14 operations per view against 11 for the pair.
      if (!pair) {
        want.push_back(DrawOp::PointAt(i, px, py, kYellowGreen));
        want.push_back(DrawOp::MoveTo(i, px + 15, py + 50));
        want.push_back(DrawOp::PrintText(i, h_text));
      }
      want.push_back(DrawOp::Width(i, 1));
      for (const DrawOp& op : want) {
        // A failed ASSERT leaves only this lambda, which prevents reading past the end of a list
        // that is too short; the test itself goes on.
        ASSERT_LT(k, ops.size());
        EXPECT_EQ(ops[k].kind, op.kind) << k;
        EXPECT_NEAR(ops[k].x, op.x, 1e-9) << k;
        EXPECT_NEAR(ops[k].y, op.y, 1e-9) << k;
        EXPECT_EQ(ops[k].text, op.text) << k;
        EXPECT_EQ(ops[k].colour, op.colour) << k;
        EXPECT_EQ(ops[k].size, op.size) << k;
        ++k;
      }
    }
    EXPECT_EQ(k, ops.size());
  };
  // The pair marks two views although three images and tiles are passed. The triplet text rounds
  // 181.46 - 179.2 = 2.26 to 2.3.
  expect_marks(PointMarks(PointMode::kPair, good, 179.2f, images, tiles), 2, true, "");
  expect_marks(PointMarks(PointMode::kTriplet, good, 179.2f, images, tiles), 3, false, "H: 2.3 m");

  // A poor match: the pair marks nothing, the triplet marks all three views.
  SearchResult poor = good;
  // Exactly 0.55 is already poor, the same limit as for the point files.
  poor.BestScore = 0.55;
  EXPECT_TRUE(PointMarks(PointMode::kPair, poor, 179.2f, images, tiles).empty());
  EXPECT_EQ(PointMarks(PointMode::kTriplet, poor, 179.2f, images, tiles).size(), 3u * 14u);
  // Without a DEM the ground shows as -99.00 m and the height above it as Z + 99.
  const overlay::DrawOps no_dem = PointMarks(PointMode::kTriplet, good, -99.0f, images, tiles);
  // Within the 14 operations of the first view, index 9 is the ground text and index 12 the height
  // text.
  EXPECT_EQ(no_dem[9].text, "DTM: -99.00 m");
  EXPECT_EQ(no_dem[12].text, "H: 280.5 m");
}

}  // namespace
}  // namespace quorv::surfacematch
