/*
 * Turns a comma-separated list of trees into one output line for each pulse that has an echo in a
 * listed tree's crown. CrownIntersectionForLidar drives the run: ParseExoticsList splits the text
 * into trees and rejected records, a tile is loaded for each tree's position, EchoesInCrown
 * selects echo slots and ExoticsLine formats them. A single tile object is reused from tree to
 * tree, so its contents count only after a load for the current tree. Trees without data, rejected
 * records and damaged tiles do not stop the run; they gather in the report, which ExoticsMessage
 * puts into words.
 */
#include "laser/crown_intersection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "laser/als_tiles.h"

namespace quorv::laser {
namespace {

// The items come in the order X, Y, Ztop, Zbase, code, D, and TreeOf picks them by index. The "of
// 6 items" text in ParseExoticsList spells the number out and has to change with it.
constexpr std::size_t kItemsPerTree = 6;
// The depth below the top, as a share of the crown length, down to which echoes are taken.
constexpr double kCrownShare = 0.4;

// The comma follows the value, so a finished line also ends in one. Byte and 16-bit values pass
// through double without loss.
void Fixed(std::string& line, double value, int decimals) {
  common::AppendFixed(line, value, decimals);
  line += ',';
}

// The record's tree, or why it cannot be one.
std::optional<ExoticTree> TreeOf(const std::array<std::string, kItemsPerTree>& items, std::string& why) {
  std::array<double, kItemsPerTree> numbers{};
  for (std::size_t k = 0; k < kItemsPerTree; ++k) {
    const std::optional<double> value = common::ParseNumber(items[k]);
    // A NaN let through here would make the comparisons in EchoesInCrown false, and the tree would
    // silently match nothing.
    if (!value || !std::isfinite(*value)) {
      why = "item " + std::to_string(k + 1) + " is not a number";
      return std::nullopt;
    }
    numbers[k] = *value;
  }
  // The code is parsed a second time as a byte: 300 passes the number test above and is turned
  // away here.
  const std::optional<std::uint8_t> code = common::ParseByte(items[4]);
  if (!code) {
    why = "the code is outside 0 .. 255";
    return std::nullopt;
  }
  return ExoticTree{numbers[0], numbers[1], numbers[2], numbers[3], *code, numbers[5]};
}

}  // namespace

ExoticsList ParseExoticsList(std::string content) {
  ExoticsList list;
  common::TextItemReader reader(std::move(content), std::string(kExoticsFile));
  // The number counts rejected records too, so it matches the position in the list: with record 2
  // rejected, the second tree carries record 3.
  for (std::size_t record = 1; !reader.AtEnd(); ++record) {
    std::array<std::string, kItemsPerTree> items;
    std::size_t read = 0;
    while (read < kItemsPerTree && !reader.AtEnd()) items[read++] = reader.NextText();
    const std::string name = "record " + std::to_string(record) + ": ";
    // Reading stops short only at the end of the text, so just the last record can be incomplete.
    // A bad item inside a full record shifts nothing, because all six items are consumed before
    // they are judged.
    if (read < kItemsPerTree) {
      list.bad_records.push_back(name + "it ends after " + std::to_string(read) + " of 6 items");
      break;
    }
    std::string why;
    if (const std::optional<ExoticTree> tree = TreeOf(items, why)) {
      list.trees.push_back(*tree);
      list.tree_records.push_back(static_cast<std::int64_t>(record));
    } else {
      list.bad_records.push_back(name + why);
    }
  }
  return list;
}

std::vector<int> EchoesInCrown(const ExoticTree& tree, const AlsPulseRecord& pulse) {
  std::vector<int> slots;
  if (!std::isfinite(pulse.AuxValue) || !photogrammetry::Finite(pulse.SensorXYZ)) return slots;
  // With Ztop 30 and Zbase 10 the limit is 8, so an echo at Z 22.5 is taken and one at exactly 22
  // is not.
  const double depth_limit = kCrownShare * (tree.Ztop - tree.Zbase);
  for (std::size_t k = 0; k < kEchoSlots; ++k) {
    const photogrammetry::XyzRecord& echo = pulse.Echoes[k];
    if (!photogrammetry::Finite(echo) || !std::isfinite(pulse.Ranges[k])) continue;
    const double dy = echo.Y - tree.Y;
    const double dx = echo.X - tree.X;
    // An echo above the top gives a negative depth and passes; there is no upper height limit.
    if (std::sqrt(dy * dy + dx * dx) < tree.D / 2.0 && tree.Ztop - echo.Z < depth_limit) {
      slots.push_back(static_cast<int>(k));
    }
  }
  return slots;
}

std::string ExoticsLine(const ExoticTree& tree, const AlsPulseRecord& pulse, const std::vector<int>& slots) {
  std::string line;
  Fixed(line, tree.X, 2);
  Fixed(line, tree.Y, 2);
  Fixed(line, tree.Ztop, 2);
  Fixed(line, tree.Zbase, 2);
  Fixed(line, tree.code, 0);
  Fixed(line, tree.D, 0);
  Fixed(line, pulse.EchoCount, 0);
  Fixed(line, pulse.AuxValue, 2);
  Fixed(line, pulse.SensorXYZ.X, 2);
  Fixed(line, pulse.SensorXYZ.Y, 2);
  Fixed(line, pulse.SensorXYZ.Z, 2);
  Fixed(line, pulse.AuxInteger, 0);
  for (const std::uint8_t value : {pulse.AuxByte1, pulse.Gain, pulse.AuxByte3, pulse.AuxByte4})
    Fixed(line, value, 0);
  for (const std::int16_t intensity : pulse.Intensities) Fixed(line, intensity, 0);
  // The count comes before the groups because the line length varies: each selected echo adds six
  // items, so two echoes add twelve.
  Fixed(line, static_cast<double>(slots.size()), 0);
  for (const int k : slots) {
    const auto slot = static_cast<std::size_t>(k);
    Fixed(line, k + 1, 0);
    Fixed(line, pulse.Echoes[slot].X, 2);
    Fixed(line, pulse.Echoes[slot].Y, 2);
    Fixed(line, pulse.Echoes[slot].Z, 2);
    Fixed(line, pulse.Intensities[slot], 0);
    Fixed(line, pulse.Ranges[slot], 2);
  }
  return line;
}

std::string ExoticsMessage(const ExoticsReport& report) {
  std::string message;
  // Puts the line break before every text but the first, so the message has no trailing break.
  auto add = [&message](const std::string& text) {
    if (!message.empty()) message += '\n';
    message += text;
  };
  if (report.trees_without_data > 0) {
    // A long list names its first trees only, so the message stays readable.
    constexpr std::size_t kNamedAtMost = 20;
    std::string named =
        report.trees_skipped.size() == 1 ? ": the tree of record " : ": the trees of records ";
    for (std::size_t k = 0; k < report.trees_skipped.size() && k < kNamedAtMost; ++k)
      named += (k == 0 ? "" : ", ") + std::to_string(report.trees_skipped[k]);
    if (report.trees_skipped.size() > kNamedAtMost) named += ", ...";
    add(std::to_string(report.trees_without_data) + " of " + std::to_string(report.trees) +
        " trees had no laser data" + (report.trees_skipped.empty() ? "" : named));
  }
  for (const std::string& record : report.bad_records) add(std::string(kExoticsFile) + ", " + record);
  if (!report.damaged_tiles.empty()) add(DamagedTilesMessage(report.damaged_tiles));
  if (report.write_failed) add("Could not write " + std::string(kExoticsOutputFile));
  return message;
}

ExoticsReport CrownIntersectionForLidar(const common::Progress& progress) {
  // The path header and the list are read before the output is opened for truncation, so an input
  // error leaves an earlier output file untouched.
  const std::string prefix = GetAlsTileDirectory(Campaign::k2006);
  common::ProgramFileText text = common::ReadProgramFile(kExoticsFile);
  if (!text.content) throw common::InputError(std::string(kExoticsFile), text.problem);
  const ExoticsList list = ParseExoticsList(std::move(*text.content));

  ExoticsReport report;
  report.bad_records = list.bad_records;
  // The output lies beside the list: the folder is found whatever the letter case of its name.
  common::TextFileWriter output(common::MapPath(kExoticsOutputFile), common::TextFileWriter::Mode::Truncate);
  AlsTile tile;
  for (std::size_t t = 0; t < list.trees.size(); ++t) {
    const ExoticTree& tree = list.trees[t];
    ++report.trees;
    progress.Status(std::to_string(report.trees));
    progress.LetEventsThrough();
    const std::string name = AlsTileName(tree.X, tree.Y, kAlsOriginX, kAlsOriginY);
    if (!name.empty()) {
      const std::string path = AlsTileProgramPath(prefix, name);
      LoadAlsTile(AlsTileFile(path), tile);
      // Neighbouring trees can share a tile, which is then loaded again for each; the search keeps
      // its path in the report once.
      if (tile.damaged && std::find(report.damaged_tiles.begin(), report.damaged_tiles.end(), path) ==
                              report.damaged_tiles.end()) {
        report.damaged_tiles.push_back(path);
      }
    }
    // The name has to be tested as well: without one nothing was loaded, and the tile still holds
    // the pulses of an earlier tree.
    if (name.empty() || tile.pulses.empty()) {
      ++report.trees_without_data;
      report.trees_skipped.push_back(list.tree_records[t]);
      continue;
    }
    // A pulse that touches the crowns of two listed trees is written once for each of them.
    for (const AlsPulseRecord& pulse : tile.pulses) {
      const std::vector<int> slots = EchoesInCrown(tree, pulse);
      if (slots.empty()) continue;
      output.WriteLine(ExoticsLine(tree, pulse, slots));
      ++report.lines;
    }
  }
  // Write failures are learned from Close alone, so the report is complete only after it.
  report.write_failed = !output.Close();
  return report;
}

}  // namespace quorv::laser
