// The anaglyph stereo window on a small level pair worked out by hand (see LevelPair): a ground
// point (X, Y, 0) lies at left column X and right column X - 20, both on row 48 - Y.
#include <gtest/gtest.h>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "products/stereo_fixtures.h"
#include "products/stereo_pair_file.h"
#include "products/stereo_window.h"
#include "ui/products/form5.h"
#include "window_fixture.h"

namespace quorv::test {
namespace {

using products::XyzRecord;

// The grey values of the two normalised rasters, by column and row from the top.
int LeftGrey(int column, int row) { return (column + 2 * row) % 256; }
int RightGrey(int column, int row) { return (3 * column + row) % 256; }

class StereoWindowTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    form().Open_Stereo_window_Click();
    Settle();
    stereo_window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stereo_window()));
    ui->messages.clear();
  }

  ui::products::Form5& stereo_window() { return *form().StereoWindow(); }
  products::Stereo& stereo() { return session().stereo; }
  QAction* Item(const char* name) { return stereo_window().MenuAction(name); }
  std::string Status() { return stereo_window().Label1->text().toStdString(); }
  QImage Shown() { return stereo_window().Picture1->Image(); }

  // Writes the level pair's rasters and its pair file and opens it through the menu.
  void OpenLevelPair() {
    const products::StereoPair pair = products::fixture::LevelPair();
    const auto raster = [&pair](int (*grey)(int, int)) {
      std::string bytes;
      for (int stored = 0; stored < pair.NormalHeight; ++stored) {
        for (int column = 0; column < pair.NormalWidth; ++column) {
          bytes += static_cast<char>(grey(column, pair.NormalHeight - 1 - stored));
        }
      }
      return bytes;
    };
    root.Write("c/data/l.raw", raster(LeftGrey));
    root.Write("c/data/r.raw", raster(RightGrey));
    ASSERT_FALSE(common::WriteProgramLines("c:\\data\\PAIR.TXT", products::StereoPairFileLines(pair)));
    ui->files.push_back(common::MapPath("c:\\data\\PAIR.TXT"));
    Item("Open_Pair")->trigger();
    Settle();
  }
  // Centres the anaglyph on (X, Y, 0) through "Retrieve".
  void RetrieveGround(double X, double Y) {
    SetSolution(X, Y, 0.0);
    Item("Retrieve")->trigger();
  }
  void WriteFile(const std::string& program_path, const std::string& text) {
    ASSERT_FALSE(common::WriteProgramLines(program_path, {text}));
  }
  // The mouse over the picture without a button held, and a double-click there.
  void MoveMouse(int x, int y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(stereo_window().Picture1, &move);
  }
  // A key as the keyboard gives it: to the active stereo window, which hands it on to the widget
  // that has its focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(stereo_window().windowHandle(), key, modifiers);
  }
  void DoubleClick(int x, int y) {
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(x, y), QPointF(x, y), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(stereo_window().Picture1, &click);
  }
};

TEST_F(StereoWindowTest, OpensWithItsMenusAndADisabledPictureBeforeAnyPair) {
  EXPECT_EQ(stereo_window().windowTitle(), "QUORVELT Anaglyph stereo window");
  EXPECT_EQ(stereo_window().Inner()->size(), QSize(1098, 804));
  EXPECT_EQ(stereo().AnaglyphCanvasWidth, 1048);
  EXPECT_EQ(stereo().AnaglyphCanvasHeight, 758);
  EXPECT_FALSE(stereo_window().Picture1->isEnabled());
  EXPECT_EQ(stereo_window().Picture1->pos(), QPoint(21, 21));

  struct Case {
    const char* menu;
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  const Case items[] = {
      {"File", "Open_Pair", "Open a stereo pair file", ""},
      {"File", "Save_point_File", "Save point file (id, X, Y, Z)", "F12"},
      {"File", "Exit_stereo", "Exit Anaglyph stereo", ""},
      {"Edit", "Clear_Anaglyph_Window", "Clear anaglyph window", "Ctrl+C"},
      {"set_a", "Retrieve", "Retrieve 3D-sol from Multiple Image Matching", ""},
      {"Plot_3D_Vectors", "Plot_Id_XYZ_Point_Data", "Plot point data", ""},
      {"Plot_3D_Vectors", "Plot_Floating_Text", "Plot floating text", ""},
      {"Plot_3D_Vectors", "Plot_3D_line_segments", "Plot 3D line segments with 0,0,0 markes", ""},
      {"Make_AVI_Sequence", "Import_And_Export_BMPs", "Import point file and export BMPs", ""},
  };
  for (const Case& c : items) {
    SCOPED_TRACE(c.name);
    QMenu* menu = stereo_window().menuBar()->findChild<QMenu*>(c.menu);
    ASSERT_NE(menu, nullptr);
    QAction* action = Item(c.name);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(menu->actions().contains(action));
    EXPECT_EQ(action->text().toStdString(), c.caption);
    EXPECT_EQ(action->shortcut().toString().toStdString(), c.shortcut);
  }
  std::vector<std::string> titles;
  for (QAction* top : stereo_window().menuBar()->actions()) titles.push_back(top->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Set", "Plot 3D vectors", "Make AVI-sequence",
                                              "About"}));

  // Nothing over the picture reaches the cursor, and what needs a pair says so.
  MoveMouse(5, 5);
  DoubleClick(5, 5);
  Key(Qt::Key_U);
  EXPECT_EQ(stereo().StereoCursorXYZ, XyzRecord{});
  EXPECT_EQ(Status(), "");
  Item("Retrieve")->trigger();
  Item("Import_And_Export_BMPs")->trigger();
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>(2,
                                     "Open a stereo pair file first (File | Open a stereo "
                                     "pair file)."));
}

// The window opens at its design size where the screen's available area holds it, and within
// that area where it does not (the suite runs again on laptop screens of 1280 x 800 and
// 1366 x 768, see the test list); its canvas is the one of the inner size it got, and the
// anaglyph composed for it lies whole inside the window.
TEST_F(StereoWindowTest, OpensWithinTheScreensAvailableAreaWithACanvasForItsInnerSize) {
  ui::products::Form5& window = stereo_window();
  const QRect available = window.screen()->availableGeometry();
  EXPECT_TRUE(available.contains(window.frameGeometry()))
      << window.frameGeometry().width() << " x " << window.frameGeometry().height() << " on "
      << available.width() << " x " << available.height();
  const QSize design(1098, 804);
  const QSize frame = window.frameGeometry().size() - window.Inner()->size();
  const QSize inner = window.Inner()->size();
  EXPECT_EQ(inner, design.boundedTo(available.size() - frame));
  const products::CanvasSize canvas = products::AnaglyphCanvasSize(inner.width(), inner.height(), 0);
  EXPECT_EQ(stereo().AnaglyphCanvasWidth, canvas.width);
  EXPECT_EQ(stereo().AnaglyphCanvasHeight, canvas.height);

  OpenLevelPair();
  EXPECT_EQ(Shown().height(), canvas.height);
  EXPECT_TRUE(window.Inner()->rect().contains(window.Picture1->geometry()));
}

TEST_F(StereoWindowTest, AnOpenedPairIsComposedAroundItsStartPointAndRetrieveRecentres) {
  OpenLevelPair();
  EXPECT_TRUE(stereo_window().Picture1->isEnabled());
  EXPECT_EQ(stereo().StereoCursorXYZ, (XyzRecord{40.0, 20.0, 165.0}));
  EXPECT_EQ(Status(), "X: 40.00  Y: 20.00  Z: 165.00");
  // The canvas is no wider than the pair's 64 columns.
  EXPECT_EQ(Shown().size(), QSize(64, 758));
  EXPECT_EQ(stereo_window().Picture1->size(), QSize(64, 758));

  ui->messages.clear();
  RetrieveGround(40.0, 20.0);
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(stereo().StereoViewCentreXYZ, (XyzRecord{40.0, 20.0, 0.0}));
  // The cursor's ground point at canvas pixel (hx - 1, hy - 1) = (31, 378) in both eyes: red
  // from left (40, 28), green and blue from right (20, 28); every other pixel follows the
  // windows, and rows outside the rasters are black.
  struct Case {
    int u, v;
    int red, cyan;
  };
  const Case pixels[] = {{31, 378, LeftGrey(40, 28), RightGrey(20, 28)},
                         {0, 350, LeftGrey(9, 0), 0},
                         {63, 397, 0, RightGrey(52, 47)},
                         {40, 380, LeftGrey(49, 30), RightGrey(29, 30)},
                         {31, 100, 0, 0}};
  for (const Case& c : pixels) {
    SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v));
    const QRgb rgb = Shown().pixel(c.u, c.v);
    EXPECT_EQ(qRed(rgb), c.red);
    EXPECT_EQ(qGreen(rgb), c.cyan);
    EXPECT_EQ(qBlue(rgb), c.cyan);
  }

  // Without a valid solution the window warns and centres on what the main window holds.
  session().solution.SolutionValid = false;
  session().solution.SolutionXYZ = {30.0, 24.0, 0.0};
  ui->messages.clear();
  Item("Retrieve")->trigger();
  EXPECT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(stereo().StereoViewCentreXYZ, (XyzRecord{30.0, 24.0, 0.0}));
}

TEST_F(StereoWindowTest, TheCursorFollowsTheMouseAndTheKeysAndDoubleClickOrResizeRecentre) {
  OpenLevelPair();
  RetrieveGround(40.0, 20.0);
  ui::products::StereoPicture* picture = stereo_window().Picture1;
  MoveMouse(32, 378);
  EXPECT_NEAR(stereo().StereoCursorXYZ.X, 41.0, 1e-9);
  EXPECT_NEAR(stereo().StereoCursorXYZ.Y, 20.0, 1e-9);
  EXPECT_EQ(Status(), "X: 41.00  Y: 20.00  Z: .00");

  const QImage before = Shown();
  // After Retrieve the keys reach the cursor.
  for (int k = 0; k < 3; ++k) Key(Qt::Key_U);
  Key(Qt::Key_F6);
  Key(Qt::Key_4, Qt::KeypadModifier);
  EXPECT_NEAR(stereo().StereoCursorXYZ.Z, 0.03, 1e-12);
  EXPECT_EQ(Status(), "X: 41.00  Y: 20.00  Z: .03");
  EXPECT_EQ(Shown(), before) << "keys do not recompose";
  Key(Qt::Key_D, Qt::ShiftModifier);
  EXPECT_NEAR(stereo().StereoCursorXYZ.Z, 0.02, 1e-12);

  // Resizing returns the cursor to the view centre and drops the moves.
  stereo_window().resize(stereo_window().width() - 8, stereo_window().height());
  Settle();
  EXPECT_EQ(stereo().StereoCursorXYZ, (XyzRecord{40.0, 20.0, 0.0}));
  EXPECT_EQ(stereo().AnaglyphCanvasWidth, 64);

  // A double-click centres on the cursor.
  MoveMouse(41, 378);
  DoubleClick(41, 378);
  EXPECT_NEAR(stereo().StereoViewCentreXYZ.X, 50.0, 1e-9);
  EXPECT_EQ(qRed(Shown().pixel(31, 378)), LeftGrey(50, 28));
  EXPECT_TRUE(picture->isEnabled());
  // and the keys still reach the cursor.
  Key(Qt::Key_U);
  EXPECT_NEAR(stereo().StereoCursorXYZ.Z, 0.01, 1e-12);
  Key(Qt::Key_D);
  Key(Qt::Key_D);
  EXPECT_NEAR(stereo().StereoCursorXYZ.Z, -0.01, 1e-12);
}

TEST_F(StereoWindowTest, SavePointWritesTheViewCentreAndSetSolutionTakesTheCursor) {
  OpenLevelPair();
  RetrieveGround(40.5, 20.25);
  MoveMouse(20, 300);
  EXPECT_NE(stereo().StereoCursorXYZ, stereo().StereoViewCentreXYZ);
  const std::filesystem::path file = root.Path() / "c" / "data" / "point.txt";
  ui->files.push_back(file);
  Item("Save_point_File")->trigger();
  EXPECT_EQ(TempRoot::Read(file), "1,40.50,20.25,.00\r\n");

  ui->messages.clear();
  Item("Save_point_File")->trigger();  // no file chosen
  ui->files.push_back(root.Path() / "c" / "data" / "point.txt" / "x.txt");
  Item("Save_point_File")->trigger();  // a file that cannot be made
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>(2, "An error occurred!"));

  const XyzRecord cursor = stereo().StereoCursorXYZ;
  form().MenuAction("Set_3D_solution_To_Stereo_Sol")->trigger();
  EXPECT_EQ(session().solution.SolutionXYZ, cursor);
  EXPECT_TRUE(session().solution.SolutionValid);
}

TEST_F(StereoWindowTest, WhatCannotBeComposedOrOpenedLeavesThePictureAndTheStateAsTheyWere) {
  OpenLevelPair();
  RetrieveGround(40.0, 20.0);
  const products::Stereo before = stereo();
  const QImage shown = Shown();

  std::filesystem::remove(common::MapPath("c:\\data\\l.raw"));
  ui->messages.clear();
  RetrieveGround(30.0, 20.0);
  ASSERT_EQ(ui->messages.size(), 2u) << "the library's message, then the window's";
  EXPECT_EQ(ui->messages[1].text, "The anaglyph could not be composed; the previous picture stays.");
  EXPECT_EQ(stereo(), before);
  EXPECT_EQ(Shown(), shown);
  EXPECT_TRUE(stereo_window().Picture1->isEnabled());
  Key(Qt::Key_U);
  EXPECT_NEAR(stereo().StereoCursorXYZ.Z, 0.01, 1e-12) << "the keys act after a failed Retrieve";
  stereo().StereoCursorXYZ.Z = 0.0;

  // A cursor at the cameras' height does not project.
  SetSolution(40.0, 20.0, 1024.0);
  ui->messages.clear();
  Item("Retrieve")->trigger();
  EXPECT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(stereo(), before);

  // A pair file that cannot be read.
  const std::filesystem::path bad = root.Write("c/data/bad.txt", "\"Normalized image pair \"\r\n");
  ui->files.push_back(bad);
  ui->messages.clear();
  Item("Open_Pair")->trigger();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("bad.txt"), std::string::npos) << ui->messages[0].text;
  EXPECT_EQ(stereo(), before);
  EXPECT_EQ(Shown(), shown);
}

TEST_F(StereoWindowTest, ClosingKeepsThePairAndTheCursorAndAboutSaysWhatTheWindowIsFor) {
  OpenLevelPair();
  RetrieveGround(40.0, 20.0);
  const products::Stereo before = stereo();
  QPointer<ui::products::Form5> window = &stereo_window();
  Item("Exit_stereo")->trigger();
  Settle();
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(stereo().PairOpen);
  EXPECT_EQ(stereo().StereoCursorXYZ, before.StereoCursorXYZ);

  form().Open_Stereo_window_Click();
  Settle();
  EXPECT_FALSE(stereo_window().Picture1->isEnabled()) << "until a pair file is opened again";
  EXPECT_EQ(stereo().StereoViewCentreXYZ, before.StereoViewCentreXYZ);

  ui->messages.clear();
  Item("About")->trigger();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].title, "QUORVELT Anaglyph stereo");
  EXPECT_EQ(ui->messages[0].text.rfind("With this module you can view aerial photographs in stereo.\n\n", 0),
            0u);
  EXPECT_NE(ui->messages[0].text.find("\n\nYou'll need cyan-red glasses.\n\n"), std::string::npos);
}

// Halfway up (Z = 512) the level pair doubles its scale: (X, 10, 512) lies at left column 2 X and
// right column 2 X - 40, on row 28. Centred on (40, 20, 0) that is canvas (2 X - 9, 378) in the
// left eye and (2 X - 29, 378) in the right one.
class StereoOverlayTest : public StereoWindowTest {
 protected:
  void SetUp() override {
    StereoWindowTest::SetUp();
    OpenLevelPair();
    RetrieveGround(40.0, 20.0);
    anaglyph_ = Shown();
    ui->messages.clear();
  }
  // Chooses `text` as the file of the menu item and runs it.
  void Plot(const char* item, const std::string& text) {
    ui->files.push_back(root.Write("c/data/plot.txt", text));
    Item(item)->trigger();
  }
  QRgb Before(int u, int v) const { return anaglyph_.pixel(u, v); }
  QRgb Now(int u, int v) { return Shown().pixel(u, v); }

  QImage anaglyph_;
};

TEST_F(StereoOverlayTest, PolylinesSetTheirEyesChannelAndMarkersCloseThem) {
  Plot("Plot_3D_line_segments",
       "20,10,512\r\n25,10,512\r\n0,0,0\r\n20,5,512\r\n25,5,512\r\n0,7,9\r\n20,0,512\r\n25,0,512\r\n");
  struct Case {
    const char* name;
    int u, v;
    bool red_full, cyan_full;
  };
  const Case cases[] = {
      {"left eye of the first line", 36, 378, true, false},
      {"right eye of the first line", 16, 378, false, true},
      {"left eye of the second line", 36, 388, true, false},
      {"right eye of the second line", 16, 388, false, true},
      {"no line from the first to the second", 36, 383, false, false},
      {"the last line, closed by the file's end", 36, 398, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qRed(Now(c.u, c.v)), c.red_full ? 255 : qRed(Before(c.u, c.v)));
    EXPECT_EQ(qGreen(Now(c.u, c.v)), c.cyan_full ? 255 : qGreen(Before(c.u, c.v)));
    EXPECT_EQ(qBlue(Now(c.u, c.v)), c.cyan_full ? 255 : qBlue(Before(c.u, c.v)));
  }
  EXPECT_EQ(Status(), "X: 25.00  Y: .00  Z: 512.00") << "the last record read";

  Item("Clear_Anaglyph_Window")->trigger();
  EXPECT_EQ(Shown(), anaglyph_);
}

TEST_F(StereoOverlayTest, PointDataDrawsCrossesOnceInEachEyeAfterClearing) {
  Plot("Plot_3D_line_segments", "20,5,512\r\n25,5,512\r\n0,0,0\r\n");
  ASSERT_NE(Now(36, 388), Before(36, 388));
  Plot("Plot_Id_XYZ_Point_Data", "1,20,10,512\r\n");
  EXPECT_EQ(Now(36, 388), Before(36, 388)) << "the picture was cleared first";
  // On an arm of the left cross red is full and green and blue are inverted; the right cross
  // does the same the other way round.
  EXPECT_EQ(qRed(Now(33, 378)), 255);
  EXPECT_EQ(qGreen(Now(33, 378)), 255 - qGreen(Before(33, 378)));
  EXPECT_EQ(qGreen(Now(9, 378)), 255);
  EXPECT_EQ(qRed(Now(9, 378)), 255 - qRed(Before(9, 378)));
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});

  // A record that is not four numbers, and a point that does not project.
  for (const char* text : {"1,20,x,512\r\n", "1,20,10,1024\r\n"}) {
    SCOPED_TRACE(text);
    ui->messages.clear();
    Plot("Plot_Id_XYZ_Point_Data", text);
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"An error occurred"});
  }
}

TEST_F(StereoOverlayTest, AFloatingTextIsPrintedInBothEyesAtItsOwnPositions) {
  Plot("Plot_Floating_Text", "20,10,512,\"I\"\r\n90,90,90,\"ignored\"\r\n");
  // Somewhere right of and below each eye's position the text shows in that eye's channel only.
  const auto shows = [this](int left, bool red) {
    for (int v = 378; v < 400; ++v) {
      for (int u = left; u < left + 10; ++u) {
        const QRgb now = Now(u, v), before = Before(u, v);
        const bool in_red = qRed(now) == 255 && qRed(before) != 255 && qGreen(now) == qGreen(before);
        const bool in_cyan = qGreen(now) == 255 && qGreen(before) != 255 && qRed(now) == qRed(before);
        if (red ? in_red : in_cyan) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(shows(31, true));
  EXPECT_TRUE(shows(11, false));
  EXPECT_EQ(Status(), "X: 20.00  Y: 10.00  Z: 512.00");
}

TEST_F(StereoOverlayTest, TheFrameSequenceSavesOnePictureWithItsTextPerPointUntilNo) {
  WriteFile("c:\\data\\flightpoints.txt", "7,20,10,0,\"first frame\"\r\n12345,30,20,0,second\r\n9,1,1,0,x");
  ui->answers = {common::MessageAnswer::Ok, common::MessageAnswer::Ok, common::MessageAnswer::Yes,
                 common::MessageAnswer::No};
  Item("Import_And_Export_BMPs")->trigger();
  const std::vector<std::string> expected = {"Kuvan leveys on : 64", "Kuvan kork on : 758", "Wanna continue",
                                             "Wanna continue"};
  EXPECT_EQ(ui->MessageTexts(), expected);
  const std::filesystem::path frames = root.Path() / "f" / "temp" / "AVI";
  EXPECT_TRUE(std::filesystem::exists(frames / "0007.bmp"));
  EXPECT_TRUE(std::filesystem::exists(frames / "12345.bmp"));
  EXPECT_FALSE(std::filesystem::exists(frames / "0009.bmp"));
  EXPECT_EQ(stereo_window().windowTitle(), "QUORVELT Anaglyph stereo window , image: 7");
  EXPECT_EQ(stereo().StereoCursorXYZ, (XyzRecord{30.0, 20.0, 0.0}));
  Key(Qt::Key_U);
  EXPECT_NEAR(stereo().StereoCursorXYZ.Z, 0.01, 1e-12) << "the keys act after the frames";

  // The frame is the picture as shown: the anaglyph centred on the point, its text near the
  // bottom left in white.
  const QImage frame(QString::fromStdString((frames / "0007.bmp").string()));
  ASSERT_EQ(frame.size(), QSize(64, 758));
  EXPECT_EQ(qRed(frame.pixel(31, 378)), LeftGrey(20, 38));
  int white = 0;
  for (int v = 715; v < 745; ++v) {
    for (int u = 5; u < 64; ++u) white += frame.pixel(u, v) == qRgb(255, 255, 255) ? 1 : 0;
  }
  EXPECT_GT(white, 10);
}

}  // namespace
}  // namespace quorv::test
