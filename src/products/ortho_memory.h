#pragma once

#include "products/ortho_image.h"

namespace quorv::products {

// What the orthoimage command keeps from one run to the next: its last output and its working
// memory, so a run of the same size again touches no fresh memory. Nothing in it belongs to an
// image: a run fills what it reads.
struct OrthoMemory {
  OrthoImageMemory image;
};

}  // namespace quorv::products
