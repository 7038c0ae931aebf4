// The main window as a new user first sees it: at its default size, and on laptop screens of
// 1280 x 800 and 1366 x 768, every control can be reached and read, and every tile lies inside
// the window.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>

#include <string>
#include <vector>

#include "ui/shell/eliding_label.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

class FirstSightTest : public test::WindowFixture {
 protected:
  // Every control of the two rows above the tiles.
  std::vector<QWidget*> FixedControls() {
    Form1& f = form();
    std::vector<QWidget*> controls = {
        f.Label6, f.Label10, f.Label17, f.Label3,  f.Label2, f.Check4,  f.Check3, f.MeasureDistancesCheckBox,
        f.Check5, f.Label9,  f.Text4,   f.Label11, f.Text5,  f.Label12, f.Text6,  f.Label13,
        f.Text7,  f.Label14, f.Text8,   f.Label15, f.Text9,  f.Label5,  f.Text2,  f.Label8,
        f.Text3,  f.Label16, f.Text10};
    for (QLabel* label : f.Label4) controls.push_back(label);
    for (QLabel* label : f.Label7) controls.push_back(label);
    for (QCheckBox* check : f.Check2) controls.push_back(check);
    return controls;
  }

  // Every fixed control inside the client area, none over another, the separator lines left
  // out.
  void ExpectControlsInsideAndApart() {
    const QRect client = form().ClientArea()->rect();
    const std::vector<QWidget*> controls = FixedControls();
    for (std::size_t a = 0; a < controls.size(); ++a) {
      const QWidget* control = controls[a];
      SCOPED_TRACE(control->objectName().toStdString());
      EXPECT_TRUE(control->isVisible());
      EXPECT_TRUE(client.contains(control->geometry()))
          << "at x " << control->x() << ", right end " << control->geometry().right();
      EXPECT_LE(control->geometry().bottom(), form().FixedControlsSize().height());
      for (std::size_t b = a + 1; b < controls.size(); ++b) {
        EXPECT_FALSE(control->geometry().intersects(controls[b]->geometry()))
            << "overlaps " << controls[b]->objectName().toStdString();
      }
    }
    for (const QFrame* line : form().Line) EXPECT_FALSE(line->isVisible());
  }

  // With one to nine images every tile lies inside the client area, its boxes below the fixed
  // controls.
  void ExpectTilesInside() {
    for (int n = 1; n <= 9; ++n) {
      SCOPED_TRACE(testing::Message() << n << " images");
      AddImages(1, 10 + n);
      Settle();
      const QRect client = form().ClientArea()->rect();
      const int fixed_bottom = form().FixedControlsSize().height();
      for (int i = 0; i < n; ++i) {
        const QWidget* picture = form().Picture1[static_cast<std::size_t>(i)];
        ASSERT_TRUE(picture->isVisible());
        EXPECT_TRUE(client.contains(picture->geometry())) << "tile " << i;
        EXPECT_GE(form().Text1[static_cast<std::size_t>(2 * i)]->y(), fixed_bottom) << "tile " << i;
      }
    }
  }

  // Room for text inside a line edit: its width less the frame and the edit's inner margins.
  static int TextRoom(const QLineEdit* box) {
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    const QMargins margins = box->textMargins();
    return box->width() - 2 * frame - 2 * 2 - margins.left() - margins.right();
  }

  static int Advance(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().horizontalAdvance(text);
  }
};

TEST_F(FirstSightTest, TheWindowNeverOpensLargerThanTheScreen) {
  // The test screen (1600 x 1200) is narrower than the design's two rows of controls: the
  // window opens maximized, within the screen.
  const QSize available = form().screen()->availableGeometry().size();
  ASSERT_GT(form().DefaultSize().width(), available.width());
  EXPECT_TRUE(form().isMaximized());
  EXPECT_LE(form().width(), available.width());
  EXPECT_LE(form().height(), available.height());
  EXPECT_GE(form().DefaultSize().width(), 1280);
  for (const QSize screen : {QSize(1280, 800), QSize(1366, 768), QSize(1920, 1080)}) {
    const QSize opening = form().OpeningSize(screen);
    EXPECT_LE(opening.width(), screen.width());
    EXPECT_LE(opening.height(), screen.height());
  }
  EXPECT_EQ(form().OpeningSize(QSize(1920, 1080)), form().DefaultSize()) << "a large screen keeps it";
}

TEST_F(FirstSightTest, FixedControlsLieInsideTheClientAreaAndOverlapNoOther) {
  ExpectControlsInsideAndApart();
}

TEST_F(FirstSightTest, CaptionsAndBoxTextsShowWhole) {
  const std::vector<QWidget*> controls = FixedControls();
  for (const QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    if (const auto* check = qobject_cast<const QCheckBox*>(control)) {
      EXPECT_GE(check->width(), check->sizeHint().width());
      EXPECT_GE(check->height(), check->sizeHint().height());
    } else if (const auto* box = qobject_cast<const QLineEdit*>(control)) {
      EXPECT_GE(TextRoom(box), Advance(box, box->text()));
      EXPECT_GE(box->height(), box->sizeHint().height());
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
      EXPECT_GE(label->contentsRect().width(), Advance(label, label->text()));  // "fHDOM", not "HDOM"
      EXPECT_GE(label->height(), label->fontMetrics().height());
    }
  }
  // The hints of Label3 do not run into the counter beside it.
  for (const QString& hint : {QString("To Zoom in: Shift+Click, Out: Ctrl+Click, Pan: Alt+Click"),
                              QString("Press \"U\" for Up, \"D\" down, \"E\" East etc.")}) {
    EXPECT_GE(form().Label3->contentsRect().width(), Advance(form().Label3, hint));
  }
  EXPECT_GE(form().Label2->contentsRect().width(), Advance(form().Label2, "Measurement number: 32767"));
  // Every parameter box takes seven characters and a sign.
  Form1& f = form();
  for (const QLineEdit* box :
       {f.Text4, f.Text5, f.Text6, f.Text7, f.Text8, f.Text9, f.Text2, f.Text3, f.Text10}) {
    SCOPED_TRACE(box->objectName().toStdString());
    for (const char* text : {"-1234.56", "-1234567", "-0.00001"})
      EXPECT_GE(TextRoom(box), Advance(box, text)) << text;
  }
}

TEST_F(FirstSightTest, OnLaptopAndLargeScreensEveryControlIsReachableAndTheTilesTakeTheRest) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{1280, 800}, Case{1366, 768}, Case{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const QSize opening = form().OpeningSize(QSize(c.width, c.height));
    form().showNormal();
    form().resize(opening);
    Settle();
    ASSERT_EQ(form().size(), opening);
    ExpectControlsInsideAndApart();
    // The tiles take what is left below the controls.
    ExpectTilesInside();
    const int edge = session().view.TileSize;
    EXPECT_GE(edge, 100) << "nine tiles still show something";
    form().RemoveAllImages();
    Settle();
  }
}

TEST_F(FirstSightTest, ALongStatusIsElidedWithTheWholeTextAsTooltip) {
  auto* status = qobject_cast<ElidingLabel*>(form().Label10);
  ASSERT_NE(status, nullptr);
  const QString whole = "Height model read: " + QString(200, QLatin1Char('w')) + " (end)";
  status->setText(whole);
  status->grab();  // paints it
  EXPECT_EQ(status->text(), whole);
  EXPECT_TRUE(status->ShownText().endsWith(QChar(0x2026)));
  EXPECT_EQ(status->toolTip(), whole);
  status->setText("Program status");
  status->grab();
  EXPECT_EQ(status->ShownText(), "Program status");
  EXPECT_TRUE(status->toolTip().isEmpty());
}

TEST_F(FirstSightTest, ObservationBoxesShowTheirLongestTextsFromTheStart) {
  AddImages(1);
  Form1& f = form();
  struct Case {
    QLineEdit* box;
    const char* text;
  };
  const Case cases[] = {
      {f.Text1[0], "-0.0270004"},
      {f.Text1[1], "-0.1234567"},
      {f.Text12[0], "12345.5    23456.5"},  // row and column of a pixel
      {f.Text12[0], "123.4567"},            // a crown width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.box->setText(c.text);
    EXPECT_GE(TextRoom(c.box), Advance(c.box, c.text));
    EXPECT_GE(c.box->height(), c.box->sizeHint().height());
    EXPECT_EQ(c.box->cursorPosition(), 0);  // the start, the sign included, is in sight
  }
  // A click writes the pixel position and sets the box's width: still wide enough.
  form().Picture1_MouseDown(0, 1, 0, 20.0, 30.0);
  ASSERT_FALSE(f.Text12[0]->text().isEmpty());
  EXPECT_GE(TextRoom(f.Text12[0]), Advance(f.Text12[0], "12345.5    23456.5"));
  EXPECT_EQ(f.Text12[0]->cursorPosition(), 0);
  EXPECT_EQ(f.Text1[0]->cursorPosition(), 0);
  // Boxes of one tile stand side by side and above its picture.
  EXPECT_LE(f.Text1[0]->geometry().right(), f.Text1[1]->x());
  EXPECT_LE(f.Text1[1]->geometry().right(), f.Text12[0]->x());
  EXPECT_LE(f.Text1[0]->geometry().bottom(), f.Label1[0]->y());
  EXPECT_LE(f.Check1[0]->geometry().bottom(), f.Picture1[0]->y());
  EXPECT_LE(f.Label1[0]->geometry().bottom(), f.Picture1[0]->y());
}

TEST_F(FirstSightTest, WithOneToNineImagesEveryTileLiesInsideTheClientArea) { ExpectTilesInside(); }

}  // namespace
}  // namespace quorv::shell
