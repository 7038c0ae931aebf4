/*
 * Projects object points into an image raster to pick up one band's value per point, and writes
 * rotated point grids as text. ReadRasterWindow turns four doubles into checked raster dimensions,
 * which BackProject uses to reject positions outside the window and to index the raster.
 * WritePointGrid works independently of both and produces lines of three comma-separated
 * coordinates.
 */
#include "kernels/back_projection.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "kernels/files.h"

namespace quorv::numlib {
namespace {

// Fractions are cut off, so 2.9 gives 2. Anything below 1, and NaN through the negated test, gives
// an empty size of 0, while a value beyond the 32-bit range gives no result.
std::optional<std::size_t> RasterSize(double value) {
  const double whole = std::trunc(value);
  if (!(whole >= 1.0)) return std::size_t{0};
  if (whole > 2147483647.0) return std::nullopt;
  return static_cast<std::size_t>(whole);
}

// The whole-number cell of a position, when it lies in 0 .. count - 1.
std::optional<std::size_t> Cell(double position, std::size_t count) {
  // Rounds to the nearest cell, halves upward: 2.5 gives 3 and -0.5 gives 0. The range is tested
  // before the cast because converting a negative, too large or NaN value to an integer is
  // undefined.
  const double cell = std::floor(position + 0.5);
  if (!(cell >= 0.0 && cell < static_cast<double>(count))) return std::nullopt;
  return static_cast<std::size_t>(cell);
}

void AppendFixed3(std::string& line, double value) {
  // The largest double takes 309 digits before the point, so with sign, point and three decimals
  // it fits.
  char text[400];
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  line.append(text, written.ptr);
}

}  // namespace

std::optional<RasterWindow> ReadRasterWindow(std::span<const double, 4> window) {
  const std::optional<std::size_t> rows = RasterSize(window[0]);
  const std::optional<std::size_t> columns = RasterSize(window[3]);
  if (!rows || !columns) return std::nullopt;
  // Bounds the cell count so that the raster's size in bytes cannot wrap; zero columns skip the
  // division below.
  constexpr std::size_t kMaxCells = std::numeric_limits<std::size_t>::max() / (kRasterBands * sizeof(double));
  if (*columns != 0 && *rows > kMaxCells / *columns) return std::nullopt;
  return RasterWindow{*rows, *columns, window[1], window[2]};
}

void BackProject(std::size_t band, std::span<const double, 6> io, std::span<const double, 7> eo,
                 const RasterWindow& window, std::span<const double> raster, std::span<const double> points,
                 std::span<float> out) {
  const double so = std::sin(eo[0]), co = std::cos(eo[0]);
  const double sp = std::sin(eo[1]), cp = std::cos(eo[1]);
  const double sk = std::sin(eo[2]), ck = std::cos(eo[2]);
  const double r11 = cp * ck, r12 = -cp * sk, r13 = sp;
  const double r21 = co * sk + so * sp * ck, r22 = co * ck - so * sp * sk, r23 = -so * cp;
  const double r31 = so * sk - co * sp * ck, r32 = so * ck + co * sp * sk, r33 = co * cp;
  const double x0 = eo[3], y0 = eo[4], z0 = eo[5], c = eo[6];
  for (std::size_t p = 0; p < out.size(); ++p) {
    // The length of out sets the number of points, so points must hold three values for each;
    // neither this nor the raster's length is checked here.
    const double dx = points[3 * p] - x0, dy = points[3 * p + 1] - y0, dz = points[3 * p + 2] - z0;
    const double n = r13 * dx + r23 * dy + r33 * dz;
    float value = 0.0F;
    if (n != 0.0) {
      const double x = -c * (r11 * dx + r21 * dy + r31 * dz) / n;
      const double y = -c * (r12 * dx + r22 * dy + r32 * dz) / n;
      // Rows count downward while the image's y grows upward, hence the subtraction: with
      // first_row_up 30 and a transformed y of 10, the row is 20.
      const std::optional<std::size_t> row =
          Cell(window.first_row_up - (io[3] * x + io[4] * y + io[5]), window.rows);
      const std::optional<std::size_t> column =
          Cell((io[0] * x + io[1] * y + io[2]) - window.first_column, window.columns);
      if (row && column) {
        // The bands of one cell lie side by side, so band must be below kRasterBands.
        value = static_cast<float>(raster[(*row * window.columns + *column) * kRasterBands + band]);
      }
    }
    out[p] = value;
  }
}

bool WritePointGrid(const std::filesystem::path& file, const PointGrid& grid) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(grid.step[axis] > 0.0) || !std::isfinite(grid.step[axis]) || !std::isfinite(grid.size[axis])) {
      return false;
    }
  }
  constexpr double kDegree = 3.1415926 / 180.0;
  const double angle = grid.angle_degrees * kDegree;
  const double s = std::sin(angle), k = std::cos(angle);
  std::optional<OutputFile> out = OutputFile::Open(file);
  if (!out) return false;
  // Both ends are included: size 10 with step 2.5 gives -5, -2.5, 0, 2.5 and 5. Size 0 gives one
  // offset, a negative size none.
  std::string text;
  // The offsets advance by repeated addition; one that no longer changes would never end.
  for (double dx = -grid.size[0] / 2; dx <= grid.size[0] / 2; dx += grid.step[0]) {
    // For example, -1e17 + 1 rounds back to -1e17.
    if (dx + grid.step[0] == dx) return false;
    for (double dy = -grid.size[1] / 2; dy <= grid.size[1] / 2; dy += grid.step[1]) {
      if (dy + grid.step[1] == dy) return false;
      for (double dz = -grid.size[2] / 2; dz <= grid.size[2] / 2; dz += grid.step[2]) {
        if (dz + grid.step[2] == dz) return false;
        // Rotates the offset counterclockwise about the vertical axis through the centre: at 90
        // degrees, offset (1, 0) becomes (0, 1).
        AppendFixed3(text, grid.centre[0] + dx * k - dy * s);
        text += ',';
        AppendFixed3(text, grid.centre[1] + dy * k + dx * s);
        text += ',';
        AppendFixed3(text, grid.centre[2] + dz);
        text += "\r\n";
        // Flushing at 65536 bytes keeps memory bounded for large grids; the remainder is appended
        // after the loops.
        if (text.size() >= 1 << 16) {
          if (!out->Append(text)) return false;
          text.clear();
        }
      }
    }
  }
  // A destroyed file that was not kept is removed, so no failure leaves a file behind.
  return out->Append(text) && out->Keep();
}

}  // namespace quorv::numlib
