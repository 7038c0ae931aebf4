#include "products/ortho_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "products/ortho_block.h"
#include "products/ortho_source.h"
#include "products/product_items.h"

namespace quorv::products {
namespace {

// Steps beyond this pass over every row and column after the first anyway.
constexpr double kMaxStep = 1 << 30;

// The ground point on the plane of raw pixel (column, row from the top); no value when the
// pixel has no ray or its ray does not meet the plane.
std::optional<photogrammetry::XyRecord> PlanePoint(const photogrammetry::ImageRecord& image,
                                                   const photogrammetry::RotationMatrix& rotation,
                                                   double column, double row) {
  const photogrammetry::XyRecord full = FullImagePosition(image, column, row);
  const std::optional<photogrammetry::XyRecord> xy =
      photogrammetry::ApplyImageAffine(image, photogrammetry::AffineMode::PixelToCamera, full.X, full.Y);
  if (!xy) return std::nullopt;
  return photogrammetry::MonoplotXY(image, rotation, kPlaneHeight, xy->X, xy->Y);
}

// Samples worked on side by side: kLanes doubles, and their bits.
constexpr int kLanes = 4;
using Pair = double __attribute__((vector_size(8 * kLanes)));
using PairBits = std::int64_t __attribute__((vector_size(8 * kLanes)));
using Quad = float __attribute__((vector_size(4 * kLanes)));

// std::rint of every lane, as it works in the default rounding mode: halves to even, whole and
// non-finite values as they are, the sign of a value that rounds to zero kept. Below 2^52 the
// sum with 2^52 rounds to a whole number and the difference is exact.
[[gnu::always_inline]] inline void Rint(const Pair& value, Pair& whole) {
  constexpr double kTwo52 = 4503599627370496.0;
  constexpr std::int64_t kSign = std::numeric_limits<std::int64_t>::min();
  const auto bits = __builtin_bit_cast(PairBits, value);
  const PairBits sign = bits & kSign;
  const auto magnitude = __builtin_bit_cast(Pair, bits & ~kSign);
  const Pair rounded = (magnitude + kTwo52) - kTwo52;
  const PairBits small = magnitude < kTwo52;
  whole =
      __builtin_bit_cast(Pair, ((__builtin_bit_cast(PairBits, rounded) | sign) & small) | (bits & ~small));
}

// The correctly rounded square root of every lane, as std::sqrt gives it.
[[gnu::always_inline]] inline void Sqrt(const Pair& value, Pair& root) {
#if defined(__SSE2__)
  for (int k = 0; k < kLanes; k += 2) {
    const __m128d half = _mm_sqrt_pd(_mm_set_pd(value[k + 1], value[k]));
    root[k] = _mm_cvtsd_f64(half);
    root[k + 1] = _mm_cvtsd_f64(_mm_unpackhi_pd(half, half));
  }
#else
  for (int k = 0; k < kLanes; ++k) root[k] = std::sqrt(value[k]);
#endif
}

// The sampling of one image onto the plane, term for term as PlanePoint, RoundHalfEven and the
// distance to the projection centre work it out (the same operations in the same order, so the
// same bits), with what stays the same over the image or a sampled row worked out once.
class PlaneSampler {
 public:
  PlaneSampler(const photogrammetry::ImageRecord& image, const IndexGrid& grid, double pixel_size)
      : image_(image), xs_(grid.Xs), ys_(grid.Ys), half_(pixel_size / 2.0), pixel_size_(pixel_size) {
    const photogrammetry::RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(image);
    const auto r = [&rotation](int row, int col) {
      return photogrammetry::RotationElement(rotation, row, col);
    };
    r11_ = r(1, 1), r12_ = r(1, 2), r21_ = r(2, 1), r22_ = r(2, 2), r31_ = r(3, 1), r32_ = r(3, 2);
    c_r13_ = image.CameraConstant * r(1, 3);
    c_r23_ = image.CameraConstant * r(2, 3);
    c_r33_ = image.CameraConstant * r(3, 3);
    det_ = image.A1 * image.B2 - image.A2 * image.B1;
    plane_dz_ = kPlaneHeight - image.Z0;
    int exponent = 0;
    power_of_two_ = std::frexp(pixel_size, &exponent) == 0.5 && std::isnormal(1.0 / pixel_size);
    inverse_ = 1.0 / pixel_size;
    const std::array<std::pair<Pair*, double>, 23> terms{{{&lanes_.column_offset, image.ColumnOffset},
                                                          {&lanes_.a0, image.A0},
                                                          {&lanes_.b1, image.B1},
                                                          {&lanes_.b2, image.B2},
                                                          {&lanes_.det, det_},
                                                          {&lanes_.r11, r11_},
                                                          {&lanes_.r12, r12_},
                                                          {&lanes_.r21, r21_},
                                                          {&lanes_.r22, r22_},
                                                          {&lanes_.r31, r31_},
                                                          {&lanes_.r32, r32_},
                                                          {&lanes_.c_r13, c_r13_},
                                                          {&lanes_.c_r23, c_r23_},
                                                          {&lanes_.c_r33, c_r33_},
                                                          {&lanes_.x0, image.X0},
                                                          {&lanes_.y0, image.Y0},
                                                          {&lanes_.plane_dz, plane_dz_},
                                                          {&lanes_.plane_dz_squared, plane_dz_ * plane_dz_},
                                                          {&lanes_.xs, xs_},
                                                          {&lanes_.ys, ys_},
                                                          {&lanes_.half, half_},
                                                          {&lanes_.inverse, inverse_},
                                                          {&lanes_.pixel_size, pixel_size_}}};
    for (const auto& [lanes, value] : terms) {
      for (int k = 0; k < kLanes; ++k) (*lanes)[k] = value;
    }
  }

  // No sample of the image meets the plane: the affine is singular.
  bool Singular() const { return det_ == 0.0; }
  // Division by the pixel size is multiplication by its inverse, exactly.
  bool PowerOfTwo() const { return power_of_two_; }

  // What the raw row `raw_row` (from the top) gives every sample of it.
  struct Row {
    double a2_dv = 0.0;
    double a1_dv = 0.0;
  };
  Row RowAt(double raw_row) const {
    const double dv = ((image_.FullHeight - 1.0) - (raw_row + image_.RowOffset)) - image_.B0;
    return {image_.A2 * dv, image_.A1 * dv};
  }

  // kLanes samples of a row, worked out side by side: lane k of each value belongs to the
  // sample in raw column `column[k]`. Everything up to the cell and the distance is worked out
  // on the lanes at once, the tests too, so that only the taken samples meet a branch.
  struct Samples {
    unsigned taken = 0;  // bit k: sample k meets the plane within the grid
    Pair i;              // its cell, whole numbers
    Pair j;
    Pair cell;      // j * columns + i, exact
    Quad distance;  // to the projection centre
  };
  template <bool kPowerOfTwo>
  [[gnu::always_inline]] Samples Sample(const Row& row, const Pair& column, double last_column,
                                        double last_row, double columns) const {
    const Lanes& l = lanes_;
    const Pair du = (column + l.column_offset) - l.a0;
    const Pair x = (l.b2 * du - row.a2_dv) / l.det;
    const Pair y = (row.a1_dv - l.b1 * du) / l.det;
    const Pair ray_x = l.r11 * x + l.r12 * y - l.c_r13;
    const Pair ray_y = l.r21 * x + l.r22 * y - l.c_r23;
    const Pair ray_z = l.r31 * x + l.r32 * y - l.c_r33;
    const Pair X = l.x0 + l.plane_dz * ray_x / ray_z;
    const Pair Y = l.y0 + l.plane_dz * ray_y / ray_z;
    Samples samples;
    if constexpr (kPowerOfTwo) {
      Rint((X - l.xs - l.half) * l.inverse, samples.i);
      Rint((Y - l.ys - l.half) * l.inverse, samples.j);
    } else {
      Rint((X - l.xs - l.half) / l.pixel_size, samples.i);
      Rint((Y - l.ys - l.half) / l.pixel_size, samples.j);
    }
    const Pair dx = X - l.x0;
    const Pair dy = Y - l.y0;
    const Pair squared = dy * dy + dx * dx + l.plane_dz_squared;
    // A lane is taken when its ray meets the plane at a finite point and its cell lies in the
    // grid. The bounds of the cell tell both: a value that is not finite (x or y, a ray along
    // the plane, X or Y) leaves every value worked out from it infinite or not a number, and
    // the comparisons fail for those.
    const PairBits taken =
        (samples.i >= 0.0) & (samples.i <= last_column) & (samples.j >= 0.0) & (samples.j <= last_row);
    for (int k = 0; k < kLanes; ++k) samples.taken |= static_cast<unsigned>(taken[k] & 1) << k;
    samples.cell = samples.j * columns + samples.i;
    Pair root;
    Sqrt(squared, root);
    samples.distance = __builtin_convertvector(root, Quad);
    return samples;
  }

 private:
  const photogrammetry::ImageRecord& image_;
  double xs_;
  double ys_;
  double half_;
  double pixel_size_;
  double r11_, r12_, r21_, r22_, r31_, r32_;
  double c_r13_, c_r23_, c_r33_;
  double det_;
  double plane_dz_;
  bool power_of_two_ = false;
  double inverse_ = 1.0;
  // The terms of the sampling in every lane, so that the lanes' arithmetic takes them from
  // memory as they stand. plane_dz_squared is plane_dz * plane_dz, as the distance works it out.
  struct Lanes {
    Pair column_offset, a0, b1, b2, det;
    Pair r11, r12, r21, r22, r31, r32, c_r13, c_r23, c_r33;
    Pair x0, y0, plane_dz, plane_dz_squared;
    Pair xs, ys, half, inverse, pixel_size;
  } lanes_;
};

// The bits of the start distance: a cell's distance is kept as its bits exclusive-or these, so
// zeroed memory holds the start distance in every cell.
constexpr std::uint32_t kStartBits = std::bit_cast<std::uint32_t>(kIndexStartDistance);

// Memory taken zeroed, with huge pages asked for: samples land across the whole grid.
std::uint32_t* ZeroedCells(std::size_t cells) {
  auto* bits =
      static_cast<std::uint32_t*>(std::calloc(std::max<std::size_t>(cells, 1), sizeof(std::uint32_t)));
  if (bits == nullptr) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(bits);
  const std::uintptr_t page = 4096;
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + cells * sizeof(std::uint32_t)) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  return bits;
}

// Where the samples of a run go: the cells' distances, the output and the span of each output
// row the samples reached.
struct IndexCells {
  std::uint32_t* distances = nullptr;
  OrthoRaster* raster = nullptr;
  std::vector<std::pair<std::size_t, std::size_t>>* reached = nullptr;
  OrthoSize size;
};

// A whole number held in a double, within the range of cells and columns, as an index.
[[gnu::always_inline]] inline std::size_t Index(double whole) {
  return static_cast<std::size_t>(static_cast<std::int64_t>(whole));
}

// Lane n of `samples` (from raw pixel `from`) takes its cell when its centre is nearer than the
// cell's kept one. Without a branch: whether it is nearer follows no pattern the processor can
// foretell, so the cell, its pixel and the row's span are written either way, with their own
// values where the sample is not nearer. The span takes in every cell a sample falls in: a cell
// it did not take is one an earlier sample took, or one that stays black.
[[gnu::always_inline]] inline void TakeSample(const IndexCells& cells, std::uint8_t* pixels,
                                              std::size_t bytes, const PlaneSampler::Samples& samples, int n,
                                              const std::uint8_t* from) {
  const float d = samples.distance[n];
  const std::size_t cell = Index(samples.cell[n]);
  std::uint32_t& kept = cells.distances[cell];
  const std::uint32_t kept_bits = kept;
  const bool nearer = d < std::bit_cast<float>(kept_bits ^ kStartBits);
  kept = nearer ? std::bit_cast<std::uint32_t>(d) ^ kStartBits : kept_bits;
  std::uint8_t* to = pixels + cell * bytes;
  if (bytes == 3) {
    const std::uint8_t red = to[0], green = to[1], blue = to[2];
    to[0] = nearer ? from[0] : red;
    to[1] = nearer ? from[1] : green;
    to[2] = nearer ? from[2] : blue;
  } else {
    const std::uint8_t grey = to[0];
    to[0] = nearer ? from[0] : grey;
  }
  const std::size_t i = Index(samples.i[n]);
  auto& [first, last] = (*cells.reached)[Index(samples.j[n])];
  first = std::min(first, i);
  last = std::max(last, i);
}

// The samples of one row, kLanes at a time: each sample whose centre is nearer than the cell's
// kept one takes the cell, in column order.
template <bool kPowerOfTwo>
[[gnu::always_inline]] inline void SampleRowAs(const PlaneSampler& sampler, const IndexCells& cells,
                                               std::int64_t raw_row, std::int64_t width, std::int64_t step,
                                               const std::uint8_t* row) {
  const auto bytes = static_cast<std::size_t>(cells.raster->BytesPerPixel());
  std::uint8_t* const pixels = cells.raster->Pixel(0, 0);
  const double last_column = cells.size.columns - 1;
  const double last_row = cells.size.rows - 1;
  const double columns = cells.size.columns;
  const PlaneSampler::Row terms = sampler.RowAt(static_cast<double>(raw_row));
  const auto pixel_step = static_cast<std::size_t>(step) * bytes;
  constexpr unsigned kEvery = (1u << kLanes) - 1;
  // The raw columns of the lanes, whole numbers (exact as doubles).
  Pair at;
  for (int n = 0; n < kLanes; ++n) at[n] = static_cast<double>(n * step);
  const auto group_step = static_cast<double>(kLanes * step);
  std::int64_t cc = 0;
  // Whole groups, every lane within the row; mostly every lane is taken.
  for (; cc + (kLanes - 1) * step <= width - 1; cc += kLanes * step, at += group_step) {
    const PlaneSampler::Samples samples =
        sampler.Sample<kPowerOfTwo>(terms, at, last_column, last_row, columns);
    const std::uint8_t* from = row + static_cast<std::size_t>(cc) * bytes;
    if (samples.taken == kEvery) {
#pragma GCC unroll 8
      for (int n = 0; n < kLanes; ++n) {
        TakeSample(cells, pixels, bytes, samples, n, from + static_cast<std::size_t>(n) * pixel_step);
      }
      continue;
    }
    for (unsigned taken = samples.taken; taken != 0; taken &= taken - 1) {
      const int n = __builtin_ctz(taken);
      TakeSample(cells, pixels, bytes, samples, n, from + static_cast<std::size_t>(n) * pixel_step);
    }
  }
  // The last lanes of the row, fewer than kLanes.
  if (cc <= width - 1) {
    const PlaneSampler::Samples samples =
        sampler.Sample<kPowerOfTwo>(terms, at, last_column, last_row, columns);
    const auto lanes = static_cast<int>((width - 1 - cc) / step + 1);
    const std::uint8_t* from = row + static_cast<std::size_t>(cc) * bytes;
    for (unsigned taken = samples.taken & ((1u << lanes) - 1); taken != 0; taken &= taken - 1) {
      const int n = __builtin_ctz(taken);
      TakeSample(cells, pixels, bytes, samples, n, from + static_cast<std::size_t>(n) * pixel_step);
    }
  }
}

// The same, built twice: for any processor of the family, and for one with AVX2, where the
// lanes are worked on at once. The results are the same bits: AVX2 brings no fused
// multiply-add, and each lane is rounded as a lone double is.
__attribute__((target_clones("avx2", "default"))) void SampleRow(const PlaneSampler& sampler,
                                                                 const IndexCells& cells,
                                                                 std::int64_t raw_row, std::int64_t width,
                                                                 std::int64_t step, const std::uint8_t* row) {
  if (sampler.PowerOfTwo()) {
    SampleRowAs<true>(sampler, cells, raw_row, width, step, row);
  } else {
    SampleRowAs<false>(sampler, cells, raw_row, width, step, row);
  }
}

}  // namespace

std::string IndexCameraTable() { return "c:\\data\\Cam_Data_j_" + std::string(kIndexDataSet) + ".csv"; }

std::vector<photogrammetry::ImageRecord> ReadIndexImages(
    std::span<const photogrammetry::CameraRecord> table) {
  std::vector<photogrammetry::ImageRecord> images;
  images.reserve(table.size());
  for (const photogrammetry::CameraRecord& camera : table) {
    common::TextItemReader reader = common::TextItemReader::FromFile(common::MapPath(camera.HeaderPath));
    images.push_back(photogrammetry::ReadImageHeader(reader));
  }
  return images;
}

common::OrRefusal<IndexGrid> IndexGridOf(std::span<const photogrammetry::ImageRecord> images) {
  if (images.empty()) return common::Refusal{"The camera table " + IndexCameraTable() + " lists no images"};
  double x_min = std::numeric_limits<double>::infinity();
  double y_min = x_min;
  double x_max = -x_min;
  double y_max = -x_min;
  for (const photogrammetry::ImageRecord& image : images) {
    const photogrammetry::RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(image);
    const double w = common::RoundHalfEven(image.RawWidth - 1.0);
    const double h = common::RoundHalfEven(image.RawHeight - 1.0);
    // (column, upward row) = (0, 0), (0, H), (W, H), (W, 0): as raw rows from the top.
    const std::array<std::pair<double, double>, 4> corners{{{0.0, h}, {0.0, 0.0}, {w, 0.0}, {w, h}}};
    for (const auto& [column, row] : corners) {
      const std::optional<photogrammetry::XyRecord> ground = PlanePoint(image, rotation, column, row);
      if (!ground || !std::isfinite(ground->X) || !std::isfinite(ground->Y)) continue;
      x_min = std::min(x_min, ground->X);
      x_max = std::max(x_max, ground->X);
      y_min = std::min(y_min, ground->Y);
      y_max = std::max(y_max, ground->Y);
    }
  }
  if (!(x_min <= x_max && y_min <= y_max)) {
    return common::Refusal{"No image of " + IndexCameraTable() + " reaches the 160 m plane"};
  }
  IndexGrid grid;
  grid.Xs = std::floor(x_min / kIndexGrid) * kIndexGrid;
  grid.Ys = std::floor(y_min / kIndexGrid) * kIndexGrid;
  grid.Xext = std::ceil((x_max - grid.Xs) / kIndexGrid) * kIndexGrid + kIndexMargin;
  grid.Yext = std::ceil((y_max - grid.Ys) / kIndexGrid) * kIndexGrid + kIndexMargin;
  return grid;
}

std::optional<bool> ParseIndexMode(std::string_view answer) {
  const std::optional<double> value = common::ParseNumber(answer);
  if (value == 1.0) return true;
  if (value == 0.0) return false;
  return std::nullopt;
}

common::OrRefusal<int> SamplingStep(int index, const photogrammetry::ImageRecord& image, double pixel_size) {
  if (image.CameraConstant == 0.0)
    return common::Refusal{ImageLabel(index + 1, image.ImageId) + " has a camera constant of 0"};
  if (image.Z0 == kPlaneHeight) {
    return common::Refusal{ImageLabel(index + 1, image.ImageId) +
                           " was taken from the height of the 160 m plane"};
  }
  const double g = (1.0 / std::fabs(image.A1)) * (image.Z0 - kPlaneHeight) / image.CameraConstant;
  const double step = common::RoundHalfEven(pixel_size / g - 3.0);
  if (!(step >= 1.0)) return 1;
  return static_cast<int>(std::min(step, kMaxStep));
}

std::string IndexFileName(OrthoSize size, const IndexGrid& grid, double pixel_size) {
  return "C:\\temp\\" + std::string(kIndexDataSet) + "_" + std::to_string(size.columns) + "_" +
         std::to_string(size.rows) + "_" + common::FormatGeneral(grid.Xs) + "_" +
         common::FormatGeneral(grid.Ys) + "_" + common::FormatGeneral(grid.Xext) + "_" +
         common::FormatGeneral(grid.Yext) + "_" + common::FormatGeneral(pixel_size) + ".raw";
}

std::string IndexProgress(int image_number, double row, double raw_height) {
  return "Image: " + std::to_string(image_number) + " " +
         common::FormatPattern(row / raw_height * 100.0, "0.00") + " %";
}

void OrthoIndexMemory::Free::operator()(std::uint32_t* bits) const { std::free(bits); }

common::OrRefusal<const OrthoRaster*> MakeOrthoIndex(std::span<const photogrammetry::ImageRecord> images,
                                                     const IndexGrid& grid, double pixel_size, bool colour,
                                                     const common::Progress& progress,
                                                     OrthoIndexMemory& memory) {
  const common::OrRefusal<OrthoSize> size = OrthoSizeOf(IndexArea(grid, pixel_size));
  if (!size) return size.refusal();
  SourcePixels source(images);
  std::vector<int> steps;
  for (std::size_t k = 0; k < images.size(); ++k) {
    const int index = static_cast<int>(k);
    if (images[k].ColourFlag != (colour ? 1 : 0)) {
      return common::Refusal{ColourMismatchText(index + 1, images[k].ImageId, images[k].ColourFlag, colour)};
    }
    const common::OrRefusal<int> step = SamplingStep(index, images[k], pixel_size);
    if (!step) return step.refusal();
    steps.push_back(*step);
    if (std::optional<common::Refusal> refused = source.Open(index, colour)) return *refused;
  }
  const int bytes_per_pixel = colour ? 3 : 1;
  const auto columns = static_cast<std::size_t>(size->columns);
  const auto rows = static_cast<std::size_t>(size->rows);
  if (memory.raster.Size() == *size && memory.raster.BytesPerPixel() == bytes_per_pixel) {
    // Back to black and the start distance where the last run reached, and nowhere else.
    for (std::size_t j = 0; j < rows; ++j) {
      const auto [first, last] = memory.reached[j];
      if (first > last) continue;
      std::memset(&memory.distances[j * columns + first], 0, (last - first + 1) * sizeof(std::uint32_t));
      std::memset(memory.raster.Pixel(static_cast<int>(first), static_cast<int>(j)), 0,
                  (last - first + 1) * static_cast<std::size_t>(bytes_per_pixel));
    }
  } else {
    memory = {};
    common::OrRefusal<OrthoRaster> made = OrthoRaster::Allocate(*size, bytes_per_pixel);
    if (!made) return made.refusal();
    memory.distances.reset(ZeroedCells(columns * rows));
    if (memory.distances == nullptr) {
      return common::Refusal{"Not enough memory for the distances of " + std::to_string(size->columns) +
                             " x " + std::to_string(size->rows) + " cells"};
    }
    memory.raster = std::move(*made);
  }
  memory.reached.assign(rows, {columns, 0});
  const IndexCells cells{memory.distances.get(), &memory.raster, &memory.reached, *size};
  for (std::size_t k = 0; k < images.size(); ++k) {
    const photogrammetry::ImageRecord& image = images[k];
    const PlaneSampler sampler(image, grid, pixel_size);
    const auto width = static_cast<std::int64_t>(image.RawWidth);
    const auto height = static_cast<std::int64_t>(image.RawHeight);
    const std::int64_t step = steps[k];
    for (std::int64_t r = 0; r <= height - 1; r += step) {
      // The text is made only for a window that shows it.
      if (progress.status) {
        progress.Status(IndexProgress(static_cast<int>(k) + 1, static_cast<double>(r), image.RawHeight));
      }
      progress.LetEventsThrough();
      const std::int64_t raw_row = (height - 1) - r;
      const std::span<const std::uint8_t> row = source.ReadOnce(static_cast<int>(k), raw_row);
      if (!sampler.Singular()) SampleRow(sampler, cells, raw_row, width, step, row.data());
    }
  }
  return &memory.raster;
}

common::OrRefusal<OrthoRaster> MakeOrthoIndex(std::span<const photogrammetry::ImageRecord> images,
                                              const IndexGrid& grid, double pixel_size, bool colour,
                                              const common::Progress& progress) {
  OrthoIndexMemory memory;
  const common::OrRefusal<const OrthoRaster*> made =
      MakeOrthoIndex(images, grid, pixel_size, colour, progress, memory);
  if (!made) return made.refusal();
  return std::move(memory.raster);
}

}  // namespace quorv::products
