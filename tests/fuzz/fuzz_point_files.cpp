// The point files run through the ground models ("X,Y,Z" records) and the lines written from
// them. Invariants: a refusal names the file; every point read gives one residual line of five
// fields and one height line of three, each reading back to its value within the written
// hundredths.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text_items.h"
#include "fuzz_support.h"
#include "heightmodels/point_heights.h"

namespace {

using namespace quorv;

constexpr std::string_view kFile = "c:\\data\\vektorit\\1926.txt";

// The numbers of a written line, read back as the program reads such lines.
std::vector<double> ReadBack(const std::string& line) {
  common::TextItemReader reader(line, "line");
  std::vector<double> values;
  while (!reader.AtEnd()) values.push_back(reader.NextNumber());
  return values;
}

bool WithinHundredths(double read, double value) {
  return std::fabs(read - value) <= 0.005 + std::fabs(value) * 1e-15;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = fuzz::WriteProgramFile(kFile, content);
  std::vector<heightmodels::XyzRecord> points;
  try {
    points = heightmodels::ReadVectorPointFile(file);
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == file.string(), "a point file's refusal names it");
    return 0;
  }
  const heightmodels::TinHeightModels tin;
  const std::vector<std::string> residuals =
      heightmodels::ResidualLines(points, heightmodels::RasterHeightModels{}, tin);
  const std::vector<heightmodels::PointHeight> heights = heightmodels::TinPointHeights(points, tin);
  QUORV_FUZZ_CHECK(residuals.size() == points.size() && heights.size() == points.size(),
                   "every point gives one line");
  for (std::size_t k = 0; k < points.size(); ++k) {
    const heightmodels::XyzRecord& p = points[k];
    if (std::fabs(p.X) > 1e12 || std::fabs(p.Y) > 1e12 || std::fabs(p.Z) > 1e12) continue;
    const std::vector<double> residual = ReadBack(residuals[k]);
    QUORV_FUZZ_CHECK(residual.size() == 5 && WithinHundredths(residual[0], p.X) &&
                         WithinHundredths(residual[1], p.Y) && WithinHundredths(residual[2], p.Z) &&
                         residual[3] == -99.0 && residual[4] == -99.0,
                     "a residual line reads back as its point and the missing models");
    const std::vector<double> height = ReadBack(heightmodels::VectorHeightLine(heights[k].point));
    QUORV_FUZZ_CHECK(height.size() == 3 && WithinHundredths(height[0], p.X) &&
                         WithinHundredths(height[1], p.Y) && WithinHundredths(height[2], p.Z),
                     "a height line without a TIN reads back as its point");
  }
  return 0;
}
