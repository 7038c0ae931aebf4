/*
 * Turns ground points into drawing operations for every view of an image set. Each mark builder
 * takes its number of views from ViewCount, sends its points through ViewPositionOfGround, and
 * leaves out a point that has no position in a view, so one image that cannot see a point does not
 * stop the others. Nothing is drawn here: the callers receive the operations in the order they
 * must run.
 */
#include "treematch/marks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "treematch/mesh.h"

namespace quorv::treematch {

namespace {

using overlay::DrawOp;
using photogrammetry::XyRecord;

constexpr photogrammetry::RgbColour kPlotCircleColour{0, 255, 255};
constexpr photogrammetry::RgbColour kCentroidColour{255, 255, 255};

// The smallest of three counts, so that an index below it is valid in ImageKind and
// SavedTileRecords as well as for the drawable tiles.
int ViewCount(const photogrammetry::ImageSet& images, const viewer::View& view) {
  return std::min(overlay::DrawableTileCount(images, view.TileRecords),
                  static_cast<int>(std::min(view.ImageKind.size(), view.SavedTileRecords.size())));
}

}  // namespace

std::optional<XyRecord> ViewPositionOfGround(const photogrammetry::ImageSet& images, const viewer::View& view,
                                             int i, const photogrammetry::XyzRecord& point) {
  if (i < 0 || i >= ViewCount(images, view)) return std::nullopt;
  const auto slot = static_cast<std::size_t>(i);
  // The projection uses the set's own image record and rotation even for a correlation view; only
  // the placement of the pixel afterwards differs.
  const std::optional<XyRecord> pixel = photogrammetry::ProjectToPixel(
      images.ImageRecords[slot], images.RotationMatrices[slot], point.X, point.Y, point.Z);
  if (!pixel) return std::nullopt;
  if (view.ImageKind[slot] == photogrammetry::kCorrelationImageKind) {
    return overlay::TilePositionOfPixel(view.SavedTileRecords[slot], view.SavedImageRecords[slot], pixel->X,
                                        pixel->Y);
  }
  return overlay::TilePositionOfPixel(view.TileRecords[slot], images.ImageRecords[slot], pixel->X, pixel->Y);
}

photogrammetry::RgbColour MarkedScoreColour(const viewer::JetColorMap& ramp, double score) {
  // Entries count from 1 and the ramp from 0: a score of 1.6 gives entry 32, which is ramp[31].
  // The clamp keeps the index inside the ramp.
  const int entry = std::clamp(MarkedScoreEntry(score), 1, static_cast<int>(viewer::kJetColorEntries));
  return ramp[static_cast<std::size_t>(entry - 1)];
}

overlay::DrawOps ScoreMarkOps(const photogrammetry::ImageSet& images, const viewer::View& view,
                              std::span<const photogrammetry::XyzRecord> mesh, std::span<const float> scores,
                              const viewer::JetColorMap& ramp) {
  overlay::DrawOps ops;
  const int views = ViewCount(images, view);
  for (int i = 0; i < views; ++i) ops.push_back(DrawOp::Width(i, 1));
  // scores[0] is never read. A score list shorter than the mesh plus one leaves the last mesh
  // points unmarked.
  for (std::size_t k = 0; k < mesh.size() && k + 1 < scores.size(); ++k) {
    const double score = scores[k + 1];
    // Written as a negation so that a score that is not a number is skipped too.
    if (!(score > kMarkedScore)) continue;
    const photogrammetry::RgbColour colour = MarkedScoreColour(ramp, score);
    for (int i = 0; i < views; ++i) {
      if (const std::optional<XyRecord> at = ViewPositionOfGround(images, view, i, mesh[k])) {
        ops.push_back(DrawOp::PointAt(i, at->X, at->Y, colour));
      }
    }
  }
  return ops;
}

overlay::DrawOps PlotCircleOps(const photogrammetry::ImageSet& images, const viewer::View& view,
                               const photogrammetry::XyzRecord& centre, double radius) {
  overlay::DrawOps ops;
  const int views = ViewCount(images, view);
  for (int i = 0; i < views; ++i) {
    // The clearing comes first in each view, so marks meant to stay must be added after these
    // operations.
    ops.push_back(DrawOp::ClearTile(i));
    ops.push_back(DrawOp::Width(i, 1));
    photogrammetry::XyzRecord previous{centre.X + radius * std::cos(-std::numbers::pi),
                                       centre.Y + radius * std::sin(std::numbers::pi), centre.Z};
    // This gives 63 points, the last near angle 3.06. The first has the same place as the starting
    // point but for rounding, so the first segment has practically no length.
    for (double a = -std::numbers::pi; a <= std::numbers::pi; a += 0.1) {
      const photogrammetry::XyzRecord next{centre.X + radius * std::cos(a), centre.Y + radius * std::sin(a),
                                           centre.Z};
      const std::optional<XyRecord> from = ViewPositionOfGround(images, view, i, previous);
      const std::optional<XyRecord> to = ViewPositionOfGround(images, view, i, next);
      if (from && to)
        ops.push_back(DrawOp::LineBetween(i, from->X, from->Y, to->X, to->Y, kPlotCircleColour));
      // Moves on even when the segment was left out, so the circle resumes at the next pair of
      // points that both project.
      previous = next;
    }
  }
  return ops;
}

overlay::DrawOps CentroidMarkOps(const photogrammetry::ImageSet& images, const viewer::View& view,
                                 std::span<const ClusterCentroid> clusters) {
  overlay::DrawOps ops;
  const int views = ViewCount(images, view);
  for (const ClusterCentroid& cluster : clusters) {
    for (int i = 0; i < views; ++i) {
      const std::optional<XyRecord> at = ViewPositionOfGround(images, view, i, cluster.at);
      if (!at) continue;
      ops.push_back(DrawOp::Width(i, 2));
      // With the extra -1 the offsets run from -2 to 0: a centroid at column 100 gets points at
      // 98, 99 and 100.
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          ops.push_back(DrawOp::PointAt(i, at->X - 1 + dx, at->Y - 1 + dy, kCentroidColour));
        }
      }
      // Back to width 1, so that operations added later for this view do not inherit the thick
      // points.
      ops.push_back(DrawOp::Width(i, 1));
    }
  }
  return ops;
}

}  // namespace quorv::treematch
