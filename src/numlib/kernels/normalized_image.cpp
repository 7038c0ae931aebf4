#include "kernels/normalized_image.h"

#include <algorithm>
#include <cmath>
#include <memory>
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

// One output row's mapping: for the normalised x of a column, the input column is
// (qx x + q0) / (dx x + d0) and the upward input row (tx x + t0) / (dx x + d0). These fold the
// cofactors of M applied to (x, y, -f), u = f Nu / D, v = f Nv / D, and the affine into one
// quotient, so a pixel costs one division.
struct RowMap {
  double qx, q0, tx, t0, dx, d0;
};

RowMap MapRow(const NormalizingGeometry& geometry, std::int64_t r) {
  const auto& m = geometry.m;
  const auto& a = geometry.a;
  const double f = geometry.f;
  const double s = geometry.g[2];
  const double nu_x = m[4] * m[8] - m[5] * m[7], nu_y = m[5] * m[6] - m[3] * m[8],
               nu_f = m[4] * m[6] - m[3] * m[7];
  const double nv_x = m[2] * m[7] - m[1] * m[8], nv_y = m[0] * m[8] - m[2] * m[6],
               nv_f = m[0] * m[7] - m[1] * m[6];
  const double d_x = m[2] * m[4] - m[1] * m[5], d_y = m[0] * m[5] - m[2] * m[3],
               d_f = m[0] * m[4] - m[1] * m[3];
  // The half pixel goes on the y value itself, but on the column index in x.
  const double y = geometry.g[1] - static_cast<double>(r) * s + s / 2;
  const double nu_0 = y * nu_y + f * nu_f;
  const double nv_0 = y * nv_y + f * nv_f;
  const double d_0 = y * d_y + f * d_f;
  return {f * (a[0] * nu_x + a[1] * nv_x) + a[2] * d_x,
          f * (a[0] * nu_0 + a[1] * nv_0) + a[2] * d_0,
          f * (a[3] * nu_x + a[4] * nv_x) + a[5] * d_x,
          f * (a[3] * nu_0 + a[4] * nv_0) + a[5] * d_0,
          d_x,
          d_0};
}

template <std::size_t kBpp>
void SampleRow(const RowMap& map, const NormalizingGeometry& geometry, std::span<const std::uint8_t> input,
               std::int64_t in_width, std::int64_t in_height, std::span<std::uint8_t> row) {
  const double g0 = geometry.g[0];
  const double s = geometry.g[2];
  const double last_column = static_cast<double>(in_width - 1);
  const double last_row = static_cast<double>(in_height - 1);
  const std::size_t width = row.size() / kBpp;
  std::uint8_t* out = row.data();
  for (std::size_t c = 0; c < width; ++c, out += kBpp) {
    // The half pixel goes on the column index in x.
    const double x = g0 + (static_cast<double>(c) + 0.5) * s;
    const double inverse = 1.0 / (x * map.dx + map.d0);
    const double q = (x * map.qx + map.q0) * inverse;
    const double t = (x * map.tx + map.t0) * inverse;
    // Tested in this order; a value that is not a number fails its test and counts as outside.
    if (!(q >= 0.0) || !(q <= last_column) || !(t >= 0.0) || !(t <= last_row)) {
      for (std::size_t k = 0; k < kBpp; ++k) out[k] = 0;
      continue;
    }
    const auto column = static_cast<std::int64_t>(q);
    const auto input_row = static_cast<std::int64_t>(last_row - t);
    const std::uint8_t* const from =
        input.data() + static_cast<std::size_t>(input_row * in_width + column) * kBpp;
    for (std::size_t k = 0; k < kBpp; ++k) out[k] = from[k];
  }
}

}  // namespace

int BytesPerPixel(const NormalizingGeometry& geometry) { return std::trunc(geometry.g[3]) >= 1.0 ? 3 : 1; }

void NormalizedRow(const NormalizingGeometry& geometry, std::span<const std::uint8_t> input,
                   std::int64_t in_width, std::int64_t in_height, std::int64_t r,
                   std::span<std::uint8_t> row) {
  const RowMap map = MapRow(geometry, r);
  if (BytesPerPixel(geometry) == 3) {
    SampleRow<3>(map, geometry, input, in_width, in_height, row);
  } else {
    SampleRow<1>(map, geometry, input, in_width, in_height, row);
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
  // Not cleared first: the read fills it whole.
  std::unique_ptr<std::uint8_t[]> image;
  try {
    image.reset(new std::uint8_t[static_cast<std::size_t>(in_bytes)]);
  } catch (const std::bad_alloc&) {
    return fail("Normalized: Could not allocate enough memory, row: InImage 0 \n");
  }
  if (!in.ReadAt(image.get(), static_cast<std::size_t>(in_bytes), 0)) {
    return fail("Normalized: Reading the RAW input file failed, \n");
  }
  const std::span<const std::uint8_t> pixels(image.get(), static_cast<std::size_t>(in_bytes));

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
      NormalizedRow(geometry, pixels, in_width, in_height, out_height - 1 - (first + j), row);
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
