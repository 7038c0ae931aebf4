#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorv::viewer {

// Design sizes of the per-image controls that the layout relies on.
inline constexpr int kObservationBoxWidth = 65;  // Text1 and Text12
inline constexpr int kObservationBoxHeight = 13;
inline constexpr int kLabel1Height = 17;
inline constexpr int kCheck1Height = 25;

// Edge of every tile for `image_count` images in a client area of client_w x client_h
// pixels. With no images (or more than the grid holds) the edge stays `previous`. The edge
// is a multiple of 4; when the window is too small to give an edge of at least 4 the result
// is empty: the caller keeps its previous edge and renders nothing until the window grows.
std::optional<std::int16_t> ComputeTileSize(int image_count, float client_w, float client_h,
                                            std::int16_t previous);

// A control's place in the main window's client area, in pixels.
struct ControlRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

// Where the controls of one tile go; all of them are shown.
struct TileControls {
  ControlRect picture;        // Picture1(i)
  ControlRect label;          // Label1(i)
  ControlRect check;          // Check1(i)
  ControlRect text_x;         // Text1(2i)
  ControlRect text_y;         // Text1(2i + 1)
  ControlRect text12;         // Text12(i), shown but not enabled
  std::string check_caption;  // "Use: <image id>"
};

// The caption of Label2: "Measurement number: " and the number.
std::string MeasurementCaption(std::int16_t measurement_number);

struct TileLayout {
  // One entry per image laid out, tile i first; the control sets of the tiles from
  // visible.size() to kMaxViews - 1 are hidden.
  std::vector<TileControls> visible;
  // New caption of Label2; empty when there are no images (the caption stays as it was).
  std::optional<std::string> measurement_caption;
};

// Places the per-image controls of the first `image_count` images (at most kMaxViews, and
// no more than `image_ids` holds) for tiles of edge `tile_size`.
TileLayout LayoutImageTiles(int image_count, std::int16_t tile_size, std::span<const std::int32_t> image_ids,
                            std::int16_t measurement_number);

}  // namespace quorv::viewer
