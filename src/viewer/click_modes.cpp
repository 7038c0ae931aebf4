/*
 * Turns a click in an image tile into a recorded measurement: a tie point, a polygon vertex or one
 * end of a crown width. A click handler first maps the tile position to an image pixel, then
 * writes to a list file or to the state passed in, and hands back draw operations and a message
 * instead of drawing itself. Tie points and added polygon vertices are read back from the file
 * after the write, so what gets drawn is what the file holds. Polygon and crown width clicks
 * depend on earlier ones through their state: a vertex can be added only after a start, and a
 * second crown point needs a stored first one. Removing an image shifts or clears that state so
 * that it does not point at the wrong tile.
 */
#include "viewer/click_modes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "common/conversions.h"
#include "common/list_file.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/record_files.h"
#include "common/refusal.h"
#include "common/text_items.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/point_data.h"

namespace quorv::viewer {

using overlay::ClickPixel;
using overlay::DrawableTileCount;
using overlay::DrawOp;
using overlay::DrawOps;
using overlay::PixelOfTilePosition;
using overlay::PrintedNumber;
using overlay::RgbColour;
using overlay::TilePositionOfPixel;
using overlay::TilePositionOfPixelFromTop;
using overlay::TileRecord;

namespace {

using photogrammetry::AffineMode;
using photogrammetry::ImageRecord;
using photogrammetry::XyRecord;

// Only spaces and tabs are cut, and the result is a view into the caller's text, so that text must
// outlive it.
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The refusal of a group write that failed at `lines[failed]`, or nothing.
std::optional<common::Refusal> FailureOf(std::span<const common::PendingLine> lines,
                                         std::optional<std::size_t> failed) {
  // The index counts within the same lines that were handed to the group write, so both calls must
  // get the same span.
  if (!failed) return std::nullopt;
  return common::Refusal{photogrammetry::WriteErrorText(lines[*failed].program_path)};
}

// Must pass before a tile number is cast to an unsigned index; a negative one would turn into a
// huge index.
bool ValidTile(int tile, const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles) {
  return tile >= 0 && tile < DrawableTileCount(images, tiles);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Tie points.

PointIdReply InterpretPointIdReply(const std::optional<std::string>& reply) {
  PointIdReply result;
  if (!reply) return result;
  const std::string_view text = TrimBlanks(*reply);
  // A missing reply and a blank one both give the result as constructed, without an id.
  if (text.empty()) return result;
  const bool negative = text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  // The check for empty digits is needed because all_of is true for an empty range; without it a
  // lone "-" would pass as a whole number.
  const bool whole = !digits.empty() &&
                     std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!whole) {
    result.kind = PointIdReply::Kind::Refuse;
    return result;
  }
  // Tested after the digit check, so "-5" ends here with the unchanged result, while "-5x" has
  // already been refused.
  if (negative) return result;
  std::int64_t value = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Two limits apply: from_chars reports numbers beyond 64 bits, and the comparison catches those
  // between 2147483648 and the 64-bit maximum. 2147483647 is still accepted.
  if (parsed.ec != std::errc() || value > INT32_MAX) {
    result.kind = PointIdReply::Kind::Refuse;
    return result;
  }
  result.kind = PointIdReply::Kind::Record;
  // Keeps the trimmed text as typed and not the parsed number, so "007" reaches the file with its
  // zeros.
  result.id = std::string(text);
  return result;
}

// The field order is the one ParseTiePoint reads back: image id, point id, column, row from the
// top. Change both together.
std::string FormatTiePointLine(std::int32_t image_id, std::string_view point_id, double column,
                               double row_from_top) {
  return common::PrintLine()
      .Number(image_id)
      .NextZone()
      .Text(point_id)
      .NextZone()
      .Number(column)
      .NextZone()
      .Number(row_from_top)
      .str();
}

namespace {

// The point of a line: four numbers, the first a whole number within 32 bits.
std::optional<TiePoint> ParseTiePoint(const common::ListLine& line) {
  const std::optional<std::array<double, 4>> values = line.Numbers<4>();
  if (!values) return std::nullopt;
  const auto [id, point_id, column, row] = *values;
  // A fractional id such as 3.5 drops the line before conversion, so it cannot end up on a
  // neighbouring image. NaN fails here too, since it is unequal to itself.
  if (id != std::floor(id)) return std::nullopt;
  const std::optional<std::int32_t> image_id = common::ToInt32(id);
  if (!image_id) return std::nullopt;
  return TiePoint{*image_id, point_id, column, row};
}

}  // namespace

// Uses the same row parser as the file reader below, so text and file accept the same lines.
common::ListRows<TiePoint> ParseTiePoints(std::string_view content) {
  return common::ParseListRows<TiePoint>(content, ParseTiePoint);
}

common::ListFile<TiePoint> ReadTiePoints(std::string_view program_path) {
  return common::ReadListFile<TiePoint>(program_path, ParseTiePoint);
}

std::string TiePointReadReport(const common::ListFile<TiePoint>& list, std::string_view program_path) {
  if (!list.readable)
    return "Cannot read the tie points of " + std::string(program_path) + ": " + list.problem;
  return list.SkippedMessage(program_path);
}

// Walks all drawable tiles for each point without stopping at the first match, so an image shown
// in two tiles gets its mark in both. A point whose image is in no tile yields nothing.
DrawOps TiePointOps(std::span<const TiePoint> points, const photogrammetry::ImageSet& images,
                    std::span<const TileRecord> tiles) {
  constexpr RgbColour kRed{255, 0, 0};
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  for (const TiePoint& point : points) {
    for (int j = 0; j < count; ++j) {
      const auto slot = static_cast<std::size_t>(j);
      const ImageRecord& image = images.ImageRecords[slot];
      if (image.ImageId != point.image_id) continue;
      const XyRecord at = TilePositionOfPixelFromTop(tiles[slot], image, point.column, point.row_from_top);
      // Width and font are set again for each mark, so a mark does not rely on what was drawn in
      // that tile before.
      ops.push_back(DrawOp::Width(j, 3));
      ops.push_back(DrawOp::Font(j, 12));
      ops.push_back(DrawOp::PointAt(j, at.X, at.Y, kRed));
      ops.push_back(DrawOp::PrintText(j, PrintedNumber(point.point_id)));
    }
  }
  return ops;
}

TiePointClickResult TiePointClick(std::string_view program_path, int tile, double x, double y,
                                  const PointIdQuestion& ask_point_id, const photogrammetry::ImageSet& images,
                                  std::span<const TileRecord> tiles) {
  TiePointClickResult result;
  // Position checks come before the question, so the user is not asked for an id when the click
  // cannot be recorded.
  if (!ValidTile(tile, images, tiles)) {
    result.kind = TiePointClickResult::Kind::NotConverted;
    return result;
  }
  const auto slot = static_cast<std::size_t>(tile);
  const std::optional<ClickPixel> pixel = PixelOfTilePosition(tiles[slot], images.ImageRecords[slot], x, y);
  if (!pixel) {
    result.kind = TiePointClickResult::Kind::NotConverted;
    return result;
  }
  // An empty question callback counts as no reply.
  const PointIdReply answer =
      InterpretPointIdReply(ask_point_id ? ask_point_id() : std::optional<std::string>());
  if (answer.kind == PointIdReply::Kind::Abandon) {
    result.kind = TiePointClickResult::Kind::Abandoned;
    return result;
  }
  if (answer.kind == PointIdReply::Kind::Refuse) {
    result.kind = TiePointClickResult::Kind::Refused;
    result.message = std::string(kPointIdRefusedMessage);
    return result;
  }
  const common::PendingLine line{
      program_path,
      FormatTiePointLine(images.ImageRecords[slot].ImageId, answer.id, pixel->column, pixel->row_from_top)};
  // The span refers to the local line above, which must stay alive until the write and the failure
  // text are done.
  const std::span<const common::PendingLine> one_line(&line, 1);
  if (std::optional<common::Refusal> failure = FailureOf(one_line, common::AppendAll(one_line))) {
    result.kind = TiePointClickResult::Kind::WriteFailed;
    result.message = std::move(failure->reason);
    return result;
  }
  // The whole file is read again, so the operations redraw earlier points as well as the new one.
  // The click stays recorded even if this read fails, because the line is already appended; the
  // message then carries the problem.
  const common::ListFile<TiePoint> list = ReadTiePoints(program_path);
  result.kind = TiePointClickResult::Kind::Recorded;
  result.message = TiePointReadReport(list, program_path);
  result.ops = TiePointOps(list.rows, images, tiles);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Polygons.

std::string FormatPixelPolygonLine(double column, double row_up, bool first_vertex) {
  // The first vertex is written with two decimals and later ones with three, so it is the coarser
  // one when read back.
  const std::string_view pattern = first_vertex ? "#.00" : "#.000";
  return common::FormatPattern(column, pattern) + "," + common::FormatPattern(row_up, pattern);
}

std::string FormatCameraPolygonLine(double x, double y) {
  return common::FormatPattern(x, "#.000000") + "," + common::FormatPattern(y, "#.000000");
}

std::string FormatGroundPolygonLine(double x, double y, double z) {
  return common::FormatPattern(x, "#.000") + "," + common::FormatPattern(y, "#.000") + "," +
         common::FormatPattern(z, "#.000");
}

// Button 1 adds whatever the shift code is, while button 2 depends on it: 0 starts, 1 closes, and
// button 2 with shift 2 is ignored.
PolygonClickKind ClassifyPolygonClick(int button, int shift) {
  if (button == 2 && shift == 0) return PolygonClickKind::Start;
  if (button == 1) return PolygonClickKind::Add;
  if (button == 2 && shift == 1) return PolygonClickKind::Close;
  return PolygonClickKind::Ignored;
}

namespace {

// X takes the column and Y the upward row, in the order FormatPixelPolygonLine writes them.
std::optional<XyRecord> ParseVertex(const common::ListLine& line) {
  const std::optional<std::array<double, 2>> values = line.Numbers<2>();
  if (!values) return std::nullopt;
  return XyRecord{(*values)[0], (*values)[1]};
}

}  // namespace

common::ListRows<XyRecord> ParsePixelPolygon(std::string_view content) {
  return common::ParseListRows<XyRecord>(content, ParseVertex);
}

common::ListFile<XyRecord> ReadPixelPolygon(std::string_view program_path) {
  return common::ReadListFile<XyRecord>(program_path, ParseVertex);
}

namespace {

// Reports what the pixel polygon file read back holds that cannot be drawn: false (the click
// failed) when it could not be read at all, else the lines it skipped as the status.
bool ReadBack(const common::ListFile<XyRecord>& polygon, const std::string& program_path,
              PolygonClickResult& result) {
  if (!polygon.readable) {
    result.kind = PolygonClickResult::Kind::Failed;
    result.status = "Cannot read the polygon " + program_path + ": " + polygon.problem;
    return false;
  }
  // Skipped lines do not fail the click; the vertices on either side of one are then joined
  // directly.
  result.status = polygon.SkippedMessage(program_path);
  return true;
}

}  // namespace

// A start rewrites the files with one vertex, an add appends to them and redraws, and a close
// writes nothing and draws the outline from the pixel file. The checks run before any file or
// state is touched.
PolygonClickResult PolygonClick(PolygonState& state, const PolygonClickInput& input,
                                const PolygonFiles& files) {
  PolygonClickResult result;
  if (input.tile_record == nullptr || input.image == nullptr || input.rotation == nullptr) return result;
  const PolygonClickKind kind = ClassifyPolygonClick(input.button, input.shift);
  if (kind == PolygonClickKind::Ignored) return result;
  // Without an open polygon an add is dropped, so a closed polygon's files do not grow.
  if (kind == PolygonClickKind::Add && !state.PolygonOpen) return result;
  // A start is exempt because it may move the polygon to another tile. A negative tile means that
  // no tile owns the polygon, so nothing is refused.
  if (kind != PolygonClickKind::Start && state.tile >= 0 && state.tile != input.tile) {
    result.kind = PolygonClickResult::Kind::Refused;
    result.status = std::string(kPolygonOtherTileText);
    return result;
  }
  // Checked before writing, so a refused vertex reaches none of the files.
  if (kind == PolygonClickKind::Add && state.vertex_count >= kMaxPolygonVertices) {
    result.kind = PolygonClickResult::Kind::Refused;
    result.status = std::string(kPolygonFullText);
    return result;
  }
  const TileRecord& tile = *input.tile_record;
  const ImageRecord& image = *input.image;
  // Vertices are stored as image pixels with rows counted upwards, and are mapped through the tile
  // record of the current click. Tie points count rows from the top and need the other mapping.
  const auto tile_position = [&](const XyRecord& vertex) {
    return TilePositionOfPixel(tile, image, vertex.X, vertex.Y);
  };

  if (kind == PolygonClickKind::Close) {
    // The state is closed before the file is read, so the polygon ends even when the read fails.
    // The tile number stays, and a new start replaces it.
    state.PolygonOpen = false;
    state.vertex_count = 0;
    const common::ListFile<XyRecord> polygon = ReadPixelPolygon(files.pixel);
    if (!ReadBack(polygon, files.pixel, result)) return result;
    result.kind = PolygonClickResult::Kind::Closed;
    // For vertices A, B, C this gives point A, point B, line A-B, point C, line B-C; the block
    // after the loop adds the closing line C-A.
    for (std::size_t k = 0; k < polygon.rows.size(); ++k) {
      const XyRecord here = tile_position(polygon.rows[k]);
      result.ops.push_back(DrawOp::Width(input.tile, 3));
      result.ops.push_back(DrawOp::PointAt(input.tile, here.X - 1.0, here.Y - 1.0, kPolygonVertexColour));
      if (k > 0) {
        const XyRecord before = tile_position(polygon.rows[k - 1]);
        result.ops.push_back(DrawOp::Width(input.tile, 1));
        result.ops.push_back(
            DrawOp::LineBetween(input.tile, before.X, before.Y, here.X, here.Y, kPolygonLineColour));
      }
    }
    // front() and back() are undefined on an empty vector, which a readable file without usable
    // lines would give.
    if (!polygon.rows.empty()) {
      const XyRecord last = tile_position(polygon.rows.back());
      const XyRecord first = tile_position(polygon.rows.front());
      result.ops.push_back(
          DrawOp::LineBetween(input.tile, last.X, last.Y, first.X, first.Y, kPolygonLineColour));
    }
    return result;
  }

  const std::optional<ClickPixel> pixel = PixelOfTilePosition(tile, image, input.x, input.y);
  if (!pixel) return result;
  const std::optional<XyRecord> camera =
      photogrammetry::ApplyImageAffine(image, AffineMode::PixelToCamera, pixel->column, pixel->row_up);
  if (!camera) {
    result.kind = PolygonClickResult::Kind::Refused;
    result.status = std::string(kClickNotConvertedText);
    return result;
  }
  const bool first_vertex = kind == PolygonClickKind::Start;
  std::vector<common::PendingLine> lines;
  if (input.draw_xyz) {
    // The ground position is computed for the height solution_z, which is also written as the
    // third coordinate.
    const XyRecord ground =
        photogrammetry::MonoplotXY(image, *input.rotation, input.solution_z, camera->X, camera->Y)
            .value_or(XyRecord{});
    lines.push_back({files.ground, FormatGroundPolygonLine(ground.X, ground.Y, input.solution_z)});
  }
  lines.push_back({files.pixel, FormatPixelPolygonLine(pixel->column, pixel->row_up, first_vertex)});
  lines.push_back({files.camera, FormatCameraPolygonLine(camera->X, camera->Y)});

  if (first_vertex) {
    if (std::optional<common::Refusal> failure = FailureOf(lines, common::RewriteAll(lines))) {
      // A failed start leaves the polygon not open, so adds are ignored until a start succeeds.
      state = PolygonState{false, input.tile, 0};
      result.kind = PolygonClickResult::Kind::Failed;
      result.status = std::move(failure->reason);
      return result;
    }
    // The count begins at 1 because the start click has already written a vertex. No operations
    // are returned here; the first line appears once a second vertex is added.
    state = PolygonState{true, input.tile, 1};
    result.kind = PolygonClickResult::Kind::Started;
    return result;
  }

  // On failure the state is left as it was: the polygon stays open and the vertex is not counted.
  if (std::optional<common::Refusal> failure = FailureOf(lines, common::AppendAll(lines))) {
    result.kind = PolygonClickResult::Kind::Failed;
    result.status = std::move(failure->reason);
    return result;
  }
  // Counted as soon as the append succeeds, even if the read below fails, because the vertex is
  // then in the files.
  ++state.vertex_count;
  const common::ListFile<XyRecord> polygon = ReadPixelPolygon(files.pixel);
  if (!ReadBack(polygon, files.pixel, result)) return result;
  result.kind = PolygonClickResult::Kind::Added;
  for (std::size_t k = 1; k < polygon.rows.size(); ++k) {
    if (k == 1) result.ops.push_back(DrawOp::Width(input.tile, 1));
    const XyRecord before = tile_position(polygon.rows[k - 1]);
    const XyRecord here = tile_position(polygon.rows[k]);
    result.ops.push_back(
        DrawOp::LineBetween(input.tile, before.X, before.Y, here.X, here.Y, kPolygonLineColour));
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Crown widths.

CrownWidthClickResult CrownWidthClick(CrownWidthState& state, photogrammetry::CrownWidthSet& widths,
                                      const CrownWidthClickInput& input, calc::CalcLibrary& library) {
  // Two clicks make one width. Whether this is the first or the second is decided by the point
  // stored in widths for this tile, not by the state argument.
  CrownWidthClickResult result;
  if (input.shift != 0) {
    result.kind = CrownWidthClickResult::Kind::Refused;
    result.message = std::string(kCrownWidthShiftMessage);
    return result;
  }
  // Set ahead of the checks so that each early return below reports a click that was not
  // converted.
  result.kind = CrownWidthClickResult::Kind::NotConverted;
  if (input.tile_record == nullptr || input.image == nullptr || input.rotation == nullptr || input.tile < 0 ||
      static_cast<std::size_t>(input.tile) >= photogrammetry::kCrownWidthEntries) {
    return result;
  }
  const ImageRecord& image = *input.image;
  const std::optional<ClickPixel> pixel = PixelOfTilePosition(*input.tile_record, image, input.x, input.y);
  if (!pixel) return result;
  const std::optional<XyRecord> camera =
      photogrammetry::ApplyImageAffine(image, AffineMode::PixelToCamera, pixel->column, pixel->row_up);
  if (!camera) {
    result.message = std::string(kClickNotConvertedText);
    return result;
  }
  const int i = input.tile;
  // The first point must still be stored: a reset, a save or a new image in the view clears it.
  if (!photogrammetry::HoldsFirstPoint(widths, i)) {
    // The state keeps the tile position just for drawing the connecting line later; the
    // measurement itself uses the camera position passed to StartCrownWidth.
    state = CrownWidthState{input.x, input.y};
    // Width 3 applies to the point alone and is set back to 1 afterwards.
    result.ops = {DrawOp::Width(i, 3), DrawOp::PointAt(i, input.x, input.y, kCrownFirstPointColour),
                  DrawOp::Width(i, 1)};
    photogrammetry::StartCrownWidth(widths, i, image, *input.rotation, input.solution.Z, *camera);
    result.kind = CrownWidthClickResult::Kind::FirstPoint;
    return result;
  }
  result.ops = {DrawOp::Width(i, 3), DrawOp::PointAt(i, input.x, input.y, kCrownSecondPointColour),
                DrawOp::Width(i, 1),
                DrawOp::LineBetween(i, state.first_x, state.first_y, input.x, input.y, kCrownLineColour)};
  // Measures from this click's camera position and the entry stored by the first click; the
  // solution goes along with its validity flag.
  result.width = photogrammetry::CompleteCrownWidth(widths, i, image, *input.rotation, input.solution,
                                                    input.solution_valid, *camera, library);
  // The text is limited to four decimals, while result.width keeps the full value.
  result.text12 = common::FormatPattern(result.width, "#.0000");
  result.kind = CrownWidthClickResult::Kind::Measured;
  return result;
}

// image_count must still include the image being removed, or the last index would be turned away
// by the range check.
void RemoveImageEntry(Modes& modes, int index, int image_count) {
  if (index < 0 || index >= image_count) return;
  photogrammetry::RemoveCrownWidthEntry(modes.crown_widths, index, image_count);
  // Drops a half-finished width, so the next crown click begins a new one.
  photogrammetry::DropFirstPoint(modes.crown_widths);
  // With the polygon on tile 3, removing image 3 closes it and sets the tile to -1, removing image
  // 1 moves it to tile 2, and removing image 5 changes nothing.
  if (modes.polygon.tile == index) {
    modes.polygon.PolygonOpen = false;
    modes.polygon.tile = -1;
  } else if (modes.polygon.tile > index) {
    --modes.polygon.tile;
  }
}

}  // namespace quorv::viewer
