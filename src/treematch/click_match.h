#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "overlay/draw_op.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"
#include "treematch/template_files.h"
#include "viewer/image_store.h"
#include "viewer/view_state.h"

namespace quorv::treematch {

// Click-driven matching of a tree top: candidate heights along the ray of the click, each
// scored by the scaled templates of the selected images, the best candidate taken as the top.

inline constexpr std::string_view kNoMatchFound = "No match found";

// The heights Z0 - 4.5, Z0 - 4.3, ... as a running sum of 0.2 steps while not above Z0 + 4.5:
// 46 heights, or 45 when the sum's rounding carries it just past the last one.
std::vector<double> CandidateHeights(double Z0);

// The template correlation of the matcher: r of the template and the window (both w x h),
// given the template's mean; no value when the correlation refuses the pair.
using TemplateCorrelation = std::function<std::optional<double>(
    std::span<const std::uint8_t> templ, std::span<const std::uint8_t> window, double mean, int w, int h)>;
// The template's mean.
using TemplateMean = std::function<double(std::span<const std::uint8_t> templ, int w, int h)>;

// The mean of the template's pixels inside its ellipse (its non-zero bytes), the mean the
// correlation over those pixels needs; 0 for a template without one. (A mean over all w h bytes,
// zeros included, pulls every match toward bright windows.)
double MaskedTemplateMean(std::span<const std::uint8_t> templ, int w, int h);

// One selected image with its eleven scaled templates.
struct MatchImage {
  int image = 0;
  std::vector<TemplateRaster> scales;  // scale s at s - 1
};

// The scores of a click: by scale and candidate the sum of the images' r and the number of
// images whose r went into it; entry (s, k) at s * candidates + k, both from 0.
struct ScoreTable {
  std::size_t candidates = 0;
  std::vector<double> sums;
  std::vector<int> counts;
};

// Scores every candidate and scale over the images, image by image. Each window has the
// template's reference pixel on the candidate's projection, cut through `store` at its raw
// origin; a window that cannot be cut, a template whose bytes do not fill w x h, or a refused
// correlation adds nothing. Every window is cut on its own and correlated by `correlate`.
ScoreTable ScoreEachWindow(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                           std::span<const MatchImage> selected,
                           std::span<const photogrammetry::XyzRecord> candidates, const TemplateMean& mean,
                           const TemplateCorrelation& correlate);

// The click's own scoring: the table ScoreEachWindow gives with MaskedTemplateMean and
// MaskedWindowCorrelation, bit for bit, computed here. An image's windows are copied from one cut of
// the raster around them all (within the raster: a window reaching outside it is one the store
// refuses) and correlated side by side (MaskedCorrelation); when that region cannot be cut,
// each window is cut on its own.
ScoreTable ScoreCandidates(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                           std::span<const MatchImage> selected,
                           std::span<const photogrammetry::XyzRecord> candidates);

struct ClickMatch {
  photogrammetry::XyzRecord point;  // the best candidate
  int candidate = 0;                // its index, from 1
  int scale = 0;                    // the scale of the best sum, from 1
  double score_sum = 0.0;           // the best sum
  double r = 0.0;                   // the sum divided by the images whose r went into it
};

// The largest sum of a table of `candidates` (ties to the lowest scale, then the lowest
// candidate); no value when no sum has any contribution.
std::optional<ClickMatch> BestMatch(const ScoreTable& table,
                                    std::span<const photogrammetry::XyzRecord> candidates);

// BestMatch of ScoreCandidates.
std::optional<ClickMatch> MatchCandidates(const photogrammetry::ImageSet& images,
                                          const viewer::ImageStore& store,
                                          std::span<const MatchImage> selected,
                                          std::span<const photogrammetry::XyzRecord> candidates);

// The best entry of a score table of `candidates` entries per scale (entry (s, k) at
// s * candidates + k, both from 0): the largest sum among the entries with a contribution, ties
// going to the lowest scale, then the lowest candidate. No value when none has one.
struct BestSum {
  std::size_t scale = 0;      // from 0
  std::size_t candidate = 0;  // from 0
};
std::optional<BestSum> FindBestSum(std::span<const double> sums, std::span<const int> counts,
                                   std::size_t candidates);

// The candidates of a click at camera (x, y) in image `index`: on its ray at every candidate
// height of Z0. No value when the ray has no point at one of them.
std::optional<std::vector<photogrammetry::XyzRecord>> CandidatesOnRay(const photogrammetry::ImageSet& images,
                                                                      int index, double Z0, double x,
                                                                      double y);

// The status of a match: "<species> H: <height above the DEM, 0.00 m> r = <r, 0.00>"; an empty
// species leaves the text starting " H: ".
std::string MatchStatus(const std::string& species, double height, double r);

// A yellow point (draw width 3, font size 8) one pixel up and left of the point's position
// (ViewPositionOfGround) in every view it projects into, then draw width 2 on view 0.
overlay::DrawOps MatchMarkOps(const photogrammetry::ImageSet& images, const viewer::View& view,
                              const photogrammetry::XyzRecord& point);

}  // namespace quorv::treematch
