/*
 * Turns the program's path names into real paths and wraps a POSIX descriptor so that output
 * survives only if it was completed. OutputFile::Open yields an object owning the descriptor.
 * Writes and reads give explicit offsets, so the shared file position plays no part. Keep ends the
 * object's life successfully; on any other end the destructor goes through Fail, which closes the
 * descriptor and may delete the file.
 */
#include "kernels/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "common/file_writing.h"
#include "common/paths.h"

namespace quorv::numlib {
namespace {

// Reads all `size` bytes at the 64-bit offset, resuming after interruptions and partial reads;
// false when they cannot all be read (a read past the end included).
bool ReadFully(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    // An offset above the range of off_t would turn negative in the cast below, so it counts as a
    // failed read.
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    const ssize_t moved = ::pread(fd, data + done, size - done, static_cast<off_t>(at));
    if (moved < 0 && errno == EINTR) continue;
    // Zero means the end of the file came before `size` bytes were read; without this exit the
    // loop would never finish.
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> MapFileName(const char* program_path) {
  if (program_path == nullptr) return std::nullopt;
  try {
    std::optional<std::filesystem::path> file = common::TryMapPath(program_path);
    if (file && file->empty()) return std::nullopt;
    return file;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<OutputFile> OutputFile::Open(const std::filesystem::path& file, Existing existing) {
  struct stat before {};
  // Must come before the open, since O_CREAT makes the file and the difference would be lost.
  // lstat does not follow links, so a link at the path counts as existing.
  const bool existed = ::lstat(file.c_str(), &before) == 0;
  // The open does not wait (a FIFO without a reader fails at once) and does not empty the file
  // before it is known to be a regular one.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was wanted for the open alone; the other status flags stay as they are.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  if (existing == Existing::Empty && size != 0) {
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return std::nullopt;
    }
    size = 0;
  }
  OutputFile opened(file, fd, size);
  // A kept file that was there before holds bytes from earlier work, so failure must not delete
  // it; one created just now may go.
  opened.remove_on_failure_ = existing == Existing::Empty || !existed;
  return opened;
}

OutputFile::OutputFile(std::filesystem::path file, int fd, std::uint64_t size)
    : file_(std::move(file)), fd_(fd), size_at_open_(size) {}

// The source is left with descriptor -1, so its destructor neither closes nor deletes the file
// that now belongs to this object.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)),
      fd_(std::exchange(other.fd_, -1)),
      remove_on_failure_(other.remove_on_failure_),
      size_at_open_(other.size_at_open_),
      append_at_(other.append_at_) {}

OutputFile::~OutputFile() { Fail(); }

void OutputFile::Fail() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (remove_on_failure_) {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
}

bool OutputFile::WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  return fd_ >= 0 && common::WriteAllAt(fd_, bytes, offset) == 0;
}

bool OutputFile::Append(std::span<const std::uint8_t> bytes) {
  // The position moves only after a complete write, so a retry after a failure starts at the same
  // offset.
  if (!WriteAt(bytes, append_at_)) return false;
  append_at_ += bytes.size();
  return true;
}

bool OutputFile::Append(const std::string& text) {
  return Append(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool OutputFile::ReadAt(std::span<std::uint8_t> bytes, std::uint64_t offset) {
  return ReadFully(fd_, bytes.data(), bytes.size(), offset);
}

bool OutputFile::Truncate(std::uint64_t length) {
  return fd_ >= 0 && length <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
         ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool OutputFile::Keep() {
  if (fd_ < 0) return false;
  // The descriptor is given up before closing, so the destructor finds -1 and cannot close it
  // twice or delete a kept file.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) == 0) return true;
  if (remove_on_failure_) {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  return false;
}

}  // namespace quorv::numlib
