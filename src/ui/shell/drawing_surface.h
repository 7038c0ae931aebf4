#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <span>

#include "overlay/draw_op.h"

namespace quorv::shell {

// A drawing position as a pixel: each coordinate taken in single precision, as the views take
// their positions, then to the nearest pixel. Nothing when the position is not finite or lies
// so far outside any picture that it cannot be meant to be drawn (such positions are skipped).
std::optional<QPoint> DrawingPixel(double x, double y);

// A picture the drawing steps of the cores are carried out on: the marks over a tile, a panel
// of the results window, a window's own picture. It keeps the drawing state the steps set
// (draw width, fore colour, font, drawing position), which stays as last set until something
// sets it again, whatever happens to the drawing itself.
class DrawingSurface {
 public:
  // How positions become places on the picture.
  enum class Positions {
    // As the views take them (see DrawingPixel): whole pixels; a position that cannot be drawn
    // draws nothing.
    kWholePixels,
    // As they are, between pixels too; a position far outside is pulled in to a reach the
    // painter can take (where nothing of it shows).
    kAsGiven,
  };

  // Without a size, the surface draws on the image it is given (SetDrawing) and draws nothing
  // while it has none. With one, the drawing is made (transparent) at that size on the first
  // step that draws, and grown to it when the size has changed since. `changed` is told after
  // each change of the drawing.
  explicit DrawingSurface(Positions positions, std::function<QSize()> size = {},
                          std::function<void()> changed = {},
                          QString font_name = QStringLiteral("MS Sans Serif"));

  // What has been drawn; null when nothing has (a surface with a size) or no image was given.
  const QImage& Drawing() const { return drawing_; }
  // Draws from now on onto `image`; the drawing state stays.
  void SetDrawing(QImage image);

  // Drawing state.
  int DrawWidth() const { return draw_width_; }
  void SetDrawWidth(int width);
  QColor ForeColor() const { return fore_colour_; }
  void SetForeColor(QColor colour) { fore_colour_ = colour; }
  QString FontName() const { return font_name_; }
  double FontSize() const { return font_size_; }
  bool FontBold() const { return font_bold_; }
  void SetFont(const QString& name, double size_points, bool bold);
  double CurrentX() const { return current_x_; }
  double CurrentY() const { return current_y_; }
  void SetCurrentPosition(double x, double y);
  // How lines and text combine with the picture under them.
  overlay::PenMode DrawMode() const { return pen_mode_; }
  void SetDrawMode(overlay::PenMode mode) { pen_mode_ = mode; }

  // Drawing, in pixels of the picture (origin at its top-left corner). A point is a square of
  // the draw width centred on the pixel nearest the position; setting it moves the current
  // position there. A position that cannot be drawn draws nothing but still becomes the
  // current position, so a Print that follows draws nothing either.
  void PSet(double x, double y);
  void PSet(double x, double y, QColor colour);
  // PSet at each position in turn in one colour.
  void PSetMany(std::span<const photogrammetry::XyRecord> positions, QColor colour);
  // PSet at each point in turn in the point's colour.
  void PSetMany(std::span<const overlay::ColouredPoint> points);
  // A square of `size` pixels a side centred on the position, whatever the draw width; the
  // current position moves there.
  void Dot(double x, double y, int size, QColor colour);
  // A line of the draw width in the fore colour (or the given colour), combined with the
  // picture by the pen mode (each pixel of the line once); the current position moves to its
  // end.
  void Line(double x1, double y1, double x2, double y2);
  void Line(double x1, double y1, double x2, double y2, QColor colour);
  // A circle around the position, its outline of the draw width, filled with its colour when
  // asked; a circle reaching far beyond the picture is drawn only as far as it can show.
  // Nothing for a radius below zero or one that is no number. The current position stays.
  void Circle(double x, double y, double radius, QColor colour, bool filled);
  // Text at the current position in the fore colour and font, combined with the picture by the
  // pen mode (then without smoothed edges, so every pixel of it is pen or picture); the current
  // position moves to the start of the next text line.
  void Print(const QString& text);
  // Erases everything drawn. The current position returns to 0, 0; the rest of the state stays.
  void Cls();

  // Carries out one drawing step (whatever its tile: the caller has chosen the surface).
  void Apply(const overlay::DrawOp& op);

 private:
  // The image to draw on, made or grown to the surface's size; null when there is none.
  QImage* Canvas();
  void Changed();
  // Where a position is drawn (see Positions); nothing when it cannot be.
  std::optional<QPointF> Place(double x, double y) const;

  Positions positions_;
  std::function<QSize()> size_;
  std::function<void()> changed_;
  QImage drawing_;
  int draw_width_ = 1;
  QColor fore_colour_ = QColor(0, 0, 0);
  QString font_name_;
  double font_size_ = 8.0;
  bool font_bold_ = false;
  double current_x_ = 0.0;
  double current_y_ = 0.0;
  overlay::PenMode pen_mode_ = overlay::PenMode::kCopy;
};

// The font a surface prints in, and the width in pixels of `text` printed in it on a picture.
QFont PrintFont(const QString& name, double size_points, bool bold);
double PrintedWidth(const QFont& font, const QString& text);

// Carries out the steps in order, each on the picture of its tile; steps for a tile without a
// picture are skipped. A window of one picture passes that one: its steps use tile 0.
void ApplyDrawOps(const overlay::DrawOps& ops, std::span<DrawingSurface* const> pictures);

}  // namespace quorv::shell
