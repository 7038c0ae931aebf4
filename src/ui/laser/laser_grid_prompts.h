#pragma once

#include <optional>

#include "common/ui_services.h"
#include "laser/laser_rasters.h"

namespace quorv::ui::laser {

// Asks the five questions of the grid (corner X and Y, width, height, cell size) through the
// ui, each with a prompt only. No value when a box is cancelled (nothing is shown) or an
// answer is refused (after a message saying why).
std::optional<quorv::laser::LaserGrid> AskLaserGrid(common::UiServices& ui);

}  // namespace quorv::ui::laser
