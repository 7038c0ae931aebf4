#include "common/file_writing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/text_items.h"
#include "support/temp_root.h"

namespace quorv::common {
namespace {

namespace fs = std::filesystem;

// Lets the process write files of at most `bytes` bytes while it lives: a write that runs into
// the limit fails part-way with EFBIG, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

class FileWritingTest : public ::testing::Test {
 protected:
  fs::path File(const std::string& name) const { return root_.Path() / name; }
  // The names in the folder of the file: nothing may be left beside a target.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TempRoot root_;
};

// The whole file is replaced, whatever stood there before; what is not a regular file is refused
// at once with a message naming the file and stays as it was.
TEST_F(FileWritingTest, WriteFileReplacesRegularFilesAndRefusesAllElse) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // what stands at the path before the write
    bool written;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, true},
      {"a longer file",
       [this](const fs::path& f) { root_.Write(f.filename().string(), std::string(99, 'o')); }, true},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, false},
      {"a folder", [](const fs::path& f) { fs::create_directory(f); }, false},
      {"a link to a FIFO",
       [this](const fs::path& f) {
         ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0644), 0);
         fs::create_symlink(File("pipe"), f);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(File("target"));
    fs::remove(File("pipe"));
    c.make(File("target"));
    const fs::file_type before = fs::symlink_status(File("target")).type();
    const auto start = std::chrono::steady_clock::now();
    const WriteResult result = WriteFile(File("target"), std::string_view("new\r\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    if (c.written) {
      EXPECT_FALSE(result) << result->reason;
      EXPECT_EQ(test::TempRoot::Read(File("target")), "new\r\n");
    } else {
      ASSERT_TRUE(result);
      EXPECT_EQ(result->reason, "Cannot write " + File("target").string() + ": it is not a regular file");
      EXPECT_EQ(fs::symlink_status(File("target")).type(), before);
    }
    for (const std::string& name : Names()) EXPECT_EQ(name.find(".new"), std::string::npos) << name;
  }
}

TEST_F(FileWritingTest, ALinkIsFollowedAndThePermissionsKept) {
  root_.Write("real.txt", "old");
  fs::permissions(File("real.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(File("real.txt"), File("link.txt"));
  ASSERT_FALSE(WriteFile(File("link.txt"), std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(File("link.txt")));
  EXPECT_EQ(test::TempRoot::Read(File("real.txt")), "new");
  EXPECT_EQ(fs::status(File("real.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A rewrite that fails part-way (here at a file-size limit, as on a full disk) leaves the old
// file whole and nothing beside it, and says which file and why.
TEST_F(FileWritingTest, AFailedRewriteKeepsTheOldFileWhole) {
  const std::string old_content(100, 'o');
  root_.Write("product.raw", old_content);
  const std::string big(5000, 'n');
  WriteResult whole;
  WriteResult lines;
  WriteResult streamed;
  {
    const FileSizeLimit limit(1000);
    whole = WriteFile(File("product.raw"), std::string_view(big));
    lines = WriteTextLines(File("product.raw"), {big});
    TextFileWriter writer(File("product.raw"), TextFileWriter::Mode::Truncate);
    writer.WriteLine(big);
    streamed = writer.Finish();
  }
  for (const WriteResult& result : {whole, lines, streamed}) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->reason.rfind("Cannot write " + File("product.raw").string() + ": ", 0), 0u)
        << result->reason;
  }
  EXPECT_EQ(test::TempRoot::Read(File("product.raw")), old_content);
  EXPECT_EQ(Names(), std::vector<std::string>{"product.raw"});
}

// A writer left by an exception saves nothing: the old file stays.
TEST_F(FileWritingTest, AWriteCutShortByAnExceptionKeepsTheOldFile) {
  root_.Write("list.txt", "old\r\n");
  try {
    TextFileWriter writer(File("list.txt"), TextFileWriter::Mode::Truncate);
    writer.WriteLine("half");
    throw std::runtime_error("cut short");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(test::TempRoot::Read(File("list.txt")), "old\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"list.txt"});
}

// Appending to a FIFO or a device never waits for a reader: it is refused at once.
TEST_F(FileWritingTest, AppendingRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0644), 0);
  std::vector<fs::path> targets = {File("pipe")};
  if (fs::exists("/dev/full")) targets.emplace_back("/dev/full");
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    TextFileWriter writer(target, TextFileWriter::Mode::Append);
    EXPECT_FALSE(writer.ok());
    writer.WriteLine("lost");
    const WriteResult result = writer.Finish();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->reason, "Cannot write " + target.string() + ": it is not a regular file");
  }
  EXPECT_TRUE(fs::is_fifo(File("pipe")));
}

// In place: the bytes past the parts stay unless the file is cut; a file with another name is
// not written through; what is not a regular file is refused.
TEST_F(FileWritingTest, WriteOverStartWritesInPlace) {
  const std::string a = "AB";
  const std::string b = "cd";
  root_.Write("held.bin", "0123456789");
  const struct stat before = [&] {
    struct stat info {};
    ::stat(File("held.bin").c_str(), &info);
    return info;
  }();
  ASSERT_FALSE(WriteOverStart(File("held.bin"), {BytesOf(a), BytesOf(b)}, false));
  EXPECT_EQ(test::TempRoot::Read(File("held.bin")), "ABcd456789");
  struct stat after {};
  ::stat(File("held.bin").c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, as a reader holding it open sees it
  ASSERT_FALSE(WriteOverStart(File("held.bin"), {BytesOf(b)}, true));
  EXPECT_EQ(test::TempRoot::Read(File("held.bin")), "cd");

  fs::create_hard_link(File("held.bin"), File("other.bin"));
  ASSERT_FALSE(WriteOverStart(File("held.bin"), {BytesOf(a)}, true));
  EXPECT_EQ(test::TempRoot::Read(File("held.bin")), "AB");
  EXPECT_EQ(test::TempRoot::Read(File("other.bin")), "cd");

  ASSERT_FALSE(WriteOverStart(File("fresh.bin"), {BytesOf(a)}, false));
  EXPECT_EQ(test::TempRoot::Read(File("fresh.bin")), "AB");

  ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0644), 0);
  const WriteResult refused = WriteOverStart(File("pipe"), {BytesOf(a)}, false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, "Cannot write " + File("pipe").string() + ": it is not a regular file");
  EXPECT_TRUE(fs::is_fifo(File("pipe")));
}

// The folder is made when missing; each refusal names the file.
TEST_F(FileWritingTest, ProgramFilesMakeTheirFolder) {
  ASSERT_FALSE(WriteProgramLines("c:\\apu\\new\\trace.txt", {"a", "b"}));
  EXPECT_EQ(test::TempRoot::Read(File("c/apu/new/trace.txt")), "a\r\nb\r\n");
  root_.Write("c/data/plain", "x");
  struct Case {
    const char* program_path;
    std::string reason_start;
  };
  const Case cases[] = {
      {"c:\\..\\..\\trace.txt", "Cannot write c:\\..\\..\\trace.txt: "},
      {"", "no file name was given"},
      {"c:\\data\\plain\\trace.txt", "Cannot make the folder of c:\\data\\plain\\trace.txt: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_path);
    const WriteResult result = WriteProgramLines(c.program_path, {"a"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->reason.rfind(c.reason_start, 0), 0u) << result->reason;
  }
}

}  // namespace
}  // namespace quorv::common
