#pragma once

#include "laser/echo_overlays.h"

namespace quorv::laser {

// The laser commands' group of the session. Each laser command reads its own tile at its start
// and keeps nothing for the next, and nothing per image: the group holds only the memory the
// echo overlays are made in, used again by the next overlay.
struct State {
  EchoOverlayMemory echo_overlay_memory;
};

}  // namespace quorv::laser
