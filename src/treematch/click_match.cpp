#include "treematch/click_match.h"

#include <algorithm>
#include <cmath>

#include "common/conversions.h"
#include "common/number_format.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"

namespace quorv::treematch {
namespace {

// The scales of the click mode.
constexpr std::size_t kMatchScales = 11;
// The largest block of a raster read at once for one image's windows (a click's windows lie
// within a few hundred pixels of each other).
constexpr std::int64_t kMaxBlockPixels = 4'000'000;

}  // namespace

std::vector<double> CandidateHeights(double Z0) {
  std::vector<double> heights;
  for (double Z = Z0 - 4.5; Z <= Z0 + 4.5; Z += 0.2) heights.push_back(Z);
  return heights;
}

TemplateCorrelation LibraryCorrelation(calc::CalcLibrary& library) {
  return [&library](std::span<const std::uint8_t> templ, std::span<const std::uint8_t> window, double mean,
                    int w, int h) -> std::optional<double> {
    double r = 0.0;
    double m = mean;
    std::int32_t w32 = w;
    std::int32_t h32 = h;
    const double status = library.CcorB(const_cast<std::uint8_t*>(templ.data()),
                                        const_cast<std::uint8_t*>(window.data()), &r, &m, &w32, &h32);
    if (status == 0.0) return std::nullopt;
    return r;
  };
}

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

std::optional<ClickMatch> MatchCandidates(const photogrammetry::ImageSet& images,
                                          const viewer::ImageStore& store,
                                          std::span<const MatchImage> selected,
                                          std::span<const photogrammetry::XyzRecord> candidates,
                                          const TemplateMean& mean, const TemplateCorrelation& correlate) {
  const std::size_t n = candidates.size();
  // Sums and counts by (scale, candidate).
  std::vector<double> sums(n * kMatchScales, 0.0);
  std::vector<int> counts(sums.size(), 0);
  std::vector<std::uint8_t> window;
  std::string why;
  for (const MatchImage& m : selected) {
    const auto slot = static_cast<std::size_t>(m.image);
    const photogrammetry::ImageRecord& image = images.ImageRecords[slot];
    const photogrammetry::RotationMatrix& rotation = images.RotationMatrices[slot];
    // The raw origin of each candidate's projection, rounded once.
    std::vector<std::optional<viewer::WindowOrigin>> at(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::optional<photogrammetry::XyRecord> px =
          photogrammetry::ProjectToPixel(image, rotation, candidates[k].X, candidates[k].Y, candidates[k].Z);
      if (!px) continue;
      const double col = common::RoundHalfEven(px->X - image.ColumnOffset);
      const double row = common::RoundHalfEven((image.FullHeight - 1 - px->Y) - image.RowOffset);
      if (!std::isfinite(col) || !std::isfinite(row) || std::fabs(col) > 1e15 || std::fabs(row) > 1e15)
        continue;
      at[k] = viewer::WindowOrigin{static_cast<std::int64_t>(col), static_cast<std::int64_t>(row)};
    }
    // One block of the raster that holds every window of the image, cut once; a window of a
    // block that cannot be cut whole (it reaches outside the raster) is cut on its own.
    const std::size_t scales = std::min(m.scales.size(), kMatchScales);
    std::optional<viewer::WindowOrigin> low;
    viewer::WindowOrigin high;
    for (std::size_t s = 0; s < scales; ++s) {
      const TemplateRaster& t = m.scales[s];
      for (std::size_t k = 0; k < n; ++k) {
        if (!at[k]) continue;
        const std::int64_t c0 = at[k]->column - t.ref_col;
        const std::int64_t r0 = at[k]->row - t.ref_row;
        if (!low) {
          low = viewer::WindowOrigin{c0, r0};
          high = viewer::WindowOrigin{c0 + t.width, r0 + t.height};
        }
        low->column = std::min(low->column, c0);
        low->row = std::min(low->row, r0);
        high.column = std::max(high.column, c0 + t.width);
        high.row = std::max(high.row, r0 + t.height);
      }
    }
    std::vector<std::uint8_t> block;
    std::int64_t block_width = 0;
    if (low) {
      block_width = high.column - low->column;
      const std::int64_t block_height = high.row - low->row;
      if (block_width * block_height > kMaxBlockPixels ||
          !store.Cut(m.image, *low, static_cast<int>(block_width), static_cast<int>(block_height), block,
                     why)) {
        block.clear();
      }
    }
    for (std::size_t s = 0; s < scales; ++s) {
      const TemplateRaster& t = m.scales[s];
      const double template_mean = mean(t.bytes, t.width, t.height);
      window.resize(t.bytes.size());
      for (std::size_t k = 0; k < n; ++k) {
        if (!at[k]) continue;
        const viewer::WindowOrigin origin{at[k]->column - t.ref_col, at[k]->row - t.ref_row};
        if (!block.empty()) {
          for (int r = 0; r < t.height; ++r) {
            const auto from = static_cast<std::size_t>((origin.row - low->row + r) * block_width +
                                                       (origin.column - low->column));
            std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(from), t.width,
                        window.begin() + static_cast<std::ptrdiff_t>(r) * t.width);
          }
        } else if (!store.Cut(m.image, origin, t.width, t.height, window, why)) {
          continue;
        }
        const std::optional<double> r = correlate(t.bytes, window, template_mean, t.width, t.height);
        if (!r) continue;
        sums[s * n + k] += *r;
        ++counts[s * n + k];
      }
    }
  }
  const std::optional<BestSum> best = FindBestSum(sums, counts, n);
  if (!best) return std::nullopt;
  const std::size_t e = best->scale * n + best->candidate;
  return ClickMatch{candidates[best->candidate], static_cast<int>(best->candidate) + 1,
                    static_cast<int>(best->scale) + 1, sums[e], sums[e] / counts[e]};
}

std::optional<BestSum> FindBestSum(std::span<const double> sums, std::span<const int> counts,
                                   std::size_t candidates) {
  std::optional<BestSum> best;
  double best_sum = 0.0;
  for (std::size_t e = 0; e < sums.size() && e < counts.size() && candidates > 0; ++e) {
    if (counts[e] == 0 || (best && !(sums[e] > best_sum))) continue;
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
    if (!xy) return std::nullopt;
    candidates.push_back({xy->X, xy->Y, Z});
  }
  return candidates;
}

std::string MatchStatus(const std::string& species, double height, double r) {
  return species + " H: " + common::FormatPattern(height, "0.00 m") +
         " r = " + common::FormatPattern(r, "0.00");
}

overlay::DrawOps MatchMarkOps(const photogrammetry::ImageSet& images, std::span<const TilePlacement> tiles,
                              const photogrammetry::XyzRecord& point) {
  constexpr photogrammetry::RgbColour kYellow{255, 255, 0};
  overlay::DrawOps ops;
  for (std::size_t j = 0; j < tiles.size(); ++j) {
    const int tile = static_cast<int>(j);
    const std::optional<photogrammetry::XyRecord> px = photogrammetry::ProjectToPixel(
        images.ImageRecords[j], images.RotationMatrices[j], point.X, point.Y, point.Z);
    if (!px) continue;
    const photogrammetry::XyRecord at =
        overlay::TilePositionOfPixel(tiles[j].tile, tiles[j].image, px->X, px->Y);
    ops.push_back(overlay::DrawOp::Width(tile, 3));
    ops.push_back(overlay::DrawOp::Font(tile, 8));
    ops.push_back(overlay::DrawOp::PointAt(tile, at.X - 1.0, at.Y - 1.0, kYellow));
  }
  if (!tiles.empty()) ops.push_back(overlay::DrawOp::Width(0, 2));
  return ops;
}

}  // namespace quorv::treematch
