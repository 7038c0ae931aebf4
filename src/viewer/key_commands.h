#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/lk_tree.h"
#include "photogrammetry/records.h"

namespace quorv::viewer {

// The main window's single-key commands and the switches of the measuring click.

// Virtual key codes: letters give their upper-case code whatever Caps Lock says; the digit
// row gives '0' .. '9' and the keypad kKeyNumpad0 + digit.
inline constexpr int kKeyNumpad0 = 0x60;
// Modifier bits of a key or click.
inline constexpr int kShiftBit = 1;
inline constexpr int kCtrlBit = 2;
inline constexpr int kAltBit = 4;

struct KeyCommand {
  enum class Kind {
    SaveLkTree,    // M
    PlotLkTrees,   // P
    SaveSnapshot,  // L: tile 0 as the bitmap TileSnapshotFile(PlotNumber)
    TickSpecies,   // 1 .. 4, digit row or keypad: species box `species_box`
    MoveSolution,  // U, D, W, E, N, S: MoveSolution(`move_key`)
  };
  Kind kind = Kind::MoveSolution;
  int species_box = -1;
  char move_key = 0;
  friend bool operator==(const KeyCommand&, const KeyCommand&) = default;
};

// The command of a key press. Shift alone or Ctrl alone (shift exactly 1 or 2) blocks every
// key; Alt, or Shift with Ctrl, does not. Keys act only while no text box of the main window
// has the focus.
std::optional<KeyCommand> KeyCommandFor(int key_code, int shift, bool text_box_has_focus);

// "c:\data\" followed by the plot number with "0000" and ".bmp" (plot 12: c:\data\0012.bmp).
std::string TileSnapshotFile(std::int32_t plot_number);

// What one step of the 3D solution changes and shows.
struct MoveSolutionResult {
  photogrammetry::XyzRecord solution;  // the new SolutionXYZ
  std::array<std::string, 3> label4;   // X, Y, Z with "#.00"
  std::string label10;                 // "Solution moved as <key> pressed by <step> meters"
  overlay::DrawOps ops;                // a white dot of width 3 at the new point in every tile
};

// Moves the solution by `step` metres: "E" east (X +), "W" west, "N" north (Y +), "S" south,
// "U" up (Z +), "D" down; any other key moves nothing but shows the rest all the same. Whether
// the solution is valid does not matter.
MoveSolutionResult MoveSolution(std::string_view key, const photogrammetry::XyzRecord& solution, double step,
                                const photogrammetry::ImageSet& images,
                                std::span<const overlay::TileRecord> tiles);

// The species boxes "1", "2", "3", "20": box k ticked means species code k + 1. Values as a
// check box holds them (0 unticked, 1 ticked).
using SpeciesBoxes = std::array<int, 4>;

// The one-of-four rule after box `index` was clicked: every other box holding 1 is set to 0;
// the clicked box keeps the value the click gave it.
void Check2_Click(SpeciesBoxes& boxes, int index);

// The species key for box `box`: the click rule for that box, then the box ticked.
void TickSpeciesBox(SpeciesBoxes& boxes, int box);

// k + 1 for the last box k that holds 1; 0 when none does.
std::uint8_t GetSpeciesFromCheckBoxes(const SpeciesBoxes& boxes);

// The check mark of the tree-top item after the "Multi-Size TM" box changed to `value`: 1
// checks it, 0 unchecks it, any other value leaves it.
std::optional<bool> TreeTopItemFromCheck5(int value);

// The tree list drawn into the tiles: every tile 0 .. ImageCount - 1 cleared, then per tree a
// dot of width 4 in its species colour at its position in every tile; where the first value
// of a line changes, tile 0 first gets the label of the new group 35 m east of the tree.
overlay::DrawOps PlotLkTreeOps(std::span<const photogrammetry::LkTreeRow> trees,
                               const photogrammetry::ImageSet& images,
                               std::span<const overlay::TileRecord> tiles);

}  // namespace quorv::viewer
