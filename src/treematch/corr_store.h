#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "photogrammetry/image_record.h"

namespace quorv::treematch {

// The orientation an image had when its correlation slot was computed.
struct SlotOrientation {
  double CameraConstant = 0.0;
  double A1 = 0.0;
  double A2 = 0.0;
  double A0 = 0.0;
  double B1 = 0.0;
  double B2 = 0.0;
  double B0 = 0.0;
  double Omega = 0.0;
  double Phi = 0.0;
  double Kappa = 0.0;
  double X0 = 0.0;
  double Y0 = 0.0;
  double Z0 = 0.0;
  bool operator==(const SlotOrientation&) const = default;
};

SlotOrientation OrientationOf(const photogrammetry::ImageRecord& image);

// What one slot of the store holds: which image it was computed for, the size of its patch and
// where the patch lies in the full image, and the generation of the fill (every fill of any slot
// takes the next number, so a later step can tell which slots came from which run).
struct CorrSlot {
  bool Filled = false;
  std::int32_t ImageId = 0;
  SlotOrientation Orientation;
  std::uint64_t Generation = 0;
  int Width = 0;   // patch columns 0 .. Width - 1
  int Height = 0;  // patch rows 0 .. Height - 1, from the top
  // Full-image column of patch column 0, and full-image row (counted from the top) of patch
  // row 0.
  double ColumnOffset = 0.0;
  double RowOffset = 0.0;
};

// The correlation images of up to nine images: per slot (the image's index in the set) a raster
// of kSide x kSide coefficients. Cell (slot s, column c, row r) lies at s + 9 c + 9 kSide r, the
// layout the back-projection reads. The cells are allocated on first use (about 104 MB) and
// kept; a slot that was never filled reads 0 everywhere.
class CorrStore {
 public:
  static constexpr int kSlots = photogrammetry::kMaxViews;
  static constexpr int kSide = 1201;
  static constexpr std::size_t kCellCount =
      static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(kSide) * static_cast<std::size_t>(kSide);

  static constexpr std::size_t Position(int slot, int column, int row) {
    return static_cast<std::size_t>(slot) +
           static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(column) +
           static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(kSide) * static_cast<std::size_t>(row);
  }

  bool Allocated() const { return !cells_.empty(); }
  // 0 for a cell outside the store or before the first fill.
  double At(int slot, int column, int row) const;
  // All cells in their layout; empty before the first fill.
  std::span<const double> Cells() const { return cells_; }
  const CorrSlot& Slot(int slot) const { return slots_.at(static_cast<std::size_t>(slot)); }
  // The generation the last fill took (0 before any).
  std::uint64_t LastGeneration() const { return generation_; }

  // Clears the slot, then stores the width x height coefficients of `coefficients` (column
  // index fastest, top row first) from cell (0, 0) and records the image and patch. Refuses
  // (false, nothing changed) a slot outside 0 .. 8, a side outside 1 .. kSide or a coefficient
  // count other than width * height.
  bool Fill(int slot, const photogrammetry::ImageRecord& image, int width, int height,
            std::span<const double> coefficients, double column_offset, double row_offset);

 private:
  std::vector<double> cells_;
  std::array<CorrSlot, kSlots> slots_{};
  std::uint64_t generation_ = 0;
};

}  // namespace quorv::treematch
