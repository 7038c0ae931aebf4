/*
 * Turns key presses into commands and computes their effects on a ground point, a set of check
 * boxes and the image tiles. Nothing is drawn here: drawing comes back as an ordered list of
 * operations, with label texts beside it where needed. KeyCommandFor only names the command, and
 * its box or key letter is what TickSpeciesBox or MoveSolution takes as input. No state is kept
 * between calls.
 */
#include "viewer/key_commands.h"

#include <algorithm>
#include <cstddef>

#include "common/number_format.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"

namespace quorv::viewer {

using overlay::DrawableTileCount;
using overlay::DrawOp;
using overlay::DrawOps;
using overlay::PrintedNumber;
using overlay::RgbColour;
using overlay::TilePositionOfGround;
using overlay::TileRecord;

namespace {

using photogrammetry::XyRecord;
using photogrammetry::XyzRecord;

constexpr RgbColour kWhite{255, 255, 255};
constexpr RgbColour kBlack{0, 0, 0};

}  // namespace

std::optional<KeyCommand> KeyCommandFor(int key_code, int shift, bool text_box_has_focus) {
  if (text_box_has_focus) return std::nullopt;
  // Equality, not a bit test, lets combinations through: Shift with Ctrl is 3 and passes.
  if (shift == kShiftBit || shift == kCtrlBit) return std::nullopt;
  using Kind = KeyCommand::Kind;
  switch (key_code) {
    case 'M':
      return KeyCommand{Kind::SaveLkTree};
    case 'P':
      return KeyCommand{Kind::PlotLkTrees};
    case 'L':
      return KeyCommand{Kind::SaveSnapshot};
    case 'U':
    case 'D':
    case 'W':
    case 'E':
    case 'N':
    case 'S':
      return KeyCommand{Kind::MoveSolution, -1, static_cast<char>(key_code)};
    default:
      break;
  }
  for (int box = 0; box < 4; ++box) {
    // Boxes count from 0 but keys from 1, so '3' and keypad 0x63 both give box 2.
    if (key_code == '1' + box || key_code == kKeyNumpad0 + 1 + box) return KeyCommand{Kind::TickSpecies, box};
  }
  return std::nullopt;
}

std::string TileSnapshotFile(std::int32_t plot_number) {
  return "c:\\data\\" + common::FormatPattern(plot_number, "0000") + ".bmp";
}

MoveSolutionResult MoveSolution(std::string_view key, const XyzRecord& solution, double step,
                                const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles) {
  MoveSolutionResult result;
  XyzRecord point = solution;
  if (key == "E") {
    point.X += step;
  } else if (key == "W") {
    point.X -= step;
  } else if (key == "N") {
    point.Y += step;
  } else if (key == "S") {
    point.Y -= step;
  } else if (key == "U") {
    point.Z += step;
  } else if (key == "D") {
    point.Z -= step;
  }
  result.solution = point;
  result.label4 = {common::FormatPattern(point.X, "#.00"), common::FormatPattern(point.Y, "#.00"),
                   common::FormatPattern(point.Z, "#.00")};
  const int count = DrawableTileCount(images, tiles);
  for (int i = 0; i < count; ++i) {
    result.ops.push_back(DrawOp::Width(i, 3));
    // A tile without a position for the point gets no dot, only the two width operations.
    if (const std::optional<XyRecord> at = TilePositionOfGround(images, tiles, i, point)) {
      result.ops.push_back(DrawOp::PointAt(i, at->X - 1.0, at->Y - 1.0, kWhite));
    }
    // Later operations on this tile then start from width 1, whether or not a dot was drawn.
    result.ops.push_back(DrawOp::Width(i, 1));
  }
  result.label10 =
      "Solution moved as " + std::string(key) + " pressed by " + common::FormatGeneral(step) + " meters";
  return result;
}

void Check2_Click(SpeciesBoxes& boxes, int index) {
  for (int k = 0; k < static_cast<int>(boxes.size()); ++k) {
    auto& box = boxes[static_cast<std::size_t>(k)];
    if (k != index && box == 1) box = 0;
  }
}

void TickSpeciesBox(SpeciesBoxes& boxes, int box) {
  // The range test comes first because Check2_Click with an index outside the array would untick
  // every box holding 1.
  if (box < 0 || box >= static_cast<int>(boxes.size())) return;
  Check2_Click(boxes, box);
  boxes[static_cast<std::size_t>(box)] = 1;
}

std::uint8_t GetSpeciesFromCheckBoxes(const SpeciesBoxes& boxes) {
  std::uint8_t species = 0;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    // A later ticked box overwrites an earlier one: {1, 0, 1, 0} gives 3.
    if (boxes[k] == 1) species = static_cast<std::uint8_t>(k + 1);
  }
  return species;
}

std::optional<bool> TreeTopItemFromCheck5(int value) {
  if (value == 1) return true;
  if (value == 0) return false;
  return std::nullopt;
}

DrawOps PlotLkTreeOps(std::span<const photogrammetry::LkTreeRow> trees,
                      const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles) {
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  for (int i = 0; i < count; ++i) ops.push_back(DrawOp::ClearTile(i));
  // Starting at 0 means that leading trees with tag 0 get no label.
  std::int32_t group = 0;
  RgbColour colour = kBlack;
  for (const photogrammetry::LkTreeRow& tree : trees) {
    // The label goes to tile 0, so at least one drawable tile must exist.
    if (tree.RecordTag != group && count > 0) {
      if (const std::optional<XyRecord> at =
              TilePositionOfGround(images, tiles, 0, XyzRecord{tree.X + 35.0, tree.Y, tree.Z})) {
        // The colour is still the one left by the preceding tree, or black at the first, because
        // this tree's own is set in the loop below.
        ops.push_back(DrawOp::PointAt(0, at->X - 1.0, at->Y - 1.0, colour));
        ops.push_back(DrawOp::Font(0, 15));
        ops.push_back(DrawOp::PrintText(0, PrintedNumber(tree.RecordTag)));
      }
    }
    // Updated even when the label had no position, so the next tree of the same group does not try
    // again.
    group = tree.RecordTag;
    for (int j = 0; j < count; ++j) {
      // A species without a colour of its own keeps the last colour used.
      colour = photogrammetry::LkSpeciesColour(tree.Species).value_or(colour);
      ops.push_back(DrawOp::Width(j, 4));
      if (const std::optional<XyRecord> at =
              TilePositionOfGround(images, tiles, j, {tree.X, tree.Y, tree.Z})) {
        ops.push_back(DrawOp::PointAt(j, at->X - 1.0, at->Y - 1.0, colour));
      }
      ops.push_back(DrawOp::Font(j, 10));
      ops.push_back(DrawOp::Width(j, 1));
    }
  }
  return ops;
}

}  // namespace quorv::viewer
