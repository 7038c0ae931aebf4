// Drawing steps of the cores carried out on the tiles.
#include <QColor>
#include <QPointF>
#include <QString>
#include <vector>

#include "overlay/draw_op.h"
#include "ui/shell/form1.h"
#include "ui/shell/tile_view.h"
#include "ui/shell/ui_text.h"

namespace quorv::shell {

void Form1::DrawOnTiles(const overlay::DrawOps& ops) {
  using Kind = overlay::DrawOp::Kind;
  const auto colour = [](const overlay::RgbColour& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); };
  for (const overlay::DrawOp& op : ops) {
    if (op.tile < 0 || op.tile >= kMaxViews) continue;
    TileView* tile = Picture1[op.tile];
    switch (op.kind) {
      case Kind::Clear:
        tile->Cls();
        break;
      case Kind::DrawWidth:
        tile->SetDrawWidth(op.size);
        break;
      case Kind::FontName:
        tile->SetFont(Text(op.text), tile->FontSize(), tile->FontBold());
        break;
      case Kind::FontSize:
        tile->SetFont(tile->FontName(), op.size, tile->FontBold());
        break;
      case Kind::FontBold:
        tile->SetFont(tile->FontName(), tile->FontSize(), op.size != 0);
        break;
      case Kind::ForeColor:
        if (op.colour) tile->SetForeColor(colour(*op.colour));
        break;
      case Kind::Point:
        if (op.colour) {
          tile->PSet(op.x, op.y, colour(*op.colour));
        } else {
          tile->PSet(op.x, op.y);
        }
        break;
      case Kind::Line:
        if (op.colour) {
          tile->Line(op.x, op.y, op.x2, op.y2, colour(*op.colour));
        } else {
          tile->Line(op.x, op.y, op.x2, op.y2);
        }
        break;
      case Kind::Print:
        tile->Print(Text(op.text));
        break;
      case Kind::Position:
        tile->SetCurrentPosition(op.x, op.y);
        break;
      case Kind::Points: {
        std::vector<QPointF> positions;
        positions.reserve(op.points.size());
        for (const photogrammetry::XyRecord& p : op.points) positions.emplace_back(p.X, p.Y);
        tile->PSetMany(positions, op.colour ? colour(*op.colour) : tile->ForeColor());
        break;
      }
    }
  }
}

}  // namespace quorv::shell
