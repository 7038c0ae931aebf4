/*
 * These tests start the whole application on a fake user interface and a temporary folder root,
 * then check the main window from outside: its start values, menu items, messages, keyboard
 * handling and calls into the calculation library. The fake records each message box in a list and
 * takes scripted answers, so no test waits for a person. Tests on the fixture find the application
 * already started; those that must prepare the disk, the locale or the library path first build
 * their own. Where a test counts messages after startup activity, it clears the list before the
 * step it examines.
 */
#include "ui/shell/form1.h"
#include "session/session.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTest>

#include <QLocale>
#include <clocale>
#include <filesystem>

#include "calcclient/calc_client.h"
#include "common/paths.h"
#include "support/fake_ui.h"
#include "support/temp_root.h"
#include "ui/products/form5.h"
#include "ui/products/form8.h"
#include "ui/shell/application.h"
#include "ui/shell/form2.h"
#include "ui/shell/form4.h"
#include "ui/shell/tile_view.h"
#include "ui/treematch/form6.h"

namespace quorv::shell {
namespace {

// Gives every test its own started application and folder root, so no state passes from one test
// to the next. The members are protected because each TEST_F body is a subclass and reads them
// directly.
class Form1Test : public ::testing::Test {
 protected:
  // The raw pointer is taken before the move, since the unique_ptr is null afterwards and the
  // tests still need the fake to script answers and read messages. Replacing quit with a counter
  // lets the Exit tests see a request to end without the test process ending.
  void Start() {
    auto fake = std::make_unique<test::FakeUi>();
    ui = fake.get();
    app = std::make_unique<Application>(std::move(fake));
    app->Main();
    form().quit = [this] { ++quit_requests; };
  }
  void SetUp() override { Start(); }
  Form1& form() { return app->MainWindow(); }
  session::Session& session() { return app->session(); }

  // Declared first, so it is built before the application starts and destroyed after it: members
  // go in reverse order, and the files stay in place while the application shuts down.
  test::TempRoot root;
  test::FakeUi* ui = nullptr;
  std::unique_ptr<Application> app;
  int quit_requests = 0;
};

// Reads the state right after startup, before any command has run. A change to a default in the
// window, the session or the options has to be repeated here.
TEST_F(Form1Test, StartValuesOfStateLabelsAndOptions) {
  EXPECT_EQ(form().windowTitle().toStdString(),
            "QUORVELT. 3D measurements with aerial photographs and lidar data.");
  EXPECT_EQ(form().Label2->text().toStdString(), "Measurement number: 1");
  EXPECT_EQ(form().Label10->text().toStdString(), "Program status");
  for (QLabel* label : form().Label4) EXPECT_TRUE(label->text().isEmpty());
  EXPECT_TRUE(form().Label3->text().isEmpty());
  // The name streamed after the check tells which box failed, as the loop reports the same source
  // line for all eight.
  for (QCheckBox* box : {form().Check2[0], form().Check2[1], form().Check2[2], form().Check2[3],
                         form().Check3, form().Check4, form().Check5, form().MeasureDistancesCheckBox}) {
    EXPECT_EQ(box->checkState(), Qt::Unchecked) << box->objectName().toStdString();
  }
  for (QLabel* label : form().Label1) {
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  }
  EXPECT_EQ(session().DataDirectory, "C:\\data");
  EXPECT_EQ(session().view.LastImageClicked, -1);
  EXPECT_FALSE(session().solution.SolutionValid);
  EXPECT_EQ(session().records.MeasurementNumber, 1);
  EXPECT_FALSE(session().height_models.RasterDemLoaded);
  EXPECT_EQ(session().modes.crown_widths.first_point_entry, -1);

  // The comparisons are exact. Values such as 5.0 would survive storage as a float, but 0.03 would
  // not, so the three stop limits must keep double precision.
  const photogrammetry::Options& o = session().options;
  EXPECT_EQ(o.EpipolarDepth, 5.0);
  EXPECT_EQ(o.NudgeStep, 1.0);
  EXPECT_EQ(o.RmseBeepLevel1, 30.0);
  EXPECT_EQ(o.RmseBeepLevel2, 60.0);
  EXPECT_EQ(o.RmseBeepFrequency1, 1000);
  EXPECT_EQ(o.RmseBeepFrequency2, 600);
  EXPECT_EQ(o.RmseBeepDuration1, 200);
  EXPECT_EQ(o.RmseBeepDuration2, 200);
  EXPECT_EQ(o.StopDX, 0.03);
  EXPECT_EQ(o.StopDY, 0.03);
  EXPECT_EQ(o.StopDZ, 0.03);
  EXPECT_EQ(o.PointDataPath, "c:\\data\\Sarvelun\\Pistedata\\PointData.txt");
  EXPECT_EQ(o.TreeHeightLimit, 10.0);
  EXPECT_FALSE(o.IncludeTreeNumbers);
  EXPECT_FALSE(o.PlotAfterSave);
  EXPECT_TRUE(o.AutoEpipolarLine);
}

// The texts of the numeric boxes are start values as well as captions, so an edit to a default
// such as "1.15" shows up here.
TEST_F(Form1Test, FixedControlsCarryTheirDesignTexts) {
  struct Case {
    QWidget* control;
    const char* text;
  };
  Form1& f = form();
  const Case cases[] = {
      {f.Label6, "Space intersection results:"},
      {f.Label7[0], "East, X"},
      {f.Label7[1], "North, Y"},
      {f.Label7[2], "Elevation, Z (H)"},
      {f.Label17, "Species"},
      {f.Check2[0], "1"},
      {f.Check2[1], "2"},
      {f.Check2[2], "3"},
      {f.Check2[3], "20"},
      {f.Check3, "Vector"},
      {f.Check4, "Esc"},
      {f.Check5, "Multi-Size TM"},
      {f.MeasureDistancesCheckBox, "Dcrown"},
      {f.Text4, "23"},
      {f.Text5, "1.5"},
      {f.Text6, "3"},
      {f.Text7, "0"},
      {f.Text8, "1.15"},
      {f.Text9, "0.6"},
      {f.Text2, "1.5"},
      {f.Text3, "0.3"},
      {f.Text10, "0.5"},
      {f.Label9, "r"},
      {f.Label11, "Tw"},
      {f.Label12, "Zd"},
      {f.Label13, "EZA"},
      {f.Label14, "fHDOM"},
      {f.Label15, "Hlow"},
      {f.Label5, "XYt"},
      {f.Label8, "Rl"},
      {f.Label16, "Mesh"},
  };
  // The table holds plain QWidget pointers, so the text is fetched by trying each type.
  // qobject_cast gives null for a wrong type, so one branch at most sets the text; a control of a
  // fourth type would leave it empty and fail against its expected text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString text;
    if (auto* label = qobject_cast<QLabel*>(c.control)) text = label->text();
    if (auto* box = qobject_cast<QLineEdit*>(c.control)) text = box->text();
    if (auto* check = qobject_cast<QCheckBox*>(c.control)) text = check->text();
    EXPECT_EQ(text.toStdString(), c.text);
  }
  EXPECT_EQ(f.Text1.size(), 19u);
  for (int i = 0; i < kMaxViews; ++i) EXPECT_FALSE(f.Picture1[i]->isVisible());
}

// The separator check runs during startup, which SetUp has already done, so the body only looks at
// what was left behind: no message, no test file, but an existing data folder.
TEST_F(Form1Test, SeparatorTestLeavesNoFileAndShowsNothing) {
  // The streamed part is evaluated only when the check fails, that is when the list has an entry,
  // so front() is not called on an empty list.
  EXPECT_TRUE(ui->messages.empty()) << ui->messages.front().text;
  EXPECT_FALSE(std::filesystem::exists(common::MapPath("C:\\Data\\PILKKUTESTI.TXT")));
  EXPECT_TRUE(std::filesystem::is_directory(common::MapPath("c:\\data")));
}

// Does not use the fixture, because the obstacle must be on disk before startup and SetUp would
// already have run it. Startup must go on after the warning and still show the window.
TEST(Form1StartTest, UnwritableDataFolderSkipsTheCheckWithOneWarning) {
  test::TempRoot root;
  // A file where the drive folder should be: the data folder cannot be created.
  root.Write("c", "not a folder");
  auto fake = std::make_unique<test::FakeUi>();
  test::FakeUi* ui = fake.get();
  Application app(std::move(fake));
  app.Main();
  // ASSERT rather than EXPECT, because the next line indexes the first message and must not run on
  // an empty list.
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("skipped"), std::string::npos);
  EXPECT_TRUE(app.MainWindow().isVisible());
}

// Numbers never follow the process locale: on a decimal-comma machine the test file is
// still written with "." and ",", so nothing is shown and the file is gone.
TEST(Form1StartTest, SeparatorTestUnderADecimalCommaLocaleShowsNothing) {
  // Copied into a string because the buffer setlocale returns may be overwritten by the later call
  // that changes the locale.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // The skip comes before anything else is changed, so there is nothing to restore on this path.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // A default-constructed QLocale takes the current default, which is kept here to be put back at
  // the end.
  const QLocale saved_qt;
  // The C library and Qt hold separate locales, so both are switched; number text made through
  // either one would otherwise escape the test.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  test::TempRoot root;
  auto fake = std::make_unique<test::FakeUi>();
  test::FakeUi* ui = fake.get();
  {
    // The inner block ends the application while the German locale is still set, and only then are
    // the locales restored.
    Application app(std::move(fake));
    app.Main();
    EXPECT_TRUE(ui->messages.empty()) << ui->messages.front().text;
    EXPECT_FALSE(std::filesystem::exists(common::MapPath("C:\\Data\\PILKKUTESTI.TXT")));
  }
  // Both settings are process-wide and would leak into later tests. The checks above are EXPECTs,
  // so a failed one still reaches these two lines.
  QLocale::setDefault(saved_qt);
  std::setlocale(LC_ALL, saved.c_str());
}

// Function type of the stand-in library's message entry (tests/calcclient/stand_in).
using quorvcalc_stand_in_message_fn = std::int32_t(const char*, const char*);

std::filesystem::path StandInLibrary() {
  return calc::DefaultLibraryPath().parent_path() / "libquorvcalc_stand_in.so";
}

TEST(Form1LibraryTest, LibraryMessagesAreModalBoxesWithTheLibrarysCaption) {
  test::TempRoot root;
  auto fake = std::make_unique<test::FakeUi>();
  test::FakeUi* ui = fake.get();
  Application app(std::move(fake), StandInLibrary());
  app.Main();
  // Drops anything shown during startup, so the count of one below concerns the library's message
  // alone.
  ui->messages.clear();
  QUORVCALC_ENTRY(app.Calc(), quorvcalc_stand_in_message)
  ("Opening the input file failed, \n", "Msgbox from withn quorvcalc.DLL");
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, "Opening the input file failed, \n");
  EXPECT_EQ(ui->messages[0].title, "Msgbox from withn quorvcalc.DLL");
  EXPECT_EQ(ui->messages[0].buttons, common::MessageButtons::Ok);
}

// Covers two failures: a library file that does not exist, and an existing library asked for an
// unknown entry. In both, the command must stop at the failing call, show one message and leave
// the window open.
TEST(Form1LibraryTest, MissingLibraryOrEntryEndsTheCommandWithAMessage) {
  struct Case {
    const char* what;
    std::filesystem::path library;
    std::function<void(calc::CalcLibrary&)> call;
    std::string message_start;
  };
  const std::filesystem::path missing = "/nonexistent/folder/libquorvcalc.so";
  const Case cases[] = {
      {"library missing", missing, [](calc::CalcLibrary& c) { c.Atan2(1.0, 0.0); },
       "Cannot load the calculation library " + missing.string() + ": "},
      {"entry missing", calc::DefaultLibraryPath(),
       [](calc::CalcLibrary& c) { c.Entry<double(double)>("MYFUNC_NO_SUCH_ENTRY")(1.0); },
       "The calculation library " + calc::DefaultLibraryPath().string() +
           " has no entry MYFUNC_NO_SUCH_ENTRY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempRoot root;
    auto fake = std::make_unique<test::FakeUi>();
    test::FakeUi* ui = fake.get();
    Application app(std::move(fake), c.library);
    app.Main();
    ui->messages.clear();
    // Set only after the library call returns. Staying false proves that the rest of the command
    // was abandoned, not merely that a message appeared.
    bool finished = false;
    app.MainWindow().RunCommand([&] {
      c.call(app.Calc());
      finished = true;
    });
    EXPECT_FALSE(finished);
    ASSERT_EQ(ui->messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The text after
    // the prefix, such as the system's reason for a failed load, is left open.
    EXPECT_EQ(ui->messages[0].text.rfind(c.message_start, 0), 0u) << ui->messages[0].text;
    EXPECT_EQ(ui->messages[0].title, common::kDefaultTitle);
    EXPECT_TRUE(app.MainWindow().isVisible());
  }
}

TEST_F(Form1Test, ExitAsksAndEndsOnlyOnOk) {
  // Scripted before the trigger, because the question is asked and answered inside it.
  ui->answers = {common::MessageAnswer::Cancel};
  form().MenuAction("Exit")->trigger();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, "Do you wish to exit?");
  EXPECT_EQ(ui->messages[0].title, "3D-measurements");
  EXPECT_EQ(ui->messages[0].buttons, common::MessageButtons::OkCancel);
  EXPECT_EQ(quit_requests, 0);
  EXPECT_TRUE(form().isVisible());

  // The second round calls the handler directly instead of going through the menu; the counter
  // moving from 0 to 1 shows that Cancel added nothing.
  ui->answers = {common::MessageAnswer::Ok};
  form().Exit_Click();
  EXPECT_EQ(quit_requests, 1);
}

TEST_F(Form1Test, OpenersShowOneWindowEach) {
  struct Case {
    const char* item;
    // A function rather than a pointer, because the value changes during the test: null before the
    // first trigger, the window after it.
    std::function<QWidget*()> window;
    const char* caption;
  };
  const Case cases[] = {
      {"Open_About_Window", [&] { return static_cast<QWidget*>(form().AboutWindow()); }, "About window"},
      {"Open_Options_Window", [&] { return static_cast<QWidget*>(form().OptionsWindow()); },
       "Options Window"},
      {"Open_Map_Window", [&] { return static_cast<QWidget*>(form().MapWindow()); }, "Quorvelt MAP window"},
      {"Open_Stereo_window", [&] { return static_cast<QWidget*>(form().StereoWindow()); },
       "QUORVELT Anaglyph stereo window"},
      {"Show_Results_Window", [&] { return static_cast<QWidget*>(form().ResultsWindow()); },
       "Matching results"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(c.window(), nullptr);
    form().MenuAction(c.item)->trigger();
    QWidget* first = c.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle().toStdString(), c.caption);
    // A second trigger must reuse the open window, so the pointer has to equal the first one.
    form().MenuAction(c.item)->trigger();
    EXPECT_EQ(c.window(), first);
  }
}

TEST_F(Form1Test, AboutTextIsOneParagraphAndOkUnloads) {
  form().Open_About_Window_Click();
  Form4* about = form().AboutWindow();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->Label1->text().toStdString(),
            "This is an experimental photogrammetric program. It can be used for 3D measurements with "
            "stereoscopic or monoscopic, multiple image-matching. Lidar data and other vector data can be  "
            "oevrlayed and analysed in combination with the imagery.");
  EXPECT_EQ(about->OK_Button->text().toStdString(), "OK");
  QTest::mouseClick(about->OK_Button, Qt::LeftButton);
  // Deletion through deleteLater waits for an event loop, which does not run here. Sending the
  // pending DeferredDelete events carries it out now, so the window's accessor can be checked for
  // null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form().AboutWindow(), nullptr);
}

TEST_F(Form1Test, PointerOverTheBareWindowShowsTheKeyHint) {
  QWidget* area = form().centralWidget();
  // The event carries both the position inside the central widget and the matching screen
  // position. No button is down, so it is plain hovering, and sendEvent delivers it before
  // returning, which lets the label be read at once.
  QMouseEvent move(QEvent::MouseMove, QPointF(400, 600), area->mapToGlobal(QPointF(400, 600)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  EXPECT_EQ(form().Label3->text().toStdString(), "Press \"U\" for Up, \"D\" down, \"E\" East etc.");
}

TEST_F(Form1Test, TextBoxEditingKeysWinOverMenuShortcuts) {
  int cleared = 0;
  // Counts how often the menu item runs; the count must rise to 1 with focus on a check box and
  // stay at 1 with focus in a text box.
  QObject::connect(form().MenuAction("Clear_all"), &QAction::triggered, [&] { ++cleared; });
  form().activateWindow();
  // Focus and shortcuts work only in the active window, and activation is asynchronous. Without
  // this wait the key presses could miss the menu, and the test would fail for an unrelated
  // reason.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));

  // Outside a text box the menu's shortcut runs its item.
  form().Check4->setFocus();
  QTest::keyClick(form().Check4, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(cleared, 1);

  // Ctrl+A in a text box selects its text instead of clearing the image set.
  form().Text4->setFocus();
  QTest::keyClick(form().Text4, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(form().Text4->selectedText().toStdString(), "23");
}

// Checks both that the keys trigger nothing and that the items are disabled. The available
// shortcut at the end is the control: it shows that key presses do reach the menu, so the zeros
// are not caused by lost focus.
TEST_F(Form1Test, ShortcutsOfUnavailableItemsDoNothing) {
  struct Case {
    const char* item;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {
      {"Set_3D_solution_to_a_new_plot_location", Qt::Key_F1, Qt::ControlModifier},
      {"Plot_Circular_Plot", Qt::Key_F1, Qt::ShiftModifier},
      {"Find_And_Match_In_Lidar", Qt::Key_F5, Qt::NoModifier},
  };
  form().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
  form().Check4->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    QAction* action = form().MenuAction(c.item);
    // Stops before connect if the item name is not found, as the following lines use the pointer.
    ASSERT_NE(action, nullptr);
    int fired = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++fired; });
    QTest::keyClick(form().Check4, c.key, c.modifiers);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(action->isEnabled());
  }
  // An available item's shortcut does run: Ctrl+O opens the Options window.
  QTest::keyClick(form().Check4, Qt::Key_O, Qt::ControlModifier);
  EXPECT_NE(form().OptionsWindow(), nullptr);
}

}  // namespace
}  // namespace quorv::shell
