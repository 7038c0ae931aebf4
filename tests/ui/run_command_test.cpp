// The one command runner: every window's commands go through its busy guard, and while long
// work goes on user input reaches no window, but for a stop box the work itself watches.
#include "ui/shell/run_command.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

#include "ui/photogrammetry/form3.h"
#include "ui/photogrammetry/form7.h"
#include "ui/shell/form2.h"
#include "ui/shell/form4.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using RunCommandTest = test::WindowFixture;

// A left click on the middle of `widget`, queued as a user's click arrives.
void PostClick(QWidget* widget) {
  const QPointF at = QRectF(widget->rect()).center();
  const QPointF global = widget->mapToGlobal(at);
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
}

TEST_F(RunCommandTest, DuringLongWorkOnlyAWatchedStopBoxTakesAClick) {
  struct Case {
    const char* name;
    CommandRunner::Stop stop;
    bool stopped;
  };
  const Case cases[] = {
      {"work not watching the stop box", CommandRunner::Stop::kNotWatched, false},
      {"work watching it", CommandRunner::Stop::kWatched, true},
  };
  CommandRunner& runner = app->Runner();
  QCheckBox* esc = form().Check4;
  QCheckBox* species = form().Check2[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    esc->setChecked(false);
    species->setChecked(false);
    bool stopped = false;
    int rounds = 0;
    form().RunCommand([&] {
      CommandRunner::LongWork work(runner, true, c.stop);
      PostClick(species);  // would tick the box and run its handler
      PostClick(esc);
      for (; rounds < 20 && !runner.StopRequested(); ++rounds) runner.LetPaintsThrough();
      stopped = runner.StopRequested();
    });
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(rounds, c.stopped ? 1 : 20);
    // Input that arrived during the work is not delivered afterwards either.
    QCoreApplication::processEvents();
    EXPECT_EQ(esc->isChecked(), c.stopped);
    EXPECT_FALSE(species->isChecked());
    EXPECT_FALSE(form().Busy());
  }
  // Nothing unticks the stop box: a run started while it is ticked stops at once.
  EXPECT_TRUE(runner.StopRequested());
}

TEST_F(RunCommandTest, WithoutLongWorkNoEventsAreLetThrough) {
  CommandRunner& runner = app->Runner();
  form().Check4->setChecked(false);
  form().RunCommand([&] {
    PostClick(form().Check4);
    runner.LetPaintsThrough();
    EXPECT_FALSE(runner.StopRequested());
  });
  // Outside a command the click arrives as usual.
  QCoreApplication::processEvents();
  EXPECT_TRUE(runner.StopRequested());
}

// Every window's commands go through the one busy guard: whatever fires while a command of
// the main window runs (here from inside its message box) runs nothing.
TEST_F(RunCommandTest, NoWindowRunsACommandInsideAnother) {
  SetClientSize(1016, 619);
  AddImages(1);
  form().Open_Options_Window_Click();
  form().Save_measured_point_Click();
  form().Save_XY_Distances_Click();
  form().Open_About_Window_Click();
  ui->on_message = [&](const test::FakeUi::Shown&) {
    form().OptionsWindow()->Text[3]->setText("abc");  // Apply would complain
    form().OptionsWindow()->Apply_Options_Changes->click();
    form().PointDialog()->Cancel_Button->click();  // would unload the point dialog
    form().CrownWidthWindow()->Command3->click();  // would unload the crown-width dialog
    form().AboutWindow()->OK_Button->click();      // would close the about window
  };
  form().RunCommand([this] { form().Open_a_set_Click(); });
  ui->on_message = nullptr;
  QCoreApplication::processEvents();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"This functionality is disabled!"});
  EXPECT_NE(form().PointDialog(), nullptr);
  EXPECT_NE(form().CrownWidthWindow(), nullptr);
  EXPECT_TRUE(form().AboutWindow()->isVisible());

  // Afterwards they run again.
  form().OptionsWindow()->Text[3]->setText("abc");
  form().OptionsWindow()->Apply_Options_Changes->click();
  EXPECT_EQ(ui->messages.size(), 2u);
  form().PointDialog()->Cancel_Button->click();
  form().AboutWindow()->OK_Button->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(form().PointDialog(), nullptr);
}

}  // namespace
}  // namespace quorv::shell
