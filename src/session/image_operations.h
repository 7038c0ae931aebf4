#pragma once

#include <optional>

#include "session/session.h"

namespace quorv::common {
class TextItemReader;
}

namespace quorv::session {

// The operations that change the image set, and with it every per-image entry the groups keep
// (entry i belongs to the image in tile i). An image's entries move with it only through these;
// a group that keeps state per image adds it to each of them (image_operations.cpp names every
// group). The windows move their own per-image controls alongside.

// Adds the image whose header `reader` stands at, as photogrammetry::AppendImageFromHeader
// does: it is shown as an aerial image and starts without a crown width. Returns its index; no
// value, with nothing read, when the set is full. A header that fails to read throws
// common::InputError and changes nothing.
std::optional<int> AddImage(Session& session, common::TextItemReader& reader);

// Removes image `index`: the images after it move down one tile, each with every entry the
// groups keep for it; the last image clicked is forgotten, a crown width's waiting first point
// dropped and an open polygon on the removed tile closed. False, with nothing changed, for an
// index outside the set.
bool RemoveImage(Session& session, int index);

// Empties the set. Nothing measured on the old images goes on with new ones: the last image
// clicked is forgotten, an open polygon closed, the crown widths reset (with a waiting first
// point) and the 3D solution is no longer valid. The entries stay behind, stale.
void RemoveAllImages(Session& session);

// What clearing the observations of the tiles clears besides the windows' boxes: the last image
// clicked, and a crown width's waiting first point (its mark is gone from the tile).
void ClearObservations(Session& session);

}  // namespace quorv::session
