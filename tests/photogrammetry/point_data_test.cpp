/*
 * Follows a point record through its text forms into the file: the comma-separated line, the
 * dialog texts, the dialog numbers stored back, the comment check and the append. SetPointRecord
 * and IntersectedRecord are paired with kSetPointLine and kIntersectedLine, which serve both the
 * formatting and the file tests. The append tests save under a program path and read the file
 * through the temporary root. They compare its whole contents, so a missing, partial or extra
 * write shows.
 */
#include "photogrammetry/point_data.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_root.h"

namespace quorv::photogrammetry {
namespace {

using quorv::test::TempRoot;

// A record as a set solution leaves it: no images.
PointDataRecord SetPointRecord() {
  PointDataRecord record;
  record.ObservationNumber = 7;
  record.X = 1234.567;
  record.Y = -0.25;
  record.Z = 0.5;
  record.DtmZ = -99.0f;
  record.Species = 3;
  record.FreeInteger = -12;
  record.Comment = PadComment("tree 1");
  return record;
}

// A record from an intersection of two images.
PointDataRecord IntersectedRecord() {
  PointDataRecord record;
  record.ObservationNumber = 12;
  record.X = 6789012.345;
  record.Y = 3456789.014;
  record.Z = 123.456;
  // The nearest float is about 2.67499995, which would round to 2.67 if widened to double first.
  // The expected text is 2.68, rounded from the decimal value as it reads.
  record.DtmZ = 2.675f;
  record.Rmse = 12.345f;
  record.Species = 255;
  record.FreeInteger = 32767;
  record.ImagesUsed = 2;
  // Exactly 30 characters, the full width, so no padding is needed.
  record.Comment = "abcdefghijklmnopqrstuvwxyz0123";
  // Each image array has a third entry, 55, 77 and 88, beyond ImagesUsed. None of them may appear
  // in the line.
  record.ImageId = {101, 0, 55};
  record.Column = {123.4567f, 0.5f, 77.0f};
  record.RowUp = {4000.25f, 0.0f, 88.0f};
  return record;
}

// Values below one have no leading zero: -.25, .50 and .00. The comment keeps its padding to 30
// characters.
const std::string kSetPointLine = "7,1234.57,-.25,.50,-99.00,.00,3,-12,0,tree 1                        ,";
// After the comment come all ids, then all columns, then all rows, each group as long as the image
// count. Columns and rows have three decimals, so 123.4567 reads 123.457.
const std::string kIntersectedLine =
    "12,6789012.35,3456789.01,123.46,2.68,12.35,255,32767,2,abcdefghijklmnopqrstuvwxyz0123,101,,123.457,.500,"
    "4000.250,.000,";

TEST(PointDataRecord, StartsAtZeroWithABlankComment) {
  const PointDataRecord record;
  EXPECT_EQ(record.Comment, std::string(30, ' '));
  EXPECT_EQ(record.ObservationNumber, 0);
  EXPECT_EQ(record.ImagesUsed, 0);
  // Index 8 is the last of the nine image entries.
  EXPECT_EQ(record.RowUp[8], 0.0f);
}

TEST(FormatPointDataLine, ExactLines) {
  struct Case {
    const char* name;
    PointDataRecord record;
    std::string line;
  };
  PointDataRecord negative = SetPointRecord();
  negative.ObservationNumber = -3;
  negative.X = -0.004;  // rounds to zero: no sign
  negative.Comment = PadComment("");
  PointDataRecord accented = SetPointRecord();
  // Padding goes by characters: 7 of them take 23 blanks, which makes the field 31 bytes long.
  accented.Comment = PadComment("Kuusi \xC3\xA4");  // 7 characters in 8 bytes
  const Case cases[] = {
      // Ten fields: the line ends with the comment and its comma.
      {"no images", SetPointRecord(), kSetPointLine},
      // An image id of 0 is an empty field; single-precision values round as they read.
      {"two images", IntersectedRecord(), kIntersectedLine},
      {"signs and an empty comment", negative,
       "-3,.00,-.25,.50,-99.00,.00,3,-12,0," + std::string(30, ' ') + ","},
      {"comment padded by characters", accented,
       "7,1234.57,-.25,.50,-99.00,.00,3,-12,0,Kuusi \xC3\xA4" + std::string(23, ' ') + ","},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(FormatPointDataLine(test.record), test.line);
  }
}

TEST(FormatPointDataLine, NeverReadsBeyondNineImages) {
  PointDataRecord record;
  // The count is larger than the arrays. The line has to show 9 as its count as well as stop after
  // nine entries, or count and fields would disagree.
  record.ImagesUsed = 12;
  record.ImageId = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::string line = FormatPointDataLine(record);
  std::string expected = "0,.00,.00,.00,.00,.00,0,0,9," + std::string(30, ' ') + ",1,2,3,4,5,6,7,8,9,";
  // Nine columns and nine rows, all zero.
  for (int k = 0; k < 18; ++k) expected += ".000,";
  EXPECT_EQ(line, expected);
}

TEST(FormatPointDialog, TextsOfTheRecord) {
  // The number shown is the second argument, 13, and not the record's own 12.
  const PointDialogTexts intersected = FormatPointDialog(IntersectedRecord(), 13);
  EXPECT_EQ(intersected.observation_number, "13");
  // Unlike in the file line, columns and rows have two decimals and are filled with zeros to five
  // places: 123.4567 reads 00123.46. The id 0 leaves an empty place, hence the two commas after
  // 101.
  EXPECT_EQ(intersected.labels, (std::array<std::string, 9>{"2.68 m DTM Z", "6789012.35 m", "3456789.01 m",
                                                            "123.46 m", "12.35 um RMSE", "2 images", "101,,",
                                                            "00123.46,00000.50,", "04000.25,00000.00,"}));
  EXPECT_EQ(intersected.species, "255");
  EXPECT_EQ(intersected.free_integer, "32767");

  // A set point: no images, no RMSE, no ground height from a model.
  const PointDialogTexts set_point = FormatPointDialog(SetPointRecord(), 1);
  // With no images the count is left out, so the label begins with a blank, and the three image
  // texts are empty.
  EXPECT_EQ(set_point.labels, (std::array<std::string, 9>{"-99.00 m DTM Z", "1234.57 m", "-.25 m", ".50 m",
                                                          ".00 um RMSE", " images", "", "", ""}));
  EXPECT_EQ(set_point.species, "3");
  EXPECT_EQ(set_point.free_integer, "-12");
}

// The boxes are taken in the order observation, species, free integer, and the first failure ends
// the work without undoing what is stored. With 20, 9 and 1,5 the call returns false, but the
// record already holds 20 and 9. A caller must therefore not read false as unchanged.
TEST(StorePointDialogNumbers, EachBoxIsStoredAsSoonAsItConverts) {
  struct Case {
    const char* observation;
    const char* species;
    const char* free;
    bool stored;
    std::int16_t observation_number;
    std::uint8_t species_code;
    std::int16_t free_integer;
  };
  // The record starts with observation 7, species 3, free integer -12.
  const Case cases[] = {
      {"12", "4", "5", true, 12, 4, 5},
      {"12.5", "2.5", "-1.5", true, 12, 2, -2},  // halves to the even neighbour
      {"13.5", " 3.5 ", "0.4", true, 14, 4, 0},
      {"32767", "255", "-32768", true, 32767, 255, -32768},
      {"", "4", "5", false, 7, 3, -12},
      {"abc", "4", "5", false, 7, 3, -12},
      {"32767.5", "4", "5", false, 7, 3, -12},  // rounds to 32768
      {"20", "256", "5", false, 20, 3, -12},
      {"20", "-1", "5", false, 20, 3, -12},
      {"20", "9", "1,5", false, 20, 9, -12},
      {"20", "9", "40000", false, 20, 9, -12},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.observation) + " | " + test.species + " | " + test.free);
    // A new record for each case, since a failed call can leave some numbers changed.
    PointDataRecord record = SetPointRecord();
    EXPECT_EQ(StorePointDialogNumbers(record, test.observation, test.species, test.free), test.stored);
    EXPECT_EQ(record.ObservationNumber, test.observation_number);
    EXPECT_EQ(record.Species, test.species_code);
    EXPECT_EQ(record.FreeInteger, test.free_integer);
  }
}

TEST(CheckComment, LengthAndSeparators) {
  struct Case {
    const char* name;
    std::string comment;
    std::optional<std::string_view> message;
  };
  // The limit counts characters: 28 letters x and two letters of two bytes make 32 bytes but pass.
  // Length is checked before separators, so the last case reports only the length. Commas and
  // quotes are refused because the comment stands unquoted in a comma-separated line.
  const Case cases[] = {
      {"empty", "", std::nullopt},
      {"30 characters", std::string(30, 'x'), std::nullopt},
      {"31 characters", std::string(31, 'x'), kCommentTooLongMessage},
      {"30 characters, two of them two bytes", std::string(28, 'x') + "\xC3\xA4\xC3\xB6", std::nullopt},
      {"comma", "spruce, dead", kCommentSeparatorMessage},
      {"double quote", "the \"big\" one", kCommentSeparatorMessage},
      {"too long and a comma", std::string(30, 'x') + ",", kCommentTooLongMessage},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<common::Refusal> refusal = CheckComment(test.comment);
    // Ends the case on a mismatch, because the next step reads the expected message whenever there
    // is a refusal.
    ASSERT_EQ(refusal.has_value(), test.message.has_value());
    if (refusal) {
      EXPECT_EQ(refusal->reason, *test.message);
    }
  }
  // The cases above compare constants with constants; this fixes the wording itself.
  EXPECT_EQ(kCommentTooLongMessage, "You have entered a comment longer than 30 characters!, shorten it.");
}

class AppendPointDataTest : public ::testing::Test {
 protected:
  // Must stay ahead of the two paths: members are initialised in the order of declaration, and
  // folder_ is built from root_, then file_ from folder_.
  TempRoot root_;
  std::filesystem::path folder_ = root_.Path() / "c" / "data" / "Pistedata";
  std::filesystem::path file_ = folder_ / "PointData.txt";
  static constexpr const char* kProgramPath = "c:\\data\\Pistedata\\PointData.txt";

  void SetUp() override { std::filesystem::create_directories(folder_); }
};

TEST_F(AppendPointDataTest, AppendsWholeLinesToANewOrExistingFile) {
  const PointSaveResult first = AppendPointData(kProgramPath, SetPointRecord());
  ASSERT_TRUE(first.saved());
  EXPECT_TRUE(first.message.empty());
  // The next number is the saved one plus one, 7 to 8 here and 12 to 13 below, whatever the number
  // of lines in the file.
  EXPECT_EQ(first.next_measurement_number, 8);
  const PointSaveResult second = AppendPointData(kProgramPath, IntersectedRecord());
  ASSERT_TRUE(second.saved());
  EXPECT_EQ(second.next_measurement_number, 13);
  EXPECT_EQ(TempRoot::Read(file_), kSetPointLine + "\r\n" + kIntersectedLine + "\r\n");
}

// A point-data file edited outside the program whose last line lacks its line end: the saved
// point gets a line of its own.
TEST_F(AppendPointDataTest, APointAfterALastLineWithoutLineEndStaysALineOfItsOwn) {
  // Written without a line end. The save has to add CR LF before its own line, or both points
  // would run together.
  root_.Write("c/data/Pistedata/PointData.txt", kSetPointLine);
  ASSERT_TRUE(AppendPointData(kProgramPath, IntersectedRecord()).saved());
  EXPECT_EQ(TempRoot::Read(file_), kSetPointLine + "\r\n" + kIntersectedLine + "\r\n");
}

TEST_F(AppendPointDataTest, RefusalsBeforeTheFileIsOpened) {
  root_.Write("c/data/Pistedata/PointData.txt", "old\r\n");
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one spoils a
    // single field of an otherwise good record.
    void (*change)(PointDataRecord&);
    PointSaveStatus status;
    std::string_view message;
  };
  // 32767 is the largest 16-bit number, so a point with it would have no next number. The dialog
  // accepts it, but the save refuses it.
  const Case cases[] = {
      {"comma in the comment", [](PointDataRecord& r) { r.Comment = PadComment("a,b"); },
       PointSaveStatus::CommentHasSeparator, kCommentSeparatorMessage},
      {"quote in the comment", [](PointDataRecord& r) { r.Comment = PadComment("\""); },
       PointSaveStatus::CommentHasSeparator, kCommentSeparatorMessage},
      {"comment of 31 characters", [](PointDataRecord& r) { r.Comment = std::string(31, 'x'); },
       PointSaveStatus::CommentTooLong, kCommentTooLongMessage},
      {"observation number 32767", [](PointDataRecord& r) { r.ObservationNumber = 32767; },
       PointSaveStatus::LastObservationNumber, kLastObservationNumberMessage},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PointDataRecord record = SetPointRecord();
    test.change(record);
    const PointSaveResult result = AppendPointData(kProgramPath, record);
    EXPECT_EQ(result.status, test.status);
    EXPECT_EQ(result.message, test.message);
    EXPECT_EQ(TempRoot::Read(file_), "old\r\n");
  }
  // 32766 still has a next number.
  PointDataRecord last = SetPointRecord();
  last.ObservationNumber = 32766;
  const PointSaveResult result = AppendPointData(kProgramPath, last);
  ASSERT_TRUE(result.saved());
  EXPECT_EQ(result.next_measurement_number, 32767);
}

TEST_F(AppendPointDataTest, WriteFailuresAreReportedNeverSaved) {
  struct Case {
    const char* name;
    std::string path;
  };
  // Each path fails for another reason, yet all give the same status.
  std::vector<Case> cases = {
      {"a folder, not a file", "c:\\data\\Pistedata"},
      {"path leaving the data root", "c:\\..\\..\\x.txt"},
      {"empty path", ""},
  };
  // Unlike the others, this one can be opened and fails only on writing.
  if (std::filesystem::exists("/dev/full")) cases.push_back({"full device", "/dev/full"});
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const PointSaveResult result = AppendPointData(test.path, SetPointRecord());
    EXPECT_EQ(result.status, PointSaveStatus::WriteFailed);
    EXPECT_FALSE(result.saved());
    // The path is named as the caller gave it, not as a place below the root. For the empty path
    // nothing follows the word file.
    EXPECT_EQ(result.message, "An error occurred in writing the data (record) into file " + test.path);
    EXPECT_EQ(result.next_measurement_number, 0);
  }
}

TEST_F(AppendPointDataTest, TheFirstSaveOfANewRootMakesTheFolders) {
  // A fresh root: not even c:\data exists.
  TempRoot fresh;
  // The program path resolves below the root made last, so the folders appear in fresh and not in
  // root_.
  const PointSaveResult result =
      AppendPointData("c:\\data\\Sarvelun\\Pistedata\\PointData.txt", SetPointRecord());
  ASSERT_TRUE(result.saved()) << result.message;
  EXPECT_EQ(result.next_measurement_number, 8);
  EXPECT_EQ(TempRoot::Read(fresh.Path() / "c" / "data" / "Sarvelun" / "Pistedata" / "PointData.txt"),
            kSetPointLine + "\r\n");
}

TEST_F(AppendPointDataTest, AFolderThatCannotBeMadeIsNamedWithItsReason) {
  // A file stands where a folder of the path should be.
  root_.Write("c/data/Pistedata/PointData.txt", "old\r\n");
  const std::string path = "c:\\data\\Pistedata\\PointData.txt\\More\\PointData.txt";
  const PointSaveResult result = AppendPointData(path, SetPointRecord());
  EXPECT_EQ(result.status, PointSaveStatus::WriteFailed);
  EXPECT_EQ(result.next_measurement_number, 0);
  // Only the start is compared, because the reason inside the brackets is not fixed here.
  const std::string expected_start =
      "An error occurred in writing the data (record) into file " + path +
      " (the folder c:\\data\\Pistedata\\PointData.txt\\More cannot be created: ";
  EXPECT_EQ(result.message.substr(0, expected_start.size()), expected_start);
  // One character past the start could be the closing bracket alone, so there must be more.
  EXPECT_GT(result.message.size(), expected_start.size() + 1);  // a reason follows
  EXPECT_EQ(result.message.back(), ')');
  EXPECT_EQ(TempRoot::Read(file_), "old\r\n");
}

TEST_F(AppendPointDataTest, APartlyWrittenLineIsCutOffAgain) {
  // A file-size limit lets only the first 10 bytes of the new line through.
  root_.Write("c/data/Pistedata/PointData.txt", "old\r\n");
  rlimit old_limit{};
  // Kept so that the limit can be put back after the save.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // The file holds 5 bytes, old plus CR LF, and 10 more may follow. Only the soft limit is
  // lowered, so the process may raise it again without special rights.
  limit.rlim_cur = 5 + 10;
  // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored
  // the write returns an error instead, and the save can react.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const PointSaveResult result = AppendPointData(kProgramPath, IntersectedRecord());
  // Limit and handler hold for the whole process, so they are restored before the checks;
  // otherwise later writes to files would fail as well.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result.status, PointSaveStatus::WriteFailed);
  // The bytes that got through must be gone again, which leaves the file at its former 5 bytes.
  EXPECT_EQ(TempRoot::Read(file_), "old\r\n");
}

}  // namespace
}  // namespace quorv::photogrammetry
