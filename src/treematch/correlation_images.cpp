/*
 * Builds the correlation image of one photograph around the plot centre, writes it to files and
 * enters it in the view. ComputeCorrelationImage derives a patch size from the ground resolution,
 * cuts the patch through the image store, correlates it with the image's template in the library
 * and returns the outcome as a CorrelationImage. WriteCorrelationFiles and EnterCorrelationView
 * both work from that result, so it has to be computed first; the latter updates the coefficient
 * store and the view's records.
 */
#include "treematch/correlation_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "common/bmp.h"
#include "common/conversions.h"
#include "common/number_format.h"
#include "common/record_files.h"
#include "photogrammetry/camera_model.h"

namespace quorv::treematch {
namespace {

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string CorrelationPatchHeaderPath(int image) {
  return "c:\\data\\ccor_ima" + std::to_string(image) + ".img";
}
std::string CorrelationPatchRasterPath(int image) {
  return "c:\\data\\ccor_ima" + std::to_string(image) + ".raw";
}
std::string CorrelationRawPath(int image) { return "c:\\data\\corimage" + std::to_string(image) + ".raw"; }
std::string CorrelationBmpPath(int image) { return "c:\\data\\rkuva" + std::to_string(image) + ".bmp"; }

// Rounds up to a multiple of 100 plus one, so the side is odd and has a middle pixel: 250 gives 1
// + 100 * (348 / 100) = 301, and 101 stays 101. Above 10001 the value passes unrounded.
std::int64_t PatchSide(std::int64_t n) {
  if (n <= 1) return 1;
  if (n > 10001) return n;
  return 1 + 100 * ((n - 1 + 99) / 100);
}

// Maps -1 to 0, 0 to 128 and 0.5 to 192; 1 would give 256 and is held at 255. A NaN passes through
// the clamp, since its comparisons are false, and then becomes the neutral 128.
std::uint8_t CorrelationByte(double rho) {
  const double v = std::clamp((rho + 1.0) * 128.0, 0.0, 255.0);
  return static_cast<std::uint8_t>(common::RoundHalfEven(std::isnan(v) ? 128.0 : v));
}

std::vector<std::uint8_t> GreyBmpBytes(int width, int height, std::span<const std::uint8_t> pixels) {
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  const std::size_t h = static_cast<std::size_t>(std::max(height, 0));
  // An empty result means too few pixels; a width or height of zero still yields the header bytes.
  if (pixels.size() < w * h) return {};
  const std::size_t stride = common::BmpRowBytes(w);
  std::vector<std::uint8_t> out(common::kGreyBmpHeaderBytes + stride * h, 0);
  // A positive height: the rows are stored bottom row first.
  const auto header = common::GreyBmp8Header(static_cast<std::uint32_t>(out.size()),
                                             static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  std::copy(header.begin(), header.end(), out.begin());
  // The first row stored is the last pixel row. BMP rows are padded to four bytes, so a width of 5
  // takes a stride of 8, and the padding stays 0 from the initial fill.
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t row = h - 1 - y;
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row * w), w,
                out.begin() + static_cast<std::ptrdiff_t>(common::kGreyBmpHeaderBytes + y * stride));
  }
  return out;
}

bool WriteGreyBmp(int width, int height, std::span<const std::uint8_t> pixels, std::string_view path) {
  const std::vector<std::uint8_t> bytes = GreyBmpBytes(width, height, pixels);
  if (bytes.empty()) return false;
  const std::array<common::PendingFile, 1> files{{{path, std::string(AsText(bytes))}}};
  return MakeFoldersOf(files) && !common::RewriteFiles(files);
}

common::OrRefusal<CorrelationImage> ComputeCorrelationImage(int i, const photogrammetry::ImageSet& images,
                                                            const viewer::ImageStore& store,
                                                            const PlotCentreRecord& centre,
                                                            double patch_extent, calc::CalcLibrary& library) {
  const std::string name = "Image " + std::to_string(i);
  const auto slot = static_cast<std::size_t>(i);
  const photogrammetry::ImageRecord& image = images.ImageRecords[slot];

  // Pixel size (image-plane metres) and ground sample distance at the plot centre.
  const double det = image.A1 * image.B2 - image.A2 * image.B1;
  if (!(det != 0.0) || !std::isfinite(det)) {
    return common::Refusal{name + ": its affine transformation is singular."};
  }
  // The determinant is the number of pixels per unit of image-plane area, so its inverse root is a
  // pixel's side: 1e10 gives 0.00001 m. With the camera 2000 m above the plot centre and a
  // constant of 0.1 m, the ground distance is 0.2 m.
  const double pixel = std::sqrt(1.0 / std::fabs(det));
  const double gsd = (image.Z0 - centre.Z) * pixel / image.CameraConstant;
  if (!(gsd > 0.0) || !std::isfinite(gsd)) {
    return common::Refusal{name + ": its ground sample distance at the plot centre is not positive."};
  }
  // An extent of 50 m at 0.2 m gives 250 pixels, hence a side of 301. Huge values are capped
  // before the cast to an integer, and the check below then refuses them.
  const double wanted = common::RoundHalfEven(patch_extent / gsd);
  const std::int64_t side = wanted > 1e9 ? static_cast<std::int64_t>(1e9)
                                         : PatchSide(static_cast<std::int64_t>(std::max(wanted, 0.0)));
  if (side > CorrStore::kSide) {
    return common::Refusal{"There's a problem defining the size of the corr-image-patch: " +
                           std::to_string(i)};
  }

  // The patch window about the plot centre, moved inside the raw raster.
  const std::optional<photogrammetry::XyRecord> px =
      photogrammetry::ProjectToPixel(image, images.RotationMatrices[slot], centre.X, centre.Y, centre.Z);
  const std::optional<viewer::RasterSize> raster = viewer::WholeRasterSize(image.RawWidth, image.RawHeight);
  if (!px || !raster) {
    return common::Refusal{name + ": the plot centre has no pixel in it."};
  }
  const double centre_col = common::RoundHalfEven(px->X - image.ColumnOffset);
  // Y counts rows up from the bottom of the full image; subtracting the rows below the raw raster
  // makes it relative to that raster. With FullHeight 1000, RawHeight 400 and RowOffset 100 there
  // are 500 such rows, so Y 700 becomes 200, which is row 199 from the top.
  const double centre_row_up =
      common::RoundHalfEven(px->Y - ((image.FullHeight - 1) - (image.RawHeight - 1 + image.RowOffset)));
  const auto clamp32 = [](double v) { return static_cast<std::int32_t>(std::clamp(v, -2e9, 2e9)); };
  const viewer::PanWindowResult window =
      viewer::ComputePanWindow(*raster, clamp32(centre_col), clamp32((image.RawHeight - 1) - centre_row_up),
                               static_cast<std::int32_t>(side), static_cast<std::int32_t>(side));
  CorrelationImage result;
  result.image = i;
  result.window = window.window;
  result.window_too_large = window.too_large;
  // Taken from the window returned, which need not have the side asked for; the store's limit is
  // therefore checked again.
  result.width = window.window.last_column - window.window.first_column + 1;
  result.height = window.window.last_row - window.window.first_row + 1;
  if (result.width > CorrStore::kSide || result.height > CorrStore::kSide) {
    return common::Refusal{"There's a problem defining the size of the corr-image-patch: " +
                           std::to_string(i)};
  }
  common::OrRefusal<std::vector<std::uint8_t>> patch =
      store.Cut(i, {window.window.first_column, window.window.first_row}, result.width, result.height);
  if (!patch) return common::Refusal{name + ": its patch cannot be read: " + patch.reason()};
  result.patch = std::move(patch).value();
  const common::OrRefusal<TemplateRaster> templ = ReadTemplate(TemplateHeaderPath(i), TemplateRasterPath(i));
  if (!templ) return common::Refusal{name + " has no template: " + templ.reason()};
  const TemplateRaster& t = *templ;

  result.coefficients.assign(result.patch.size(), 0.0);
  const double status = library.Corima(result.patch.data(), result.width, result.height, t.bytes.data(),
                                       t.width, t.height, t.ref_col, t.ref_row, result.coefficients.data());
  result.flat = status == -1.0;
  result.bytes.reserve(result.coefficients.size());
  for (const double rho : result.coefficients) result.bytes.push_back(CorrelationByte(rho));

  photogrammetry::ImageRecord& saved = result.saved_record;
  saved = image;
  saved.RawWidth = result.width;
  saved.RawHeight = result.height;
  saved.RawImagePath = CorrelationPatchRasterPath(i);
  saved.ColourFlag = 0;
  saved.DefaultCentreColumn = 1;
  saved.DefaultCentreRow = 1;
  // The window is counted in the raw raster, so adding that raster's own offset gives the position
  // in the full image: 100 plus a first column of 250 is 350.
  saved.ColumnOffset = image.ColumnOffset + window.window.first_column;
  saved.RowOffset = image.RowOffset + window.window.first_row;
  return result;
}

std::optional<common::Refusal> WriteCorrelationFiles(const CorrelationImage& image) {
  const int i = image.image;
  const std::string header = common::PrintLine().Number(image.width).str() + "\r\n" +
                             common::PrintLine().Number(image.height).str() + "\r\n";
  const std::vector<std::uint8_t> bmp = GreyBmpBytes(image.width, image.height, image.bytes);
  const std::string patch_raster = CorrelationPatchRasterPath(i);
  const std::string patch_header = CorrelationPatchHeaderPath(i);
  const std::string raw = CorrelationRawPath(i);
  const std::string bmp_path = CorrelationBmpPath(i);
  const std::array<common::PendingFile, 4> files{{{patch_raster, std::string(AsText(image.patch))},
                                                  {patch_header, header},
                                                  {raw, std::string(AsText(image.bytes))},
                                                  {bmp_path, std::string(AsText(bmp))}}};
  // k is the position in `files`, so the array's order decides which path a refusal names.
  const auto cannot_write = [&](std::size_t k) {
    return common::Refusal{std::string(files[k].program_path) + " cannot be written."};
  };
  // Checked before anything is written, so a bitmap that cannot be built leaves all four files as
  // they were.
  if (bmp.empty()) return cannot_write(3);
  if (!MakeFoldersOf(files)) return cannot_write(0);
  if (const std::optional<std::size_t> failed = common::RewriteFiles(files)) return cannot_write(*failed);
  return std::nullopt;
}

void EnterCorrelationView(State& state, viewer::View& view, const photogrammetry::ImageRecord& source,
                          const CorrelationImage& image) {
  const auto slot = static_cast<std::size_t>(image.image);
  // `source` supplies the ImageId and orientation kept with the slot, so they can later be
  // compared with the image's current ones.
  state.corr_store.Fill(image.image, source, image.width, image.height, image.coefficients,
                        image.saved_record.ColumnOffset, image.saved_record.RowOffset);
  // The tile origin is relative to the raw raster, unlike the full-image offsets given to the
  // store.
  view.TileRecords[slot].FirstColumn = image.window.first_column;
  view.TileRecords[slot].FirstRow = image.window.first_row;
  view.SavedImageRecords[slot] = image.saved_record;
  view.SavedTileRecords[slot] = overlay::TileRecord{0, 0, 0, 0, 1.0, 1.0};
  view.ImageKind[slot] = photogrammetry::kCorrelationImageKind;
}

}  // namespace quorv::treematch
