#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::common {

// Writes that touch several record files at once and succeed or fail as a whole, so files kept
// in step with each other (a polygon's pixel, camera and ground files) never part.

// One line for the record file a program path names (see MapPath).
struct PendingLine {
  std::string_view program_path;
  std::string line;
};

// Appends every line to its file. When any of them fails, all files are cut back to where
// they ended, so they only ever hold whole lines and stay in step with each other. Returns the
// index of the line whose file failed, or nothing when all was written.
std::optional<std::size_t> AppendAll(std::span<const PendingLine> lines);

// Rewrites each file with its one line, all or none: every line goes to a new file beside its
// target first, and only when all of them were written are they renamed over the targets (see
// Replacement; a target whose folder cannot be written is written in place, outside the all or
// none). A target that exists but is not a regular file (a FIFO, a device, a folder) is not
// replaced. Returns the index of the first line that fails, the targets left as they were:
// the callers name the file in their own words.
std::optional<std::size_t> RewriteAll(std::span<const PendingLine> lines);

// A file's whole new content (any bytes) for the file a program path names.
struct PendingFile {
  std::string_view program_path;
  std::string content;
};

// RewriteAll for whole files: every file is replaced by its content, all or none, the files
// written in the order given.
std::optional<std::size_t> RewriteFiles(std::span<const PendingFile> files);

}  // namespace quorv::common
