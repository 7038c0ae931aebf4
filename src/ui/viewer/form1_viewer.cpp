// The tiles of the main window: layout, rendering, centring, zoom, gamma and capture.
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/refusal.h"
#include "overlay/draw_op.h"
#include "photogrammetry/camera_model.h"
#include "session/session.h"
#include "ui/shell/drawing_surface.h"
#include "ui/shell/form1.h"
#include "ui/shell/tile_view.h"
#include "ui/shell/ui_text.h"
#include "viewer/pan_window.h"
#include "viewer/raw_raster.h"
#include "viewer/tile_layout.h"
#include "viewer/tile_marks.h"
#include "viewer/tile_render.h"

namespace quorv::ui::viewer {
namespace {

constexpr const char* kPanWindowTooLarge = "Pan window is too large";
constexpr const char* kCentredStatus = "Images centered to given XYZ";
constexpr const char* kSubCentreError = "An error occurred in sub Error_in_center_to_sub_c_Click() ";
constexpr const char* kPanCentreError = "An error occurred in sub Center_to_pan_center_Click() ";
constexpr const char* kZoomRefused = "Zoom not alowed for correlation images!";
constexpr const char* kZoomError =
    "Error in aZoom-function. Image observation missing? (xy-coords. Click a ref. point first)";
constexpr const char* kNothingToCapture = "No image to capture";

void Place(QWidget* widget, const quorv::viewer::ControlRect& rect) {
  widget->setGeometry(rect.left, rect.top, rect.width, rect.height);
}

// Centring on a point, centring on the pan centre and zooming all use this, so they relate a
// projected pixel to the stored raster by the same offsets.
quorv::viewer::RasterPlacement PlacementOf(const quorv::photogrammetry::ImageRecord& record) {
  return {record.ColumnOffset, record.RowOffset, record.FullHeight};
}

// Returns a null image when the tile has no edge or its buffer does not match it, because QImage
// would otherwise read past the pixels. An edge of 100 needs exactly 3 * 100 * 100 = 30000 bytes.
QImage PictureOf(const quorv::viewer::RenderedTile& tile) {
  const int edge = tile.size;
  if (edge < 1) return QImage();
  const auto side = static_cast<std::size_t>(edge);
  if (tile.pixels.size() != 3 * side * side) return QImage();
  // The row length is given because the rows are packed. With an edge of 101 a row has 303 bytes,
  // while QImage would assume 304, a multiple of four, and the picture would slant.
  const QImage bgr(tile.pixels.data(), edge, edge, 3 * edge, QImage::Format_BGR888);
  // The image above only borrows the tile's pixels. The conversion makes an image with its own
  // data, which may outlive the tile.
  return bgr.convertToFormat(QImage::Format_RGB32);
}

}  // namespace
}  // namespace quorv::ui::viewer

namespace quorv::shell {

using ui::viewer::kCentredStatus;
using ui::viewer::kNothingToCapture;
using ui::viewer::kPanCentreError;
using ui::viewer::kPanWindowTooLarge;
using ui::viewer::kSubCentreError;
using ui::viewer::kZoomError;
using ui::viewer::kZoomRefused;
using ui::viewer::PictureOf;
using ui::viewer::Place;
using ui::viewer::PlacementOf;

// ---- Layout ----

bool Form1::CanRenderTiles() const { return tiles_fit_ && session_.view.TileSize >= 4; }

// Finds the tile edge in two steps: a first edge from the image count and the client area, then
// one reduced until all tiles and their controls fit. It must run before LayoutImageTiles and
// before rendering, as both use TileSize.
void Form1::ComputeTileSize() {
  // Measured now: the platform may have settled the controls' fonts since the last layout.
  PlaceFixedControls();
  viewer::View& view = session_.view;
  const QSize client = ClientArea()->size();
  std::optional<std::int16_t> edge =
      viewer::ComputeTileSize(session_.images.ImageCount, static_cast<float>(client.width()),
                              static_cast<float>(client.height()), view.TileSize);
  // The edge is also kept small enough that every tile, with the controls above it, lies
  // inside the client area.
  const int count = session_.images.ImageCount;
  // Fitting makes sense only for a count that has a layout; for no images or more than kMaxViews
  // the first edge stands.
  if (edge && count >= 1 && count <= kMaxViews) {
    edge = viewer::FitTileSize(*edge, count, client.width(), client.height(), tile_header_);
  }
  // Without a fitting edge the flag makes CanRenderTiles refuse, while TileSize keeps its last
  // value for the next attempt.
  tiles_fit_ = edge.has_value();
  if (edge) view.TileSize = *edge;
}

void Form1::LayoutImageTiles() {
  const photogrammetry::ImageSet& set = session_.images;
  // The count is held to 0 to kMaxViews, since it indexes the fixed set of tile controls below.
  const int count = std::clamp<int>(set.ImageCount, 0, kMaxViews);
  std::vector<std::int32_t> ids;
  for (int i = 0; i < count; ++i) ids.push_back(set.ImageRecords[static_cast<std::size_t>(i)].ImageId);
  // The check boxes as wide as the longest of their captions needs.
  viewer::TileHeader header = tile_header_;
  // Starts from zero so that the width comes from the present captions only. The header is a local
  // copy, so tile_header_ keeps its own width.
  header.check_width = 0;
  for (int i = 0; i < count; ++i) {
    // The caption has to be set before sizeHint is asked, as the hint depends on the text.
    // Captions needing 60, 75 and 70 pixels give every box a width of 75.
    Check1[i]->setText(Text(viewer::CheckCaption(ids[static_cast<std::size_t>(i)])));
    header.check_width = std::max(header.check_width, Check1[i]->sizeHint().width());
  }
  const viewer::TileLayout layout = viewer::LayoutImageTiles(count, session_.view.TileSize, ids,
                                                             session_.records.MeasurementNumber, header);
  const auto shown = static_cast<int>(layout.visible.size());
  for (int i = 0; i < shown; ++i) {
    const viewer::TileControls& place = layout.visible[static_cast<std::size_t>(i)];
    Place(Picture1[i], place.picture);
    Place(Label1[i], place.label);
    Place(Check1[i], place.check);
    // Each tile has two coordinate boxes in a row, x at 2 * i and y at 2 * i + 1, so tile 3 uses
    // boxes 6 and 7.
    Place(Text1[2 * i], place.text_x);
    Place(Text1[2 * i + 1], place.text_y);
    Place(Text12[i], place.text12);
    Check1[i]->setText(Text(place.check_caption));
    for (QWidget* control : {static_cast<QWidget*>(Picture1[i]), static_cast<QWidget*>(Label1[i]),
                             static_cast<QWidget*>(Check1[i]), static_cast<QWidget*>(Text1[2 * i]),
                             static_cast<QWidget*>(Text1[2 * i + 1])}) {
      control->setEnabled(true);
      control->show();
    }
    // The box is placed above in either case, but whether it shows is the layout's choice, so it
    // is left out of the loop that shows the others.
    Text12[i]->setVisible(place.text12_shown);
  }
  if (layout.measurement_caption) Label2->setText(Text(*layout.measurement_caption));
  // Images beyond the set keep no mapping.
  for (int i = count; i < kMaxViews; ++i) rasters_.Release(static_cast<std::size_t>(i));
  // Starts where the layout's visible tiles end, so a tile that was not placed above is hidden
  // here together with all its controls.
  for (int i = shown; i < kMaxViews; ++i) {
    Picture1[i]->hide();
    Text1[2 * i]->hide();
    Text1[2 * i + 1]->hide();
    Text12[i]->hide();
    Check1[i]->hide();
    Label1[i]->hide();
  }
  LetPaintsThrough();
}

void Form1::Form_Resize() {
  // Lasts until the method returns and so covers the layout as well. The centring methods open one
  // of their own, so the two nest.
  LongWork work(runner_);
  // The order matters: the layout places tiles of the size computed here, and the centring then
  // renders pictures of that size.
  ComputeTileSize();
  LayoutImageTiles();
  // New tile sizes need new pictures. They are centred on the solution if there is a valid one,
  // and otherwise on each image's default centre.
  if (session_.solution.SolutionValid) {
    Center_to_xyz_Click();
  } else {
    CenterToSubImageCentre();
  }
}

// ---- Rendering ----

bool Form1::RenderView(int i, const viewer::PanWindow& window, double zoom_x, double zoom_y) {
  const photogrammetry::ImageRecord& record = session_.images.ImageRecords[static_cast<std::size_t>(i)];
  // A path that leaves the data root is treated as a missing raster.
  const std::filesystem::path raw_path =
      common::TryMapPath(record.RawImagePath).value_or(std::filesystem::path());
  // Size and gamma are read from the view at each rendering, so a changed gamma shows from the
  // next rendering of a tile.
  const viewer::RenderedTile tile = viewer::RenderTile(
      rasters_, static_cast<std::size_t>(i), raw_path, record.ColourFlag, record.RawWidth, record.RawHeight,
      window, zoom_x, zoom_y, session_.view.TileSize, viewer::MakeGammaTable(session_.view.Gamma));
  // The first status is kept while one is held, so several failing tiles do not overwrite each
  // other's reason.
  if (tile.status && !render_status_) render_status_ = *tile.status;
  // Shown once for as long as the flag stays set: if three tiles lie outside their rasters, one
  // message box appears and not three.
  if (tile.message && !outside_message_shown_) {
    outside_message_shown_ = true;
    ui_.Message(*tile.message);
  }

  // The bitmap file of the tile, as other features and tools expect to find it; when the data
  // folder cannot be mapped, the tile is shown all the same.
  if (const std::optional<std::filesystem::path> bitmap = common::TryMapPath(viewer::TileBitmapFile(i));
      bitmap && common::EnsureFolder(bitmap->parent_path())) {
    // A bitmap that cannot be written is said once, in the status line, as a missing raster is.
    if (std::optional<common::Refusal> refusal = viewer::WriteTileBitmap(*bitmap, tile);
        refusal && !render_status_) {
      render_status_ = std::move(refusal->reason);
    }
  }

  // The picture is replaced even when the tile could not be rendered, so no view of an earlier
  // place remains on the screen.
  Picture1[i]->SetPicture(PictureOf(tile));
  // Marks the tile as an aerial image again; aZoom refuses a tile that is marked as a correlation
  // image.
  session_.view.ImageKind[static_cast<std::size_t>(i)] = photogrammetry::kAerialImageKind;
  // Tells whether a view could be rendered. aZoom relies on it before changing the tile's record,
  // while CentreView leaves it unused.
  return tile.renderable;
}

// Moves one tile to a centre at the tile's present zoom. It returns false only when no window size
// follows from that zoom, and then neither the record nor the picture has changed.
bool Form1::CentreView(int i, viewer::PanCentre centre, int draw_width) {
  viewer::View& view = session_.view;
  overlay::TileRecord& tile = view.TileRecords[static_cast<std::size_t>(i)];
  const photogrammetry::ImageRecord& record = session_.images.ImageRecords[static_cast<std::size_t>(i)];
  // One size serves for both width and height, and it comes from ZoomX alone.
  const std::optional<std::int16_t> size = viewer::WindowSizeFromZoom(view.TileSize, tile.ZoomX);
  if (!size) return false;
  viewer::PanWindow window;
  bool too_large = false;
  // Without a valid raster size the window keeps its default values, and RenderView is still
  // called so that the tile shows the result.
  if (const std::optional<viewer::RasterSize> raster =
          viewer::WholeRasterSize(record.RawWidth, record.RawHeight)) {
    const viewer::PanWindowResult placed =
        viewer::ComputePanWindow(*raster, centre.column, centre.row, *size, *size);
    too_large = placed.too_large;
    window = placed.window;
  }
  // The record is updated before the overlays are drawn, because the marks the callers add next
  // are placed by it.
  tile.FirstColumn = window.first_column;
  tile.FirstRow = window.first_row;
  tile.TileWidth = view.TileSize;
  tile.TileHeight = view.TileSize;
  RenderView(i, window, tile.ZoomX, tile.ZoomY);
  // Comes after RenderView, when the new picture is in place. The width stays in force for the
  // marks that follow: 3 for the solution point, 1 for the other centrings.
  DrawOnTiles({overlay::DrawOp::Width(i, draw_width)});
  // Said once the view shows the whole raster from its corner, not over a blank tile.
  if (too_large) ui_.Message(kPanWindowTooLarge);
  return true;
}

// ---- Centring ----

void Form1::Center_to_xyz_click_Click() { Center_to_xyz_Click(); }
void Form1::Center_to_pan_center_click_Click() { Center_to_pan_center_Click(); }
void Form1::Center_To_Sub_c_click_Click() { CenterToSubImageCentre(); }

void Form1::Center_to_xyz_Click() {
  const photogrammetry::ImageSet& set = session_.images;
  const int count = std::clamp<int>(set.ImageCount, 0, kMaxViews);
  for (int i = 0; i < count; ++i)
    session_.view.ImageKind[static_cast<std::size_t>(i)] = photogrammetry::kAerialImageKind;
  // A copy, so all tiles are centred on the same point even if the session's solution changes
  // before the loop ends.
  const photogrammetry::XyzRecord point = session_.solution.SolutionXYZ;
  session_.solution.CentringXYZ = point;

  LongWork work(runner_);
  LetPaintsThrough();
  // The tile size is tested again before each tile, and the loop ends as soon as tiles can no
  // longer be rendered.
  for (int i = 0; i < count && CanRenderTiles(); ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const photogrammetry::ImageRecord& record = set.ImageRecords[slot];
    const std::optional<photogrammetry::XyRecord> pixel =
        photogrammetry::ProjectToPixel(record, set.RotationMatrices[slot], point.X, point.Y, point.Z);
    // A point that does not project into one image leaves that tile as it was, and the other
    // images are still centred.
    if (!pixel) continue;
    const viewer::PanCentre centre =
        viewer::CentreOnProjection(pixel->X, pixel->Y, PlacementOf(record), true);
    // The marks below are placed by the tile record that CentreView has just filled in, so they
    // are skipped when it fails.
    if (!CentreView(i, centre, 3)) continue;

    // The point itself, the image id and the photo scale at a ground height of 160 m.
    DrawOnTiles(
        viewer::CentredSolutionOps(i, session_.view.TileRecords[slot], record, *pixel,
                                   [](std::string_view font, int points, bool bold, std::string_view text) {
                                     // Text widths are measured with the window's print fonts
                                     // through this callback, so the core can place the labels
                                     // without handling fonts itself.
                                     return PrintedWidth(PrintFont(Text(font), points, bold), Text(text));
                                   }));
    // Lets a finished tile appear before the next one is rendered.
    LetPaintsThrough();
  }
  Label10->setText(kCentredStatus);
}

// Works like Center_to_xyz_Click with the pan centre from the options, but is stricter: the first
// image that fails ends the run with a message, and the tiles after it stay as they were.
void Form1::Center_to_pan_center_Click() {
  const photogrammetry::ImageSet& set = session_.images;
  const photogrammetry::PanCentre& pan = session_.options.PanCentreXYZ;
  // Set before the loop, so the pan centre is on record as the centring point even if the run
  // breaks off.
  session_.solution.CentringXYZ = {pan.X, pan.Y, pan.Z};
  const int count = std::clamp<int>(set.ImageCount, 0, kMaxViews);

  LongWork work(runner_);
  LetPaintsThrough();
  for (int i = 0; i < count && CanRenderTiles(); ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const photogrammetry::ImageRecord& record = set.ImageRecords[slot];
    const std::optional<photogrammetry::XyRecord> pixel =
        photogrammetry::ProjectToPixel(record, set.RotationMatrices[slot], pan.X, pan.Y, pan.Z);
    // A centre exists only if the projection gave a pixel. Passing the test below therefore also
    // means that the pixel may be read for the mark.
    const std::optional<viewer::PanCentre> centre =
        pixel ? viewer::PanCentreOfPixel(pixel->X, pixel->Y, PlacementOf(record)) : std::nullopt;
    if (!centre || !CentreView(i, *centre, 1)) {
      ui_.Message(kPanCentreError);
      return;
    }
    // A 3 x 3 pixel square on the projected pan centre.
    DrawOnTiles(viewer::PanCentreMarkOps(i, session_.view.TileRecords[slot], record, *pixel));
    LetPaintsThrough();
  }
}

// Centres each tile on whatever place centre_of returns for its index. The first tile that fails
// ends the run, so the tiles before it are moved and those after it are not.
void Form1::CentreViewsAt(const std::function<viewer::PanCentre(int)>& centre_of) {
  const int count = std::clamp<int>(session_.images.ImageCount, 0, kMaxViews);
  for (int i = 0; i < count && CanRenderTiles(); ++i) {
    if (!CentreView(i, centre_of(i), 1)) {
      ui_.Message(kSubCentreError);
      return;
    }
    LetPaintsThrough();
  }
}

void Form1::CenterToSubImageCentre() {
  LongWork work(runner_);
  LetPaintsThrough();
  CentreViewsAt([this](int i) -> viewer::PanCentre {
    // Each image has its own default centre in its record, so the tiles need not show the same
    // ground.
    const photogrammetry::ImageRecord& record = session_.images.ImageRecords[static_cast<std::size_t>(i)];
    return {record.DefaultCentreColumn, record.DefaultCentreRow};
  });
}

void Form1::Center_To_Q_Click() {
  LongWork work(runner_);
  LetPaintsThrough();
  const auto ask = [this](const char* prompt) -> std::optional<std::int16_t> {
    // A cancelled prompt and an answer that is no 16-bit whole number both come out as no value,
    // and the caller treats them alike.
    const std::optional<std::string> answer = ui_.Input(prompt, common::kDefaultTitle);
    if (!answer) return std::nullopt;
    return common::ParseInt16(*answer);
  };
  const std::optional<std::int16_t> column = ask("Give Col");
  // The row is asked for only after a valid column, so a cancelled first prompt is not followed by
  // a second.
  const std::optional<std::int16_t> row = column ? ask("Give Row") : std::nullopt;
  if (!column || !row) {
    ui_.Message(kSubCentreError);
    return;
  }
  // The same column and row go to every image. They are positions in the raster and not on the
  // ground, so the tiles may show different places.
  CentreViewsAt([&](int) { return viewer::PanCentre{*column, *row}; });
}

// ---- Zoom ----

void Form1::aZoom(int i, double zoom_x, double zoom_y) {
  const photogrammetry::ImageSet& set = session_.images;
  // Comes first because the index picks both the records and the text boxes below; an index
  // outside the set is ignored without a message.
  if (i < 0 || i >= std::min<int>(set.ImageCount, kMaxViews)) return;
  const auto slot = static_cast<std::size_t>(i);
  viewer::View& view = session_.view;
  // Correlation images are refused here; RenderView sets the mark back to aerial when the tile is
  // next centred.
  if (view.ImageKind[slot] == photogrammetry::kCorrelationImageKind) {
    ui_.Message(kZoomRefused);
    return;
  }
  LongWork work(runner_, false);
  const photogrammetry::ImageRecord& record = set.ImageRecords[slot];
  // The view is zoomed around the camera coordinates standing in the tile's two boxes, and not
  // around the present window. An empty or non-numeric box leads to the zoom error below.
  const std::optional<double> x = common::ParseNumber(Text1[2 * i]->text().toStdString());
  const std::optional<double> y = common::ParseNumber(Text1[2 * i + 1]->text().toStdString());
  std::optional<photogrammetry::XyRecord> pixel;
  if (x && y)
    pixel = photogrammetry::ApplyImageAffine(record, photogrammetry::AffineMode::CameraToPixel, *x, *y);
  if (!pixel) {
    ui_.Message(kZoomError);
    return;
  }
  // A window too small for tiles ends the zoom without a message; the record keeps its former
  // zoom.
  if (!CanRenderTiles()) return;
  const std::optional<viewer::RasterSize> raster = viewer::WholeRasterSize(record.RawWidth, record.RawHeight);
  if (!raster) {
    // Nothing can be shown of this image: a blank tile says so, the view keeps its record.
    RenderView(i, {}, zoom_x, zoom_y);
    return;
  }
  // The window follows from zoom_x alone, while zoom_y reaches only the rendering and the record.
  // ZoomAllViews passes the same factor for both, which keeps the two in step.
  const std::optional<viewer::ZoomView> zoomed =
      viewer::ComputeZoomView(pixel->X, pixel->Y, PlacementOf(record), *raster, view.TileSize, zoom_x);
  if (!zoomed) {
    ui_.Message(kZoomError);
    return;
  }
  // Only a notice: the window that was computed is still rendered after it.
  if (zoomed->too_large) ui_.Message(kPanWindowTooLarge);
  // The zoom, the window start and the picture go together: an image that cannot be rendered
  // shows a blank tile and keeps its record.
  if (!RenderView(i, zoomed->window, zoom_x, zoom_y)) return;
  overlay::TileRecord& tile = view.TileRecords[slot];
  // The record is written only after a successful rendering. Overlays are placed by it, so it has
  // to describe the picture that is really on the tile.
  tile.ZoomX = zoom_x;
  tile.ZoomY = zoom_y;
  tile.TileWidth = zoomed->tile_size;
  tile.TileHeight = zoomed->tile_size;
  tile.FirstColumn = zoomed->window.first_column;
  tile.FirstRow = zoomed->window.first_row;

  const std::string appended = common::FormatPattern(tile.ZoomX, "#.00") + " " +
                               common::FormatPattern(tile.FirstColumn, "#") + " " +
                               common::FormatPattern(tile.FirstRow, "#");
  // The text is added to what the label already holds, so the zoom and window start follow the
  // earlier content.
  Label1[i]->setText(Label1[i]->text() + Text(appended));
  LetPaintsThrough();
}

// Applies one factor to all tiles, each around its own coordinates. A tile that fails in aZoom
// gives its message there and does not stop the others.
void Form1::ZoomAllViews(double factor, bool wait_cursor) {
  LongWork work(runner_, wait_cursor);
  LetPaintsThrough();
  const int count = std::clamp<int>(session_.images.ImageCount, 0, kMaxViews);
  for (int i = 0; i < count; ++i) {
    // Tile 2 needs boxes 4 and 5. If one of them is empty, the image is named in a message and
    // skipped; text that is no number gets past this test and is caught in aZoom.
    if (Text1[2 * i]->text().isEmpty() || Text1[2 * i + 1]->text().isEmpty()) {
      ui_.Message("Image " + Decimal(i) + " has no camera coordinates, skipping it");
      continue;
    }
    aZoom(i, factor, factor);
  }
  LetPaintsThrough();
}

void Form1::Zoom_1_1_Click() { ZoomAllViews(1.0, false); }
// The division is done in doubles and gives 0.5; written with whole numbers, 1 / 2 would give 0.
void Form1::Zoom_1_2_Click() { ZoomAllViews(1.0 / 2.0, false); }
void Form1::Zoom_1_3_Click() { ZoomAllViews(1.0 / 3.0, false); }
void Form1::Zoom1_4_Click() { ZoomAllViews(1.0 / 4.0, false); }
void Form1::Zoom1_6_Click() { ZoomAllViews(1.0 / 6.0, false); }
// The one zoom command here that asks for the wait cursor.
void Form1::Zoom1_10_Click() { ZoomAllViews(1.0 / 10.0, true); }
// A second menu item for the same factor as Zoom_1_1.
void Form1::Zoom_1_1b_Click() { ZoomAllViews(1.0, false); }
void Form1::Zoom2_1_Click() { ZoomAllViews(2.0, false); }
void Form1::Zoom3_1_Click() { ZoomAllViews(3.0, false); }
void Form1::Zoom4_1_Click() { ZoomAllViews(4.0, false); }

// ---- Gamma ----

void Form1::ToggleGammaItem(viewer::GammaItem item) {
  // Only the setting and the ticks change here. The tiles keep their pictures until they are next
  // rendered, when RenderView builds its table from the new gamma.
  session_.view.Gamma = viewer::ToggleGamma(session_.view.Gamma, item);
  for (const viewer::GammaItemInfo& info : viewer::kGammaItems) {
    if (QAction* action = MenuAction(Text(info.control))) {
      // Every item is compared with the new setting, so the tick of the former gamma is cleared in
      // the same pass that sets the new one.
      action->setChecked(info.item == session_.view.Gamma);
    }
  }
}

void Form1::Gamma_1_Click() { ToggleGammaItem(viewer::GammaItem::kGamma1); }
void Form1::Gamma_2_Click() { ToggleGammaItem(viewer::GammaItem::kGamma2); }
void Form1::Gamma_3_Click() { ToggleGammaItem(viewer::GammaItem::kGamma3); }
void Form1::Gamma_4_Click() { ToggleGammaItem(viewer::GammaItem::kGamma4); }
void Form1::Gamma_5_Click() { ToggleGammaItem(viewer::GammaItem::kGamma5); }
void Form1::Gamma_6_Click() { ToggleGammaItem(viewer::GammaItem::kGamma6); }

// ---- Capture ----

void Form1::Capture_Click() {
  const int count = session_.images.ImageCount;
  // Checked first, because with no image there is no picture to copy and the clipboard should keep
  // its content.
  if (count < 1) {
    Label10->setText(kNothingToCapture);
    return;
  }
  // A single image is copied from tile 0. With two or more it is tile 1, so a set of four gives
  // its second tile.
  Picture1[count == 1 ? 0 : 1]->CopyToClipboard();
}

}  // namespace quorv::shell
