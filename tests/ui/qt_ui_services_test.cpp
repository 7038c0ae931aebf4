/*
 * Checks the two jobs of the Qt dialog layer: rewriting a filter string into Qt's syntax, and
 * returning the name picked in a real save dialog. The filter test is a plain table of inputs and
 * outputs. The dialog test has to answer a dialog that blocks its own caller, so a timer set up
 * beforehand acts as the user from inside the dialog's event loop.
 */
#include "ui/shell/qt_ui_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_root.h"

namespace quorv::shell {
namespace {

TEST(ToQtFilterTest, EveryEntryShowsItsPatternsOnce) {
  struct Case {
    const char* filter;
    const char* expected;
  };
  const Case cases[] = {
      // The program's own dialogs: the description already names the pattern.
      {"Set files (*.hdr)|*.hdr", "Set files (*.hdr)"},
      {"Text files (*.txt)|*.txt", "Text files (*.txt)"},
      {"TXT files (*.txt)|*.txt", "TXT files (*.txt)"},
      {"HDR files (*.hdr)|*.hdr", "HDR files (*.hdr)"},
      {"HDR files (*.*)|*.*", "HDR files (*.*)"},
      {"3D-data files (*.txt)|*.txt", "3D-data files (*.txt)"},
      {"Tree data files (*.bin)|*.bin", "Tree data files (*.bin)"},
      {"NOD files (*.nod)|*.nod", "NOD files (*.nod)"},
      // A description whose list differs from the pattern shows the pattern that filters.
      {"NOD files (*.tri)|*.tri", "NOD files (*.tri)"},
      {"NOD files (*.nod)|*.tri", "NOD files (*.tri)"},
      // Descriptions without a list get one; several entries and patterns.
      {"All files|*.*", "All files (*.*)"},
      {"Images|*.raw;*.hdr", "Images (*.raw *.hdr)"},
      {"Text files (*.txt)|*.txt|All files|*.*", "Text files (*.txt);;All files (*.*)"},
      {"Raster (DEM) files|*.hdr", "Raster (DEM) files (*.hdr)"},
      {"|*.txt", "(*.txt)"},
      {"", ""},
  };
  // Input alternates description and patterns at '|'. In the output, entries are joined by ";;"
  // and patterns by a space, so "Images|*.raw;*.hdr" becomes "Images (*.raw *.hdr)".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ToQtFilter(c.filter).toStdString(), c.expected);
  }
}

// The mode of the file dialog a test answered.
struct DialogSeen {
  bool shown = false;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
};

TEST(QtUiServicesTest, TheSaveDialogTakesANameThatDoesNotExistYet) {
  const test::TempRoot root;
  const std::filesystem::path name = root.Path() / "trees.bin";
  // Shared with the timer's callback, so a tick after the test has returned still writes to live
  // memory.
  auto seen = std::make_shared<DialogSeen>();
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, seen, name] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      seen->shown = true;
      seen->mode = dialog->acceptMode();
      dialog->selectFile(QString::fromStdString(name.string()));
      // accept() is virtual, so QFileDialog's own version still runs through the base pointer.
      static_cast<QDialog*>(dialog)->accept();  // public as a QDialog slot
      timer->stop();
      timer->deleteLater();
      return;
    }
  });
  // Must start before SaveFile, which does not return until the dialog is closed.
  timer->start();
  QtUiServices ui;
  const std::optional<std::filesystem::path> chosen =
      ui.SaveFile("File to be outputted in Binary", "Tree data files (*.bin)|*.bin", root.Path());
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ(seen->mode, QFileDialog::AcceptSave);
  ASSERT_TRUE(chosen);
  // weakly_canonical accepts a path whose last part does not exist, where canonical would fail.
  EXPECT_EQ(std::filesystem::weakly_canonical(*chosen), std::filesystem::weakly_canonical(name));
  EXPECT_FALSE(std::filesystem::exists(name));
}

}  // namespace
}  // namespace quorv::shell
