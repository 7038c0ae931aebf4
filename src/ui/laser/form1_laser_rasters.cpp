// Ground and canopy rasters from the 2004 laser tiles ("Create CHM from ALS").
#include <QLabel>
#include <cstdint>
#include <optional>
#include <string>

#include "common/paths.h"
#include "laser/laser_rasters.h"
#include "ui/laser/laser_grid_prompts.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"

namespace quorv::shell {

void Form1::ConnectLaserHandlers() { Connect("Create_CHM_from_ALS", &Form1::Create_CHM_from_ALS_Click); }

void Form1::Create_CHM_from_ALS_Click() {
  const std::optional<laser::LaserGrid> grid = AskLaserGrid(ui_);
  if (!grid) return;
  std::string problem;
  std::string damaged;
  {
    LongWork work(runner_);
    const laser::LaserRasters rasters =
        laser::MakeLaserRasters(*grid, common::MapPath(laser::kAls2004Folder), [this](std::int32_t finished) {
          Label2->setText(Text(std::to_string(finished) + " rows"));
          LetPaintsThrough();
        });
    problem = laser::WriteLaserRasters(rasters);
    damaged = laser::DamagedTilesMessage(rasters.damaged_tiles);
  }
  if (!problem.empty()) {
    ui_.Message(problem);
  } else if (!damaged.empty()) {
    ui_.Message(damaged);
  }
}

}  // namespace quorv::shell
