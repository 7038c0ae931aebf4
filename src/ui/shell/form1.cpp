#include "ui/shell/form1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "photogrammetry/crown_width.h"
#include "session/session.h"
#include "ui/shell/eliding_label.h"
#include "ui/shell/form2.h"
#include "ui/shell/form4.h"
#include "ui/shell/menu_tree.h"
#include "ui/shell/separator_check.h"
#include "ui/shell/tile_view.h"
#include "ui/shell/ui_text.h"
#include "viewer/measuring_click.h"
#include "viewer/tile_layout.h"

namespace quorv::shell {
namespace {

QString MenuCaption(const char* caption) {
  // Captions are shown as they stand: an "&" is a literal character, not a mnemonic.
  return Text(caption).replace("&", "&&");
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  return label;
}

// A label whose text can outgrow it: shown cut, the whole text as tooltip.
QLabel* MakeElidingLabel(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new ElidingLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QLineEdit* MakeBox(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
  auto* box = new QLineEdit(text, parent);
  box->setObjectName(name);
  box->setGeometry(geometry);
  // Whatever the program writes into a box is shown from its start (a sign or a first digit
  // never scrolls out of sight); while the user types, the box scrolls as usual.
  QObject::connect(box, &QLineEdit::textChanged, box, [box] {
    if (!box->hasFocus()) box->setCursorPosition(0);
  });
  return box;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(name);
  check->setGeometry(geometry);
  return check;
}

// The least width of Text12, which a click on its tile gave it.
constexpr int kText12Width = 100;

// Width of a text at the widget's font, with room for the widget's frame and margins.
int TextWidth(const QWidget* widget, const QString& text) {
  return widget->fontMetrics().horizontalAdvance(text) + 8;
}

// Width a box needs to show `text` whole: its text plus the frame and inner margins of a
// line edit at its own font.
int BoxWidth(const QLineEdit* box, const QString& text) {
  // A line edit's size hint is room for 17 "x" plus exactly that frame and those margins.
  const QFontMetrics metrics = box->fontMetrics();
  const int frame = box->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
  return metrics.horizontalAdvance(text) + std::max(frame, 8) + 2;
}

// Width of a box that takes numbers: its longest text, and at least seven characters and a sign.
int NumberBoxWidth(const QLineEdit* box, const QString& longest) {
  return std::max(BoxWidth(box, longest), BoxWidth(box, QStringLiteral("-0000000")));
}

}  // namespace

Form1::Form1(session::Session& session, common::UiServices& ui, calc::CalcLibrary& calc,
             CommandRunner& runner, Seams& seams, QWidget* parent)
    : QMainWindow(parent), session_(session), ui_(ui), calc_(calc), runner_(runner), seams_(seams) {
  quit = [] { QCoreApplication::exit(0); };
  setObjectName("Form1");
  setWindowTitle(kForm1Caption);
  BuildMenus();
  BuildControls();
  ConnectHandlers();
  resize_timer_ = new QTimer(this);
  resize_timer_->setSingleShot(true);
  resize_timer_->setInterval(kResizeSettleMs);
  connect(resize_timer_, &QTimer::timeout, this, &Form1::RunPendingResize);
  runner_.work_started = [this] { WorkStarted(); };
  runner_.work_ended = [this] { WorkEnded(); };
  runner_.idle = [this] { AfterWork(); };
  runner_.SetStopBox(Check4);
  setMinimumSize(320, 240);
  resize(screen() != nullptr ? OpeningSize(screen()->availableGeometry().size()) : DefaultSize());
}

Form1::~Form1() {
  runner_.work_started = nullptr;
  runner_.work_ended = nullptr;
  runner_.idle = nullptr;
  runner_.SetStopBox(nullptr);
}

QSize Form1::DefaultSize() const {
  // The design size, widened so that every fixed control shows.
  const int frame_height = menuBar()->sizeHint().height();
  return {std::max(kDefaultWidth, natural_size_.width()),
          std::max(kDefaultHeight, natural_size_.height() + frame_height)};
}

bool Form1::OpensMaximized() const {
  const QScreen* shown_on = screen();
  if (shown_on == nullptr) return false;
  const QSize available = shown_on->availableGeometry().size();
  const QSize wanted = DefaultSize();
  return wanted.width() > available.width() || wanted.height() > available.height();
}

QAction* Form1::MenuAction(const QString& name) const {
  for (QAction* action : findChildren<QAction*>(name)) {
    if (!action->menu()) return action;
  }
  return nullptr;
}

QMenu* Form1::Menu(const QString& name) const { return findChild<QMenu*>(name); }

void Form1::BuildMenus() {
  auto* gamma_group = new QActionGroup(this);
  gamma_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const MenuEntry& entry : MainMenuTree()) {
    QMenu* parent_menu = entry.parent ? Menu(entry.parent) : nullptr;
    if (entry.submenu) {
      QMenu* menu = parent_menu ? parent_menu->addMenu(MenuCaption(entry.caption))
                                : menuBar()->addMenu(MenuCaption(entry.caption));
      menu->setObjectName(entry.name);
      menu->menuAction()->setObjectName(Text(entry.name) + "_menu");
      menu->setEnabled(entry.available);
      continue;
    }
    QAction* action = parent_menu ? parent_menu->addAction(MenuCaption(entry.caption))
                                  : menuBar()->addAction(MenuCaption(entry.caption));
    action->setObjectName(entry.name);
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
  area->setMouseTracking(true);
  setCentralWidget(area);
  setMouseTracking(true);

  // The fixed controls keep their order and rows; PlaceFixedControls makes each as wide as its
  // caption or the longest text the program shows in it needs at the window's font.
  const auto add = [this](int row, QWidget* widget, FixedSlot::Kind kind, const QString& longest = {}) {
    fixed_slots_.push_back({row, widget, kind, longest});
  };

  // Top row: solution display, status line and species boxes.
  Label6 = MakeLabel(area, "Label6", "Space intersection results:", {});
  add(0, Label6, FixedSlot::kLabel, Label6->text());
  const char* axes[3] = {"East, X", "North, Y", "Elevation, Z (H)"};
  for (int k = 0; k < 3; ++k) {
    Label7[k] = MakeLabel(area, QString("Label7_%1").arg(k), axes[k], {});
    add(0, Label7[k], FixedSlot::kLabel, axes[k]);
    Label4[k] = MakeElidingLabel(area, QString("Label4_%1").arg(k), "");
    Label4[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    add(0, Label4[k], FixedSlot::kLabel, "-0000000.000");  // to thousandths; longer ones elided
  }
  Label10 = MakeElidingLabel(area, "Label10", "Program status");
  Label10->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  add(0, Label10, FixedSlot::kLabel, QString(36, QLatin1Char('n')));
  Label17 = MakeLabel(area, "Label17", "Species", {});
  add(0, Label17, FixedSlot::kLabel, Label17->text());
  const char* species[4] = {"1", "2", "3", "20"};
  for (int k = 0; k < 4; ++k) {
    Check2[k] = MakeCheck(area, QString("Check2_%1").arg(k), species[k], {});
    add(0, Check2[k], FixedSlot::kCheck);
  }

  // Second row: hint, counter, switches and the parameter boxes.
  Label3 = MakeElidingLabel(area, "Label3", "");
  QString longest_hint;
  for (const QString& hint :
       {QString("Press \"U\" for Up, \"D\" down, \"E\" East etc."), Text(std::string(viewer::kZoomHint)),
        Text(std::string(photogrammetry::kDcrownHint))}) {
    if (hint.size() > longest_hint.size()) longest_hint = hint;
  }
  add(1, Label3, FixedSlot::kLabel, longest_hint);
  Label2 = MakeElidingLabel(area, "Label2", "Counter");
  add(1, Label2, FixedSlot::kLabel, "Measurement number: 00000");
  Check4 = MakeCheck(area, "Check4", "Esc", {});
  add(1, Check4, FixedSlot::kCheck);
  Check3 = MakeCheck(area, "Check3", "Vector", {});
  add(1, Check3, FixedSlot::kCheck);
  MeasureDistancesCheckBox = MakeCheck(area, "MeasureDistancesCheckBox", "Dcrown", {});
  add(1, MeasureDistancesCheckBox, FixedSlot::kCheck);
  int line = 0;
  const auto separator = [&](FixedSlot::Kind kind) {
    Line[line] = new QFrame(area);
    Line[line]->setObjectName(QString("Line%1").arg(line + 1));
    Line[line]->setFrameShape(QFrame::VLine);
    add(1, Line[line], kind);
    ++line;
  };
  const auto parameter = [&](QLabel*& label, QLineEdit*& box, const char* label_name, const char* caption,
                             const char* box_name, const char* text) {
    label = MakeLabel(area, label_name, caption, {});
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    add(1, label, FixedSlot::kCaption, caption);
    box = MakeBox(area, box_name, text, {});
    add(1, box, FixedSlot::kBox, "0.000");
  };
  separator(FixedSlot::kLine);
  parameter(Label9, Text4, "Label9", "r", "Text4", "23");
  parameter(Label11, Text5, "Label11", "Tw", "Text5", "1.5");
  parameter(Label12, Text6, "Label12", "Zd", "Text6", "3");
  parameter(Label13, Text7, "Label13", "EZA", "Text7", "0");
  separator(FixedSlot::kLine);
  separator(FixedSlot::kLine);
  parameter(Label14, Text8, "Label14", "fHDOM", "Text8", "1.15");
  parameter(Label15, Text9, "Label15", "Hlow", "Text9", "0.6");
  separator(FixedSlot::kLine);
  separator(FixedSlot::kLine);
  parameter(Label5, Text2, "Label5", "XYt", "Text2", "1.5");
  parameter(Label8, Text3, "Label8", "Rl", "Text3", "0.3");
  parameter(Label16, Text10, "Label16", "Mesh", "Text10", "0.5");
  // The remaining lines close the last group, drawn close together.
  while (line < static_cast<int>(Line.size())) separator(FixedSlot::kCloseLine);
  Check5 = MakeCheck(area, "Check5", "Multi-Size TM", {});
  add(1, Check5, FixedSlot::kCheck);

  // Per-image controls: created hidden; the tile layout places and shows them.
  for (int i = 0; i < kMaxViews; ++i) {
    Picture1[i] = new TileView(i, area);
    Picture1[i]->hide();
    Label1[i] = MakeElidingLabel(area, QString("Label1_%1").arg(i), "");
    Label1[i]->hide();
    Check1[i] = MakeCheck(area, QString("Check1_%1").arg(i), "", {});
    Check1[i]->hide();
    Text12[i] = MakeBox(area, QString("Text12_%1").arg(i), "", {});
    Text12[i]->hide();
  }
  for (int k = 0; k < static_cast<int>(Text1.size()); ++k) {
    Text1[k] = MakeBox(area, QString("Text1_%1").arg(k), "", {});
    Text1[k]->hide();
  }
  PlaceFixedControls();
}

void Form1::PlaceFixedControls() {
  constexpr int kMargin = 3;
  constexpr int kGap = 3;
  QWidget* area = ClientArea();
  const int row_height =
      std::max({Text4->sizeHint().height(), Check4->sizeHint().height(), Label6->fontMetrics().height() + 6});
  // Each control's width and the gap after it; the separator lines are left out.
  std::vector<int> widths(fixed_slots_.size(), 0);
  std::vector<int> gaps(fixed_slots_.size(), kGap);
  for (std::size_t k = 0; k < fixed_slots_.size(); ++k) {
    const FixedSlot& slot = fixed_slots_[k];
    switch (slot.kind) {
      case FixedSlot::kLabel:
      case FixedSlot::kCaption: {
        const auto* label = static_cast<const QLabel*>(slot.widget);
        widths[k] = TextWidth(label, slot.longest) + 2 * label->frameWidth();
        if (slot.kind == FixedSlot::kCaption) gaps[k] = 1;  // the caption stands right beside its box
        break;
      }
      case FixedSlot::kCheck:
        widths[k] = slot.widget->sizeHint().width();
        break;
      case FixedSlot::kBox:
        widths[k] = NumberBoxWidth(static_cast<const QLineEdit*>(slot.widget), slot.longest);
        break;
      case FixedSlot::kLine:
      case FixedSlot::kCloseLine:
        slot.widget->hide();
        gaps[k] = 0;
        break;
    }
  }
  // The two rows side by side as designed; on a narrower window a control (a caption with its
  // box) that would reach past the right edge starts a new row.
  const auto lay_out = [&](int wrap_width, bool place) {
    int width = 0;
    int x = kMargin;
    int row = 0;
    int line_row = 0;
    for (std::size_t k = 0; k < fixed_slots_.size(); ++k) {
      const FixedSlot& slot = fixed_slots_[k];
      if (widths[k] == 0) continue;
      if (slot.row != row) {
        row = slot.row;
        ++line_row;
        x = kMargin;
      }
      int unit = widths[k];
      if (slot.kind == FixedSlot::kCaption && k + 1 < fixed_slots_.size()) unit += gaps[k] + widths[k + 1];
      if (wrap_width > 0 && x > kMargin && x + unit > wrap_width - kMargin) {
        ++line_row;
        x = kMargin;
      }
      if (place) slot.widget->setGeometry(x, kMargin + line_row * (row_height + kGap), widths[k], row_height);
      width = std::max(width, x + widths[k]);
      x += widths[k] + gaps[k];
    }
    return QSize(width + kMargin, kMargin + (line_row + 1) * (row_height + kGap));
  };
  natural_size_ = lay_out(0, false);
  // Before the window is first shown its width is not yet its own.
  fixed_size_ = lay_out(shown_once_ ? area->width() : 0, true);

  // The boxes of a tile are as tall as their font needs and as wide as the longest text the
  // program writes into them (Text12 at least 100 pixels, as a click has always made it); a
  // narrow tile's boxes give way down to a number of seven characters and a sign.
  tile_header_.box_width = NumberBoxWidth(Text1[0], QString::fromLatin1(viewer::kLongestObservationText));
  tile_header_.box_height = row_height;
  tile_header_.text12_width =
      std::max(kText12Width, NumberBoxWidth(Text12[0], QString::fromLatin1(viewer::kLongestText12)));
  tile_header_.min_box_width = NumberBoxWidth(Text1[0], {});
  tile_header_.label_height = Label1[0]->fontMetrics().height() + 2;
  QCheckBox probe(QString("Use: -2147483648"), area);
  probe.setFont(Check1[0]->font());
  tile_header_.check_width = probe.sizeHint().width();
  tile_header_.check_height = probe.sizeHint().height();
  tile_header_.grid_top = fixed_size_.height() + viewer::TileHeaderHeight(tile_header_);
}

void Form1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The platform may settle the window's font or style only once the window is shown: the
  // controls are measured again, and the tiles laid out for the new sizes.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    PlaceFixedControls();
    layout_dirty_ = true;
    PostResize();
  }
}

void Form1::showEvent(QShowEvent* event) {
  if (!shown_once_) {
    shown_once_ = true;
    PlaceFixedControls();
    // Widened where the platform's font needs it, within the screen (its frame included).
    const QSize frame = frameGeometry().size() - size();
    const int wanted = screen() != nullptr ? OpeningSize(screen()->availableGeometry().size() - frame).width()
                                           : DefaultSize().width();
    if (!isMaximized() && width() < wanted) resize(wanted, height());
  }
  QMainWindow::showEvent(event);
}

QAction& Form1::ItemToWire(const char* name) const {
  QAction* action = MenuAction(name);
  if (!action) {
    throw std::logic_error(std::string("menu wiring: the menu tree has no item named ") + name +
                           " (add it to src/shell/menu_tree.cpp or correct the name)");
  }
  return *action;
}

void Form1::Connect(const char* name, void (Form1::*handler)()) {
  connect(&ItemToWire(name), &QAction::triggered, this,
          [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
}

void Form1::ConnectStateItem(const char* name, void (Form1::*handler)()) {
  QAction* action = &ItemToWire(name);
  if (!action->isCheckable()) {
    throw std::logic_error(std::string("menu wiring: ") + name +
                           " carries no check mark, so it is no State item (wire it with Connect)");
  }
  connect(action, &QAction::triggered, this, [this, action, handler] {
    action->setChecked(!action->isChecked());
    RunCommand([this, handler] { (this->*handler)(); });
  });
}

void Form1::ConnectHandlers() {
  Connect("Exit", &Form1::Exit_Click);
  Connect("Open_a_set", &Form1::Open_a_set_Click);
  Connect("Open_About_Window", &Form1::Open_About_Window_Click);
  Connect("Open_Options_Window", &Form1::Open_Options_Window_Click);
  ConnectPhotogrammetryHandlers();
  ConnectViewerHandlers();
  ConnectHeightModelHandlers();
  ConnectSurfaceMatchHandlers();
  ConnectTreeMatchHandlers();
  ConnectLaserHandlers();
  ConnectProductHandlers();
  ConnectCrownHandlers();
  ConnectOrthoHandlers();
}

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
  for (const std::string& warning : RunSeparatorCheck()) ui_.Message(warning);
}

void Form1::Exit_Click() {
  if (ui_.Message("Do you wish to exit?", "3D-measurements", common::MessageButtons::OkCancel) ==
      common::MessageAnswer::Ok) {
    quit();
  }
}

void Form1::Open_a_set_Click() { ui_.Message("This functionality is disabled!"); }

void Form1::Open_About_Window_Click() {
  if (!form4_) form4_ = new Form4(runner_, this);
  form4_->show();
  form4_->raise();
}

Form2* Form1::OptionsWindow() const { return form2_; }

Form4* Form1::AboutWindow() const { return form4_; }

void Form1::Open_Options_Window_Click() {
  if (!form2_) form2_ = new Form2(session_.options, ui_, runner_, this);
  form2_->show();
  form2_->raise();
  form2_->activateWindow();
  form2_->Form_Activate();
}

void Form1::Form_MouseMove() { Label3->setText("Press \"U\" for Up, \"D\" down, \"E\" East etc."); }

void Form1::mouseMoveEvent(QMouseEvent* event) {
  Form_MouseMove();
  QMainWindow::mouseMoveEvent(event);
}

// ---- Long commands, resizing and closing ----

void Form1::WorkStarted() {
  render_status_.reset();
  outside_message_shown_ = false;
  menuBar()->setEnabled(false);
}

void Form1::WorkEnded() {
  menuBar()->setEnabled(true);
  if (render_status_) {
    Label10->setText(Text(*render_status_));
    render_status_.reset();
  }
}

void Form1::AfterWork() {
  if (Busy()) return;
  if (layout_dirty_) PostResize();
  if (close_pending_) {
    close_pending_ = false;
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

void Form1::PostResize() { resize_timer_->start(); }

void Form1::RunPendingResize() {
  // Never in the middle of a command, whose dialogs run event loops of their own: it posts
  // the resize again when it ends.
  if (Busy() || !layout_dirty_) return;
  // A dialog opened outside a command (by another window) is waited for the same way.
  if (QApplication::activeModalWidget() != nullptr) {
    PostResize();
    return;
  }
  layout_dirty_ = false;
  RunCommand([this] { Form_Resize(); });
}

void Form1::closeEvent(QCloseEvent* event) {
  if (Busy()) {
    close_pending_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace quorv::shell
