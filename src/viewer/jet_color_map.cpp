/*
 * Fills a 64-entry colour ramp from a run of byte values and picks the ramp colour for a number
 * within a range. Text in memory and files go through the same loop, so both obey the same limits.
 * Lookup works in entry numbers from 1 and subtracts 1 only when indexing the array.
 */
#include "viewer/jet_color_map.h"

#include <cmath>
#include <utility>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/text_items.h"

namespace quorv::viewer {

namespace {

JetColorMap ReadEntries(common::TextItemReader& reader) {
  JetColorMap map{};
  std::size_t value_count = 0;
  while (!reader.AtEnd()) {
    const int line = reader.Line();
    if (value_count == 3 * kJetColorEntries) {
      throw common::InputError(reader.FileName(), line, "the colour ramp holds more than 64 entries");
    }
    // NextByte throws for text that is not a number and for values outside 0 .. 255.
    const std::uint8_t value = reader.NextByte();
    photogrammetry::RgbColour& entry = map[value_count / 3];
    switch (value_count % 3) {
      case 0:
        entry.red = value;
        break;
      case 1:
        entry.green = value;
        break;
      default:
        entry.blue = value;
        break;
    }
    ++value_count;
  }
  return map;
}

}  // namespace

JetColorMap ParseJetColorMap(std::string content, const std::string& file_name) {
  common::TextItemReader reader(std::move(content), file_name);
  return ReadEntries(reader);
}

JetColorMap ReadJetColorMap(const std::filesystem::path& file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(file);
  return ReadEntries(reader);
}

int JetColorEntry(double value, double lo, double hi) {
  double k = common::RoundHalfEven(255.0 * (value - lo) / (hi - lo));
  // NaN fails every comparison, so it needs its own test before the cast to int.
  if (std::isnan(k) || k < 4.0) k = 4.0;
  // At value = hi, k is 255, becomes 253 and gives 63.25, hence entry 63.
  if (k > 254.0) k = 253.0;
  return static_cast<int>(common::RoundHalfEven(k / 4.0));
}

photogrammetry::RgbColour JetColour(const JetColorMap& map, double value, double lo, double hi) {
  return map[static_cast<std::size_t>(JetColorEntry(value, lo, hi) - 1)];
}

}  // namespace quorv::viewer
