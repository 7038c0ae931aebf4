#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "laser/als_records.h"

// The laser returns inside listed crowns: for every tree of the exotics list, the 2006 echoes
// within half its crown diameter of its axis and within the top 40 % of its crown length, pulse
// by pulse, written out with the tree's data.
namespace quorv::laser {

inline constexpr std::string_view kExoticsFile = "c:\\data\\exotics\\Exotics.csv";
inline constexpr std::string_view kExoticsOutputFile = "c:\\data\\Exotics\\Output.txt";

// One tree of the list: six items.
struct ExoticTree {
  double X = 0.0;
  double Y = 0.0;
  double Ztop = 0.0;
  double Zbase = 0.0;
  std::uint8_t code = 0;
  double D = 0.0;  // crown diameter
};

// The trees of a list (six items a tree, items separated by commas or line ends) and the
// records that were passed over: an item that is not a number, a code outside 0 .. 255, or a
// last record that ends before its sixth item, each as "record r: reason".
struct ExoticsList {
  std::vector<ExoticTree> trees;
  std::vector<std::int64_t> tree_records;  // the record (1 ..) of each tree
  std::vector<std::string> bad_records;
};
ExoticsList ParseExoticsList(std::string content);

// The slots of the pulse that lie inside the tree's crown: horizontally strictly nearer the axis
// than D / 2 and strictly less than 0.4 (Ztop - Zbase) below the top (an echo above the top is
// inside); in slot order, as slot numbers 0 .. 3. An echo whose position or range is not a
// finite number is passed over, and so is every echo of a pulse whose AuxValue or sensor
// position is not: no item of a line is ever anything but a number.
std::vector<int> EchoesInCrown(const ExoticTree& tree, const AlsPulseRecord& pulse);

// The output line of a pulse with selected slots: the tree, the pulse's own fields, the count of
// selected echoes and per echo its slot number (1 .. 4), X, Y, Z, intensity and range, every
// item followed by ",".
std::string ExoticsLine(const ExoticTree& tree, const AlsPulseRecord& pulse, const std::vector<int>& slots);

// What a run did.
struct ExoticsReport {
  std::int64_t trees = 0;
  std::int64_t trees_without_data = 0;      // their tile missing, empty or naming no tile
  std::vector<std::int64_t> trees_skipped;  // their records in the list (1 ..), in order
  std::int64_t lines = 0;
  std::vector<std::string> bad_records;
  // The program paths of the tiles that could not be read whole (their whole records were
  // used), each once.
  std::vector<std::string> damaged_tiles;
  bool write_failed = false;
};
// The message of a run: "k of N trees had no laser data: the tree of record i" (or "the trees
// of records i, j"), numbered as the passed-over records are, then those records, the damaged
// tiles and a failed write; empty when there is nothing to tell.
std::string ExoticsMessage(const ExoticsReport& report);

// The run: reads kExoticsFile, then tree by tree (the running number to the progress's status)
// the 2006 tile of the tree's position, and writes kExoticsOutputFile anew. Throws
// common::InputError when the list or the 2006 path header cannot be read.
ExoticsReport CrownIntersectionForLidar(const common::Progress& progress);

}  // namespace quorv::laser
