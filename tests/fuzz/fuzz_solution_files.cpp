// The solution point file and the plot location file. Invariants: a file either reads or fails
// with an error naming it; what a solution file gives, written back in general form, reads back
// to the same texts.

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/number_format.h"
#include "fuzz_support.h"
#include "photogrammetry/solution_setters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = fuzz::WriteProgramFile("c:\\data\\Scene\\solution.txt", content);
  try {
    const photogrammetry::SolutionPoint point = photogrammetry::ReadSolutionPointFile(file);
    std::string written = common::FormatGeneral(point.id);
    for (const double value : {point.point.X, point.point.Y, point.point.Z})
      written += "," + common::FormatGeneral(value);
    const std::filesystem::path again =
        fuzz::WriteProgramFile("c:\\data\\Scene\\again.txt", written + "\r\n");
    const photogrammetry::SolutionPoint back = photogrammetry::ReadSolutionPointFile(again);
    QUORV_FUZZ_CHECK(back.id == point.id &&
                         common::FormatGeneral(back.point.X) == common::FormatGeneral(point.point.X) &&
                         common::FormatGeneral(back.point.Y) == common::FormatGeneral(point.point.Y) &&
                         common::FormatGeneral(back.point.Z) == common::FormatGeneral(point.point.Z),
                     "a solution point written back reads back");
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == file.string(), "a solution file error names the file");
  }
  try {
    (void)photogrammetry::ReadPlotLocationFile(file);
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == file.string(), "a plot location error names the file");
  }
  return 0;
}
