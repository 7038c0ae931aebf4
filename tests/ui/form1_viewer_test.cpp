// The tiles of the main window: layout, rendering, centring, zoom, gamma, capture, resizing.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::Grey;
using test::GreyValue;
using test::TestImage;

class ViewerWindowTest : public test::WindowFixture {
 protected:
  QRect Geometry(QWidget* widget) { return widget->geometry(); }
  // Camera coordinates (metres) of raw column c, raw row r of a test image.
  static QString CameraX(int c) { return QString::number((c + 400 - 700) / 10000.0, 'g', 17); }
  static QString CameraY(int r) { return QString::number(((1399 - 400 - r) - 700) / 10000.0, 'g', 17); }
  void Observe(int i, int column, int row) {
    form().Text1[static_cast<std::size_t>(2 * i)]->setText(CameraX(column));
    form().Text1[static_cast<std::size_t>(2 * i + 1)]->setText(CameraY(row));
  }
};

TEST_F(ViewerWindowTest, TilesAreSizedAndPlacedForTheImageCount) {
  struct Case {
    int images;
    int client_w;
    int client_h;
    int edge;
    int tile;     // a tile whose controls are checked
    bool text12;  // the tiles have room for Text12 beside the observation boxes
  };
  // Client areas whose width gives the edge: one image 540 ((620 - 80) / 1), four 240
  // ((860 - 140) / 3), seven 140 ((560 - 140) / 3); the heights leave room for the controls.
  const Case cases[] = {
      {1, 620, 720, 540, 0, true},  {4, 860, 650, 240, 3, true},  {4, 860, 650, 240, 1, true},
      {7, 560, 700, 140, 6, false}, {7, 560, 700, 140, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.images) + " images, tile " + std::to_string(c.tile) + " in " +
                 std::to_string(c.client_w) + " x " + std::to_string(c.client_h));
    form().RemoveAllImages();
    SetClientForTiles(c.client_w, c.client_h, c.images, c.edge);
    AddImages(c.images);
    const auto i = static_cast<std::size_t>(c.tile);
    EXPECT_EQ(session().view.TileSize, c.edge);
    const int edge = c.edge;
    // Tile i stands at 3 + (i mod 3)(S + 3); its rows below the fixed controls.
    const QRect picture = Geometry(form().Picture1[i]);
    EXPECT_EQ(picture.size(), QSize(edge + 4, edge + 4));
    EXPECT_EQ(picture.left(), 3 + (c.tile % 3) * (edge + 3));
    EXPECT_TRUE(form().ClientArea()->rect().contains(picture));
    // Its boxes side by side above it, Label1 and Check1 between them and the picture.
    const QRect text_x = Geometry(form().Text1[2 * i]);
    const QRect text_y = Geometry(form().Text1[2 * i + 1]);
    const QRect text12 = Geometry(form().Text12[i]);
    EXPECT_EQ(text_x.left(), picture.left());
    EXPECT_EQ(text_y.top(), text_x.top());
    EXPECT_EQ(text12.top(), text_x.top());
    EXPECT_LT(text_x.right(), text_y.left());
    if (c.text12) {
      EXPECT_LT(text_y.right(), text12.left());
    }
    EXPECT_LT(text_x.bottom(), Geometry(form().Label1[i]).top());
    EXPECT_LT(text_x.bottom(), Geometry(form().Check1[i]).top());
    EXPECT_LT(Geometry(form().Label1[i]).bottom(), picture.top());
    EXPECT_LT(Geometry(form().Check1[i]).bottom(), picture.top());
    EXPECT_LT(Geometry(form().Label1[i]).right(), Geometry(form().Check1[i]).left());
    EXPECT_GE(text_x.top(), form().FixedControlsSize().height());
    EXPECT_EQ(form().Check1[i]->text().toStdString(), "Use: " + std::to_string(11 + c.tile));
    EXPECT_EQ(form().Label2->text().toStdString(), "Measurement number: 1");
    // The newest tile shows its bitmap at the tile's edge; the file on disk holds the same.
    const int last = c.images - 1;
    EXPECT_EQ(Picture(last).size(), QSize(edge, edge));
    EXPECT_EQ(Tile(last).TileWidth, edge);
    const std::filesystem::path bitmap = root.Path() / "c" / "data" / ("pic" + std::to_string(last) + ".bmp");
    EXPECT_EQ(std::filesystem::file_size(bitmap), static_cast<std::uintmax_t>(54 + 3 * edge * edge));
    for (int k = 0; k < 9; ++k) {
      const auto at = static_cast<std::size_t>(k);
      const bool shown = k < c.images;
      EXPECT_EQ(form().Picture1[at]->isVisible(), shown) << k;
      EXPECT_EQ(form().Check1[at]->isVisible(), shown) << k;
      EXPECT_EQ(form().Text12[at]->isVisible(), shown && c.text12) << k;
      EXPECT_EQ(form().Label1[at]->isVisible(), shown) << k;
    }
  }
}

// The one applier: each step reaches the drawing state of its own tile only, and steps for
// tiles the window does not have are passed over.
TEST_F(ViewerWindowTest, DrawingStepsSetTheStateOfTheirTile) {
  SetClientSize(1016, 619);
  AddImages(2);
  using overlay::DrawOp;
  constexpr overlay::RgbColour kRed{255, 0, 0};
  form().DrawOnTiles({DrawOp::FontNamed(1, "Arial"), DrawOp::Font(1, 20), DrawOp::Bold(1, true),
                      DrawOp::Fore(1, kRed), DrawOp::Width(1, 3), DrawOp::MoveTo(1, 5.0, 6.0),
                      DrawOp::Width(-1, 2), DrawOp::PointAt(kMaxViews, 1.0, 1.0, kRed)});
  const TileView* one = form().Picture1[1];
  EXPECT_EQ(one->FontName(), "Arial");
  EXPECT_EQ(one->FontSize(), 20.0);
  EXPECT_TRUE(one->FontBold());
  EXPECT_EQ(one->ForeColor(), QColor(255, 0, 0));
  EXPECT_EQ(one->DrawWidth(), 3);
  EXPECT_EQ(one->CurrentX(), 5.0);
  EXPECT_EQ(one->CurrentY(), 6.0);
  const TileView* zero = form().Picture1[0];
  EXPECT_NE(zero->FontName(), "Arial");
  EXPECT_EQ(zero->DrawWidth(), 1);
  EXPECT_TRUE(zero->Overlay().isNull());

  // A point in the fore colour, then a Clear: the mark goes, the state stays.
  form().DrawOnTiles({DrawOp::PointAt(1, 10.0, 10.0, std::nullopt)});
  EXPECT_EQ(one->Image().pixelColor(10, 10), QColor(255, 0, 0));
  form().DrawOnTiles({DrawOp::ClearTile(1)});
  EXPECT_TRUE(one->Overlay().isNull());
  EXPECT_EQ(one->FontName(), "Arial");
}

TEST_F(ViewerWindowTest, ANewTileShowsTheRasterAroundItsDefaultCentre) {
  SetOneImageClient();
  AddImages(1);
  // S = 540 about (300, 280): columns 31 to 570, rows 11 to 550; tile pixel (k, j) shows
  // raster pixel (31 + k, 11 + j).
  EXPECT_EQ(Tile(0).FirstColumn, 31);
  EXPECT_EQ(Tile(0).FirstRow, 11);
  const QImage picture = Picture(0);
  for (const QPoint p : {QPoint(0, 0), QPoint(539, 0), QPoint(17, 300), QPoint(539, 539)}) {
    EXPECT_EQ(Grey(picture, p.x(), p.y()), GreyValue(31 + p.x(), 11 + p.y())) << p.x() << "," << p.y();
  }
  QImage on_disk;
  ASSERT_TRUE(on_disk.load(QString::fromStdString((root.Path() / "c" / "data" / "pic0.bmp").string())));
  EXPECT_EQ(on_disk.convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(ViewerWindowTest, CentringOnTheSolutionMarksItInEveryView) {
  SetFourImageClient();
  AddImages(4);
  for (std::size_t i = 0; i < 4; ++i) session().view.ImageKind[i] = photogrammetry::kCorrelationImageKind;
  // 10 m east, 6 m south of every projection centre: raw column 350, raw row 329.
  session().solution.SolutionXYZ = {1010.0, 1994.0, test::kGroundZ};
  form().MenuAction("Center_to_xyz_click")->trigger();
  EXPECT_EQ(Status(), "Images centered to given XYZ");
  EXPECT_EQ(session().solution.CentringXYZ.X, 1010.0);
  EXPECT_EQ(session().solution.CentringXYZ.Y, 1994.0);
  EXPECT_EQ(ui->wait_depth, 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto k = static_cast<std::size_t>(i);
    // Even window of 240: column 350 is its 120th column (119 counted from 0).
    EXPECT_EQ(Tile(i).FirstColumn, 350 - 119);
    EXPECT_EQ(Tile(i).FirstRow, 329 - 119);
    EXPECT_EQ(session().view.ImageKind[k], photogrammetry::kAerialImageKind);
    EXPECT_EQ(Grey(Picture(i), 119, 119), GreyValue(350, 329));
    const QImage shown = form().Picture1[k]->Image();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(shown.pixelColor(119 + dx, 119 + dy), QColor(Qt::white));
    }
    EXPECT_EQ(shown.pixelColor(117, 119), Picture(i).pixelColor(117, 119));
    // The caption (id and scale) in white, from (5, 5) on.
    int caption = 0;
    for (int y = 5; y < 40; ++y) {
      for (int x = 5; x < 200; ++x) caption += shown.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    }
    EXPECT_GT(caption, 20);
    EXPECT_EQ(form().Picture1[k]->DrawWidth(), 3);
    EXPECT_EQ(form().Picture1[k]->FontName(), "Arial");
  }
}

TEST_F(ViewerWindowTest, AFarAwaySolutionPutsTheWindowsAtTheEdges) {
  struct Case {
    const char* name;
    double X;
    double Y;
    int first_column;
    int first_row;
  };
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      // Far east: the column is limited and the window lies at the right edge; far north:
      // the row counted from the top is far negative, beyond 32000 it becomes row 0.
      {"far north-east", 1.0e12, 1.0e12, 600 - 240, 0},
      {"far south-west", -1.0e12, -1.0e12, 0, 0},
      {"a little beyond the east edge", 1000.0 + 80.0, 2000.0, 600 - 240, 299 - 119},
      {"not a number", kNaN, kNaN, -1, -1},
  };
  SetFourImageClient();
  AddImages(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session().view.TileRecords[0].FirstColumn = -1;
    session().view.TileRecords[0].FirstRow = -1;
    session().solution.SolutionXYZ = {c.X, c.Y, test::kGroundZ};
    form().Center_to_xyz_Click();
    EXPECT_EQ(Status(), "Images centered to given XYZ");
    if (c.first_column >= 0) {
      EXPECT_EQ(Tile(0).FirstColumn, c.first_column);
      EXPECT_EQ(Tile(0).FirstRow, c.first_row);
    }
    EXPECT_TRUE(ui->messages.empty());
  }
}

TEST_F(ViewerWindowTest, OtherCentringsUseThePanCentreTheDefaultCentreOrTypedValues) {
  SetFourImageClient();
  AddImages(4);
  // The pan centre 4 m west, 2 m north of the projection centres: raw column 280, row 289.
  session().options.PanCentreXYZ = {996.0, 2002.0, test::kGroundZ};
  form().Center_to_pan_center_click_Click();
  EXPECT_EQ(Tile(2).FirstColumn, 280 - 119);
  EXPECT_EQ(Tile(2).FirstRow, 289 - 119);
  EXPECT_EQ(session().solution.CentringXYZ.X, 996.0);
  EXPECT_EQ(form().Picture1[2]->DrawWidth(), 1);
  const QImage shown = form().Picture1[2]->Image();
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(shown.pixelColor(119 + dx, 119 + dy), QColor(0, 255, 0));
  }
  EXPECT_NE(shown.pixelColor(121, 119), QColor(0, 255, 0));

  form().Label10->setText("before");
  ui->inputs = {"12.5", "301"};
  form().Center_To_Q_Click();
  EXPECT_EQ(ui->prompts, (std::vector<std::string>{"Give Col", "Give Row"}));
  EXPECT_EQ(Tile(1).FirstColumn, 12 - 119 < 0 ? 0 : 12 - 119);
  EXPECT_EQ(Tile(1).FirstRow, 301 - 119);
  EXPECT_TRUE(form().Picture1[1]->Overlay().isNull());

  // Cancel at the first box: the message at once, no second box, the views unchanged.
  ui->prompts.clear();
  ui->inputs.clear();
  form().Center_To_Q_Click();
  EXPECT_EQ(ui->prompts.size(), 1u);
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, "An error occurred in sub Error_in_center_to_sub_c_Click() ");
  EXPECT_EQ(Tile(1).FirstRow, 301 - 119);

  form().Center_To_Sub_c_click_Click();
  EXPECT_EQ(Tile(3).FirstColumn, 300 - 119);
  EXPECT_EQ(Tile(3).FirstRow, 280 - 119);
  EXPECT_EQ(Status(), "before");
}

TEST_F(ViewerWindowTest, ZoomMenuItemsZoomEachViewAboutItsObservation) {
  struct Case {
    const char* item;
    double zoom;
    int first_column;
    int first_row;
    const char* caption;
    bool too_large;
    QPoint pixel;   // a tile pixel
    QPoint raster;  // the raster pixel it shows, (-1, -1) for white
  };
  // S = 240, observation at raw (300, 280).
  const Case cases[] = {
      {"Zoom2_1", 2.0, 300 - 59, 280 - 59, "2.00 241 221", false, {21, 9}, {241 + 10, 221 + 4}},
      {"Zoom3_1", 3.0, 300 - 39, 280 - 39, "3.00 261 241", false, {7, 8}, {261 + 2, 241 + 2}},
      {"Zoom_1_2", 0.5, 300 - 239, 280 - 239, ".50 61 41", false, {10, 7}, {61 + 20, 41 + 14}},
      {"Zoom_1_1", 1.0, 300 - 119, 280 - 119, "1.00 181 161", false, {5, 6}, {181 + 5, 161 + 6}},
      // 720 raw pixels do not fit the raster of 600: the whole raster from (0, 0), a third;
      // source columns beyond 599 (tile column 200 on) are white.
      {"Zoom_1_3", 1.0 / 3.0, 0, 0, ".33  ", true, {10, 10}, {30, 30}},
      {"Zoom1_10", 0.1, 0, 0, ".10  ", true, {70, 0}, {-1, -1}},
  };
  SetFourImageClient();
  AddImages(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    for (int i = 0; i < 4; ++i) {
      Observe(i, 300, 280);
      form().Label1[static_cast<std::size_t>(i)]->setText("L");
    }
    ui->messages.clear();
    form().MenuAction(c.item)->trigger();
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Tile(i).ZoomX, c.zoom);
      EXPECT_EQ(Tile(i).ZoomY, c.zoom);
      EXPECT_EQ(Tile(i).FirstColumn, c.first_column);
      EXPECT_EQ(Tile(i).FirstRow, c.first_row);
      EXPECT_EQ(form().Label1[static_cast<std::size_t>(i)]->text().toStdString(),
                std::string("L") + c.caption);
      const QImage picture = Picture(i);
      if (c.raster.x() < 0) {
        EXPECT_EQ(picture.pixelColor(c.pixel), QColor(Qt::white));
      } else {
        EXPECT_EQ(Grey(picture, c.pixel.x(), c.pixel.y()), GreyValue(c.raster.x(), c.raster.y()));
      }
    }
    std::vector<std::string> expected;
    if (c.too_large) {
      // One "too large" per view, and the grey renderer's note on outside pixels once.
      for (int i = 0; i < 4; ++i) {
        expected.push_back("Pan window is too large");
        if (i == 0) expected.push_back("In create BMP: exceeding allowed indeces");
      }
    }
    EXPECT_EQ(ui->MessageTexts(), expected);
    EXPECT_EQ(ui->wait_depth, 0);
  }
}

TEST_F(ViewerWindowTest, ZoomSkipsRefusesAndReportsPerView) {
  SetFourImageClient();
  AddImages(4);
  Observe(0, 300, 280);
  form().Text1[3]->setText(CameraY(280));  // image 1: x box empty
  Observe(2, 300, 280);
  session().view.ImageKind[2] = photogrammetry::kCorrelationImageKind;
  Observe(3, 300, 280);
  form().Text1[7]->setText(" ");  // not empty, not a number
  const overlay::TileRecord before3 = Tile(3);
  form().Zoom2_1_Click();
  EXPECT_EQ(
      ui->MessageTexts(),
      (std::vector<std::string>{
          "Image 1 has no camera coordinates, skipping it", "Zoom not alowed for correlation images!",
          "Error in aZoom-function. Image observation missing? (xy-coords. Click a ref. point first)"}));
  EXPECT_EQ(Tile(0).ZoomX, 2.0);
  EXPECT_EQ(Tile(1).ZoomX, 1.0);
  EXPECT_EQ(Tile(2).ZoomX, 1.0);
  EXPECT_EQ(Tile(3).ZoomX, before3.ZoomX);
  EXPECT_EQ(Tile(3).FirstColumn, before3.FirstColumn);

  // A zoom stays through centring: the window of view 0 is 120 wide about the new centre.
  form().Center_To_Sub_c_click_Click();
  EXPECT_EQ(Tile(0).ZoomX, 2.0);
  EXPECT_EQ(Tile(0).FirstColumn, 300 - 59);

  // Items without a factor do nothing.
  ui->messages.clear();
  form().MenuAction("Zoom6_1")->trigger();
  form().MenuAction("Zoom10_1")->trigger();
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(Tile(0).ZoomX, 2.0);
}

TEST_F(ViewerWindowTest, AnImageThatCannotBeRenderedKeepsItsViewAndSaysWhy) {
  SetClientSize(1016, 619);
  TestImage odd;
  odd.id = 31;
  odd.colour_flag = 2;
  AddImage(odd, "odd");
  AddImages(1, 32);
  ui->messages.clear();
  const overlay::TileRecord before = Tile(0);
  for (int i = 0; i < 2; ++i) {
    Observe(i, 300, 280);
    form().Label1[static_cast<std::size_t>(i)]->setText("L");
  }
  form().Zoom2_1_Click();
  // The image that can be rendered is zoomed; the other keeps zoom and window, shows a
  // blank tile and the status line says why.
  EXPECT_EQ(Tile(1).ZoomX, 2.0);
  EXPECT_EQ(Tile(0).ZoomX, before.ZoomX);
  EXPECT_EQ(Tile(0).FirstColumn, before.FirstColumn);
  EXPECT_EQ(Tile(0).FirstRow, before.FirstRow);
  EXPECT_EQ(form().Label1[0]->text().toStdString(), "L");
  // S = 468: a window of 234 about (300, 280) starts at column 184, row 164.
  EXPECT_EQ(form().Label1[1]->text().toStdString(), "L2.00 184 164");
  const QImage blank = Picture(0);
  ASSERT_EQ(blank.size(), QSize(468, 468));
  for (const QPoint p : {QPoint(0, 0), QPoint(233, 233), QPoint(467, 467)}) {
    EXPECT_EQ(blank.pixelColor(p), QColor(Qt::black));
  }
  EXPECT_NE(Status().find("colour flag 2"), std::string::npos) << Status();
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(ViewerWindowTest, ATileBitmapThatCannotBeWrittenIsSaidOnceInTheStatusLine) {
  SetClientSize(1016, 619);
  // Where the bitmaps of tiles 0 and 1 go stand folders.
  for (const char* name : {"pic0.bmp", "pic1.bmp"}) {
    std::filesystem::create_directories(root.Path() / "c" / "data" / name);
  }
  AddImages(2);
  ui->messages.clear();
  form().Center_To_Sub_c_click_Click();
  // The tiles are shown all the same; the status line names the first file that failed.
  EXPECT_EQ(Grey(Picture(1), 0, 0), Grey(Picture(0), 0, 0));
  EXPECT_EQ(Status().rfind("Cannot write ", 0), 0u) << Status();
  EXPECT_NE(Status().find("pic0.bmp"), std::string::npos) << Status();
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(ViewerWindowTest, GammaItemsCheckOneAtATimeAndApplyToTheNextColourRendering) {
  SetClientSize(1016, 619);
  TestImage colour;
  colour.colour_flag = 1;
  colour.id = 21;
  AddImage(colour, "colour");
  AddImages(1, 22);  // grey
  const auto checked = [this] {
    std::vector<bool> marks;
    for (const char* name : {"Gamma_1", "Gamma_2", "Gamma_3", "Gamma_4", "Gamma_5", "Gamma_6"}) {
      marks.push_back(form().MenuAction(name)->isChecked());
    }
    return marks;
  };
  form().MenuAction("Gamma_5")->trigger();
  EXPECT_EQ(checked(), (std::vector<bool>{false, false, false, false, true, false}));
  form().MenuAction("Gamma_2")->trigger();
  EXPECT_EQ(checked(), (std::vector<bool>{false, true, false, false, false, false}));
  form().MenuAction("Gamma_2")->trigger();
  EXPECT_EQ(checked(), (std::vector<bool>(6, false)));

  // Two images: S = 468, windows about (300, 280) from column 67, row 47. Tile pixel
  // (133, 0) shows raster pixel (200, 47): red 200, green 47, blue 128.
  form().Center_To_Sub_c_click_Click();
  ASSERT_EQ(Tile(0).FirstColumn, 67);
  ASSERT_EQ(Tile(0).FirstRow, 47);
  const QImage colour_before = Picture(0);
  const QImage grey_before = Picture(1);
  EXPECT_EQ(colour_before.pixelColor(133, 0), QColor(200, 47, 128));

  // Gamma 2.0 (item 5) takes effect at the next rendering: 255 (v / 255)^2 turns 200 into
  // 157, 47 into 9 and 128 into 64; grey tiles stay as they were.
  form().Gamma_5_Click();
  EXPECT_EQ(Picture(0), colour_before);
  form().Center_To_Sub_c_click_Click();
  EXPECT_EQ(Picture(0).pixelColor(133, 0), QColor(157, 9, 64));
  EXPECT_EQ(Picture(1), grey_before);
}

TEST_F(ViewerWindowTest, CaptureCopiesTheSecondViewOrTheOnlyOne) {
  SetClientSize(1016, 619);
  QApplication::clipboard()->setText("before");
  form().MenuAction("Capture")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");
  EXPECT_EQ(Status(), "No image to capture");

  AddImages(1);
  form().Picture1[0]->PSet(3, 3, Qt::red);
  form().Capture_Click();
  QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(copied, form().Picture1[0]->Image());
  EXPECT_EQ(copied.pixelColor(3, 3), QColor(Qt::red));

  AddImages(1, 12);
  form().Capture_Click();
  copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(copied, form().Picture1[1]->Image());
  EXPECT_NE(copied, form().Picture1[0]->Image());
}

TEST_F(ViewerWindowTest, ResizingRendersOncePerSettledSize) {
  SetClientSize(1016, 619);
  AddImages(2);
  std::vector<int> rendered;
  for (TileView* view : form().Picture1) {
    QObject::connect(view, &TileView::PictureChanged, [&rendered](int i) { rendered.push_back(i); });
  }
  // A drag: each size is handled by the event loop before the next one arrives.
  const QSize frame = form().size() - form().ClientArea()->size();
  QElapsedTimer drag;
  drag.start();
  for (const QSize size : {QSize(900, 600), QSize(950, 640), QSize(1000, 660), QSize(1100, 700)}) {
    form().resize(size + frame);
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(form().ResizePending());
  if (drag.elapsed() < Form1::kResizeSettleMs) {
    EXPECT_TRUE(rendered.empty());
  }
  Settle();
  EXPECT_EQ(rendered, (std::vector<int>{0, 1}));
  // Two images in a row: (1100 - 80) / 2 = 510 wide, 700 - 80 = 620 high.
  if (form().ClientArea()->size() == QSize(1100, 700)) {
    EXPECT_EQ(session().view.TileSize, 512);
  }
  EXPECT_EQ(Picture(0).size(), QSize(session().view.TileSize, session().view.TileSize));
}

TEST_F(ViewerWindowTest, NothingRunsInsideALongCommand) {
  SetClientSize(1016, 619);
  AddImages(2);
  session().solution.SolutionXYZ = {1010.0, 1994.0, test::kGroundZ};
  std::vector<std::string> events;
  bool menus_enabled = true;
  int wait_depth = 0;
  bool close_refused = false;
  QObject::connect(form().Picture1[0], &TileView::PictureChanged, [&](int) {
    events.push_back("render 0 at " + std::to_string(session().view.TileSize));
    if (events.size() > 1) return;
    menus_enabled = form().menuBar()->isEnabled();
    wait_depth = ui->wait_depth;
    // A command, a resize and a close arrive while the views are being rendered.
    form().MenuAction("Remove_an_image")->trigger();
    const QSize frame = form().size() - form().ClientArea()->size();
    form().resize(QSize(1100, 700) + frame);
    close_refused = !form().close();
  });
  QObject::connect(form().Picture1[1], &TileView::PictureChanged,
                   [&](int) { events.push_back("render 1 at " + std::to_string(session().view.TileSize)); });
  form().MenuAction("Center_to_xyz_click")->trigger();
  events.push_back("command ended");
  EXPECT_FALSE(menus_enabled);
  EXPECT_EQ(wait_depth, 1);
  EXPECT_TRUE(ui->prompts.empty());  // the removal command never ran
  EXPECT_TRUE(close_refused);
  EXPECT_TRUE(form().isVisible());
  EXPECT_TRUE(form().menuBar()->isEnabled());
  Settle();
  // The resize re-rendered the views after the command, at the new tile size; then the
  // window closed.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], "render 0 at 468");
  EXPECT_EQ(events[1], "render 1 at 468");
  EXPECT_EQ(events[2], "command ended");
  EXPECT_EQ(events[3].rfind("render 0 at ", 0), 0u);
  EXPECT_NE(events[3], "render 0 at 468");
  EXPECT_FALSE(form().isVisible());
  EXPECT_EQ(ui->wait_depth, 0);
}

}  // namespace
}  // namespace quorv::shell
