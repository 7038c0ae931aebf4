/*
 * Keeps the correlation coefficients of all slots in one interleaved array, with a record per slot
 * of the image, orientation and patch behind them. Fill checks its arguments before changing
 * anything, allocates the array on first use and writes the cells before the slot record; At reads
 * through the same Position formula.
 */
#include "treematch/corr_store.h"

namespace quorv::treematch {

// The values go in by position and are all doubles, so their order must follow SlotOrientation's
// fields exactly.
SlotOrientation OrientationOf(const photogrammetry::ImageRecord& image) {
  return {image.CameraConstant, image.A1,  image.A2,    image.A0, image.B1, image.B2, image.B0,
          image.Omega,          image.Phi, image.Kappa, image.X0, image.Y0, image.Z0};
}

double CorrStore::At(int slot, int column, int row) const {
  if (!Allocated() || slot < 0 || slot >= kSlots || column < 0 || column >= kSide || row < 0 ||
      row >= kSide) {
    return 0.0;
  }
  return cells_[Position(slot, column, row)];
}

bool CorrStore::Fill(int slot, const photogrammetry::ImageRecord& image, int width, int height,
                     std::span<const double> coefficients, double column_offset, double row_offset) {
  if (slot < 0 || slot >= kSlots || width < 1 || width > kSide || height < 1 || height > kSide) return false;
  if (coefficients.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return false;
  if (!Allocated()) cells_.assign(kCellCount, 0.0);
  // The whole slot is cleared because a smaller patch would otherwise leave an earlier fill's
  // cells beyond its edges.
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) cells_[Position(slot, column, row)] = 0.0;
  }
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      cells_[Position(slot, column, row)] =
          coefficients[static_cast<std::size_t>(column) +
                       static_cast<std::size_t>(width) * static_cast<std::size_t>(row)];
    }
  }
  ++generation_;
  slots_[static_cast<std::size_t>(slot)] = {true,  image.ImageId, OrientationOf(image), generation_,
                                            width, height,        column_offset,        row_offset};
  return true;
}

}  // namespace quorv::treematch
