// Drawing steps of the cores carried out on the tiles.
#include <array>

#include "overlay/draw_op.h"
#include "ui/shell/drawing_surface.h"
#include "ui/shell/form1.h"
#include "ui/shell/tile_view.h"

namespace quorv::shell {

void Form1::DrawOnTiles(const overlay::DrawOps& ops) {
  std::array<DrawingSurface*, kMaxViews> tiles{};
  for (int i = 0; i < kMaxViews; ++i) tiles[static_cast<std::size_t>(i)] = Picture1[i];
  ApplyDrawOps(ops, tiles);
}

}  // namespace quorv::shell
