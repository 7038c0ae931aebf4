// Commands of the main window and its dialogs: a failure ends only its own command.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/photogrammetry/form3.h"
#include "ui/photogrammetry/form7.h"
#include "ui/shell/form2.h"
#include "ui/shell/tile_view.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using CommandsWindowTest = test::WindowFixture;

// Every slot runs its handler as a command: whatever escapes the handler (here thrown by the
// handler's first message box) ends the command with a message, never the program.
TEST_F(CommandsWindowTest, AFailureInAnySlotEndsOnlyItsCommand) {
  SetClientSize(1016, 619);
  AddImages(1);
  struct Case {
    const char* name;
    std::function<void()> prepare;  // before the failure is armed
    std::function<void()> act;      // a user's action that shows a message box
  };
  const Case cases[] = {
      {"options window button",
       [&] {
         form().Open_Options_Window_Click();
         form().OptionsWindow()->Text[3]->setText("abc");
       },
       [&] { form().OptionsWindow()->Apply_Options_Changes->click(); }},
      {"point dialog button",
       [&] {
         form().Save_measured_point_Click();
         form().PointDialog()->Text1->setText("abc");
       },
       [&] { form().PointDialog()->Accept_And_Save_Button->click(); }},
      {"point dialog box",
       [&] {
         form().Save_measured_point_Click();
         form().PointDialog()->Text1->setText("abc");
       },
       [&] { emit form().PointDialog()->Text2->returnPressed(); }},
      {"crown-width dialog box",
       [&] {
         form().Save_XY_Distances_Click();
         form().CrownWidthWindow()->Text1->setText("abc");
       },
       [&] { QTest::keyClick(form().CrownWidthWindow()->Text1, Qt::Key_Return); }},
      {"crown-width dialog button", [&] { form().Save_XY_Distances_Click(); },
       [&] { form().CrownWidthWindow()->Command1->click(); }},
      {"resize of the window", [] {},
       [&] {
         // A tile larger than the 600 x 560 raster: "Pan window is too large" while laying out.
         form().resize(form().width() + 400, form().height() + 400);
         Settle();
       }},
  };
  for (const bool out_of_memory : {false, true}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.name) + (out_of_memory ? ", out of memory" : ""));
      test.prepare();
      ui->messages.clear();
      bool thrown = false;
      ui->on_message = [&](const test::FakeUi::Shown&) {
        if (thrown) return;
        thrown = true;
        if (out_of_memory) throw std::bad_alloc();
        throw std::runtime_error("the box failed");
      };
      EXPECT_NO_THROW(test.act());
      ui->on_message = nullptr;
      EXPECT_TRUE(thrown);
      ASSERT_EQ(ui->messages.size(), 2u);
      EXPECT_EQ(ui->messages[1].text,
                out_of_memory ? "There is not enough memory to finish the command; it was stopped."
                              : "The command was stopped by an unexpected error: the box failed");
      EXPECT_FALSE(form().Busy());
      EXPECT_TRUE(form().isVisible());
      SetClientSize(1016, 619);
    }
  }
}

// A message box runs an event loop of its own. A resize of the window while it is open must
// not lay out and render the tiles in the middle of the command that showed it (which may have
// drawn on them already); the resize is done once the box has closed.
TEST_F(CommandsWindowTest, AResizeWhileAMessageBoxIsOpenWaitsForItToClose) {
  SetClientSize(1016, 619);
  AddImages(2);
  const std::int16_t tile_size = session().view.TileSize;
  form().Picture1[0]->PSet(10.0, 10.0, QColor(255, 255, 255));
  const QImage marked = form().Picture1[0]->Image();

  bool resized_while_open = false;
  bool pending_while_open = false;
  bool marks_kept_while_open = false;
  ui->on_message = [&](const test::FakeUi::Shown&) {
    form().resize(form().width() + 300, form().height() + 200);
    QTest::qWait(5 * Form1::kResizeSettleMs);
    resized_while_open = session().view.TileSize != tile_size;
    pending_while_open = form().ResizePending();
    marks_kept_while_open = form().Picture1[0]->Image() == marked;
  };
  form().RunCommand([this] { form().Open_a_set_Click(); });
  ui->on_message = nullptr;
  ASSERT_EQ(ui->MessageTexts(), std::vector<std::string>{"This functionality is disabled!"});
  EXPECT_FALSE(resized_while_open);
  EXPECT_TRUE(pending_while_open);
  EXPECT_TRUE(marks_kept_while_open);

  // Closed: the tiles follow the new size.
  Settle();
  EXPECT_FALSE(form().ResizePending());
  EXPECT_GT(session().view.TileSize, tile_size);
}

// Whatever slot fires while a command runs (here from inside its message box) runs nothing:
// a menu item, a species box, a key, a click on a tile.
TEST_F(CommandsWindowTest, NoSlotRunsInsideACommand) {
  SetClientSize(1016, 619);
  AddImages(1);
  form().Check2[0]->setChecked(true);
  const std::string status = Status();
  ui->on_message = [&](const test::FakeUi::Shown&) {
    form().MenuAction("Open_a_set")->trigger();               // would show its message again
    form().Check2[1]->click();                                // the box ticks, its rule would untick box 0
    QTest::keyClick(&form(), Qt::Key_U);                      // would move the solution up
    emit form().Picture1[0]->MouseDown(0, 1, 0, 10.0, 10.0);  // would record an observation
  };
  form().RunCommand([this] { form().Open_a_set_Click(); });
  ui->on_message = nullptr;
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"This functionality is disabled!"});
  EXPECT_TRUE(form().Check2[0]->isChecked());
  EXPECT_EQ(Status(), status);
  EXPECT_TRUE(form().Text1[0]->text().isEmpty());
  EXPECT_FALSE(form().Busy());

  // Afterwards they run again.
  form().Check2[1]->click();
  EXPECT_FALSE(form().Check2[0]->isChecked());
}

}  // namespace
}  // namespace quorv::shell
