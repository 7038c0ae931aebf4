/*
 * Builds the main window with its menus, parameter boxes and hidden tiles, and routes menu clicks
 * through RunCommand to member handlers. The constructor makes menus, then controls, then
 * connections, because wiring looks items up by name and throws when one is not found. Callbacks
 * hung on the command runner switch the menu bar off and on around work. A resize or close that
 * arrives while the window is busy is remembered in layout_dirty_ or close_pending_ and taken up
 * by AfterWork. The secondary windows are made at first use and then kept.
 */
#include "shell/form1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "photogrammetry/crown_width.h"
#include "shell/form2.h"
#include "shell/menu_tree.h"
#include "shell/secondary_windows.h"
#include "shell/separator_check.h"
#include "shell/tile_view.h"
#include "shell/ui_text.h"
#include "viewer/tile_layout.h"

namespace quorv::shell {
namespace {

QString MenuCaption(const char* caption) {
  // Captions are shown as they stand: an "&" is a literal character, not a mnemonic.
  return Text(caption).replace("&", "&&");
}

// The parent owns the new widget and deletes it, so the pointers kept in the form must not be
// deleted by hand. The same holds for MakeBox and MakeCheck.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  return label;
}

QLineEdit* MakeBox(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
  auto* box = new QLineEdit(text, parent);
  box->setObjectName(name);
  box->setGeometry(geometry);
  return box;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(name);
  check->setGeometry(geometry);
  return check;
}

}  // namespace

Form1::Form1(session::Session& session, common::UiServices& ui, calc::CalcLibrary& calc,
             CommandRunner& runner, QWidget* parent)
    : QMainWindow(parent), session_(session), ui_(ui), calc_(calc), runner_(runner) {
  quit = [] { QCoreApplication::exit(0); };
  setObjectName("Form1");
  setWindowTitle(kForm1Caption);
  BuildMenus();
  BuildControls();
  ConnectHandlers();
  // The timer has to exist before the first resize event is delivered, since resizeEvent starts it
  // without a null check.
  resize_timer_ = new QTimer(this);
  resize_timer_->setSingleShot(true);
  resize_timer_->setInterval(kResizeSettleMs);
  connect(resize_timer_, &QTimer::timeout, this, &Form1::RunPendingResize);
  // These callbacks capture this, and the stop box is a child of this window, so the destructor
  // has to take all four back.
  runner_.work_started = [this] { WorkStarted(); };
  runner_.work_ended = [this] { WorkEnded(); };
  runner_.idle = [this] { AfterWork(); };
  runner_.SetStopBox(Check4);
  setMinimumSize(640, 480);
  resize(1280, 960);
}

Form1::~Form1() {
  // The runner is held by reference and may be used after the window is gone. The destructor body
  // runs before Qt deletes the child widgets, so Check4 still exists when the runner lets go of
  // it.
  runner_.work_started = nullptr;
  runner_.work_ended = nullptr;
  runner_.idle = nullptr;
  runner_.SetStopBox(nullptr);
}

// Skips actions that merely open a submenu, so the result is an item that can be triggered, or
// null when the name is unknown.
QAction* Form1::MenuAction(const QString& name) const {
  for (QAction* action : findChildren<QAction*>(name)) {
    if (!action->menu()) return action;
  }
  return nullptr;
}

QMenu* Form1::Menu(const QString& name) const { return findChild<QMenu*>(name); }

void Form1::BuildMenus() {
  auto* gamma_group = new QActionGroup(this);
  // At most one of the gamma items is checked, and clicking the checked one may leave none.
  gamma_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const MenuEntry& entry : MainMenuTree()) {
    // The parent is looked up among the menus already made, so an entry must come after its parent
    // in the tree; otherwise the lookup gives null and the entry lands in the menu bar.
    QMenu* parent_menu = entry.parent ? Menu(entry.parent) : nullptr;
    if (entry.submenu) {
      QMenu* menu = parent_menu ? parent_menu->addMenu(MenuCaption(entry.caption))
                                : menuBar()->addMenu(MenuCaption(entry.caption));
      menu->setObjectName(entry.name);
      // The suffix keeps the submenu's own action apart from the QMenu, which carries the plain
      // name.
      menu->menuAction()->setObjectName(Text(entry.name) + "_menu");
      menu->setEnabled(entry.available);
      continue;
    }
    QAction* action = parent_menu ? parent_menu->addAction(MenuCaption(entry.caption))
                                  : menuBar()->addAction(MenuCaption(entry.caption));
    action->setObjectName(entry.name);
    // An empty string means no shortcut; the pointer itself must not be null, as it is
    // dereferenced here.
    if (*entry.shortcut) {
      action->setShortcut(QKeySequence(Text(entry.shortcut), QKeySequence::PortableText));
    }
    action->setCheckable(entry.checkable);
    action->setEnabled(entry.available);
    for (const char* gamma : kGammaItems) {
      if (Text(entry.name) == gamma) gamma_group->addAction(action);
    }
  }
}

void Form1::BuildControls() {
  auto* area = new QWidget(this);
  area->setObjectName("ClientArea");
  // Without tracking, Qt reports mouse moves only while a button is held, and the key hint of
  // Form_MouseMove would not appear on a plain move. The central widget covers the window, so it
  // needs tracking as well.
  area->setMouseTracking(true);
  setCentralWidget(area);
  setMouseTracking(true);

  // Top row: solution display, status line and species boxes.
  constexpr int kTop = 4;
  constexpr int kRowH = 20;
  Label6 = MakeLabel(area, "Label6", "Space intersection results:", {3, kTop, 160, kRowH});
  const char* axes[3] = {"East, X", "North, Y", "Elevation, Z (H)"};
  // x runs along the row, and each axis takes its caption width plus 118 pixels: the captions
  // start at 166, 340 and 514, and the status label at 732.
  int x = 166;
  for (int k = 0; k < 3; ++k) {
    const int caption_width = k == 2 ? 100 : 56;
    Label7[k] = MakeLabel(area, QString("Label7_%1").arg(k), axes[k], {x, kTop, caption_width, kRowH});
    x += caption_width + 2;
    Label4[k] = MakeLabel(area, QString("Label4_%1").arg(k), "", {x, kTop, 110, kRowH});
    Label4[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    x += 116;
  }
  Label10 = MakeLabel(area, "Label10", "Program status", {x, kTop, 360, kRowH});
  Label10->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  x += 366;
  Label17 = MakeLabel(area, "Label17", "Species", {x, kTop, 50, kRowH});
  x += 52;
  const char* species[4] = {"1", "2", "3", "20"};
  for (int k = 0; k < 4; ++k) {
    Check2[k] = MakeCheck(area, QString("Check2_%1").arg(k), species[k], {x, kTop, 42, kRowH});
    x += 44;
  }

  // Second row: hint, counter, switches and the parameter boxes.
  constexpr int kSecond = 30;
  Label3 = MakeLabel(area, "Label3", "", {3, kSecond, 320, kRowH});
  Label2 = MakeLabel(area, "Label2", "Counter", {326, kSecond, 170, kRowH});
  Check4 = MakeCheck(area, "Check4", "Esc", {500, kSecond, 50, kRowH});
  Check3 = MakeCheck(area, "Check3", "Vector", {552, kSecond, 66, kRowH});
  MeasureDistancesCheckBox = MakeCheck(area, "MeasureDistancesCheckBox", "Dcrown", {620, kSecond, 74, kRowH});
  x = 700;
  int line = 0;
  // Fills Line in order, with line as the next free index. The array must hold at least the six
  // separators placed by name below; the while loop after them creates the rest, so that no entry
  // stays unset.
  auto separator = [&](int at) {
    Line[line] = new QFrame(area);
    Line[line]->setObjectName(QString("Line%1").arg(line + 1));
    Line[line]->setFrameShape(QFrame::VLine);
    Line[line]->setGeometry(at, kSecond - 2, 2, kRowH + 4);
    ++line;
  };
  // Label and box are passed as references to the member pointers, which are set here. A pair is
  // 78 pixels wide and x moves on by 82, so the first box sits at 740, the second label at 782,
  // and a separator at x - 4 touches the end of the box before it.
  auto parameter = [&](QLabel*& label, QLineEdit*& box, const char* label_name, const char* caption,
                       const char* box_name, const char* text) {
    label = MakeLabel(area, label_name, caption, {x, kSecond, 38, kRowH});
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box = MakeBox(area, box_name, text, {x + 40, kSecond, 38, kRowH});
    x += 82;
  };
  separator(x - 4);
  parameter(Label9, Text4, "Label9", "r", "Text4", "23");
  parameter(Label11, Text5, "Label11", "Tw", "Text5", "1.5");
  parameter(Label12, Text6, "Label12", "Zd", "Text6", "3");
  parameter(Label13, Text7, "Label13", "EZA", "Text7", "0");
  separator(x - 4);
  separator(x - 2);
  parameter(Label14, Text8, "Label14", "fHDOM", "Text8", "1.15");
  parameter(Label15, Text9, "Label15", "Hlow", "Text9", "0.6");
  separator(x - 4);
  separator(x - 2);
  parameter(Label5, Text2, "Label5", "XYt", "Text2", "1.5");
  parameter(Label8, Text3, "Label8", "Rl", "Text3", "0.3");
  parameter(Label16, Text10, "Label16", "Mesh", "Text10", "0.5");
  separator(x - 4);
  while (line < static_cast<int>(Line.size())) separator(x - 2 + line);
  Check5 = MakeCheck(area, "Check5", "Multi-Size TM", {x + 6, kSecond, 120, kRowH});

  // Per-image controls: created hidden; the tile layout places and shows them.
  for (int i = 0; i < kMaxViews; ++i) {
    Picture1[i] = new TileView(i, area);
    Picture1[i]->hide();
    Label1[i] = MakeLabel(area, QString("Label1_%1").arg(i), "", {0, 0, 195, 17});
    Label1[i]->hide();
    Check1[i] = MakeCheck(area, QString("Check1_%1").arg(i), "", {0, 0, 200, 25});
    Check1[i]->hide();
    Text12[i] = MakeBox(area, QString("Text12_%1").arg(i), "", {0, 0, 65, 13});
    Text12[i]->hide();
  }
  // Text1 has a length of its own, not tied to kMaxViews, hence the separate loop.
  for (int k = 0; k < static_cast<int>(Text1.size()); ++k) {
    Text1[k] = MakeBox(area, QString("Text1_%1").arg(k), "", {0, 0, 65, 13});
    Text1[k]->hide();
  }
}

QAction& Form1::ItemToWire(const char* name) const {
  QAction* action = MenuAction(name);
  // Throwing here makes a misspelt name fail while the window is being constructed, instead of
  // leaving a menu item that does nothing.
  if (!action) {
    throw std::logic_error(std::string("menu wiring: the menu tree has no item named ") + name +
                           " (add it to src/shell/menu_tree.cpp or correct the name)");
  }
  return *action;
}

// Passing this as the context object ends the connection with the window, so the captured pointer
// is not used after it.
void Form1::Connect(const char* name, void (Form1::*handler)()) {
  connect(&ItemToWire(name), &QAction::triggered, this,
          [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
}

void Form1::ConnectStateItem(const char* name, void (Form1::*handler)()) {
  QAction* action = &ItemToWire(name);
  // On an item that is not checkable setChecked has no effect, so the flip below would be lost
  // without notice.
  if (!action->isCheckable()) {
    throw std::logic_error(std::string("menu wiring: ") + name +
                           " carries no check mark, so it is no State item (wire it with Connect)");
  }
  connect(action, &QAction::triggered, this, [this, action, handler] {
    // Qt has already flipped the mark when triggered arrives. Flipping it back lets the handler
    // see the state from before the click and set the new one itself: an unchecked item is checked
    // by Qt, unchecked here, and the handler finds it unchecked. setChecked does not emit
    // triggered, so this does not loop.
    action->setChecked(!action->isChecked());
    RunCommand([this, handler] { (this->*handler)(); });
  });
}

void Form1::ConnectHandlers() {
  Connect("Exit", &Form1::Exit_Click);
  Connect("Open_a_set", &Form1::Open_a_set_Click);
  Connect("Open_About_Window", &Form1::Open_About_Window_Click);
  Connect("Open_Map_Window", &Form1::Open_Map_Window_Click);
  Connect("Open_Options_Window", &Form1::Open_Options_Window_Click);
  Connect("Open_Stereo_window", &Form1::Open_Stereo_window_Click);
  Connect("Show_Results_Window", &Form1::Show_Results_Window_Click);

  Connect("Add_images_to_set", &Form1::Add_images_to_set_Click);
  Connect("Add_Image_Center_to_XYZ", &Form1::Add_Image_Center_to_XYZ_Click);
  Connect("Remove_an_image", &Form1::Remove_an_image_Click);
  Connect("Clear_all", &Form1::Clear_all_Click);
  Connect("Clear_ima", &Form1::Clear_ima_Click);

  Connect("Center_to_xyz_click", &Form1::Center_to_xyz_click_Click);
  Connect("Center_to_pan_center_click", &Form1::Center_to_pan_center_click_Click);
  Connect("Center_To_Sub_c_click", &Form1::Center_To_Sub_c_click_Click);
  Connect("Center_To_Q", &Form1::Center_To_Q_Click);
  Connect("Capture", &Form1::Capture_Click);
  Connect("Zoom_1_1", &Form1::Zoom_1_1_Click);
  Connect("Zoom_1_2", &Form1::Zoom_1_2_Click);
  Connect("Zoom_1_3", &Form1::Zoom_1_3_Click);
  Connect("Zoom1_4", &Form1::Zoom1_4_Click);
  Connect("Zoom1_6", &Form1::Zoom1_6_Click);
  Connect("Zoom1_10", &Form1::Zoom1_10_Click);
  Connect("Zoom_1_1b", &Form1::Zoom_1_1b_Click);
  Connect("Zoom2_1", &Form1::Zoom2_1_Click);
  Connect("Zoom3_1", &Form1::Zoom3_1_Click);
  Connect("Zoom4_1", &Form1::Zoom4_1_Click);
  Connect("Zoom6_1", &Form1::Zoom6_1_Click);
  Connect("Zoom10_1", &Form1::Zoom10_1_Click);
  // Wired with Connect and not ConnectStateItem, so a mark that Qt or the action group has changed
  // on the click stands when the handler runs.
  Connect("Gamma_1", &Form1::Gamma_1_Click);
  Connect("Gamma_2", &Form1::Gamma_2_Click);
  Connect("Gamma_3", &Form1::Gamma_3_Click);
  Connect("Gamma_4", &Form1::Gamma_4_Click);
  Connect("Gamma_5", &Form1::Gamma_5_Click);
  Connect("Gamma_6", &Form1::Gamma_6_Click);
  ConnectHeightModelHandlers();
  ConnectSolutionHandlers();
  ConnectModeHandlers();
  ConnectMeasuringHandlers();
}

// Puts the session back to its starting values. The measurement number is set before the counter
// label is written from it, so the two agree.
void Form1::Form_Load() {
  session::Session& s = session_;
  s.options = photogrammetry::Options{};
  s.view.LastImageClicked = -1;
  s.solution.SolutionValid = false;
  s.records.MeasurementNumber = 1;
  Label2->setText(Text(viewer::MeasurementCaption(s.records.MeasurementNumber)));
  s.height_models.RasterDemLoaded = false;
  photogrammetry::DropFirstPoint(s.modes.crown_widths);
  for (QLabel* label : Label1) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    label->setPalette(palette);
  }
  // One message per warning; an empty result shows nothing.
  for (const std::string& warning : RunSeparatorCheck()) ui_.Message(warning);
}

void Form1::Exit_Click() {
  // Any answer other than Ok leaves the program running. As set in the constructor, quit ends the
  // event loop directly, so closeEvent is not consulted on this way out.
  if (ui_.Message("Do you wish to exit?", "3D-measurements", common::MessageButtons::OkCancel) ==
      common::MessageAnswer::Ok) {
    quit();
  }
}

void Form1::Open_a_set_Click() { ui_.Message("This functionality is disabled!"); }

void Form1::Open_About_Window_Click() {
  // Made once as a child of this window and reused afterwards, so a later click only shows and
  // raises it. The map, stereo, options and results windows follow the same pattern.
  if (!form4_) form4_ = new Form4(runner_, this);
  form4_->show();
  form4_->raise();
}

void Form1::Open_Options_Window_Click() {
  if (!form2_) form2_ = new Form2(session_.options, ui_, runner_, this);
  form2_->show();
  form2_->raise();
  form2_->activateWindow();
  // Called on each opening, not just the first, because the window is reused.
  form2_->Form_Activate();
}

void Form1::Open_Map_Window_Click() {
  if (!form8_) form8_ = new Form8(runner_, this);
  form8_->show();
  form8_->raise();
}

void Form1::Open_Stereo_window_Click() {
  if (!form5_) form5_ = new Form5(runner_, this);
  form5_->show();
  form5_->raise();
}

void Form1::Show_Results_Window_Click() {
  if (!form6_) form6_ = new Form6(runner_, this);
  form6_->show();
  form6_->raise();
  form6_->activateWindow();
  form6_->setFocus();
}

void Form1::Form_MouseMove() { Label3->setText("Press \"U\" for Up, \"D\" down, \"E\" East etc."); }

void Form1::mouseMoveEvent(QMouseEvent* event) {
  Form_MouseMove();
  QMainWindow::mouseMoveEvent(event);
}

// ---- Long commands, resizing and closing ----

void Form1::WorkStarted() {
  // Clears what an earlier command left, so that WorkEnded shows a render status only if one was
  // set during this work.
  render_status_.reset();
  outside_message_shown_ = false;
  // Menu commands stay out of reach while the work runs, even when it lets events through.
  menuBar()->setEnabled(false);
}

void Form1::WorkEnded() {
  menuBar()->setEnabled(true);
  // The held status is written at the end, so it replaces whatever the work itself left in
  // Label10.
  if (render_status_) {
    Label10->setText(Text(*render_status_));
    render_status_.reset();
  }
}

void Form1::AfterWork() {
  // Does nothing while the window is still busy; the flags stay set, so the postponed resize or
  // close is not lost.
  if (Busy()) return;
  if (layout_dirty_) PostResize();
  if (close_pending_) {
    close_pending_ = false;
    // Queued, so that the close runs from the event loop after this callback has returned to the
    // runner. closeEvent then tests Busy again and postpones once more if new work has begun.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A drag sends many resize events: the tiles are laid out and rendered once, for the
  // size the window has when it has stopped changing.
  layout_dirty_ = true;
  PostResize();
}

// Starting a running timer begins its interval anew, so it fires only after kResizeSettleMs
// without another call.
void Form1::PostResize() { resize_timer_->start(); }

void Form1::RunPendingResize() {
  // Never in the middle of a command, whose dialogs run event loops of their own: it posts
  // the resize again when it ends.
  if (Busy() || !layout_dirty_) return;
  // A dialog opened outside a command (by another window) is waited for the same way.
  if (QApplication::activeModalWidget() != nullptr) {
    // Nothing reports the end of such a dialog here, so the timer is set again and the test
    // repeated until no modal window is open.
    PostResize();
    return;
  }
  // Cleared before the layout runs: a resize event arriving during Form_Resize sets the flag again
  // and gets a layout of its own, which clearing it afterwards would wipe out.
  layout_dirty_ = false;
  RunCommand([this] { Form_Resize(); });
}

void Form1::closeEvent(QCloseEvent* event) {
  if (Busy()) {
    // Ignoring the event keeps the window open while its command is still using it; the flag lets
    // AfterWork repeat the close, so the user need not ask twice.
    close_pending_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace quorv::shell
