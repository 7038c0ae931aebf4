// The raster height models of the main window: loading the DEM and the CHM, and their
// height queries at the 3D solution.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointF>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/errors.h"
#include "common/paths.h"
#include "heightmodels/height_queries.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_model.h"
#include "shell/form1.h"
#include "shell/tile_view.h"
#include "viewer/click_modes.h"

namespace quorv::shell {
namespace {

constexpr const char* kModelDialogTitle = "Header file for a height model";
constexpr const char* kModelDialogFilter = "HDR files (*.hdr)|*.hdr";
constexpr const char* kOffsetPrompt = "What value to add to each cell Z?";
constexpr const char* kOffsetTitle = "Query";
constexpr const char* kOffsetDefault = "0.00";
constexpr const char* kLoadFailed = "An error occurred, resuming";
constexpr const char* kOffsetNotANumber = "The value to add must be a number.";
constexpr const char* kDemRead = " DEM read succesfully";
constexpr const char* kDemNotRead = " DEM read unsuccesfully";
constexpr const char* kChmRead = " Raster CHM read succesfully";
constexpr const char* kChmNotRead = " RASTER CHM read unsuccesfully";

// Red marks the height model's point and green the 3D solution; grey joins them and draws the
// staff.
const QColor kRed(255, 0, 0);
const QColor kGreen(100, 255, 0);
const QColor kGrey(225, 225, 225);

// The tile position of a ground point in view i; no value when the point cannot be projected.
std::optional<QPointF> GroundInTile(const Session& s, int i, const photogrammetry::XyzRecord& point) {
  // View i shows image i, so the same index picks both the image and its tile record.
  const std::optional<photogrammetry::XyRecord> tile =
      viewer::TilePositionOfGround(s.images, s.view.TileRecords, i, point);
  if (!tile) return std::nullopt;
  return QPointF(tile->X, tile->Y);
}

// A square of (2 half + 1) pixels each way around a tile position, drawn with width 1.
void Square(TileView* view, const std::optional<QPointF>& at, int half, const QColor& colour) {
  // Set before the position is checked, so a line drawn next in this view has width 1 even when
  // the square itself is left out.
  view->SetDrawWidth(1);
  if (!at) return;
  // A half of 2 gives 5 x 5 = 25 points, a half of 1 gives 3 x 3 = 9.
  for (int dy = -half; dy <= half; ++dy) {
    for (int dx = -half; dx <= half; ++dx) view->PSet(at->x() - dx, at->y() - dy, colour);
  }
}

// Draws nothing when either end has no tile position, so callers can pass projections on without
// checking them.
void GreyLine(TileView* view, const std::optional<QPointF>& from, const std::optional<QPointF>& to) {
  if (from && to) view->Line(from->x(), from->y(), to->x(), to->y(), kGrey);
}

}  // namespace

void Form1::ConnectHeightModelHandlers() {
  Connect("Add_height_Model", &Form1::Add_height_Model_Click);
  Connect("Add_Raster_CHM", &Form1::Add_Raster_CHM_Click);
  Connect("Get_elevation", &Form1::Get_elevation_Click);
  Connect("Get_Raster_CHM_Elevation", &Form1::Get_Raster_CHM_Elevation_Click);
}

// ---- Loading ----

void Form1::Add_height_Model_Click() {
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(kModelDialogTitle, kModelDialogFilter, common::DialogStartFolder());
  if (!file) return;
  // The header first, then the question, then the grid: the slot changes only when all of
  // them succeeded. A failure is shown once the wait cursor is gone.
  std::optional<std::string> failure;
  // Doubles as the sign that the header was read: it holds the header with an empty grid until the
  // offset is known, and stays empty when the header fails, which skips the question.
  std::optional<heightmodels::RasterModel> model;
  {
    // The inner block ends this wait state before the question is asked; reading the grid starts
    // one of its own.
    LongWork work(*this);
    LetPaintsThrough();
    try {
      model = heightmodels::RasterModel{heightmodels::ReadRasterHeader(*file), {}};
    } catch (const common::InputError& error) {
      failure = error.what();
    }
  }
  if (model) {
    const std::optional<std::string> answer = ui_.Input(kOffsetPrompt, kOffsetTitle, kOffsetDefault);
    // No answer and an answer that is not a number both end without an offset, so both give the
    // same message and leave the DEM slot as it was.
    const std::optional<float> offset = answer ? heightmodels::ParseHeightOffset(*answer) : std::nullopt;
    if (offset) {
      LongWork work(*this);
      try {
        // The header is used by the call before the result replaces the model. If the read throws,
        // the model still has only its header, and the failure set below keeps it from being
        // installed.
        model = heightmodels::ReadRasterModel(model->header, *file, *offset);
      } catch (const common::InputError& error) {
        failure = error.what();
      }
    } else {
      failure = kOffsetNotANumber;
    }
  }
  if (failure) {
    ui_.Message(std::string(kLoadFailed) + "\n\n" + *failure);
    Label10->setText(kDemNotRead);
    return;
  }
  // Reached only without a failure, so the model holds its grid here and can be moved into the
  // session.
  heightmodels::InstallRasterDem(session_.height_models, std::move(*model));
  Label10->setText(kDemRead);
}

// Unlike the DEM load this asks for no offset (0 is passed), so header and grid are read in one
// step under one wait state.
void Form1::Add_Raster_CHM_Click() {
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(kModelDialogTitle, kModelDialogFilter, common::DialogStartFolder());
  if (!file) return;
  std::optional<std::string> failure;
  {
    LongWork work(*this);
    std::error_code ec;
    // The error code overload keeps a file system error from throwing here. The title changes
    // before the read, so it names the file even when the read then fails.
    if (std::filesystem::is_regular_file(*file, ec)) setWindowTitle(QString::fromStdString(file->string()));
    LetPaintsThrough();
    try {
      // The read finishes before the install is called, so an InputError from reading leaves the
      // previous CHM in place.
      heightmodels::InstallRasterChm(session_.height_models, heightmodels::ReadRasterModel(*file, 0.0f));
    } catch (const common::InputError& error) {
      failure = error.what();
    }
  }
  if (failure) {
    ui_.Message(std::string(kLoadFailed) + "\n\n" + *failure);
    Label10->setText(kChmNotRead);
    return;
  }
  Label10->setText(kChmRead);
}

// ---- Queries at the 3D solution ----

void Form1::Get_elevation_Click() {
  const Session& s = session_;
  // Without a valid solution there is no point to query, so the label and the views stay as they
  // are.
  if (!s.solution.SolutionValid) return;
  const heightmodels::HeightQueryResult result =
      heightmodels::RasterDemHeightQuery(s.height_models, s.solution.SolutionXYZ);

  // The font is set on the label itself and not restored, so texts that later handlers put there
  // also appear in bold 10 point.
  QFont font = Label10->font();
  font.setPointSizeF(10.0);
  font.setBold(true);
  Label10->setFont(font);
  std::string label = result.label;
  if (result.staff_capped) label += heightmodels::kStaffCappedNote;
  Label10->setText(QString::fromStdString(label));

  // The clamp keeps i within the tile views when the image count is negative or above kMaxTiles.
  const int count = std::clamp<int>(s.images.ImageCount, 0, kMaxTiles);
  // The solution is marked in all views first, so where the squares overlap the red one drawn
  // later covers the green.
  for (int i = 0; i < count; ++i) Square(Picture1[i], GroundInTile(s, i, result.solution), 2, kGreen);
  for (int i = 0; i < count; ++i) {
    TileView* view = Picture1[i];
    const std::optional<QPointF> ground = GroundInTile(s, i, result.model_point);
    Square(view, ground, 2, kRed);
    GreyLine(view, ground, GroundInTile(s, i, result.solution));
    // The staff is drawn as a chain starting at the model point. A vertex that cannot be projected
    // empties `previous`, so both segments touching it are left out and the chain resumes at the
    // next vertex that can: with B missing from A, B, C, D, only the line to A and C-D appear.
    std::optional<QPointF> previous = ground;
    for (const photogrammetry::XyzRecord& vertex : result.staff) {
      view->SetDrawWidth(1);
      const std::optional<QPointF> next = GroundInTile(s, i, vertex);
      GreyLine(view, previous, next);
      previous = next;
    }
  }
}

// Follows the DEM query with fewer marks: a 3 x 3 red square at the canopy point and a grey line
// to the solution, with no green square, no staff and no change of font.
void Form1::Get_Raster_CHM_Elevation_Click() {
  const Session& s = session_;
  if (!s.solution.SolutionValid) return;
  const heightmodels::HeightQueryResult result =
      heightmodels::RasterChmHeightQuery(s.height_models, s.solution.SolutionXYZ);
  Label10->setText(QString::fromStdString(result.label));

  const int count = std::clamp<int>(s.images.ImageCount, 0, kMaxTiles);
  for (int i = 0; i < count; ++i) {
    TileView* view = Picture1[i];
    const std::optional<QPointF> canopy = GroundInTile(s, i, result.model_point);
    Square(view, canopy, 1, kRed);
    GreyLine(view, canopy, GroundInTile(s, i, result.solution));
  }
}

}  // namespace quorv::shell
