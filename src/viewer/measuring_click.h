#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "overlay/tile_record.h"
#include "photogrammetry/image_record.h"
#include "viewer/click_modes.h"

namespace quorv::viewer {

// The measuring click on a tile: which of its meanings a click has, the zoom steps of the
// zoom clicks, and the texts an observation click and the hover read-out show.

// The hint shown while the mouse moves over a tile.
inline constexpr std::string_view kZoomHint = "To Zoom in: Shift+Click, Out: Ctrl+Click, Pan: Alt+Click";

enum class ClickAction {
  Nothing,
  TieAndCp,     // the tie and control point mode takes the click
  Polygon,      // the polygon mode takes the click
  CrownWidth,   // the crown-width mode takes the click
  ZoomIn,       // Shift
  ZoomOut,      // Ctrl
  Pan,          // Alt
  Observation,  // everything else: the click is the image's new observation
};

// The switches the dispatch reads.
struct ClickSwitches {
  bool correlation_tile = false;    // the tile shows a correlation image
  bool measure_tie_and_cp = false;  // State menu "Measure Tie and CP" checked
  bool draw_polygon = false;        // State menu "Draw polygon" checked
  bool measure_distances = false;   // the crown-width box ticked (value 1)
};

// The meaning of a click with button code `button` (1 left, 2 right, 4 middle) and modifier
// code `shift` (Shift 1, Ctrl 2, Alt 4, summed). The first rule that applies decides:
// a correlation tile takes no click with modifiers; a click without modifiers in the tie-point
// mode is a tie point; every click in the polygon mode is the polygon's; a plain right click
// does nothing; with the crown-width box ticked the click measures a crown width; Shift alone
// zooms in, Ctrl alone zooms out, Alt alone pans; anything else is an observation.
ClickAction DispatchClick(const ClickSwitches& switches, int button, int shift);

// The zooms of tile after a zoom or pan click at zoom (zoom_x, zoom_y). Only zoom_x decides the
// branch; zoom_y steps by the same rule:
//   zoom in:  zoom >= 0.99: round(zoom) + 1 (halves to even); below: 1 / (1 / zoom - 1);
//   zoom out: zoom > 1.01: zoom - 1; 1 < zoom <= 1.01: nothing; zoom <= 1: 1 / (1 / zoom + 1);
//   pan:      unchanged.
// So zooming in walks 1/4, 1/3, 1/2, 1, 2, 3 and zooming out back. No value when nothing
// happens: the branch says so, the action is no zoom or pan, or a zoom is not a positive
// finite number.
struct ZoomPair {
  double x = 0.0;
  double y = 0.0;
};
std::optional<ZoomPair> ZoomOfClick(ClickAction action, double zoom_x, double zoom_y);

// A camera coordinate in metres as the observation boxes hold it: "0.#######".
std::string CameraCoordinateText(double value);

// What an observation (or pan) click at tile position (x, y) gives.
struct ClickObservation {
  std::string pixel_text;  // row from the top "#.0", four blanks, column "#.0" (live records)
  std::string x_text;      // camera x and y, "0.#######"
  std::string y_text;
};

// The observation of a click. The pixel text is computed with the live tile and image records
// of the tile; the camera coordinates from the position computed with `position_tile` and
// `position_image` (the saved records of a tile showing a correlation image, else the live
// ones again) through the affine of the live image record. No value when the tile has no zoom
// or the position has no camera coordinates (a singular affine, numbers out of range).
std::optional<ClickObservation> ObservationOfClick(const overlay::TileRecord& tile,
                                                   const photogrammetry::ImageRecord& image,
                                                   const overlay::TileRecord& position_tile,
                                                   const photogrammetry::ImageRecord& position_image,
                                                   double x, double y);

// The hover read-out of tile position (x, y): column "#.0", upward row "#.0", x "#", y "#",
// and the tile's FirstColumn "#" and FirstRow "#", joined by single blanks. The position is
// computed with `position_tile` and `position_image`; `tile` gives the window start shown.
// No value when the position has no zoom to be computed with.
std::optional<std::string> HoverReadout(const overlay::TileRecord& tile,
                                        const overlay::TileRecord& position_tile,
                                        const photogrammetry::ImageRecord& position_image, double x,
                                        double y);

}  // namespace quorv::viewer
