/*
 * Makes resized copies of one image's template and keeps them on disk as pairs of header and
 * raster. ScaleTemplate drives the computation: it checks the template and every target size,
 * smooths the pixels once into a padded copy, and resamples each scale straight from that copy, so
 * rounding does not build up from scale to scale. Writing, reading and removing share only the
 * scale number s, counted from 1, which picks the file names and the vector position s - 1. No
 * state is held between calls.
 */
#include "treematch/scaled_templates.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/conversions.h"
#include "common/paths.h"
#include "common/record_files.h"

namespace quorv::treematch {
namespace {

int Scaled(int value, double scale) { return static_cast<int>(common::RoundHalfEven(value * scale)); }

}  // namespace

// At |x| = h the result is already 0, and h = 0 gives 0 without reaching the division. With h = 1
// the weight is simply 1 - |x|.
double GetTentWeight(double x, double h) { return std::fabs(x) < h ? (1.0 - std::fabs(x) / h) / h : 0.0; }

std::array<ScaledSize, kScaleCount> SizeTable(const TemplateRaster& source) {
  std::array<ScaledSize, kScaleCount> sizes{};
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    sizes[s] = {Scaled(source.width, kScales[s]), Scaled(source.height, kScales[s]),
                Scaled(source.ref_col, kScales[s]), Scaled(source.ref_row, kScales[s])};
  }
  return sizes;
}

std::vector<std::uint8_t> SmoothedPadded(const TemplateRaster& source) {
  const int w = source.width;
  const int h = source.height;
  // ResampleTemplate derives the same row stride from w, so the padding has to change in both
  // places together.
  const int pw = w + 4;
  std::vector<std::uint8_t> P(static_cast<std::size_t>(pw) * static_cast<std::size_t>(h + 4), 0);
  const auto at = [pw](int c, int r) {
    return static_cast<std::size_t>(c) + static_cast<std::size_t>(pw) * static_cast<std::size_t>(r);
  };
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) P[at(c, r)] = source.bytes[static_cast<std::size_t>(c + w * r)];
  }
  // Smoothing reads from this copy because P is overwritten in place; otherwise pixels already
  // smoothed would leak into their neighbours.
  const std::vector<std::uint8_t> copy = P;
  static constexpr int kWeight[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  // With a width or height below 3 there are no inner pixels, and the template stays unsmoothed.
  for (int c = 1; c <= w - 2; ++c) {
    for (int r = 1; r <= h - 2; ++r) {
      double sum = 0.0;
      for (int a = -1; a <= 1; ++a) {
        for (int b = -1; b <= 1; ++b) sum += copy[at(c + a, r + b)] * (kWeight[a + 1][b + 1] / 16.0);
      }
      // The weights add up to 1, so the sum stays within 0 to 255 and fits the byte. A lone 160
      // among zeros becomes 40, its side neighbours 20 and its diagonal ones 10.
      P[at(c, r)] = static_cast<std::uint8_t>(common::RoundHalfEven(sum));
    }
  }
  return P;
}

TemplateRaster ResampleTemplate(int s, int w, int h, const std::array<ScaledSize, kScaleCount>& sizes,
                                std::span<const std::uint8_t> P) {
  const ScaledSize& size = sizes[static_cast<std::size_t>(s - 1)];
  TemplateRaster out{size.width, size.height, size.ref_col, size.ref_row, {}};
  out.bytes.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0);
  // Both output sides must be at least 2, or this divides by zero; ScaleTemplate checks that
  // beforehand. Ten columns at scale 0.5 give five, so the step is 9 / 4 = 2.25 and the last
  // column lands on 4 * 2.25 = 9.
  const double step_x = static_cast<double>(w - 1) / (size.width - 1);
  const double step_y = static_cast<double>(h - 1) / (size.height - 1);
  const int pw = w + 4;
  for (int r = size.height - 1; r >= 0; --r) {
    const double ys = r * step_y;
    const int iy = static_cast<int>(std::floor(ys));
    const double fy = ys - iy;
    for (int c = 0; c < size.width; ++c) {
      const double xs = c * step_x;
      const int ix = static_cast<int>(std::floor(xs));
      const double fx = xs - ix;
      double sum = 0.0;
      for (int ky = 0; ky <= 1; ++ky) {
        for (int kx = 0; kx <= 1; ++kx) {
          // The weights are 1 - fx and fx across, and likewise down: xs = 2.25 takes 0.75 of
          // column 2 and 0.25 of column 3. At the last source column, kx = 1 reads the zero
          // padding with weight 0, which keeps the read inside P.
          sum += P[static_cast<std::size_t>(ix + kx) +
                   static_cast<std::size_t>(pw) * static_cast<std::size_t>(iy + ky)] *
                 GetTentWeight(ky - fy, 1.0) * GetTentWeight(fx - kx, 1.0);
        }
      }
      out.bytes[static_cast<std::size_t>(c + size.width * r)] =
          static_cast<std::uint8_t>(common::RoundHalfEven(sum));
    }
  }
  return out;
}

common::OrRefusal<std::vector<TemplateRaster>> ScaleTemplate(int image, const TemplateRaster& source) {
  const std::string name = "image " + std::to_string(image);
  // An empty template is refused here too, since no reference pixel can lie below a width or
  // height of 0.
  if (source.ref_col < 0 || source.ref_col >= source.width || source.ref_row < 0 ||
      source.ref_row >= source.height) {
    return common::Refusal{"The reference pixel of " + name + " lies outside its template."};
  }
  const std::array<ScaledSize, kScaleCount> sizes = SizeTable(source);
  // All sizes are checked before any pixel work. The smallest scale decides: a side of 3 gives
  // 1.2, hence 1, and is refused, while 4 gives 1.6, hence 2, and passes.
  for (int s = 1; s <= kScaleCount; ++s) {
    const ScaledSize& size = sizes[static_cast<std::size_t>(s - 1)];
    if (size.width < 2 || size.height < 2) {
      return common::Refusal{"Scale " + std::to_string(s) + " of " + name + " would be " +
                             std::to_string(size.width) + " x " + std::to_string(size.height) +
                             " pixels: the template is too small to resize."};
    }
  }
  const std::vector<std::uint8_t> P = SmoothedPadded(source);
  std::vector<TemplateRaster> scales;
  for (int s = 1; s <= kScaleCount; ++s)
    scales.push_back(ResampleTemplate(s, source.width, source.height, sizes, P));
  return scales;
}

bool WriteScaledTemplates(int image, const std::vector<TemplateRaster>& scales) {
  std::vector<std::string> paths;
  std::vector<std::string> headers;
  for (std::size_t k = 0; k < scales.size(); ++k) {
    // The position in the vector alone decides the scale number in the file names, so the order
    // from ScaleTemplate must be kept.
    const int s = static_cast<int>(k) + 1;
    paths.push_back(ScaledTemplateHeaderPath(image, s));
    paths.push_back(ScaledTemplateRasterPath(image, s));
    headers.push_back(ScaledTemplateHeaderText(scales[k]));
  }
  std::vector<common::PendingFile> files;
  for (std::size_t k = 0; k < scales.size(); ++k) {
    files.push_back({paths[2 * k], headers[k]});
    // The length is passed explicitly because raster bytes may be zero, which would otherwise end
    // the string early.
    files.push_back({paths[2 * k + 1], std::string(reinterpret_cast<const char*>(scales[k].bytes.data()),
                                                   scales[k].bytes.size())});
  }
  // Folders come first, and if they cannot be made no file is touched. RewriteFiles gives back
  // something only on failure, hence the negation.
  return MakeFoldersOf(files) && !common::RewriteFiles(files);
}

void RemoveScaledTemplates(int image) {
  for (int s = 1; s <= kScaleCount; ++s) {
    RemoveTemplate(ScaledTemplateHeaderPath(image, s), ScaledTemplateRasterPath(image, s));
  }
}

common::OrRefusal<std::vector<TemplateRaster>> ReadScaledTemplates(int image) {
  std::vector<TemplateRaster> scales;
  for (int s = 1; s <= kScaleCount; ++s) {
    common::OrRefusal<TemplateRaster> one =
        ReadTemplate(ScaledTemplateHeaderPath(image, s), ScaledTemplateRasterPath(image, s));
    // The first refusal ends the reading and drops the scales read so far, so a caller gets the
    // full set or none.
    if (!one) return one.refusal();
    scales.push_back(std::move(one).value());
  }
  return scales;
}

bool ScaledTemplateHeadersExist(int image) {
  for (int s = 1; s <= kScaleCount; ++s) {
    const std::optional<std::filesystem::path> file = common::TryMapPath(ScaledTemplateHeaderPath(image, s));
    std::error_code ec;
    // A path that cannot be mapped counts as a missing file, and the error code makes a file
    // system error yield false instead of an exception. Rasters are not looked at, so reading may
    // still be refused after a true result.
    if (!file || !std::filesystem::is_regular_file(*file, ec)) return false;
  }
  return true;
}

}  // namespace quorv::treematch
