// "Create anaglyph pair" on the main window: its prompts, what an answer that cannot be used
// leads to, and the files a completed run leaves.
#include <gtest/gtest.h>
#include <QAction>
#include <QImage>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "products/stereo_pair_file.h"
#include "support/fake_ui.h"
#include "ui/products/form5.h"
#include "ui/shell/form1.h"
#include "window_fixture.h"

namespace quorv::test {
namespace {

using common::MessageAnswer;

class StereoPairCommandTest : public WindowFixture {
 protected:
  // Two images of one strip, 100 m apart along X.
  void AddStrip() {
    AddImageAt(11, 1000.0, 2000.0);
    AddImageAt(12, 1100.0, 2005.0);
    ui->messages.clear();
  }
  void Run() { form().MenuAction("Create_anaglyph_pair")->trigger(); }
  bool Written(const std::string& program_path) {
    return std::filesystem::exists(common::MapPath(program_path));
  }
};

TEST_F(StereoPairCommandTest, ACompletedRunAsksItsQuestionsAndWritesThePairBeforeItsRasters) {
  AddStrip();
  const products::Stereo before = session().stereo;
  ui->inputs = {"100", "c:\\data\\out", "c:\\data\\out\\STRIP.TXT"};
  Run();

  ASSERT_EQ(ui->prompts.size(), 3u);
  EXPECT_EQ(ui->prompts[0], "Give pixel size in um, eg. 42  Original is apprx: 100.0");
  EXPECT_EQ(ui->input_titles[0], "Creating normalized image pair");
  EXPECT_EQ(ui->input_defaults[0], "21");
  EXPECT_EQ(ui->prompts[1], "Give output path:");
  EXPECT_EQ(ui->input_titles[1], "Normalizing images");
  EXPECT_EQ(ui->input_defaults[1], "c:\\data\\");
  EXPECT_EQ(ui->prompts[2], "Alter / OK the filename for the stereodata (*.txt):");
  // The folder was typed without its separator: it gets one.
  EXPECT_EQ(ui->input_defaults[2], "c:\\data\\out\\PAIR.TXT");
  ASSERT_EQ(ui->messages.size(), 2u);
  EXPECT_EQ(ui->messages[0].text.rfind("Creating Images (2) with width :", 0), 0u) << ui->messages[0].text;
  EXPECT_EQ(ui->messages[0].buttons, common::MessageButtons::OkCancel);
  EXPECT_EQ(ui->messages[1].text, "Normalized images computed!");

  const products::StereoPair pair =
      *products::ReadStereoPairFile(common::MapPath("c:\\data\\out\\STRIP.TXT"));
  EXPECT_EQ(pair.LeftRawPath, "c:\\data\\out\\11test_left.raw");
  EXPECT_EQ(pair.RightRawPath, "c:\\data\\out\\12test_right.raw");
  // The images' raw rasters are crops 114 m wide (0.19 m a pixel at the start height) that do not
  // show the ground below image 1's centre, 100 m east of image 0's: the cursor starts in the
  // middle of the ground both show, X 1043 to 1056.81 and Y 1955.6 to 2056.81.
  EXPECT_NEAR(pair.PairStartXYZ.X, 1049.905, 0.006);
  EXPECT_NEAR(pair.PairStartXYZ.Y, 2006.205, 0.006);
  EXPECT_EQ(pair.PairStartXYZ.Z, 165.0);
  // The window's pair changes only when it opens a pair file.
  EXPECT_EQ(session().stereo, before);
}

// The strip's crops do not show the ground below image 1's centre; the stereo window opens the
// pair on imagery in both eyes around the cursor all the same (red from the left raster, green
// and blue from the right one).
TEST_F(StereoPairCommandTest, TheStereoWindowOpensTheCroppedStripOnImageryInBothEyes) {
  AddStrip();
  ui->inputs = {"100", "c:\\data\\", "c:\\data\\PAIR.TXT"};
  Run();
  ASSERT_EQ(ui->MessageTexts().back(), "Normalized images computed!");
  form().Open_Stereo_window_Click();
  Settle();
  ui::products::Form5& window = *form().StereoWindow();
  ui->files.push_back(common::MapPath("c:\\data\\PAIR.TXT"));
  window.MenuAction("Open_Pair")->trigger();
  Settle();
  const QImage shown = window.Picture1->Image();
  ASSERT_FALSE(shown.isNull());
  const products::Stereo& stereo = session().stereo;
  const int u0 = stereo.view.window.HalfCanvasWidth - 1, v0 = stereo.view.window.HalfCanvasHeight - 1;
  // The test rasters' grey pattern is 0 at one pixel in 256 at most.
  int lit_left = 0, lit_right = 0, count = 0;
  for (int v = v0 - 10; v <= v0 + 10; ++v) {
    for (int u = u0 - 10; u <= u0 + 10; ++u) {
      const QRgb rgb = shown.pixel(u, v);
      lit_left += qRed(rgb) != 0 ? 1 : 0;
      lit_right += qGreen(rgb) != 0 ? 1 : 0;
      ++count;
    }
  }
  EXPECT_GE(lit_left, count - 3);
  EXPECT_GE(lit_right, count - 3);
}

TEST_F(StereoPairCommandTest, AnswersThatCannotBeUsedAskAgainAndCancelsWriteNothing) {
  struct Case {
    const char* name;
    int images;
    std::vector<std::optional<std::string>> inputs;
    std::vector<MessageAnswer> answers;
    std::vector<std::string> messages;
    bool written;
  };
  const std::string refused = "Give a numeric value for pixel size!";
  const std::string done = "Normalized images computed!";
  const std::vector<Case> cases = {
      {"one image", 1, {}, {}, {"At least 2 images are needed (0 and 1)!"}, false},
      {"cancel at the pixel size", 2, {std::nullopt}, {}, {}, false},
      {"an empty pixel size", 2, {""}, {}, {}, false},
      {"not a number, 0, -5, then 100",
       2,
       {"abc", "0", "-5", "100", "c:\\data\\", "c:\\data\\PAIR.TXT"},
       {},
       {refused, refused, refused, "confirm", done},
       true},
      {"a size beyond 32767 pixels",
       2,
       {"0.001", "100", "c:\\data\\", "c:\\data\\PAIR.TXT"},
       {},
       {refused, "confirm", done},
       true},
      {"cancel at the confirmation", 2, {"100"}, {MessageAnswer::Cancel}, {"confirm"}, false},
      {"three images",
       3,
       {"100", "c:\\data\\", "c:\\data\\PAIR.TXT"},
       {MessageAnswer::Ok},
       {"Creating pair assuming image 0 (left) image 1 is right", "confirm", done},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form().RemoveAllImages();
    std::filesystem::remove_all(root.Path() / "c" / "data" / "PAIR.TXT");
    for (int k = 0; k < c.images; ++k) AddImageAt(11 + k, 1000.0 + 100.0 * k, 2000.0 + 5.0 * k);
    ui->messages.clear();
    ui->inputs.assign(c.inputs.begin(), c.inputs.end());
    ui->answers.assign(c.answers.begin(), c.answers.end());
    Run();
    std::vector<std::string> shown = ui->MessageTexts();
    for (std::string& text : shown) {
      if (text.rfind("Creating Images (2)", 0) == 0) text = "confirm";
    }
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(Written("c:\\data\\PAIR.TXT"), c.written);
    EXPECT_EQ(Written("c:\\data\\11test_left.raw"), c.written);
    std::filesystem::remove(common::MapPath("c:\\data\\11test_left.raw"));
  }
}

TEST_F(StereoPairCommandTest, TwoCentresAtOnePlaceGiveNoPair) {
  AddImageAt(11, 1000.0, 2000.0);
  AddImageAt(12, 1000.0, 2000.0);
  ui->messages.clear();
  Run();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"An error occurred, resuming"});
  EXPECT_TRUE(ui->prompts.empty());
}

}  // namespace
}  // namespace quorv::test
