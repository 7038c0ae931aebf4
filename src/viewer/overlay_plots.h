#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"
#include "viewer/field_plot.h"

namespace quorv::viewer {

using overlay::DrawOp;
using overlay::DrawOps;
using overlay::TileRecord;

// The overlays drawn from files and stored values into every tile, built as drawing steps. Each
// overlay's marks lie at the tile positions of their ground points, with the one-pixel shifts
// of that overlay; a point that cannot be projected into a tile draws nothing there.

// The terrain height at a ground position (the elevation model's lookup: -99 without a model).
using TerrainHeight = std::function<double(double X, double Y)>;

// ---- Line segments ----
inline constexpr double kSegmentHeight = 155.0;
struct LineSegment {
  double X1 = 0.0, Y1 = 0.0, X2 = 0.0, Y2 = 0.0;
};
// Five numbers a record (identifier, X1, Y1, X2, Y2), read whole; throws InputError naming the
// record that cannot be read.
std::vector<LineSegment> ParseLineSegmentFile(std::string content, const std::string& file_name);
// Per segment and tile: a red point of width 5 at the first end, a white line of width 1 to the
// second, both one pixel to the left; at 155.0 m.
DrawOps LineSegmentOps(std::span<const LineSegment> segments, const photogrammetry::ImageSet& images,
                       std::span<const TileRecord> tiles);

// ---- The circular plot ----
inline constexpr double kPlotRadius = 11.28;
// The 33 angles from -3.14 on, each the one before plus 3.14 / 16, while not above 3.15.
std::vector<double> CircleAngles();
// The terrain circle in every tile, then the circle raised by the plot height in every tile.
DrawOps CircularPlotOps(double plot_x, double plot_y, double plot_height, const TerrainHeight& terrain,
                        const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

// ---- Crown-polygon dots ----
inline constexpr std::string_view kRegressionResultsFile = "d:\\Regression_results.txt";
struct CrownDot {
  double X = 0.0, Y = 0.0, size = 0.0;
};
// Eight numbers a record (identifier, X, Y, size value, four more), read whole.
std::vector<CrownDot> ParseRegressionResults(std::string content, const std::string& file_name);
// Size value / 10 to the nearest whole number (halves to even) + 1; at least 1, at most 1000.
int CrownDotWidth(double size);
// Yellow dots in tile 0 only, on the terrain.
DrawOps CrownDotOps(std::span<const CrownDot> dots, const TerrainHeight& terrain,
                    const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

// ---- The "Vector" box ----
// The two polygon menu checks after a click: "Draw polygon" toggles; "Draw XY-polygon given Z"
// is unchecked when it was checked (nothing drawn), else checked and the polygon drawn.
struct VectorBoxOutcome {
  bool draw_polygon = false;
  bool draw_xyz_polygon = false;
  bool draw = false;
};
VectorBoxOutcome VectorBoxClick(bool draw_polygon_checked, bool draw_xyz_polygon_checked);
// The ground polygon's vertices (X, Y, Z a line), read whole: a line that is not a vertex refuses
// the file (InputError naming it).
std::vector<photogrammetry::XyzRecord> ParseGroundPolygon(std::string_view content,
                                                          const std::string& file_name);
// Per segment and tile: yellow, width 3, a line from the previous vertex to the next, one pixel
// to the left; the polyline stays open.
DrawOps GroundPolygonOps(std::span<const photogrammetry::XyzRecord> vertices,
                         const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

// ---- Field plots ----
// The ground grid: per segment and tile a white line of width 1, one pixel to the left.
DrawOps GroundGridOps(double Xs, double Ys, const TerrainHeight& terrain,
                      const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

struct FieldPlotDisplay {
  DrawOps ops;
  std::vector<std::string> export_lines;
  HeightStatistics statistics;
};
// The trees of a field plot: placed, counted in the statistics, drawn (a species dot of width 3
// one pixel to the left, the tree number there when asked for) and exported per tile.
FieldPlotDisplay FieldPlotTreeOps(const FieldPlotTreeData& data, const TerrainHeight& terrain,
                                  double tree_height_limit, bool include_tree_numbers,
                                  const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

// The measured trees flagged for drawing: a yellow dot of width 4 at their tops above the
// terrain, then font size 8 bold, white, width 1.
DrawOps MeasuredTreeOps(std::span<const MeasuredTree> trees, const TerrainHeight& terrain,
                        const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

// ---- The ring of the terrestrial image search ----
// In every tile, per ring angle: the yellow chord (width 2) to the point 0.3 further on, the red
// drop line (width 1) down to the ground height g, the green ring point (width 5) one pixel
// higher; every position one pixel to the left.
DrawOps RingOps(const photogrammetry::XyzRecord& centre, double ground_height,
                const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

}  // namespace quorv::viewer
