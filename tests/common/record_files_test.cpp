/*
 * Checks that a batch of writes to several record files either succeeds for all of them or leaves
 * the files as they were. Each test starts from the same small data folder, in which one entry is
 * a folder with a file's name, so a write to it must fail. A batch returns the zero-based index of
 * the entry that failed, or no value on success. The tests then read the files back and list the
 * folder to find traces of a half-done batch.
 */
#include "common/record_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_root.h"

namespace quorv::common {
namespace {

// Three record files below the root, two of them holding a line already.
class RecordFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.Write("c/data/a.txt", "old a\r\n");
    root_.Write("c/data/b.txt", "old b\r\n");
    std::filesystem::create_directories(root_.Path() / "c" / "data" / "folder.txt");
  }
  std::string Read(const char* name) const {
    return test::TempRoot::Read(root_.Path() / "c" / "data" / name);
  }
  // Every file name in the data folder, so a left-over new file shows.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_.Path() / "c" / "data")) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted to compare with
    // files_before_, which is written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempRoot root_;
  const std::vector<std::string> files_before_ = {"a.txt", "b.txt", "folder.txt"};
};

TEST_F(RecordFilesTest, AllFilesAreWrittenOrNone) {
  struct Case {
    const char* name;
    std::vector<PendingLine> lines;
    std::optional<std::size_t> failed;
  };
  const std::vector<Case> cases = {
      {"the last target is a folder",
       {{"c:\\data\\a.txt", "new a"}, {"c:\\data\\b.txt", "new b"}, {"c:\\data\\folder.txt", "x"}},
       2},
      {"a path outside the root", {{"c:\\data\\a.txt", "new a"}, {"c:\\..\\..\\x.txt", "x"}}, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(AppendAll(test.lines), test.failed);
    EXPECT_EQ(Read("a.txt"), "old a\r\n");  // cut back
    EXPECT_EQ(Read("b.txt"), "old b\r\n");
    // Runs on the same files as the append above, so it starts from the old content only if
    // AppendAll undid its work.
    EXPECT_EQ(RewriteAll(test.lines), test.failed);
    EXPECT_EQ(Read("a.txt"), "old a\r\n");  // not replaced
    EXPECT_EQ(Read("b.txt"), "old b\r\n");
    EXPECT_EQ(Names(), files_before_);  // no new file left behind
  }

  const std::vector<PendingLine> good = {{"c:\\data\\a.txt", "new a"}, {"c:\\data\\c.txt", "new c"}};
  EXPECT_EQ(AppendAll(good), std::nullopt);
  EXPECT_EQ(Read("a.txt"), "old a\r\nnew a\r\n");
  EXPECT_EQ(Read("c.txt"), "new c\r\n");
  // A rewrite replaces the whole file by the one line, so both "old a" and the line appended above
  // are gone.
  EXPECT_EQ(RewriteAll(good), std::nullopt);
  EXPECT_EQ(Read("a.txt"), "new a\r\n");
  EXPECT_EQ(Read("c.txt"), "new c\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "folder.txt"}));
}

// A batch that fails cuts back the file a link names, whether it existed or the batch made it, and
// leaves the link a link: the record files stay in step.
TEST_F(RecordFilesTest, AFailedBatchCutsBackTheFileALinkNames) {
  const std::filesystem::path data = root_.Path() / "c" / "data";
  struct Case {
    const char* name;
    std::optional<std::string> named_before;  // what the file the link names holds, if it exists
  };
  const Case cases[] = {{"a link to a file not made yet", std::nullopt}, {"a link to a file", "old n\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.named_before) root_.Write("c/data/named.txt", *c.named_before);
    // The target is relative to the link's own folder. In the first case it does not exist yet:
    // appending through the link creates named.txt, and the failed batch must remove that file
    // again, not the link.
    std::filesystem::create_symlink("named.txt", data / "link.txt");
    const std::vector<PendingLine> lines = {
        {"c:\\data\\a.txt", "new a"}, {"c:\\data\\link.txt", "new n"}, {"c:\\data\\folder.txt", "x"}};
    EXPECT_EQ(AppendAll(lines), 2u);
    EXPECT_EQ(Read("a.txt"), "old a\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(data / "link.txt"));
    const bool named_exists = std::filesystem::exists(data / "named.txt");
    EXPECT_EQ(named_exists ? std::optional(Read("named.txt")) : std::nullopt, c.named_before);
    // create_symlink fails when the name is taken, so the link must go before the next case. In
    // the first case named.txt is already absent, and remove() then just returns false.
    std::filesystem::remove(data / "link.txt");
    std::filesystem::remove(data / "named.txt");
    EXPECT_EQ(Names(), files_before_);
  }
}

TEST_F(RecordFilesTest, WholeFilesAreReplacedByTheirExactBytesOrNone) {
  // The length 7 keeps the leading NUL, at which a string made from the bare literal would end.
  const std::string binary("\x00\x80\r\nend", 7);
  const std::vector<PendingFile> failing = {{"c:\\data\\a.txt", binary}, {"c:\\data\\folder.txt", "x"}};
  EXPECT_EQ(RewriteFiles(failing), 1u);
  EXPECT_EQ(Read("a.txt"), "old a\r\n");
  EXPECT_EQ(Names(), files_before_);

  // A.TXT resolves to the existing a.txt, so no second file appears in the listing. Empty content
  // still creates c.bin, and neither file gets an added line end.
  const std::vector<PendingFile> good = {{"c:\\data\\A.TXT", binary}, {"c:\\data\\c.bin", ""}};
  EXPECT_EQ(RewriteFiles(good), std::nullopt);
  EXPECT_EQ(Read("a.txt"), binary);
  EXPECT_EQ(Read("c.bin"), "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.bin", "folder.txt"}));
}

}  // namespace
}  // namespace quorv::common
