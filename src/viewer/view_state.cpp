/*
 * Closes the gap a removed image leaves by shifting four parallel arrays with the same index and
 * count, so entry i still describes one image in each.
 */
#include "viewer/view_state.h"

namespace quorv::viewer {

void RemoveImageEntry(View& view, int index, int image_count) {
  // The count still includes the image being removed: with 3 images, index 2 passes and 3 returns.
  if (index < 0 || index >= image_count) return;
  photogrammetry::RemovePerImageEntry(view.TileRecords, index, image_count);
  photogrammetry::RemovePerImageEntry(view.SavedTileRecords, index, image_count);
  photogrammetry::RemovePerImageEntry(view.SavedImageRecords, index, image_count);
  photogrammetry::RemovePerImageEntry(view.ImageKind, index, image_count);
  // Reset whichever image was clicked, because later numbers shift: after removing 1, a stored 2
  // would name the former image 3.
  view.LastImageClicked = -1;
}

}  // namespace quorv::viewer
