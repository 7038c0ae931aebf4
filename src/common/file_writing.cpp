#include "common/file_writing.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"

namespace quorv::common {
namespace {

Refusal NotRegular(const std::filesystem::path& file) {
  return Refusal{"Cannot write " + file.string() + ": it is not a regular file"};
}

// Whether the file exists (its state then in `info`): refused, naming it as `shown`, when what
// stands there is not a regular file or cannot be looked at.
OrRefusal<bool> RegularOrMissing(const std::filesystem::path& file, const std::filesystem::path& shown,
                                 struct stat& info) {
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    return CannotWrite(shown, errno);
  }
  if (!S_ISREG(info.st_mode)) return NotRegular(shown);
  return true;
}

// Opens an existing or new file for writing without waiting (a FIFO without a reader fails at
// once) and keeps it only when it is a regular file: the open is also the check that the user may
// write it. A refusal names the file as `shown`; an open refused for what stands at the path (a
// FIFO, a device, a folder) is worded as such.
OrRefusal<int> OpenRegular(const std::filesystem::path& file, int flags, const std::filesystem::path& shown) {
  const int fd = ::open(file.c_str(), flags | O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ENXIO || errno == EISDIR) return NotRegular(shown);
    return CannotWrite(shown, errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return NotRegular(shown);
  }
  // Writes to a regular file wait for the disk as usual.
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// The folder a file is in ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A name for a new file of the program's in `folder`: ".~qv" and 8 random letters, short so that
// it fits wherever the target's name fits. Whether a file has it already is found by the open
// or link that makes it (`attempt` counts the tries).
std::filesystem::path NameBeside(const std::filesystem::path& folder, int attempt) {
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(attempt);
  }
  std::string name = ".~qv";
  for (int k = 0; k < 8; ++k, bits >>= 6) name += kLetters[bits & 63];
  return folder / name;
}

constexpr int kNameAttempts = 100;

// Opens a new file in `folder` for a replacement's content: unnamed where the file system allows
// (linked in by LinkBeside at commit), else under a new name of its own, set in `fresh`. Never
// takes a name a file has. The descriptor, or -1 with errno set.
int OpenBeside(const std::filesystem::path& folder, std::filesystem::path& fresh) {
  fresh.clear();
  // An unnamed file is linked in through /proc; without it, a named file is made.
  if (::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    fresh = NameBeside(folder, attempt);
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  fresh.clear();
  errno = error;
  return -1;
}

// Gives the unnamed file `fd` a new name in `folder`, set in `fresh`; never a name a file has
// (the link fails rather than replace). 0, or the error number.
int LinkBeside(int fd, const std::filesystem::path& folder, std::filesystem::path& fresh) {
  const std::string open_file = "/proc/self/fd/" + std::to_string(fd);
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    fresh = NameBeside(folder, attempt);
    error =
        ::linkat(AT_FDCWD, open_file.c_str(), AT_FDCWD, fresh.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  }
  if (error != 0) fresh.clear();
  return error;
}

// Writes the whole content of the open file `from` over the regular file `file` in place: the
// file is cut to nothing and written again. A refusal names the file as `shown`.
WriteResult CopyInto(int from, const std::filesystem::path& file, const std::filesystem::path& shown) {
  const OrRefusal<int> to = OpenRegular(file, 0, shown);
  if (!to) return to.refusal();
  int error = ::ftruncate(*to, 0) == 0 ? 0 : errno;
  std::vector<unsigned char> buffer(std::size_t{1} << 16);
  for (std::uint64_t at = 0; error == 0;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    error = WriteAllAt(*to, std::span(buffer.data(), static_cast<std::size_t>(got)), at);
    at += static_cast<std::uint64_t>(got);
  }
  if (::close(*to) != 0 && error == 0) error = errno;
  if (error != 0) return CannotWrite(shown, error);
  return std::nullopt;
}

}  // namespace

std::filesystem::path FileNamedBy(const std::filesystem::path& file) {
  std::filesystem::path named = file;
  // At most as many links as the kernel follows; past them the open fails with ELOOP.
  for (int link = 0; link < 40; ++link) {
    std::error_code not_a_link;
    const std::filesystem::path to = std::filesystem::read_symlink(named, not_a_link);
    if (not_a_link) break;
    named = to.is_absolute() ? to : named.parent_path() / to;
  }
  return named;
}

Refusal CannotWrite(const std::filesystem::path& file, int error_number) {
  return Refusal{"Cannot write " + file.string() + ": " + SystemText(error_number)};
}

int WriteAllAt(int fd, std::span<const unsigned char> bytes, std::uint64_t offset) {
  for (std::size_t done = 0; done < bytes.size();) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EFBIG;
    const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

OrRefusal<int> OpenToAppend(const std::filesystem::path& file) {
  return OpenRegular(file, O_CREAT | O_APPEND, file);
}

OrRefusal<Replacement> Replacement::Begin(const std::filesystem::path& target) {
  Replacement replacement;
  replacement.target_ = target;
  replacement.file_ = FileNamedBy(target);
  struct stat info {};
  const OrRefusal<bool> existed = RegularOrMissing(replacement.file_, target, info);
  if (!existed) return existed.refusal();
  replacement.existed_ = *existed;
  int target_fd = -1;
  if (replacement.existed_) {
    // A file the user may not write is refused, not replaced.
    const OrRefusal<int> writable = OpenRegular(replacement.file_, 0, target);
    if (!writable) return writable.refusal();
    target_fd = *writable;
    // A file with other names is written over at commit, so that every name shows the new
    // content.
    if (info.st_nlink > 1) replacement.way_ = Way::kWriteOver;
  }
  replacement.fd_ = OpenBeside(FolderOf(replacement.file_), replacement.fresh_);
  const int error = errno;
  if (replacement.fd_ < 0 && target_fd >= 0 && (error == EACCES || error == EPERM)) {
    // The folder takes no new file, but the user may write the target: it is written in place.
    replacement.fd_ = target_fd;
    replacement.way_ = Way::kInPlace;
    if (::ftruncate(target_fd, 0) == 0) return replacement;
    return CannotWrite(target, errno);
  }
  if (target_fd >= 0) ::close(target_fd);
  if (replacement.fd_ < 0) return CannotWrite(target, error);
  replacement.owner_ = info.st_uid;
  replacement.group_ = info.st_gid;
  replacement.mode_ = info.st_mode & 07777;
  return replacement;
}

Replacement::Replacement(Replacement&& other) noexcept
    : target_(std::move(other.target_)),
      file_(std::move(other.file_)),
      fresh_(std::exchange(other.fresh_, {})),
      fd_(std::exchange(other.fd_, -1)),
      written_(other.written_),
      error_(other.error_),
      existed_(other.existed_),
      owner_(other.owner_),
      group_(other.group_),
      mode_(other.mode_),
      way_(other.way_) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    file_ = std::move(other.file_);
    fresh_ = std::exchange(other.fresh_, {});
    fd_ = std::exchange(other.fd_, -1);
    written_ = other.written_;
    error_ = other.error_;
    existed_ = other.existed_;
    owner_ = other.owner_;
    group_ = other.group_;
    mode_ = other.mode_;
    way_ = other.way_;
  }
  return *this;
}

Replacement::~Replacement() { Discard(); }

int Replacement::DuplicateFd() {
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (error_ != 0) return -1;
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) error_ = errno;
  return fd;
}

WriteResult Replacement::Write(std::span<const unsigned char> bytes) {
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (error_ == 0) error_ = WriteAllAt(fd_, bytes, written_);
  if (error_ != 0) return CannotWrite(target_, error_);
  written_ += bytes.size();
  return std::nullopt;
}

WriteResult Replacement::Check(int error_number) {
  if (error_ == 0) error_ = error_number;
  if (error_ == 0 && fd_ < 0) error_ = EBADF;  // already committed or discarded
  if (error_ != 0) return CannotWrite(target_, error_);
  return std::nullopt;
}

WriteResult Replacement::Commit(int error_number) {
  WriteResult result = Check(error_number);
  if (!result) result = Publish();
  Discard();
  return result;
}

WriteResult Replacement::Publish() {
  if (way_ == Way::kWriteOver) return CopyInto(fd_, file_, target_);
  if (way_ == Way::kReplace && existed_) {
    // The replaced file's owner and group, where the process may set them (a user who is not
    // root only a group of the user's own), then its permissions (a new owner clears set-id bits).
    if (::fchown(fd_, owner_, group_) != 0) ::fchown(fd_, static_cast<uid_t>(-1), group_);
    ::fchmod(fd_, mode_);
  }
  if (way_ == Way::kReplace && fresh_.empty()) error_ = LinkBeside(fd_, FolderOf(file_), fresh_);
  if (::close(std::exchange(fd_, -1)) != 0 && error_ == 0) error_ = errno;
  if (error_ != 0) return CannotWrite(target_, error_);
  if (way_ == Way::kInPlace) return std::nullopt;
  if (::rename(fresh_.c_str(), file_.c_str()) == 0) {
    fresh_.clear();
    return std::nullopt;
  }
  error_ = errno;
  if (!existed_ || (error_ != EPERM && error_ != EACCES)) return CannotWrite(target_, error_);
  // In a sticky folder only the target's owner may replace it: it is written over in place, from
  // the new file (given the target's permissions, which may not let its owner read it).
  ::chmod(fresh_.c_str(), S_IRUSR | S_IWUSR);
  const int from = ::open(fresh_.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (from < 0) return CannotWrite(target_, errno);
  WriteResult result = CopyInto(from, file_, target_);
  ::close(from);
  return result;
}

void Replacement::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!fresh_.empty()) ::unlink(std::exchange(fresh_, {}).c_str());
}

WriteResult WriteFile(const std::filesystem::path& file, std::span<const unsigned char> bytes) {
  OrRefusal<Replacement> replacement = Replacement::Begin(file);
  if (!replacement) return replacement.refusal();
  if (WriteResult refused = replacement->Write(bytes)) return refused;
  return replacement->Commit();
}

WriteResult WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  return WriteFile(file, BytesOf(bytes));
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

WriteResult WriteTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  return WriteFile(file, JoinCrLf(lines));
}

WriteResult WriteOverStart(const std::filesystem::path& file,
                           std::initializer_list<std::span<const unsigned char>> parts, bool cut) {
  struct stat info {};
  const bool present = ::lstat(file.c_str(), &info) == 0;
  if (present && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return NotRegular(file);
  OrRefusal<int> fd = OpenRegular(file, O_NOFOLLOW, file);
  // A file of its own that cannot be opened (one the user may not write) is kept as it is.
  if (!fd && present && S_ISREG(info.st_mode)) return fd.refusal();
  if (!fd || info.st_nlink != 1) {
    // Missing, a link, or a file with other names: a new file of its own is made in its place.
    if (fd) ::close(*fd);
    if (present && ::unlink(file.c_str()) != 0) return CannotWrite(file, errno);
    fd = OpenRegular(file, O_CREAT | O_EXCL | O_NOFOLLOW, file);
    if (!fd) return fd.refusal();
  }
  int error = 0;
  std::uint64_t at = 0;
  for (const std::span<const unsigned char> part : parts) {
    if (error == 0) error = WriteAllAt(*fd, part, at);
    at += part.size();
  }
  if (error == 0 && cut && ::ftruncate(*fd, static_cast<off_t>(at)) != 0) error = errno;
  if (::close(*fd) != 0 && error == 0) error = errno;
  if (error == 0) return std::nullopt;
  ::unlink(file.c_str());
  return CannotWrite(file, error);
}

OrRefusal<std::filesystem::path> FileToWrite(std::string_view program_path) {
  std::filesystem::path file;
  try {
    file = MapPath(program_path);
  } catch (const InputError& error) {
    return Refusal{"Cannot write " + std::string(program_path) + ": " + error.message()};
  }
  if (file.empty()) return Refusal{"no file name was given"};
  return file;
}

WriteResult MakeFolderOf(const std::filesystem::path& file, std::string_view name) {
  std::error_code reason;
  if (EnsureFolder(file.parent_path(), reason)) return std::nullopt;
  return Refusal{"Cannot make the folder of " + std::string(name) + ": " + reason.message()};
}

WriteResult WriteProgramFile(std::string_view program_path, std::span<const unsigned char> bytes) {
  const OrRefusal<std::filesystem::path> file = FileToWrite(program_path);
  if (!file) return file.refusal();
  if (WriteResult refused = MakeFolderOf(*file, program_path)) return refused;
  return WriteFile(*file, bytes);
}

WriteResult WriteProgramLines(std::string_view program_path, const std::vector<std::string>& lines) {
  return WriteProgramFile(program_path, BytesOf(JoinCrLf(lines)));
}

}  // namespace quorv::common
