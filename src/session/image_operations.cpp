#include "session/image_operations.h"

#include "common/text_items.h"
#include "photogrammetry/crown_width.h"
#include "photogrammetry/image_set.h"
#include "viewer/click_modes.h"
#include "viewer/view_state.h"

namespace quorv::session {

std::optional<int> AddImage(Session& session, common::TextItemReader& reader) {
  const std::optional<int> added =
      photogrammetry::AppendImageFromHeader(session.images, reader, session.view.ImageKind);
  if (added) photogrammetry::ClearCrownWidthEntry(session.modes.crown_widths, *added);
  return added;
}

bool RemoveImage(Session& session, int index) {
  const int count = session.images.ImageCount;
  if (index < 0 || index >= count) return false;
  // Every group of the Session, named once: a group that joins it stops the build here until
  // it is named. One that keeps state per image removes this image's entry below, and takes
  // its part in AddImage, RemoveAllImages and ClearObservations.
  auto& [DataDirectory, options, images, solution, records, view, modes, height_models, tin_models,
         surface_match, stereo, map, ortho, random, tree_match, laser] = session;
  photogrammetry::RemoveImage(images, index);
  viewer::RemoveImageEntry(view, index, count);
  viewer::RemoveImageEntry(modes, index, count);
  // Nothing per image: DataDirectory, options, solution, records, height_models, tin_models,
  // surface_match, stereo, map, ortho, random, laser. tree_match keeps its templates and correlation slots by
  // image index, as their files are kept; each slot names the image it was computed for.
  return true;
}

void RemoveAllImages(Session& session) {
  photogrammetry::RemoveAllImages(session.images);
  session.view.LastImageClicked = -1;
  session.modes.polygon = viewer::PolygonState{};
  photogrammetry::ResetCrownWidthRecord(session.modes.crown_widths);
  session.solution.SolutionValid = false;
}

void ClearObservations(Session& session) {
  session.view.LastImageClicked = -1;
  photogrammetry::DropFirstPoint(session.modes.crown_widths);
}

}  // namespace quorv::session
