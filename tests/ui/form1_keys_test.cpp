// Keys, the State menu, the mode switches and the tree list of the main window.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::TempRoot;

constexpr QColor kWhite(255, 255, 255);

// One test image with a 540-pixel tile (SetOneImageClient): tile 0 shows the raster
// from column 31, row 11 at zoom 1. A ground point dx east and dy north of the projection centre
// (1000, 2000) at height 150 lies at tile position (269 + 5 dx, 288 - 5 dy).
class KeysWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    SetOneImageClient();
    AddImages(1);
  }
  QColor Shown(int x, int y) { return form().Picture1[0]->Image().pixelColor(x, y); }
  std::array<bool, 4> SpeciesBoxes() {
    std::array<bool, 4> ticked{};
    for (std::size_t k = 0; k < 4; ++k) ticked[k] = form().Check2[k]->isChecked();
    return ticked;
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&form(), key, modifiers);
  }
  std::string Label4(int k) { return form().Label4[static_cast<std::size_t>(k)]->text().toStdString(); }
  std::filesystem::path Data(const std::string& name) { return root.Path() / "c" / "data" / name; }
};

TEST_F(KeysWindowTest, MoveKeysStepTheSolutionAndLeaveATrail) {
  session().options.NudgeStep = 2.0;
  session().solution.SolutionXYZ = {1000.0, 2000.0, test::kGroundZ};
  Key(Qt::Key_E);
  EXPECT_EQ(session().solution.SolutionXYZ.X, 1002.0);
  EXPECT_FALSE(session().solution.SolutionValid);
  EXPECT_EQ(Label4(0), "1002.00");
  EXPECT_EQ(Label4(1), "2000.00");
  EXPECT_EQ(Label4(2), "150.00");
  EXPECT_EQ(Status(), "Solution moved as E pressed by 2 meters");
  // The point is at (279, 288); its white dot of width 3 is centred one pixel up and left.
  EXPECT_EQ(Shown(278, 287), kWhite);
  EXPECT_EQ(Shown(277, 286), kWhite);
  EXPECT_EQ(Shown(279, 288), kWhite);
  EXPECT_EQ(Shown(280, 287), Picture(0).pixelColor(280, 287));
  EXPECT_EQ(form().Picture1[0]->DrawWidth(), 1);

  // N moves 2 m north: a second dot, and the first one stays.
  Key(Qt::Key_N);
  EXPECT_EQ(Label4(1), "2002.00");
  EXPECT_EQ(Shown(278, 277), kWhite);
  EXPECT_EQ(Shown(278, 287), kWhite);
}

TEST_F(KeysWindowTest, ModifiersAndTextBoxesBlockTheKeys) {
  session().solution.SolutionXYZ = {1000.0, 2000.0, 180.0};
  session().options.NudgeStep = 0.5;
  struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    double z;
  };
  const Case cases[] = {
      {"Shift alone blocks", Qt::ShiftModifier, 180.0},
      {"Ctrl alone blocks", Qt::ControlModifier, 180.0},
      {"Alt does not block", Qt::AltModifier, 179.5},
      {"Shift with Ctrl does not block", Qt::ShiftModifier | Qt::ControlModifier, 179.0},
      {"no modifier", Qt::NoModifier, 178.5},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Key(Qt::Key_D, test.modifiers);
    EXPECT_EQ(session().solution.SolutionXYZ.Z, test.z);
  }
  EXPECT_EQ(Status(), "Solution moved as D pressed by 0.5 meters");

  // While a text box has the focus the keys are its own, also those it leaves to the window.
  form().Text2->setFocus();
  form().Form_KeyDown('D', 0);
  QTest::keyClick(form().Text2, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 178.5);
  // A click in a tile takes the focus, and the keys act again.
  QTest::mouseClick(form().Picture1[0], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(form().focusWidget(), form().Picture1[0]);
  QTest::keyClick(form().Picture1[0], Qt::Key_U);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 179.0);
}

TEST_F(KeysWindowTest, DigitsTickOneSpeciesBox) {
  form().Check2[0]->setChecked(true);
  Key(Qt::Key_3);
  EXPECT_EQ(SpeciesBoxes(), (std::array<bool, 4>{false, false, true, false}));
  EXPECT_EQ(form().GetSpeciesFromCheckBoxes(), 3);

  // Keypad 4 ticks the last box ("20") and moves nothing.
  const photogrammetry::XyzRecord before = session().solution.SolutionXYZ;
  Key(Qt::Key_4, Qt::KeypadModifier);
  EXPECT_EQ(SpeciesBoxes(), (std::array<bool, 4>{false, false, false, true}));
  EXPECT_EQ(form().GetSpeciesFromCheckBoxes(), 4);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, before.Z);

  // Clicking an unticked box leaves only that box; clicking the ticked box leaves none.
  QTest::mouseClick(form().Check2[1], Qt::LeftButton);
  EXPECT_EQ(SpeciesBoxes(), (std::array<bool, 4>{false, true, false, false}));
  QTest::mouseClick(form().Check2[1], Qt::LeftButton);
  EXPECT_EQ(SpeciesBoxes(), (std::array<bool, 4>{false, false, false, false}));
  EXPECT_EQ(form().GetSpeciesFromCheckBoxes(), 0);
}

TEST_F(KeysWindowTest, StateItemsToggleOnlyTheirOwnMark) {
  const std::string status = Status();
  const std::array<const char*, 5> items = {"Draw_Polygon", "Draw_XYZ_Polygon", "Measure_Surface",
                                            "Measure_Triplet", "Measure_Tie_and_CP"};
  for (const char* name : items) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(form().ItemChecked(name));
    form().MenuAction(name)->trigger();
    EXPECT_TRUE(form().ItemChecked(name));
  }
  // All five are on together; one click takes only its own mark off.
  form().MenuAction("Measure_Surface")->trigger();
  EXPECT_FALSE(form().ItemChecked("Measure_Surface"));
  EXPECT_TRUE(form().ItemChecked("Draw_Polygon"));
  EXPECT_TRUE(form().ItemChecked("Measure_Tie_and_CP"));
  // The handler toggles when called directly as well.
  form().Draw_XYZ_Polygon_Click();
  EXPECT_FALSE(form().ItemChecked("Draw_XYZ_Polygon"));
  EXPECT_EQ(Status(), status);
}

TEST_F(KeysWindowTest, MultiSizeBoxAndTreeTopItemAgree) {
  QTest::mouseClick(form().Check5, Qt::LeftButton);
  EXPECT_TRUE(form().ItemChecked("Measure_tree_tops_By_Matching"));
  QTest::mouseClick(form().Check5, Qt::LeftButton);
  EXPECT_FALSE(form().ItemChecked("Measure_tree_tops_By_Matching"));
  form().MenuAction("Measure_tree_tops_By_Matching")->trigger();
  EXPECT_TRUE(form().ItemChecked("Measure_tree_tops_By_Matching"));
  EXPECT_TRUE(form().Check5->isChecked());
  form().Measure_tree_tops_By_Matching_Click();
  EXPECT_FALSE(form().Check5->isChecked());
}

TEST_F(KeysWindowTest, DcrownBeepsAndTellsTheMode) {
  session().solution.SolutionXYZ.Z = 180.5;
  session().modes.crown_widths.first_point_entry = 0;
  QPalette red = form().Label10->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  form().Label10->setPalette(red);
  QTest::mouseClick(form().MeasureDistancesCheckBox, Qt::LeftButton);
  ASSERT_EQ(ui->beeps.size(), 1u);
  EXPECT_EQ(ui->beeps[0].frequency, 800);
  EXPECT_EQ(ui->beeps[0].duration, 50);
  EXPECT_EQ(Status(), "Distances in XY assuming Z = 180.50 m");
  EXPECT_EQ(form().Label10->palette().color(QPalette::WindowText), QColor(0, 0, 0));

  QTest::mouseClick(form().MeasureDistancesCheckBox, Qt::LeftButton);
  ASSERT_EQ(ui->beeps.size(), 2u);
  EXPECT_EQ(ui->beeps[1].frequency, 800);
  EXPECT_EQ(ui->beeps[1].duration, 200);
  EXPECT_EQ(Status(), "You've returned in 3D-mode");
  // The first point of a crown width survives the switching.
  EXPECT_TRUE(photogrammetry::HoldsFirstPoint(session().modes.crown_widths, 0));

  // The pointer over the box shows its hint; the window's own hint does not replace it.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(form().MeasureDistancesCheckBox, &move);
  EXPECT_EQ(form().Label3->text().toStdString(), "Swap between 3D and 2D modes");
}

TEST_F(KeysWindowTest, KeyLSavesTileZeroUnderThePlotNumber) {
  session().solution.PlotNumber = 7;
  form().Picture1[0]->PSet(10, 10, QColor(255, 0, 0));
  const std::string status = Status();
  Key(Qt::Key_L);
  QImage saved;
  ASSERT_TRUE(saved.load(QString::fromStdString(Data("0007.bmp").string())));
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), form().Picture1[0]->Image());
  EXPECT_EQ(Status(), status);

  // A snapshot that cannot be written is reported.
  std::filesystem::create_directories(Data("0008.bmp"));
  session().solution.PlotNumber = 8;
  Key(Qt::Key_L);
  EXPECT_EQ(Status(), "The picture of image 0 could not be saved as c:\\data\\0008.bmp");
}

TEST_F(KeysWindowTest, KeyMSavesTheTreeOnlyAfterBothStepsAndPlotsTheList) {
  photogrammetry::PointDataRecord& tree = session().records.PointData;
  tree.ObservationNumber = 17;
  tree.Species = 2;
  tree.X = 1000.0;
  tree.Y = 2000.0;
  tree.Z = test::kGroundZ;
  tree.DtmZ = 140.25f;
  tree.TreeHeight = 9.75f;
  tree.CrownParamA = 1.23456;
  const std::filesystem::path file = Data("LK_trees.txt");

  session().modes.trees.CrownModelDone = true;
  Key(Qt::Key_M);
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"You forgot either Multi-Size TM or crown modelling with lidar"});
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(session().modes.trees.CrownModelDone);

  ui->messages.clear();
  session().modes.trees.MultiSizeMatchDone = true;
  Key(Qt::Key_M);
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(TempRoot::Read(file),
            "0,17,2,1000.00,2000.00,150.00,140.25,9.75,0.00,0.00,0.00,0.00,1.2346,0.0000,0.0000\r\n");
  EXPECT_FALSE(session().modes.trees.CrownModelDone);
  EXPECT_FALSE(session().modes.trees.MultiSizeMatchDone);
  EXPECT_EQ(tree.X, 0.0);
  EXPECT_EQ(tree.Species, 0);
  EXPECT_EQ(tree.ObservationNumber, 17);
  // The list is plotted: the tree at (269, 288) as a green dot of width 4 one pixel up and left.
  EXPECT_EQ(Shown(268, 287), QColor(0, 255, 0));
  EXPECT_EQ(Shown(267, 286), QColor(0, 255, 0));
  EXPECT_EQ(Shown(270, 289), QColor(0, 255, 0));

  // The next tree needs both steps again.
  Key(Qt::Key_M);
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"You forgot either Multi-Size TM or crown modelling with lidar"});
}

TEST_F(KeysWindowTest, KeyPPlotsTheListAndReportsWhatItCannotRead) {
  form().Picture1[0]->PSet(5, 5, QColor(0, 0, 255));
  Key(Qt::Key_P);
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"Cannot read the tree list C:\\data\\LK_trees.txt: the file "
                                     "cannot be opened: " +
                                     common::SystemText(ENOENT)});
  // A list that cannot be read leaves the tiles as they were.
  EXPECT_EQ(Shown(5, 5), QColor(0, 0, 255));

  ui->messages.clear();
  root.Write("c/data/LK_trees.txt",
             "0,1,1,1000.00,2000.00,150.00,0,0,0,0,0,0,0,0,0\r\n"
             "0,2,7,1002.00,2000.00,150.00,0,0,0,0,0,0,0,0,0\r\n"
             "short,line\r\n");
  Key(Qt::Key_P);
  // The tiles are cleared first, then the trees drawn: species 7 keeps the red of the tree before.
  EXPECT_EQ(Shown(5, 5), Picture(0).pixelColor(5, 5));
  EXPECT_EQ(Shown(268, 287), QColor(255, 0, 0));
  EXPECT_EQ(Shown(278, 287), QColor(255, 0, 0));
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"1 line(s) of C:\\data\\LK_trees.txt could not be read and were skipped "
                                     "(the first is line 3)"});
}

}  // namespace
}  // namespace quorv::shell
