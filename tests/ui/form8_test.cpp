#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "support/coded_raster.h"
#include "support/fake_ui.h"
#include "support/temp_root.h"
#include "ui/products/form8.h"
#include "ui/shell/run_command.h"
#include "ui/shell/tile_view.h"

namespace quorv::shell {
namespace {

using test::Decode;
using test::SourcePixel;
using ui::products::Form8;

// A coded colour map of 300 x 200 pixels whose south-west corner lies at (1000, 2000), 2 m a
// pixel: map pixel (c, r) (r from the north) covers easting 1000 + 2 c and northing
// 2000 + 2 (200 - r) at its top-left corner.
constexpr int kMapColumns = 300;
constexpr int kMapRows = 200;
// An inner area of 210 x 150 gives a picture of 204 x 146 (200 up to a multiple of 4, plus 4;
// 140 + 150 mod 4 + 4).
constexpr int kPictureWidth = 204;
constexpr int kPictureHeight = 146;

class MapWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteProgramBytes("c:\\data\\map.raw", test::CodedRaster(kMapColumns, kMapRows, true));
    ASSERT_FALSE(
        common::WriteProgramLines("c:\\data\\map.hdr", {"\"c:\\data\\map.raw\",1000,2000,2,2,300,200,0"}));
    Open();
  }
  void TearDown() override { delete window_.data(); }

  void Open() {
    window_ = new Form8(runner_, ui_, map_, nullptr);
    window_->show();
    for (int attempt = 0; attempt < 6 && window_->Inner()->size() != QSize(210, 150); ++attempt) {
      const QSize inner = window_->Inner()->size();
      window_->resize(window_->width() + 210 - inner.width(), window_->height() + 150 - inner.height());
      Settle();
    }
    ASSERT_EQ(window_->Inner()->size(), QSize(210, 150));
  }
  static void Settle() {
    for (int k = 0; k < 4; ++k) QCoreApplication::processEvents();
  }
  QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
  void OpenMap(const std::string& header = "c:\\data\\map.hdr") {
    ui_.files.push_back(common::MapPath(header));
    Item("Open_a_Map")->trigger();
  }
  void Click(int shift, double x, double y) { emit window_->Picture1->MouseDown(0, 1, shift, x, y); }
  // The map pixel a picture pixel shows ((-1, -1) for black).
  SourcePixel Shown(int x, int y) {
    const QColor colour = window_->Picture1->Picture().pixelColor(x, y);
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(colour.red()),
                                   static_cast<std::uint8_t>(colour.green()),
                                   static_cast<std::uint8_t>(colour.blue())};
    return Decode(bytes);
  }
  // Whether every picture pixel shows map pixel (c0 + x / zoom, r0 + y / zoom) (zoom 1 or 2), or
  // black outside the map.
  void ExpectView(int c0, int r0, int zoom) {
    const QImage& picture = window_->Picture1->Picture();
    ASSERT_EQ(picture.size(), QSize(kPictureWidth, kPictureHeight));
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        const int c = c0 + x / zoom;
        const int r = r0 + y / zoom;
        const SourcePixel expected = c < kMapColumns && r < kMapRows ? SourcePixel{c, r} : SourcePixel{};
        ASSERT_EQ(Shown(x, y), expected) << x << ", " << y;
      }
    }
  }
  std::string Zoom() { return window_->Label2->text().toStdString(); }
  // The control shows every pixel of a view of width x height inside its frame, and the whole of
  // it lies in the window's inner area.
  void ExpectWholeViewShown(int width, int height) {
    const TileView* picture = window_->Picture1;
    EXPECT_EQ(picture->contentsRect().size(), QSize(width, height));
    const QRect shown(picture->mapTo(window_->Inner(), picture->contentsRect().topLeft()),
                      QSize(width, height));
    EXPECT_TRUE(window_->Inner()->rect().contains(shown)) << "shown at " << shown.x() << ", " << shown.y();
  }
  // The pointer over a pixel of the picture, as the mouse moves it there.
  void PointAt(int x, int y) {
    TileView* picture = window_->Picture1;
    const QPointF at = QPointF(picture->contentsRect().topLeft()) + QPointF(x, y);
    EXPECT_TRUE(picture->rect().contains(at.toPoint())) << "the pointer cannot get to " << x << ", " << y;
    QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
  }

  test::TempRoot root_;
  test::FakeUi ui_;
  CommandRunner runner_{ui_};
  products::MapWindow map_;
  QPointer<Form8> window_;
};

TEST_F(MapWindowTest, LoadsWithItsCaptionMenuAndZoomLabel) {
  EXPECT_EQ(window_->windowTitle(), "Quorvelt MAP window");
  EXPECT_EQ(Item("Open_a_Map")->text(), "Open a MAP (*.hdr)");
  EXPECT_EQ(Item("Exit_Map_Window")->text(), "Exit Map Window");
  EXPECT_EQ(window_->Option1->text(), "Pan");
  EXPECT_EQ(Zoom(), "Zoom 100 %");
  ExpectWholeViewShown(kPictureWidth, kPictureHeight);
  EXPECT_TRUE(window_->Picture1->Picture().isNull());
}

TEST_F(MapWindowTest, OpensAMapOneToOneFromItsCornerWithGroundUnderThePointer) {
  OpenMap();
  EXPECT_THAT(ui_.dialog_titles, ::testing::ElementsAre("Header file for a 2D MAP"));
  EXPECT_TRUE(ui_.messages.empty());
  ExpectView(0, 0, 1);
  EXPECT_EQ(std::filesystem::file_size(common::MapPath("f:\\Map.BMP")),
            54u + kPictureWidth * kPictureHeight * 3u);
  struct Case {
    double x, y;
    const char* text;
  };
  for (const Case& c :
       {Case{0, 0, "0 , 0    1000.00 , 2400.00"}, Case{10, 20, "10 , 20    1020.00 , 2360.00"},
        Case{10.4, 19.6, "10 , 20    1020.00 , 2360.00"}}) {
    emit window_->Picture1->MouseMove(0, 0, 0, c.x, c.y);
    EXPECT_EQ(window_->Label1->text().toStdString(), c.text);
  }
  // The mouse reaches the first and the last pixel of the view.
  PointAt(0, 0);
  EXPECT_EQ(window_->Label1->text().toStdString(), "0 , 0    1000.00 , 2400.00");
  PointAt(kPictureWidth - 1, kPictureHeight - 1);
  EXPECT_EQ(window_->Label1->text().toStdString(), "203 , 145    1406.00 , 2110.00");
}

TEST_F(MapWindowTest, ModifiedClicksZoomAndRecentreOnThePixelUnderThePointer) {
  struct Case {
    const char* name;
    int shift;
    double x, y;
    const char* zoom;
    int c0, r0, zoom_factor;  // zoom_factor 0: the half-size view checked apart
  };
  const Case cases[] = {
      // Map pixel (100, 70) in the middle of the 102 x 73 map pixels shown: from (49, R(33.5)).
      {"Shift doubles", 1, 100, 70, "Zoom 200 %", 49, 34, 2},
      {"Ctrl halves", 2, 100, 70, "Zoom 50 %", 0, 0, 0},
      {"Alt pans", 4, 150, 100, "Zoom 100 %", 48, 27, 1},
      {"Ctrl+Shift pans", 3, 150, 100, "Zoom 100 %", 48, 27, 1},
      {"no modifier: nothing", 0, 150, 100, "Zoom 100 %", 0, 0, 1},
      // The view ends at the map's last column and row.
      {"near the bottom right", 4, 203, 145, "Zoom 100 %", 96, 54, 1},
      {"near the top left", 4, 5, 5, "Zoom 100 %", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenMap();
    window_->Label2->setText("Zoom 100 %");
    Click(c.shift, c.x, c.y);
    EXPECT_EQ(Zoom(), c.zoom);
    if (c.zoom_factor > 0) {
      ExpectView(c.c0, c.r0, c.zoom_factor);
      EXPECT_EQ(map_.view.FirstColumn, c.c0);
      EXPECT_EQ(map_.view.FirstRow, c.r0);
    } else {
      // Every second pixel of every second row from (0, 0); black past the map.
      EXPECT_EQ(Shown(0, 0), (SourcePixel{0, 0}));
      EXPECT_EQ(Shown(149, 99), (SourcePixel{298, 198}));
      EXPECT_EQ(Shown(150, 0), SourcePixel{});
      EXPECT_EQ(Shown(0, 100), SourcePixel{});
    }
  }
}

TEST_F(MapWindowTest, ZoomLabelFollowsTheClicksWithinItsBounds) {
  OpenMap();
  Click(2, 100, 70);
  Click(2, 100, 70);
  EXPECT_EQ(Zoom(), "Zoom 25 %");
  for (int k = 0; k < 9; ++k) Click(1, 100, 70);
  EXPECT_EQ(Zoom(), "Zoom 6400 %");
  EXPECT_EQ(map_.view.MapZoom, 64.0);
  // At 64 a map pixel fills a 64 x 64 block.
  EXPECT_EQ(Shown(0, 0), Shown(63, 63));
  EXPECT_NE(Shown(0, 0), Shown(64, 0));
}

TEST_F(MapWindowTest, NothingChangesWithoutAGoodMap) {
  Click(1, 10, 10);
  emit window_->Picture1->MouseMove(0, 0, 0, 10, 10);
  EXPECT_TRUE(window_->Picture1->Picture().isNull());
  EXPECT_EQ(window_->Label1->text(), "Label1");
  EXPECT_EQ(Zoom(), "Zoom 100 %");
  EXPECT_TRUE(ui_.messages.empty());

  OpenMap();
  const QImage shown = window_->Picture1->Picture();
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::string cause;
  };
  test::WriteProgramBytes("c:\\data\\short.raw", test::CodedRaster(kMapColumns, kMapRows - 1, true));
  const Case cases[] = {
      {"not a number", {"\"c:\\data\\map.raw\",1000,north,2,2,300,200,0"}, "item 3"},
      {"no such raster", {"\"c:\\data\\none.raw\",1000,2000,2,2,300,200,0"}, "none.raw"},
      {"short raster", {"\"c:\\data\\short.raw\",1000,2000,2,2,300,200,0"}, "199 of its 200 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(common::WriteProgramLines("c:\\data\\bad.hdr", c.header));
    ui_.messages.clear();
    OpenMap("c:\\data\\bad.hdr");
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_THAT(ui_.messages[0].text, ::testing::HasSubstr(c.cause));
    EXPECT_EQ(map_.header->RasterPath, "c:\\data\\map.raw");
    EXPECT_EQ(window_->Picture1->Picture(), shown);
  }
  ui_.messages.clear();
  Item("Open_a_Map")->trigger();  // cancelled
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(MapWindowTest, ResizeRefitsThePictureAndTheMapOutlivesTheWindow) {
  OpenMap();
  window_->resize(window_->width() + 40, window_->height() + 20);
  Settle();
  ExpectWholeViewShown(kPictureWidth + 40, kPictureHeight + 20);
  EXPECT_EQ(window_->Picture1->Picture().size(), QSize(kPictureWidth, kPictureHeight));

  Item("Exit_Map_Window")->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window_.isNull());
  Open();
  EXPECT_TRUE(window_->Picture1->Picture().isNull());
  Click(4, 150, 100);
  ExpectView(48, 27, 1);
}

}  // namespace
}  // namespace quorv::shell
