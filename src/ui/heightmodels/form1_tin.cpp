// The TIN height models of the main window: loading the ground and canopy TINs, their queries
// at the 3D solution, the point files run through the ground models, the raster DEM's test plot
// and the rasters made from the TINs.
#include <QLabel>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/progress.h"
#include "common/record_files.h"
#include "common/text_items.h"
#include "heightmodels/dem_test_plot.h"
#include "heightmodels/height_queries.h"
#include "heightmodels/point_heights.h"
#include "heightmodels/tin_model.h"
#include "heightmodels/tin_rasters.h"
#include "overlay/draw_op.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"
#include "ui/shell/ui_text.h"
#include "viewer/jet_color_map.h"

namespace quorv::ui::heightmodels {

using shell::ClosingMessages;
using shell::Form1;
using shell::RunLongCommand;
using shell::Text;

namespace {

// Loads the ground and canopy TINs into the session's tin_models and runs queries, point files and
// rasters on them. Both loads share LoadTinSlot and the three solution queries share
// ShowHeightQuery, so a change there reaches every command of its kind. The raster commands sample
// the TIN inside RunLongCommand, write the cells and return the text to show at the end. A load
// has to come first for these commands to have its TIN to work on.
struct TinFiles {
  std::filesystem::path nodes;
  std::filesystem::path triangles;
};

// The node file, then the triangle file; no value when either dialog is cancelled.
std::optional<TinFiles> AskTinFiles(common::UiServices& ui) {
  std::optional<std::filesystem::path> nodes =
      ui.OpenFile(quorv::heightmodels::kTinNodeDialogTitle, quorv::heightmodels::kTinNodeDialogFilter,
                  common::DialogStartFolder());
  if (!nodes) return std::nullopt;
  std::optional<std::filesystem::path> triangles =
      ui.OpenFile(quorv::heightmodels::kTinTriangleDialogTitle, quorv::heightmodels::kTinTriangleDialogFilter,
                  common::DialogStartFolder());
  // A cancel here drops the node path too: callers get both paths or no value.
  if (!triangles) return std::nullopt;
  return TinFiles{std::move(*nodes), std::move(*triangles)};
}

// The status text and drawing of a height query at the 3D solution.
void ShowHeightQuery(Form1& form, const quorv::heightmodels::HeightQueryResult& result) {
  form.Label10->setText(Text(result.label));
  const session::Session& s = form.session();
  form.DrawOnTiles(quorv::heightmodels::HeightQueryOps(result, s.images, s.view.TileRecords));
}

// The question of the sampled rasters; true on Yes.
bool GoesOn(common::UiServices& ui) {
  return ui.Message(quorv::heightmodels::kSourceCodeQuestion, common::kDefaultTitle,
                    common::MessageButtons::YesNo) == common::MessageAnswer::Yes;
}

// Loads the TIN DEM (`dem`) or the TIN CHM from the two files the dialogs give. Both files are
// read and checked before the slot changes; a refused file is named in the one message, and the
// slot stays as it was.
void LoadTinSlot(Form1& form, bool dem) {
  common::UiServices& ui = form.ui();
  const std::optional<TinFiles> files = AskTinFiles(ui);
  if (!files) return;
  // The lambda holds files, dem and form by reference, so it must have run to its end before
  // LoadTinSlot returns.
  RunLongCommand(form, [&](const common::Progress&) -> ClosingMessages {
    quorv::heightmodels::TinHeightModels& models = form.session().tin_models;
    std::optional<quorv::heightmodels::TinLoadReport> report;
    try {
      // The DEM load is also given a folder, kTriangleBinFolder mapped through MapPath; the CHM
      // load gets just the two files.
      report = dem ? quorv::heightmodels::LoadTinDem(models, files->nodes, files->triangles,
                                                     common::MapPath(quorv::heightmodels::kTriangleBinFolder))
                   : quorv::heightmodels::LoadTinChm(models, files->nodes, files->triangles);
    } catch (const common::InputError& error) {
      // Returning the error text makes it the closing message and skips Label10, which keeps its
      // earlier text.
      return std::string(error.what());
    }
    form.Label10->setText(
        Text(dem ? quorv::heightmodels::kTinDemReadText : quorv::heightmodels::kTinChmReadText));
    return quorv::heightmodels::TinLoadMessage(*report);
  });
}

}  // namespace
}  // namespace quorv::ui::heightmodels

namespace quorv::shell {

using ui::heightmodels::GoesOn;
using ui::heightmodels::LoadTinSlot;
using ui::heightmodels::ShowHeightQuery;

// ---- Loading ----

void Form1::Add_Tin_Click() { LoadTinSlot(*this, true); }

void Form1::Add_Tin_CHM_Click() { LoadTinSlot(*this, false); }

// ---- Queries at the 3D solution ----

void Form1::Get_TIN_elevation_Click() {
  const session::Session& s = session_;
  if (s.solution.SolutionValid)
    ShowHeightQuery(*this, heightmodels::TinDemHeightQuery(s.tin_models, s.solution.SolutionXYZ));
}

// Uses the same TINs and solution as Get_TIN_elevation_Click, but takes the height from
// TinDemBinnedHeightQuery. Both write to Label10, so the later click replaces the earlier text.
void Form1::Get_TIN_DTM_Opt_Click() {
  const session::Session& s = session_;
  if (s.solution.SolutionValid) {
    ShowHeightQuery(*this, heightmodels::TinDemBinnedHeightQuery(s.tin_models, s.solution.SolutionXYZ));
  }
}

void Form1::Get_TIN_CHM_Elev_Click() {
  const session::Session& s = session_;
  if (s.solution.SolutionValid) {
    // The canopy query takes the raster models in height_models besides the TINs, so its result
    // can depend on more than the TIN load.
    ShowHeightQuery(*this,
                    heightmodels::TinChmHeightQuery(s.tin_models, s.height_models, s.solution.SolutionXYZ));
  }
}

// ---- Point files ----

void Form1::Get_Raster_and_TIN_Residuals_Click() {
  // The whole result is built in memory before the output file is touched, so a refused point file
  // leaves the earlier residuals as they were.
  const std::optional<std::filesystem::path> file = ui_.OpenFile(
      heightmodels::kPointFileDialogTitle, heightmodels::kPointFileDialogFilter, common::DialogStartFolder());
  if (!file) return;
  std::vector<heightmodels::XyzRecord> points;
  try {
    points = heightmodels::ReadVectorPointFile(*file);
  } catch (const common::InputError& error) {
    ui_.Message(error.what());
    return;
  }
  const session::Session& s = session_;
  std::string content;
  for (const std::string& line : heightmodels::ResidualLines(points, s.height_models, s.tin_models)) {
    // Line ends are added by hand because the content is handed over as one string. The last line
    // gets one too, and no lines give an empty content.
    content += line + "\r\n";
  }
  const common::PendingFile residuals{heightmodels::kDemTinResidualFile, std::move(content)};
  // A true result means the write failed. The span covers one element, the local residuals, which
  // has to outlive the call.
  if (common::RewriteFiles(std::span<const common::PendingFile>(&residuals, 1))) {
    ui_.Message("Cannot write " + std::string(heightmodels::kDemTinResidualFile));
    return;
  }
  ui_.Message(heightmodels::ResidualMessage(points.size()));
}

// Takes its points from a fixed file instead of a dialog. The heights are computed before the
// loop, which then marks, writes and counts one point at a time so that the screen follows the
// work.
void Form1::Get_TIN_for_Points_Click() {
  std::vector<heightmodels::XyzRecord> points;
  try {
    points = heightmodels::ReadVectorPointFile(common::MapPath(heightmodels::kVectorPointFile));
  } catch (const common::InputError& error) {
    ui_.Message(error.what());
    return;
  }
  const session::Session& s = session_;
  const std::vector<heightmodels::PointHeight> heights = heightmodels::TinPointHeights(points, s.tin_models);
  const std::filesystem::path output = common::MapPath(heightmodels::kVectorHeightFile);
  LongWork work(runner_, false);
  for (std::size_t n = 0; n < heights.size(); ++n) {
    DrawOnTiles(heightmodels::PointHeightMarkOps(heights[n], s.images, s.view.TileRecords));
    LetPaintsThrough();
    // The file is opened in append mode and closed again for each point, so a second run adds its
    // lines below the first. If the write for the third of five points fails, three marks are
    // drawn, Label2 still shows 2 and the loop ends.
    common::TextFileWriter writer(output, common::TextFileWriter::Mode::Append);
    writer.WriteLine(heightmodels::VectorHeightLine(heights[n].point));
    if (!writer.Close()) {
      ui_.Message("Cannot write " + output.string());
      return;
    }
    Label2->setText(Text(std::to_string(n + 1)));
    LetPaintsThrough();
  }
}

// ---- DEM test plot ----

void Form1::Test_DEM_Click() {
  const session::Session& s = session_;
  if (!s.height_models.RasterDemLoaded) {
    ui_.Message(heightmodels::kReadRasterDemFirst);
    return;
  }
  const viewer::JetColorMap ramp = viewer::ReadJetColorMap(common::MapPath(viewer::kJetColorMapFile));
  overlay::DrawOps ops;
  {
    LongWork work(runner_);
    LetPaintsThrough();
    // SolutionValid is passed on instead of being checked here, so the command also runs without a
    // solution; the raster DEM is what it insists on.
    ops = heightmodels::DemTestPlotOps(s.height_models, s.solution.SolutionValid, s.solution.SolutionXYZ,
                                       s.images, s.view.TileRecords, ramp);
    DrawOnTiles(ops);
  }
}

// ---- Rasters from the TINs ----

void Form1::Create_raster_CHM_from_TIN_CHM_Click() {
  if (!GoesOn(ui_)) return;
  const session::Session& s = session_;
  const heightmodels::TinSampleGrid& grid = heightmodels::kTinChmRasterGrid;
  // The caption shows the share of the columns done, in per cent.
  const StepText percent{Shown::kCaption, [](std::int64_t done, std::int64_t total) {
                           // Both counts are cast before the division, since whole numbers would
                           // give 0 until the last column: 50 of 200 columns is 0.25, and times
                           // 100 that is 25.
                           return common::FormatPattern(
                               static_cast<double>(done) / static_cast<double>(total) * 100.0, "0.0 ");
                         }};
  RunLongCommand(*this, LongCommandView().Steps({percent}), [&](const common::Progress& progress) {
    const std::vector<float> cells =
        heightmodels::SampleTinChmRaster(s.tin_models, s.height_models, progress);
    const std::string problem = heightmodels::WriteSampledRaster(grid, cells);
    // An empty problem stands for success, and the text about the written elevations is shown;
    // otherwise the problem itself is the closing message.
    return problem.empty() ? heightmodels::WrittenElevationsText(grid) : problem;
  });
}

void Form1::Create_raster_DEM_from_TIN_DEM_Click() {
  if (!GoesOn(ui_)) return;
  const session::Session& s = session_;
  const heightmodels::TinSampleGrid& grid = heightmodels::kTinDemRasterGrid;
  // The column shows in Label2 and, at the repaint, in the caption.
  const StepText column{Shown::kLabel2, [](std::int64_t done, std::int64_t total) {
                          return "Column " + std::to_string(done) + " of " + std::to_string(total);
                        }};
  const StepText caption{Shown::kCaption,
                         [](std::int64_t done, std::int64_t) { return std::to_string(done); }, true};
  RunLongCommand(*this, LongCommandView().Steps({column, caption}), [&](const common::Progress& progress) {
    // Sampled like the CHM raster, but on kTinDemRasterGrid and from the TINs without the raster
    // models.
    const std::vector<float> cells = heightmodels::SampleTinDemRaster(s.tin_models, progress);
    const std::string problem = heightmodels::WriteSampledRaster(grid, cells);
    return problem.empty() ? heightmodels::WrittenElevationsText(grid) : problem;
  });
}

// Starts at once, without the question that the two sampled rasters ask. Progress passes the
// number of triangles done, so the first one, with done at 1, shows as 0.
void Form1::TIN2RASTER_Fast_Click() {
  const session::Session& s = session_;
  // The caption shows the number of the triangle just done, counted from 0.
  const StepText triangle{Shown::kCaption,
                          [](std::int64_t done, std::int64_t) { return std::to_string(done - 1); }};
  RunLongCommand(*this, LongCommandView().Steps({triangle}), [&](const common::Progress& progress) {
    // calc_.Floor is handed in as a function, so Tin2RasterFast needs no access to the form. No
    // grid constant is passed here, unlike in the two sampled rasters.
    const heightmodels::FastRaster raster = heightmodels::Tin2RasterFast(
        s.tin_models, [&](double v) { return calc_.Floor(v); }, progress);
    const std::string problem = heightmodels::WriteFastRaster(raster);
    return problem.empty() ? heightmodels::FastRasterMessage(raster) : problem;
  });
}

}  // namespace quorv::shell
