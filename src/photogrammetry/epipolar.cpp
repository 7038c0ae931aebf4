/*
 * Samples the ray of the last clicked image point at evenly spaced heights around the current
 * solution and projects each ground point into every image. ComputeEpipolarLine checks its input,
 * gets the heights from ComputeEpipolarHeights, intersects the ray with each horizontal plane and
 * collects the pixels. No state is kept between calls.
 */
#include "photogrammetry/epipolar.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "photogrammetry/camera_model.h"

namespace quorv::photogrammetry {

EpipolarHeights ComputeEpipolarHeights(double solution_z, double depth) {
  EpipolarHeights result;
  // Written as a negation so that a NaN depth is rejected together with negative ones.
  if (!(depth >= 0.0) || !std::isfinite(depth) || !std::isfinite(solution_z)) return result;
  // The small allowance keeps a band such as 2 x 0.3 m from losing its top height to the
  // binary form of 0.3.
  const double last = std::floor(20.0 * depth + 1e-9);
  std::size_t count = kMaxEpipolarHeights;
  // Compared as doubles, so a huge depth is never converted to an integer. A depth of 500 gives
  // last = 10000 and just fits.
  if (last + 1.0 > static_cast<double>(kMaxEpipolarHeights)) {
    result.capped = true;
  } else {
    count = static_cast<std::size_t>(last) + 1;
  }
  const double lowest = solution_z - depth;
  result.heights.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    result.heights.push_back(lowest + kEpipolarStep * static_cast<double>(k));
  }
  return result;
}

EpipolarLine ComputeEpipolarLine(const EpipolarInput& input) {
  EpipolarLine line;
  const std::size_t image_count = std::min(input.images.size(), input.rotations.size());
  if (input.last_image_clicked < 0 || static_cast<std::size_t>(input.last_image_clicked) >= image_count ||
      !input.solution_valid) {
    line.status_text = std::string(kEpipolarPreconditionText);
    return line;
  }
  const auto k = static_cast<std::size_t>(input.last_image_clicked);
  const std::optional<double> x = common::ParseNumber(input.x_text);
  const std::optional<double> y = common::ParseNumber(input.y_text);
  if (!x || !y) {
    line.status_text = std::string(kEpipolarObservationText);
    return line;
  }
  const ImageRecord& image = input.images[k];
  const RotationMatrix& rotation = input.rotations[k];
  // The ray's direction is the same at every height, so one test before the loop is enough.
  const double ray_z = CameraRay(image, rotation, *x, *y).Z;
  if (ray_z == 0.0 || !std::isfinite(ray_z)) {
    line.status_text = std::string(kEpipolarHorizontalRayText);
    return line;
  }

  const EpipolarHeights heights = ComputeEpipolarHeights(input.solution_z, input.depth);
  line.capped = heights.capped;
  if (heights.capped) line.status_text = std::string(kEpipolarCappedText);
  line.samples.reserve(heights.heights.size());
  for (const double z : heights.heights) {
    const std::optional<XyRecord> ground = MonoplotXY(image, rotation, z, *x, *y);
    if (!ground) continue;  // beyond the range of numbers: nothing to draw at this height
    EpipolarSample sample;
    sample.ground = {ground->X, ground->Y, z};
    sample.pixels.reserve(image_count);
    for (std::size_t i = 0; i < image_count; ++i) {
      // An image without a finite projection still gets an empty element, which keeps pixels[i]
      // matched to images[i].
      sample.pixels.push_back(ProjectToPixel(input.images[i], input.rotations[i], ground->X, ground->Y, z));
    }
    line.samples.push_back(std::move(sample));
  }
  return line;
}

}  // namespace quorv::photogrammetry
