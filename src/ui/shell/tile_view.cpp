#include "ui/shell/tile_view.h"

#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "ui/shell/ui_text.h"
#include "viewer/key_commands.h"

namespace quorv::shell {
namespace {

// Positions further out than this are never inside a tile; they are skipped, not drawn.
constexpr double kFarthestPosition = 1.0e6;
constexpr int kWidestPen = 1000;

}  // namespace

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

std::optional<QPoint> DrawingPixel(double x, double y) {
  if (!(std::fabs(x) <= kFarthestPosition) || !(std::fabs(y) <= kFarthestPosition)) return std::nullopt;
  // Positions are taken in single precision, as the views take them. Each coordinate on its
  // own: GCC 12 at -O2 drops the rounding of a pair of doubles converted to single and back
  // side by side (its SLP vectoriser folds the two conversions away).
  const auto pixel = [](double value) {
    const float single = static_cast<float>(value);
    return static_cast<int>(std::floor(static_cast<double>(single) + 0.5));
  };
  const int column = pixel(x);
  const int row = pixel(y);
  return QPoint(column, row);
}

TileView::TileView(int index, QWidget* parent) : QFrame(parent), index_(index) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(2);
  setObjectName(QString("Picture1_%1").arg(index));
  setAutoFillBackground(true);
  setMouseTracking(true);
}

void TileView::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  overlay_ = QImage();
  update();
  emit PictureChanged(index_);
}

QImage TileView::Image() const {
  QImage image = picture_.isNull() ? QImage() : picture_.convertToFormat(QImage::Format_RGB32);
  if (overlay_.isNull()) return image;
  if (image.isNull()) {
    image = QImage(overlay_.size(), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Window));
  }
  QPainter painter(&image);
  painter.drawImage(0, 0, overlay_);
  return image;
}

void TileView::CopyToClipboard() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  clipboard->clear();
  clipboard->setImage(Image());
}

bool TileView::SaveBitmap(const std::filesystem::path& file) const {
  const QImage image = Image();
  if (image.isNull()) return false;
  return image.save(Text(file.string()), "BMP");
}

void TileView::SetDrawWidth(int width) { draw_width_ = std::clamp(width, 1, kWidestPen); }

void TileView::SetFont(const QString& name, double size_points, bool bold) {
  font_name_ = name;
  if (std::isfinite(size_points) && size_points > 0.0 && size_points < 1000.0) font_size_ = size_points;
  font_bold_ = bold;
}

void TileView::SetCurrentPosition(double x, double y) {
  current_x_ = x;
  current_y_ = y;
}

QImage& TileView::OverlayForDrawing() {
  QSize size = picture_.isNull() ? contentsRect().size() : picture_.size();
  size = size.expandedTo(QSize(1, 1));
  if (overlay_.size() != size) {
    QImage grown(size, QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    if (!overlay_.isNull()) {
      QPainter painter(&grown);
      painter.drawImage(0, 0, overlay_);
    }
    overlay_ = std::move(grown);
  }
  return overlay_;
}

void TileView::PSet(double x, double y) { PSet(x, y, fore_colour_); }

void TileView::PSet(double x, double y, QColor colour) {
  // The position moves even when the point cannot be drawn, so text printed next does not
  // land at the point before (Print skips a position it cannot draw).
  current_x_ = x;
  current_y_ = y;
  const std::optional<QPoint> pixel = DrawingPixel(x, y);
  if (!pixel) return;
  const int half = (draw_width_ - 1) / 2;
  QPainter painter(&OverlayForDrawing());
  painter.fillRect(pixel->x() - half, pixel->y() - half, draw_width_, draw_width_, colour);
  update();
}

void TileView::PSetMany(const std::vector<QPointF>& positions, QColor colour) {
  if (positions.empty()) return;
  current_x_ = positions.back().x();
  current_y_ = positions.back().y();
  const int half = (draw_width_ - 1) / 2;
  QPainter painter(&OverlayForDrawing());
  for (const QPointF& position : positions) {
    const std::optional<QPoint> pixel = DrawingPixel(position.x(), position.y());
    if (pixel) painter.fillRect(pixel->x() - half, pixel->y() - half, draw_width_, draw_width_, colour);
  }
  update();
}

void TileView::Line(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, fore_colour_); }

void TileView::Line(double x1, double y1, double x2, double y2, QColor colour) {
  current_x_ = x2;
  current_y_ = y2;
  const std::optional<QPoint> from = DrawingPixel(x1, y1);
  const std::optional<QPoint> to = DrawingPixel(x2, y2);
  if (!from || !to) return;
  QPainter painter(&OverlayForDrawing());
  QPen pen(colour);
  pen.setWidth(draw_width_);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  painter.drawLine(*from, *to);
  update();
}

void TileView::Print(const QString& text) {
  const std::optional<QPoint> at = DrawingPixel(current_x_, current_y_);
  if (!at) return;
  QFont font(font_name_);
  font.setPointSizeF(font_size_);
  font.setBold(font_bold_);
  const QFontMetrics metrics(font);
  QPainter painter(&OverlayForDrawing());
  painter.setFont(font);
  painter.setPen(fore_colour_);
  painter.drawText(at->x(), at->y() + metrics.ascent(), text);
  current_x_ = 0.0;
  current_y_ += metrics.height();
  update();
}

void TileView::Cls() {
  overlay_ = QImage();
  current_x_ = 0.0;
  current_y_ = 0.0;
  update();
}

void TileView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setClipRect(contentsRect());
  const QPoint origin = contentsRect().topLeft();
  if (!picture_.isNull()) painter.drawImage(origin, picture_);
  if (!overlay_.isNull()) painter.drawImage(origin, overlay_);
}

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
  emit MouseMove(index_, ButtonCode(event->buttons()), ShiftCode(event->modifiers()), at.x(), at.y());
  event->accept();
}

}  // namespace quorv::shell
