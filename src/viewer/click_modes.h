#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/list_file.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/crown_width.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/lk_tree.h"
#include "photogrammetry/records.h"
#include "photogrammetry/sun_angles.h"

namespace quorv::calc {
class CalcLibrary;
}

namespace quorv::viewer {

// ---------------------------------------------------------------------------------------------
// Tie and control points.

inline constexpr std::string_view kImageObservationFile = "c:\\data\\imageobs.txt";
inline constexpr std::string_view kPointIdPrompt = "Give Point Id";
inline constexpr std::string_view kPointIdRefusedMessage = "The point id must be a whole number!";

// The answer to kPointIdPrompt: a whole number is recorded as typed (without the blanks around
// it); a cancelled prompt, an empty answer or a negative number abandons the point; anything
// else is refused with kPointIdRefusedMessage.
struct PointIdReply {
  enum class Kind { Record, Abandon, Refuse };
  Kind kind = Kind::Abandon;
  std::string id;  // for Record
};
PointIdReply InterpretPointIdReply(const std::optional<std::string>& reply);

// One line of the observation file, without its line end: image id, point id, column and row
// from the top, each item in the next 14-column print zone (numbers in general form with a
// blank in the sign place and one after).
std::string FormatTiePointLine(std::int32_t image_id, std::string_view point_id, double column,
                               double row_from_top);

struct TiePoint {
  std::int32_t image_id = 0;
  double point_id = 0.0;
  double column = 0.0;
  double row_from_top = 0.0;
};

// Reads the observation file, a list file (see common::ParseListRows): four numbers per line
// separated by blanks or commas (common::ListLine::Numbers), the first a whole number within
// 32 bits. Other lines are skipped and counted; empty lines passed over.
common::ListRows<TiePoint> ParseTiePoints(std::string_view content);
common::ListFile<TiePoint> ReadTiePoints(std::string_view program_path);

// What to report of a read of the observation file at `program_path`: why it cannot be read
// ("Cannot read the tie points of <file>: <reason>"), or the lines it skipped; empty when it was
// read whole.
std::string TiePointReadReport(const common::ListFile<TiePoint>& list, std::string_view program_path);

// Every point on every tile 0 .. ImageCount - 1 whose image has the point's image id: draw
// width 3, font size 12, a red point at the point's tile position, its id printed there.
overlay::DrawOps TiePointOps(std::span<const TiePoint> points, const photogrammetry::ImageSet& images,
                             std::span<const overlay::TileRecord> tiles);

struct TiePointClickResult {
  enum class Kind { Recorded, Abandoned, Refused, WriteFailed, NotConverted };
  Kind kind = Kind::Abandoned;
  std::string message;   // Refused, WriteFailed: the message box text; Recorded: what the redraw reports
  overlay::DrawOps ops;  // Recorded: the redraw of the whole file
};

// A tie-point click at (x, y) on tile `tile`. Once the click is known to lie in the tile's image,
// `ask_point_id` asks for the point id (the kPointIdPrompt; no value when cancelled); then the
// point's line is appended to the observation file (a program path) and every recorded point is
// redrawn.
using PointIdQuestion = std::function<std::optional<std::string>()>;
TiePointClickResult TiePointClick(std::string_view program_path, int tile, double x, double y,
                                  const PointIdQuestion& ask_point_id, const photogrammetry::ImageSet& images,
                                  std::span<const overlay::TileRecord> tiles);

// ---------------------------------------------------------------------------------------------
// Polygon digitising.

inline constexpr std::string_view kPixelPolygonFile = "c:\\data\\polyline.txt";
inline constexpr std::string_view kCameraPolygonFile = "c:\\data\\IMA_polyline.txt";
inline constexpr std::string_view kGroundPolygonFile = "c:\\data\\XY_polyline.txt";
// Vertices the polygon surface matching can hold.
inline constexpr std::size_t kMaxPolygonVertices = 101;

inline constexpr std::string_view kPolygonOtherTileText =
    "The polygon was started in another image: add and close its vertices there";
inline constexpr std::string_view kPolygonFullText = "A polygon holds at most 101 vertices: close it";
inline constexpr std::string_view kClickNotConvertedText =
    "The click cannot be turned into camera coordinates of this image";

inline constexpr overlay::RgbColour kPolygonLineColour{255, 0, 0};
inline constexpr overlay::RgbColour kPolygonVertexColour{0, 255, 0};

// First vertex "#.00,#.00"; every later one "#.000,#.000".
std::string FormatPixelPolygonLine(double column, double row_up, bool first_vertex);
// "#.000000,#.000000".
std::string FormatCameraPolygonLine(double x, double y);
// "#.000,#.000,#.000".
std::string FormatGroundPolygonLine(double x, double y, double z);

struct PolygonState {
  bool PolygonOpen = false;
  int tile = -1;                 // tile of the last start click; -1 before any
  std::size_t vertex_count = 0;  // vertices of the open polygon
};

enum class PolygonClickKind { Start, Add, Close, Ignored };
// Start: right button without modifiers; add: left button with any modifiers; close: right
// button with Shift alone. Every other click is ignored.
PolygonClickKind ClassifyPolygonClick(int button, int shift);

struct PolygonFiles {
  std::string pixel = std::string(kPixelPolygonFile);
  std::string camera = std::string(kCameraPolygonFile);
  std::string ground = std::string(kGroundPolygonFile);
};

struct PolygonClickInput {
  int tile = 0;
  int button = 0;
  int shift = 0;
  double x = 0.0;  // tile position of the click
  double y = 0.0;
  const overlay::TileRecord* tile_record = nullptr;  // of the clicked tile
  const photogrammetry::ImageRecord* image = nullptr;
  const photogrammetry::RotationMatrix* rotation = nullptr;
  bool draw_xyz = false;    // the ground polygon is written as well
  double solution_z = 0.0;  // height the ground vertices are monoplotted at
};

struct PolygonClickResult {
  enum class Kind { Started, Added, Closed, Ignored, Refused, Failed };
  Kind kind = Kind::Ignored;
  // Refused, Failed: the status text. Added, Closed: the report on lines of the pixel polygon
  // file that could not be read (see common::SkippedLinesMessage), empty when all were read.
  std::string status;
  overlay::DrawOps ops;
};

// Pixel vertices (column, upward row) of the pixel polygon file, two numbers a line.
common::ListRows<photogrammetry::XyRecord> ParsePixelPolygon(std::string_view content);
common::ListFile<photogrammetry::XyRecord> ReadPixelPolygon(std::string_view program_path);

// One click of the polygon mode. A start rewrites the polygon files with the first vertex; an
// add (while a polygon is open) appends the vertex to them and redraws the open polyline; a
// close draws the polygon of the pixel file closed. Lines of the pixel file that are not a
// vertex are left out of the drawing and reported; a pixel file that cannot be read back
// fails the add or close. Add and close clicks in another tile than
// the polygon's start are refused, and so is a vertex beyond kMaxPolygonVertices. A vertex
// that cannot be written leaves the files as they were.
PolygonClickResult PolygonClick(PolygonState& state, const PolygonClickInput& input,
                                const PolygonFiles& files);

// ---------------------------------------------------------------------------------------------
// Crown widths from two clicks.

inline constexpr std::string_view kCrownWidthShiftMessage =
    "Cannot Zoom or Pan in the Measure Crown Widths Mode";
inline constexpr overlay::RgbColour kCrownFirstPointColour{255, 0, 0};
inline constexpr overlay::RgbColour kCrownSecondPointColour{125, 255, 50};
inline constexpr overlay::RgbColour kCrownLineColour{255, 255, 0};

// Where the first click of a width lies on its tile, for the line the second click draws.
// Whether a first point waits, and in which view, the crown-width set alone keeps
// (photogrammetry::HoldsFirstPoint).
struct CrownWidthState {
  double first_x = 0.0;
  double first_y = 0.0;
};

struct CrownWidthClickInput {
  int tile = 0;
  int shift = 0;
  double x = 0.0;
  double y = 0.0;
  const overlay::TileRecord* tile_record = nullptr;
  const photogrammetry::ImageRecord* image = nullptr;
  const photogrammetry::RotationMatrix* rotation = nullptr;
  photogrammetry::XyzRecord solution;
  bool solution_valid = false;
};

struct CrownWidthClickResult {
  enum class Kind { FirstPoint, Measured, Refused, NotConverted };
  Kind kind = Kind::Refused;
  std::string message;                // Refused: the message box text
  std::optional<std::string> text12;  // Measured: the width for Text12 of the tile, "#.0000"
  double width = 0.0;
  overlay::DrawOps ops;
};

// One click of the crown-width mode. A click in a tile whose entry holds no first point marks
// its point and starts the entry; the next one in that tile completes the entry and shows the
// width. So a second click in another tile starts a new measurement there, and so does one
// whose first point the set no longer holds (it was reset, saved or dropped meanwhile). A
// click with modifier keys is refused and nothing changes.
CrownWidthClickResult CrownWidthClick(CrownWidthState& state, photogrammetry::CrownWidthSet& widths,
                                      const CrownWidthClickInput& input, calc::CalcLibrary& library);

// What the click modes keep between clicks, the crown widths the crown-width dialog saves, and
// the two steps a tree needs before it is saved to the tree list: the session's modes group.
struct Modes {
  PolygonState polygon;                        // PolygonOpen and the tile of the polygon
  CrownWidthState crown_width;                 // where the first click lies on its tile
  photogrammetry::CrownWidthSet crown_widths;  // CrownWidths, entry i for image i
  photogrammetry::TreeFlags trees;             // CrownModelDone, MultiSizeMatchDone
};

// Image `index` of a set of `image_count` left it: its crown width goes and those after it move
// down one view (photogrammetry::RemoveCrownWidthEntry); a first point waiting for its second
// click is dropped, as its view now shows another image or has moved; an open polygon of its
// tile is closed, and the polygon of a later tile follows its image down. An index outside the
// set changes nothing.
void RemoveImageEntry(Modes& modes, int index, int image_count);

}  // namespace quorv::viewer
