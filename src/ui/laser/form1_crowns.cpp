// The crown commands: the local crown match of the measured tree, the allometry run around the
// 3D solution and the laser returns inside the listed crowns.
#include <QFont>
#include <QLabel>
#include <cstdint>
#include <string>
#include <vector>

#include "common/progress.h"
#include "laser/crown_commands.h"
#include "laser/crown_intersection.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"
#include "ui/shell/ui_text.h"

namespace quorv::ui::laser {

using shell::Form1;

namespace {

// Runs the crown match, the allometry and the laser intersection as long commands. The first two
// work around the 3D solution with the species from the check boxes, solve through a
// LibraryCrownSolver on calc_ and draw through a callback while they run. They share the status
// line, whose font size SetStatusFontSize changes, and the images and tile records that Views
// bundles. The intersection uses no session state here and just reports its message.
void SetStatusFontSize(Form1& form, int size) {
  QFont font = form.Label10->font();
  font.setPointSize(size);
  form.Label10->setFont(font);
}

quorv::laser::CrownViews Views(Form1& form) {
  return {form.session().images, form.session().view.TileRecords};
}

}  // namespace
}  // namespace quorv::ui::laser

namespace quorv::shell {

using ui::laser::SetStatusFontSize;
using ui::laser::Views;

void Form1::ConnectCrownHandlers() {
  Connect("Match_Local_Crown", &Form1::Match_Local_Crown_Click);
  Connect("Image_Lidar_Allometry_Algorithm", &Form1::Image_Lidar_Allometry_Algorithm_Click);
  Connect("Crown_Intersection_For_LiDAR", &Form1::Crown_Intersection_For_LiDAR_Click);
}

void Form1::Match_Local_Crown_Click() {
  const auto match = [this](const common::Progress& progress) -> ClosingMessages {
    laser::LibraryCrownSolver solver(calc_);
    // The match draws only the fitted envelope: the status line is in the larger font meanwhile.
    const common::OrRefusal<laser::LocalCrown> crown = laser::MatchLocalCrown(
        session_.solution.SolutionXYZ, session_.height_models, GetSpeciesFromCheckBoxes(), solver,
        Views(*this), progress, [this](const overlay::DrawOps& ops) {
          // The callback can run many times during a match, so the size is tested first and the
          // font is set just when it differs.
          if (Label10->font().pointSize() != 9) SetStatusFontSize(*this, 9);
          DrawOnTiles(ops);
        });
    if (!crown) return crown.reason();
    // Back to the smaller font before the status text of the finished match is written.
    SetStatusFontSize(*this, 8);
    Label10->setText(Text(crown->status));
    // Reached after an accepted match, so a refusal records nothing in PointData or trees. The
    // messages of the recording come first and the damaged tiles last.
    std::vector<std::string> told =
        laser::RecordLocalCrown(*crown, session_.records.PointData, session_.modes.trees);
    if (!crown->damaged_tiles.empty()) told.push_back(laser::DamagedTilesMessage(crown->damaged_tiles));
    return told;
  };
  RunLongCommand(*this, LongCommandView().StatusIn(Shown::kStatusLine), match);
}

void Form1::Image_Lidar_Allometry_Algorithm_Click() {
  // Species and position are copied before the first message box, so the plot and the later run
  // work with the same values whatever changes in between.
  const std::uint8_t species = GetSpeciesFromCheckBoxes();
  const photogrammetry::XyzRecord at = session_.solution.SolutionXYZ;
  const common::OrRefusal<laser::AllometryPlot> plot =
      laser::PlotAllometryEchoes(at, session_.height_models, Views(*this));
  if (!plot) {
    ui_.Message(plot.reason());
    return;
  }
  ui_.Message(plot->damaged_tiles.empty()
                  ? plot->density
                  : plot->density + "\n" + laser::DamagedTilesMessage(plot->damaged_tiles));
  // Drawn before the question, so the echoes are in view when the user answers; nothing here
  // removes them if the answer ends the command.
  DrawOnTiles(plot->ops);
  if (ui_.Message(laser::kStartCrownFitting, common::kDefaultTitle, common::MessageButtons::YesNo) !=
      common::MessageAnswer::Yes) {
    return;
  }
  RunLongCommand(
      *this, LongCommandView().StatusIn(Shown::kStatusLine), [&](const common::Progress& progress) {
        laser::LibraryCrownSolver solver(calc_);
        const laser::AllometryReport report =
            laser::RunAllometry(*plot, at, session_.height_models, species, solver, Views(*this), progress,
                                [this](const overlay::DrawOps& ops) { DrawOnTiles(ops); });
        // A size of 0 means that the run asks for no change of font.
        if (report.status_font_size != 0) SetStatusFontSize(*this, report.status_font_size);
        return ClosingMessages();
      });
}

void Form1::Crown_Intersection_For_LiDAR_Click() {
  RunLongCommand(*this, [](const common::Progress& progress) {
    return laser::ExoticsMessage(laser::CrownIntersectionForLidar(progress));
  });
}

}  // namespace quorv::shell
