#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/refusal.h"

// Every file the program writes is written here: one result, one open, one write loop.
//
// - The result of a write is a WriteResult: no value when the file was written whole, else a
//   Refusal naming the file ("Cannot write <file>: <reason>").
// - What stands at the path and is not a regular file (a FIFO, a device, a folder) is refused at
//   once; no open ever waits.
// - A file the user may not write is refused, whatever its folder allows.
// - A file the user keeps is replaced whole: the new content goes to a file beside the target,
//   which is renamed over the target only when all of it was written. On failure the old file
//   stays as it was and nothing is left beside it. This all-or-nothing rule needs a folder the
//   user can write (see Replacement): elsewhere a file the user may write is written in place.
// - Lines are appended (record and log files) through TextFileWriter, and a file is written over
//   in place only where a reader goes by byte positions (WriteOverStart).
namespace quorv::common {

using WriteResult = std::optional<Refusal>;

// "Cannot write <file>: <reason of the error number>".
Refusal CannotWrite(const std::filesystem::path& file, int error_number);

// The file a path names: a link at its end is followed, and a link it names in turn, to the
// file named last, whether or not it exists yet (a relative link is read from the link's
// folder). A path that is no link names itself.
std::filesystem::path FileNamedBy(const std::filesystem::path& file);

// Writes all of `bytes` at byte `offset` of the open file `fd`, resuming after interrupted and
// partial writes: 0, or the error number of the write that failed (EIO when nothing could be
// written, EFBIG past the largest offset).
int WriteAllAt(int fd, std::span<const unsigned char> bytes, std::uint64_t offset = 0);

// Opens `file` for appending without waiting, refusing what is not a regular file; the file is
// created when missing. The open descriptor (every write goes to the file's end).
OrRefusal<int> OpenToAppend(const std::filesystem::path& file);

// A whole new file for a target path, written beside it and renamed over it by Commit. A
// replacement never committed (destroyed, or Commit failed) is dropped and the target stays as
// it was. The new file gets the replaced file's permissions, and its owner and group where the
// process may set them.
//
// The new file is unnamed (O_TMPFILE) where the file system allows it and /proc is there to link
// it in, and is given a name beside the target only at Commit, just before it is renamed over the
// target: a writer that is killed leaves nothing behind. Elsewhere it is made at once under a
// short name of its own beside the target, ".~qv" and 8 random letters, which a killed writer
// leaves behind. Either way it never takes the name of a file that exists, and no file the
// program did not make is removed.
//
// Where the target cannot be replaced, it is written in place, so that what the user may write
// still gets written:
// - A target with other names (hard links), or one in a sticky folder that only its owner may
//   replace: at Commit the new content is written over it, so that every name shows it. Until
//   then it stays as it was, but a commit that fails part-way (a full disk) leaves it cut short.
// - A target in a folder that takes no new file (the user may not write the folder): the target
//   is cut to nothing at Begin and written directly, so a failed or abandoned write leaves it
//   cut short. The all-or-nothing rule needs a folder the user can write.
class Replacement {
 public:
  // Refused when the target is not a regular file, is one the user may not write, or is missing
  // and the file beside it cannot be made. A target that is a link is followed (see
  // FileNamedBy): the file it names is the one replaced, or made when it does not exist yet, and
  // the link stays a link.
  static OrRefusal<Replacement> Begin(const std::filesystem::path& target);

  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  // The open new file (the target itself where it is written in place), -1 once committed or
  // discarded.
  int fd() const { return fd_; }
  // A descriptor of the new file of the caller's own, for a buffered writer that closes it
  // itself (the replacement keeps its own open until Commit); -1 when it cannot be had, which
  // Check and Commit then report.
  int DuplicateFd();
  // Writes the bytes after those already written.
  WriteResult Write(std::span<const unsigned char> bytes);
  // The refusal of the first failure so far, `error_number` counting as one (a failure of the
  // caller's own writing through DuplicateFd).
  WriteResult Check(int error_number = 0);
  // Closes the new file and renames it over the target, unless a failure came first.
  WriteResult Commit(int error_number = 0);
  // Drops the new file; the target stays as it was.
  void Discard();
  const std::filesystem::path& Target() const { return target_; }

 private:
  Replacement() = default;

  // How the new content takes the target's place.
  enum class Way {
    kReplace,    // the new file is renamed over the target
    kWriteOver,  // the new file is written over the target at commit (the target has other names)
    kInPlace,    // the target itself is written (its folder takes no new file)
  };

  // Puts the new content in the target's place.
  WriteResult Publish();

  std::filesystem::path target_;  // as the caller named it
  std::filesystem::path file_;    // the file replaced (a link's target)
  std::filesystem::path fresh_;   // the new file's name, empty while it has none
  int fd_ = -1;                   // the new file, or the target itself (kInPlace)
  std::uint64_t written_ = 0;
  int error_ = 0;
  bool existed_ = false;
  uid_t owner_ = 0;  // the replaced file's owner, group and permissions
  gid_t group_ = 0;
  mode_t mode_ = 0;
  Way way_ = Way::kReplace;
};

// Replaces the file with `bytes`, all or nothing (see Replacement).
WriteResult WriteFile(const std::filesystem::path& file, std::span<const unsigned char> bytes);
WriteResult WriteFile(const std::filesystem::path& file, std::string_view bytes);

// Replaces the file with the lines, each ending with CR LF.
WriteResult WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines);

// Writes the parts one after the other over the file from its start, in place: the file is
// neither emptied nor made anew, so bytes past the parts stay, unless `cut` cuts the file to the
// parts' length. Only for files a reader reads by position, which must find the bytes of a
// file it holds open where they were: the linear systems the solver reads while the crown
// fitter solves (rewritten at every solve), and the bitmap header written over a rendered
// bitmap, whose readers go by the header. The regular file of its own at the path is written;
// a link or a file with other names is replaced by a new file (the file the link names and the
// other names keep their bytes); anything else that is not a regular file is refused, and so is
// a file the user may not write. A file that could not be written whole is removed.
WriteResult WriteOverStart(const std::filesystem::path& file,
                           std::initializer_list<std::span<const unsigned char>> parts, bool cut);

// The file a program path names (see MapPath), or a Refusal: "no file name was given", or
// "Cannot write <program path>: <why it cannot be mapped>".
OrRefusal<std::filesystem::path> FileToWrite(std::string_view program_path);

// Makes the folder of the file (and its parents) when missing; refused with "Cannot make the
// folder of <name>: <reason>", where `name` is the file as the user knows it.
WriteResult MakeFolderOf(const std::filesystem::path& file, std::string_view name);

// FileToWrite, MakeFolderOf and WriteFile: the whole file a program path names, its folder made
// when missing.
WriteResult WriteProgramFile(std::string_view program_path, std::span<const unsigned char> bytes);
WriteResult WriteProgramLines(std::string_view program_path, const std::vector<std::string>& lines);

// The lines joined, each ending with CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);

// The bytes of a text.
inline std::span<const unsigned char> BytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace quorv::common
