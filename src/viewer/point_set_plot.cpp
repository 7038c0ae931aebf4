#include "viewer/point_set_plot.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "viewer/click_modes.h"

namespace quorv::viewer {

namespace {

// Commas are looked for from the second character to the hundredth.
constexpr std::size_t kFirstCommaPosition = 1;
constexpr std::size_t kLastCommaPosition = 99;
constexpr std::size_t kFields = 4;

// The point of one line; no value when the line does not hold four readable fields.
std::optional<PointSetPoint> ParseLine(std::string_view line) {
  std::array<std::string_view, kFields> fields;
  std::size_t found = 0;
  std::size_t field_start = 0;
  const std::size_t end = std::min(line.size(), kLastCommaPosition + 1);
  for (std::size_t pos = kFirstCommaPosition; pos < end && found < kFields; ++pos) {
    if (line[pos] != ',') continue;
    fields[found++] = line.substr(field_start, pos - field_start);
    field_start = pos + 1;
  }
  if (found < kFields) return std::nullopt;
  const std::optional<double> id = common::ParseNumber(fields[0]);
  const std::optional<double> x = common::ParseNumber(fields[1]);
  const std::optional<double> y = common::ParseNumber(fields[2]);
  const std::optional<double> z = common::ParseNumber(fields[3]);
  if (!id || !x || !y || !z) return std::nullopt;
  const std::optional<std::int32_t> whole_id = common::ToInt32(*id);
  if (!whole_id) return std::nullopt;
  return PointSetPoint{*whole_id, *x, *y, *z};
}

}  // namespace

PointSet ParsePointSet(std::string_view content) {
  PointSet set;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (common::IsBlankLine(line)) continue;
    const std::optional<PointSetPoint> point = ParseLine(line);
    if (!point) {
      ++set.unreadable_lines;
      continue;
    }
    if (!(point->X > 1.0)) continue;
    set.points.push_back(*point);
  }
  return set;
}

PointSetPlot PlotPointSet(const PointSet& set, const std::function<double(double, double)>& ground_z,
                          const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles) {
  PointSetPlot plot;
  const std::size_t tile_count =
      std::min<std::size_t>({static_cast<std::size_t>(std::max<int>(images.ImageCount, 0)), tiles.size(),
                             images.ImageRecords.size(), images.RotationMatrices.size()});
  for (const PointSetPoint& point : set.points) {
    const double ground = ground_z(point.X, point.Y);
    plot.trace_lines.push_back(common::PrintLine()
                                   .Number(point.X)
                                   .NextZone()
                                   .Number(point.Y)
                                   .NextZone()
                                   .Number(point.Z - ground)
                                   .str());
    const std::string label = PrintedNumber(static_cast<double>(point.id));
    for (std::size_t i = 0; i < tile_count; ++i) {
      const photogrammetry::ImageRecord& image = images.ImageRecords[i];
      const std::optional<photogrammetry::XyRecord> pixel =
          photogrammetry::ProjectToPixel(image, images.RotationMatrices[i], point.X, point.Y, point.Z);
      if (!pixel) continue;
      const photogrammetry::XyRecord at = TilePositionOfPixel(tiles[i], image, pixel->X, pixel->Y);
      plot.marks.push_back({static_cast<int>(i), at.X - 1.0, at.Y - 1.0, label});
    }
  }
  return plot;
}

}  // namespace quorv::viewer
