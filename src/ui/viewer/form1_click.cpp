// The measuring click of the tiles, the hover read-out and the epipolar line.
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <span>
#include <string>

#include "overlay/draw_op.h"
#include "photogrammetry/epipolar.h"
#include "session/session.h"
#include "ui/shell/cursor_file.h"
#include "ui/shell/form1.h"
#include "ui/shell/tile_view.h"
#include "ui/shell/ui_text.h"
#include "ui/treematch/tree_top_matching.h"
#include "ui/viewer/tile_click_modes.h"
#include "viewer/click_modes.h"
#include "viewer/measuring_click.h"
#include "viewer/tile_marks.h"

namespace quorv::ui::viewer {

using shell::CommandRunner;
using shell::Form1;
using shell::Text;
using ui::treematch::MatchTreeTopAtClick;

namespace {

constexpr const char* kCrossCursorFile = "c:\\data\\cross04.CUR";

// A zoom or pan click on tile i: the view zoomed in or out about its centre, or, for a pan, the
// clicked point made the image's observation and the view centred on it. The view keeps its old
// zoom when aZoom cannot show the new one.
void ZoomClick(Form1& form, int i, quorv::viewer::ClickAction action, double x, double y) {
  const auto slot = static_cast<std::size_t>(i);
  const overlay::TileRecord& tile = form.session().view.TileRecords[slot];
  const quorv::photogrammetry::ImageRecord& image = form.session().images.ImageRecords[slot];
  const std::optional<quorv::viewer::ZoomPair> zoom =
      quorv::viewer::ZoomOfClick(action, tile.ZoomX, tile.ZoomY);
  // Nothing has changed yet, so an action without a zoom leaves the view and the boxes alone.
  if (!zoom) return;
  if (action == quorv::viewer::ClickAction::Pan) {
    const std::optional<quorv::viewer::ClickObservation> observation =
        quorv::viewer::ObservationOfClick(tile, image, tile, image, x, y);
    // setText returns nothing, so this one statement shows the text and leaves the function; the
    // observation boxes keep their old contents.
    if (!observation) return form.Label10->setText(Text(quorv::viewer::kClickNotConvertedText));
    // The boxes are filled before aZoom runs below, so that the view is centred on the new
    // observation and not on the previous one.
    form.Text1[2 * i]->setText(Text(observation->x_text));
    form.Text1[2 * i + 1]->setText(Text(observation->y_text));
  }
  CommandRunner::LongWork work(form.runner());
  form.runner().LetPaintsThrough();
  form.aZoom(i, zoom->x, zoom->y);
  form.runner().LetPaintsThrough();
}

// The observation click on tile i: the clicked pixel (of the saved record on a correlation tile)
// into the image's boxes, a cross on it, then what the checked measuring items add.
void ObservationClick(Form1& form, int i, double x, double y) {
  const auto slot = static_cast<std::size_t>(i);
  quorv::viewer::View& view = form.session().view;
  const quorv::photogrammetry::ImageRecord& image = form.session().images.ImageRecords[slot];
  // A correlation tile shows a computed picture in place of the photograph, so its click is also
  // converted with the tile and image records saved for it. On other tiles the current records are
  // passed twice.
  const bool correlation = view.ImageKind[slot] == quorv::photogrammetry::kCorrelationImageKind;
  const std::optional<quorv::viewer::ClickObservation> observation = quorv::viewer::ObservationOfClick(
      view.TileRecords[slot], image, correlation ? view.SavedTileRecords[slot] : view.TileRecords[slot],
      correlation ? view.SavedImageRecords[slot] : image, x, y);
  if (!observation) return form.Label10->setText(Text(quorv::viewer::kClickNotConvertedText));
  form.Text12[i]->setText(Text(observation->pixel_text));
  form.Text12[i]->setEnabled(true);
  form.Text1[2 * i]->setText(Text(observation->x_text));
  form.Text1[2 * i + 1]->setText(Text(observation->y_text));
  // A cross with an open centre, so the clicked pixel stays visible.
  form.DrawOnTiles(quorv::viewer::ClickCrossOps(i, x, y));
  // Has to be set before DrawEpipolarLine, which takes the observation from the boxes of the last
  // image clicked; those were filled above.
  view.LastImageClicked = i;
  if (form.session().options.AutoEpipolarLine) form.DrawEpipolarLine();
  // The two surface measurements are bound to fixed views, one to view 0 and the other to view 1,
  // while the tree-top match runs from a click in whichever view was used.
  if (i == 0 && form.ItemChecked("Measure_Surface")) form.Get_Surface_Height_Click();
  if (i == 1 && form.ItemChecked("Measure_Triplet")) form.Get_surface_single_point_triplet_Click();
  if (form.ItemChecked("Measure_tree_tops_By_Matching")) MatchTreeTopAtClick(form, i);
  // The tick comes after the match, and MatchTreeTopAtClick uses ticked views only. A view that
  // was not ticked before its click thus takes part from the next match on.
  form.Check1[i]->setCheckState(Qt::Checked);
}

}  // namespace
}  // namespace quorv::ui::viewer

namespace quorv::shell {

using ui::viewer::DrawPolygonClick;
using ui::viewer::kCrossCursorFile;
using ui::viewer::MeasureCrownWidthClick;
using ui::viewer::MeasureTieAndCpClick;
using ui::viewer::ObservationClick;
using ui::viewer::ZoomClick;

// Decides what a press on tile i does: the switches describe the tile and the checked items,
// DispatchClick turns them with the button and shift into one action, and the matching function
// carries it out. Tiles without an image are ignored, which also keeps slot within the image
// records.
void Form1::Picture1_MouseDown(int i, int button, int shift, double x, double y) {
  if (i < 0 || i >= std::min<int>(session_.images.ImageCount, kMaxViews)) return;
  const auto slot = static_cast<std::size_t>(i);
  // Sets the tile's line width back to 1 before the action, so what it draws does not inherit a
  // width left by earlier drawing.
  DrawOnTiles({overlay::DrawOp::Width(i, 1)});

  viewer::ClickSwitches switches;
  switches.correlation_tile = session_.view.ImageKind[slot] == photogrammetry::kCorrelationImageKind;
  switches.measure_tie_and_cp = ItemChecked("Measure_Tie_and_CP");
  switches.draw_polygon = ItemChecked("Draw_Polygon");
  switches.measure_distances = MeasureDistancesCheckBox->checkState() == Qt::Checked;
  const viewer::ClickAction action = viewer::DispatchClick(switches, button, shift);

  // There is no default, so a new ClickAction does nothing here until it gets its own case.
  switch (action) {
    case viewer::ClickAction::Nothing:
      return;
    case viewer::ClickAction::TieAndCp:
      return MeasureTieAndCpClick(*this, i, button, shift, x, y);
    case viewer::ClickAction::Polygon:
      return DrawPolygonClick(*this, i, button, shift, x, y);
    case viewer::ClickAction::CrownWidth:
      return MeasureCrownWidthClick(*this, i, button, shift, x, y);
    case viewer::ClickAction::ZoomIn:
    case viewer::ClickAction::ZoomOut:
    case viewer::ClickAction::Pan:
      return ZoomClick(*this, i, action, x, y);
    case viewer::ClickAction::Observation:
      return ObservationClick(*this, i, x, y);
  }
}

// Shows the read-out for the pointer's position in the tile's label. A tile whose ZoomX is 0 is
// passed over entirely: it gets no pointer, no read-out and no hint.
void Form1::Picture1_MouseMove(int i, int, int, double x, double y) {
  if (i < 0 || i >= kMaxViews) return;
  const auto slot = static_cast<std::size_t>(i);
  const viewer::View& view = session_.view;
  const overlay::TileRecord& tile = view.TileRecords[slot];
  if (tile.ZoomX == 0.0) return;
  // The tile's pointer, set at its first hover (the cursor file read once).
  if (!Picture1[i]->testAttribute(Qt::WA_SetCursor)) {
    if (!cross_cursor_) cross_cursor_ = ProgramCursor(kCrossCursorFile);
    Picture1[i]->setCursor(*cross_cursor_);
  }
  const bool correlation = view.ImageKind[slot] == photogrammetry::kCorrelationImageKind;
  const std::optional<std::string> readout = viewer::HoverReadout(
      tile, correlation ? view.SavedTileRecords[slot] : tile,
      correlation ? view.SavedImageRecords[slot] : session_.images.ImageRecords[slot], x, y);
  // Without a read-out the label keeps its former text, while the hint below is still shown.
  if (readout) Label1[i]->setText(Text(*readout));
  Label3->setText(Text(viewer::kZoomHint));
}

void Form1::Epipolar_line_Click() { DrawEpipolarLine(); }

// Draws the epipolar line for the observation in the last image clicked. ComputeEpipolarLine works
// from the box texts, the rotations and the solution, and EpipolarLineOps turns its result into
// drawing steps, with the saved records at hand for correlation tiles. Both the menu command and
// ObservationClick come through here.
void Form1::DrawEpipolarLine() {
  const photogrammetry::ImageSet& set = session_.images;
  const viewer::View& view = session_.view;
  // The lower bound matters because the count is cast to an unsigned size next: -1 would become an
  // enormous span length.
  const int count = std::clamp<int>(set.ImageCount, 0, kMaxViews);
  const auto tiles = static_cast<std::size_t>(count);
  const int k = view.LastImageClicked;
  std::string x_text;
  std::string y_text;
  // The last image clicked may lie outside the present views. The test keeps Text1 from being
  // indexed out of range, and both texts then stay empty; for k = 2 boxes 4 and 5 are read.
  if (k >= 0 && k < count) {
    x_text = Text1[2 * k]->text().toStdString();
    y_text = Text1[2 * k + 1]->text().toStdString();
  }
  photogrammetry::EpipolarInput input;
  input.images = std::span(set.ImageRecords.data(), tiles);
  input.rotations = std::span(set.RotationMatrices.data(), tiles);
  input.last_image_clicked = k;
  input.x_text = x_text;
  input.y_text = y_text;
  input.solution_valid = session_.solution.SolutionValid;
  input.solution_z = session_.solution.SolutionXYZ.Z;
  input.depth = session_.options.EpipolarDepth;
  const photogrammetry::EpipolarLine line = photogrammetry::ComputeEpipolarLine(input);
  // An empty status leaves the label as it is, so an earlier message is not wiped.
  if (!line.status_text.empty()) Label10->setText(Text(line.status_text));

  viewer::EpipolarTiles shown;
  // Only the kinds are cut to the number of views, and to their own array's size if that is
  // smaller; the other arrays are passed whole.
  shown.kinds = std::span(view.ImageKind.data(), std::min(tiles, view.ImageKind.size()));
  shown.tiles = view.TileRecords;
  shown.images = set.ImageRecords;
  shown.saved_tiles = view.SavedTileRecords;
  shown.saved_images = view.SavedImageRecords;
  DrawOnTiles(viewer::EpipolarLineOps(line, shown));
}

}  // namespace quorv::shell
