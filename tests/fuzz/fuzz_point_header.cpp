// The point header file and the image header it names, as the program adds the image. Invariants:
// the named header path never leads out of the data root, and a header that fails to read leaves
// the set as it was.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "fuzz_support.h"
#include "photogrammetry/image_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  const std::filesystem::path file = fuzz::WriteProgramFile(
      "c:\\data\\Imafiles\\point.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  photogrammetry::PointHeader point;
  try {
    point = photogrammetry::ReadPointHeaderFile(file);
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == file.string(), "a point header error names the file");
    return 0;
  }
  QUORV_FUZZ_CHECK(point.header_path.find_first_not_of(" \t") != std::string::npos,
                   "a point header names a header");
  if (point.header_path.front() == '/') return 0;  // a native path is not fuzzed
  photogrammetry::ImageSet set;
  std::vector<std::int16_t> kinds(photogrammetry::kImageEntries, 0);
  try {
    const std::filesystem::path header = common::MapPath(point.header_path);
    QUORV_FUZZ_CHECK(fuzz::InsideRoot(header), "a header path from a point file stays inside the data root");
    common::TextItemReader reader = common::TextItemReader::FromFile(header);
    const std::optional<int> index = photogrammetry::AppendImageFromHeader(set, reader, kinds);
    QUORV_FUZZ_CHECK(index == 0 && set.ImageCount == 1, "the named image joins an empty set");
  } catch (const common::InputError&) {
    QUORV_FUZZ_CHECK(set.ImageCount == 0 && kinds[0] == 0, "a header that fails to read adds nothing");
  }
  return 0;
}
