// The surface-matching commands of the main window: the height of the point observed in image 0
// (pair) or image 1 (triplet) by matching along its vertical, and the grids of such searches
// inside the digitised polygon.
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "common/number_format.h"
#include "common/progress.h"
#include "common/refusal.h"
#include "heightmodels/raster_model.h"
#include "overlay/draw_op.h"
#include "photogrammetry/solution_setters.h"
#include "session/session.h"
#include "surfacematch/command_texts.h"
#include "surfacematch/grid_matching.h"
#include "surfacematch/point_commands.h"
#include "surfacematch/vertical_search.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"
#include "ui/shell/seams.h"
#include "ui/shell/ui_text.h"
#include "viewer/image_store.h"

namespace quorv::ui::surfacematch {

using shell::CommandRunner;
using shell::Form1;
using shell::LongCommandView;
using shell::RunLongCommand;
using shell::Text;

namespace {

using quorv::surfacematch::GridMode;
using quorv::surfacematch::PointMode;

using quorv::surfacematch::kPairNeedsImages;
using quorv::surfacematch::kTripletNeedsImages;
using quorv::surfacematch::NoObservationText;

// Window events are let through at most this often during a grid run.
constexpr std::chrono::milliseconds kEventInterval{50};

// The number in an observation box; no value when it holds none.
std::optional<double> BoxNumber(const QLineEdit* box) {
  return common::ParseNumber(box->text().toStdString());
}

// The search through a store of the current images and the library.
quorv::surfacematch::SearchOutcome SearchSurfacePoint(Form1& form,
                                                      const quorv::surfacematch::SearchParameters& parameters,
                                                      double master_x, double master_y) {
  const quorv::photogrammetry::ImageSet& images = form.session().images;
  const quorv::viewer::ImageStore store(
      std::span(images.ImageRecords.data(), static_cast<std::size_t>(std::max<int>(images.ImageCount, 0))));
  return quorv::surfacematch::VerticalLineSearch(images, store, form.calc(), parameters, master_x, master_y);
}

// The pair or triplet command: preconditions, search, files, solution, record, centring, marks.
void MatchSurfacePoint(Form1& form, PointMode mode) {
  session::Session& session = form.session();
  common::UiServices& ui = form.ui();
  // Every precondition is checked before anything changes.
  if (session.images.ImageCount < quorv::surfacematch::ImagesNeeded(mode)) {
    ui.Message(mode == PointMode::kPair ? kPairNeedsImages : kTripletNeedsImages);
    return;
  }
  const int master = quorv::surfacematch::MasterImage(mode);
  const std::optional<double> x = BoxNumber(form.Text1[2 * master]);
  const std::optional<double> y = BoxNumber(form.Text1[2 * master + 1]);
  if (!x || !y) {
    ui.Message(NoObservationText(master));
    return;
  }
  if (const std::optional<common::Refusal> refusal = quorv::surfacematch::EnsureOutputFolders(mode)) {
    ui.Message(refusal->reason);
    return;
  }

  const quorv::photogrammetry::Solution& solution = session.solution;
  const quorv::surfacematch::SearchParameters parameters =
      quorv::surfacematch::PointSearchParameters(mode, solution.SolutionValid, solution.SolutionXYZ.Z);
  quorv::surfacematch::SearchOutcome outcome;
  {
    CommandRunner::LongWork work(form.runner());
    outcome = form.seams().surface_search ? form.seams().surface_search(parameters, *x, *y)
                                          : SearchSurfacePoint(form, parameters, *x, *y);
  }
  if (outcome.End == quorv::surfacematch::SearchEnd::kNoTexture) return;
  if (outcome.End == quorv::surfacematch::SearchEnd::kNoResult) {
    form.Label10->setText(Text("No surface height: " + outcome.Why));
    return;
  }
  const quorv::surfacematch::SearchResult& result = outcome.Result;
  const auto dtm_z =
      static_cast<float>(quorv::heightmodels::GetRasterDemZ(session.height_models, result.X, result.Y));
  // The files first: a file that cannot be written ends the command before anything changed.
  if (const std::optional<common::Refusal> refusal =
          quorv::surfacematch::WritePointFiles(mode, result, dtm_z)) {
    ui.Message(refusal->reason);
    return;
  }
  session.solution.SolutionXYZ = quorv::photogrammetry::XyzRecord{result.X, result.Y, result.Z};
  form.ShowSolutionLabels(quorv::photogrammetry::SolutionLabels(
      session.solution.SolutionXYZ, quorv::photogrammetry::SolutionLabelFormat::Hundredths));
  quorv::surfacematch::FillPointData(session.records.PointData, session.records.MeasurementNumber, result,
                                     dtm_z);
  form.Center_to_xyz_Click();
  form.DrawOnTiles(
      quorv::surfacematch::PointMarks(mode, result, dtm_z, session.images, session.view.TileRecords));
}

// What a grid command starts from: the master's observation boxes and the 3D solution.
quorv::surfacematch::GridRequest GridRequestOf(Form1& form, GridMode mode) {
  const int master = quorv::surfacematch::GridMasterImage(mode);
  const quorv::photogrammetry::Solution& solution = form.session().solution;
  quorv::surfacematch::GridRequest request;
  request.mode = mode;
  request.start_x = BoxNumber(form.Text1[2 * master]);
  request.start_y = BoxNumber(form.Text1[2 * master + 1]);
  request.solution_valid = solution.SolutionValid;
  request.start_height = solution.SolutionXYZ.Z;
  return request;
}

// The window's side of a grid run's nodes: the node in the master's boxes, a matched node as the
// 3D solution and the observation record, the marks on the tiles.
quorv::surfacematch::GridHooks GridWindowHooks(Form1& form, int master) {
  session::Session& session = form.session();
  quorv::surfacematch::GridHooks hooks;
  hooks.node_entered = [&form, master](const std::string& node_x, const std::string& node_y) {
    form.Text1[2 * master]->setText(Text(node_x));
    form.Text1[2 * master + 1]->setText(Text(node_y));
  };
  hooks.matched = [&form, &session](const quorv::surfacematch::SearchResult& result, float dtm_z) {
    session.solution.SolutionXYZ = quorv::photogrammetry::XyzRecord{result.X, result.Y, result.Z};
    form.ShowSolutionLabels(quorv::photogrammetry::SolutionLabels(
        session.solution.SolutionXYZ, quorv::photogrammetry::SolutionLabelFormat::Hundredths));
    quorv::surfacematch::FillPointData(session.records.PointData, session.records.MeasurementNumber, result,
                                       dtm_z);
  };
  hooks.draw = [&form](const overlay::DrawOps& ops) { form.DrawOnTiles(ops); };
  return hooks;
}

// A grid command: the run prepared (or refused), the output started, the run with the live stop
// box, the end texts.
void MatchSurfaceGrid(Form1& form, GridMode mode) {
  session::Session& session = form.session();
  const LongCommandView view = LongCommandView().RepaintEvery(kEventInterval).WatchingStop();
  RunLongCommand(form, view, [&](const common::Progress& progress) -> std::string {
    common::OrRefusal<quorv::surfacematch::GridRun> run =
        quorv::surfacematch::PrepareGridRun(GridRequestOf(form, mode), session.images, session.random);
    if (run) form.Check4->setChecked(false);  // a stop asked for before the run does not stop it
    if (const std::optional<common::Refusal> refusal =
            run ? quorv::surfacematch::StartGridOutput(run->output) : run.refusal()) {
      return refusal->reason;
    }
    if (const std::optional<std::string> notice = quorv::surfacematch::GridReadNotice(*run, session.images)) {
      form.ui().Message(*notice);
    }
    const quorv::surfacematch::NodeSearch search =
        form.seams().grid_search
            ? form.seams().grid_search
            : quorv::surfacematch::LibraryNodeSearch(session.images, run->store, form.calc());
    const quorv::surfacematch::GroundHeight ground = [&session](double X, double Y) {
      return quorv::heightmodels::GetRasterDemZ(session.height_models, X, Y);
    };
    const quorv::surfacematch::GridRunReport report = quorv::surfacematch::RunGrid(
        run->plan, search, ground, session.images, session.view.TileRecords, run->output, progress,
        GridWindowHooks(form, quorv::surfacematch::GridMasterImage(mode)));
    if (report.no_result > 0) {
      form.Label10->setText(Text("Nodes without a result: " + common::FormatGeneral(report.no_result)));
    }
    if (!report.failure.empty()) return report.failure;
    if (mode == GridMode::kPolygon && !report.stopped) {
      return "Points with no texture: " + common::FormatGeneral(report.no_texture);
    }
    return "";
  });
}

}  // namespace
}  // namespace quorv::ui::surfacematch

namespace quorv::shell {

using surfacematch::GridMode;
using surfacematch::PointMode;
using ui::surfacematch::MatchSurfaceGrid;
using ui::surfacematch::MatchSurfacePoint;

void Form1::ConnectSurfaceMatchHandlers() {
  Connect("Get_Surface_Height", &Form1::Get_Surface_Height_Click);
  Connect("Get_surface_single_point_triplet", &Form1::Get_surface_single_point_triplet_Click);
  Connect("Get_Surface_Height_InCdll", &Form1::Get_Surface_Height_InCdll_Click);
  Connect("Triplet_Matching", &Form1::Triplet_Matching_Click);
}

void Form1::Get_Surface_Height_Click() { MatchSurfacePoint(*this, PointMode::kPair); }

void Form1::Get_surface_single_point_triplet_Click() { MatchSurfacePoint(*this, PointMode::kTriplet); }

void Form1::Get_Surface_Height_InCdll_Click() { MatchSurfaceGrid(*this, GridMode::kPolygon); }

void Form1::Triplet_Matching_Click() { MatchSurfaceGrid(*this, GridMode::kTriplet); }

}  // namespace quorv::shell
