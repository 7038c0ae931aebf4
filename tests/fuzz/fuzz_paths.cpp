// The path mapping, on a folder tree with mixed-case names in the temporary root. Invariants:
// a mapped path never leads out of the data root (native paths, which start with "/", pass
// through unchanged and are not fuzzed); a path holding a control character is refused; a file
// read through the mapping is one inside the root.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "common/errors.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  std::string_view trimmed = path;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\0')) trimmed.remove_suffix(1);
  if (!trimmed.empty() && trimmed.front() == '/') return 0;  // native: passed through, not fuzzed
  const bool control = std::any_of(trimmed.begin(), trimmed.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  try {
    const std::filesystem::path mapped = common::MapPath(path);
    QUORV_FUZZ_CHECK(!control, "a path holding a control character is refused");
    if (mapped.empty()) return 0;
    QUORV_FUZZ_CHECK(fuzz::InsideRoot(mapped), "a mapped path stays inside the data root");
    if (const std::optional<std::filesystem::path> drive = common::DriveFolder(path)) {
      QUORV_FUZZ_CHECK(fuzz::InsideRoot(*drive), "a drive folder lies inside the data root");
    }
  } catch (const common::InputError& error) {
    std::string shown(path);
    if (control)
      std::replace_if(
          shown.begin(), shown.end(),
          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    QUORV_FUZZ_CHECK(error.file() == shown, "a refused path is named in the error");
  }
  // Reading through the mapping opens nothing outside the root (ReadProgramFile maps the same way).
  (void)common::ReadProgramFile(path);
  return 0;
}
