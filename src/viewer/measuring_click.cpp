/*
 * Turns a mouse click on a tile into an action, and that action into a new zoom or the texts of an
 * observation. DispatchClick picks the action from switches, button and modifiers; ZoomOfClick
 * steps the zoom, and ObservationOfClick and HoverReadout format positions found through
 * PixelOfTilePosition. No state is kept between calls, and a result that cannot be worked out
 * comes back empty instead of partly filled.
 */
#include "viewer/measuring_click.h"

#include <cmath>

#include "common/conversions.h"
#include "common/number_format.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"

namespace quorv::viewer {

using overlay::ClickPixel;
using overlay::PixelOfTilePosition;
using overlay::TileRecord;

namespace {

// Modifier codes are summed, so testing for equality matches a key held alone: Shift with Ctrl
// gives 3 and falls through to an observation.
constexpr int kShiftAlone = 1;
constexpr int kCtrlAlone = 2;
constexpr int kAltAlone = 4;
constexpr int kRightButton = 2;

bool UsableZoom(double zoom) { return std::isfinite(zoom) && zoom > 0.0; }

}  // namespace

ClickAction DispatchClick(const ClickSwitches& switches, int button, int shift) {
  if (switches.correlation_tile && shift != 0) return ClickAction::Nothing;
  // Stands before the right-button test, so in this mode a plain right click is a tie point too.
  if (shift == 0 && switches.measure_tie_and_cp) return ClickAction::TieAndCp;
  if (switches.draw_polygon) return ClickAction::Polygon;
  if (button == kRightButton && shift == 0) return ClickAction::Nothing;
  // Comes before the modifier tests, so with this switch on Shift, Ctrl and Alt clicks measure
  // instead of zooming or panning.
  if (switches.measure_distances) return ClickAction::CrownWidth;
  if (shift == kShiftAlone) return ClickAction::ZoomIn;
  if (shift == kCtrlAlone) return ClickAction::ZoomOut;
  if (shift == kAltAlone) return ClickAction::Pan;
  return ClickAction::Observation;
}

std::optional<ZoomPair> ZoomOfClick(ClickAction action, double zoom_x, double zoom_y) {
  ZoomPair zoom{zoom_x, zoom_y};
  switch (action) {
    case ClickAction::ZoomIn:
      // The threshold lies just below 1 because the reciprocal step divides by 1 / zoom - 1, which
      // nears zero there: 0.5 gives 1, but 0.98 would give about 49.
      if (zoom_x >= 0.99) {
        zoom = {common::RoundHalfEven(zoom_x) + 1.0, common::RoundHalfEven(zoom_y) + 1.0};
      } else {
        zoom = {1.0 / (1.0 / zoom_x - 1.0), 1.0 / (1.0 / zoom_y - 1.0)};
      }
      break;
    case ClickAction::ZoomOut:
      if (zoom_x > 1.01) {
        zoom = {zoom_x - 1.0, zoom_y - 1.0};
      } else if (zoom_x > 1.0) {
        return std::nullopt;
      } else {
        zoom = {1.0 / (1.0 / zoom_x + 1.0), 1.0 / (1.0 / zoom_y + 1.0)};
      }
      break;
    case ClickAction::Pan:
      break;
    default:
      return std::nullopt;
  }
  // Tests the stepped values, since zoom_y follows the branch of zoom_x: zooming out from (3, 1)
  // gives (2, 0), which is refused.
  if (!UsableZoom(zoom.x) || !UsableZoom(zoom.y)) return std::nullopt;
  return zoom;
}

std::string CameraCoordinateText(double value) { return common::FormatPattern(value, "0.#######"); }

std::optional<ClickObservation> ObservationOfClick(const TileRecord& tile,
                                                   const photogrammetry::ImageRecord& image,
                                                   const TileRecord& position_tile,
                                                   const photogrammetry::ImageRecord& position_image,
                                                   double x, double y) {
  const std::optional<ClickPixel> shown = PixelOfTilePosition(tile, image, x, y);
  const std::optional<ClickPixel> position = PixelOfTilePosition(position_tile, position_image, x, y);
  if (!shown || !position) return std::nullopt;
  // The position may come from the saved records, yet the affine is that of the live image. It
  // takes the upward row, while the pixel text shows the row from the top.
  const std::optional<photogrammetry::XyRecord> camera = photogrammetry::ApplyImageAffine(
      image, photogrammetry::AffineMode::PixelToCamera, position->column, position->row_up);
  if (!camera || !std::isfinite(camera->X) || !std::isfinite(camera->Y)) return std::nullopt;
  ClickObservation observation;
  observation.pixel_text = common::FormatPattern(shown->row_from_top, "#.0") + "    " +
                           common::FormatPattern(shown->column, "#.0");
  observation.x_text = CameraCoordinateText(camera->X);
  observation.y_text = CameraCoordinateText(camera->Y);
  return observation;
}

std::optional<std::string> HoverReadout(const TileRecord& tile, const TileRecord& position_tile,
                                        const photogrammetry::ImageRecord& position_image, double x,
                                        double y) {
  // The live tile supplies just the window start in the text; the position rests on the position
  // records alone.
  const std::optional<ClickPixel> position = PixelOfTilePosition(position_tile, position_image, x, y);
  if (!position) return std::nullopt;
  return common::FormatPattern(position->column, "#.0") + " " +
         common::FormatPattern(position->row_up, "#.0") + " " + common::FormatPattern(x, "#") + " " +
         common::FormatPattern(y, "#") + " " + common::FormatPattern(tile.FirstColumn, "#") + " " +
         common::FormatPattern(tile.FirstRow, "#");
}

}  // namespace quorv::viewer
