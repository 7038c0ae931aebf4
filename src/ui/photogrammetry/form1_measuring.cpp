// Measuring a point: the space intersection of the observations and the point dialog.
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "heightmodels/raster_model.h"
#include "photogrammetry/intersection.h"
#include "session/session.h"
#include "ui/photogrammetry/form3.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"
#include "ui/treematch/tree_top_matching.h"
#include "viewer/click_modes.h"
#include "viewer/tile_marks.h"

namespace quorv::shell {

using ui::photogrammetry::Form3;
using ui::treematch::MatchScaledTemplatesInImage;

// Turns the ticked image observations into a 3D point and hands the result to the display, the
// point record and the save dialog. Point_Intersection_Click gathers box texts and camera data,
// calls Intersect and then follows the report: a refused result may still update parts of the
// solution, while an accepted one is stored, marked in the tiles and used for template matching.
// Save_measured_point_Click opens the dialog, whose Saved signal leads to PointSaved. The session
// carries the point from one step to the next.
void Form1::Point_Intersection_Click() {
  session::Session& s = session_;
  const photogrammetry::ImageSet& set = s.images;
  const auto image_count =
      static_cast<std::size_t>(std::clamp<int>(set.ImageCount, 0, photogrammetry::kImageEntries));
  const std::size_t tiles = std::min<std::size_t>(image_count, kMaxViews);

  std::array<photogrammetry::IntersectionObservation, kMaxViews> observations;
  for (std::size_t i = 0; i < tiles; ++i) {
    // Only a box ticked with value 1 takes part; a grayed one does not.
    observations[i].ticked = Check1[i]->checkState() == Qt::Checked;
    observations[i].x_text = Text1[2 * i]->text().toStdString();
    observations[i].y_text = Text1[2 * i + 1]->text().toStdString();
  }
  photogrammetry::IntersectionInput input;
  // The spans copy nothing: they view the session's arrays and the local observations, which must
  // outlive the call to Intersect. Images run to image_count, but observations only to the number
  // of tiles.
  input.images = std::span(set.ImageRecords.data(), image_count);
  input.rotations = std::span(set.RotationMatrices.data(), image_count);
  input.observations = std::span(observations.data(), tiles);
  input.solution = s.solution.SolutionXYZ;
  input.initial_approx = s.solution.InitialApproxXYZ;
  const photogrammetry::IntersectionResult result = photogrammetry::Intersect(input, s.options);
  const photogrammetry::IntersectionReport& report = result.report;

  const auto show_labels = [this, &report] {
    if (report.solution_labels) ShowSolutionLabels(*report.solution_labels);
  };
  // Stored before the acceptance test, so a refused intersection can still move the centring
  // point.
  if (report.centring) s.solution.CentringXYZ = *report.centring;

  if (!report.accepted()) {
    for (const std::string& message : report.messages) ui_.Message(message);
    // Each optional part of a refused report overwrites the session only if present; otherwise the
    // earlier value stands.
    if (report.solution_valid) s.solution.SolutionValid = *report.solution_valid;
    show_labels();
    if (report.solution) s.solution.SolutionXYZ = *report.solution;
    // A refused result is recorded with ground height 0, without a lookup in the height model.
    photogrammetry::StoreIntersection(result, s.records.MeasurementNumber, 0.0f, s.records.PointData);
    Label10->setText(Text(report.status_text));
    return;
  }

  s.solution.SolutionValid = true;
  show_labels();
  if (report.status_colour) SetTextColour(Label10, *report.status_colour);
  for (const photogrammetry::Beep& beep : report.beeps) ui_.Beep(beep.frequency_hz, beep.duration_ms);
  Label10->setText(Text(report.status_text));
  // An accepted report carries a solution, so it is dereferenced without a test.
  const photogrammetry::XyzRecord point = *report.solution;
  s.solution.SolutionXYZ = point;
  const auto ground = static_cast<float>(heightmodels::GetRasterDemZ(s.height_models, point.X, point.Y));
  photogrammetry::StoreIntersection(result, s.records.MeasurementNumber, ground, s.records.PointData);

  // A green 3 x 3 square on the point in every tile, used in the intersection or not.
  DrawOnTiles(viewer::IntersectionMarkOps(set, s.view.TileRecords, point));
  // A point taken without convergence says so.
  for (const std::string& message : report.messages) ui_.Message(message);
  // The point in yellow wherever the click mode's templates are ready.
  MatchScaledTemplatesInImage(*this, 0, point);
}

void Form1::Save_measured_point_Click() {
  // The dialog is created once and then reused, which also keeps the Saved connection single; a
  // second one would run PointSaved twice per save. Its Qt parent, this window, deletes it.
  if (!form3_) {
    form3_ = new Form3(session_.records, session_.options, ui_, runner_, this);
    connect(form3_, &Form3::Saved, this, &Form1::PointSaved);
  }
  form3_->show();
  form3_->raise();
  form3_->activateWindow();
  // Run on each opening, not just the first, so a reused dialog is brought up to date with the
  // session.
  form3_->Form_Activate();
  form3_->Text2->setFocus();
}

Form3* Form1::PointDialog() const { return form3_; }

void Form1::PointSaved(bool plot) {
  Label2->setText(Text(viewer::MeasurementCaption(session_.records.MeasurementNumber)));
  if (!plot) return;
  // Clearing comes first because it wipes the tiles and would erase the points plotted next.
  ClearAllObservations();
  PlotPointSetFile();
}

}  // namespace quorv::shell
