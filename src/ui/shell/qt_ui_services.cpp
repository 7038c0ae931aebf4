/*
 * Carries out the program's requests to the user with Qt's dialogs, cursor and clipboard,
 * converting between its strings and QString. Dialogs take the active window as parent and block
 * until answered; a cancelled input or file dialog comes back as nullopt. SetWaitCursor and
 * Message share wait_depth_, which tells Message whether a wait cursor has to be covered while its
 * box is open.
 */
#include "ui/shell/qt_ui_services.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "ui/shell/ui_text.h"

namespace quorv::shell {

using common::MessageAnswer;
using common::MessageButtons;

common::MessageAnswer QtUiServices::Message(std::string_view text, std::string_view title,
                                            MessageButtons buttons) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(Text(title));
  box.setText(Text(text));
  box.setIcon(QMessageBox::NoIcon);
  switch (buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // A wait cursor must not hide that the program waits for an answer.
  const bool waiting = wait_depth_ > 0;
  // Override cursors form a stack: the arrow goes on top of the wait cursor, and the restore after
  // exec() takes off just the arrow.
  if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = box.exec();
  if (waiting) QApplication::restoreOverrideCursor();
  switch (answer) {
    case QMessageBox::Cancel:
      return MessageAnswer::Cancel;
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    default:
      // Closing an OK-only box with Escape still means OK; with Cancel present it cancels.
      if (answer == QMessageBox::Ok) return MessageAnswer::Ok;
      return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
  }
}

std::optional<std::string> QtUiServices::Input(std::string_view prompt, std::string_view title,
                                               std::string_view default_text) {
  bool ok = false;
  const QString text = QInputDialog::getText(QApplication::activeWindow(), Text(title), Text(prompt),
                                             QLineEdit::Normal, Text(default_text), &ok);
  // The flag tells a cancelled dialog from an empty answer: OK on an empty box returns an empty
  // string, not nullopt.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

// Turns "description|patterns" pairs into Qt's filter syntax. "Set files
// (*.hdr)|*.hdr;*.txt|All|*.*" becomes "Set files (*.hdr *.txt);;All (*.*)": semicolons turn into
// spaces, and the entries are joined by ";;".
QString ToQtFilter(std::string_view filter) {
  const QStringList parts = Text(filter).split('|');
  QStringList entries;
  // Steps by pairs; a last part without a partner is dropped, so "A|*.a|B" gives one entry.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    patterns.replace(';', ' ');
    // The dialog filters by the list in the entry's closing parentheses. A description that
    // already ends in one ("Set files (*.hdr)") has it replaced by the patterns that really
    // apply, so the list is shown once and says what is filtered.
    if (description.endsWith(')')) {
      // The last opening parenthesis is the one cut at, so "Data (old) (*.dat)" keeps "Data (old)"
      // as its description.
      const qsizetype open = description.lastIndexOf('(');
      if (open >= 0) description = description.left(open).trimmed();
    }
    entries << (description.isEmpty() ? "" : description + " ") + "(" + patterns + ")";
  }
  return entries.join(";;");
}

std::optional<std::filesystem::path> QtUiServices::OpenFile(std::string_view title, std::string_view filter,
                                                            const std::filesystem::path& start_folder) {
  const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), Text(title),
                                                      Text(start_folder.string()), ToQtFilter(filter));
  // An empty name means that the dialog was cancelled.
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

std::optional<std::filesystem::path> QtUiServices::SaveFile(std::string_view title, std::string_view filter,
                                                            const std::filesystem::path& start_folder) {
  // The commands ask before replacing a file themselves.
  QFileDialog dialog(QApplication::activeWindow(), Text(title), Text(start_folder.string()),
                     ToQtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile lets the user type the name of a file that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().front();
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

void QtUiServices::Beep(int frequency_hz, int duration_ms) { beeper_.Beep(frequency_hz, duration_ms); }

void QtUiServices::SetWaitCursor(bool waiting) {
  if (waiting) {
    // Waits can nest, each pushing one cursor: after two calls with true and one with false the
    // depth is 1 and the wait cursor still shows.
    ++wait_depth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (wait_depth_ > 0) {
    // Reached only with a wait open, so a surplus call with false does not pop an override cursor
    // that was set elsewhere.
    --wait_depth_;
    QApplication::restoreOverrideCursor();
  }
}

void QtUiServices::SetClipboardText(std::string_view text) { QApplication::clipboard()->setText(Text(text)); }

}  // namespace quorv::shell
