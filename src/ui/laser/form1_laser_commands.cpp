// The laser commands of the "3D" menu: the echo overlays of the three campaigns around the 3D
// solution, the 2007 block as text, the density map, the printout and the two disabled commands.
#include <QLabel>
#include <string>
#include <utility>

#include "common/progress.h"
#include "laser/ascii_export.h"
#include "laser/density_map.h"
#include "laser/echo_overlays.h"
#include "laser/pdf_printout.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"
#include "ui/shell/ui_text.h"

namespace quorv::ui::laser {

using shell::Form1;

namespace {

// The campaign's echoes around the 3D solution drawn into the tiles; a refusal, and then any
// damaged tile, reported.
void PlotAlsOverlay(Form1& form, quorv::laser::Campaign campaign) {
  session::Session& s = form.session();
  quorv::laser::EchoOverlayMemory& memory = s.laser.echo_overlay_memory;
  RunLongCommand(form, [&](const common::Progress&) {
    common::OrRefusal<quorv::laser::EchoOverlay> overlay = quorv::laser::PlotAlsEchoes(
        campaign, s.solution.SolutionXYZ, s.height_models, s.images, s.view.TileRecords, memory);
    if (!overlay) return overlay.reason();
    form.DrawOnTiles(overlay->ops);
    std::string told = quorv::laser::DamagedTilesMessage(overlay->damaged_tiles);
    memory.ops = std::move(overlay->ops);  // their memory serves the next overlay
    return told;
  });
}

}  // namespace
}  // namespace quorv::ui::laser

namespace quorv::shell {

using ui::laser::PlotAlsOverlay;

void Form1::plot_als_bin_file_Click() { PlotAlsOverlay(*this, laser::Campaign::k2004); }
void Form1::Print_ALS_near_solution_Click() { PlotAlsOverlay(*this, laser::Campaign::k2006); }
void Form1::Plot_ALS_2007_Click() { PlotAlsOverlay(*this, laser::Campaign::k2007); }

void Form1::Print_ALS_in_ASCII_Click() {
  RunLongCommand(*this, [this](const common::Progress& progress) {
    const common::OrRefusal<laser::AsciiExportReport> report =
        laser::PrintAlsInAscii(session_.height_models, progress);
    return report ? laser::AsciiExportMessage(*report) : report.reason();
  });
}

void Form1::Make_Lidar_Intensity_Map_Click() {
  RunLongCommand(*this, [](const common::Progress& progress) {
    const laser::DensityMapReport report = laser::MakeLidarIntensityMap(progress);
    std::string told = laser::DamagedTilesMessage(report.damaged_tiles);
    if (!report.write_problem.empty()) told += (told.empty() ? "" : "\n") + report.write_problem;
    return told;
  });
}

void Form1::Plot_Lidar_pdf_Click() {
  // Only looks at the count of the solution's 2006 tile: nothing is drawn, printed or shown.
  const photogrammetry::XyzRecord& at = session_.solution.SolutionXYZ;
  laser::PlotLidarPdf(at.X, at.Y);
}

void Form1::Find_Trees_Based_On_Lidar_Click() { ui_.Message(laser::kFindTreesDisabledText); }
void Form1::Find_And_Match_In_Lidar_Click() { ui_.Message(laser::kFindAndMatchDisabledText); }

}  // namespace quorv::shell
