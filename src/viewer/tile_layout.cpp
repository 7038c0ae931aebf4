#include "viewer/tile_layout.h"

#include <algorithm>

#include "common/conversions.h"
#include "common/number_format.h"
#include "photogrammetry/image_record.h"

namespace quorv::viewer {
std::string MeasurementCaption(std::int16_t measurement_number) {
  return "Measurement number: " + common::FormatGeneral(measurement_number);
}

std::optional<std::int16_t> ComputeTileSize(int image_count, float client_w, float client_h,
                                            std::int16_t previous) {
  if (image_count <= 0 || image_count > photogrammetry::kMaxViews) return previous;

  // The candidates are single-precision values, as the window reports its size.
  float width_candidate = 0.0F;
  float height_candidate = 0.0F;
  if (image_count <= 3) {
    width_candidate = (client_w - 80.0F) / static_cast<float>(image_count);
    height_candidate = client_h - 80.0F;
  } else if (image_count <= 6) {
    width_candidate = (client_w - 140.0F) / 3.0F;
    height_candidate = (client_h - 140.0F) / 2.0F;
  } else {
    width_candidate = (client_w - 140.0F) / 3.0F;
    height_candidate = (client_h - 200.0F) / 3.0F;
  }
  const float chosen = height_candidate > width_candidate ? width_candidate : height_candidate;
  const std::optional<std::int16_t> rounded = common::ToInt16(static_cast<double>(chosen));
  if (!rounded) return std::nullopt;

  // Up to the next multiple of 4, so a tile row of 3-byte pixels needs no padding.
  const int v = *rounded;
  const int edge = v + ((3 * v) & 3);
  if (edge < 4 || edge > INT16_MAX) return std::nullopt;
  return static_cast<std::int16_t>(edge);
}

namespace {

constexpr int kTileGap = 3;     // between the tiles of a row
constexpr int kRowGap = 2;      // between a tile and the controls of the tile below it
constexpr int kFrame = 4;       // the picture box is this much larger than its bitmap
constexpr int kControlGap = 2;  // between the controls of a tile
constexpr int kCheckGap = 5;    // between Label1 and Check1

int RowOfControlsHeight(const TileHeader& header) {
  return std::max(header.label_height, header.check_height);
}

int RowPitch(int edge, const TileHeader& header) {
  return edge + kFrame + kRowGap + TileHeaderHeight(header);
}

// Widths of the boxes above a tile whose controls have `room` pixels up to the next tile: the
// observation boxes (Text1) each, and Text12 (0 where it is left out).
struct BoxWidths {
  int observation = 0;
  int text12 = 0;
};

BoxWidths FitBoxes(int room, const TileHeader& header) {
  // Text12 gives way first: narrowed down to the least width, then left out.
  const int least = std::min({header.min_box_width, header.box_width, header.text12_width});
  const int left_over = room - 2 * (header.box_width + kControlGap);
  if (left_over >= least) return {header.box_width, std::min(header.text12_width, left_over)};
  // Then the two observation boxes share the room evenly; both stay.
  return {std::clamp((room - kControlGap) / 2, 1, header.box_width), 0};
}

}  // namespace

int TileHeaderHeight(const TileHeader& header) {
  return header.box_height + 1 + RowOfControlsHeight(header) + 1;
}

std::optional<std::int16_t> FitTileSize(std::int16_t edge, int image_count, int client_w, int client_h,
                                        const TileHeader& header) {
  const int count = std::clamp(image_count, 1, photogrammetry::kMaxViews);
  const int columns = std::min(count, 3);
  const int rows = (count + 2) / 3;
  // columns * S + (columns - 1) * gap + frame, from the left margin, within the width; the
  // rows with their controls from the grid's top within the height.
  const int by_width = (client_w - kTileGap - (columns - 1) * kTileGap - kFrame) / columns;
  const int by_height =
      (client_h - header.grid_top - kFrame - (rows - 1) * (kFrame + kRowGap + TileHeaderHeight(header))) /
      rows;
  const int fit = std::min(by_width, by_height);
  if (fit < 4) return std::nullopt;
  return static_cast<std::int16_t>(std::min<int>(edge, fit - fit % 4));
}

std::string CheckCaption(std::int32_t image_id) { return "Use: " + common::FormatGeneral(image_id); }

TileLayout LayoutImageTiles(int image_count, std::int16_t tile_size, std::span<const std::int32_t> image_ids,
                            std::int16_t measurement_number, const TileHeader& header) {
  TileLayout layout;
  const int count =
      std::clamp(image_count, 0, std::min(photogrammetry::kMaxViews, static_cast<int>(image_ids.size())));
  const int s = tile_size;
  const int band = TileHeaderHeight(header);
  const int controls_row = RowOfControlsHeight(header);
  // The caption line gives way to the check box where the tile is too narrow for both, so that
  // the check box ends before the next tile begins; the caption line elides what it cannot show.
  const int label_width = std::clamp(s + kTileGap - kCheckGap - header.check_width, 0, 3 * header.box_width);
  // The boxes likewise end before the next tile begins.
  const BoxWidths boxes_width = FitBoxes(s + kTileGap, header);
  const int observation = boxes_width.observation;
  for (int i = 0; i < count; ++i) {
    const int column = i % 3;
    const int row = i / 3;
    const int x0 = kTileGap + column * (s + kTileGap);
    const int top = header.grid_top + row * RowPitch(s, header);
    const int boxes = top - band;
    const int second = top - controls_row - 1;
    TileControls controls;
    controls.picture = {x0, top, s + kFrame, s + kFrame};
    controls.text_x = {x0, boxes, observation, header.box_height};
    controls.text_y = {x0 + observation + kControlGap, boxes, observation, header.box_height};
    controls.text12 = {x0 + 2 * (observation + kControlGap), boxes, boxes_width.text12, header.box_height};
    controls.text12_shown = boxes_width.text12 > 0;
    controls.label = {x0, second + (controls_row - header.label_height) / 2, label_width,
                      header.label_height};
    controls.check = {x0 + label_width + kCheckGap, second + (controls_row - header.check_height) / 2,
                      header.check_width, header.check_height};
    controls.check_caption = CheckCaption(image_ids[static_cast<std::size_t>(i)]);
    layout.visible.push_back(std::move(controls));
  }
  if (count > 0) layout.measurement_caption = MeasurementCaption(measurement_number);
  return layout;
}

}  // namespace quorv::viewer
