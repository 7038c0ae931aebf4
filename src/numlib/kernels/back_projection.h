#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// Back-projection of 3D points into a nine-band raster in image geometry, and regular 3D
// point grids written to text files.
namespace quorv::numlib {

inline constexpr std::size_t kRasterBands = 9;

// Where the raster lies in the image: its first column, the upward-counted image row of its
// first (top) row, and its size. Band b of cell (row r, column s) is element
// (r * columns + s) * 9 + b.
struct RasterWindow {
  std::size_t rows = 0;
  std::size_t columns = 0;
  double first_column = 0;
  double first_row_up = 0;
};

// The window of the four Doubles (rows, first column, first row counted upward, columns), the
// sizes cut toward zero; a size below 1 (or not a number) gives an empty raster. No value when
// a size is beyond 2^31 - 1 or the raster's bytes would not fit in memory addresses.
std::optional<RasterWindow> ReadRasterWindow(std::span<const double, 4> window);

// For each point p (X, Y, Z at 3p) writes into out[p] the raster value of `band` at the cell the
// point falls in, as a Single: the collinearity equations with eo = (omega, phi, kappa, X0, Y0,
// Z0, c) give the image-plane point (x, y), the affine io gives column = io0 x + io1 y + io2 and
// upward row = io3 x + io4 y + io5, and the cell is row floor(first_row_up - row + 0.5), column
// floor(column - first_column + 0.5). A point outside the raster, or in the plane of the
// projection centre parallel to the image plane, gets 0. `band` must be below 9 and `raster`
// hold rows * columns * 9 Doubles.
void BackProject(std::size_t band, std::span<const double, 6> io, std::span<const double, 7> eo,
                 const RasterWindow& window, std::span<const double> raster, std::span<const double> points,
                 std::span<float> out);

// A regular grid around a centre, turned about the vertical by `angle_degrees`.
struct PointGrid {
  double centre[3] = {0, 0, 0};
  double size[3] = {0, 0, 0};
  double step[3] = {0, 0, 0};
  double angle_degrees = 0;
};

// Writes the grid to `file` (created or emptied; no folder is made), one line "X,Y,Z" with three
// decimals, CR LF, for every offset: x outermost from -size/2 by repeated addition of the step
// while at most size/2, then y, then z innermost; X = Xc + dx cos a - dy sin a,
// Y = Yc + dy cos a + dx sin a, Z = Zc + dz, with a = degrees * 3.1415926 / 180. False when a
// step is not above 0, a size or step is not finite, an offset stops advancing, or the file
// cannot be created or written (then no file is left).
bool WritePointGrid(const std::filesystem::path& file, const PointGrid& grid);

}  // namespace quorv::numlib
