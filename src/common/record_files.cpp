/*
 * Writes several files as a group by doing early what can fail: AppendAll maps all paths before it
 * writes, and RewriteFiles writes and checks all new contents before it commits the first.
 * AppendAll undoes finished appends through the recorded file ends, while RewriteAll adds the line
 * ends and hands over to RewriteFiles. An index in the result names the entry that failed, and no
 * value means success.
 */
#include "common/record_files.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::common {

std::optional<std::size_t> AppendAll(std::span<const PendingLine> lines) {
  std::vector<std::filesystem::path> files;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::optional<std::filesystem::path> file = TryMapPath(lines[k].program_path);
    if (!file) return k;
    files.push_back(std::move(*file));
  }
  // Where every file ends before any is written (a file named twice ends at the same place).
  std::vector<FileEnd> ends;
  for (const std::filesystem::path& file : files) ends.push_back(FileEnd::Of(file));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    TextFileWriter writer(files[k], TextFileWriter::Mode::Append);
    writer.WriteLine(lines[k].line);
    // The writer that failed cuts back its own file in Close, so just the files before it are cut
    // back here. A file named twice is cut to the same old end again, which changes nothing.
    if (!writer.Close()) {
      for (std::size_t j = 0; j < k; ++j) ends[j].CutBack();
      return k;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> RewriteAll(std::span<const PendingLine> lines) {
  std::vector<PendingFile> files;
  files.reserve(lines.size());
  for (const PendingLine& pending : lines) files.push_back({pending.program_path, pending.line + "\r\n"});
  return RewriteFiles(files);
}

std::optional<std::size_t> RewriteFiles(std::span<const PendingFile> files) {
  std::vector<Replacement> written;
  written.reserve(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::optional<std::filesystem::path> target = TryMapPath(files[k].program_path);
    if (!target) return k;
    OrRefusal<Replacement> fresh = Replacement::Begin(*target);
    if (!fresh || fresh->Write(BytesOf(files[k].content)) || fresh->Check()) return k;
    written.push_back(std::move(*fresh));
  }
  for (std::size_t k = 0; k < written.size(); ++k) {
    if (written[k].Commit()) return k;
  }
  return std::nullopt;
}

}  // namespace quorv::common
