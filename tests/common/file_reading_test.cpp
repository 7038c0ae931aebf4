#include "common/file_reading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/errors.h"
#include "common/text_items.h"
#include "support/fifo_trap.h"
#include "support/temp_root.h"

namespace quorv::common {
namespace {

class FileReadingTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(const std::string& name) const { return root_.Path() / name; }
  test::TempRoot root_;
};

// Only a regular file is read; anything else is refused with a message naming it, without
// waiting on it or reading it.
TEST_F(FileReadingTest, OnlyRegularFilesAreRead) {
  root_.Write("list.txt", "1,2\r\nlast");
  root_.Write("empty.txt", "");
  std::filesystem::create_directories(Path("folder.txt"));
  const test::FifoTrap fifo(Path("fifo.txt"));
  std::filesystem::create_symlink(Path("list.txt"), Path("link.txt"));
  std::filesystem::create_symlink(fifo.Path(), Path("fifo_link.txt"));
  struct Case {
    std::filesystem::path file;
    std::optional<std::string> content;  // no value: refused
    const char* problem;                 // part of the message when refused
  };
  const Case cases[] = {
      {Path("list.txt"), "1,2\r\nlast", ""},
      {Path("empty.txt"), "", ""},
      {Path("link.txt"), "1,2\r\nlast", ""},
      {Path("missing.txt"), std::nullopt, "cannot be opened"},
      {Path("folder.txt"), std::nullopt, "is a folder, not a regular file"},
      {fifo.Path(), std::nullopt, "is not a regular file"},
      {Path("fifo_link.txt"), std::nullopt, "is not a regular file"},
      {"/dev/zero", std::nullopt, "is not a regular file"},
      {"/dev/null", std::nullopt, "is not a regular file"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file.string());
    EXPECT_EQ(TryReadTextFile(test.file), test.content);
    if (test.content) {
      EXPECT_EQ(ReadTextFile(test.file), *test.content);
      continue;
    }
    try {
      ReadTextFile(test.file);
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      EXPECT_EQ(error.file(), test.file.string());
      EXPECT_NE(error.message().find(test.problem), std::string::npos) << error.what();
    }
    EXPECT_THROW(TextItemReader::FromFile(test.file), InputError);
  }
  EXPECT_FALSE(fifo.ReaderSeen());
}

TEST_F(FileReadingTest, ProgramFilesAreOnlyRegularFiles) {
  const test::FifoTrap fifo(Path("c/data/imageobs.txt"));
  EXPECT_EQ(ReadProgramFile("c:\\data\\imageobs.txt"), std::nullopt);
  EXPECT_FALSE(fifo.ReaderSeen());
}

TEST_F(FileReadingTest, SizeIsLimited) {
  // A text file beyond the limit is refused from its size alone (the file is sparse: nothing is read).
  const std::filesystem::path huge = root_.Write("huge.txt", "");
  std::filesystem::resize_file(huge, kMaxTextFileBytes + 1);
  EXPECT_EQ(TryReadTextFile(huge), std::nullopt);
  try {
    TextItemReader::FromFile(huge);
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    EXPECT_EQ(error.file(), huge.string());
    EXPECT_NE(error.message().find("too large"), std::string::npos) << error.what();
  }

  // Up to the limit a file is read; one that grows beyond it after opening is not.
  const std::filesystem::path file = root_.Write("ten.txt", "0123456789");
  ReadOnlyFile ten = ReadOnlyFile::Open(file, 10);
  std::string content;
  ASSERT_TRUE(ten.ReadAll(content)) << ten.Problem();
  EXPECT_EQ(content, "0123456789");
  EXPECT_FALSE(ReadOnlyFile::Open(root_.Write("eleven.txt", "0123456789a"), 10).ok());
  root_.Write("growing.txt", "01234567");
  ReadOnlyFile growing = ReadOnlyFile::Open(Path("growing.txt"), 10);
  ASSERT_TRUE(growing.ok());
  EXPECT_EQ(growing.Size(), 8u);
  root_.Write("growing.txt", "0123456789abc");
  EXPECT_FALSE(growing.ReadAll(content));
  EXPECT_NE(growing.Problem().find("too large"), std::string::npos) << growing.Problem();
  EXPECT_TRUE(content.empty());
}

}  // namespace
}  // namespace quorv::common
