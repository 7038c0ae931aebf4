/*
 * Keeps an anaglyph centred on a 3D point while the operator steers a floating cursor over it.
 * Opening a pair, double-clicking, retrieving the solved point and resizing all meet in Recentre,
 * which projects the point, has the bitmap composed, loads it from its file and then commits the
 * new state. Mouse moves and the U and D keys change just the cursor and the status line; the
 * picture catches up at the next double click. The state is the session's stereo record, held by
 * reference, so it outlasts the window. Picture events and settled resizes run as commands through
 * the runner.
 */
#include "ui/products/form5.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "products/stereo_files.h"
#include "products/stereo_pair_file.h"
#include "products/stereo_window.h"
#include "session/session.h"
#include "ui/shell/cursor_file.h"
#include "ui/shell/tile_view.h"
#include "ui/shell/ui_text.h"
#include "ui/shell/window_menu.h"

namespace quorv::ui::products {

using shell::AddWindowMenuItem;
using shell::ApplyDrawOps;
using shell::ButtonCode;
using shell::CommandRunner;
using shell::DrawingSurface;
using shell::ProgramCursor;
using shell::ShiftCode;
using shell::Text;
using shell::WindowMenuItem;

namespace {

constexpr const char* kCursorFile = "c:\\data\\CROSS03.CUR";
constexpr const char* kAboutTitle = "QUORVELT Anaglyph stereo";
constexpr const char* kSaveFailedMessage = "An error occurred!";
constexpr const char* kNoPairMessage = "Open a stereo pair file first (File | Open a stereo pair file).";
constexpr const char* kNoSolutionWarning =
    "The main window has no valid 3D solution; the anaglyph is centred on the values it holds.";
// Change of the cursor's Z for one key press: ten presses of U raise it by 0.1.
constexpr double kKeyStep = 0.01;
// Qt's codes for letter keys equal the upper-case ASCII codes (Qt::Key_U is 0x55, as is 'U'), so
// the characters can be compared with a key code directly.
constexpr int kKeyUp = 'U';
constexpr int kKeyDown = 'D';
// Wait before a resize that met a running command is tried again.
constexpr int kResizeSettleMs = 50;

// A menu item with the caption of the menu it belongs to. The caption must equal one in the
// constructor's menus table, or the item is added nowhere.
struct Item {
  const char* menu;
  WindowMenuItem<Form5> item;
};

}  // namespace

// The callback given to the surface schedules a repaint; update() merges requests, so a run of
// drawing steps need not paint the widget once for each.
StereoPicture::StereoPicture(QWidget* parent)
    : QWidget(parent), DrawingSurface(Positions::kWholePixels, {}, [this] { update(); }) {
  setObjectName("Picture1");
  setMouseTracking(true);
  // A plain QWidget takes no keyboard focus, and without focus the key presses would not arrive.
  setFocusPolicy(Qt::StrongFocus);
}

// One 32-bit format whatever the file's depth, as QPainter cannot draw on a palette image. The
// widget takes the image's size, so a mouse position is a picture pixel without any scaling.
void StereoPicture::SetAnaglyph(QImage anaglyph) {
  anaglyph_ = anaglyph.convertToFormat(QImage::Format_RGB32);
  resize(anaglyph_.size());
  SetDrawing(anaglyph_);
}

// The overlays go onto the surface's drawing while anaglyph_ stays unmarked, which is why it can
// be put back here without composing again.
void StereoPicture::ClearDrawings() {
  Cls();
  SetDrawing(anaglyph_);
}

void StereoPicture::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (!Image().isNull()) painter.drawImage(0, 0, Image());
}

void StereoPicture::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMove(ButtonCode(event->buttons()), ShiftCode(event->modifiers()), event->position().x(),
                 event->position().y());
}

void StereoPicture::mouseDoubleClickEvent(QMouseEvent* /*event*/) { emit DoubleClick(); }

// Letters stop here, whether or not a handler uses them; other keys go to the base class, which
// lets them travel on to the parent widget.
void StereoPicture::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    emit KeyDown(key, ShiftCode(event->modifiers()));
    return;
  }
  QWidget::keyPressEvent(event);
}

Form5::Form5(session::Session& session, common::UiServices& ui, calc::CalcLibrary& calc,
             CommandRunner& runner, QWidget* parent)
    : QMainWindow(parent, Qt::Window),
      session_(session),
      stereo_(session.stereo),
      ui_(ui),
      calc_(calc),
      runner_(runner) {
  // Closing deletes the window instead of hiding it, so nothing that must survive may be kept in
  // its own members.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form5");
  setWindowTitle(kStereoCaption);

  const Item items[] = {
      {"File", {"Open_Pair", "Open a stereo pair file", &Form5::Open_Pair_Click}},
      {"File", {"Save_point_File", "Save point file (id, X, Y, Z)", &Form5::Save_point_File_Click, "F12"}},
      {"File", {"Exit_stereo", "Exit Anaglyph stereo", &Form5::Exit_stereo_Click}},
      {"Edit",
       {"Clear_Anaglyph_Window", "Clear anaglyph window", &Form5::Clear_Anaglyph_Window_Click, "Ctrl+C"}},
      {"Set", {"Retrieve", "Retrieve 3D-sol from Multiple Image Matching", &Form5::Retrieve_Click}},
      {"Plot 3D vectors",
       {"Plot_Id_XYZ_Point_Data", "Plot point data", &Form5::Plot_Id_XYZ_Point_Data_Click}},
      {"Plot 3D vectors", {"Plot_Floating_Text", "Plot floating text", &Form5::Plot_Floating_Text_Click}},
      {"Plot 3D vectors",
       {"Plot_3D_line_segments", "Plot 3D line segments with 0,0,0 markes",
        &Form5::Plot_3D_line_segments_Click}},
      {"Make AVI-sequence",
       {"Import_And_Export_BMPs", "Import point file and export BMPs", &Form5::Import_And_Export_BMPs_Click}},
  };
  const std::pair<const char*, const char*> menus[] = {{"File", "File"},
                                                       {"Edit", "Edit"},
                                                       {"Set", "set_a"},
                                                       {"Plot 3D vectors", "Plot_3D_Vectors"},
                                                       {"Make AVI-sequence", "Make_AVI_Sequence"}};
  for (const auto& [caption, name] : menus) {
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(name);
    for (const Item& item : items) {
      // The string_view makes this a comparison of text; two bare char pointers would be compared
      // by address.
      if (std::string_view(item.menu) == caption) AddWindowMenuItem(menu, runner_, *this, item.item);
    }
  }
  // The About menu runs its handler itself.
  AddWindowMenuItem<Form5>(menuBar(), runner_, *this, {"About", "About", &Form5::About_Click});

  auto* inner = new QWidget(this);
  inner->setObjectName("Inner");
  setCentralWidget(inner);
  Label1 = new QLabel(inner);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 0, 491, 15);
  Picture1 = new StereoPicture(inner);
  Picture1->move(21, 21);
  // Disabled until a Recentre call with enable set succeeds, so mouse and keys cannot move the
  // cursor before there is a picture to point at.
  Picture1->setEnabled(false);
  connect(Picture1, &StereoPicture::MouseMove, this, [this](int button, int shift, double x, double y) {
    runner_.Run([=, this] { Picture1_MouseMove(button, shift, x, y); });
  });
  connect(Picture1, &StereoPicture::DoubleClick, this,
          [this] { runner_.Run([this] { Picture1_DblClick(); }); });
  connect(Picture1, &StereoPicture::KeyDown, this,
          [this](int code, int shift) { runner_.Run([=, this] { Picture1_KeyDown(code, shift); }); });

  resize_timer_ = new QTimer(this);
  // Starting a running timer restarts it, so a burst of resize events while the frame is dragged
  // ends in few recompositions instead of one for each event.
  resize_timer_->setSingleShot(true);
  connect(resize_timer_, &QTimer::timeout, this, &Form5::RunResize);
  resize(screen() != nullptr ? OpeningSize(screen()->availableGeometry().size()) : OpeningSize({}));
  runner_.Run([this] { Form_Load(); });
}

// The smaller value wins on each axis: with a menu bar 22 high the design is 1098 x 826, and an
// available 1920 x 800 gives 1098 x 800. A default QSize is invalid and leaves the design size as
// it is.
QSize Form5::OpeningSize(const QSize& available) const {
  const QSize design(kStereoInnerWidth, kStereoInnerHeight + menuBar()->sizeHint().height());
  return available.isValid() ? design.boundedTo(available) : design;
}

// Fits the window once, at its first showing; shown_once_ keeps later showings from undoing the
// size and place the operator chose.
void Form5::showEvent(QShowEvent* event) {
  if (!shown_once_ && screen() != nullptr) {
    shown_once_ = true;
    // Within the screen's available area, its frame included, as the main window opens; the
    // canvas follows the inner size through the resize.
    const QRect available = screen()->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize fitted = OpeningSize(available.size() - frame);
    if (size() != fitted) resize(fitted);
    const QSize outer = fitted + frame;
    // QRect::right() is left + width - 1, hence the + 1. On a screen 1920 wide starting at 0, an
    // outer width of 1114 allows x up to 806, so 900 becomes 806. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires, when the window is larger
    // than the area.
    const QPoint at(
        std::clamp(x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())),
        std::clamp(y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
    if (at != pos()) move(at);
  }
  QMainWindow::showEvent(event);
}

QAction* Form5::MenuAction(const char* name) const { return menuBar()->findChild<QAction*>(name); }

void Form5::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  resize_timer_->start(0);
}

// Recomposing while another command runs would change the stereo state under it, so the timer is
// set again until the runner is free.
void Form5::RunResize() {
  if (runner_.Busy()) {
    resize_timer_->start(kResizeSettleMs);
    return;
  }
  runner_.Run([this] { Form_Resize(); });
}

void Form5::Form_Load() { Picture1->setCursor(ProgramCursor(kCursorFile)); }

// The canvas is sized first because Recentre copies stereo_ and composes for the size found there.
// The view centre is used, not the cursor, so the view stays put and the cursor returns to its
// centre.
void Form5::Form_Resize() {
  quorv::products::SizeAnaglyphCanvas(stereo_, Inner()->width(), Inner()->height());
  if (!stereo_.PairOpen) return;
  Recentre(stereo_.StereoViewCentreXYZ, false);
}

// A path that cannot be mapped and a file that does not load both leave the image null, so one
// test covers both.
std::optional<QImage> Form5::LoadAnaglyph() {
  const std::optional<std::filesystem::path> file = common::TryMapPath(quorv::products::kAnaglyphBmpFile);
  QImage image;
  if (file) image.load(Text(file->string()));
  if (image.isNull()) {
    ui_.Message("The anaglyph bitmap " + std::string(quorv::products::kAnaglyphBmpFile) +
                " cannot be read; the previous picture stays.");
    return std::nullopt;
  }
  return image;
}

bool Form5::Recentre(const quorv::products::XyzRecord& centre, bool enable) {
  // All changes go into this copy until projection, composition and loading have worked; each
  // early return thus leaves stereo_ untouched. The centre may itself be a field of stereo_, as
  // Form_Resize and Picture1_DblClick pass it, so stereo_ must not be altered before the centre
  // has been used.
  quorv::products::Stereo moved = stereo_;
  moved.StereoCursorXYZ = centre;
  moved.StereoViewCentreXYZ = centre;
  const std::optional<quorv::products::AnaglyphView> view = quorv::products::ProjectCursorToPair(moved);
  if (!view) {
    ui_.Message("The point " + quorv::products::StereoStatusLine(centre) +
                " does not project into the stereo pair; the previous anaglyph stays.");
    return false;
  }
  if (const std::optional<common::Refusal> refused = quorv::products::ComposeAnaglyph(calc_, moved, *view)) {
    ui_.Message(refused->reason);
    return false;
  }
  std::optional<QImage> anaglyph = LoadAnaglyph();
  if (!anaglyph) return false;
  moved.view = *view;
  stereo_ = std::move(moved);
  if (enable) EnablePicture();
  Picture1->SetAnaglyph(std::move(*anaglyph));
  ShowStatus(stereo_.StereoCursorXYZ);
  return true;
}

void Form5::EnablePicture() {
  Picture1->setEnabled(true);
  Picture1->setFocus();
}

void Form5::ShowStatus(const quorv::products::XyzRecord& point) {
  Label1->setText(Text(quorv::products::StereoStatusLine(point)));
}

// ApplyDrawOps works on a list of surfaces; this window has one, so it passes a span of length 1
// over a local pointer.
void Form5::Draw(const overlay::DrawOps& ops) {
  DrawingSurface* const picture = Picture1;
  ApplyDrawOps(ops, std::span(&picture, 1));
}

bool Form5::PairOpen() {
  if (!stereo_.PairOpen) ui_.Message(kNoPairMessage);
  return stereo_.PairOpen;
}

void Form5::Open_Pair_Click() {
  const std::optional<std::filesystem::path> file = ui_.OpenFile(
      quorv::products::kPairFileDialogTitle, quorv::products::kTextFilesFilter, common::DialogStartFolder());
  if (!file) return;
  // OpenStereoPair writes into stereo_ before it is known whether the start point can be shown. If
  // Recentre then fails, this copy brings back the earlier pair, which the picture still shows.
  const quorv::products::Stereo before = stereo_;
  if (const std::optional<common::Refusal> refused =
          quorv::products::OpenStereoPair(stereo_, *file, Inner()->width(), Inner()->height())) {
    ui_.Message(refused->reason);
    return;
  }
  if (!Recentre(stereo_.pair.PairStartXYZ, true)) stereo_ = before;
}

// The picture is disabled while the anaglyph is composed, so no mouse move shifts the cursor
// meanwhile. Recentre enables it again on success; after a failure that has to be done here, or
// the picture would stay dead.
void Form5::Picture1_DblClick() {
  Picture1->setEnabled(false);
  const bool shown = Recentre(stereo_.StereoCursorXYZ, true);
  if (!shown) EnablePicture();
}

// Qt reports the key, not the character, so u and U act alike. Other letters arrive here too and
// just refresh the status line.
void Form5::Picture1_KeyDown(int KeyCode, int /*Shift*/) {
  if (KeyCode == kKeyUp) stereo_.StereoCursorXYZ.Z += kKeyStep;
  if (KeyCode == kKeyDown) stereo_.StereoCursorXYZ.Z -= kKeyStep;
  ShowStatus(stereo_.StereoCursorXYZ);
}

// Moves X and Y and leaves Z to the keys. Where the pixel has no ground point, the cursor keeps
// its last position and the status line shows that.
void Form5::Picture1_MouseMove(int /*Button*/, int /*Shift*/, double X, double Y) {
  if (const std::optional<quorv::products::XyRecord> ground =
          quorv::products::CanvasPixelToGround(stereo_, X, Y)) {
    stereo_.StereoCursorXYZ.X = ground->X;
    stereo_.StereoCursorXYZ.Y = ground->Y;
  }
  ShowStatus(stereo_.StereoCursorXYZ);
}

void Form5::Retrieve_Click() {
  if (!PairOpen()) return;
  // Without a valid solution the command warns and still goes on with the stored coordinates.
  if (!session_.solution.SolutionValid) ui_.Message(kNoSolutionWarning);
  Picture1->setEnabled(false);
  if (!Recentre(session_.solution.SolutionXYZ, true)) EnablePicture();
}

void Form5::Save_point_File_Click() {
  const std::optional<std::filesystem::path> file = ui_.SaveFile(
      quorv::products::kSavePointDialogTitle, quorv::products::kTextFilesFilter, common::DialogStartFolder());
  // The point written is the view centre, not the floating cursor: a position reached with mouse
  // or keys has to be double-clicked before it can be saved.
  if (!file || common::WriteProgramLines(file->string(),
                                         {quorv::products::StereoPointLine(stereo_.StereoViewCentreXYZ)})) {
    ui_.Message(kSaveFailedMessage);
  }
}

void Form5::Exit_stereo_Click() { close(); }

void Form5::Clear_Anaglyph_Window_Click() { Picture1->ClearDrawings(); }

void Form5::About_Click() {
  ui_.Message(
      "With this module you can view aerial photographs in stereo.\n\n"
      "Use the Create Anaglyph Pair -routine to produce the needed normalized images and the ASCII-file "
      "containing the geometry\n\n"
      "You'll need cyan-red glasses.\n\n"
      "First open the geometry-file: File | Open ... and then move in XY with the mouse and in Z by pressing "
      "key D for down and U for up\n\n"
      "This routine together with image normalization was written in October 2002\n",
      kAboutTitle);
}

}  // namespace quorv::ui::products
