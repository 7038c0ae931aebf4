#include "ui/shell/drawing_surface.h"

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/shell/ui_text.h"

namespace quorv::shell {
namespace {

// Positions further out than this are never inside a picture: skipped (whole pixels) or pulled
// in to it (positions as given).
constexpr double kFarthestPosition = 1.0e6;
constexpr int kWidestPen = 1000;

QColor Colour(const overlay::RgbColour& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

void UsePenMode(QPainter& painter, overlay::PenMode mode) {
  if (mode == overlay::PenMode::kNotMask) {
    painter.setCompositionMode(QPainter::RasterOp_NotSourceOrNotDestination);
  }
}

// The pixel nearest a coordinate, halves going up: floor(value + 0.5), for values within the
// reach of positions (see kFarthestPosition), without a call to floor per dot.
int NearestPixel(double value) {
  const double shifted = value + 0.5;
  const auto truncated = static_cast<int>(shifted);
  return shifted < truncated ? truncated - 1 : truncated;
}

// The square of `size` pixels a side on the pixel nearest `at` (an even side reaches one pixel
// further right and down).
QRect Square(const QPointF& at, int size) {
  const int half = (size - 1) / 2;
  return QRect(NearestPixel(at.x()) - half, NearestPixel(at.y()) - half, size, size);
}

void FillSquare(QPainter& painter, const QPointF& at, int size, const QColor& colour) {
  painter.fillRect(Square(at, size), colour);
}

// True when a square in the colour can be written straight into the image's pixels, with the
// very pixels a painter would give: a 32-bit format whose pixel is the colour's 0xAARRGGBB (an
// opaque colour is its own premultiplied value), and one image pixel to a drawing pixel.
bool FillsPixelsDirectly(const QImage& image, const QColor& colour) {
  const QImage::Format format = image.format();
  return (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
          format == QImage::Format_ARGB32_Premultiplied) &&
         image.devicePixelRatio() == 1.0 && colour.isValid() && colour.alpha() == 255;
}

// The pixels of 32-bit rows, filled square by square where the squares lie on the image.
class PixelRows {
 public:
  explicit PixelRows(QImage& image)
      : bits_(image.bits()), stride_(image.bytesPerLine()), bounds_(image.rect()) {}

  void Fill(const QRect& square, QRgb pixel) const {
    const QRect part = square.intersected(bounds_);
    if (part.isEmpty()) return;
    FillPart(part.left(), part.right() + 1, part.top(), part.bottom() + 1, pixel);
  }

  // Each point's square of `size` pixels in its colour, on whole-pixel positions: the squares
  // Square gives on the pixels DrawingPixel takes, worked out without the rectangles. A point's
  // single-precision coordinates are their own single-precision values.
  void FillDots(std::span<const overlay::ColouredPoint> points, int size) const {
    const int half = (size - 1) / 2;
    for (const overlay::ColouredPoint& point : points) {
      const double x = point.x;
      const double y = point.y;
      if (!(std::fabs(x) <= kFarthestPosition) || !(std::fabs(y) <= kFarthestPosition)) continue;
      const int left = NearestPixel(x) - half;
      const int top = NearestPixel(y) - half;
      const int from_column = std::max(left, bounds_.left());
      const int to_column = std::min(left + size, bounds_.right() + 1);
      const int from_row = std::max(top, bounds_.top());
      const int to_row = std::min(top + size, bounds_.bottom() + 1);
      if (from_column >= to_column || from_row >= to_row) continue;
      FillPart(from_column, to_column, from_row, to_row,
               qRgb(point.colour.red, point.colour.green, point.colour.blue));
    }
  }

 private:
  // Columns [from_column, to_column) of rows [from_row, to_row), all on the image.
  void FillPart(int from_column, int to_column, int from_row, int to_row, QRgb pixel) const {
    for (int row = from_row; row < to_row; ++row) {
      auto* const line = reinterpret_cast<QRgb*>(bits_ + static_cast<qsizetype>(row) * stride_);
      std::fill(line + from_column, line + to_column, pixel);
    }
  }

  uchar* bits_;
  qsizetype stride_;
  QRect bounds_;
};

}  // namespace

std::optional<QPoint> DrawingPixel(double x, double y) {
  if (!(std::fabs(x) <= kFarthestPosition) || !(std::fabs(y) <= kFarthestPosition)) return std::nullopt;
  // Positions are taken in single precision, as the views take them. Each coordinate on its
  // own: GCC 12 at -O2 drops the rounding of a pair of doubles converted to single and back
  // side by side (its SLP vectoriser folds the two conversions away).
  const auto pixel = [](double value) {
    return NearestPixel(static_cast<double>(static_cast<float>(value)));
  };
  const int column = pixel(x);
  const int row = pixel(y);
  return QPoint(column, row);
}

DrawingSurface::DrawingSurface(Positions positions, std::function<QSize()> size,
                               std::function<void()> changed, QString font_name)
    : positions_(positions),
      size_(std::move(size)),
      changed_(std::move(changed)),
      font_name_(std::move(font_name)) {}

std::optional<QPointF> DrawingSurface::Place(double x, double y) const {
  if (positions_ == Positions::kWholePixels) {
    const std::optional<QPoint> pixel = DrawingPixel(x, y);
    return pixel ? std::optional(QPointF(*pixel)) : std::nullopt;
  }
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return QPointF(std::clamp(x, -kFarthestPosition, kFarthestPosition),
                 std::clamp(y, -kFarthestPosition, kFarthestPosition));
}

void DrawingSurface::SetDrawing(QImage image) {
  drawing_ = std::move(image);
  Changed();
}

void DrawingSurface::SetDrawWidth(int width) { draw_width_ = std::clamp(width, 1, kWidestPen); }

void DrawingSurface::SetFont(const QString& name, double size_points, bool bold) {
  font_name_ = name;
  if (std::isfinite(size_points) && size_points > 0.0 && size_points < 1000.0) font_size_ = size_points;
  font_bold_ = bold;
}

void DrawingSurface::SetCurrentPosition(double x, double y) {
  current_x_ = x;
  current_y_ = y;
}

QImage* DrawingSurface::Canvas() {
  if (!size_) return drawing_.isNull() ? nullptr : &drawing_;
  const QSize size = size_().expandedTo(QSize(1, 1));
  if (drawing_.size() != size) {
    QImage grown(size, QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    if (!drawing_.isNull()) {
      QPainter painter(&grown);
      painter.drawImage(0, 0, drawing_);
    }
    drawing_ = std::move(grown);
  }
  return &drawing_;
}

void DrawingSurface::Changed() {
  if (changed_) changed_();
}

void DrawingSurface::PSet(double x, double y) { PSet(x, y, fore_colour_); }

void DrawingSurface::PSet(double x, double y, QColor colour) { Dot(x, y, draw_width_, colour); }

void DrawingSurface::Dot(double x, double y, int size, QColor colour) {
  // The position moves even when the point cannot be drawn, so text printed next does not
  // land at the point before (Print skips a position it cannot draw).
  current_x_ = x;
  current_y_ = y;
  const std::optional<QPointF> at = Place(x, y);
  QImage* canvas = at ? Canvas() : nullptr;
  if (!canvas) return;
  size = std::clamp(size, 1, kWidestPen);
  QPainter painter(canvas);
  FillSquare(painter, *at, size, colour);
  Changed();
}

void DrawingSurface::PSetMany(std::span<const photogrammetry::XyRecord> positions, QColor colour) {
  if (positions.empty()) return;
  current_x_ = positions.back().X;
  current_y_ = positions.back().Y;
  QImage* canvas = Canvas();
  if (!canvas) return;
  if (FillsPixelsDirectly(*canvas, colour)) {
    const PixelRows rows(*canvas);
    const QRgb pixel = colour.rgba();
    for (const photogrammetry::XyRecord& position : positions) {
      if (const std::optional<QPointF> at = Place(position.X, position.Y))
        rows.Fill(Square(*at, draw_width_), pixel);
    }
  } else {
    QPainter painter(canvas);
    for (const photogrammetry::XyRecord& position : positions) {
      if (const std::optional<QPointF> at = Place(position.X, position.Y)) {
        FillSquare(painter, *at, draw_width_, colour);
      }
    }
  }
  Changed();
}

void DrawingSurface::PSetMany(std::span<const overlay::ColouredPoint> points) {
  if (points.empty()) return;
  current_x_ = points.back().x;
  current_y_ = points.back().y;
  QImage* canvas = Canvas();
  if (!canvas) return;
  const bool direct = FillsPixelsDirectly(*canvas, QColor(Qt::black));  // every point's colour is opaque
  if (direct && positions_ == Positions::kWholePixels) {
    PixelRows(*canvas).FillDots(points, draw_width_);
  } else if (direct) {
    const PixelRows rows(*canvas);
    for (const overlay::ColouredPoint& point : points) {
      if (const std::optional<QPointF> at = Place(point.x, point.y)) {
        rows.Fill(Square(*at, draw_width_), qRgb(point.colour.red, point.colour.green, point.colour.blue));
      }
    }
  } else {
    QPainter painter(canvas);
    for (const overlay::ColouredPoint& point : points) {
      if (const std::optional<QPointF> at = Place(point.x, point.y)) {
        FillSquare(painter, *at, draw_width_, Colour(point.colour));
      }
    }
  }
  Changed();
}

void DrawingSurface::Line(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, fore_colour_); }

void DrawingSurface::Line(double x1, double y1, double x2, double y2, QColor colour) {
  current_x_ = x2;
  current_y_ = y2;
  const std::optional<QPointF> from = Place(x1, y1);
  const std::optional<QPointF> to = Place(x2, y2);
  QImage* canvas = from && to ? Canvas() : nullptr;
  if (!canvas) return;
  QPainter painter(canvas);
  UsePenMode(painter, pen_mode_);
  QPen pen(colour);
  pen.setWidth(draw_width_);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  if (positions_ == Positions::kWholePixels) {
    painter.drawLine(from->toPoint(), to->toPoint());
  } else {
    painter.drawLine(*from, *to);
  }
  Changed();
}

void DrawingSurface::Circle(double x, double y, double radius, QColor colour, bool filled) {
  const std::optional<QPointF> centre = Place(x, y);
  QImage* canvas = centre && radius >= 0.0 ? Canvas() : nullptr;
  if (!canvas) return;
  // Beyond a few sides of the picture a circle shows nothing more; the painter keeps to reach.
  radius = std::min(radius, 4.0 * std::max(canvas->width(), canvas->height()));
  QPainter painter(canvas);
  painter.setPen(QPen(colour, draw_width_));
  painter.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
  painter.drawEllipse(*centre, radius, radius);
  Changed();
}

void DrawingSurface::Print(const QString& text) {
  const std::optional<QPointF> at = Place(current_x_, current_y_);
  QImage* canvas = at ? Canvas() : nullptr;
  if (!canvas) return;
  QFont font = PrintFont(font_name_, font_size_, font_bold_);
  if (pen_mode_ != overlay::PenMode::kCopy) font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  QPainter painter(canvas);
  UsePenMode(painter, pen_mode_);
  painter.setFont(font);
  painter.setPen(fore_colour_);
  if (positions_ == Positions::kWholePixels) {
    painter.drawText(at->toPoint() + QPoint(0, metrics.ascent()), text);
  } else {
    // Laid out from the top edge, which can lie between pixels.
    painter.drawText(QRectF(*at, QSizeF(4000.0, 400.0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     text);
  }
  current_x_ = 0.0;
  current_y_ += metrics.height();
  Changed();
}

QFont PrintFont(const QString& name, double size_points, bool bold) {
  QFont font(name);
  font.setPointSizeF(size_points);
  font.setBold(bold);
  return font;
}

double PrintedWidth(const QFont& font, const QString& text) {
  // At the resolution of the pictures printed on, which need not be the screen's.
  const QImage picture(1, 1, QImage::Format_RGB32);
  return QFontMetricsF(font, &picture).horizontalAdvance(text);
}

void DrawingSurface::Cls() {
  drawing_ = QImage();
  current_x_ = 0.0;
  current_y_ = 0.0;
  Changed();
}

void DrawingSurface::Apply(const overlay::DrawOp& op) {
  using Kind = overlay::DrawOp::Kind;
  const QColor colour = op.colour ? Colour(*op.colour) : fore_colour_;
  switch (op.kind) {
    case Kind::Clear:
      Cls();
      break;
    case Kind::DrawWidth:
      SetDrawWidth(op.size);
      break;
    case Kind::FontName:
      SetFont(Text(op.text), font_size_, font_bold_);
      break;
    case Kind::FontSize:
      SetFont(font_name_, op.size, font_bold_);
      break;
    case Kind::FontBold:
      SetFont(font_name_, font_size_, op.size != 0);
      break;
    case Kind::ForeColor:
      if (op.colour) SetForeColor(colour);
      break;
    case Kind::Point:
      PSet(op.x, op.y, colour);
      break;
    case Kind::Dot:
      Dot(op.x, op.y, op.size, colour);
      break;
    case Kind::Line:
      Line(op.x, op.y, op.x2, op.y2, colour);
      break;
    case Kind::Circle:
      Circle(op.x, op.y, op.radius, colour, op.filled);
      break;
    case Kind::Print:
      Print(Text(op.text));
      break;
    case Kind::Position:
      SetCurrentPosition(op.x, op.y);
      break;
    case Kind::PenMode:
      SetDrawMode(op.size == static_cast<int>(overlay::PenMode::kNotMask) ? overlay::PenMode::kNotMask
                                                                          : overlay::PenMode::kCopy);
      break;
    case Kind::Points:
      PSetMany(op.points, colour);
      break;
    case Kind::ColouredPoints:
      PSetMany(op.coloured_points);
      break;
  }
}

void ApplyDrawOps(const overlay::DrawOps& ops, std::span<DrawingSurface* const> pictures) {
  for (const overlay::DrawOp& op : ops) {
    if (op.tile < 0 || static_cast<std::size_t>(op.tile) >= pictures.size()) continue;
    if (DrawingSurface* picture = pictures[static_cast<std::size_t>(op.tile)]) picture->Apply(op);
  }
}

}  // namespace quorv::shell
