/*
 * Shows a view of a raster map that the operator recentres and zooms with the mouse. Opening a map
 * reads and checks its header and raster, stores both with a first view in map_, and calls
 * ShowView, which renders the view to a bitmap file and loads that file into the picture. A click
 * lets MapClick change the view and renders again if it was recentred; a mouse move just converts
 * the pointer to ground coordinates for the status bar. Without a header in map_ no map is open,
 * and both mouse handlers return at once.
 */
#include "ui/products/form8.h"

#include <QImage>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/paths.h"
#include "products/ortho_raster.h"
#include "ui/shell/cursor_file.h"
#include "ui/shell/tile_view.h"
#include "ui/shell/ui_text.h"
#include "ui/shell/window_menu.h"

namespace quorv::ui::products {

using shell::AddWindowMenuItem;
using shell::CommandRunner;
using shell::ProgramCursor;
using shell::Text;
using shell::TileView;

Form8::Form8(CommandRunner& runner, common::UiServices& ui, quorv::products::MapWindow& map, QWidget* parent)
    : QMainWindow(parent, Qt::Window), runner_(runner), ui_(ui), map_(map) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form8");
  setWindowTitle(kMapCaption);
  QMenu* menu = menuBar()->addMenu("File");
  menu->setObjectName("File");
  AddWindowMenuItem<Form8>(menu, runner_, *this,
                           {"Open_a_Map", "Open a MAP (*.hdr)", &Form8::Open_a_Map_Click});
  AddWindowMenuItem<Form8>(menu, runner_, *this,
                           {"Exit_Map_Window", "Exit Map Window", &Form8::Exit_Map_Window_Click});

  auto* inner = new QWidget(this);
  inner->setObjectName("Inner");
  setCentralWidget(inner);
  Picture1 = new TileView(0, inner);
  Picture1->setObjectName("Picture1");
  // In the inner area's corner: the fitted picture is 3 to 6 pixels narrower and lower than the
  // area, so with its frame it shows whole there.
  Picture1->move(0, 0);
  connect(Picture1, &TileView::MouseDown, this, [this](int, int button, int shift, double x, double y) {
    runner_.Run([=, this] { Picture1_MouseDown(button, shift, x, y); });
  });
  connect(Picture1, &TileView::MouseMove, this, [this](int, int button, int shift, double x, double y) {
    runner_.Run([=, this] { Picture1_MouseMove(button, shift, x, y); });
  });
  Label1 = new QLabel("Label1", this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel("Zoom factor", this);
  Label2->setObjectName("Label2");
  Option1 = new QRadioButton("Pan", this);
  Option1->setObjectName("Option1");
  // The stretch of 1 gives the pointer text the spare width, while the two permanent widgets stay
  // at the right end of the bar.
  statusBar()->addWidget(Label1, 1);
  statusBar()->addPermanentWidget(Label2);
  statusBar()->addPermanentWidget(Option1);
  resize(800, 600);
  // Comes last because it uses Picture1 and Label2, which have to exist by then.
  Form_Load();
}

void Form8::Form_Load() {
  Picture1->setCursor(ProgramCursor(kMapCursorFile));
  map_.view.MapZoom = 1.0;
  Label2->setText(Text(quorv::products::MapZoomLabel(map_.view.MapZoom)));
}

void Form8::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

// Refits the picture's size without rendering: the next bitmap made for the new size comes with
// the next ShowView.
void Form8::Form_Resize() {
  quorv::products::FitMapPictureToForm(map_.view, Inner()->width(), Inner()->height());
  // The control takes the frame around the picture, so every pixel of the view shows and the
  // pointer reaches each one.
  const int frame = 2 * Picture1->frameWidth();
  // frameWidth() is the width of one side, hence the doubling above: with a frame of 2, a view of
  // 640 x 480 gives a control of 644 x 484.
  Picture1->resize(map_.view.PictureWidth + frame, map_.view.PictureHeight + frame);
}

void Form8::Open_a_Map_Click() {
  const std::optional<std::filesystem::path> file = ui_.OpenFile(
      quorv::products::kMapHeaderDialogTitle, quorv::products::kMapHeaderFilter, common::DialogStartFolder());
  if (!file) return;
  // Header and raster path are collected in locals, so an InputError from either step leaves map_
  // with the map that is on show.
  quorv::products::MapHeaderRecord header;
  std::filesystem::path raster_file;
  try {
    header = quorv::products::ReadMapHeader(*file);
    raster_file = quorv::products::CheckedMapRaster(header);
  } catch (const common::InputError& error) {
    ui_.Message(std::string(error.what()) + "\nThe map shown is kept.");
    return;
  }
  map_.header = header;
  map_.raster_file = raster_file;
  // The view is set up from the new header before ShowView, which takes header, raster file and
  // view from map_ rather than as arguments.
  quorv::products::FirstMapView(map_.view, header);
  ShowView();
}

void Form8::Exit_Map_Window_Click() { close(); }

void Form8::Picture1_MouseDown(int /*button*/, int shift, double x, double y) {
  if (!map_.header) return;
  // Zoom and centre are reported separately. A click that changes the zoom without recentring
  // updates the label alone, and the picture stays until the next render.
  const quorv::products::MapClickOutcome outcome =
      quorv::products::MapClick(map_.view, *map_.header, shift, x, y);
  if (outcome.zoom_changed) Label2->setText(Text(quorv::products::MapZoomLabel(map_.view.MapZoom)));
  if (outcome.recentred) ShowView();
}

void Form8::Picture1_MouseMove(int /*button*/, int /*shift*/, double x, double y) {
  if (!map_.header) return;
  // Half-way values go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The same whole pixel is
  // used for the text and the ground position, so the two belong together.
  const auto px = static_cast<std::int32_t>(common::RoundHalfEven(x));
  const auto py = static_cast<std::int32_t>(common::RoundHalfEven(y));
  Label1->setText(Text(quorv::products::MapPointerText(
      px, py, quorv::products::MapPixelToGround(map_.view, *map_.header, px, py))));
}

// Needs map_.header to hold a value, which its callers see to: one has just set it, the other
// returns early without it. Each failure returns before SetPicture, so the previous picture
// remains. The raster is opened afresh for each view and not kept between clicks.
void Form8::ShowView() {
  std::vector<std::uint8_t> bmp;
  try {
    const quorv::viewer::RawRaster raster = quorv::products::OpenMapRaster(*map_.header, map_.raster_file);
    bmp = quorv::products::RenderMapViewToBmp(map_.view, *map_.header, raster);
  } catch (const common::InputError& error) {
    ui_.Message(error.what());
    return;
  }
  // The result is the text of the problem, empty when the file was written.
  const std::string problem = quorv::products::WriteProductFile(quorv::products::kMapBmpFile, bmp);
  if (!problem.empty()) return void(ui_.Message(problem));
  QImage picture;
  const std::filesystem::path file = common::MapPath(quorv::products::kMapBmpFile);
  if (!picture.load(Text(file.string()), "BMP"))
    return void(ui_.Message("The map view " + file.string() + " cannot be loaded."));
  Picture1->SetPicture(std::move(picture));
}

}  // namespace quorv::ui::products
