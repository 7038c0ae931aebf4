// The point surface-matching commands of the main window: the height of the point observed in
// image 0 (pair) or image 1 (triplet) by matching along its vertical.
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "common/number_format.h"
#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "overlay/draw_op.h"
#include "photogrammetry/solution_setters.h"
#include "session/session.h"
#include "surfacematch/grid_matching.h"
#include "surfacematch/image_polygon.h"
#include "surfacematch/point_commands.h"
#include "surfacematch/vertical_search.h"
#include "ui/shell/form1.h"
#include "ui/shell/seams.h"
#include "viewer/image_store.h"
#include "viewer/jet_color_map.h"

namespace quorv::shell {
namespace {

using surfacematch::GridMode;
using surfacematch::PointMode;

constexpr const char* kPairNeedsImages = "At least 2 images are needed (0 and 1)!";
constexpr const char* kTripletNeedsImages = "At least 3 images are needed (0, 1 and 2)!";
constexpr const char* kNeedSolution = "Need a 3D solution!";
// Window events are let through at most this often during a grid run.
constexpr std::chrono::milliseconds kEventInterval{50};

std::string NoObservationText(int master) {
  return "Image " + common::FormatGeneral(master) +
         " has no observation to match: measure the point in it first.";
}

// The mapped program path, or a refusal naming it.
std::optional<std::filesystem::path> Mapped(std::string_view program_path, std::string& why) {
  std::optional<std::filesystem::path> path = common::TryMapPath(program_path);
  if (!path) why = "Cannot read " + std::string(program_path);
  return path;
}

// The search through a store of the current images and the library.
surfacematch::SearchOutcome SearchSurfacePoint(Form1& form, const surfacematch::SearchParameters& parameters,
                                               double master_x, double master_y) {
  const photogrammetry::ImageSet& images = form.session().images;
  const viewer::ImageStore store(
      std::span(images.ImageRecords.data(), static_cast<std::size_t>(std::max<int>(images.ImageCount, 0))));
  return surfacematch::VerticalLineSearch(images, store, form.calc(), parameters, master_x, master_y);
}

// The pair or triplet command: preconditions, search, files, solution, record, centring, marks.
void MatchSurfacePoint(Form1& form, PointMode mode) {
  session::Session& session = form.session();
  common::UiServices& ui = form.ui();
  // Every precondition is checked before anything changes.
  if (session.images.ImageCount < surfacematch::ImagesNeeded(mode)) {
    ui.Message(mode == PointMode::kPair ? kPairNeedsImages : kTripletNeedsImages);
    return;
  }
  const int master = surfacematch::MasterImage(mode);
  const std::optional<double> x = common::ParseNumber(form.Text1[2 * master]->text().toStdString());
  const std::optional<double> y = common::ParseNumber(form.Text1[2 * master + 1]->text().toStdString());
  if (!x || !y) {
    ui.Message(NoObservationText(master));
    return;
  }
  if (const std::optional<std::string> file = surfacematch::MissingOutputFolder(mode)) {
    ui.Message("The folder of " + *file + " does not exist.");
    return;
  }

  const photogrammetry::Solution& solution = session.solution;
  const surfacematch::SearchParameters parameters =
      surfacematch::PointSearchParameters(mode, solution.SolutionValid, solution.SolutionXYZ.Z);
  surfacematch::SearchOutcome outcome;
  {
    CommandRunner::LongWork work(form.runner());
    outcome = form.seams().surface_search ? form.seams().surface_search(parameters, *x, *y)
                                          : SearchSurfacePoint(form, parameters, *x, *y);
  }
  if (outcome.End == surfacematch::SearchEnd::kNoTexture) return;
  if (outcome.End == surfacematch::SearchEnd::kNoResult) {
    form.Label10->setText(QString::fromStdString("No surface height: " + outcome.Why));
    return;
  }
  const surfacematch::SearchResult& result = outcome.Result;
  const auto dtm_z =
      static_cast<float>(heightmodels::GetRasterDemZ(session.height_models, result.X, result.Y));
  // The files first: a file that cannot be written ends the command before anything changed.
  std::string why;
  if (!surfacematch::WritePointFiles(mode, result, dtm_z, why)) {
    ui.Message(why);
    return;
  }
  session.solution.SolutionXYZ = photogrammetry::XyzRecord{result.X, result.Y, result.Z};
  form.ShowSolutionLabels(photogrammetry::SolutionLabels(session.solution.SolutionXYZ,
                                                         photogrammetry::SolutionLabelFormat::Hundredths));
  surfacematch::FillPointData(session.records.PointData, session.records.MeasurementNumber, result, dtm_z);
  form.Center_to_xyz_Click();
  form.DrawOnTiles(surfacematch::PointMarks(mode, result, dtm_z, session.images, session.view.TileRecords));
}

// A grid command: refusals, the output file, the run with the live stop box, the end texts.
void MatchSurfaceGrid(Form1& form, GridMode mode) {
  session::Session& session = form.session();
  common::UiServices& ui = form.ui();
  CommandRunner& runner = form.runner();
  // Every refusal comes before anything changes.
  const photogrammetry::ImageSet& images = session.images;
  if (images.ImageCount < surfacematch::GridImagesNeeded(mode)) {
    ui.Message(mode == GridMode::kPolygon ? kPairNeedsImages : kTripletNeedsImages);
    return;
  }
  const int master = surfacematch::GridMasterImage(mode);
  const std::optional<double> x = common::ParseNumber(form.Text1[2 * master]->text().toStdString());
  const std::optional<double> y = common::ParseNumber(form.Text1[2 * master + 1]->text().toStdString());
  if (!x || !y) {
    ui.Message(NoObservationText(master));
    return;
  }
  if (!session.solution.SolutionValid) {
    ui.Message(kNeedSolution);
    return;
  }
  const double start_height = session.solution.SolutionXYZ.Z;
  const std::optional<surfacematch::GridGeometry> grid =
      surfacematch::GridGeometryOf(mode, images.ImageRecords[static_cast<std::size_t>(master)], start_height);
  if (!grid) {
    ui.Message("The height of the 3D solution (" + common::FormatGeneral(start_height) + ") gives image " +
               common::FormatGeneral(master) + " no scale: no grid can be laid.");
    return;
  }
  const std::optional<std::filesystem::path> output = surfacematch::GridOutputFile();
  std::error_code ec;
  if (!output || !std::filesystem::is_directory(output->parent_path(), ec)) {
    ui.Message(std::string("The folder of ") + surfacematch::kSurfacePointFile + " does not exist.");
    return;
  }
  std::string why;
  const std::optional<std::filesystem::path> polygon_path = Mapped(surfacematch::kCameraPolygonFile, why);
  if (!polygon_path) {
    ui.Message(why);
    return;
  }
  surfacematch::GridRunInput input;
  input.mode = mode;
  input.polygon = surfacematch::ReadImagePolygon(*polygon_path);  // a refusal names the file
  if (mode == GridMode::kPolygon) {
    const std::optional<std::filesystem::path> ramp_path = Mapped(viewer::kJetColorMapFile, why);
    if (!ramp_path) {
      ui.Message(why);
      return;
    }
    input.ramp = viewer::ReadJetColorMap(*ramp_path);
  }
  viewer::ImageStore store(
      std::span(images.ImageRecords.data(), static_cast<std::size_t>(std::max<int>(images.ImageCount, 0))));
  if (const std::optional<std::string> refusal = surfacematch::GridImageRefusal(mode, store, images)) {
    ui.Message(*refusal);
    return;
  }

  input.start_x = *x;
  input.start_y = *y;
  input.offset_x = session.random.Uniform();
  input.offset_y = session.random.Uniform();
  input.start_height = start_height;
  CommandRunner::LongWork work(runner, true, CommandRunner::Stop::kWatched);
  {
    // The rows the windows take, read ahead for the colour images.
    const std::vector<surfacematch::GridNode> walk = surfacematch::RunWalk(input, *grid);
    if (!surfacematch::PrepareGridStore(mode, images, store, surfacematch::InsideNodes(walk, input.polygon),
                                        start_height, why)) {
      ui.Message(why);
      return;
    }
  }
  // A stop asked for before the run does not stop it.
  form.Check4->setChecked(false);
  if (!surfacematch::StartGridOutput(*output, why)) {
    ui.Message(why);
    return;
  }
  if (mode == GridMode::kTriplet && images.ImageRecords[1].ColourFlag == 1) {
    ui.Message("Read " + common::FormatGeneral(static_cast<double>(store.KeptBytes())) + " bytes");
  }

  auto last_events = std::chrono::steady_clock::now() - kEventInterval;
  surfacematch::GridHooks hooks;
  hooks.stop_requested = [&runner] { return runner.StopRequested(); };
  hooks.node_entered = [&form, master](const std::string& node_x, const std::string& node_y) {
    form.Text1[2 * master]->setText(QString::fromStdString(node_x));
    form.Text1[2 * master + 1]->setText(QString::fromStdString(node_y));
  };
  hooks.let_events_through = [&runner, &last_events] {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_events < kEventInterval) return;
    last_events = now;
    runner.LetPaintsThrough();
  };
  hooks.matched = [&form, &session](const surfacematch::SearchResult& result, float dtm_z) {
    session.solution.SolutionXYZ = photogrammetry::XyzRecord{result.X, result.Y, result.Z};
    form.ShowSolutionLabels(photogrammetry::SolutionLabels(session.solution.SolutionXYZ,
                                                           photogrammetry::SolutionLabelFormat::Hundredths));
    surfacematch::FillPointData(session.records.PointData, session.records.MeasurementNumber, result, dtm_z);
  };
  hooks.draw = [&form](const overlay::DrawOps& ops) { form.DrawOnTiles(ops); };
  const surfacematch::NodeSearch search = form.seams().grid_search
                                              ? form.seams().grid_search
                                              : surfacematch::LibraryNodeSearch(images, store, form.calc());
  const surfacematch::GroundHeight ground = [&session](double X, double Y) {
    return heightmodels::GetRasterDemZ(session.height_models, X, Y);
  };
  const surfacematch::GridRunReport report =
      surfacematch::RunGrid(input, search, ground, images, session.view.TileRecords, *output, hooks);
  if (report.no_result > 0) {
    form.Label10->setText(
        QString::fromStdString("Nodes without a result: " + common::FormatGeneral(report.no_result)));
  }
  if (!report.failure.empty()) {
    ui.Message(report.failure);
    return;
  }
  if (mode == GridMode::kPolygon && !report.stopped) {
    ui.Message("Points with no texture: " + common::FormatGeneral(report.no_texture));
  }
}

}  // namespace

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
