#include "common/record_files.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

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
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> written;  // new file, target
  const auto discard = [&written] {
    std::error_code ec;
    for (const auto& [fresh, target] : written) std::filesystem::remove(fresh, ec);
  };
  for (std::size_t k = 0; k < files.size(); ++k) {
    const PendingFile& pending = files[k];
    std::optional<std::filesystem::path> target = TryMapPath(pending.program_path);
    std::error_code ec;
    if (target && std::filesystem::exists(*target, ec)) {
      // A link is followed: the file it names is the one rewritten.
      target = std::filesystem::canonical(*target, ec);
      if (ec || !std::filesystem::is_regular_file(*target, ec)) target.reset();
    }
    std::filesystem::path fresh;
    if (target) {
      fresh = *target;
      fresh += ".new" + std::to_string(k);
    }
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(pending.content.data()),
                                               pending.content.size());
    // A new file that could not be written whole is removed by the writer.
    if (!target || !WriteRawFile(fresh, bytes).empty()) {
      discard();
      return k;
    }
    written.emplace_back(std::move(fresh), std::move(*target));
  }
  for (std::size_t k = 0; k < written.size(); ++k) {
    std::error_code ec;
    std::filesystem::rename(written[k].first, written[k].second, ec);
    if (ec) {
      written.erase(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(k));
      discard();
      return k;
    }
  }
  return std::nullopt;
}

}  // namespace quorv::common
