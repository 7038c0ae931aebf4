#pragma once

#include <optional>
#include <span>

#include "overlay/draw_op.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"
#include "treematch/clusters.h"
#include "viewer/jet_color_map.h"
#include "viewer/view_state.h"

// The tree-top chain's marks in the image views.
namespace quorv::treematch {

// Where a ground point shows in view i (0 .. ImageCount - 1): projected into the view's image
// and placed by its tile record, or, in a view that shows a correlation image, by the records
// saved when it was shown. No value when the point cannot be projected.
std::optional<photogrammetry::XyRecord> ViewPositionOfGround(const photogrammetry::ImageSet& images,
                                                             const viewer::View& view, int i,
                                                             const photogrammetry::XyzRecord& point);

// The colour of a well-scored mesh point: ramp entry MarkedScoreEntry(score).
photogrammetry::RgbColour MarkedScoreColour(const viewer::JetColorMap& ramp, double score);

// A point of width 1 in every view for each mesh point scored above kMarkedScore, in its ramp
// colour. scores[k + 1] is the score of mesh point k.
overlay::DrawOps ScoreMarkOps(const photogrammetry::ImageSet& images, const viewer::View& view,
                              std::span<const photogrammetry::XyzRecord> mesh, std::span<const float> scores,
                              const viewer::JetColorMap& ramp);

// Every view cleared, then the plot circle of `radius` around `centre` (at its height): from
// the angle -pi by steps of 0.1 while at most pi, each point joined to the one before in
// (0, 255, 255), the start point at -pi; the last point is not joined back to the start.
overlay::DrawOps PlotCircleOps(const photogrammetry::ImageSet& images, const viewer::View& view,
                               const photogrammetry::XyzRecord& centre, double radius);

// A white block of 3 x 3 points of width 2 whose lower-right point lies on the centroid, in
// every view, for each cluster.
overlay::DrawOps CentroidMarkOps(const photogrammetry::ImageSet& images, const viewer::View& view,
                                 std::span<const ClusterCentroid> clusters);

}  // namespace quorv::treematch
