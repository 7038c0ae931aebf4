// The raster height models of the main window: loading the DEM and the CHM, and their
// height queries at the 3D solution.
#include <QFont>
#include <QLabel>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/errors.h"
#include "common/paths.h"
#include "heightmodels/height_queries.h"
#include "heightmodels/raster_model.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"

namespace quorv::ui::heightmodels {
namespace {

// Runs the raster DEM and CHM commands and also connects the TIN commands, whose handlers are in
// form1_tin.cpp. A load asks for a header file, reads the model and only then installs it in
// session_.height_models, so a refused file leaves the earlier model in place. The two queries
// take that state and the 3D solution, write their text to Label10 and draw their marks through
// DrawOnTiles. Without a valid solution they return and change nothing.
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

}  // namespace
}  // namespace quorv::ui::heightmodels

namespace quorv::shell {

using ui::heightmodels::kChmNotRead;
using ui::heightmodels::kChmRead;
using ui::heightmodels::kDemNotRead;
using ui::heightmodels::kDemRead;
using ui::heightmodels::kLoadFailed;
using ui::heightmodels::kModelDialogFilter;
using ui::heightmodels::kModelDialogTitle;
using ui::heightmodels::kOffsetDefault;
using ui::heightmodels::kOffsetNotANumber;
using ui::heightmodels::kOffsetPrompt;
using ui::heightmodels::kOffsetTitle;

// The method pointers are checked by the compiler, but the command names are plain text, so a
// renamed command has to be changed here by hand as well.
void Form1::ConnectHeightModelHandlers() {
  Connect("Add_height_Model", &Form1::Add_height_Model_Click);
  Connect("Add_Raster_CHM", &Form1::Add_Raster_CHM_Click);
  Connect("Get_elevation", &Form1::Get_elevation_Click);
  Connect("Get_Raster_CHM_Elevation", &Form1::Get_Raster_CHM_Elevation_Click);
  Connect("Add_Tin", &Form1::Add_Tin_Click);
  Connect("Add_Tin_CHM", &Form1::Add_Tin_CHM_Click);
  Connect("Get_TIN_elevation", &Form1::Get_TIN_elevation_Click);
  Connect("Get_TIN_DTM_Opt", &Form1::Get_TIN_DTM_Opt_Click);
  Connect("Get_TIN_CHM_Elev", &Form1::Get_TIN_CHM_Elev_Click);
  Connect("Get_Raster_and_TIN_Residuals", &Form1::Get_Raster_and_TIN_Residuals_Click);
  Connect("Get_TIN_for_Points", &Form1::Get_TIN_for_Points_Click);
  Connect("Test_DEM", &Form1::Test_DEM_Click);
  Connect("Create_raster_CHM_from_TIN_CHM", &Form1::Create_raster_CHM_from_TIN_CHM_Click);
  Connect("Create_raster_DEM_from_TIN_DEM", &Form1::Create_raster_DEM_from_TIN_DEM_Click);
  Connect("TIN2RASTER_Fast", &Form1::TIN2RASTER_Fast_Click);
}

// ---- Loading ----

void Form1::Add_height_Model_Click() {
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(kModelDialogTitle, kModelDialogFilter, common::DialogStartFolder());
  if (!file) return;
  // The header first, then the question, then the grid: the slot changes only when all of
  // them succeeded. A failure is shown once the wait cursor is gone.
  std::optional<std::string> failure;
  std::optional<heightmodels::RasterModel> model;
  {
    LongWork work(runner_);
    LetPaintsThrough();
    try {
      // Just the header is read at this point and the grid is left empty, so an unreadable header
      // is refused before the user is asked for an offset.
      model = heightmodels::RasterModel{heightmodels::ReadRasterHeader(*file), {}};
    } catch (const common::InputError& error) {
      failure = error.what();
    }
  }
  if (model) {
    const std::optional<std::string> answer = ui_.Input(kOffsetPrompt, kOffsetTitle, kOffsetDefault);
    // A cancelled box gives no answer and ends like text that does not parse: offset is empty and
    // the load is refused with kOffsetNotANumber.
    const std::optional<float> offset = answer ? heightmodels::ParseHeightOffset(*answer) : std::nullopt;
    if (offset) {
      LongWork work(runner_);
      try {
        model = heightmodels::ReadRasterModel(model->header, *file, *offset);
      } catch (const common::InputError& error) {
        failure = error.what();
      }
    } else {
      failure = kOffsetNotANumber;
    }
  }
  // The test is on failure, not on model: after a failed grid read model still has a value, the
  // header with an empty grid, and that must not reach InstallRasterDem.
  if (failure) {
    ui_.Message(std::string(kLoadFailed) + "\n\n" + *failure);
    Label10->setText(kDemNotRead);
    return;
  }
  heightmodels::InstallRasterDem(session_.height_models, std::move(*model));
  Label10->setText(kDemRead);
}

void Form1::Add_Raster_CHM_Click() {
  const std::optional<std::filesystem::path> file =
      ui_.OpenFile(kModelDialogTitle, kModelDialogFilter, common::DialogStartFolder());
  if (!file) return;
  std::optional<std::string> failure;
  {
    LongWork work(runner_);
    std::error_code ec;
    // The error_code overload reports a file system error as false instead of throwing; the window
    // title then stays as it was.
    if (std::filesystem::is_regular_file(*file, ec)) setWindowTitle(Text(file->string()));
    LetPaintsThrough();
    try {
      // The read is an argument of the install, so it finishes first and a throw leaves the slot
      // untouched. No question is asked here: the last argument is 0.0f where the DEM load passes
      // the typed offset.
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
  const session::Session& s = session_;
  if (!s.solution.SolutionValid) return;
  const heightmodels::HeightQueryResult result =
      heightmodels::RasterDemHeightQuery(s.height_models, s.solution.SolutionXYZ);

  // The label's font is copied, changed and set back. Nothing here restores it, so Label10 stays
  // bold at 10 points for later texts whose handlers leave the font alone.
  QFont font = Label10->font();
  font.setPointSizeF(10.0);
  font.setBold(true);
  Label10->setFont(font);
  std::string label = result.label;
  // The note joins the local copy; result.label itself goes unchanged to HeightQueryOps.
  if (result.staff_capped) label += heightmodels::StaffCappedNote();
  Label10->setText(Text(label));

  DrawOnTiles(heightmodels::HeightQueryOps(result, s.images, s.view.TileRecords));
}

void Form1::Get_Raster_CHM_Elevation_Click() {
  const session::Session& s = session_;
  if (!s.solution.SolutionValid) return;
  const heightmodels::HeightQueryResult result =
      heightmodels::RasterChmHeightQuery(s.height_models, s.solution.SolutionXYZ);
  Label10->setText(Text(result.label));

  DrawOnTiles(heightmodels::HeightQueryOps(result, s.images, s.view.TileRecords));
}

}  // namespace quorv::shell
