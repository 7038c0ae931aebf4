// Setting the 3D solution without an intersection: reset, from a file, by query, to a plot
// location, to the stereo cursor, and by single-photo intersection.
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "common/errors.h"
#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/solution_setters.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"

namespace quorv::ui::photogrammetry {
namespace {

using quorv::photogrammetry::XyzRecord;

// Makes `point` the valid 3D solution and fills the point record from it.
void AcceptSetSolution(session::Session& s, const XyzRecord& point) {
  // The solution is marked valid together with the new point, so callers can centre the views
  // right after this. The point record also gets the raster ground height at the point's X and Y,
  // narrowed to float.
  s.solution.SolutionXYZ = point;
  s.solution.SolutionValid = true;
  quorv::photogrammetry::UpdatePointRecord(
      s.records.PointData, s.records.MeasurementNumber, point,
      static_cast<float>(quorv::heightmodels::GetRasterDemZ(s.height_models, point.X, point.Y)));
}

}  // namespace
}  // namespace quorv::ui::photogrammetry

namespace quorv::shell {

using photogrammetry::SolutionLabelFormat;
using photogrammetry::XyzRecord;
using ui::photogrammetry::AcceptSetSolution;

void Form1::ShowSolutionLabels(const std::array<std::string, 3>& captions) {
  // Caption k goes to Label4[k], in the order X, Y, Z.
  for (std::size_t k = 0; k < captions.size(); ++k) Label4[k]->setText(Text(captions[k]));
}

void Form1::Reset_Point_Solution_Click() {
  session::Session& s = session_;
  // The position is derived from the image set, and its height from the raster model at that X and
  // Y, so the reset point lies on the terrain surface.
  const photogrammetry::XyRecord position = photogrammetry::ResetPosition(s.images);
  // The point is shown but not valid: commands that need a solution, such as the sun ray, refuse
  // until one is set.
  s.solution.SolutionValid = false;
  s.solution.SolutionXYZ = {position.X, position.Y,
                            heightmodels::GetRasterDemZ(s.height_models, position.X, position.Y)};
  ShowSolutionLabels(photogrammetry::SolutionLabels(s.solution.SolutionXYZ, SolutionLabelFormat::Hundredths));
}

void Form1::Set_3D_Sol_File_Click() {
  const std::optional<std::filesystem::path> file = ui_.OpenFile(
      photogrammetry::kSolutionFileTitle, photogrammetry::kSolutionFileFilter, common::DialogStartFolder());
  if (!file) return;
  photogrammetry::SolutionPoint read;
  try {
    // The result is only used after the try, so a file that cannot be converted leaves the session
    // and the labels unchanged.
    read = photogrammetry::ReadSolutionPointFile(*file);
  } catch (const common::InputError& error) {
    ui_.Message(std::string(photogrammetry::kCannotConvertMessage) + "\n\n" + error.what());
    return;
  }
  session::Session& s = session_;
  // The file's id goes both to the first crown-width entry and to the point record, so later
  // records carry the same number as the point.
  s.modes.crown_widths.CrownWidths[0].Id = read.id;
  s.records.PointData.FreeInteger = read.id;
  AcceptSetSolution(s, read.point);
  Label10->setText(Text(photogrammetry::kSolutionSetStatus));
  ShowSolutionLabels(photogrammetry::SolutionLabels(read.point, SolutionLabelFormat::General));
  // Comes after AcceptSetSolution, since the views are to move to the new point.
  Center_to_xyz_Click();
}

void Form1::Set_3D_solution_Click() {
  XyzRecord typed;
  // Lets one loop fill X, Y and Z: box 0 writes typed.X, box 1 typed.Y and box 2 typed.Z. The
  // order of kSolutionQueryBoxes must therefore match.
  double* targets[3] = {&typed.X, &typed.Y, &typed.Z};
  for (std::size_t k = 0; k < photogrammetry::kSolutionQueryBoxes.size(); ++k) {
    const photogrammetry::SolutionQueryBox& box = photogrammetry::kSolutionQueryBoxes[k];
    const std::optional<double> value = photogrammetry::ParseSolutionAnswer(
        ui_.Input(box.prompt, photogrammetry::kSolutionQueryTitle, box.default_text));
    // One answer that gives no number ends the whole query. The values typed so far sit in the
    // local record only, so the session keeps its old solution.
    if (!value) {
      ui_.Message(photogrammetry::kCannotConvertMessage);
      return;
    }
    *targets[k] = *value;
  }
  AcceptSetSolution(session_, typed);
  Label10->setText(Text(photogrammetry::kSolutionSetStatus));
  ShowSolutionLabels(photogrammetry::SolutionLabels(typed, SolutionLabelFormat::General));
}

void Form1::Set_3D_solution_to_a_new_plot_location_Click() {
  const std::optional<std::filesystem::path> file = ui_.OpenFile(
      photogrammetry::kSolutionFileTitle, photogrammetry::kSolutionFileFilter, common::DialogStartFolder());
  if (!file) return;
  photogrammetry::PlotLocationFile read;
  try {
    read = photogrammetry::ReadPlotLocationFile(*file);
  } catch (const common::InputError& error) {
    ui_.Message(std::string(photogrammetry::kPlotLocationFailedMessage) + error.what());
    return;
  }
  session::Session& s = session_;
  s.solution.PlotNumber = read.PlotNumber;
  // X, Y and plot height come from the file, while the ground height is looked up in the raster
  // model at that X and Y. The record must be complete before PlotLocationSolution derives the
  // point from it.
  s.solution.PlotLocation = {read.PlotX, read.PlotY,
                             heightmodels::GetRasterDemZ(s.height_models, read.PlotX, read.PlotY),
                             read.PlotHeight};
  s.solution.SolutionXYZ = photogrammetry::PlotLocationSolution(s.solution.PlotLocation);
  ShowSolutionLabels(photogrammetry::SolutionLabels(s.solution.SolutionXYZ, SolutionLabelFormat::General));
  Center_to_xyz_Click();
}

void Form1::Set_3D_solution_To_Stereo_Sol_Click() {
  const products::Stereo& stereo = session_.stereo;
  // The stereo cursor is used only while a pair is open; otherwise the solution stays as it was.
  if (!stereo.PairOpen) {
    ui_.Message(photogrammetry::kStereoCursorMissingMessage);
    return;
  }
  AcceptSetSolution(session_, stereo.StereoCursorXYZ);
  Label10->setText(Text(photogrammetry::kSolutionSetStatus));
  ShowSolutionLabels(photogrammetry::SolutionLabels(stereo.StereoCursorXYZ, SolutionLabelFormat::General));
}

void Form1::Single_Photo_intersection_Click() {
  const session::Session& s = session_;
  // The image is the one last clicked, so the user picks it by clicking in its tile before calling
  // the command.
  const int i = s.view.LastImageClicked;
  const std::optional<std::string> answer =
      ui_.Input(photogrammetry::SinglePhotoPrompt(i), common::kDefaultTitle);
  std::optional<XyzRecord> point;
  // The index is checked before it reaches the box arrays: image 2 reads Text1[4] and Text1[5]. An
  // index outside the tiles leaves the point empty and ends in the same message as a failed
  // computation.
  if (i >= 0 && i < kMaxViews) {
    point = photogrammetry::SinglePhotoPoint(s.images, i, answer, Text1[2 * i]->text().toStdString(),
                                             Text1[2 * i + 1]->text().toStdString());
  }
  if (!point) {
    ui_.Message(photogrammetry::kSinglePhotoFailedMessage);
    return;
  }
  // Reached only with a computed point, so a failure leaves the earlier solution and its validity
  // alone.
  AcceptSetSolution(session_, *point);
  ShowSolutionLabels(photogrammetry::SolutionLabels(*point, SolutionLabelFormat::Hundredths));
}

}  // namespace quorv::shell
