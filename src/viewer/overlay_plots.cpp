/*
 * Reads overlay data from text and turns it, with stored values, into lists of drawing steps for
 * the image tiles. The parsers return whole lists or throw; the Ops functions project ground
 * points into tiles and append steps in drawing order. Steps without a colour of their own use the
 * foreground colour set before them in that tile, so the order of the pushes matters. Heights come
 * from the data, a constant or the terrain callback, depending on the overlay. Points that cannot
 * be projected drop the marks that need them, and the rest is still drawn.
 */
#include "viewer/overlay_plots.h"

#include <cmath>
#include <optional>
#include <utility>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/list_file.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_data.h"
#include "photogrammetry/camera_model.h"

namespace quorv::viewer {

using overlay::DrawableTileCount;
using overlay::RgbColour;
using overlay::TilePositionOfGround;
using overlay::TilePositionOfPixel;

namespace {

using photogrammetry::ImageSet;
using photogrammetry::XyRecord;
using photogrammetry::XyzRecord;

constexpr RgbColour kRed{255, 0, 0};
constexpr RgbColour kGreen{0, 255, 0};
constexpr RgbColour kPlotWhite{255, 255, 255};
constexpr RgbColour kYellow{255, 255, 0};

// Records of `count` number items each, read whole; the record is named in the error.
template <typename Record, typename Fill>
std::vector<Record> ParseNumberRecords(std::string content, const std::string& file_name, Fill fill) {
  // The content is moved into the reader, which then supplies the numbers one after another. A
  // record joins the list only after fill has read all its fields, and an exception abandons the
  // whole list. Records are counted from 1 in the error, so a failure in the first is reported as
  // record 1.
  common::TextItemReader items(std::move(content), file_name);
  std::vector<Record> records;
  while (!items.AtEnd()) {
    Record record;
    common::NamedItem("record " + std::to_string(records.size() + 1), [&] {
      fill(items, record);
      return 0;
    });
    records.push_back(record);
  }
  return records;
}

// The tile position of a ground point in tile i, moved by (dx, dy).
std::optional<XyRecord> Shifted(const ImageSet& images, std::span<const TileRecord> tiles, int i,
                                const XyzRecord& point, double dx, double dy) {
  // An empty projection is passed on before the shift is applied, so callers can test the result
  // once for both. The shift is in tile pixels, not in ground units.
  std::optional<XyRecord> at = TilePositionOfGround(images, tiles, i, point);
  if (!at) return std::nullopt;
  at->X += dx;
  at->Y += dy;
  return at;
}

// The chords of one circle in tile i: between successive angles, each end at its terrain height
// plus `raise`.
void AppendCircle(DrawOps& ops, int i, double plot_x, double plot_y, double raise, RgbColour colour,
                  const TerrainHeight& terrain, const ImageSet& images, std::span<const TileRecord> tiles) {
  // Must equal the step in CircleAngles, or the chords would leave gaps or overlap. With 33 start
  // angles the last chord runs from 3.14 to about 3.336, past the start of the first one, which
  // closes the circle although 3.14 falls short of pi.
  constexpr double kStep = 3.14 / 16;
  for (const double a : CircleAngles()) {
    const double x1 = plot_x + kPlotRadius * std::cos(a);
    const double y1 = plot_y + kPlotRadius * std::sin(a);
    const double x2 = plot_x + kPlotRadius * std::cos(a + kStep);
    const double y2 = plot_y + kPlotRadius * std::sin(a + kStep);
    // Each end gets its own terrain height, so the circle follows the ground instead of lying in
    // one plane. The shift is one pixel on both axes here, where the line overlays shift x alone.
    const auto p = Shifted(images, tiles, i, {x1, y1, terrain(x1, y1) + raise}, -1, -1);
    const auto q = Shifted(images, tiles, i, {x2, y2, terrain(x2, y2) + raise}, -1, -1);
    // One end that fails to project removes this chord only, so a circle can appear in part.
    if (p && q) ops.push_back(DrawOp::LineBetween(i, p->X, p->Y, q->X, q->Y, colour));
  }
}

}  // namespace

std::vector<LineSegment> ParseLineSegmentFile(std::string content, const std::string& file_name) {
  return ParseNumberRecords<LineSegment>(std::move(content), file_name,
                                         [](common::TextItemReader& items, LineSegment& s) {
                                           // The leading number is read and dropped: skipping the
                                           // call would shift every later field by one.
                                           items.NextNumber();
                                           s.X1 = items.NextNumber();
                                           s.Y1 = items.NextNumber();
                                           s.X2 = items.NextNumber();
                                           s.Y2 = items.NextNumber();
                                         });
}

DrawOps LineSegmentOps(std::span<const LineSegment> segments, const ImageSet& images,
                       std::span<const TileRecord> tiles) {
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  for (const LineSegment& s : segments) {
    for (int i = 0; i < count; ++i) {
      // Both ends use the fixed segment height, so this overlay needs no terrain lookup.
      const auto p = Shifted(images, tiles, i, {s.X1, s.Y1, kSegmentHeight}, -1, 0);
      const auto q = Shifted(images, tiles, i, {s.X2, s.Y2, kSegmentHeight}, -1, 0);
      // The point is drawn only together with its line: a segment with one end missing leaves no
      // mark in this tile.
      if (!p || !q) continue;
      ops.push_back(DrawOp::Width(i, 5));
      ops.push_back(DrawOp::Fore(i, kRed));
      ops.push_back(DrawOp::PointAt(i, p->X, p->Y, std::nullopt));
      // The white must be set after the point and before the line, as neither step carries a
      // colour of its own. Each pass sets both widths and both colours again, so nothing depends
      // on the previous segment.
      ops.push_back(DrawOp::Fore(i, kPlotWhite));
      ops.push_back(DrawOp::Width(i, 1));
      ops.push_back(DrawOp::LineBetween(i, p->X, p->Y, q->X, q->Y, std::nullopt));
    }
  }
  return ops;
}

std::vector<double> CircleAngles() {
  std::vector<double> angles;
  // The limit is 3.15 and not 3.14 so that rounding in 32 additions cannot lose the last angle,
  // about 3.14. The next would be about 3.336 and ends the loop.
  for (double a = -3.14; a <= 3.15; a += 3.14 / 16) angles.push_back(a);
  return angles;
}

DrawOps CircularPlotOps(double plot_x, double plot_y, double plot_height, const TerrainHeight& terrain,
                        const ImageSet& images, std::span<const TileRecord> tiles) {
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  // The terrain circles of all tiles come before the first raised circle. This pass also sets
  // width 1 in each tile, which the raised circles rely on, since the second pass sets the width
  // only after drawing.
  for (int i = 0; i < count; ++i) {
    ops.push_back(DrawOp::Width(i, 1));
    AppendCircle(ops, i, plot_x, plot_y, 0.0, RgbColour{120, 255, 0}, terrain, images, tiles);
  }
  for (int i = 0; i < count; ++i) {
    // The plot height is added to the terrain under each chord end, so the upper circle runs
    // parallel to the ground one and is not level.
    AppendCircle(ops, i, plot_x, plot_y, plot_height, kYellow, terrain, images, tiles);
    ops.push_back(DrawOp::Width(i, 1));
  }
  return ops;
}

std::vector<CrownDot> ParseRegressionResults(std::string content, const std::string& file_name) {
  return ParseNumberRecords<CrownDot>(std::move(content), file_name,
                                      [](common::TextItemReader& items, CrownDot& d) {
                                        items.NextNumber();
                                        d.X = items.NextNumber();
                                        d.Y = items.NextNumber();
                                        d.size = items.NextNumber();
                                        // The four trailing numbers are read only to bring the
                                        // reader to the start of the next record: 1 + 3 + 4 makes
                                        // the eight of a record.
                                        for (int k = 0; k < 4; ++k) items.NextNumber();
                                      });
}

int CrownDotWidth(double size) {
  constexpr int kWidest = 1000;
  // Tested before the conversion, because an oversized value has no 32-bit result and would
  // otherwise end up as width 1, the smallest dot instead of the widest.
  if (size / 10.0 >= kWidest) return kWidest;  // also a size beyond the 32-bit range
  const std::optional<std::int32_t> rounded = common::ToInt32(size / 10.0);
  if (!rounded || *rounded < 1) return 1;
  // Size 25 gives 2.5, rounded to the even 2, and so width 3. Size 9996 rounds to 1000 and is held
  // there, as adding 1 would pass the limit.
  return *rounded >= kWidest ? kWidest : *rounded + 1;
}

DrawOps CrownDotOps(std::span<const CrownDot> dots, const TerrainHeight& terrain, const ImageSet& images,
                    std::span<const TileRecord> tiles) {
  DrawOps ops;
  // Tile 0 is used directly below, without a loop, so there must be at least one drawable tile.
  if (DrawableTileCount(images, tiles) < 1) return ops;
  for (const CrownDot& dot : dots) {
    const auto at = Shifted(images, tiles, 0, {dot.X, dot.Y, terrain(dot.X, dot.Y)}, 0, 0);
    if (!at) continue;
    ops.push_back(DrawOp::Width(0, CrownDotWidth(dot.size)));
    ops.push_back(DrawOp::PointAt(0, at->X, at->Y, kYellow));
  }
  return ops;
}

VectorBoxOutcome VectorBoxClick(bool draw_polygon_checked, bool draw_xyz_polygon_checked) {
  // The two checks flip independently, and the draw flag equals the new state of the second. With
  // both off a click gives all true, and the next click all false; with just the first on, they
  // swap and the polygon is drawn.
  return {!draw_polygon_checked, !draw_xyz_polygon_checked, !draw_xyz_polygon_checked};
}

std::vector<XyzRecord> ParseGroundPolygon(std::string_view content, const std::string& file_name) {
  const common::ListRows<XyzRecord> rows =
      common::ParseListRows<XyzRecord>(content, [](const common::ListLine& line) -> std::optional<XyzRecord> {
        const auto numbers = line.Numbers<3>();
        if (!numbers) return std::nullopt;
        return XyzRecord{(*numbers)[0], (*numbers)[1], (*numbers)[2]};
      });
  // The list parser skips lines it cannot read and counts them. A dropped vertex would join its
  // neighbours by a false edge, so a single skipped line refuses the file, and the error names the
  // first one.
  if (rows.skipped_lines > 0) {
    throw common::InputError(file_name, rows.first_skipped_line, "the line is not a vertex X, Y, Z");
  }
  return rows.rows;
}

DrawOps GroundPolygonOps(std::span<const XyzRecord> vertices, const ImageSet& images,
                         std::span<const TileRecord> tiles) {
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  // Starts at the second vertex, so an empty list or a single vertex draws nothing and four
  // vertices give three lines. A vertex that cannot be projected removes both lines that meet
  // there, in that tile only.
  for (std::size_t k = 1; k < vertices.size(); ++k) {
    for (int i = 0; i < count; ++i) {
      const auto p = Shifted(images, tiles, i, vertices[k - 1], -1, 0);
      const auto q = Shifted(images, tiles, i, vertices[k], -1, 0);
      if (!p || !q) continue;
      ops.push_back(DrawOp::Fore(i, kYellow));
      ops.push_back(DrawOp::Width(i, 3));
      ops.push_back(DrawOp::LineBetween(i, p->X, p->Y, q->X, q->Y, std::nullopt));
    }
  }
  return ops;
}

DrawOps GroundGridOps(double Xs, double Ys, const TerrainHeight& terrain, const ImageSet& images,
                      std::span<const TileRecord> tiles) {
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  for (const GridSegment& s : GroundGridSegments(Xs, Ys)) {
    // The end heights do not depend on the tile, so they are worked out once per segment, outside
    // the tile loop. Each terrain value passes through GridHeight before use.
    const XyzRecord from{s.from.X, s.from.Y, GridHeight(terrain(s.from.X, s.from.Y))};
    const XyzRecord to{s.to.X, s.to.Y, GridHeight(terrain(s.to.X, s.to.Y))};
    for (int i = 0; i < count; ++i) {
      const auto p = Shifted(images, tiles, i, from, -1, 0);
      const auto q = Shifted(images, tiles, i, to, -1, 0);
      if (!p || !q) continue;
      ops.push_back(DrawOp::Fore(i, kPlotWhite));
      ops.push_back(DrawOp::Width(i, 1));
      ops.push_back(DrawOp::LineBetween(i, p->X, p->Y, q->X, q->Y, std::nullopt));
    }
  }
  return ops;
}

FieldPlotDisplay FieldPlotTreeOps(const FieldPlotTreeData& data, const TerrainHeight& terrain,
                                  double tree_height_limit, bool include_tree_numbers, const ImageSet& images,
                                  std::span<const TileRecord> tiles) {
  FieldPlotDisplay display;
  const int count = DrawableTileCount(images, tiles);
  for (const FieldPlotTree& tree : data.trees) {
    // The map position has to come first, because the terrain height is looked up there and the
    // placement needs both.
    const MapTree map = PlotToMap(data.transform, tree);
    const FieldTreePlacement place = PlaceFieldTree(map, tree, terrain(map.X, map.Y), tree_height_limit);
    // Counted before the drawn test and outside the tile loop: a tree that is not drawn can still
    // count, and none counts once per tile.
    if (place.in_statistics) display.statistics.Add(place.diff);
    if (!place.drawn) continue;
    const std::optional<RgbColour> colour = SpeciesColour(tree.c2);
    for (int i = 0; i < count; ++i) {
      // The same index selects the image record, the rotation matrix and the tile, so the three
      // lists must run in parallel and reach at least count entries.
      const auto slot = static_cast<std::size_t>(i);
      const photogrammetry::ImageRecord& image = images.ImageRecords[slot];
      // Projects directly instead of through Shifted, because the export line needs the image
      // pixel and not just the tile position.
      const std::optional<XyRecord> pixel = photogrammetry::ProjectToPixel(
          image, images.RotationMatrices[slot], map.X, map.Y, place.draw_height);
      if (!pixel) continue;
      // Exported for each image the tree projects into, even when it has no species colour. The
      // row is flipped for the export: with a FullHeight of 1000, row 0 becomes 999. The tile
      // position below takes the row unflipped.
      display.export_lines.push_back(FieldPlotExportLine(map, tree, place.draw_height, image.ImageId,
                                                         pixel->X, image.FullHeight - 1 - pixel->Y));
      XyRecord at = TilePositionOfPixel(tiles[slot], image, pixel->X, pixel->Y);
      at.X -= 1;
      display.ops.push_back(DrawOp::Width(i, 3));
      // A species without a colour gets no dot, but its number is still printed when asked for.
      if (colour) display.ops.push_back(DrawOp::PointAt(i, at.X, at.Y, *colour));
      if (include_tree_numbers) {
        // Position, font and colour must be set before the text step, which carries none of them.
        display.ops.push_back(DrawOp::MoveTo(i, at.X, at.Y));
        display.ops.push_back(DrawOp::FontNamed(i, "Arial"));
        display.ops.push_back(DrawOp::Font(i, 7));
        display.ops.push_back(DrawOp::Bold(i, false));
        display.ops.push_back(DrawOp::Fore(i, RgbColour{0, 255, 255}));
        display.ops.push_back(DrawOp::PrintText(i, common::FormatPattern(tree.c1, "0")));
      }
      display.ops.push_back(DrawOp::Width(i, 1));
    }
  }
  return display;
}

DrawOps MeasuredTreeOps(std::span<const MeasuredTree> trees, const TerrainHeight& terrain,
                        const ImageSet& images, std::span<const TileRecord> tiles) {
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  for (const MeasuredTree& tree : trees) {
    if (!tree.draw) continue;
    // Looked up after the draw test and before the tile loop, so once per drawn tree.
    const XyzRecord top{tree.X, tree.Y, terrain(tree.X, tree.Y) + tree.height};
    for (int i = 0; i < count; ++i) {
      const auto at = Shifted(images, tiles, i, top, 0, 0);
      if (!at) continue;
      ops.push_back(DrawOp::Width(i, 4));
      ops.push_back(DrawOp::PointAt(i, at->X, at->Y, kYellow));
      // The dot has its own colour and is already drawn, so these settings affect only what is
      // drawn later in the tile.
      ops.push_back(DrawOp::Font(i, 8));
      ops.push_back(DrawOp::Bold(i, true));
      ops.push_back(DrawOp::Fore(i, kPlotWhite));
      ops.push_back(DrawOp::Width(i, 1));
    }
  }
  return ops;
}

DrawOps RingOps(const XyzRecord& centre, double ground_height, const ImageSet& images,
                std::span<const TileRecord> tiles) {
  using photogrammetry::RingPoint;
  // The ring's positions are single-precision values; the green point is raised by one pixel
  // in that precision.
  struct Position {
    float x;
    float y;
  };
  // Narrowing happens after the shift, so chord, drop line and dot all start from the same rounded
  // position.
  const auto at_single = [&](int i, const XyzRecord& point) -> std::optional<Position> {
    const auto at = Shifted(images, tiles, i, point, -1, 0);
    if (!at) return std::nullopt;
    return Position{static_cast<float>(at->X), static_cast<float>(at->Y)};
  };
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  for (int i = 0; i < count; ++i) {
    for (const double a : photogrammetry::RingAngles()) {
      const XyzRecord p = RingPoint(centre, a);
      const auto at = at_single(i, p);
      // The chord end is computed from its own angle, not taken from the next pass, so the last
      // angle also gets a chord.
      const auto at_next = at_single(i, RingPoint(centre, a + photogrammetry::kRingStep));
      // Same X and Y as the ring point with only the height replaced, so the drop line is vertical
      // on the ground.
      const auto foot = at_single(i, {p.X, p.Y, ground_height});
      // The ring point is needed by all three marks. A missing next point or foot costs just its
      // own line.
      if (!at) continue;
      if (at_next) {
        ops.push_back(DrawOp::Fore(i, kYellow));
        ops.push_back(DrawOp::Width(i, 2));
        ops.push_back(DrawOp::LineBetween(i, at->x, at->y, at_next->x, at_next->y, std::nullopt));
      }
      if (foot) {
        ops.push_back(DrawOp::Fore(i, kRed));
        ops.push_back(DrawOp::Width(i, 1));
        ops.push_back(DrawOp::LineBetween(i, at->x, at->y, foot->x, foot->y, std::nullopt));
      }
      // Subtracted as a float to keep the single precision; a smaller y lies higher in the tile.
      // The dot is pushed last, so it covers the line ends.
      const float raised = at->y - 1.0F;
      ops.push_back(DrawOp::Width(i, 5));
      ops.push_back(DrawOp::PointAt(i, at->x, raised, kGreen));
    }
  }
  return ops;
}

}  // namespace quorv::viewer
