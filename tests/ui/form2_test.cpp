/*
 * Checks how the options window moves values between its boxes and the session's options. Each
 * test starts with the window freshly opened from the main window, types into boxes or sets check
 * boxes, then applies, closes, reactivates or reopens it. Results are read from the session
 * options, the box texts and the messages caught by the fake UI. The options are the lasting
 * state: typed text reaches them only through an apply, and a refill overwrites whatever was
 * typed.
 */
#include "ui/shell/form2.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "session/session.h"
#include "support/fake_ui.h"
#include "support/temp_root.h"
#include "ui/shell/application.h"
#include "ui/shell/form1.h"

namespace quorv::shell {
namespace {

class Form2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<test::FakeUi>();
    // Taken before the move, because the application owns the fake afterwards; the pointer is good
    // only while `app` lives.
    ui = fake.get();
    app = std::make_unique<Application>(std::move(fake));
    app->Main();
    app->MainWindow().Open_Options_Window_Click();
    form2 = app->MainWindow().OptionsWindow();
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use `form2`
    // without checking it.
    ASSERT_NE(form2, nullptr);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (QLineEdit* box : form2->Text) out.push_back(box->text().toStdString());
    return out;
  }
  photogrammetry::Options& options() { return app->session().options; }

  // Declared before `app` so that it is destroyed after it: members go in reverse order, and the
  // temporary root outlasts the application.
  test::TempRoot root;
  test::FakeUi* ui = nullptr;
  std::unique_ptr<Application> app;
  Form2* form2 = nullptr;
};

TEST_F(Form2Test, OpeningRightAfterStartShowsTheStartValues) {
  // In box index order, so a text's position here is the index the other tests use, such as 13 to
  // 15 for the pan centre.
  const std::vector<std::string> expected = {
      "5",   "1",   "30",   "60",   "1000", "600",
      "200", "200", "0.03", "0.03", "0.03", "c:\\data\\Sarvelun\\Pistedata\\PointData.txt",
      "10",  "0",   "0",    "0"};
  EXPECT_EQ(Texts(), expected);
  EXPECT_EQ(form2->Check[0]->checkState(), Qt::Unchecked);
  EXPECT_EQ(form2->Check[1]->checkState(), Qt::Unchecked);
  EXPECT_EQ(form2->Check[2]->checkState(), Qt::Checked);
  EXPECT_EQ(form2->Label[0]->text().toStdString(), "Z-depth of epipolar line , m");
  // The array index is not the number in the object name: index 12 holds "Label16".
  EXPECT_EQ(form2->Label[12]->objectName().toStdString(), "Label16");
  EXPECT_EQ(form2->Label[12]->text().toStdString(), "Plot Trees with Height >");
}

// Boxes are stored in index order up to the first that fails. Here 7, 2.5 and 35 go in and "abc"
// in box 3 stops the run, so the second level stays 60, the valid 1001.5 in box 4 is not stored,
// and neither is the tick.
TEST_F(Form2Test, BadBoxAppliesTheBoxesBeforeItAndKeepsTheTypedTexts) {
  form2->Text[0]->setText("7");
  form2->Text[1]->setText("2.5");
  form2->Text[2]->setText("35");
  form2->Text[3]->setText("abc");
  form2->Text[4]->setText("1001.5");
  form2->Check[0]->setCheckState(Qt::Checked);
  QTest::mouseClick(form2->Apply_Options_Changes, Qt::LeftButton);

  ASSERT_EQ(
      ui->MessageTexts(),
      std::vector<std::string>{"Cannot convert parameter values into numeric/string values, try again!"});
  EXPECT_EQ(options().EpipolarDepth, 7.0);
  EXPECT_EQ(options().NudgeStep, 2.5);
  EXPECT_EQ(options().RmseBeepLevel1, 35.0);
  EXPECT_EQ(options().RmseBeepLevel2, 60.0);
  EXPECT_EQ(options().RmseBeepFrequency1, 1000);
  EXPECT_FALSE(options().IncludeTreeNumbers);
  EXPECT_EQ(form2->Text[3]->text().toStdString(), "abc");
  EXPECT_EQ(app->MainWindow().OptionsWindow(), form2);
}

TEST_F(Form2Test, ApplyStoresAndKeepsTheTextsAsTyped) {
  // Whole-number options round a half to the even neighbour: 1001.5 becomes 1002, while 2.5
  // becomes 2. The leading space in box 7 is accepted.
  form2->Text[4]->setText("1001.5");
  form2->Text[7]->setText(" 2.5");
  form2->Text[11]->setText("");
  form2->Check[2]->setCheckState(Qt::Unchecked);
  form2->Apply_Options_Changes_Click();
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(options().RmseBeepFrequency1, 1002);
  EXPECT_EQ(options().RmseBeepDuration2, 2);
  EXPECT_EQ(options().PointDataPath, "");
  EXPECT_FALSE(options().AutoEpipolarLine);
  EXPECT_EQ(form2->Text[4]->text().toStdString(), "1001.5");  // not reformatted
}

TEST_F(Form2Test, GreyedCheckBoxCountsAsUnticked) {
  form2->Check[2]->setTristate(true);
  // The box starts ticked, so a false option afterwards shows that the partial state was really
  // stored as unticked.
  form2->Check[2]->setCheckState(Qt::PartiallyChecked);
  form2->Apply_Options_Changes_Click();
  EXPECT_FALSE(options().AutoEpipolarLine);
}

TEST_F(Form2Test, CloseWithoutApplyingChangesNothingAndUnloads) {
  form2->Text[0]->setText("99");
  QAction* close = form2->findChild<QAction*>("close_window");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text().toStdString(), "Close Without Applying Changes");
  close->trigger();
  // The window is deleted through a posted event, which is delivered here by hand as no event loop
  // is running. `form2` dangles from here on, so the checks use only the options and the main
  // window.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(options().EpipolarDepth, 5.0);
  EXPECT_EQ(app->MainWindow().OptionsWindow(), nullptr);
}

TEST_F(Form2Test, ApplyAndCloseStoresThenUnloadsEvenAfterAFailure) {
  form2->Text[0]->setText("8");
  // Box 0 is stored before this one fails, giving a depth of 8, an unchanged step of 1 and one
  // message; the window closes all the same.
  form2->Text[1]->setText("x");
  QAction* apply = form2->findChild<QAction*>("Apply");
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(apply->text().toStdString(), "Apply Changes and Close");
  apply->trigger();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(options().EpipolarDepth, 8.0);
  EXPECT_EQ(options().NudgeStep, 1.0);
  EXPECT_EQ(app->MainWindow().OptionsWindow(), nullptr);
}

// Activation refills the boxes, except when the window comes back from a box of its own
// (the message of a failed apply), so the typed texts survive that.
TEST_F(Form2Test, ActivationRefillsExceptAfterItsOwnMessageBox) {
  // A window counts as active while one of its own windows is; wait for this very one.
  auto activate = [](QWidget* window) {
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
  };
  ASSERT_TRUE(activate(form2));
  form2->Text[0]->setText("77");
  {
    QMessageBox box(form2);  // as the program's message box is parented
    box.show();
    ASSERT_TRUE(activate(&box));
  }
  ASSERT_TRUE(activate(form2));
  EXPECT_EQ(form2->Text[0]->text().toStdString(), "77");

  // Going by way of the main window makes this a real return, so the unapplied 77 gives way to the
  // stored 5.
  ASSERT_TRUE(activate(&app->MainWindow()));
  ASSERT_TRUE(activate(form2));
  EXPECT_EQ(form2->Text[0]->text().toStdString(), "5");
}

TEST_F(Form2Test, ReopeningRefillsFromTheVariables) {
  form2->Text[0]->setText("123");  // typed, never applied
  // Changed behind the open window's back, so boxes 13 to 15 can show these numbers only if
  // reopening reads the options again.
  options().PanCentreXYZ = {2500000.5, 6860000.25, 150};
  app->MainWindow().Open_Options_Window_Click();
  EXPECT_EQ(app->MainWindow().OptionsWindow(), form2);
  EXPECT_EQ(form2->Text[0]->text().toStdString(), "5");
  EXPECT_EQ(form2->Text[13]->text().toStdString(), "2500000.5");
  EXPECT_EQ(form2->Text[14]->text().toStdString(), "6860000.25");
  EXPECT_EQ(form2->Text[15]->text().toStdString(), "150");
}

}  // namespace
}  // namespace quorv::shell
