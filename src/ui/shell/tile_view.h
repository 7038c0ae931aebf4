#pragma once

#include <QFrame>
#include <QImage>
#include <filesystem>

#include "ui/shell/drawing_surface.h"

namespace quorv::shell {

// The program's mouse codes: button 1 left, 2 right, 4 middle (summed for held buttons);
// modifier bits Shift 1, Ctrl 2, Alt 4 (viewer::kShiftBit, kCtrlBit, kAltBit).
int ButtonCode(Qt::MouseButtons buttons);
int ShiftCode(Qt::KeyboardModifiers modifiers);

// One image tile: a framed picture box. It holds the rendered picture and, separately, the
// marks and text drawn over it (its drawing surface), so the picture itself can always be read
// back unchanged. The drawing state (draw width, fore colour, font, current position) stays as
// the program last set it, across renderings, until something sets it again.
class TileView : public QFrame, public DrawingSurface {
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
  const QImage& Overlay() const { return Drawing(); }
  // The picture with the marks and text drawn over it, as the tile shows it.
  QImage Image() const;
  // Empties the clipboard and puts Image() on it.
  void CopyToClipboard() const;
  // Saves Image() as a bitmap file; false when it cannot be written.
  bool SaveBitmap(const std::filesystem::path& file) const;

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
  // The size of the overlay: the picture's (or the box's inner size without a picture).
  QSize OverlaySize() const;
  QPointF PicturePosition(const QPointF& widget_position) const;

  int index_;
  QImage picture_;
};

}  // namespace quorv::shell
