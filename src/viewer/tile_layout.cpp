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

TileLayout LayoutImageTiles(int image_count, std::int16_t tile_size, std::span<const std::int32_t> image_ids,
                            std::int16_t measurement_number) {
  TileLayout layout;
  const int count =
      std::clamp(image_count, 0, std::min(photogrammetry::kMaxViews, static_cast<int>(image_ids.size())));
  const int s = tile_size;
  for (int i = 0; i < count; ++i) {
    const int column = i % 3;
    const int row = i / 3;
    const int x0 = 3 + column * (s + 3);
    const int top = 96 + row * (s + 40);
    TileControls controls;
    controls.picture = {x0, top, s + 4, s + 4};
    controls.label = {x0, top - 20, 3 * kObservationBoxWidth, kLabel1Height};
    controls.check = {x0 + 200, top - 25, 200, kCheck1Height};
    controls.text_x = {x0, top - 40, kObservationBoxWidth, kObservationBoxHeight};
    controls.text_y = {x0 + 60, top - 40, kObservationBoxWidth, kObservationBoxHeight};
    controls.text12 = {x0 + 2 * kObservationBoxWidth, top - 40, kObservationBoxWidth, kObservationBoxHeight};
    controls.check_caption = "Use: " + common::FormatGeneral(image_ids[static_cast<std::size_t>(i)]);
    layout.visible.push_back(std::move(controls));
  }
  if (count > 0) layout.measurement_caption = MeasurementCaption(measurement_number);
  return layout;
}

}  // namespace quorv::viewer
