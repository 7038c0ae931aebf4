/*
 * Turns five typed answers into a checked laser grid: each is parsed as it comes, and LaserGridOf
 * judges them together at the end.
 */
#include "ui/laser/laser_grid_prompts.h"

#include <array>
#include <cstddef>
#include <string>

#include "common/number_format.h"
#include "common/refusal.h"

namespace quorv::ui::laser {
namespace {

// The order is that of the LaserGridOf arguments below: values[k] holds the answer to kPrompts[k],
// so the two must change together.
constexpr std::array<const char*, 5> kPrompts = {
    "Give X for the upper left corner (of the DEM-pixel)",
    "Give Y for the upper left corner (of the DEM-pixel)",
    "Give width in X, m",
    "Give height in Y, m",
    "Give gridcell size, m ",
};

}  // namespace

std::optional<quorv::laser::LaserGrid> AskLaserGrid(common::UiServices& ui) {
  std::array<double, 5> values{};
  for (std::size_t k = 0; k < kPrompts.size(); ++k) {
    const std::optional<std::string> answer = ui.Input(kPrompts[k], "");
    if (!answer) return std::nullopt;
    const std::optional<double> value = common::ParseNumber(*answer);
    if (!value) {
      ui.Message("\"" + *answer + "\" is not a number; nothing was written.");
      return std::nullopt;
    }
    values[k] = *value;
  }
  const common::OrRefusal<quorv::laser::LaserGrid> grid =
      quorv::laser::LaserGridOf(values[0], values[1], values[2], values[3], values[4]);
  // Five proper numbers can still be refused as a grid, and the reason is shown.
  if (!grid) {
    ui.Message(grid.reason() + " Nothing was written.");
    return std::nullopt;
  }
  return *grid;
}

}  // namespace quorv::ui::laser
