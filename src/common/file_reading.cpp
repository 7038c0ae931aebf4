/*
 * Opens regular files under a size limit and reads them whole or in part. A failure is kept as
 * text in the object instead of being thrown: Open returns an object without a descriptor, and a
 * later read on it returns false with Open's reason still in place. Callers may therefore go
 * straight from opening to reading and check once. Both reading methods pass their own offset to
 * pread, so they share no file position and can be called in any order and repeatedly.
 */
#include "common/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/errors.h"

namespace quorv::common {
namespace {

std::string TooLargeText(std::uint64_t max_bytes) {
  return "is too large to be read (more than " + std::to_string(max_bytes) + " bytes)";
}

}  // namespace

ReadOnlyFile ReadOnlyFile::Open(const std::filesystem::path& file, std::uint64_t max_bytes) {
  ReadOnlyFile opened;
  opened.max_bytes_ = max_bytes;
  // Refused before it is opened at all: opening a FIFO or a device has effects of its own,
  // even without reading (a writer waiting on a FIFO is let through and then finds no reader).
  // A path whose state cannot be read is left to the open, which names the reason.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (!error && std::filesystem::is_directory(status)) {
    opened.problem_ = "is a folder, not a regular file";
    return opened;
  }
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    opened.problem_ = "is not a regular file";
    return opened;
  }
  // The path may have changed since: the open does not wait (O_NONBLOCK) and what was opened is
  // checked again, so nothing but a regular file is ever read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    opened.problem_ = "cannot be opened: " + SystemText(errno);
    return opened;
  }
  // From here the object owns the descriptor, so each refusal below has to call Close, or ok()
  // would still report an open file.
  opened.fd_ = fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // The text is made before Close, which may change errno.
    opened.problem_ = "cannot be read: " + SystemText(errno);
    opened.Close();
    return opened;
  }
  if (!S_ISREG(info.st_mode)) {
    opened.problem_ = S_ISDIR(info.st_mode) ? "is a folder, not a regular file" : "is not a regular file";
    opened.Close();
    return opened;
  }
  opened.size_ = static_cast<std::uint64_t>(info.st_size);
  // A file of exactly max_bytes is accepted.
  if (opened.size_ > max_bytes) {
    opened.problem_ = TooLargeText(max_bytes);
    opened.Close();
    return opened;
  }
  // Reads of a regular file wait for the disk as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return opened;
}

// The source is left with -1, so only one of the two destructors closes the descriptor.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      max_bytes_(other.max_bytes_),
      problem_(std::move(other.problem_)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Without this test, assigning an object to itself would close the descriptor it is meant to
  // keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    max_bytes_ = other.max_bytes_;
    problem_ = std::move(other.problem_);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

// Resetting to -1 makes a second call harmless, as when the destructor runs after Open has already
// closed a refused file.
void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ReadOnlyFile::ReadAll(std::string& content) {
  content.clear();
  if (fd_ < 0) {
    // A reason left by Open is kept; the general text is for an object that was never opened.
    if (problem_.empty()) problem_ = "is not open";
    return false;
  }
  try {
    // The size seen at opening only sets the reservation. The loop runs until pread returns 0, so
    // a file that has since grown or shrunk is read at its present length.
    content.reserve(static_cast<std::size_t>(size_));
    std::array<char, 65536> buffer{};
    std::uint64_t offset = 0;
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        problem_ = "cannot be read: " + SystemText(errno);
        return false;
      }
      if (got == 0) break;
      offset += static_cast<std::uint64_t>(got);
      // Checked before the append, so content never exceeds the limit. With a limit of 100, a file
      // of 90 bytes at opening that has grown to 120 gives offset 120 and is refused.
      if (offset > max_bytes_) {
        problem_ = TooLargeText(max_bytes_);
        content.clear();
        return false;
      }
      content.append(buffer.data(), static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    problem_ = "is too large to be held in memory";
    content.clear();
    return false;
  } catch (const std::length_error&) {
    problem_ = "is too large to be held in memory";
    content.clear();
    return false;
  }
  return true;
}

bool ReadOnlyFile::ReadAt(void* data, std::size_t size, std::uint64_t offset) {
  if (fd_ < 0) {
    if (problem_.empty()) problem_ = "is not open";
    return false;
  }
  constexpr auto kLastOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // Compared by subtraction because offset + size could wrap around; the first test keeps the
  // subtraction from wrapping too. Past this point each offset handed to pread fits off_t.
  if (offset > kLastOffset || size > kLastOffset - offset) {
    problem_ = "ends before byte " + std::to_string(offset);
    return false;
  }
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so the rest is requested again. For 10 bytes at
  // offset 100 of a 106-byte file, the first call gives 6, the next gives 0, and the problem reads
  // "ends before byte 110". A size of 0 succeeds without reading.
  while (done < size) {
    const ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem_ = "cannot be read: " + SystemText(errno);
      return false;
    }
    if (got == 0) {
      problem_ = "ends before byte " + std::to_string(offset + size);
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::string ReadTextFile(const std::filesystem::path& file) {
  ReadOnlyFile opened = ReadOnlyFile::Open(file, kMaxTextFileBytes);
  std::string content;
  // Open's result needs no test of its own, since ReadAll fails on a refused file and Problem()
  // then holds the reason from whichever step failed.
  if (!opened.ReadAll(content)) throw InputError(file.string(), opened.Problem());
  return content;
}

std::optional<std::string> TryReadTextFile(const std::filesystem::path& file) {
  ReadOnlyFile opened = ReadOnlyFile::Open(file, kMaxTextFileBytes);
  std::string content;
  if (!opened.ReadAll(content)) return std::nullopt;
  return content;
}

}  // namespace quorv::common
