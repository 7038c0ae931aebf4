#pragma once

#include "products/ortho_image.h"
#include "products/ortho_index.h"

namespace quorv::products {

// What the orthoimage and ortho index commands keep from one run to the next: their last output
// and their working memory, so a run of the same size again touches no fresh memory. Nothing in
// it belongs to an image: a run fills what it reads.
struct OrthoMemory {
  OrthoImageMemory image;
  OrthoIndexMemory index;
};

}  // namespace quorv::products
