#include "common/file_writing.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/record_files.h"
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

// The user the permission cases run as: "nobody" when the tests run as root, for whom the kernel
// checks no permission, else the user running them.
struct User {
  uid_t uid;
  gid_t gid;
};
User TestUser() { return ::geteuid() == 0 ? User{65534, 65534} : User{::geteuid(), ::getegid()}; }

// Makes `user` the owner of the file or folder (only root can, and only root needs to).
void GiveTo(const fs::path& path, const User& user) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0) << path;
  }
}

// What `body` reports when run as `user`: in a child process that gives up root's rights when
// the tests run as root, else here. The body uses no test macros (a child's are lost).
std::string AsUser(const User& user, const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string report = "cannot become the user";
    if (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
        ::setresuid(user.uid, user.uid, user.uid) == 0) {
      report = body();
    }
    const bool sent =
        ::write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got = 0; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report += " (the child process failed)";
  }
  return report;
}

// "written", or the reason of the refusal.
std::string Outcome(const WriteResult& result) { return result ? result->reason : "written"; }

// The ways a whole file is written: each is held to the same rules.
struct WholeFileWriter {
  const char* name;
  WriteResult (*write)(const fs::path& file, const std::string& content);
  // Replaces the file whole, all or nothing, the file a link names and every name of the file;
  // else (WriteOverStart) writes the file at the path in place, a link or a file with other names
  // given a file of its own.
  bool replaces;
};
const WholeFileWriter kWholeFileWriters[] = {
    {"WriteFile", [](const fs::path& file, const std::string& content) { return WriteFile(file, content); },
     true},
    {"TextFileWriter",
     [](const fs::path& file, const std::string& content) {
       TextFileWriter writer(file, TextFileWriter::Mode::Truncate);
       writer.WriteLines(content);
       return writer.Finish();
     },
     true},
    {"WriteOverStart",
     [](const fs::path& file, const std::string& content) {
       return WriteOverStart(file, {BytesOf(content)}, true);
     },
     false},
};

class FileWritingTest : public ::testing::Test {
 protected:
  fs::path File(const std::string& name) const { return root_.Path() / name; }
  // The names in the folder (the root by default): nothing may be left beside a target.
  std::vector<std::string> Names(const fs::path& folder = {}) const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? root_.Path() : folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static fs::perms Mode(const fs::path& file) { return fs::status(file).permissions() & fs::perms::all; }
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

// A file the user may not write is refused, its bytes and mode unchanged, whichever way it is
// written, in a folder of the user's own and in one the user cannot write either.
TEST_F(FileWritingTest, AFileTheUserMayNotWriteIsRefusedAndKept) {
  const User user = TestUser();
  const fs::path folder = File("own");
  const fs::path file = folder / "locked.txt";
  for (const bool folder_writable : {true, false}) {
    for (const WholeFileWriter& writer : kWholeFileWriters) {
      SCOPED_TRACE(std::string(writer.name) +
                   (folder_writable ? " in the user's folder" : " in a locked folder"));
      root_.Write("own/locked.txt", "old");
      fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      GiveTo(folder, user);
      GiveTo(file, user);
      if (!folder_writable) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
      EXPECT_EQ(AsUser(user, [&] { return Outcome(writer.write(file, "new")); }),
                "Cannot write " + file.string() + ": " + SystemText(EACCES));
      fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
      EXPECT_EQ(test::TempRoot::Read(file), "old");
      EXPECT_EQ(Mode(file), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      EXPECT_EQ(Names(folder), std::vector<std::string>{"locked.txt"});
      fs::remove_all(folder);
    }
  }
}

// A target that is a link is written through by every writer that replaces files: the file it
// names gets the content (made when it does not exist yet, relative links read from the link's
// folder), and the link stays as it was.
TEST_F(FileWritingTest, ALinkIsWrittenThroughEvenToAFileNotYetMade) {
  struct Case {
    const char* name;
    std::function<void()> make;  // makes "link" and perhaps the file it names, sub/named.txt
  };
  const Case cases[] = {
      {"a relative link to a missing file", [this] { fs::create_symlink("sub/named.txt", File("link")); }},
      {"an absolute link to a missing file",
       [this] { fs::create_symlink(File("sub/named.txt"), File("link")); }},
      {"a link to a relative link to a missing file",
       [this] {
         fs::create_symlink("named.txt", File("sub/hop"));
         fs::create_symlink("sub/hop", File("link"));
       }},
      {"a link to an existing file",
       [this] {
         root_.Write("sub/named.txt", "the old content");
         fs::create_symlink("sub/named.txt", File("link"));
       }},
  };
  for (const Case& c : cases) {
    for (const WholeFileWriter& writer : kWholeFileWriters) {
      if (!writer.replaces) continue;
      SCOPED_TRACE(std::string(writer.name) + " to " + c.name);
      fs::create_directory(File("sub"));
      c.make();
      const fs::path link_text = fs::read_symlink(File("link"));
      EXPECT_EQ(Outcome(writer.write(File("link"), "new")), "written");
      EXPECT_TRUE(fs::is_symlink(File("link")));
      std::error_code not_a_link;
      EXPECT_EQ(fs::read_symlink(File("link"), not_a_link), link_text);
      EXPECT_EQ(test::TempRoot::Read(File("sub/named.txt")), "new");
      EXPECT_EQ(Names(), (std::vector<std::string>{"link", "sub"}));
      fs::remove(File("link"));
      fs::remove_all(File("sub"));
    }
  }
}

// A file replaced by root keeps its owner, group and permissions.
TEST_F(FileWritingTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a new file to another user";
  const User user = TestUser();
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  for (const WholeFileWriter& writer : kWholeFileWriters) {
    SCOPED_TRACE(writer.name);
    root_.Write("kept.txt", "old");
    fs::permissions(File("kept.txt"), mode);
    GiveTo(File("kept.txt"), user);
    EXPECT_EQ(Outcome(writer.write(File("kept.txt"), "new")), "written");
    struct stat after {};
    ASSERT_EQ(::stat(File("kept.txt").c_str(), &after), 0);
    EXPECT_EQ(test::TempRoot::Read(File("kept.txt")), "new");
    EXPECT_EQ(after.st_uid, user.uid);
    EXPECT_EQ(after.st_gid, user.gid);
    EXPECT_EQ(Mode(File("kept.txt")), mode);
  }
}

// A file with a second name is written in place by every writer that replaces files, so both
// names show the new content; a rewrite that fails part-way still leaves it whole.
TEST_F(FileWritingTest, AFileWithASecondNameIsWrittenInPlace) {
  for (const WholeFileWriter& writer : kWholeFileWriters) {
    if (!writer.replaces) continue;
    SCOPED_TRACE(writer.name);
    root_.Write("held.txt", "the old content");
    fs::create_hard_link(File("held.txt"), File("other.txt"));
    const auto inode = [](const fs::path& file) {
      struct stat info {};
      ::stat(file.c_str(), &info);
      return info.st_ino;
    };
    const ino_t before = inode(File("held.txt"));
    EXPECT_EQ(Outcome(writer.write(File("held.txt"), "new")), "written");
    EXPECT_EQ(test::TempRoot::Read(File("held.txt")), "new");
    EXPECT_EQ(test::TempRoot::Read(File("other.txt")), "new");
    EXPECT_EQ(inode(File("held.txt")), before);
    EXPECT_EQ(fs::hard_link_count(File("held.txt")), 2u);
    {
      const FileSizeLimit limit(100);
      EXPECT_NE(Outcome(writer.write(File("held.txt"), std::string(500, 'n'))), "written");
    }
    EXPECT_EQ(test::TempRoot::Read(File("other.txt")), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"held.txt", "other.txt"}));
    fs::remove(File("held.txt"));
    fs::remove(File("other.txt"));
  }
}

// A file the user may write is written where its folder lets the user make no file beside it,
// or, being sticky, replace no file of another's: in place, the same file. A missing file in a
// folder the user cannot write is refused.
TEST_F(FileWritingTest, AWritableFileInAFolderTheUserCannotWriteIsWrittenInPlace) {
  const User user = TestUser();
  const fs::path folder = File("shut");
  const fs::path file = folder / "open.txt";
  const fs::perms all_read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms all_enter = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const fs::perms all_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  struct Case {
    const char* name;
    fs::perms folder_mode;
    fs::perms file_mode;
    bool file_of_the_user;  // else root's, where the tests run as root
    std::string missing_file;
  };
  const Case cases[] = {
      {"a folder the user cannot write", all_read | all_enter, all_read | all_write, true,
       "Cannot write " + (folder / "missing.txt").string() + ": " + SystemText(EACCES)},
      {"a sticky folder all may write", fs::perms::all | fs::perms::sticky_bit, all_read | all_write, false,
       "written"},
      {"a sticky folder, the file one all may write but none read", fs::perms::all | fs::perms::sticky_bit,
       all_write, false, "written"},
  };
  for (const Case& c : cases) {
    if (!c.file_of_the_user && ::geteuid() != 0) continue;  // only root can make another's file
    for (const WholeFileWriter& writer : kWholeFileWriters) {
      SCOPED_TRACE(std::string(writer.name) + " in " + c.name);
      root_.Write("shut/open.txt", "the old content");
      fs::permissions(file, c.file_mode);
      if (c.file_of_the_user) GiveTo(file, user);
      fs::permissions(folder, c.folder_mode);
      struct stat before {};
      ::stat(file.c_str(), &before);
      EXPECT_EQ(AsUser(user,
                       [&] {
                         return Outcome(writer.write(file, "new")) + " / " +
                                Outcome(writer.write(folder / "missing.txt", "new"));
                       }),
                "written / " + c.missing_file);
      fs::permissions(folder, fs::perms::owner_all);
      struct stat after {};
      ::stat(file.c_str(), &after);
      EXPECT_EQ(test::TempRoot::Read(file), "new");
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, before.st_uid);
      fs::remove(folder / "missing.txt");
      EXPECT_EQ(Names(folder), std::vector<std::string>{"open.txt"});
      fs::remove_all(folder);
    }
  }
}

// Nothing the program did not make is touched beside a target: a user's file with the name of an
// older writer's new file stays, and two replacements of one file begun together both commit.
TEST_F(FileWritingTest, FilesBesideTheTargetAreLeftAlone) {
  root_.Write("list.txt", "old\r\n");
  root_.Write("list.txt.new0", "the user's own");
  root_.Write("list.txt.new1", "the user's own too");
  const std::vector<std::string> before = Names();
  ASSERT_FALSE(WriteFile(File("list.txt"), std::string_view("whole\r\n")));
  {
    TextFileWriter writer(File("list.txt"), TextFileWriter::Mode::Truncate);
    writer.WriteLine("streamed");
    ASSERT_FALSE(writer.Finish());
  }
  EXPECT_EQ(test::TempRoot::Read(File("list.txt")), "streamed\r\n");
  const std::string program_path = File("list.txt").string();
  const std::vector<PendingFile> same_file_twice = {{program_path, "first"}, {program_path, "second"}};
  EXPECT_EQ(RewriteFiles(same_file_twice), std::nullopt);
  EXPECT_EQ(test::TempRoot::Read(File("list.txt")), "second");
  EXPECT_EQ(test::TempRoot::Read(File("list.txt.new0")), "the user's own");
  EXPECT_EQ(test::TempRoot::Read(File("list.txt.new1")), "the user's own too");
  EXPECT_EQ(Names(), before);
}

// The file beside a target has a short name of its own: a target whose name is nearly as long
// as a name may be is written.
TEST_F(FileWritingTest, ATargetWithANameOfTheLongestLengthIsWritten) {
  const fs::path file = File(std::string(252, 'n'));
  ASSERT_FALSE(WriteFile(file, std::string_view("first"))) << "new";
  ASSERT_FALSE(WriteFile(file, std::string_view("second"))) << "replaced";
  TextFileWriter writer(file, TextFileWriter::Mode::Truncate);
  writer.WriteLine("third");
  ASSERT_FALSE(writer.Finish());
  EXPECT_EQ(test::TempRoot::Read(file), "third\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{file.filename().string()});
}

// A writer killed before it commits leaves nothing beside the target, where the file system
// holds unnamed files (and /proc is there to link them in).
TEST_F(FileWritingTest, AWriterKilledBeforeItCommitsLeavesNothingBehind) {
  const int probe = ::open(root_.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0 || ::access("/proc/self/fd", X_OK) != 0) GTEST_SKIP() << "no unnamed files here";
  ::close(probe);
  root_.Write("product.raw", "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OrRefusal<Replacement> replacement = Replacement::Begin(File("product.raw"));
    if (replacement) replacement->Write(BytesOf("half of it"));
    ::_exit(replacement ? 0 : 1);  // no destructor runs, as when the process is killed
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::TempRoot::Read(File("product.raw")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"product.raw"});
}

// WriteOverStart gives a link or a file with other names a file of its own, which needs the
// folder: where the user cannot write the folder, the refusal says so and all stays as it was.
TEST_F(FileWritingTest, WriteOverStartSaysWhyTheFolderRefusesAFileOfItsOwn) {
  const User user = TestUser();
  const fs::path folder = File("shut");
  const fs::path held = folder / "held.bin";
  struct Case {
    const char* name;
    void (*make)(const fs::path& named, const fs::path& held);
  };
  const Case cases[] = {
      {"a link", [](const fs::path&, const fs::path& at) { fs::create_symlink("named.bin", at); }},
      {"a file with a second name",
       [](const fs::path& named, const fs::path& at) { fs::create_hard_link(named, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path named = root_.Write("shut/named.bin", "old");
    GiveTo(named, user);
    c.make(named, held);
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(AsUser(user, [&] { return Outcome(WriteOverStart(held, {BytesOf("new")}, true)); }),
              "Cannot write " + held.string() + ": " + SystemText(EACCES));
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(test::TempRoot::Read(named), "old");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"held.bin", "named.bin"}));
    fs::remove_all(folder);
  }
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
