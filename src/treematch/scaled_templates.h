#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/refusal.h"
#include "treematch/template_files.h"

namespace quorv::treematch {

// The templates of the click mode: each image's template smoothed once and resampled to eleven
// scales, so trees of other sizes than the captured one can be matched.

inline constexpr int kScaleCount = 11;
// Scale s (1 .. 11) is kScales[s - 1]; scale 9 is the template itself.
inline constexpr std::array<double, kScaleCount> kScales = {0.4,  0.5, 0.6, 0.7, 0.75, 0.8,
                                                            0.85, 0.9, 1.0, 1.1, 1.2};

// The triangular kernel of half-width h: (1 - |x| / h) / h inside, 0 outside.
double GetTentWeight(double x, double h);

// Width, height and reference pixel of one scale: each value of the template times the scale,
// to the nearest whole number.
struct ScaledSize {
  int width = 0;
  int height = 0;
  int ref_col = 0;
  int ref_row = 0;
  friend bool operator==(const ScaledSize&, const ScaledSize&) = default;
};
std::array<ScaledSize, kScaleCount> SizeTable(const TemplateRaster& source);

// The template padded with four zero columns on the right and four zero rows below
// ((w + 4) x (h + 4), column index fastest), its inner pixels smoothed with the 3 x 3 kernel
// [1 2 1; 2 4 2; 1 2 1] / 16 from the unsmoothed values; the outermost rows and columns stay.
std::vector<std::uint8_t> SmoothedPadded(const TemplateRaster& source);

// Scale s (1 .. 11) of the smoothed, padded template P of a w x h source: bilinear
// interpolation whose first and last output columns (rows) fall on the first and last source
// columns (rows), with the reference pixel of the size table.
TemplateRaster ResampleTemplate(int s, int w, int h, const std::array<ScaledSize, kScaleCount>& sizes,
                                std::span<const std::uint8_t> P);

// All eleven scales of a template (scale s at s - 1), or refused: a reference pixel outside the
// template, or a scale whose side falls below 2 ("Scale <s> of image <i> ...").
common::OrRefusal<std::vector<TemplateRaster>> ScaleTemplate(int image, const TemplateRaster& source);

// Writes the eleven pairs of an image all or nothing; false (none written) when any fails.
bool WriteScaledTemplates(int image, const std::vector<TemplateRaster>& scales);
// Removes the eleven pairs of an image.
void RemoveScaledTemplates(int image);

// The eleven scaled templates of an image, or refused as ReadTemplate refuses the first missing
// or malformed pair.
common::OrRefusal<std::vector<TemplateRaster>> ReadScaledTemplates(int image);

// True when the headers of all eleven scales of the image exist.
bool ScaledTemplateHeadersExist(int image);

}  // namespace quorv::treematch
