// The tree-top matching chain of the main window.
#include <gtest/gtest.h>

#include <string>

#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

class TreeMatchWindowTest : public test::WindowFixture {
 protected:
  void SetSolution(double x, double y, double z) {
    session().solution.SolutionXYZ = {x, y, z};
    session().solution.SolutionValid = true;
  }
  const treematch::State& State() { return session().tree_match; }
};

TEST_F(TreeMatchWindowTest, PlotCentreNeedsASolutionAndTakesTheLatest) {
  session().solution.SolutionXYZ = {5.0, 6.0, 7.0};
  form().Read_plot_center_data_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, "Need a 3D solution!");
  EXPECT_EQ(State().PlotCentre.X, 0.0);
  EXPECT_TRUE(State().PlotCentre.Id.empty());

  SetSolution(2515000.0, 6860000.0, 180.0);
  form().MenuAction("Read_plot_center_data")->trigger();
  EXPECT_EQ(State().PlotCentre.X, 2515000.0);
  SetSolution(1000.5, 2000.25, 150.0);
  form().Read_plot_center_data_Click();
  EXPECT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(State().PlotCentre.Id, "T1  ");
  EXPECT_EQ(State().PlotCentre.X, 1000.5);
  EXPECT_EQ(State().PlotCentre.Y, 2000.25);
  EXPECT_EQ(State().PlotCentre.Z, 150.0);
}

}  // namespace
}  // namespace quorv::shell
