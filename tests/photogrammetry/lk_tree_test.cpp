/*
 * Checks the comma-separated tree list: a record formatted into a line of fifteen values, the line
 * appended to a file, and such files read back. Tree() and kTreeLine belong together as record and
 * expected text, and the format, save and read tests share them. SaveLkTree works on the caller's
 * record and flags, so the save tests look at both as well as at the file. A successful save
 * clears them, while a refusal or a failed write leaves them as they were.
 */
#include "photogrammetry/lk_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/errors.h"
#include "support/temp_root.h"

namespace quorv::photogrammetry {
namespace {

using quorv::test::TempRoot;

// A tree after matching and crown modelling. The four crown values have distinct values so
// that their order in the line shows.
PointDataRecord Tree() {
  PointDataRecord record;
  record.RecordTag = 0;
  record.ObservationNumber = 17;
  record.Species = 2;
  record.X = 1000.45;
  record.Y = 2000.78;
  record.Z = 182.31;
  record.DtmZ = 160.02f;
  record.TreeHeight = 22.29f;
  record.CrownValue3 = 9.5f;
  record.PhotoCrownValue = 10.25f;
  record.CrownValue2 = 11.75f;
  // 12.125 is exact in binary, so it is a true tie at two decimals. The line shows 12.13, where
  // rounding to even would give 12.12.
  record.CrownValue1 = 12.125f;
  record.CrownParamA = 1.2345;
  record.CrownParamB = 0.9876;
  record.CrownParamC = 2.0;
  // The last three fields are not part of the line. The save test uses them to show that only the
  // tree fields are cleared.
  record.FreeInteger = 44;
  record.Rmse = 3.5f;
  record.Comment = PadComment("kept");
  return record;
}

// Three whole numbers come first, then nine values with two decimals and three with four. Trailing
// zeros are kept, so 2.0 reads 2.0000.
const std::string kTreeLine =
    "0,17,2,1000.45,2000.78,182.31,160.02,22.29,9.50,10.25,11.75,12.13,1.2345,0.9876,2.0000";

TEST(LkTreeLine, ExactLines) {
  struct Case {
    const char* name;
    PointDataRecord record;
    std::string line;
  };
  PointDataRecord negative;
  negative.RecordTag = -3;
  negative.ObservationNumber = 5;
  negative.X = -0.004;  // rounds to zero: no sign
  negative.Y = -12.345;
  // This rounds outward to -0.0001 and keeps its sign, unlike X, where no digit but zero is left.
  negative.CrownParamA = -0.00005;
  negative.TreeHeight = 0.5f;
  const Case cases[] = {
      {"tree", Tree(), kTreeLine},
      {"negative and small", negative,
       "-3,5,0,0.00,-12.35,0.00,0.00,0.50,0.00,0.00,0.00,0.00,-0.0001,0.0000,0.0000"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(FormatLkTreeLine(test.record), test.line);
  }
}

class LkTreeSave : public ::testing::Test {
 protected:
  // The drive letter turns into the folder c below the temporary root, which is where File()
  // looks.
  static constexpr const char* kProgramPath = "C:\\data\\LK_trees.txt";
  void SetUp() override { std::filesystem::create_directories(root_.Path() / "c" / "data"); }
  std::filesystem::path File() const { return root_.Path() / "c" / "data" / "LK_trees.txt"; }

  TempRoot root_;
};

// One flag alone counts as little as none: status and message are the same. The refusal comes
// before the file is created and before record or flags change.
TEST_F(LkTreeSave, BothStepsAreNeeded) {
  struct Case {
    const char* name;
    TreeFlags flags;
  };
  const Case cases[] = {
      {"neither", {false, false}},
      {"crown model only", {true, false}},
      {"matching only", {false, true}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PointDataRecord record = Tree();
    // A copy, because SaveLkTree can clear the flags it is given; test.flags stays as the value to
    // compare with.
    TreeFlags flags = test.flags;
    const LkTreeSaveResult result = SaveLkTree(kProgramPath, record, flags);
    EXPECT_EQ(result.status, LkTreeSaveStatus::FlagsMissing);
    EXPECT_EQ(result.message, "You forgot either Multi-Size TM or crown modelling with lidar");
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(record.X, 1000.45);
    EXPECT_EQ(flags.CrownModelDone, test.flags.CrownModelDone);
    EXPECT_EQ(flags.MultiSizeMatchDone, test.flags.MultiSizeMatchDone);
  }
}

TEST_F(LkTreeSave, AppendsClearsTheTreeAndBothFlags) {
  // The file already holds a complete line, so overwriting instead of appending would show.
  root_.Write("c/data/LK_trees.txt",
              "5,1,1,1.00,2.00,3.00,0.00,0.00,0.00,0.00,0.00,0.00,0.0000,0.0000,0.0000\r\n");
  PointDataRecord record = Tree();
  TreeFlags flags{true, true};
  // The line has to be formatted before the fields are cleared: the file receives kTreeLine
  // although the record reads as zeros afterwards.
  ASSERT_TRUE(SaveLkTree(kProgramPath, record, flags).saved());
  EXPECT_EQ(
      TempRoot::Read(File()),
      "5,1,1,1.00,2.00,3.00,0.00,0.00,0.00,0.00,0.00,0.00,0.0000,0.0000,0.0000\r\n" + kTreeLine + "\r\n");
  EXPECT_FALSE(flags.CrownModelDone);
  EXPECT_FALSE(flags.MultiSizeMatchDone);
  // The tree fields are cleared ...
  EXPECT_EQ(FormatLkTreeLine(record),
            "0,17,0,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.0000,0.0000,0.0000");
  // ... the rest of the record is not.
  EXPECT_EQ(record.ObservationNumber, 17);
  EXPECT_EQ(record.FreeInteger, 44);
  EXPECT_EQ(record.Rmse, 3.5f);
  EXPECT_EQ(record.Comment, PadComment("kept"));

  // The next save needs both steps again.
  EXPECT_EQ(SaveLkTree(kProgramPath, record, flags).status, LkTreeSaveStatus::FlagsMissing);
}

TEST_F(LkTreeSave, FailedWriteChangesNothing) {
  // On Linux this device opens normally and fails each write for lack of space, so the error
  // arises after the open.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PointDataRecord record = Tree();
  TreeFlags flags{true, true};
  const LkTreeSaveResult result = SaveLkTree("/dev/full", record, flags);
  EXPECT_EQ(result.status, LkTreeSaveStatus::WriteFailed);
  EXPECT_EQ(result.message, "An error occurred in writing the data (record) into file /dev/full");
  // Clearing hangs on a successful write. After a failure the tree and both flags are still there
  // for another try.
  EXPECT_EQ(FormatLkTreeLine(record), kTreeLine);
  EXPECT_TRUE(flags.CrownModelDone);
  EXPECT_TRUE(flags.MultiSizeMatchDone);
}

TEST_F(LkTreeSave, SavedLinesReadBack) {
  PointDataRecord record = Tree();
  TreeFlags flags{true, true};
  ASSERT_TRUE(SaveLkTree(kProgramPath, record, flags).saved());
  const common::ListFile<LkTreeRow> list = ReadLkTrees(kProgramPath);
  ASSERT_TRUE(list.readable) << list.problem;
  EXPECT_EQ(list.skipped_lines, 0u);
  // rows[0] is read next, so a wrong count has to end the test here.
  ASSERT_EQ(list.rows.size(), 1u);
  const LkTreeRow& row = list.rows[0];
  EXPECT_EQ(row.ObservationNumber, 17);
  EXPECT_EQ(row.Species, 2);
  EXPECT_EQ(row.X, 1000.45);
  EXPECT_EQ(row.CrownValue3, 9.5);
  EXPECT_EQ(row.PhotoCrownValue, 10.25);
  EXPECT_EQ(row.CrownValue2, 11.75);
  // The file carries two decimals, so 12.125 comes back as 12.13, while 9.5, 10.25 and 11.75
  // return unchanged.
  EXPECT_EQ(row.CrownValue1, 12.13);
  EXPECT_EQ(row.CrownParamC, 2.0);
}

TEST(LkTreeList, BadLinesAreSkippedAndCounted) {
  const std::string content =
      "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\r\n"          // line 1: good
      "\r\n"                                             // line 2: empty, passed over
      "1,2,3,4,5,6,7,8,9,10,11,12,13,14\r\n"             // line 3: fourteen values
      "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\r\n"       // line 4: sixteen values
      "1,2,x,4,5,6,7,8,9,10,11,12,13,14,15\r\n"          // line 5: not a number
      "1e10,2,3,4,5,6,7,8,9,10,11,12,13,14,15\r\n"       // line 6: tag beyond 32 bits
      "1,2,3,4,5,6,7,8,9,10,11,12,13,14,\r\n"            // line 7: empty last value
      " 6 , 2.5 ,4, -1.5,5,6,7,8,9,10,11,12,13,14,15\n"  // line 8: good, blanks and halves
      "7,2,1,4,5,6,7,8,9,10,11,12,13,14,15";             // line 9: good, no line end
  const common::ListRows<LkTreeRow> list = ParseLkTrees(content);
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.skipped_lines, 5u);
  EXPECT_EQ(list.first_skipped_line, 3);
  EXPECT_EQ(list.rows[1].RecordTag, 6);
  EXPECT_EQ(list.rows[1].ObservationNumber, 2);  // 2.5 to the even neighbour
  EXPECT_EQ(list.rows[1].Species, 4);
  EXPECT_EQ(list.rows[1].X, -1.5);
  // A last line without a line end still gives a row.
  EXPECT_EQ(list.rows[2].CrownParamC, 15.0);
}

TEST(LkTreeList, ALoneCrEndsARecord) {
  const std::string row = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
  // The text after the last CR is empty and adds neither a row nor a skipped line.
  const common::ListRows<LkTreeRow> list = ParseLkTrees(row + "\r" + row + "\r" + row + "\r");
  EXPECT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.skipped_lines, 0u);
}

TEST(LkTreeList, MissingFileIsReported) {
  // Not used by name: it gives the program path a new root in which the file does not exist.
  TempRoot root;
  const common::ListFile<LkTreeRow> list = ReadLkTrees("C:\\data\\LK_trees.txt");
  EXPECT_FALSE(list.readable);
  EXPECT_TRUE(list.rows.empty());
  EXPECT_EQ(list.problem, "the file cannot be opened: " + common::SystemText(ENOENT));
}

TEST(LkTreeList, SpeciesColours) {
  // Comparing the optional with a plain colour also fails when it is empty. Only codes 1 to 4 have
  // a colour, so callers must be ready for none.
  EXPECT_EQ(LkSpeciesColour(1), (RgbColour{255, 0, 0}));
  EXPECT_EQ(LkSpeciesColour(2), (RgbColour{0, 255, 0}));
  EXPECT_EQ(LkSpeciesColour(3), (RgbColour{100, 120, 255}));
  EXPECT_EQ(LkSpeciesColour(4), (RgbColour{225, 225, 25}));
  EXPECT_FALSE(LkSpeciesColour(0).has_value());
  EXPECT_FALSE(LkSpeciesColour(5).has_value());
  EXPECT_FALSE(LkSpeciesColour(20).has_value());
}

}  // namespace
}  // namespace quorv::photogrammetry
