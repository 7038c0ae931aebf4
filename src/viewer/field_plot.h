#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photogrammetry/records.h"

namespace quorv::viewer {

// Field-plot tree data: trees measured in a plot's own coordinate system, brought into map
// coordinates, given a stem volume, stored as a packed binary file, drawn and exported.

// The plot's placement: a rotation (radians) and two translations, applied in that order.
struct PlotTransform {
  double angle = 0.0;  // radians
  double X1 = 0.0, Y1 = 0.0, Z1 = 0.0;
  double X2 = 0.0, Y2 = 0.0, Z2 = 0.0;
  friend bool operator==(const PlotTransform&, const PlotTransform&) = default;
};

// Degrees of the tree file's header to the radians the transform uses.
inline constexpr double kDegreesToRadians = 0.0174532925199433;

// One tree of a field-plot tree file, in plot coordinates.
struct FieldPlotTree {
  double x = 0.0, y = 0.0, z = 0.0;  // metres
  double d = 0.0;                    // diameter, millimetres
  double h = 0.0;                    // height, metres
  std::int32_t c1 = 0;               // tree number
  std::int32_t c2 = 0;               // species code
  std::int32_t c3 = 0;               // carried; negative keeps the tree out of the plot
  friend bool operator==(const FieldPlotTree&, const FieldPlotTree&) = default;
};

struct FieldPlotTreeData {
  PlotTransform transform;  // angle already in radians
  std::vector<FieldPlotTree> trees;
};

// A field-plot tree file read whole: seven header numbers (angle in degrees, X1, Y1, Z1, X2, Y2,
// Z2), then eight items per tree (x, y, z, d, h and the whole-number codes c1, c2, c3), items
// separated by commas, blanks or line ends. Throws InputError naming the file, the line and the
// header or the tree record that cannot be read (a record cut short counts as malformed).
FieldPlotTreeData ParseFieldPlotTreeFile(std::string content, const std::string& file_name);
FieldPlotTreeData ReadFieldPlotTreeFile(const std::filesystem::path& file);

// The tree in map coordinates: X, Y, the ground height Zbase and the top Ztop = Zbase + h.
struct MapTree {
  double X = 0.0, Y = 0.0, Zbase = 0.0, Ztop = 0.0;
};
MapTree PlotToMap(const PlotTransform& transform, const FieldPlotTree& tree);

// Stem volume (litres) by the species' model from d in millimetres and h in metres; 0 when
// h <= 1.3 m or d <= 0, where the model has no value.
double StemVolume(std::int32_t species, double d, double h);

// One converted tree, as held in memory.
struct FieldTreeRecord {
  double X = 0.0, Y = 0.0, Zbase = 0.0, Zground = 0.0, Ztop = 0.0, d = 0.0, h = 0.0;
  std::int32_t c1 = 0, c2 = 0, c3 = 0;
  double V = 0.0;
  friend bool operator==(const FieldTreeRecord&, const FieldTreeRecord&) = default;
};
// The record of a tree; `Zground` is the elevation model's height at its X, Y.
FieldTreeRecord MakeFieldTreeRecord(const PlotTransform& transform, const FieldPlotTree& tree,
                                    double Zground);
// The records of all trees of a plot, each with the ground height `ground_z` gives at its map X, Y.
std::vector<FieldTreeRecord> MakeFieldTreeRecords(const FieldPlotTreeData& plot,
                                                  const std::function<double(double, double)>& ground_z);

// The packed binary tree file: n (int32), the angle (radians) and X1, Y1, Z1, X2, Y2, Z2
// (doubles), then n records of 76 bytes: X, Y, Ztop, Zbase, Zground, d, h (doubles, in this
// order), c1, c2, c3 (int32), V (double). Little-endian, no padding.
inline constexpr std::size_t kBinaryTreeHeaderBytes = 60;
inline constexpr std::size_t kBinaryTreeRecordBytes = 76;

struct BinaryTreeData {
  PlotTransform transform;
  std::vector<FieldTreeRecord> records;
};
std::vector<std::uint8_t> EncodeBinaryTreeFile(const BinaryTreeData& data);
// Throws InputError naming the file when it is shorter than its header says, or its count is
// negative. Bytes after the last record are ignored.
BinaryTreeData DecodeBinaryTreeFile(std::span<const std::uint8_t> bytes, const std::string& file_name);
BinaryTreeData ReadBinaryTreeFile(const std::filesystem::path& file);
// Writes the whole file beside its target and renames it over the target, so the target is
// either the old file or the whole new one. False when anything failed.
bool WriteBinaryTreeFile(const std::filesystem::path& file, const BinaryTreeData& data);

// The conversion's text: "<n> trees".
std::string TreeCountMessage(std::size_t trees);

// ---------------------------------------------------------------------------------------------
// The field-plot display.

// Where a tree of the display is drawn and whether it counts in the height statistics.
struct FieldTreePlacement {
  double draw_height = 0.0;    // Ztop, or the terrain height when the base is more than 5 m off
  bool in_statistics = false;  // |Zbase - terrain| <= 5 m
  double diff = 0.0;           // Zbase - terrain
  bool drawn = false;          // taller than the limit and c3 not negative
};
FieldTreePlacement PlaceFieldTree(const MapTree& tree, const FieldPlotTree& plot_tree, double terrain,
                                  double tree_height_limit);

// The ground heights of the plot against the elevation model.
struct HeightStatistics {
  double sum = 0.0;
  double sum_of_squares = 0.0;
  std::size_t count = 0;
  void Add(double diff);
  // "Mean difference: 0.35 m RMSE: 0.52 m", or "Mean difference: n/a RMSE: n/a" when no tree
  // entered.
  std::string Message() const;
};

// The colour of a species' dot; no value (no dot) for codes outside 1 .. 20.
std::optional<photogrammetry::RgbColour> SpeciesColour(std::int32_t species);

// One line of the export file for a drawn tree in one tile.
std::string FieldPlotExportLine(const MapTree& tree, const FieldPlotTree& plot_tree, double draw_height,
                                std::int32_t image_id, double column, double row_from_top);

// The ground grid around (Xs, Ys): lines every 100 m over 800 m, drawn in 10 m segments, first
// the lines running north, then those running east. Each segment is its two ground X, Y ends.
struct GridSegment {
  photogrammetry::XyRecord from;
  photogrammetry::XyRecord to;
};
std::vector<GridSegment> GroundGridSegments(double Xs, double Ys);
// The grid's height at a point from the elevation model's lookup: 142.0 m for a negative one.
double GridHeight(double terrain);

// ---------------------------------------------------------------------------------------------
// The measured-tree file: seven items per tree: X, Y, two further values, the height above the
// terrain, a further value and the draw flag (1 = draw).
struct MeasuredTree {
  double X = 0.0, Y = 0.0, height = 0.0;
  bool draw = false;
};
// Read whole; throws InputError naming the file, the line and the record that cannot be read.
std::vector<MeasuredTree> ParseMeasuredTreeFile(std::string content, const std::string& file_name);
std::vector<MeasuredTree> ReadMeasuredTreeFile(const std::filesystem::path& file);

}  // namespace quorv::viewer
