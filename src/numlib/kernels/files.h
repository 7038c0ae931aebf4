#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

// File handling shared by the kernels: every file name the library is given or uses is one of
// the program's paths, mapped below the data root; reads go through the common checked reader
// (quorv::common::ReadOnlyFile), writes through OutputFile.
namespace quorv::numlib {

// The file a program path names (see quorv::common::MapPath); no value for a null or empty
// name or one that leaves the data root. No folder is created. Never throws.
std::optional<std::filesystem::path> MapFileName(const char* program_path);

// A regular file opened for writing, created or emptied, whose every write is checked.
//
// The open never waits and refuses anything but a regular file (a FIFO, a device or a folder
// standing at the path). A file that is destroyed without a successful Keep() is removed, so a
// failed write leaves no output behind.
class OutputFile {
 public:
  // How an existing file is treated: emptied, or kept with its bytes (for appending).
  enum class Existing { Empty, Keep };

  // No value when the file cannot be opened or created, or is not a regular file. With
  // Existing::Keep a file that exists is not removed on failure.
  static std::optional<OutputFile> Open(const std::filesystem::path& file,
                                        Existing existing = Existing::Empty);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Bytes in the file when it was opened (0 when it was created or emptied).
  std::uint64_t SizeAtOpen() const { return size_at_open_; }

  // Writes all bytes at the byte offset (64-bit); false when they cannot all be written.
  bool WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  // Writes all bytes after the last byte written by Append (from the offset given at the first
  // call, or 0).
  bool Append(std::span<const std::uint8_t> bytes);
  bool Append(const std::string& text);
  // Reads exactly bytes.size() bytes at the offset; false when they are not all there.
  bool ReadAt(std::span<std::uint8_t> bytes, std::uint64_t offset);
  // Sets the file's length (used to undo an append that failed half way).
  bool Truncate(std::uint64_t length);

  // Closes the file and keeps it; false (and the file is treated as failed) when closing fails.
  bool Keep();

 private:
  OutputFile(std::filesystem::path file, int fd, std::uint64_t size);
  void Fail();

  std::filesystem::path file_;
  int fd_ = -1;
  bool remove_on_failure_ = true;
  std::uint64_t size_at_open_ = 0;
  std::uint64_t append_at_ = 0;
};

}  // namespace quorv::numlib
