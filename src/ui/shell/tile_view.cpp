/*
 * Shows a picture with a separate overlay of marks on top, and reports mouse presses and moves in
 * picture pixels. Painting draws both layers from the same corner inside the frame, while Image()
 * merges them into a new image that the clipboard and bitmap paths share. A new picture discards
 * the old overlay before the change is announced, so receivers of the signal find the two in step.
 */
#include "ui/shell/tile_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "ui/shell/picture_file.h"
#include "ui/shell/ui_text.h"
#include "viewer/key_commands.h"

namespace quorv::shell {

// Held buttons add up: left and middle together give 1 + 4 = 5, and no button gives 0.
int ButtonCode(Qt::MouseButtons buttons) {
  int code = 0;
  if (buttons & Qt::LeftButton) code += 1;
  if (buttons & Qt::RightButton) code += 2;
  if (buttons & Qt::MiddleButton) code += 4;
  return code;
}

int ShiftCode(Qt::KeyboardModifiers modifiers) {
  int code = 0;
  if (modifiers & Qt::ShiftModifier) code |= viewer::kShiftBit;
  if (modifiers & Qt::ControlModifier) code |= viewer::kCtrlBit;
  if (modifiers & Qt::AltModifier) code |= viewer::kAltBit;
  return code;
}

TileView::TileView(int index, QWidget* parent)
    : QFrame(parent),
      DrawingSurface(
          Positions::kWholePixels, [this] { return OverlaySize(); }, [this] { update(); }),
      index_(index) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(2);
  setObjectName(QString("Picture1_%1").arg(index));
  setAutoFillBackground(true);
  // Without tracking, Qt sends move events only while a button is held; with it, moves also arrive
  // with button code 0.
  setMouseTracking(true);
}

void TileView::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  SetDrawing(QImage());
  emit PictureChanged(index_);
}

QImage TileView::Image() const {
  QImage image = picture_.isNull() ? QImage() : picture_.convertToFormat(QImage::Format_RGB32);
  const QImage& overlay = Overlay();
  if (overlay.isNull()) return image;
  // With marks but no picture, the window colour stands in as the background; with neither, the
  // null image has already been returned.
  if (image.isNull()) {
    image = QImage(overlay.size(), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Window));
  }
  QPainter painter(&image);
  painter.drawImage(0, 0, overlay);
  return image;
}

void TileView::CopyToClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  clipboard->clear();
  clipboard->setImage(Image());
}

bool TileView::SaveBitmap(const std::filesystem::path& file) const {
  // SavePictureAsBmp yields a value that tests true on failure, hence the negation.
  return !SavePictureAsBmp(Image(), file);
}

QSize TileView::OverlaySize() const { return picture_.isNull() ? contentsRect().size() : picture_.size(); }

void TileView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  // Keeps a picture larger than the box from painting over the frame.
  painter.setClipRect(contentsRect());
  const QPoint origin = contentsRect().topLeft();
  if (!picture_.isNull()) painter.drawImage(origin, picture_);
  if (!Overlay().isNull()) painter.drawImage(origin, Overlay());
}

// With the 2-pixel frame, widget position (12, 7) becomes (10, 5); a position on the left or top
// frame comes out negative.
QPointF TileView::PicturePosition(const QPointF& widget_position) const {
  return widget_position - QPointF(contentsRect().topLeft());
}

void TileView::mousePressEvent(QMouseEvent* event) {
  const QPointF at = PicturePosition(event->position());
  emit MouseDown(index_, ButtonCode(event->button()), ShiftCode(event->modifiers()), at.x(), at.y());
  event->accept();
}

void TileView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = PicturePosition(event->position());
  // A move has no button of its own, so the held set is sent, where a press sends just the button
  // that caused it.
  emit MouseMove(index_, ButtonCode(event->buttons()), ShiftCode(event->modifiers()), at.x(), at.y());
  event->accept();
}

}  // namespace quorv::shell
