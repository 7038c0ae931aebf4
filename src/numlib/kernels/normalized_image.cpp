#include "kernels/normalized_image.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/file_reading.h"
#include "kernels/files.h"
#include "kernels/message.h"

namespace quorv::numlib {
namespace {

constexpr const char* kCaption = "Msgbox from withn quorvcalc.DLL";
// Output rows are computed and written in blocks of about this many bytes.
constexpr std::int64_t kBlockBytes = std::int64_t{4} << 20;

}  // namespace

int BytesPerPixel(const NormalizingGeometry& geometry) { return std::trunc(geometry.g[3]) >= 1.0 ? 3 : 1; }

void NormalizedRow(const NormalizingGeometry& geometry, std::span<const std::uint8_t> input,
                   std::int64_t in_width, std::int64_t in_height, std::int64_t r,
                   std::span<std::uint8_t> row) {
  const double g0 = geometry.g[0];
  const double g1 = geometry.g[1];
  const double s = geometry.g[2];
  const auto& m = geometry.m;
  const auto& a = geometry.a;
  const double f = geometry.f;
  const std::size_t bpp = static_cast<std::size_t>(BytesPerPixel(geometry));
  const std::size_t width = row.size() / bpp;
  // The cofactors of M applied to (X, Y, -f): numerators of u and v and their denominator.
  const double nu_x = m[4] * m[8] - m[5] * m[7], nu_y = m[5] * m[6] - m[3] * m[8],
               nu_f = m[4] * m[6] - m[3] * m[7];
  const double nv_x = m[2] * m[7] - m[1] * m[8], nv_y = m[0] * m[8] - m[2] * m[6],
               nv_f = m[0] * m[7] - m[1] * m[6];
  const double d_x = m[2] * m[4] - m[1] * m[5], d_y = m[0] * m[5] - m[2] * m[3],
               d_f = m[0] * m[4] - m[1] * m[3];
  // The half pixel goes on the y value itself, but on the column index in x.
  const double y = g1 - static_cast<double>(r) * s + s / 2;
  const double last_column = static_cast<double>(in_width - 1);
  const double last_row = static_cast<double>(in_height - 1);
  for (std::size_t c = 0; c < width; ++c) {
    const double x = g0 + (static_cast<double>(c) + 0.5) * s;
    const double nu = x * nu_x + y * nu_y + f * nu_f;
    const double nv = x * nv_x + y * nv_y + f * nv_f;
    const double d = x * d_x + y * d_y + f * d_f;
    const double u = f * nu / d;
    const double v = f * nv / d;
    const double q = a[0] * u + a[1] * v + a[2];
    const double t = a[3] * u + a[4] * v + a[5];
    std::uint8_t* const pixel = row.data() + c * bpp;
    // Tested in this order; a value that is not a number fails its test and counts as outside.
    if (!(q >= 0.0) || !(q <= last_column) || !(t >= 0.0) || !(t <= last_row)) {
      std::fill(pixel, pixel + bpp, std::uint8_t{0});
      continue;
    }
    const auto column = static_cast<std::int64_t>(q);
    const auto input_row = static_cast<std::int64_t>(last_row - t);
    const std::uint8_t* const from =
        input.data() + static_cast<std::size_t>((input_row * in_width + column)) * bpp;
    std::copy(from, from + bpp, pixel);
  }
}

double CreateNormalizedImage(const NormalizingGeometry& geometry, std::int32_t out_width,
                             std::int32_t out_height, std::int32_t in_width, std::int32_t in_height,
                             const char* input, const char* output) {
  const auto fail = [](const std::string& text) {
    ShowMessage(text, kCaption);
    return 0.0;
  };
  if (out_width < 0 || out_height < 0 || in_width < 0 || in_height < 0) {
    return fail("Normalized: image sizes must not be negative, \n");
  }
  const std::int64_t bpp = BytesPerPixel(geometry);
  const std::optional<std::filesystem::path> in_file = MapFileName(input);
  common::ReadOnlyFile in = in_file ? common::ReadOnlyFile::Open(*in_file) : common::ReadOnlyFile();
  if (!in.ok()) return fail("Normalized: Opening the RAW input file failed, \n");
  const std::uint64_t in_bytes = static_cast<std::uint64_t>(in_width) *
                                 static_cast<std::uint64_t>(in_height) * static_cast<std::uint64_t>(bpp);
  if (in.Size() < in_bytes) {
    return fail("Normalized: the RAW input file is shorter than " + IntText(in_width) + " x " +
                IntText(in_height) + " pixels, \n");
  }
  std::vector<std::uint8_t> image;
  try {
    image.resize(static_cast<std::size_t>(in_bytes));
  } catch (const std::bad_alloc&) {
    return fail("Normalized: Could not allocate enough memory, row: InImage 0 \n");
  }
  if (!in.ReadAt(image.data(), image.size(), 0))
    return fail("Normalized: Reading the RAW input file failed, \n");

  const std::optional<std::filesystem::path> out_file = MapFileName(output);
  std::optional<OutputFile> out = out_file ? OutputFile::Open(*out_file) : std::nullopt;
  if (!out) return fail("Opening the RAW output file failed\n");
  const std::int64_t row_bytes = std::int64_t{out_width} * bpp;
  const std::int64_t block_rows =
      std::max<std::int64_t>(1, kBlockBytes / std::max<std::int64_t>(row_bytes, 1));
  std::vector<std::uint8_t> block;
  try {
    block.resize(static_cast<std::size_t>(std::min<std::int64_t>(block_rows, out_height) * row_bytes));
  } catch (const std::bad_alloc&) {
    return fail("Normalized: Could not allocate memory: norm_row \n");
  }
  // The file holds the rows bottom first: file row j is output row outH - 1 - j.
  for (std::int64_t first = 0; first < out_height; first += block_rows) {
    const std::int64_t rows = std::min<std::int64_t>(block_rows, out_height - first);
    for (std::int64_t j = 0; j < rows; ++j) {
      const std::span<std::uint8_t> row(block.data() + j * row_bytes, static_cast<std::size_t>(row_bytes));
      NormalizedRow(geometry, image, in_width, in_height, out_height - 1 - (first + j), row);
    }
    if (!out->Append(
            std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(rows * row_bytes)))) {
      return fail("Normalized: Writing the RAW output file failed, \n");
    }
  }
  if (!out->Keep()) return fail("Normalized: Writing the RAW output file failed, \n");
  return 1.0;
}

}  // namespace quorv::numlib
