/*
 * Places a point on an image ray by correlating templates of several scales with the image windows
 * at the projections of candidate heights. CandidatesOnRay makes the candidates; ScoreCandidates,
 * or ScoreEachWindow with a mean and correlation given by the caller, adds up the correlations
 * over the images in a ScoreTable. BestMatch has FindBestSum pick the winning entry and turns it
 * back into a candidate and a scale, and MatchCandidates chains scoring and choice. Writers and
 * readers of the table must agree on its layout, entry = scale * candidates + candidate.
 * MatchStatus and MatchMarkOps present a match as text and marks.
 */
#include "treematch/click_match.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/refusal.h"
#include "photogrammetry/camera_model.h"
#include "treematch/marks.h"
#include "treematch/masked_correlation.h"

namespace quorv::treematch {
namespace {

// The scales of the click mode.
constexpr std::size_t kMatchScales = 11;
// The largest block of a raster read at once for one image's windows (a click's windows lie
// within a few hundred pixels of each other).
constexpr std::int64_t kMaxBlockPixels = 4'000'000;

}  // namespace

// Z0 itself is not among the heights: 4.5 / 0.2 = 22.5 steps, so the nearest ones are about Z0 -
// 0.1 and Z0 + 0.1. The running sum gathers rounding errors, which decide whether the last height,
// nominally the 46th at Z0 + 4.5, is still included; take the number from the vector's size
// instead of assuming it.
std::vector<double> CandidateHeights(double Z0) {
  std::vector<double> heights;
  for (double Z = Z0 - 4.5; Z <= Z0 + 4.5; Z += 0.2) heights.push_back(Z);
  return heights;
}

// A byte of 0 marks a pixel outside the mask and is left out of both sum and count: 0, 10, 20, 0
// has the mean 15, not 7.5. A template of zeros alone gives 0.0. The two sizes are not needed and
// stay unnamed; they are there for the call shape of TemplateMean.
double MaskedTemplateMean(std::span<const std::uint8_t> templ, int, int) {
  double sum = 0.0;
  std::size_t count = 0;
  for (const std::uint8_t v : templ) {
    if (v == 0) continue;
    sum += v;
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

namespace {

// The raw origin of each candidate's projection in image `slot`, rounded once; no value where
// the candidate does not project.
std::vector<std::optional<viewer::WindowOrigin>> ProjectedOrigins(
    const photogrammetry::ImageSet& images, std::size_t slot,
    std::span<const photogrammetry::XyzRecord> candidates) {
  const photogrammetry::ImageRecord& image = images.ImageRecords[slot];
  const photogrammetry::RotationMatrix& rotation = images.RotationMatrices[slot];
  std::vector<std::optional<viewer::WindowOrigin>> at(candidates.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const std::optional<photogrammetry::XyRecord> px =
        photogrammetry::ProjectToPixel(image, rotation, candidates[k].X, candidates[k].Y, candidates[k].Z);
    if (!px) continue;
    // The projection is in full-image pixels, and the offsets move it into the raster. Y counts
    // upwards while rows count downwards, hence the flip: with FullHeight 1000, Y = 0 is row 999
    // before RowOffset is taken off.
    const double col = common::RoundHalfEven(px->X - image.ColumnOffset);
    const double row = common::RoundHalfEven((image.FullHeight - 1 - px->Y) - image.RowOffset);
    // Casting a non-finite or too large double to an integer is undefined. The bound of 1e15 also
    // leaves ample room in 64 bits for the reference offsets and window sizes added later.
    if (!std::isfinite(col) || !std::isfinite(row) || std::fabs(col) > 1e15 || std::fabs(row) > 1e15)
      continue;
    at[k] = viewer::WindowOrigin{static_cast<std::int64_t>(col), static_cast<std::int64_t>(row)};
  }
  return at;
}

// A template whose bytes fill its w x h.
bool Whole(const TemplateRaster& t) {
  // The positive sizes are tested first, so the casts to size_t cannot wrap a negative number into
  // a large product.
  return t.width >= 1 && t.height >= 1 &&
         t.bytes.size() == static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height);
}

// Sized for all kMatchScales even when an image brings fewer scales; the entries without a score
// keep count 0, which FindBestSum passes over.
ScoreTable EmptyTable(std::size_t candidates) {
  return ScoreTable{candidates, std::vector<double>(candidates * kMatchScales, 0.0),
                    std::vector<int>(candidates * kMatchScales, 0)};
}

// The region of the image of `m` (at most kMaxBlockPixels) that holds every window of its scales at
// the origins `at`, clipped to the raster, cut through the store.
struct Block {
  viewer::WindowOrigin origin;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> bytes;  // empty when it could not be cut
};

Block CutBlock(const viewer::ImageStore& store, const MatchImage& m, std::size_t scales,
               std::span<const std::optional<viewer::WindowOrigin>> at) {
  Block block;
  // Every early return leaves bytes empty, which tells ScoreCandidates to cut the windows one by
  // one instead.
  if (m.image < 0 || m.image >= store.ImageCount()) return block;
  const photogrammetry::ImageRecord& record = store.Record(m.image);
  const std::optional<viewer::RasterSize> size = viewer::WholeRasterSize(record.RawWidth, record.RawHeight);
  if (!size) return block;
  // Stays empty until a first window is met; high has a meaning only once low is set.
  std::optional<viewer::WindowOrigin> low;
  viewer::WindowOrigin high;
  for (std::size_t s = 0; s < scales; ++s) {
    const TemplateRaster& t = m.scales[s];
    for (const std::optional<viewer::WindowOrigin>& origin : at) {
      if (!origin) continue;
      // The projected point belongs on the template's reference pixel, so the window's corner is
      // the point minus that reference: column 500 with ref_col 12 starts at 488.
      const std::int64_t c0 = origin->column - t.ref_col;
      const std::int64_t r0 = origin->row - t.ref_row;
      if (!low) {
        low = viewer::WindowOrigin{c0, r0};
        // The high corner is exclusive, one past the last column and row, so high minus low gives
        // the size directly.
        high = viewer::WindowOrigin{c0 + t.width, r0 + t.height};
      }
      low->column = std::min(low->column, c0);
      low->row = std::min(low->row, r0);
      high.column = std::max(high.column, c0 + t.width);
      high.row = std::max(high.row, r0 + t.height);
    }
  }
  if (!low) return block;
  // A window inside the raster lies inside the clipped region; one reaching outside the raster
  // is refused by the store as well.
  block.origin = {std::max<std::int64_t>(low->column, 0), std::max<std::int64_t>(low->row, 0)};
  block.width = std::min(high.column, size->width) - block.origin.column;
  block.height = std::min(high.row, size->height) - block.origin.row;
  // Sizes below 1 arise when all windows lie outside the raster; testing them first also keeps the
  // division from a zero height. Dividing the limit avoids an overflowing product: 2000 x 2000 is
  // just allowed, 2001 x 2000 is not.
  if (block.width < 1 || block.height < 1 || block.width > kMaxBlockPixels / block.height) return block;
  common::OrRefusal<std::vector<std::uint8_t>> cut =
      store.Cut(m.image, block.origin, static_cast<int>(block.width), static_cast<int>(block.height));
  if (cut) block.bytes = std::move(cut).value();
  return block;
}

}  // namespace

// Cuts each window through the store separately and scores it with the functions passed in,
// filling the same table layout as ScoreCandidates. The image indices in selected must be valid
// for images, because ProjectedOrigins indexes the records without a check.
ScoreTable ScoreEachWindow(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                           std::span<const MatchImage> selected,
                           std::span<const photogrammetry::XyzRecord> candidates, const TemplateMean& mean,
                           const TemplateCorrelation& correlate) {
  const std::size_t n = candidates.size();
  ScoreTable table = EmptyTable(n);
  for (const MatchImage& m : selected) {
    const std::vector<std::optional<viewer::WindowOrigin>> at =
        ProjectedOrigins(images, static_cast<std::size_t>(m.image), candidates);
    const std::size_t scales = std::min(m.scales.size(), kMatchScales);
    for (std::size_t s = 0; s < scales; ++s) {
      const TemplateRaster& t = m.scales[s];
      if (!Whole(t)) continue;
      const double template_mean = mean(t.bytes, t.width, t.height);
      for (std::size_t k = 0; k < n; ++k) {
        if (!at[k]) continue;
        const viewer::WindowOrigin origin{at[k]->column - t.ref_col, at[k]->row - t.ref_row};
        const common::OrRefusal<std::vector<std::uint8_t>> window =
            store.Cut(m.image, origin, t.width, t.height);
        if (!window) continue;
        const std::optional<double> r = correlate(t.bytes, *window, template_mean, t.width, t.height);
        if (!r) continue;
        // Sums grow with each image that gives a correlation, and the count records how many did;
        // a refused window or missing correlation changes neither.
        table.sums[s * n + k] += *r;
        ++table.counts[s * n + k];
      }
    }
  }
  return table;
}

// Does the work of ScoreEachWindow in batches: for each image it tries to cut one block around all
// windows, then correlates all candidates of a scale in one call, reading the windows in place.
// When there is no block, the windows are cut separately and laid end to end in one buffer. The
// mean is fixed to MaskedTemplateMean.
ScoreTable ScoreCandidates(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                           std::span<const MatchImage> selected,
                           std::span<const photogrammetry::XyzRecord> candidates) {
  const std::size_t n = candidates.size();
  ScoreTable table = EmptyTable(n);
  std::vector<std::uint8_t> windows;  // the windows cut on their own, one after another
  // firsts holds where each window starts in the buffer and which the candidate it belongs to.
  // Both grow together, so r[i] is the result for candidate which[i] although skipped candidates
  // leave gaps.
  std::vector<std::size_t> firsts;
  std::vector<std::size_t> which;
  std::vector<std::optional<double>> r;
  for (const MatchImage& m : selected) {
    const std::vector<std::optional<viewer::WindowOrigin>> at =
        ProjectedOrigins(images, static_cast<std::size_t>(m.image), candidates);
    const std::size_t scales = std::min(m.scales.size(), kMatchScales);
    const Block block = CutBlock(store, m, scales, at);
    for (std::size_t s = 0; s < scales; ++s) {
      const TemplateRaster& t = m.scales[s];
      if (!Whole(t)) continue;
      firsts.clear();
      which.clear();
      windows.clear();
      for (std::size_t k = 0; k < n; ++k) {
        if (!at[k]) continue;
        const viewer::WindowOrigin origin{at[k]->column - t.ref_col, at[k]->row - t.ref_row};
        if (!block.bytes.empty()) {
          const std::int64_t column = origin.column - block.origin.column;
          const std::int64_t row = origin.row - block.origin.row;
          // The block was clipped to the raster, so a window that does not fit in it reaches over
          // the raster's edge and is skipped, just as the store would refuse it.
          if (column < 0 || row < 0 || column > block.width - t.width || row > block.height - t.height)
            continue;
          // The index of the window's first byte in the row-by-row block: row 2, column 5 in a
          // block 300 wide is 605.
          firsts.push_back(static_cast<std::size_t>(row * block.width + column));
        } else {
          const common::OrRefusal<std::vector<std::uint8_t>> window =
              store.Cut(m.image, origin, t.width, t.height);
          if (!window) continue;
          firsts.push_back(windows.size());
          windows.insert(windows.end(), window->begin(), window->end());
        }
        which.push_back(k);
      }
      // resize keeps values from the previous scale, so Correlate has to write every entry of r.
      r.resize(firsts.size());
      const MaskedCorrelation correlation(t.bytes, t.width, t.height,
                                          MaskedTemplateMean(t.bytes, t.width, t.height));
      if (!block.bytes.empty()) {
        correlation.Correlate(block.bytes, static_cast<std::size_t>(block.width), firsts, r);
      } else {
        // Windows cut singly are packed without gaps, so the step from one row to the next is the
        // template's width, not the block's.
        correlation.Correlate(windows, static_cast<std::size_t>(t.width), firsts, r);
      }
      for (std::size_t i = 0; i < which.size(); ++i) {
        if (!r[i]) continue;
        table.sums[s * n + which[i]] += *r[i];
        ++table.counts[s * n + which[i]];
      }
    }
  }
  return table;
}

std::optional<ClickMatch> BestMatch(const ScoreTable& table,
                                    std::span<const photogrammetry::XyzRecord> candidates) {
  const std::optional<BestSum> best = FindBestSum(table.sums, table.counts, table.candidates);
  // The table may have been made for more candidates than are passed here; such an index gives no
  // match instead of a read past the end.
  if (!best || best->candidate >= candidates.size()) return std::nullopt;
  const std::size_t e = best->scale * table.candidates + best->candidate;
  // Candidate and scale are handed out counting from 1. The last value is the mean correlation, so
  // a sum of 2.4 over 3 images gives 0.8; the count cannot be 0, as FindBestSum skips such
  // entries.
  return ClickMatch{candidates[best->candidate], static_cast<int>(best->candidate) + 1,
                    static_cast<int>(best->scale) + 1, table.sums[e], table.sums[e] / table.counts[e]};
}

std::optional<ClickMatch> MatchCandidates(const photogrammetry::ImageSet& images,
                                          const viewer::ImageStore& store,
                                          std::span<const MatchImage> selected,
                                          std::span<const photogrammetry::XyzRecord> candidates) {
  return BestMatch(ScoreCandidates(images, store, selected, candidates), candidates);
}

// Chooses by the sum, not the mean, so a candidate seen in more images has the advantage: 0.7 +
// 0.7 beats a single 0.9. The first entry with a count is taken whatever its sum, even a negative
// one; later ones must be strictly greater, so a tie keeps the smaller scale, then the earlier
// candidate.
std::optional<BestSum> FindBestSum(std::span<const double> sums, std::span<const int> counts,
                                   std::size_t candidates) {
  std::optional<BestSum> best;
  double best_sum = 0.0;
  for (std::size_t e = 0; e < sums.size() && e < counts.size() && candidates > 0; ++e) {
    if (counts[e] == 0 || (best && !(sums[e] > best_sum))) continue;
    // Reverses the table layout: with 46 candidates, entry 100 is scale 2, candidate 8, both
    // counted from 0.
    best = BestSum{e / candidates, e % candidates};
    best_sum = sums[e];
  }
  return best;
}

std::optional<std::vector<photogrammetry::XyzRecord>> CandidatesOnRay(const photogrammetry::ImageSet& images,
                                                                      int index, double Z0, double x,
                                                                      double y) {
  const auto slot = static_cast<std::size_t>(index);
  std::vector<photogrammetry::XyzRecord> candidates;
  for (const double Z : CandidateHeights(Z0)) {
    const std::optional<photogrammetry::XyRecord> xy =
        photogrammetry::MonoplotXY(images.ImageRecords[slot], images.RotationMatrices[slot], Z, x, y);
    // All or nothing: one height without a ground point discards the whole list, so a returned
    // list matches CandidateHeights entry for entry. The index must be a valid image, as it is not
    // checked here.
    if (!xy) return std::nullopt;
    candidates.push_back({xy->X, xy->Y, Z});
  }
  return candidates;
}

std::string MatchStatus(const std::string& species, double height, double r) {
  return species + " H: " + common::FormatPattern(height, "0.00 m") +
         " r = " + common::FormatPattern(r, "0.00");
}

overlay::DrawOps MatchMarkOps(const photogrammetry::ImageSet& images, const viewer::View& view,
                              const photogrammetry::XyzRecord& point) {
  constexpr photogrammetry::RgbColour kYellow{255, 255, 0};
  overlay::DrawOps ops;
  const int views = std::min<int>(images.ImageCount, photogrammetry::kMaxViews);
  for (int i = 0; i < views; ++i) {
    const std::optional<photogrammetry::XyRecord> at = ViewPositionOfGround(images, view, i, point);
    // A view without a position for the point gets no ops at all, not even the width and font
    // settings.
    if (!at) continue;
    ops.push_back(overlay::DrawOp::Width(i, 3));
    ops.push_back(overlay::DrawOp::Font(i, 8));
    ops.push_back(overlay::DrawOp::PointAt(i, at->X - 1.0, at->Y - 1.0, kYellow));
  }
  if (views > 0) ops.push_back(overlay::DrawOp::Width(0, 2));
  return ops;
}

}  // namespace quorv::treematch
