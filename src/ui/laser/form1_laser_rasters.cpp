// Ground and canopy rasters from the 2004 laser tiles ("Create CHM from ALS").
#include <cstdint>
#include <optional>
#include <string>

#include "common/paths.h"
#include "common/progress.h"
#include "laser/laser_rasters.h"
#include "ui/laser/laser_grid_prompts.h"
#include "ui/shell/form1.h"
#include "ui/shell/long_command.h"

namespace quorv::shell {

using ui::laser::AskLaserGrid;

// Connects the laser commands and runs the one that makes rasters; the other handlers are in
// form1_laser_commands.cpp. Create_CHM_from_ALS_Click first gets a grid from AskLaserGrid, which
// has already told the user about any refusal, so an empty result just ends the command. With a
// grid, the rasters are made from the tiles and then written inside one long command.
void Form1::ConnectLaserHandlers() {
  Connect("Create_CHM_from_ALS", &Form1::Create_CHM_from_ALS_Click);
  Connect("plot_als_bin_file", &Form1::plot_als_bin_file_Click);
  Connect("Print_ALS_near_solution", &Form1::Print_ALS_near_solution_Click);
  Connect("Plot_ALS_2007", &Form1::Plot_ALS_2007_Click);
  Connect("Print_ALS_in_ASCII", &Form1::Print_ALS_in_ASCII_Click);
  Connect("Make_Lidar_Intensity_Map", &Form1::Make_Lidar_Intensity_Map_Click);
  Connect("Plot_Lidar_pdf", &Form1::Plot_Lidar_pdf_Click);
  Connect("Find_Trees_Based_On_Lidar", &Form1::Find_Trees_Based_On_Lidar_Click);
  Connect("Find_And_Match_In_Lidar", &Form1::Find_And_Match_In_Lidar_Click);
}

void Form1::Create_CHM_from_ALS_Click() {
  const std::optional<laser::LaserGrid> grid = AskLaserGrid(ui_);
  if (!grid) return;
  // The rows done show in Label2.
  const StepText rows{Shown::kLabel2,
                      [](std::int64_t done, std::int64_t) { return std::to_string(done) + " rows"; }};
  RunLongCommand(*this, LongCommandView().Steps({rows}), [&](const common::Progress& progress) {
    const laser::LaserRasters rasters =
        laser::MakeLaserRasters(*grid, common::MapPath(laser::kAls2004Folder), progress);
    const std::string problem = laser::WriteLaserRasters(rasters);
    // Damaged tiles are told when the write gave no problem; otherwise the problem takes their
    // place as the closing message.
    return problem.empty() ? laser::DamagedTilesMessage(rasters.damaged_tiles) : problem;
  });
}

}  // namespace quorv::shell
