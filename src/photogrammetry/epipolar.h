#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"

namespace quorv::photogrammetry {

// The epipolar line of an observation: the ray through the observed camera point, sampled at
// heights around the current solution and projected into every image.

// Most heights one line is sampled at.
inline constexpr std::size_t kMaxEpipolarHeights = 10001;
// Height step between samples, metres.
inline constexpr double kEpipolarStep = 0.1;

inline constexpr std::string_view kEpipolarPreconditionText =
    "Cannot draw epipolar line, either solution is lacking or LastImageClicked = -1";
inline constexpr std::string_view kEpipolarObservationText =
    "Cannot draw epipolar line, the observation of the last image clicked is not a number";
inline constexpr std::string_view kEpipolarHorizontalRayText =
    "Cannot draw epipolar line, the ray of the observation is horizontal";
inline constexpr std::string_view kEpipolarCappedText =
    "Epipolar depth too large: the line is drawn for the lowest 10001 heights only";

struct EpipolarHeights {
  std::vector<double> heights;  // lowest first
  bool capped = false;          // the band needed more than kMaxEpipolarHeights heights
};

// Heights solution_z - depth + 0.1 k for k = 0 .. floor(20 depth + 1e-9): 101 heights for a
// depth of 5, one for 0, none for a negative or non-finite depth (or solution height). Each height is formed
// from its index, so no rounding error builds up along the band. At most 10001 heights (the
// lowest ones) are given; `capped` tells when the band was cut.
EpipolarHeights ComputeEpipolarHeights(double solution_z, double depth);

// One sample of the line: the ground point of the ray at one height and its full-image pixel
// (column, upward row) in each image; no pixel where the projection has no finite answer.
struct EpipolarSample {
  XyzRecord ground;
  std::vector<std::optional<XyRecord>> pixels;
};

struct EpipolarLine {
  std::vector<EpipolarSample> samples;  // in height order, lowest first
  bool capped = false;
  std::string status_text;  // for the status label; empty when the whole line was computed
};

struct EpipolarInput {
  std::span<const ImageRecord> images;  // entries 0 .. ImageCount - 1
  std::span<const RotationMatrix> rotations;
  int last_image_clicked = -1;  // the observed image; -1 for none
  std::string_view x_text;      // its observation boxes (camera x, y in metres)
  std::string_view y_text;
  bool solution_valid = false;
  double solution_z = 0.0;
  double depth = 5.0;  // EpipolarDepth, metres
};

// The epipolar line of the last observation. Without an observed image (or one outside the
// image set) or without a valid solution, no samples and kEpipolarPreconditionText; an
// observation that is not a number or a horizontal ray gives its status text and no samples.
// The pixels of each sample cover the images of the set that have a rotation matrix.
EpipolarLine ComputeEpipolarLine(const EpipolarInput& input);

}  // namespace quorv::photogrammetry
