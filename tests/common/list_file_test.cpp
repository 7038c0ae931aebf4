/*
 * Checks how list text is split into lines, turned into rows by a caller's parser, and tallied
 * when lines fail. Most cases run on in-memory strings through ParseListRows; the last goes
 * through ReadListFile, which adds whether the file could be read and, if not, the reason. Rows
 * keep the order of their lines, and a bad line costs only its own row.
 */
#include "common/list_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/temp_root.h"

namespace quorv::common {
namespace {

using Pair = std::array<double, 2>;

ListRows<Pair> ParsePairs(std::string_view content) {
  return ParseListRows<Pair>(content, [](const ListLine& line) { return line.Numbers<2>(); });
}

TEST(ListFileTest, EveryLineEndEndsARow) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<Pair> rows;
  };
  const std::vector<Case> cases = {
      {"CR LF", "1,2\r\n3,4\r\n", {{1, 2}, {3, 4}}},
      {"LF", "1,2\n3,4", {{1, 2}, {3, 4}}},
      {"three CR-ended records", "1,2\r3,4\r5,6\r", {{1, 2}, {3, 4}, {5, 6}}},
      {"mixed", "1,2\r3,4\n5,6\r\n7,8", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ListRows<Pair> list = ParsePairs(test.content);
    // A CR LF pair ends one line, not two, and the last row needs no line end: "1,2\n3,4" still
    // gives two rows.
    EXPECT_EQ(list.rows, test.rows);
    EXPECT_EQ(list.skipped_lines, 0u);
    // With nothing skipped the message is empty, so the file name does not appear either.
    EXPECT_EQ(list.SkippedMessage("f.txt"), "");
  }
}

TEST(ListFileTest, BadLinesAreSkippedCountedAndReported) {
  const ListRows<Pair> list = ParsePairs(
      "1,2\r\n"
      "\r\n"       // 2: blank, passed over
      " \t\r"      // 3: blank, passed over
      "x,2\r\n"    // 4: not a number
      "3 4\r\n"    // 5: good, a blank separates numbers
      "1,2,3\r"    // 6: one number too many
      "1,2,\n"     // 7: an empty item after the last comma
      "1,,2\n"     // 8: an empty item between two
      "1\n"        // 9: one number short
      " 5 , 6 ");  // 10: good, blanks around the items
  EXPECT_EQ(list.rows, (std::vector<Pair>{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(list.skipped_lines, 5u);
  EXPECT_EQ(list.first_skipped_line, 4);
  EXPECT_EQ(list.SkippedMessage("c:\\data\\x.txt"),
            "5 line(s) of c:\\data\\x.txt could not be read and were skipped (the first is line 4)");
}

TEST(ListFileTest, TheParserSeesEachLineAndMayRefuseItOrThrow) {
  std::vector<std::pair<int, std::string>> seen;
  const ListRows<std::string> list = ParseListRows<std::string>(
      "keep\nrefuse\r\nthrow\rkeep too", [&](const ListLine& line) -> std::optional<std::string> {
        // Recorded before the checks below, so refused and throwing lines show up in the list too.
        seen.emplace_back(line.Number(), std::string(line.Text()));
        if (line.Text() == "refuse") return std::nullopt;
        if (line.Text() == "throw") line.Items().NextNumber();  // not a number: InputError
        return std::string(line.Text());
      });
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                      {1, "keep"}, {2, "refuse"}, {3, "throw"}, {4, "keep too"}}));
  EXPECT_EQ(list.rows, (std::vector<std::string>{"keep", "keep too"}));
  // An empty optional and a thrown InputError count alike, one each, and parsing goes on to "keep
  // too" after both.
  EXPECT_EQ(list.skipped_lines, 2u);
  EXPECT_EQ(list.first_skipped_line, 2);
}

TEST(ListFileTest, ReadListFileReadsTheFileAProgramPathNamesOrSaysWhyNot) {
  test::TempRoot root;
  // The drive letter becomes a folder under the root: c/data/pairs.txt here is what
  // c:\data\pairs.txt opens below.
  root.Write("c/data/pairs.txt", "1,2\r\nbad\r\n3,4\r\n");
  const auto pairs = [](const ListLine& line) { return line.Numbers<2>(); };
  const ListFile<Pair> file = ReadListFile<Pair>("c:\\data\\pairs.txt", pairs);
  EXPECT_TRUE(file.readable);
  EXPECT_EQ(file.rows, (std::vector<Pair>{{1, 2}, {3, 4}}));
  EXPECT_EQ(file.skipped_lines, 1u);
  EXPECT_EQ(file.first_skipped_line, 2);

  const ListFile<Pair> missing = ReadListFile<Pair>("c:\\data\\missing.txt", pairs);
  EXPECT_FALSE(missing.readable);
  EXPECT_TRUE(missing.rows.empty());
  EXPECT_EQ(missing.problem, "the file cannot be opened: " + SystemText(ENOENT));
}

}  // namespace
}  // namespace quorv::common
