// The crown-width dialog and the sun and view angles of the main window.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/photogrammetry/form7.h"
#include "ui/viewer/tile_click_modes.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::TempRoot;
using ui::photogrammetry::Form7;
using ui::viewer::MeasureCrownWidthClick;

// One test image (id 11) with a 540-pixel tile (SetOneImageClient), tile 0 at zoom 1: a ground point dx east
// and dy north of the projection centre (1000, 2000) at height 150 lies at tile position
// (269 + 5 dx, 288 - 5 dy). The solution lies 10 m east and 6 m south of it; the sun of the
// test image stands at azimuth 2.5 rad (143.24 degrees) and elevation 0.7 rad (40.11 degrees).
class RecordsWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    SetOneImageClient();
    AddImages(1);
    session().solution.SolutionXYZ = {1010.0, 1994.0, test::kGroundZ};
    session().solution.SolutionValid = true;
    ui->messages.clear();
  }
  // A crown width of 2 m in tile 0, then the dialog opened from the menu.
  Form7* MeasureAndOpen() {
    MeasureCrownWidthClick(form(), 0, 1, 0, 269.0, 288.0);
    MeasureCrownWidthClick(form(), 0, 1, 0, 279.0, 288.0);
    form().MenuAction("Save_XY_Distances")->trigger();
    return form().CrownWidthWindow();
  }
  const photogrammetry::CrownWidthRecord& Entry(int i) {
    return session().modes.crown_widths.CrownWidths[static_cast<std::size_t>(i)];
  }
  std::filesystem::path WidthFile() { return root.Path() / "e" / "MA2_2002_Widths.txt"; }
  // The loaded dialog once the event loop has deleted an unloaded one.
  Form7* LoadedDialog() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return form().CrownWidthWindow();
  }
};

// The 2 m width at the solution: the camera is seen toward 300.96 degrees from the point,
// 2.23 degrees off the axis; sun azimuth minus that is -157.72.
const std::string kImageFields =
    "0,11,1000.000000,1002.000000,2000.000000,2000.000000,2000.0,2.00,40.11,143.24,300.96,-157.72,2.23,";

TEST_F(RecordsWindowTest, DialogShowsTheWidthsAndSavesTheRecord) {
  Form7* dialog = MeasureAndOpen();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "XY-distances, Record to be saved");
  EXPECT_EQ(dialog->Label2->text().toStdString(), "1010.00 m  1994.00 m  150.00 m ");
  EXPECT_EQ(dialog->Text1->text().toStdString(), "0");
  EXPECT_TRUE(dialog->Text2->text().isEmpty());
  EXPECT_EQ(dialog->Label5[0]->text().toStdString(), "11");
  EXPECT_EQ(dialog->Label6[0]->text().toStdString(), "1000.000000 um");
  EXPECT_EQ(dialog->Label11[0]->text().toStdString(), "2.00 m ");
  EXPECT_EQ(dialog->Label14[0]->text().toStdString(), "301.0 deg");
  EXPECT_EQ(dialog->Text3[0]->text().toStdString(), std::string(30, ' '));
  // Only the column of the one image is shown.
  EXPECT_FALSE(dialog->Label4[0]->isHidden());
  EXPECT_FALSE(dialog->Text3[0]->isHidden());
  for (int i = 1; i < 9; ++i) {
    EXPECT_TRUE(dialog->Label4[static_cast<std::size_t>(i)]->isHidden()) << i;
    EXPECT_TRUE(dialog->Text3[static_cast<std::size_t>(i)]->isHidden()) << i;
  }

  // The boxes are stored with Enter; the free-integer box starts its text with "0".
  dialog->Text1->setText("17");
  QTest::keyClick(dialog->Text1, Qt::Key_Return);
  QTest::keyClick(dialog->Text2, Qt::Key_5);
  EXPECT_EQ(dialog->Text2->text().toStdString(), "05");
  QTest::keyClick(dialog->Text2, Qt::Key_Return);
  dialog->Text3[0]->setText("spruce");
  QTest::keyClick(dialog->Text3[0], Qt::Key_Return);
  EXPECT_EQ(Entry(0).Id, 17);
  EXPECT_EQ(Entry(0).FreeInteger, 5);

  form().Text1[0]->setText("0.001");
  QTest::mouseClick(dialog->Command1, Qt::LeftButton);
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(TempRoot::Read(WidthFile()),
            "17,5,1010.00,1994.00,150.00," + kImageFields + "spruce" + std::string(24, ' ') + ",\r\n");
  // Saved: the record is reset (the point stays), the observations cleared, the dialog unloaded.
  EXPECT_EQ(Entry(0).Id, 0);
  EXPECT_EQ(Entry(0).ObservedDistance, 0.0f);
  EXPECT_EQ(Entry(0).Code, std::string(30, ' '));
  EXPECT_EQ(Entry(0).X, 1010.0);
  EXPECT_TRUE(form().Text1[0]->text().isEmpty());
  EXPECT_EQ(LoadedDialog(), nullptr);
}

TEST_F(RecordsWindowTest, TreeNumberZeroIsAskedFor) {
  Form7* dialog = MeasureAndOpen();
  ASSERT_NE(dialog, nullptr);
  ui->answers.push_back(common::MessageAnswer::No);
  dialog->Command1_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, "Your saving the record for tree number zero, ok?");
  EXPECT_EQ(ui->messages[0].buttons, common::MessageButtons::YesNo);
  // No: the file was opened (so now it exists) and nothing else changed.
  EXPECT_EQ(TempRoot::Read(WidthFile()), "");
  EXPECT_EQ(form().CrownWidthWindow(), dialog);
  EXPECT_FLOAT_EQ(Entry(0).ObservedDistance, 2.0f);

  ui->answers.push_back(common::MessageAnswer::Yes);
  dialog->Save_and_Close_Click();
  EXPECT_EQ(TempRoot::Read(WidthFile()),
            "0,0,1010.00,1994.00,150.00," + kImageFields + std::string(30, ' ') + ",\r\n");
  EXPECT_EQ(LoadedDialog(), nullptr);
}

TEST_F(RecordsWindowTest, AFailedWriteKeepsRecordObservationsAndDialog) {
  Form7* dialog = MeasureAndOpen();
  ASSERT_NE(dialog, nullptr);
  std::filesystem::create_directories(WidthFile());
  session().modes.crown_widths.CrownWidths[0].Id = 4;
  form().Text1[0]->setText("0.001");
  dialog->Command1_Click();
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{
                "An error occurred in writing the data (record) into file e:\\MA2_2002_Widths.txt"});
  EXPECT_EQ(Entry(0).Id, 4);
  EXPECT_FLOAT_EQ(Entry(0).ObservedDistance, 2.0f);
  EXPECT_EQ(form().Text1[0]->text().toStdString(), "0.001");
  EXPECT_EQ(form().CrownWidthWindow(), dialog);
}

TEST_F(RecordsWindowTest, ResetClearsAndCloseKeeps) {
  Form7* dialog = MeasureAndOpen();
  ASSERT_NE(dialog, nullptr);
  dialog->Command3_Click();
  EXPECT_EQ(LoadedDialog(), nullptr);
  EXPECT_FLOAT_EQ(Entry(0).ObservedDistance, 2.0f);

  form().Save_XY_Distances_Click();
  dialog = form().CrownWidthWindow();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Label11[0]->text().toStdString(), "2.00 m ");
  form().Text1[0]->setText("0.001");
  dialog->Reset_and_Close_Click();
  EXPECT_EQ(LoadedDialog(), nullptr);
  EXPECT_EQ(Entry(0).ObservedDistance, 0.0f);
  EXPECT_EQ(Entry(0).ImageId, 0);
  EXPECT_EQ(Entry(0).Z, test::kGroundZ);
  EXPECT_TRUE(form().Text1[0]->text().isEmpty());
  EXPECT_FALSE(std::filesystem::exists(WidthFile()));
}

TEST_F(RecordsWindowTest, CtrlAInABoxSelectsItsTextAndResetsOnlyElsewhere) {
  Form7* dialog = MeasureAndOpen();
  ASSERT_NE(dialog, nullptr);
  Settle();
  ASSERT_EQ(QApplication::activeWindow(), dialog);
  // In a box, Ctrl+A is the box's "select all": the widths stay and the dialog stays open.
  dialog->Text3[0]->setText("birch");
  dialog->Text3[0]->setFocus();
  QTest::keyClick(dialog->Text3[0], Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(LoadedDialog(), dialog);
  EXPECT_EQ(dialog->Text3[0]->selectedText().toStdString(), "birch");
  EXPECT_EQ(Entry(0).ObservedDistance, 2.0f);
  EXPECT_EQ(Entry(0).Code, std::string(30, ' '));  // no key press reached the box's handler
  // Outside a box the menu's Ctrl+A runs "Reset All and Close".
  dialog->Command3->setFocus();
  QTest::keyClick(dialog->Command3, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(LoadedDialog(), nullptr);
  EXPECT_EQ(Entry(0).ObservedDistance, 0.0f);
}

TEST_F(RecordsWindowTest, CtrlSInABoxStillSaves) {
  // The boxes have no Ctrl+S of their own, so the menu's save runs from them.
  Form7* dialog = MeasureAndOpen();
  ASSERT_NE(dialog, nullptr);
  Settle();
  ASSERT_EQ(QApplication::activeWindow(), dialog);
  session().modes.crown_widths.CrownWidths[0].Id = 17;
  dialog->Text3[0]->setFocus();
  QTest::keyClick(dialog->Text3[0], Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(LoadedDialog(), nullptr);
  EXPECT_NE(TempRoot::Read(WidthFile()).find("17,0,1010.00,1994.00,150.00," + kImageFields),
            std::string::npos);
}

TEST_F(RecordsWindowTest, MapCoordinatesShowWholeInTheirCells) {
  Form7* dialog = MeasureAndOpen();
  ASSERT_NE(dialog, nullptr);
  session().modes.crown_widths.CrownWidths[0].x0 = 2516360.23681;
  session().modes.crown_widths.CrownWidths[0].y1 = -6861476.5;
  dialog->Form_Activate();
  for (QLabel* cell : {dialog->Label6[0], dialog->Label9[0]}) {
    SCOPED_TRACE(cell->text().toStdString());
    EXPECT_GE(cell->text().size(), 17);
    EXPECT_GE(cell->contentsRect().width(), cell->fontMetrics().horizontalAdvance(cell->text()));
  }
}

TEST_F(RecordsWindowTest, ATypedIdThatIsNoIntegerIsRefused) {
  Form7* dialog = MeasureAndOpen();
  ASSERT_NE(dialog, nullptr);
  session().modes.crown_widths.CrownWidths[0].Id = 3;
  dialog->Text1->setText("40000");
  dialog->Text1_KeyPress(13);
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Cannot convert input into integer-value"});
  EXPECT_TRUE(dialog->Text1->text().isEmpty());
  EXPECT_EQ(Entry(0).Id, 3);
  // Typed without Enter, a code is not stored.
  dialog->Text3[0]->setText("birch");
  dialog->Text3_KeyPress(0, 'h');
  EXPECT_EQ(Entry(0).Code, std::string(30, ' '));
}

TEST_F(RecordsWindowTest, SunAnglesOfEveryImageAreWritten) {
  session().solution.SolutionValid = false;
  form().MenuAction("Get_angles")->trigger();
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "c" / "data" / "sun.txt"));

  session().solution.SolutionValid = true;
  form().MenuAction("Get_angles")->trigger();
  // The camera looks south-east toward the point; the sun is 22.3 degrees to the right of that.
  EXPECT_EQ(TempRoot::Read(root.Path() / "c" / "data" / "sun.txt"), "143.2\t40.1\t301.0\t-22.3\tB\t2.2\r\n");
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(RecordsWindowTest, SunRayIsCastThroughTheSolution) {
  session().solution.SolutionValid = false;
  form().Cast_sun_ray_Click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Solution lacking!"});

  session().solution.SolutionValid = true;
  form().MenuAction("Cast_sun_ray")->trigger();
  const QImage shown = form().Picture1[0]->Image();
  // The point itself (319, 318): its red metre mark is covered by its own yellow shadow dot.
  EXPECT_EQ(shown.pixelColor(319, 318), QColor(255, 255, 0));
  int red = 0;
  int green = 0;
  for (int y = 200; y < 440; ++y) {
    for (int x = 200; x < 440; ++x) {
      red += shown.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
      green += shown.pixelColor(x, y) == QColor(0, 255, 0) ? 1 : 0;
    }
  }
  EXPECT_GT(red, 9 * 4);
  EXPECT_GT(green, 9 * 10);
  EXPECT_EQ(form().Picture1[0]->FontSize(), 8.0);
  // The two text lines at the top-left corner.
  int text = 0;
  for (int y = 1; y < 30; ++y) {
    for (int x = 1; x < 80; ++x) text += shown.pixelColor(x, y) != Picture(0).pixelColor(x, y) ? 1 : 0;
  }
  EXPECT_GT(text, 10);
}

}  // namespace
}  // namespace quorv::shell
