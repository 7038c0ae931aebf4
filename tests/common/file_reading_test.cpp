#include "common/file_reading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
  const ProgramFileText file = ReadProgramFile("c:\\data\\imageobs.txt");
  EXPECT_EQ(file.content, std::nullopt);
  EXPECT_EQ(file.problem, "the file is not a regular file");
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

// Exact reads at an offset: beyond 4 GiB as well (the file is sparse), and a file cut short
// after it was opened reads as ending there, not as stale bytes.
TEST_F(FileReadingTest, ReadAtReadsExactlyTheBytesAskedFor) {
  const std::filesystem::path file = root_.Write("bytes.raw", "0123456789");
  ReadOnlyFile opened = ReadOnlyFile::Open(file);
  ASSERT_TRUE(opened.ok());
  char bytes[4] = {};
  ASSERT_TRUE(opened.ReadAt(bytes, 4, 3)) << opened.Problem();
  EXPECT_EQ(std::string(bytes, 4), "3456");
  EXPECT_TRUE(opened.ReadAt(bytes, 0, 10));
  EXPECT_FALSE(opened.ReadAt(bytes, 4, 7));
  EXPECT_EQ(opened.Problem(), "ends before byte 11");

  std::filesystem::resize_file(file, 5);
  EXPECT_FALSE(opened.ReadAt(bytes, 2, 4));
  EXPECT_EQ(opened.Problem(), "ends before byte 6");
  EXPECT_FALSE(opened.ReadAt(bytes, 1, ~std::uint64_t{0}));

  constexpr std::uint64_t kFar = (std::uint64_t{5} << 30) + 3;
  std::filesystem::resize_file(file, kFar);
  {
    std::FILE* out = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(::fseeko(out, static_cast<off_t>(kFar - 3), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("far", 1, 3, out), 3u);
    ASSERT_EQ(std::fclose(out), 0);
  }
  ReadOnlyFile sparse = ReadOnlyFile::Open(file);
  ASSERT_TRUE(sparse.ReadAt(bytes, 3, kFar - 3)) << sparse.Problem();
  EXPECT_EQ(std::string(bytes, 3), "far");

  ReadOnlyFile closed;
  EXPECT_FALSE(closed.ReadAt(bytes, 1, 0));
}

}  // namespace
}  // namespace quorv::common
