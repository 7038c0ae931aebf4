/*
 * Shows a crown-width record as a table of views, lets the operator edit its id, free integer and
 * codes, and saves, resets or just closes it. Form_Activate copies the record into the cells,
 * while an event filter on the boxes turns key presses into the KeyPress handlers, which write
 * accepted input back into widths_ when Enter is pressed. Saving works from widths_ and not from
 * the boxes. Buttons and menu items end in the same three routines, and save and reset emit
 * RecordFinished before the window closes.
 */
#include "ui/photogrammetry/form7.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <algorithm>
#include <optional>
#include <string>

#include "common/number_format.h"
#include "photogrammetry/crown_width.h"
#include "ui/shell/ui_text.h"
#include "ui/shell/window_menu.h"

namespace quorv::ui::photogrammetry {

using shell::AddWindowMenuItem;
using shell::CommandRunner;
using shell::ControlArray;
using shell::Text;
using shell::WindowMenuItem;

namespace {

// The code eventFilter hands on for both the main and the keypad Enter key; the handlers store
// input on this code alone.
constexpr int kEnter = 13;
constexpr int kColumns = quorv::photogrammetry::kMaxViews;

// Row labels of the table, top to bottom: control name and caption.
constexpr std::array<std::pair<const char*, const char*>, 14> kRowLabels = {{
    {"Label17", "Index"},
    {"Label18", "ImageCode"},
    {"Label19", "x (0)"},
    {"Label20", "x (1)"},
    {"Label21", "y (0)"},
    {"Label22", "y (1)"},
    {"Label23", "Scale at Z"},
    {"Label24", "OBSERVED DIST."},
    {"Label25", "OBS Coding"},
    {"Label26", "Sun Elevation"},
    {"Label27", "Sun Azimuth"},
    {"Label28", "Obj-Cam Ray Azimuth"},
    {"Label29", "Azimuth difference"},
    {"Label31", "Off-Nadir Angle"},
}};

// The keys a text box edits with, which win over the dialog's shortcuts while it has the focus.
bool IsEditingKey(const QKeyEvent& event) {
  // matches() compares with the key bindings of the platform, so the list holds wherever Undo or
  // Redo has another combination.
  for (const QKeySequence::StandardKey key : {QKeySequence::SelectAll, QKeySequence::Undo, QKeySequence::Redo,
                                              QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste}) {
    if (event.matches(key)) return true;
  }
  return false;
}

}  // namespace

Form7::Form7(quorv::photogrammetry::CrownWidthSet& widths, const quorv::photogrammetry::ImageSet& images,
             common::UiServices& ui, CommandRunner& runner, QWidget* main_window)
    : QMainWindow(main_window, Qt::Window),
      widths_(widths),
      images_(images),
      ui_(ui),
      runner_(runner),
      main_window_(main_window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form7");
  setWindowTitle(kForm7Caption);
  auto* central = new QWidget(this);
  setCentralWidget(central);

  // Every control is a child of central, which deletes it; the pointers kept in the members own
  // nothing.
  const auto label = [central](const char* name, const QString& caption, QRect geometry) {
    auto* made = new QLabel(caption, central);
    made->setObjectName(name);
    made->setGeometry(geometry);
    return made;
  };
  const auto box = [central](const QString& name, QRect geometry) {
    auto* made = new QLineEdit(central);
    made->setObjectName(name);
    made->setGeometry(geometry);
    return made;
  };

  // Top part: the tree's id, the coordinates that will be saved and the free integer.
  Label1 = label("Label1", "Id (Tree No)", {8, 8, 110, 22});
  Text1 = box("Text1", {120, 8, 80, 22});
  Label16 = label("Label16", "Point coordinates for object Id", {216, 8, 200, 22});
  Label2 = label("Label2", "", {420, 8, 420, 22});
  Label2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Label3 = label("Label3", "Free Integer Field", {8, 36, 110, 22});
  Text2 = box("Text2", {120, 36, 80, 22});

  // The table: nine columns, one per view, and the row labels on the right.
  constexpr int kTop = 72;
  constexpr int kRow = 24;
  constexpr int kLeft = 8;
  // A column is wide enough for the longest text of its cells: a map coordinate in
  // micrometres ("0.000000 um", seven digits before the point) with the cell's frame.
  const int kWidth = std::max(104, central->fontMetrics().horizontalAdvance("-0000000.000000 um") + 10);
  // Only the label rows are listed, top to bottom; the row of Text3 boxes is slotted in by the
  // loop below. label_names is indexed by the same r, so both arrays must keep the same order.
  const std::array<ControlArray<QLabel*, quorv::photogrammetry::kMaxViews>*, 13> label_rows = {
      &Label4,  &Label5,  &Label6,  &Label7,  &Label8,  &Label9, &Label10,
      &Label11, &Label12, &Label13, &Label14, &Label15, &Label30};
  const std::array<const char*, 13> label_names = {"Label4",  "Label5",  "Label6",  "Label7",  "Label8",
                                                   "Label9",  "Label10", "Label11", "Label12", "Label13",
                                                   "Label14", "Label15", "Label30"};
  for (int i = 0; i < kColumns; ++i) {
    // With the minimum width of 104 a column takes 106 pixels, so column 2 starts at 8 + 2 * 106 =
    // 220.
    const int x = kLeft + i * (kWidth + 2);
    int row = 0;
    for (std::size_t r = 0; r < label_rows.size(); ++r, ++row) {
      // Row 8 belongs to the code box, and from there on row runs one ahead of r. Label12 (r = 8)
      // therefore lands in row 9, at 72 + 9 * 24 = 288, below the box at 264, and Label30 (r = 12)
      // ends in row 13, the last of the fourteen.
      if (row == 8) {
        Text3[i] = box(QString("Text3_%1").arg(i), {x, kTop + row * kRow, kWidth, 22});
        Text3[i]->installEventFilter(this);
        ++row;
      }
      QLabel* cell = label(label_names[r], "", {x, kTop + row * kRow, kWidth, 22});
      // Replaces the bare name that label() gave, so that each cell has its own, such as Label12_3
      // for view 3.
      cell->setObjectName(QString("%1_%2").arg(label_names[r]).arg(i));
      cell->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      (*label_rows[r])[i] = cell;
    }
  }
  const int labels_left = kLeft + kColumns * (kWidth + 2) + 6;
  // These captions share the row height of the cells, so kRowLabels has to follow the order of the
  // table, the box row included ("OBS Coding" is entry 8).
  for (std::size_t r = 0; r < kRowLabels.size(); ++r) {
    label(kRowLabels[r].first, kRowLabels[r].second,
          {labels_left, kTop + static_cast<int>(r) * kRow, 150, 22});
  }

  // Buttons along the bottom.
  const int bottom = kTop + 14 * kRow + 12;
  const auto button = [central](const char* name, const char* caption, QRect geometry) {
    auto* made = new QPushButton(caption, central);
    made->setObjectName(name);
    made->setGeometry(geometry);
    return made;
  };
  Command1 = button("Command1", "Save, Close and Reset (Ctrl-S)", {8, bottom, 260, 30});
  Command2 = button("Command2", "Reset All and Close (Ctrl-A)", {276, bottom, 260, 30});
  Command3 = button("Command3", "Return to Main Win (Ctrl-Z)", {544, bottom, 260, 30});
  connect(Command1, &QPushButton::clicked, this, [this] { Run([this] { Command1_Click(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { Run([this] { Command2_Click(); }); });
  connect(Command3, &QPushButton::clicked, this, [this] { Run([this] { Command3_Click(); }); });

  QMenu* window_menu = menuBar()->addMenu("Window");
  window_menu->setObjectName("Window");
  // The shortcuts belong to the menu items alone; the key names in the button captions are plain
  // text.
  for (const WindowMenuItem<Form7>& item :
       {WindowMenuItem<Form7>{"Save_and_Close", "Close, Save and Reset", &Form7::Save_and_Close_Click,
                              "Ctrl+S"},
        WindowMenuItem<Form7>{"Reset_and_Close", "Close and Reset", &Form7::Reset_and_Close_Click, "Ctrl+A"},
        WindowMenuItem<Form7>{"Close_No_Save", "Close (just)", &Form7::Close_No_Save_Click, "Ctrl+Z"}}) {
    AddWindowMenuItem(window_menu, runner_, *this, item);
  }

  // The Text3 boxes got the same filter when the table was built. A box without it would never
  // reach its KeyPress handler.
  Text1->installEventFilter(this);
  Text2->installEventFilter(this);
  resize(labels_left + 160, bottom + 44 + menuBar()->sizeHint().height());
}

void Form7::Run(const std::function<void()>& handler) { runner_.Run(handler); }

// The order is shared with the list of texts in Form_Activate, which pairs the two by position;
// Text3 must stay at index 8 in both.
std::array<QWidget*, 14> Form7::Column(int i) const {
  return {Label4[i],  Label5[i], Label6[i],  Label7[i],  Label8[i],  Label9[i],  Label10[i],
          Label11[i], Text3[i],  Label12[i], Label13[i], Label14[i], Label15[i], Label30[i]};
}

// ---- Showing the record ----

void Form7::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && activation_.ShouldRefresh(*this)) Form_Activate();
}

void Form7::Form_Activate() {
  const quorv::photogrammetry::CrownWidthDialogView view =
      quorv::photogrammetry::MakeCrownWidthDialogView(widths_, images_.ImageCount);
  Label2->setText(Text(view.Label2));
  Text1->setText(Text(view.Text1));
  for (int i = 0; i < kColumns; ++i) {
    const quorv::photogrammetry::CrownWidthColumn& column = view.columns[static_cast<std::size_t>(i)];
    const std::array<const std::string*, 14> texts = {
        &column.Label4,  &column.Label5,  &column.Label6,  &column.Label7, &column.Label8,
        &column.Label9,  &column.Label10, &column.Label11, &column.Text3,  &column.Label12,
        &column.Label13, &column.Label14, &column.Label15, &column.Label30};
    const std::array<QWidget*, 14> cells = Column(i);
    for (std::size_t r = 0; r < cells.size(); ++r) {
      // The column mixes labels and one line edit behind QWidget pointers, and setText is not a
      // QWidget method, hence the casts.
      if (auto* shown = qobject_cast<QLabel*>(cells[r])) {
        shown->setText(Text(*texts[r]));
      } else if (auto* typed = qobject_cast<QLineEdit*>(cells[r])) {
        typed->setText(Text(*texts[r]));
      }
      // Columns of views without an image stay hidden until the dialog is unloaded.
      if (i >= view.visible_columns) cells[r]->hide();
    }
  }
  // With the focus on a button instead of a box, Ctrl+A and Ctrl+Z act as the menu's shortcuts
  // right after activation.
  Command1->setFocus();
}

// ---- The boxes ----

bool Form7::eventFilter(QObject* watched, QEvent* event) {
  // As everywhere in the program, a box's own editing keys (Ctrl+A selects all, Ctrl+Z undoes)
  // win while it has the focus; the menu's shortcuts that the box does not use (Ctrl+S) still
  // run from it, and all of them run from anywhere else in the dialog.
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the combination as an ordinary key press to the box
    // instead of firing the shortcut. Returning false afterwards lets the event go on as usual.
    if (IsEditingKey(*static_cast<QKeyEvent*>(event))) event->accept();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  // Arrow keys and bare modifiers carry no text; leaving here also guarantees that text()[0]
  // exists below.
  if (key->text().isEmpty()) return false;
  // Enter is mapped by key, whatever text it carries; other keys pass the code of their first
  // character, for example 65 for "A".
  const int ascii =
      key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? kEnter : key->text()[0].unicode();
  if (watched == Text1) {
    Run([this, ascii] { Text1_KeyPress(ascii); });
  } else if (watched == Text2) {
    Run([this, ascii] { Text2_KeyPress(ascii); });
  } else {
    // Finds the view by comparing box pointers, since the boxes share one handler that needs the
    // index.
    for (int i = 0; i < kColumns; ++i) {
      if (watched == Text3[i]) Run([this, i, ascii] { Text3_KeyPress(i, ascii); });
    }
  }
  // Enter stops here and the box never sees it; every other character goes on to be typed.
  return ascii == kEnter;
}

void Form7::Text1_KeyPress(int KeyAscii) {
  if (KeyAscii != kEnter) return;
  // A typed id or free integer that is not a 16-bit number (common::ParseInt16) is refused
  // and its box emptied.
  const std::optional<std::int16_t> id = common::ParseInt16(Text1->text().toStdString());
  // Nothing is stored on a refusal and the focus stays, so the operator can type the id again.
  if (!id) {
    ui_.Message(quorv::photogrammetry::kIntegerConversionMessage);
    Text1->clear();
    return;
  }
  // Id and free integer belong to the whole record and are kept in entry 0, whereas the codes are
  // stored per view.
  widths_.CrownWidths[0].Id = *id;
  Text2->setFocus();
}

void Form7::Text2_KeyPress(int KeyAscii) {
  // Done for any key with text, before the Enter test, so Enter in an empty box is read as 0 and
  // not refused as a bad number.
  if (Text2->text().isEmpty()) Text2->setText("0");
  if (KeyAscii != kEnter) return;
  const std::optional<std::int16_t> value = common::ParseInt16(Text2->text().toStdString());
  if (!value) {
    ui_.Message(quorv::photogrammetry::kIntegerConversionMessage);
    Text2->clear();
    return;
  }
  widths_.CrownWidths[0].FreeInteger = *value;
  Text3[0]->setFocus();
}

void Form7::Text3_KeyPress(int Index, int KeyAscii) {
  // The range test comes before the cast to size_t, which would turn a negative index into a huge
  // one.
  if (KeyAscii != kEnter || Index < 0 || Index >= kColumns) return;
  widths_.CrownWidths[static_cast<std::size_t>(Index)].Code =
      quorv::photogrammetry::CrownCodeFromText(Text3[Index]->text().toStdString());
}

// ---- Save, reset, close ----

void Form7::Command1_Click() { SaveCrownWidthRecord(); }
void Form7::Command2_Click() { ResetAndCloseCrownWidthWindow(); }
void Form7::Command3_Click() { CloseCrownWidthWindow(); }
// The menu handlers repeat the three button handlers, so a shortcut and a click have the same
// effect.
void Form7::Save_and_Close_Click() { SaveCrownWidthRecord(); }
void Form7::Reset_and_Close_Click() { ResetAndCloseCrownWidthWindow(); }
void Form7::Close_No_Save_Click() { CloseCrownWidthWindow(); }

void Form7::SaveCrownWidthRecord() {
  // The lambda lets the save routine put the question itself; any answer but Yes counts as no.
  const quorv::photogrammetry::CrownWidthSaveResult result = quorv::photogrammetry::SaveCrownWidthRecord(
      quorv::photogrammetry::kCrownWidthFile, widths_, images_.ImageCount, [this] {
        return ui_.Message(quorv::photogrammetry::kTreeZeroQuestion, common::kDefaultTitle,
                           common::MessageButtons::YesNo) == common::MessageAnswer::Yes;
      });
  // Only a finished save closes the window. After a declined question or a failed write it stays
  // open, so the operator can correct the id or try again.
  switch (result.status) {
    case quorv::photogrammetry::CrownWidthSaveStatus::Saved:
      emit RecordFinished();
      CloseCrownWidthWindow();
      break;
    case quorv::photogrammetry::CrownWidthSaveStatus::Declined:
      break;
    case quorv::photogrammetry::CrownWidthSaveStatus::WriteFailed:
      ui_.Message(result.message);
      break;
  }
}

void Form7::ResetAndCloseCrownWidthWindow() {
  // Clears the record without asking first. The reset precedes the signal, so listeners already
  // find it cleared.
  quorv::photogrammetry::ResetCrownWidthRecord(widths_);
  emit RecordFinished();
  CloseCrownWidthWindow();
}

// Leaves widths_ untouched: used alone it discards nothing stored, and a dialog opened later on
// the same record shows it again.
void Form7::CloseCrownWidthWindow() {
  hide();
  close();  // unloads: the window deletes itself
  // Reading the member after close() is possible because WA_DeleteOnClose defers the deletion to
  // the event loop.
  QPointer<QWidget> main_window = main_window_;
  if (!main_window) return;
  // show() comes before the activation because a hidden window cannot become the active one.
  main_window->show();
  main_window->activateWindow();
  main_window->setFocus();
}

}  // namespace quorv::ui::photogrammetry
