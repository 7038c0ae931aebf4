/*
 * Paints a tile's frame and then its picture, which SetPicture replaces before it asks for a
 * repaint.
 */
#include "shell/tile_view.h"

#include <QPainter>

namespace quorv::shell {

TileView::TileView(int index, QWidget* parent) : QFrame(parent), index_(index) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(2);
  setObjectName(QString("Picture1_%1").arg(index));
  setAutoFillBackground(true);
}

void TileView::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void TileView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (picture_.isNull()) return;
  QPainter painter(this);
  // The contents start at (2, 2), inside the frame line.
  painter.drawImage(contentsRect().topLeft(), picture_);
}

}  // namespace quorv::shell
