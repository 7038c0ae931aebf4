#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace quorv::common {

// The largest text file the program reads whole: far beyond any list, header or table it
// writes or is given, and small enough to hold in memory at once.
inline constexpr std::uint64_t kMaxTextFileBytes = std::uint64_t{256} << 20;

// A regular file opened for reading; the descriptor is closed when the object goes.
//
// Paths come from files and dialogs, so anything may stand there. The path is checked before it
// is opened and the open itself never waits: a folder, a FIFO, a socket or a device is refused
// without being read (a FIFO would block the program, /dev/zero never ends), and the opened
// file is checked once more. A file larger than the given limit is refused from its size alone.
class ReadOnlyFile {
 public:
  static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

  static ReadOnlyFile Open(const std::filesystem::path& file, std::uint64_t max_bytes = kNoLimit);

  // A file that is not open.
  ReadOnlyFile() = default;

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  bool ok() const { return fd_ >= 0; }
  // Why the file was refused or could not be read, worded to follow the file's name ("is not a
  // regular file", "cannot be opened: <reason>", ...); empty while all went well.
  const std::string& Problem() const { return problem_; }
  int Descriptor() const { return fd_; }
  // Bytes in the file when it was opened.
  std::uint64_t Size() const { return size_; }

  // Reads the file from its start to its end into `content`. False (with Problem() set) when
  // it cannot be read, does not fit in memory, or has grown beyond the limit since it was opened.
  bool ReadAll(std::string& content);

  // Reads exactly `size` bytes from byte `offset` on into `data` (64-bit offsets, interrupted
  // reads resumed). False, with Problem() set ("cannot be read: <reason>", or "ends before byte
  // <n>" when the file holds fewer bytes there, as it may after being cut short since it was
  // opened), when they cannot all be read.
  bool ReadAt(void* data, std::size_t size, std::uint64_t offset);

 private:
  void Close();

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t max_bytes_ = kNoLimit;
  std::string problem_;
};

// The whole of a regular file of at most kMaxTextFileBytes. Throws InputError naming the file
// when it is something else, larger, or cannot be opened or read.
std::string ReadTextFile(const std::filesystem::path& file);

// The same without an error: no value when the file cannot be read whole.
std::optional<std::string> TryReadTextFile(const std::filesystem::path& file);

}  // namespace quorv::common
