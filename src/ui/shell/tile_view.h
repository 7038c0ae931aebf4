#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

namespace quorv::shell {

// The program's mouse codes: button 1 left, 2 right, 4 middle (summed for held buttons);
// modifier bits Shift 1, Ctrl 2, Alt 4 (viewer::kShiftBit, kCtrlBit, kAltBit).
int ButtonCode(Qt::MouseButtons buttons);
int ShiftCode(Qt::KeyboardModifiers modifiers);

// A drawing position as a pixel: each coordinate taken in single precision, as the views take
// their positions, then to the nearest pixel. Nothing when the position is not finite or lies
// so far outside any tile that it cannot be meant to be drawn (such positions are skipped).
std::optional<QPoint> DrawingPixel(double x, double y);

// One image tile: a framed picture box. It holds the rendered picture and, separately, the
// marks and text drawn over it, so the picture itself can always be read back unchanged.
// The drawing state (draw width, fore colour, font, current position) stays as the program
// last set it, across renderings, until something sets it again.
class TileView : public QFrame {
  Q_OBJECT
 public:
  explicit TileView(int index, QWidget* parent = nullptr);
  int Index() const { return index_; }

  // The picture without anything drawn over it.
  const QImage& Picture() const { return picture_; }
  // A new rendering: the picture is replaced and the drawn marks and text go with the old one.
  void SetPicture(QImage picture);
  // The marks and text drawn since the last rendering or Cls, transparent elsewhere; null
  // when nothing has been drawn.
  const QImage& Overlay() const { return overlay_; }
  // The picture with the marks and text drawn over it, as the tile shows it.
  QImage Image() const;
  // Empties the clipboard and puts Image() on it.
  void CopyToClipboard() const;
  // Saves Image() as a bitmap file; false when it cannot be written.
  bool SaveBitmap(const std::filesystem::path& file) const;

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

  // Drawing over the picture, in picture pixels (origin at the picture's top-left corner).
  // A point is a square of the draw width centred on the position; setting it moves the
  // current position there. A position that cannot be drawn (see DrawingPixel) draws nothing
  // but still becomes the current position, so a Print that follows draws nothing either.
  void PSet(double x, double y);
  void PSet(double x, double y, QColor colour);
  // PSet at each position in turn in one colour, with one painter for all of them.
  void PSetMany(const std::vector<QPointF>& positions, QColor colour);
  // A line of the draw width in the fore colour (or the given colour); the current position
  // moves to its end.
  void Line(double x1, double y1, double x2, double y2);
  void Line(double x1, double y1, double x2, double y2, QColor colour);
  // Text at the current position in the fore colour and font; the current position moves to
  // the start of the next text line.
  void Print(const QString& text);
  // Erases every drawn mark and text; the picture stays. The current position returns to 0, 0.
  void Cls();

 signals:
  // Mouse events in picture pixels, with the program's button and modifier codes (for a
  // move, the buttons held). They stay with the tile and do not reach the main window.
  void MouseDown(int index, int button, int shift, double x, double y);
  void MouseMove(int index, int button, int shift, double x, double y);
  // Emitted whenever a new picture is set.
  void PictureChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // The overlay, created at the picture's size (or the box's inner size without a picture).
  QImage& OverlayForDrawing();
  QPointF PicturePosition(const QPointF& widget_position) const;

  int index_;
  QImage picture_;
  QImage overlay_;
  int draw_width_ = 1;
  QColor fore_colour_ = QColor(0, 0, 0);
  QString font_name_ = QStringLiteral("MS Sans Serif");
  double font_size_ = 8.0;
  bool font_bold_ = false;
  double current_x_ = 0.0;
  double current_y_ = 0.0;
};

}  // namespace quorv::shell
