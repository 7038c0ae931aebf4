// The measuring click on the tiles, the hover read-out and the epipolar line.
#include <gtest/gtest.h>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "photogrammetry/epipolar.h"
#include "support/fifo_trap.h"
#include "ui/shell/cursor_file.h"
#include "ui/shell/tile_view.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::TestImage;

const QColor kCross(5, 255, 211);
const QColor kCyan(0, 255, 255);
const QColor kGreen(0, 255, 0);

// Test images are vertical photographs from 300 m above ground height 150 (see image_files.h):
// full column 700 + 5 dx and upward row 700 + 5 dy for a ground point dx east and dy north of
// the projection centre; the raw raster starts at full column 400 and row 400 from the top.
class ClickWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    SetClientSize(1016, 619);
  }

  TileView* View(int i) { return form().Picture1[static_cast<std::size_t>(i)]; }
  QColor Shown(int i, double x, double y) {
    const std::optional<QPoint> at = DrawingPixel(x, y);
    return View(i)->Image().pixelColor(*at);
  }
  std::string Box(int k) { return form().Text1[static_cast<std::size_t>(k)]->text().toStdString(); }
  double BoxValue(int k) { return common::ParseNumber(Box(k)).value_or(NAN); }
  bool Ticked(int i) { return form().Check1[static_cast<std::size_t>(i)]->checkState() == Qt::Checked; }
  // Tile position of raw pixel (column, row from the top) in tile i.
  QPointF TileAt(int i, double raw_column, double raw_row) {
    return {(raw_column - Tile(i).FirstColumn) * Tile(i).ZoomX, (raw_row - Tile(i).FirstRow) * Tile(i).ZoomY};
  }
  void Click(int i, double x, double y, int button = 1, int shift = 0) {
    form().Picture1_MouseDown(i, button, shift, x, y);
  }
  void SetSolution(double x, double y, double z) {
    session().solution.SolutionXYZ = {x, y, z};
    session().solution.SolutionValid = true;
  }
};

TEST_F(ClickWindowTest, ObservationClickWritesTheObservationTicksTheImageAndMarksTheClick) {
  AddImages(2);
  const int first_column = Tile(0).FirstColumn;
  const int first_row = Tile(0).FirstRow;
  Click(0, 40.0, 60.0);

  // Raw (first_column + 40, first_row + 60): full column + 400, row from the top + 400.
  const double column = first_column + 440.0;
  const double row_from_top = first_row + 460.0;
  EXPECT_EQ(form().Text12[0]->text().toStdString(),
            common::FormatPattern(row_from_top, "#.0") + "    " + common::FormatPattern(column, "#.0"));
  // At least 100 pixels, and as wide as the tile layout makes it for the longest position.
  EXPECT_EQ(form().Text12[0]->width(), std::max(100, form().TileHeader().text12_width));
  EXPECT_TRUE(form().Text12[0]->isEnabled());
  EXPECT_NEAR(BoxValue(0), (column - 700.0) / 10000.0, 1e-12);
  EXPECT_NEAR(BoxValue(1), ((1399.0 - row_from_top) - 700.0) / 10000.0, 1e-12);
  EXPECT_TRUE(Ticked(0));
  EXPECT_FALSE(Ticked(1));
  EXPECT_EQ(Box(2), "");
  EXPECT_EQ(session().view.LastImageClicked, 0);

  // The cross: four arms from 2 to 5 pixels out, the clicked pixel itself left open.
  for (const QPoint arm : {QPoint(40, 55), QPoint(40, 58), QPoint(40, 62), QPoint(40, 65), QPoint(35, 60),
                           QPoint(38, 60), QPoint(42, 60), QPoint(45, 60)}) {
    EXPECT_EQ(View(0)->Image().pixelColor(arm), kCross) << arm.x() << "," << arm.y();
  }
  for (const QPoint open : {QPoint(40, 60), QPoint(40, 59), QPoint(41, 60), QPoint(40, 66)}) {
    EXPECT_NE(View(0)->Image().pixelColor(open), kCross) << open.x() << "," << open.y();
  }
  // The epipolar line follows at once, but there is no solution yet.
  EXPECT_EQ(Status(), photogrammetry::kEpipolarPreconditionText);
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(ClickWindowTest, ButtonsAndModifiersOfAnObservation) {
  AddImages(1);
  struct Case {
    const char* name;
    int button;
    int shift;
    bool observes;
  };
  const Case cases[] = {
      {"left", 1, 0, true},       {"middle", 4, 0, true},         {"plain right click", 2, 0, false},
      {"Shift+Ctrl", 1, 3, true}, {"Ctrl+Alt right", 2, 6, true}, {"Shift+Ctrl+Alt", 1, 7, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    form().ClearAllObservations();
    Click(0, 100.0, 100.0, test.button, test.shift);
    EXPECT_EQ(Ticked(0), test.observes);
    EXPECT_EQ(Box(0).empty(), !test.observes);
    EXPECT_EQ(session().view.LastImageClicked, test.observes ? 0 : -1);
    EXPECT_EQ(View(0)->Overlay().isNull(), !test.observes);
  }
}

TEST_F(ClickWindowTest, ZoomClicksKeepTheObservationInTheCentre) {
  // Four images (tiles of 240) with rasters of 1000 x 1000 pixels, the image's lower right part.
  for (const std::int32_t id : {11, 12, 13, 14}) {
    TestImage image;
    image.id = id;
    image.raw_width = 1000;
    image.raw_height = 1000;
    AddImage(image, "img" + std::to_string(id));
  }
  const int edge = session().view.TileSize;
  ASSERT_EQ(edge % 4, 0);
  ASSERT_LE(3 * edge, 1000);
  // The observation at the middle of the raster, so that every window of the steps fits about it.
  const int column = 500;
  const int row = 500;
  const QPointF at = TileAt(0, column, row);
  Click(0, at.x(), at.y());
  const std::string x_text = Box(0);
  ui->messages.clear();

  struct Step {
    int shift;
    double zoom;
  };
  // Shift zooms in, Ctrl out: 1 -> 2 -> 1 -> 1/2 -> 1/3 -> 1/2.
  const Step steps[] = {{1, 2.0}, {2, 1.0}, {2, 0.5}, {2, 1.0 / 3.0}, {1, 0.5}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.zoom);
    Click(0, 5.0, 7.0, 1, step.shift);
    EXPECT_DOUBLE_EQ(Tile(0).ZoomX, step.zoom);
    EXPECT_DOUBLE_EQ(Tile(0).ZoomY, step.zoom);
    // An even window about the observation has it as its (size / 2)-th pixel.
    const int window = static_cast<int>(std::lround(edge / step.zoom));
    if (window % 2 == 0) {
      EXPECT_EQ(Tile(0).FirstColumn, column - (window / 2 - 1));
      EXPECT_EQ(Tile(0).FirstRow, row - (window / 2 - 1));
    }
    // The click changes nothing else.
    EXPECT_EQ(Box(0), x_text);
    EXPECT_EQ(session().view.LastImageClicked, 0);
  }
  EXPECT_TRUE(ui->messages.empty()) << ui->messages.front().text;
  EXPECT_EQ(ui->wait_depth, 0);

  // Through the tile's own mouse events: Shift + left button zooms in, a plain click observes.
  QTest::mouseClick(View(0), Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 12));
  EXPECT_DOUBLE_EQ(Tile(0).ZoomX, 1.0);
  QTest::mouseClick(View(1), Qt::LeftButton, Qt::NoModifier, QPoint(32, 52));
  ASSERT_TRUE(Ticked(1));
  EXPECT_EQ(form().Text12[1]->text().toStdString(),
            common::FormatPattern(Tile(1).FirstRow + 450.0, "#.0") + "    " +
                common::FormatPattern(Tile(1).FirstColumn + 430.0, "#.0"));
}

TEST_F(ClickWindowTest, PanClickCentresOnTheClickedPointWithoutObservingIt) {
  AddImages(2);
  Click(0, 30.0, 30.0);
  const int edge = session().view.TileSize;
  const int column = 320;
  const int row = 260;
  const QPointF at = TileAt(1, column, row);
  Click(1, at.x(), at.y(), 1, 4);

  EXPECT_NEAR(BoxValue(2), (column + 400.0 - 700.0) / 10000.0, 1e-12);
  EXPECT_NEAR(BoxValue(3), ((1399.0 - (row + 400.0)) - 700.0) / 10000.0, 1e-12);
  EXPECT_EQ(Tile(1).ZoomX, 1.0);
  EXPECT_EQ(Tile(1).FirstColumn, column - (edge / 2 - 1));
  EXPECT_EQ(Tile(1).FirstRow, row - (edge / 2 - 1));
  EXPECT_FALSE(Ticked(1));
  EXPECT_EQ(form().Text12[1]->text().toStdString(), "");
  EXPECT_EQ(session().view.LastImageClicked, 0);
  // The new rendering took the marks away; no cross was drawn.
  EXPECT_TRUE(View(1)->Overlay().isNull());
}

TEST_F(ClickWindowTest, ZoomClickWithoutAnObservationKeepsTheZoom) {
  AddImages(1);
  const overlay::TileRecord before = Tile(0);
  Click(0, 10.0, 10.0, 2, 1);
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{
                "Error in aZoom-function. Image observation missing? (xy-coords. Click a ref. point first)"});
  EXPECT_EQ(Tile(0).ZoomX, before.ZoomX);
  EXPECT_EQ(Tile(0).FirstColumn, before.FirstColumn);

  // Zooming out from just above 1 does nothing at all.
  Click(0, 10.0, 10.0);
  session().view.TileRecords[0].ZoomX = 1.005;
  session().view.TileRecords[0].ZoomY = 1.005;
  ui->messages.clear();
  Click(0, 10.0, 10.0, 1, 2);
  EXPECT_EQ(Tile(0).ZoomX, 1.005);
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(ClickWindowTest, CorrelationViewTakesOnlyPlainClicksAndUsesItsSavedRecords) {
  AddImages(1);
  viewer::View& view = session().view;
  view.ImageKind[0] = photogrammetry::kCorrelationImageKind;
  view.SavedTileRecords[0] = {0, 0, 0, 0, 1.0, 1.0};
  view.SavedImageRecords[0] = session().images.ImageRecords[0];
  view.SavedImageRecords[0].ColumnOffset = 500.0;
  view.SavedImageRecords[0].RowOffset = 600.0;
  const overlay::TileRecord before = Tile(0);

  for (const int shift : {1, 2, 4}) {
    Click(0, 10.0, 20.0, 1, shift);
    EXPECT_EQ(Box(0), "") << shift;
  }
  EXPECT_EQ(Tile(0).ZoomX, before.ZoomX);
  EXPECT_TRUE(ui->messages.empty());

  Click(0, 10.0, 20.0);
  // The pixel text from the aerial image's records, the camera coordinates from the patch:
  // full column 510, row 620 from the top.
  EXPECT_EQ(form().Text12[0]->text().toStdString(),
            common::FormatPattern(before.FirstRow + 420.0, "#.0") + "    " +
                common::FormatPattern(before.FirstColumn + 410.0, "#.0"));
  EXPECT_EQ(Box(0), "-0.019");
  EXPECT_EQ(Box(1), "0.0079");
  EXPECT_TRUE(Ticked(0));
}

TEST_F(ClickWindowTest, ClickModesTakeTheClick) {
  AddImages(1);
  struct Case {
    const char* name;
    const char* item;  // State menu item checked, or nullptr for the crown-width box
    int shift;
  };
  const Case cases[] = {
      {"tie and control points", "Measure_Tie_and_CP", 0},
      {"polygon, plain", "Draw_Polygon", 0},
      {"polygon, Shift", "Draw_Polygon", 1},
      {"crown widths", nullptr, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QAction* action = test.item ? form().MenuAction(test.item) : nullptr;
    if (test.item) {
      ASSERT_NE(action, nullptr);
      action->setChecked(true);
    } else {
      form().MeasureDistancesCheckBox->setCheckState(Qt::Checked);
    }
    Click(0, 50.0, 50.0, 1, test.shift);
    EXPECT_EQ(Box(0), "");
    EXPECT_FALSE(Ticked(0));
    EXPECT_EQ(Tile(0).ZoomX, 1.0);
    EXPECT_EQ(session().view.LastImageClicked, -1);
    if (action) action->setChecked(false);
    form().MeasureDistancesCheckBox->setCheckState(Qt::Unchecked);
  }
  // The tie-point mode leaves clicks with modifiers to the zoom.
  form().MenuAction("Measure_Tie_and_CP")->setChecked(true);
  Click(0, 50.0, 50.0, 1, 4);
  EXPECT_NE(Box(0), "");
  EXPECT_FALSE(Ticked(0));
}

TEST_F(ClickWindowTest, HoverShowsThePositionUnderTheMouse) {
  AddImages(1);
  form().Picture1_MouseMove(0, 0, 0, 31.0, 40.0);
  const double column = Tile(0).FirstColumn + 431.0;
  const double row_up = 1399.0 - (Tile(0).FirstRow + 440.0);
  EXPECT_EQ(form().Label1[0]->text().toStdString(), common::FormatPattern(column, "#.0") + " " +
                                                        common::FormatPattern(row_up, "#.0") + " 31 40 " +
                                                        common::FormatPattern(Tile(0).FirstColumn, "#") +
                                                        " " + common::FormatPattern(Tile(0).FirstRow, "#"));
  EXPECT_EQ(form().Label3->text().toStdString(), "To Zoom in: Shift+Click, Out: Ctrl+Click, Pan: Alt+Click");
  // Without the cursor file the pointer is the system's cross.
  EXPECT_EQ(View(0)->cursor().shape(), Qt::CrossCursor);

  // A tile never given a zoom shows nothing.
  form().Label1[0]->setText("before");
  form().Label3->setText("");
  session().view.TileRecords[0].ZoomX = 0.0;
  form().Picture1_MouseMove(0, 0, 0, 31.0, 40.0);
  EXPECT_EQ(form().Label1[0]->text().toStdString(), "before");
  EXPECT_EQ(form().Label3->text().toStdString(), "");
}

// A cursor file of a 32 x 32 image: the icon format with type 2 and the hot spot in place of
// planes and bits.
std::string CursorFileBytes(int hot_x, int hot_y) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "ICO"));
  bytes[2] = 2;
  bytes[6 + 4] = static_cast<char>(hot_x);
  bytes[6 + 5] = 0;
  bytes[6 + 6] = static_cast<char>(hot_y);
  bytes[6 + 7] = 0;
  return bytes.toStdString();
}

TEST_F(ClickWindowTest, HoverPointerComesFromTheCursorFile) {
  AddImages(1);
  test::WriteFile(common::MapPath("c:\\data\\cross04.CUR"), CursorFileBytes(7, 9));
  form().Picture1_MouseMove(0, 0, 0, 5.0, 5.0);
  const QCursor cursor = View(0)->cursor();
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(7, 9));
}

TEST(CursorFileTest, AHotSpotOffTheImageIsRefused) {
  test::TempRoot root;
  const std::filesystem::path file = common::MapPath("c:\\data\\cross04.CUR");
  struct Case {
    int x;
    int y;
    bool usable;
  };
  for (const Case& test : {Case{31, 31, true}, Case{32, 0, false}, Case{0, 40, false}}) {
    SCOPED_TRACE(test.x * 100 + test.y);
    test::WriteFile(file, CursorFileBytes(test.x, test.y));
    const std::optional<QCursor> cursor = LoadCursorFile(file);
    ASSERT_EQ(cursor.has_value(), test.usable);
    if (cursor) {
      EXPECT_EQ(cursor->hotSpot(), QPoint(test.x, test.y));
    }
    EXPECT_EQ(ProgramCursor("c:\\data\\cross04.CUR").shape(),
              test.usable ? Qt::BitmapCursor : Qt::CrossCursor);
  }
}

TEST(CursorFileTest, OnlyARegularFileIsReadAsTheCursor) {
  test::TempRoot root;
  const test::FifoTrap fifo(common::MapPath("c:\\data\\cross04.CUR"));
  EXPECT_EQ(ProgramCursor("c:\\data\\cross04.CUR").shape(), Qt::CrossCursor);
  EXPECT_FALSE(fifo.ReaderSeen());
}

TEST_F(ClickWindowTest, EpipolarLineOfTheLastObservation) {
  // Images 0 and 1 on a line east-west, image 2 north of them, all seeing the ground point
  // (1050, 2000, 150): image 0 at full column 950, image 1 at 450, image 2 at 700 and upward
  // row 450 (row 949 from the top).
  AddImageAt(11, 1000.0, 2000.0);
  AddImageAt(12, 1100.0, 2000.0);
  AddImageAt(13, 1050.0, 2050.0);
  SetSolution(1050.0, 2000.0, 150.0);
  form().Center_to_xyz_Click();
  // Tile 2 shows a correlation patch whose first pixel lies at full column 680, row 929.
  viewer::View& view = session().view;
  view.ImageKind[2] = photogrammetry::kCorrelationImageKind;
  view.SavedTileRecords[2] = {0, 0, 0, 0, 1.0, 1.0};
  view.SavedImageRecords[2] = session().images.ImageRecords[2];
  view.SavedImageRecords[2].ColumnOffset = 680.0;
  view.SavedImageRecords[2].RowOffset = 929.0;
  for (int i = 0; i < 3; ++i) View(i)->Cls();
  form().Label10->setText("");

  const QPointF target = TileAt(0, 550.0, 299.0);
  Click(0, target.x(), target.y());
  EXPECT_EQ(Box(0), "0.025");
  EXPECT_EQ(Box(1), "0.");
  EXPECT_EQ(Status(), "");

  // The ray of image 0 sampled from 145 to 155 m: in image 1 the points stand on upward row 700
  // (raw row 299) from full column 458.197 (at 145 m) to 441.525 (at 155 m).
  const auto row1 = 299.0 - Tile(1).FirstRow;
  for (const double column : {458.197, 450.0, 441.525}) {
    EXPECT_EQ(Shown(1, column - 400.0 - Tile(1).FirstColumn, row1), kCyan) << column;
  }
  EXPECT_NE(Shown(1, 460.0 - 400.0 - Tile(1).FirstColumn, row1), kCyan);
  EXPECT_NE(Shown(1, 440.0 - 400.0 - Tile(1).FirstColumn, row1), kCyan);
  // In the clicked tile every sample lies on the observation (inside the open cross).
  EXPECT_EQ(Shown(0, target.x(), target.y()), kCyan);
  // The correlation tile gets green dots placed with its saved records: the solution height
  // at (20, 20).
  EXPECT_EQ(Shown(2, 20.0, 20.0), kGreen);

  // From the menu, with a depth of 0: a single sample, on the solution itself.
  for (int i = 0; i < 3; ++i) View(i)->Cls();
  session().options.EpipolarDepth = 0.0;
  form().MenuAction("Epipolar_line")->trigger();
  EXPECT_EQ(Shown(1, 450.0 - 400.0 - Tile(1).FirstColumn, row1), kCyan);
  EXPECT_NE(Shown(1, 451.0 - 400.0 - Tile(1).FirstColumn, row1), kCyan);
  EXPECT_NE(Shown(1, 449.0 - 400.0 - Tile(1).FirstColumn, row1), kCyan);
}

TEST_F(ClickWindowTest, EpipolarLineNeedsAnObservationAndASolution) {
  AddImageAt(11, 1000.0, 2000.0);
  AddImageAt(12, 1100.0, 2000.0);
  struct Case {
    const char* name;
    int last_image_clicked;
    bool solution_valid;
    const char* x_text;
    std::string_view status;
  };
  const Case cases[] = {
      {"nothing clicked", -1, true, "0.025", photogrammetry::kEpipolarPreconditionText},
      {"no solution", 0, false, "0.025", photogrammetry::kEpipolarPreconditionText},
      {"observation not a number", 0, true, "0,025", photogrammetry::kEpipolarObservationText},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (int i = 0; i < 2; ++i) View(i)->Cls();
    session().view.LastImageClicked = test.last_image_clicked;
    session().solution.SolutionValid = test.solution_valid;
    form().Text1[0]->setText(test.x_text);
    form().Text1[1]->setText("0");
    form().MenuAction("Epipolar_line")->trigger();
    EXPECT_EQ(Status(), test.status);
    EXPECT_TRUE(View(0)->Overlay().isNull());
    EXPECT_TRUE(View(1)->Overlay().isNull());
  }

  // Without the automatic line a click draws only its cross.
  SetSolution(1050.0, 2000.0, 150.0);
  session().options.AutoEpipolarLine = false;
  form().Label10->setText("");
  Click(0, 30.0, 30.0);
  EXPECT_FALSE(View(0)->Overlay().isNull());
  EXPECT_TRUE(View(1)->Overlay().isNull());
  EXPECT_EQ(Status(), "");
}

}  // namespace
}  // namespace quorv::shell
