#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/fake_ui.h"

namespace quorv::test {
namespace {

// An answer the test scripted but no dialog took means the dialog it stands for never came:
// the test fails, naming what was left.
TEST(FakeUiTest, AnswersLeftUnaskedFailTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        FakeUi ui;
        ui.answers.push_back(common::MessageAnswer::No);
        ui.files.push_back(std::filesystem::path("a.hdr"));
        ui.files.push_back(std::filesystem::path("b.hdr"));
      },
      "1 message answer(s), 0 input(s), 2 file(s)");
  EXPECT_NONFATAL_FAILURE(
      {
        FakeUi ui;
        ui.inputs.push_back("12");
        ui.Message("asked", "title", common::MessageButtons::Ok);  // takes no input
      },
      "1 input(s)");

  FakeUi ui;  // every answer taken: nothing to report
  ui.answers.push_back(common::MessageAnswer::No);
  ui.inputs.push_back(std::nullopt);
  ui.files.push_back(std::filesystem::path("a.hdr"));
  EXPECT_EQ(ui.Message("q", "t", common::MessageButtons::YesNo), common::MessageAnswer::No);
  EXPECT_EQ(ui.Input("p", "t", ""), std::nullopt);
  EXPECT_EQ(ui.OpenFile("t", "", {}), std::filesystem::path("a.hdr"));
}

}  // namespace
}  // namespace quorv::test
