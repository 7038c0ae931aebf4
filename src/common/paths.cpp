/*
 * Turns the program's Windows paths into file system paths by splitting the text into components
 * below a drive folder and then looking each one up on disk. The two-argument MapPath does that
 * work; the functions around it supply the root or turn its InputError into an empty result.
 * Nothing is kept between calls: the environment and the folders are read anew, so the same path
 * can map to another spelling once a file has been made or renamed. EnsureFolder stands apart and
 * takes paths that are already native.
 */
#include "common/paths.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/errors.h"

namespace quorv::common {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The entry of `folder` named `name` regardless of letter case: the exact name when it
// exists, else the first case-insensitive match in name order; empty when none exists.
std::string FindEntry(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::exists(folder / name, ec)) return name;
  std::string best;
  // Folder order is not fixed, so the smallest name in byte order wins: with DATA.TXT and Data.txt
  // present, a search for data.txt gives DATA.TXT. A folder that cannot be opened sets ec, the
  // loop does not run and the result is empty.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  return best;
}

}  // namespace

std::filesystem::path DataRoot() {
  if (const char* root = std::getenv("QUORVELT_ROOT"); root != nullptr && *root != '\0') return root;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / "quorvelt";
  }
  std::error_code ec;
  return std::filesystem::current_path(ec) / "quorvelt";
}

std::filesystem::path MapPath(std::string_view program_path) { return MapPath(program_path, DataRoot()); }

std::filesystem::path MapPath(std::string_view program_path, const std::filesystem::path& root) {
  std::string_view text = program_path;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  if (text.empty()) return {};
  // A NUL would cut the component short at the file system ("..\0." would open as ".."), and
  // no other control character belongs in a name either. The message shows each as "?".
  if (std::any_of(text.begin(), text.end(), IsControl)) {
    std::string shown(program_path);
    std::replace_if(shown.begin(), shown.end(), IsControl, '?');
    throw InputError(shown, "path holds a control character");
  }
  if (text.front() == '/') return std::filesystem::path(text);

  // Components below the root, starting with the drive folder.
  std::vector<std::string> parts;
  // With base at 1 only the drive folder is protected, even when the parts start as c and data:
  // "..\x.txt" gives c/x.txt, while "..\..\x.txt" throws.
  std::size_t base = 1;  // parts that ".." may not remove
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == ':') {
    parts.emplace_back(1, Lower(text[0]));
    text.remove_prefix(2);
  } else if (!text.empty() && (text.front() == '\\' || text.front() == '/')) {
    parts.emplace_back("c");
  } else {
    parts = {"c", "data"};
  }

  std::size_t start = 0;
  // After the last component start is one past the size, which stops the loop. Empty parts come
  // from leading, doubled or trailing separators, and dropping them makes "e:x.txt" and "e:\x.txt"
  // the same path.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      if (parts.size() <= base) throw InputError(std::string(program_path), "path leaves the data root");
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }

  std::filesystem::path mapped = root;
  for (const auto& part : parts) mapped /= part;
  // Where the path exists as written, every folder on the way does too: each would be matched
  // by its own name.
  std::error_code ec;
  if (std::filesystem::exists(mapped, ec)) return mapped;
  mapped = root;
  bool matching = true;
  for (const auto& part : parts) {
    if (matching) {
      const std::string found = FindEntry(mapped, part);
      if (found.empty()) {
        matching = false;
        mapped /= part;
      } else {
        mapped /= found;
      }
    } else {
      mapped /= part;
    }
  }
  return mapped;
}

std::optional<std::filesystem::path> TryMapPath(std::string_view program_path) {
  try {
    std::filesystem::path file = MapPath(program_path);
    // MapPath gives an empty path for blank text without throwing, so that case needs its own test
    // here.
    if (file.empty()) return std::nullopt;
    return file;
  } catch (const InputError&) {
    return std::nullopt;
  }
}

std::optional<std::filesystem::path> DriveFolder(std::string_view program_path) {
  if (program_path.size() < 2 || !IsLetter(program_path[0]) || program_path[1] != ':') return std::nullopt;
  // Just the "e:" is mapped, so a ".." or a control character later in the path cannot make this
  // fail.
  return TryMapPath(program_path.substr(0, 2));
}

std::filesystem::path DialogStartFolder() {
  std::error_code ec;
  const std::optional<std::filesystem::path> scene = TryMapPath("c:\\data\\scene");
  if (scene && std::filesystem::is_directory(*scene, ec)) return *scene;
  return TryMapPath("c:\\data").value_or(std::filesystem::path());
}

bool EnsureFolder(const std::filesystem::path& folder) {
  std::error_code reason;
  return EnsureFolder(folder, reason);
}

bool EnsureFolder(const std::filesystem::path& folder, std::error_code& reason) {
  reason.clear();
  // create_directories also returns false for a folder that is already there, so its return value
  // is ignored and the folder itself is tested below.
  std::filesystem::create_directories(folder, reason);
  if (reason) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  reason = std::make_error_code(std::errc::not_a_directory);
  return false;
}

}  // namespace quorv::common
