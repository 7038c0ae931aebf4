// The main window as a new user first sees it: at its default size, and on laptop screens of
// 1280 x 800 and 1366 x 768, every control can be reached and read, and every tile lies inside
// the window.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <string>
#include <vector>

#include "photogrammetry/image_record.h"
#include "ui/shell/eliding_label.h"
#include "ui/window_fixture.h"
#include "viewer/pan_window.h"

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

  // The controls of the top row (solution, status, species) and of the second row.
  std::vector<QWidget*> TopRow() {
    Form1& f = form();
    std::vector<QWidget*> row = {f.Label6, f.Label10, f.Label17};
    for (int k = 0; k < 3; ++k) row.insert(row.end(), {f.Label7[k], f.Label4[k]});
    for (QCheckBox* check : f.Check2) row.push_back(check);
    return row;
  }

  // The boxes that take a number among the fixed controls: the nine parameters.
  std::vector<QLineEdit*> ParameterBoxes() {
    Form1& f = form();
    return {f.Text4, f.Text5, f.Text6, f.Text7, f.Text8, f.Text9, f.Text2, f.Text3, f.Text10};
  }

  // Every fixed control shown inside the client area, none over another; the separator lines
  // are left out; the area the window reserves for the controls holds them all and no more.
  void ExpectControlsInsideAndApart() {
    const QRect client = form().ClientArea()->rect();
    const std::vector<QWidget*> controls = FixedControls();
    int lowest = 0;
    for (std::size_t a = 0; a < controls.size(); ++a) {
      const QWidget* control = controls[a];
      SCOPED_TRACE(control->objectName().toStdString());
      EXPECT_TRUE(control->isVisible());
      EXPECT_TRUE(client.contains(control->geometry()))
          << "at x " << control->x() << ", right end " << control->geometry().right();
      lowest = std::max(lowest, control->geometry().bottom());
      for (std::size_t b = a + 1; b < controls.size(); ++b) {
        EXPECT_FALSE(control->geometry().intersects(controls[b]->geometry()))
            << "overlaps " << controls[b]->objectName().toStdString();
      }
    }
    EXPECT_GT(form().FixedControlsSize().height(), lowest);
    EXPECT_LE(form().FixedControlsSize().height(), lowest + 8) << "room left for a row that holds nothing";
    for (const QFrame* line : form().Line) EXPECT_FALSE(line->isVisible());
  }

  // Every caption and check box shows its text whole, and every parameter box a number of
  // seven characters and a sign.
  void ExpectTextsWhole() {
    for (const QWidget* control : FixedControls()) {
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
    for (const QLineEdit* box : ParameterBoxes()) {
      SCOPED_TRACE(box->objectName().toStdString());
      for (const char* text : {"-1234.56", "-1234567", "-0.00001"})
        EXPECT_GE(TextRoom(box), Advance(box, text)) << text;
    }
  }

  // With one to nine images every tile lies inside the client area, its boxes right below the
  // fixed controls and those shown wide enough for a number of seven characters and a sign,
  // every control above a tile inside its own column; the tiles grow until the client area's
  // height or width stops them.
  void ExpectTilesFill() {
    for (int n = 1; n <= 9; ++n) {
      SCOPED_TRACE(testing::Message() << n << " images");
      AddImages(1, 10 + n);
      Settle();
      const QRect client = form().ClientArea()->rect();
      const int fixed_bottom = form().FixedControlsSize().height();
      int grid_bottom = 0;
      int grid_right = 0;
      for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "tile " << i);
        const auto at = static_cast<std::size_t>(i);
        const QWidget* picture = form().Picture1[at];
        ASSERT_TRUE(picture->isVisible());
        EXPECT_TRUE(client.contains(picture->geometry()));
        grid_bottom = std::max(grid_bottom, picture->geometry().bottom());
        grid_right = std::max(grid_right, picture->geometry().right());
        const QLineEdit* boxes[] = {form().Text1[2 * at], form().Text1[2 * at + 1], form().Text12[at]};
        for (const QLineEdit* box : boxes) {
          if (!box->isVisible()) continue;  // Text12 of a narrow tile
          EXPECT_GE(box->y(), fixed_bottom);
          EXPECT_GE(TextRoom(box), Advance(box, "-1234.56")) << box->objectName().toStdString();
        }
      }
      ExpectControlsInTheirTiles(n);
      EXPECT_LE(form().Text1[0]->y() - fixed_bottom, 4) << "space lost above the tiles";
      // The tiles stop at the client area's bottom (within their edge's 4-pixel steps, one per
      // row), or the width stops them (the grid keeps a side margin of at most 140 pixels).
      const int rows = (n + 2) / 3;
      const int columns = std::min(n, 3);
      const int bottom_gap = client.bottom() - grid_bottom;
      const int right_gap = client.right() - grid_right;
      EXPECT_TRUE(bottom_gap <= 4 * rows + 4 || right_gap <= 140 + 4 * columns)
          << "edge " << session().view.TileSize << ", " << bottom_gap << " pixels left below, " << right_gap
          << " beside";
    }
  }

  // The controls above each of the first n tiles (its boxes, caption line and check box) lie in
  // its own column, from its left edge to the next tile's and from the tile above it (or the
  // fixed controls) down to its picture; none runs into another control of its tile or of
  // another, nor into a picture; the two observation boxes are always shown, and each check
  // box shows its caption whole.
  void ExpectControlsInTheirTiles(int n) {
    Form1& f = form();
    const int edge = session().view.TileSize;
    struct Placed {
      const QWidget* widget;
      bool picture;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < n; ++i) {
      const auto at = static_cast<std::size_t>(i);
      SCOPED_TRACE(testing::Message() << "tile " << i);
      const QCheckBox* check = f.Check1[at];
      EXPECT_GE(check->width(), check->sizeHint().width()) << check->text().toStdString();
      EXPECT_TRUE(f.Text1[2 * at]->isVisible());
      EXPECT_TRUE(f.Text1[2 * at + 1]->isVisible());
      const QRect picture = f.Picture1[at]->geometry();
      const int ceiling =
          i < 3 ? f.FixedControlsSize().height() : f.Picture1[at - 3]->geometry().bottom() + 1;
      const QRect column(picture.left(), ceiling, edge + 3, picture.top() - ceiling);
      placed.push_back({f.Picture1[at], true});
      for (const QWidget* control :
           {static_cast<const QWidget*>(f.Text1[2 * at]), static_cast<const QWidget*>(f.Text1[2 * at + 1]),
            static_cast<const QWidget*>(f.Text12[at]), static_cast<const QWidget*>(f.Label1[at]),
            static_cast<const QWidget*>(check)}) {
        if (!control->isVisible() || control->geometry().isEmpty()) continue;
        EXPECT_TRUE(column.contains(control->geometry()))
            << control->objectName().toStdString() << " from " << control->x() << " to "
            << control->geometry().right() << ", its tile's column from " << column.left() << " to "
            << column.right();
        placed.push_back({control, false});
      }
    }
    // The pictures of neighbouring tiles share an edge pixel of their frames.
    for (std::size_t a = 0; a < placed.size(); ++a) {
      for (std::size_t b = a + 1; b < placed.size(); ++b) {
        if (placed[a].picture && placed[b].picture) continue;
        const QRect overlap = placed[a].widget->geometry() & placed[b].widget->geometry();
        EXPECT_TRUE(overlap.isEmpty()) << placed[a].widget->objectName().toStdString() << " runs into "
                                       << placed[b].widget->objectName().toStdString() << " by "
                                       << overlap.width() << " x " << overlap.height() << " pixels";
      }
    }
  }

  // Centred on the 3D solution, each of one to nine tiles shows its image id and photo scale
  // whole: at 20 points where the tile has room for that, else at the largest size that fits;
  // no part of the caption reaches the tile's right edge.
  void ExpectCentringCaptionsWhole() {
    SetSolution(1000.0, 2000.0, test::kGroundZ);
    for (int n = 1; n <= 9; ++n) {
      SCOPED_TRACE(testing::Message() << n << " images");
      AddImages(1, 1100 + n);  // four-digit ids, as a flight's images have
      Settle();
      form().Center_to_xyz_Click();
      const int edge = session().view.TileSize;
      for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "tile " << i << " of " << edge);
        const auto at = static_cast<std::size_t>(i);
        const photogrammetry::ImageRecord& image = session().images.ImageRecords[at];
        const QString caption =
            QString::fromStdString(viewer::CentringCaption(image.ImageId, image.Z0, image.CameraConstant));
        const TileView& tile = *form().Picture1[at];
        const auto font_at = [&](double points) {
          QFont font(tile.FontName());
          font.setPointSizeF(points);
          font.setBold(tile.FontBold());
          return font;
        };
        const auto width_at = [&](double points) {
          return QFontMetricsF(font_at(points)).horizontalAdvance(caption);
        };
        // Printed from x = 5.
        EXPECT_LE(5.0 + width_at(tile.FontSize()), edge)
            << caption.toStdString() << " at " << tile.FontSize();
        if (5.0 + width_at(20.0) <= edge) {
          EXPECT_EQ(tile.FontSize(), 20.0);
        } else {
          EXPECT_LT(tile.FontSize(), 20.0);
          EXPECT_GT(5.0 + width_at(tile.FontSize() + 1.0), edge) << "a larger size fits as well";
        }
        // Nothing drawn in the tile's last column along the caption's rows.
        const QImage shown = tile.Image();
        const QImage picture = tile.Picture();
        for (int y = 5; y < 5 + QFontMetrics(font_at(tile.FontSize())).height() && y < edge; ++y) {
          EXPECT_EQ(shown.pixel(edge - 1, y), picture.pixel(edge - 1, y)) << "row " << y;
        }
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

// The window opens on the run's screen; the suite also runs on screens of 1280 x 800,
// 1366 x 768 and 1920 x 1080 (see the test list), where every other test here holds as well.
TEST_F(FirstSightTest, TheWindowOpensWithinTheScreen) {
  const QRect available = form().screen()->availableGeometry();
  EXPECT_TRUE(available.contains(form().frameGeometry())) << form().width() << " x " << form().height();
  const QSize wanted = form().DefaultSize();
  EXPECT_GE(wanted.width(), 1280);
  if (wanted.width() <= available.width() && wanted.height() <= available.height()) {
    // A screen that holds the design size: the window opens at it, its controls in the two
    // rows of the design.
    EXPECT_FALSE(form().isMaximized());
    EXPECT_EQ(form().size(), wanted);
    for (const QWidget* control : TopRow())
      EXPECT_EQ(control->y(), form().Label6->y()) << control->objectName().toStdString();
    const std::vector<QWidget*> top = TopRow();
    for (QWidget* control : FixedControls()) {
      if (std::find(top.begin(), top.end(), control) != top.end()) continue;
      EXPECT_EQ(control->y(), form().Label3->y()) << control->objectName().toStdString();
    }
    EXPECT_GT(form().Label3->y(), form().Label6->geometry().bottom());
  } else {
    EXPECT_TRUE(form().isMaximized());
  }
  // Restored from maximized, it is no larger than the screen either.
  for (const QSize screen : {QSize(1280, 800), QSize(1366, 768), QSize(1920, 1080), available.size()}) {
    SCOPED_TRACE(testing::Message() << screen.width() << " x " << screen.height());
    const QSize opening = form().OpeningSize(screen);
    EXPECT_LE(opening.width(), screen.width());
    EXPECT_LE(opening.height(), screen.height());
    if (wanted.width() <= screen.width() && wanted.height() <= screen.height()) {
      EXPECT_EQ(opening, wanted);
    }
  }
}

TEST_F(FirstSightTest, FixedControlsLieInsideTheClientAreaAndOverlapNoOther) {
  ExpectControlsInsideAndApart();
}

TEST_F(FirstSightTest, CaptionsAndBoxTextsShowWhole) { ExpectTextsWhole(); }

TEST_F(FirstSightTest, WithOneToNineImagesEveryTileLiesInsideTheClientArea) { ExpectTilesFill(); }

// The window resized to the whole of a laptop's or a desktop's screen: every control is
// reachable and readable, and the tiles take the rest.
TEST_F(FirstSightTest, AtLaptopAndDesktopSizesEveryControlIsReachableAndTheTilesTakeTheRest) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{1280, 800}, Case{1366, 768}, Case{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    form().showNormal();
    form().resize(c.width, c.height);
    Settle();
    ASSERT_EQ(form().size(), QSize(c.width, c.height));
    ExpectControlsInsideAndApart();
    ExpectTextsWhole();
    ExpectTilesFill();
    form().RemoveAllImages();
    Settle();
  }
}

TEST_F(FirstSightTest, CentredOnTheSolutionEveryTileShowsItsIdAndScaleWhole) {
  ExpectCentringCaptionsWhole();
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

}  // namespace
}  // namespace quorv::shell
