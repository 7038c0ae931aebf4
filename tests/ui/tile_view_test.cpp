/*
 * Draws on a TileView and reads pixels back from its layers: the picture, the overlay that holds
 * the marks, and the image that shows both together. The current position links the drawing calls:
 * points and lines move it, printed text starts from it, and Cls puts it back to (0, 0). Other
 * tests cover positions that cannot be drawn, the clipboard copy, and the codes and coordinates
 * sent with a mouse press. Every test starts with a new view and a plain grey picture.
 */
#include "ui/shell/tile_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

namespace quorv::shell {
namespace {

class TileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame takes 2 pixels on each side, so 24 - 2 * 2 leaves exactly 20 and picture and view
    // coordinates differ only by that offset.
    view.setGeometry(0, 0, 24, 24);  // a 20 x 20 picture inside the 2-pixel frame
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(QColor(40, 40, 40));
    view.SetPicture(picture);
  }
  QColor ImageAt(int x, int y) const { return view.Image().pixelColor(x, y); }
  QColor PictureAt(int x, int y) const { return view.Picture().pixelColor(x, y); }

  // This number comes back as the first argument of the MouseDown signal.
  TileView view{3};
  const QColor grey{40, 40, 40};
};

TEST_F(TileViewTest, MarksGoOverThePictureAndNeverIntoIt) {
  view.SetDrawWidth(3);
  // The mark goes to the nearest pixel, 10.4 to 10 and 5.6 to 6, while the current position keeps
  // the unrounded values.
  view.PSet(10.4, 5.6, Qt::white);
  EXPECT_EQ(view.CurrentX(), 10.4);
  EXPECT_EQ(view.CurrentY(), 5.6);
  // A 3 x 3 square on pixel (10, 6).
  for (int y = 4; y <= 8; ++y) {
    for (int x = 8; x <= 12; ++x) {
      const bool inside = x >= 9 && x <= 11 && y >= 5 && y <= 7;
      EXPECT_EQ(ImageAt(x, y), inside ? QColor(Qt::white) : grey) << x << "," << y;
      EXPECT_EQ(PictureAt(x, y), grey) << x << "," << y;
    }
  }

  view.SetDrawWidth(1);
  view.SetForeColor(Qt::red);
  // Without a colour argument the line takes the fore colour. Both end pixels are drawn, 2 and 6,
  // and pixel 7 stays grey.
  view.Line(2, 15, 6, 15);
  for (int x = 2; x <= 6; ++x) EXPECT_EQ(ImageAt(x, 15), QColor(Qt::red)) << x;
  EXPECT_EQ(ImageAt(7, 15), grey);
  EXPECT_EQ(view.CurrentX(), 6.0);
  EXPECT_EQ(view.CurrentY(), 15.0);

  view.Cls();
  EXPECT_EQ(view.Image(), view.Picture());
  EXPECT_EQ(PictureAt(10, 6), grey);
  EXPECT_EQ(view.CurrentX(), 0.0);
  EXPECT_EQ(view.CurrentY(), 0.0);
}

TEST_F(TileViewTest, DrawingStateOutlivesARenderingWhileTheMarksDoNot) {
  view.SetDrawWidth(3);
  view.SetForeColor(Qt::white);
  view.SetFont("Arial", 20.0, true);
  view.PSet(5, 5);
  QImage next(20, 20, QImage::Format_RGB32);
  next.fill(Qt::black);
  // Setting a picture discards the overlay, so the white point at (5, 5) must be gone while width,
  // colour and font stay.
  view.SetPicture(next);
  EXPECT_TRUE(view.Overlay().isNull());
  EXPECT_EQ(ImageAt(5, 5), QColor(Qt::black));
  EXPECT_EQ(view.DrawWidth(), 3);
  EXPECT_EQ(view.ForeColor(), QColor(Qt::white));
  EXPECT_EQ(view.FontName(), "Arial");
  EXPECT_EQ(view.FontSize(), 20.0);
  EXPECT_TRUE(view.FontBold());
}

TEST_F(TileViewTest, PrintWritesAtTheCurrentPositionAndMovesToTheNextLine) {
  view.SetForeColor(Qt::white);
  view.SetFont("Arial", 10.0, true);
  view.SetCurrentPosition(2, 3);
  view.Print("WW");
  int lit = 0;
  int lit_above = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Any difference from the background counts, including the blended edge pixels of smoothed
      // text.
      if (ImageAt(x, y) == grey) continue;
      ++lit;
      // Despite its name this also counts pixels left of the start column.
      if (y < 3 || x < 2) ++lit_above;
    }
  }
  EXPECT_GT(lit, 5);
  EXPECT_EQ(lit_above, 0);  // the text's top-left corner is at the position
  // The next line starts at column 0, not at the column 2 where this text began.
  EXPECT_EQ(view.CurrentX(), 0.0);
  EXPECT_GT(view.CurrentY(), 3.0);
  EXPECT_EQ(PictureAt(5, 8), grey);
}

TEST_F(TileViewTest, PositionsThatCannotBeDrawnAreSkipped) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  view.SetCurrentPosition(1, 2);
  view.PSet(kNaN, 3, Qt::white);
  view.PSet(3, kInf, Qt::white);
  // These values are finite but far beyond the range of int, so they must be rejected before any
  // conversion to a pixel.
  view.PSet(1e300, -1e300, Qt::white);
  view.Line(0, 0, kInf, 5);
  view.Line(-1e30, 0, 5, 5);
  // A null overlay is stricter than an unchanged image: the skipped marks must not even have
  // created one.
  EXPECT_TRUE(view.Overlay().isNull());
  view.SetCurrentPosition(kNaN, 0);
  view.Print("x");
  EXPECT_TRUE(view.Overlay().isNull());
  // Far outside the picture but finite: drawn (clipped), nothing breaks.
  view.PSet(-5000, 70000, Qt::white);
  EXPECT_EQ(view.Image().size(), QSize(20, 20));
}

// A label printed after a point or line goes where that point or line ends, also when it
// cannot be drawn: then the label is skipped too, instead of landing at the previous mark.
TEST_F(TileViewTest, AMarkThatCannotBeDrawnStillMovesThePositionForTheTextAfterIt) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  view.SetForeColor(Qt::white);
  view.SetFont("Arial", 10.0, true);
  struct Case {
    const char* name;
    std::function<void()> mark;
    double x;  // the current position afterwards
    double y;
  };
  const Case cases[] = {
      {"point not a number", [&] { view.PSet(3.0, kNaN, Qt::white); }, 3.0, kNaN},
      {"point far away", [&] { view.PSet(5.0, 2.0e6, Qt::white); }, 5.0, 2.0e6},
      {"line to a far end", [&] { view.Line(1.0, 1.0, -3.0e6, 4.0, Qt::white); }, -3.0e6, 4.0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    view.Cls();
    view.PSet(2.0, 2.0, Qt::white);  // a mark the label must not follow
    // Taken after the mark at (2, 2). If the failing mark left the position there, the label would
    // be drawn at that spot and the images would differ.
    const QImage before = view.Image();
    test.mark();
    EXPECT_EQ(view.CurrentX(), test.x);
    // NaN is not equal to itself, so the two are compared by isnan first and by value only when a
    // number is expected.
    EXPECT_EQ(std::isnan(view.CurrentY()), std::isnan(test.y));
    if (!std::isnan(test.y)) {
      EXPECT_EQ(view.CurrentY(), test.y);
    }
    view.Print("WW");
    EXPECT_EQ(view.Image(), before);
  }
}

TEST_F(TileViewTest, TheClipboardGetsThePictureWithItsMarks) {
  view.PSet(4, 4, Qt::white);
  view.CopyToClipboard();
  const QImage copied = QApplication::clipboard()->image();
  // Checked first because the pixel reads below need an image of at least this size.
  ASSERT_EQ(copied.size(), QSize(20, 20));
  EXPECT_EQ(copied.pixelColor(4, 4), QColor(Qt::white));
  EXPECT_EQ(copied.pixelColor(0, 0), grey);
}

TEST_F(TileViewTest, MouseEventsCarryTheProgramCodesAndPicturePositions) {
  struct Case {
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    int button;
    int shift;
  };
  // Codes are sums of bits: left 1, right 2, middle 4, and Shift 1, Control 2, Alt 4. Left and
  // right together give 3, and all three keys give 7.
  const Case cases[] = {
      {Qt::LeftButton, Qt::NoModifier, 1, 0},
      {Qt::RightButton, Qt::ShiftModifier, 2, 1},
      {Qt::MiddleButton, Qt::ControlModifier, 4, 2},
      {Qt::LeftButton, Qt::AltModifier, 1, 4},
      {Qt::LeftButton | Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 3, 7},
  };
  for (const Case& c : cases) {
    // Labels a failure with both codes as digits: button 3 with shift 7 shows as 37.
    SCOPED_TRACE(c.button * 10 + c.shift);
    EXPECT_EQ(ButtonCode(c.buttons), c.button);
    EXPECT_EQ(ShiftCode(c.modifiers), c.shift);
  }

  QSignalSpy down(&view, &TileView::MouseDown);
  QTest::mousePress(&view, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(7, 9));
  ASSERT_EQ(down.count(), 1);
  const QList<QVariant> args = down.takeFirst();
  // Arguments are the view's number, button, shift state, x and y. The first and third are both 3
  // by coincidence: one is the constructor's value, the other Shift 1 plus Control 2.
  EXPECT_EQ(args.at(0).toInt(), 3);
  EXPECT_EQ(args.at(1).toInt(), 2);
  EXPECT_EQ(args.at(2).toInt(), 3);
  // The press at (7, 9) is in widget coordinates; taking off the frame gives (5, 7) in the
  // picture.
  EXPECT_EQ(args.at(3).toDouble(), 5.0);  // inside the 2-pixel frame
  EXPECT_EQ(args.at(4).toDouble(), 7.0);
}

}  // namespace
}  // namespace quorv::shell
