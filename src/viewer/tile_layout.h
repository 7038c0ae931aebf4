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

// The longest texts the program writes into the boxes of a tile: a camera coordinate in
// metres ("0.#######") in Text1; a pixel position (row and column "#.0", four blanks
// between) or a crown width ("#.0000") in Text12.
inline constexpr const char* kLongestObservationText = "-0.0000000";
inline constexpr const char* kLongestText12 = "00000.0    00000.0";

// Edge of every tile for `image_count` images in a client area of client_w x client_h
// pixels. With no images (or more than the grid holds) the edge stays `previous`. The edge
// is a multiple of 4; when the window is too small to give an edge of at least 4 the result
// is empty: the caller keeps its previous edge and renders nothing until the window grows.
std::optional<std::int16_t> ComputeTileSize(int image_count, float client_w, float client_h,
                                            std::int16_t previous);

// Sizes of the per-image controls above a tile at the window's font, and the top of the
// first tile row below the fixed controls. The default is the design layout.
struct TileHeader {
  int box_width = kObservationBoxWidth;  // Text1: wide enough for the longest observation
  int box_height = kObservationBoxHeight;
  int text12_width = kObservationBoxWidth;  // Text12: for the longest pixel position or width
  // The least width a box of a narrow tile is narrowed to before it gives way (a number of
  // seven characters and a sign).
  int min_box_width = kObservationBoxWidth;
  int label_height = kLabel1Height;
  int check_width = 200;  // Check1: as wide as the longest of the set's captions needs
  int check_height = kCheck1Height;
  int grid_top = 96;  // top of the first tile row
};

// Height of the controls above a tile: the observation boxes, then Label1 and Check1.
int TileHeaderHeight(const TileHeader& header);

// The largest edge (a multiple of 4, at most `edge`) at which every tile of `image_count`
// images lies inside a client area of client_w x client_h pixels; empty when not even an
// edge of 4 fits.
std::optional<std::int16_t> FitTileSize(std::int16_t edge, int image_count, int client_w, int client_h,
                                        const TileHeader& header);

// A control's place in the main window's client area, in pixels.
struct ControlRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

// Where the controls of one tile go; all of them are shown but Text12 of a narrow tile.
struct TileControls {
  ControlRect picture;        // Picture1(i)
  ControlRect label;          // Label1(i)
  ControlRect check;          // Check1(i)
  ControlRect text_x;         // Text1(2i)
  ControlRect text_y;         // Text1(2i + 1)
  ControlRect text12;         // Text12(i), not enabled
  bool text12_shown = true;   // Text12(i) is shown: the tile has room for it
  std::string check_caption;  // "Use: <image id>"
};

// The caption of Check1 for an image: "Use: " and its id.
std::string CheckCaption(std::int32_t image_id);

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
// no more than `image_ids` holds) for tiles of edge `tile_size`. Tile i stands at column
// i mod 3 and row i / 3, 3 pixels from its neighbours in a row; the controls of a tile stand
// above it, the observation boxes side by side, below them Label1 and Check1, and no control
// overlaps a tile. Check1 ends before the next tile's left edge wherever the tile is at least
// as wide as Check1: Label1 is narrowed for it. The boxes end before it too: where the tile is
// too narrow for the three at their widths, Text12 is narrowed down to min_box_width and
// then left out; only then are the two observation boxes narrowed, evenly.
TileLayout LayoutImageTiles(int image_count, std::int16_t tile_size, std::span<const std::int32_t> image_ids,
                            std::int16_t measurement_number, const TileHeader& header = {});

}  // namespace quorv::viewer
