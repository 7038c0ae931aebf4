/*
 * Runs a prompt dialogue against a scripted UI and checks both what it asked and what it gave
 * back. Each case queues its answers in a fresh FakeUi, calls AskLaserGrid once, then compares the
 * prompts shown, the messages and the resulting column count.
 */
#include "ui/laser/laser_grid_prompts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_ui.h"

namespace quorv::shell {
namespace {

using ui::laser::AskLaserGrid;

TEST(AskLaserGridTest, FivePromptsThenTheGridOrAMessage) {
  const std::vector<std::string> prompts = {"Give X for the upper left corner (of the DEM-pixel)",
                                            "Give Y for the upper left corner (of the DEM-pixel)",
                                            "Give width in X, m", "Give height in Y, m",
                                            "Give gridcell size, m "};
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    std::size_t prompts_shown;
    bool message;
    std::int32_t columns;  // 0: no grid
  };
  // An unreadable answer ends the dialogue at its own box with a message, while a cancelled box
  // ends it silently. Sizes are judged after the fifth answer: 1000 m in cells of 3 m gives 333
  // whole columns, but 3 m by 4 m holds no whole cell of 5 m.
  const Case cases[] = {
      {"all numbers", {"2531700", " 6861500 ", "1000", "500", "3"}, 5, false, 333},
      {"cancelled third box", {"2531700", "6861500", std::nullopt}, 3, false, 0},
      {"not a number", {"2531700", "x"}, 2, true, 0},
      {"empty answer", {""}, 1, true, 0},
      {"cell size 0", {"1", "2", "3", "4", "0"}, 5, true, 0},
      {"smaller than a cell", {"1", "2", "3", "4", "5"}, 5, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeUi ui;
    for (const auto& answer : c.answers) ui.inputs.push_back(answer);
    const std::optional<laser::LaserGrid> grid = AskLaserGrid(ui);
    EXPECT_EQ(ui.prompts,
              std::vector<std::string>(prompts.begin(),
                                       prompts.begin() + static_cast<std::ptrdiff_t>(c.prompts_shown)));
    EXPECT_THAT(ui.input_titles, ::testing::Each(""));
    EXPECT_THAT(ui.input_defaults, ::testing::Each(""));
    EXPECT_EQ(ui.messages.size(), c.message ? 1u : 0u);
    EXPECT_EQ(grid ? grid->columns : 0, c.columns);
  }
}

}  // namespace
}  // namespace quorv::shell
