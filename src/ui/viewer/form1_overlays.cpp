// The overlays drawn from files (line segments, the circular plot, crown dots, tie points, the
// ground polygon of the Vector box) and the field-plot commands.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "common/errors.h"
#include "common/file_reading.h"
#include "common/file_writing.h"
#include "common/list_file.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"
#include "viewer/click_modes.h"
#include "viewer/field_plot.h"
#include "viewer/overlay_plots.h"

namespace quorv::ui::viewer {
namespace {

// Title of every open dialog in these commands, including those that read tree data, so a new
// wording would show in all of them.
constexpr const char* kPlotBorderTitle = "File which has Plot-Border data!";
constexpr const char* kTextFilesFilter = "3D-data files (*.txt)|*.txt";
constexpr const char* kBinaryTitle = "File to be outputted in Binary";
constexpr const char* kBinaryFilter = "Tree data files (*.bin)|*.bin";
// Plot_Field_Plot_Data_Click writes its export lines here without asking for a name.
constexpr const char* kFieldPlotExportFile = "c:\\data\\Durividuvi.txt";

// Runs `read` on the file; an unreadable or malformed file is reported and gives no value.
template <typename Read>
auto ReadOrReport(common::UiServices& ui, Read read) -> std::optional<decltype(read())> {
  // Only InputError is turned into a message; any other exception passes on to the caller. The
  // result type follows from what the reader returns, so one helper serves each of the file
  // formats.
  try {
    return read();
  } catch (const common::InputError& error) {
    ui.Message(error.what());
    return std::nullopt;
  }
}

// The elevation model's height at X, Y (-99 without a model) as a lookup.
std::function<double(double, double)> TerrainLookup(const session::Session& session) {
  // The lookup refers to the session and does not copy it, so it must be used while the session
  // lives. Heights are fetched at each call from the model loaded at that time.
  return [&session](double X, double Y) {
    return quorv::heightmodels::GetRasterDemZ(session.height_models, X, Y);
  };
}

// Compares the files themselves and not their names, so two spellings of one path count as the
// same. A path that does not exist yet gives false, which lets a new output file through.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace
}  // namespace quorv::ui::viewer

namespace quorv::shell {

using ui::viewer::kBinaryFilter;
using ui::viewer::kBinaryTitle;
using ui::viewer::kFieldPlotExportFile;
using ui::viewer::kPlotBorderTitle;
using ui::viewer::kTextFilesFilter;
using ui::viewer::ReadOrReport;
using ui::viewer::SameFile;
using ui::viewer::TerrainLookup;

void Form1::Plot_3D_line_segments_Click() {
  const std::optional<std::filesystem::path> file = ui_.OpenFile(kPlotBorderTitle, kTextFilesFilter);
  // A cancelled dialog ends the command with nothing drawn.
  if (!file) return;
  // Reading and parsing sit in the same call, so an InputError from either one is reported and
  // stops the command.
  const auto segments = ReadOrReport(
      ui_, [&] { return viewer::ParseLineSegmentFile(common::ReadTextFile(*file), file->string()); });
  if (!segments) return;
  DrawOnTiles(viewer::LineSegmentOps(*segments, session_.images, session_.view.TileRecords));
}

// Needs no file: the centre and the height come from the plot location in the session, and the
// terrain lookup supplies ground heights for the circle.
void Form1::Plot_Circular_Plot_Click() {
  const photogrammetry::PlotLocationRecord& plot = session_.solution.PlotLocation;
  DrawOnTiles(viewer::CircularPlotOps(plot.PlotX, plot.PlotY, plot.PlotHeight, TerrainLookup(session_),
                                      session_.images, session_.view.TileRecords));
}

void Form1::Plot_Crown_polygons_Click() {
  const std::string path(viewer::kRegressionResultsFile);
  const common::ProgramFileText text = common::ReadProgramFile(path);
  // ReadProgramFile tells of a failure by leaving out the content, while the parser throws. That
  // is why the two steps are checked in different ways.
  if (!text.content) {
    ui_.Message(path + ": " + text.problem);
    return;
  }
  const auto dots = ReadOrReport(ui_, [&] { return viewer::ParseRegressionResults(*text.content, path); });
  if (!dots) return;
  DrawOnTiles(
      viewer::CrownDotOps(*dots, TerrainLookup(session_), session_.images, session_.view.TileRecords));
}

void Form1::Plot_Tie_Points_Click() {
  const common::ListFile<viewer::TiePoint> list = viewer::ReadTiePoints(viewer::kImageObservationFile);
  // The readable points are drawn before the report is made, so a report about the list does not
  // hold them back.
  DrawOnTiles(viewer::TiePointOps(list.rows, session_.images, session_.view.TileRecords));
  const std::string report = viewer::TiePointReadReport(list, viewer::kImageObservationFile);
  if (!report.empty()) Label10->setText(Text(report));
}

// The Vector box acts on two menu items at once. VectorBoxClick takes their present ticks and
// returns the new ones, together with whether the polygon is to be drawn.
void Form1::Check3_Click() {
  const viewer::VectorBoxOutcome outcome =
      viewer::VectorBoxClick(ItemChecked("Draw_Polygon"), ItemChecked("Draw_XYZ_Polygon"));
  // Both items are set before the test on drawing, so they change even when no polygon follows or
  // its file cannot be read.
  if (QAction* item = MenuAction("Draw_Polygon")) item->setChecked(outcome.draw_polygon);
  if (QAction* item = MenuAction("Draw_XYZ_Polygon")) item->setChecked(outcome.draw_xyz_polygon);
  if (!outcome.draw) return;
  const std::string path(viewer::kGroundPolygonFile);
  const common::ProgramFileText text = common::ReadProgramFile(path);
  if (!text.content) {
    Label10->setText(Text("No ground polygon drawn: " + path + ": " + text.problem));
    return;
  }
  std::vector<photogrammetry::XyzRecord> vertices;
  // Caught here and not through ReadOrReport, because this command speaks through the status label
  // and not through a message box.
  try {
    vertices = viewer::ParseGroundPolygon(*text.content, path);
  } catch (const common::InputError& error) {
    Label10->setText(Text(std::string("No ground polygon drawn: ") + error.what()));
    return;
  }
  // A file can parse without error and still hold no vertex; the user is told, as there is nothing
  // to draw.
  if (vertices.empty()) {
    Label10->setText(Text("No ground polygon drawn: " + path + " holds no vertex"));
    return;
  }
  DrawOnTiles(viewer::GroundPolygonOps(vertices, session_.images, session_.view.TileRecords));
}

void Form1::Plot_Field_Plot_Data_Click() {
  const photogrammetry::XyzRecord& solution = session_.solution.SolutionXYZ;
  // The grid around the solution point is drawn before the file is asked for. It stays on the
  // tiles if the dialog is cancelled or the file proves malformed.
  DrawOnTiles(viewer::GroundGridOps(solution.X, solution.Y, TerrainLookup(session_), session_.images,
                                    session_.view.TileRecords));
  const std::optional<std::filesystem::path> file = ui_.OpenFile(kPlotBorderTitle, kTextFilesFilter);
  if (!file) return;
  const auto plot = ReadOrReport(ui_, [&] { return viewer::ReadFieldPlotTreeFile(*file); });
  if (!plot) return;
  const viewer::FieldPlotDisplay display = viewer::FieldPlotTreeOps(
      *plot, TerrainLookup(session_), session_.options.TreeHeightLimit, session_.options.IncludeTreeNumbers,
      session_.images, session_.view.TileRecords);
  // A returned value stands for a failed write, so the negation gives success. The result is only
  // noted here: the trees are drawn first and a failure is told afterwards.
  const bool written = !common::WriteProgramLines(kFieldPlotExportFile, display.export_lines);
  DrawOnTiles(display.ops);
  if (!written) ui_.Message(std::string("Cannot write ") + kFieldPlotExportFile);
  ui_.Message(display.statistics.Message());
}

// Draws from the chosen file alone; unlike the field-plot command it writes no export and shows no
// statistics.
void Form1::Plot_Field_measured_tree_data_Click() {
  const std::optional<std::filesystem::path> file = ui_.OpenFile(kPlotBorderTitle, kTextFilesFilter);
  if (!file) return;
  const auto trees = ReadOrReport(ui_, [&] { return viewer::ReadMeasuredTreeFile(*file); });
  if (!trees) return;
  DrawOnTiles(
      viewer::MeasuredTreeOps(*trees, TerrainLookup(session_), session_.images, session_.view.TileRecords));
}

void Form1::ConvertFieldDataToBinary_Click() {
  const std::optional<std::filesystem::path> input = ui_.OpenFile(kPlotBorderTitle, kTextFilesFilter);
  if (!input) return;
  // The input is read and parsed before an output name is asked for, so a malformed file ends the
  // command early.
  const auto plot = ReadOrReport(ui_, [&] { return viewer::ReadFieldPlotTreeFile(*input); });
  if (!plot) return;
  const std::optional<std::filesystem::path> output = ui_.SaveFile(kBinaryTitle, kBinaryFilter);
  if (!output) return;
  // Has to come before the question about replacing: a yes there would overwrite the very text
  // file the data come from.
  if (SameFile(*input, *output)) {
    ui_.Message("The binary file cannot replace the field-plot file it is made from: " + output->string());
    return;
  }
  std::error_code error;
  // The question is put only when the output exists. If its existence cannot be determined, exists
  // returns false and the write below brings out the trouble.
  if (std::filesystem::exists(*output, error) &&
      ui_.Message("Replace " + output->string() + "?", common::kDefaultTitle,
                  common::MessageButtons::YesNo) != common::MessageAnswer::Yes) {
    return;
  }
  viewer::BinaryTreeData binary;
  // The plot's transform is stored beside the records, which get their terrain heights from the
  // lookup at this moment.
  binary.transform = plot->transform;
  binary.records = viewer::MakeFieldTreeRecords(*plot, TerrainLookup(session_));
  if (!viewer::WriteBinaryTreeFile(*output, binary)) {
    ui_.Message("Cannot write " + output->string());
    return;
  }
  ui_.Message(viewer::TreeCountMessage(binary.records.size()));
}

}  // namespace quorv::shell
