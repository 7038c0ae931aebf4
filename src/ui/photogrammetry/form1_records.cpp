// Sun and view angles and the crown-width dialog of the main window.
#include <optional>
#include <string>
#include <vector>

#include "common/refusal.h"
#include "photogrammetry/sun_angles.h"
#include "session/session.h"
#include "ui/photogrammetry/form7.h"
#include "ui/shell/form1.h"
#include "viewer/sun_ray_plot.h"

namespace quorv::shell {

using ui::photogrammetry::Form7;

// Uses the current 3D solution for sun-angle output and opens the crown-width window.
// Get_angles_Click writes lines to a file and Cast_sun_ray_Click draws on the tiles; without a
// valid solution the first returns silently and the second shows a message. The crown-width window
// is created once and shares the session's crown widths and images.
void Form1::Get_angles_Click() {
  const session::Session& s = session_;
  if (!s.solution.SolutionValid) return;
  const std::vector<std::string> lines =
      photogrammetry::SunAngleLines(calc_, s.images, s.solution.SolutionXYZ);
  if (const std::optional<common::Refusal> refusal =
          photogrammetry::WriteSunAngleFile(photogrammetry::kSunAngleFile, lines)) {
    ui_.Message(refusal->reason);
  }
}

void Form1::Cast_sun_ray_Click() {
  const session::Session& s = session_;
  if (!s.solution.SolutionValid) {
    ui_.Message(photogrammetry::kSolutionLackingMessage);
    return;
  }
  DrawOnTiles(viewer::SunRayOps(s.images, std::span(s.view.TileRecords), s.solution.SolutionXYZ));
}

void Form1::Save_XY_Distances_Click() {
  if (!form7_) {
    form7_ = new Form7(session_.modes.crown_widths, session_.images, ui_, runner_, this);
    // Connected only at creation, so each finished record clears the observations once, however
    // often the window is reopened.
    connect(form7_, &Form7::RecordFinished, this, &Form1::ClearAllObservations);
  }
  form7_->show();
  form7_->raise();
  form7_->activateWindow();
  form7_->Form_Activate();
}

Form7* Form1::CrownWidthWindow() const { return form7_; }

}  // namespace quorv::shell
