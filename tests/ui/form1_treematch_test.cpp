// The tree-top matching chain of the main window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <string>

#include "common/number_format.h"
#include "common/paths.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "treematch/template_files.h"
#include "ui/treematch/tree_top_matching.h"

#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

// Runs the main window's tree-top matching from a given 3D solution to finished correlation views
// and reads back the outcome: session state, files under the mapped c:\data, messages, the status
// line and drawn pixels. Work passes from capturing templates, through resizing them and reading
// the plot centre, to the correlation images; matching at a click needs the resized templates. The
// steps hand over through shared session state, so the order of calls and the solution in force at
// each one decide the result. Two cases put a folder where a file belongs and check what still
// gets done.
class TreeMatchWindowTest : public test::WindowFixture {
 protected:
  const treematch::State& State() { return session().tree_match; }
  static bool Exists(const std::string& program_path) {
    return std::filesystem::exists(common::MapPath(program_path));
  }
  // Reads Image(), which includes the marks drawn over the picture. The point must project to a
  // place the tile can draw, since neither result is tested before use.
  QColor MarkColour(int i, const photogrammetry::XyzRecord& point) {
    const auto at = overlay::TilePositionOfGround(session().images, session().view.TileRecords, i, point);
    const std::optional<QPoint> pixel = DrawingPixel(at->X - 1.0, at->Y - 1.0);
    return form().Picture1[static_cast<std::size_t>(i)]->Image().pixelColor(*pixel);
  }
  // Gives an empty string when there is no message, so a failed expectation can print it without
  // reading the back of an empty list.
  std::string LastMessage() { return ui->messages.empty() ? "" : ui->messages.back().text; }
};

// Two vertical photographs 50 m apart (see image_files.h); the tree top 4 m east and 2 m north
// of the first one's nadir lies at its raw pixel (320, 289).
TEST_F(TreeMatchWindowTest, TemplatesScalesAndCorrelationViewsAroundAPlot) {
  SetClientSize(1016, 619);
  std::filesystem::create_directories(common::MapPath("c:\\data"));
  AddImageAt(11, 1000, 2000);
  AddImageAt(12, 1050, 2000);
  const photogrammetry::XyzRecord top{1004.0, 2002.0, 150.0};

  // Refusals change nothing.
  form().Capture_templates_Click();
  EXPECT_EQ(LastMessage(), "Need a 3D solution!");
  SetSolution(top.X, top.Y, top.Z);
  form().Text5->setText("0");
  form().Capture_templates_Click();
  EXPECT_NE(LastMessage().find("Tw (box Text5)"), std::string::npos) << LastMessage();
  EXPECT_FALSE(Exists(treematch::TemplateHeaderPath(0)));
  EXPECT_EQ(State().TemplateHalfWidth, 0.0);
  form().Text5->setText("1.5");

  // Image 0 has an observation, image 1 none: both get templates, one message names image 1.
  form().Text1[0]->setText("0.002");
  // Boxes 2i and 2i + 1 hold x and y of image i. The scale is 0.0005 per ground metre, so 4 m east
  // and 2 m north of the nadir give 0.002 and 0.001.
  form().Text1[1]->setText("0.001");
  ui->messages.clear();
  form().Capture_templates_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(LastMessage().find("Image(s) 1 have no observation"), std::string::npos) << LastMessage();
  EXPECT_EQ(Status(), "Elliptic templates captured and superimposed on images");
  EXPECT_EQ(State().TemplateHalfWidth, 1.5);
  EXPECT_EQ(State().MatchRun.TreeTopX, top.X);
  // Capturing leaves both images ticked, and the ticks are the selection that resizing and click
  // matching go by.
  EXPECT_TRUE(form().Check1[0]->isChecked());
  EXPECT_TRUE(form().Check1[1]->isChecked());
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Exists(treematch::TemplateRasterPath(i)));
  EXPECT_TRUE(Exists("c:\\data\\imacoordstest.txt"));

  // Before resizing an intersection marks nothing in yellow; after it, it does.
  ui->messages.clear();
  form().Resize_templates_Click();
  EXPECT_TRUE(ui->messages.empty()) << LastMessage();
  // Scales count from 1, so the loop includes 11.
  for (int s = 1; s <= 11; ++s) EXPECT_TRUE(Exists(treematch::ScaledTemplateRasterPath(1, s)));
  ui::treematch::MatchScaledTemplatesInImage(form(), 0, top);
  // The match starts from image 0, and its mark is looked for in the other view, where the top
  // projects.
  EXPECT_EQ(MarkColour(1, top), QColor(255, 255, 0));

  // The correlation views: the template of image 0 correlates fully at the top.
  form().Read_plot_center_data_Click();
  // The plot centre is taken from the solution when the command runs, so it is read again after
  // the solution moves.
  SetSolution(1000.0, 2000.0, 150.0);
  form().Read_plot_center_data_Click();
  form().Compute_Correlation_Images_Click();
  EXPECT_EQ(State().PlotRadius, 23.0);
  EXPECT_EQ(State().PatchExtent, 80.5);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(session().view.ImageKind[static_cast<std::size_t>(i)], photogrammetry::kCorrelationImageKind);
    EXPECT_EQ(Picture(i).width(), 501);
    EXPECT_TRUE(State().corr_store.Slot(i).Filled);
    EXPECT_EQ(State().corr_store.Slot(i).ImageId, 11 + i);
  }
  // The 501-pixel window is centred on the plot centre at raw (300, 299), so it starts at column
  // 300 - 250 = 50 and row 299 - 250 = 49. The tree top at raw (320, 289) therefore falls in
  // column 270, row 240.
  EXPECT_NEAR(State().corr_store.At(0, 270, 240), 1.0, 1e-9);
  // The window's start is added to the image's own offset of 400: 400 + 50 = 450 for columns and
  // 400 + 49 = 449 for rows.
  EXPECT_EQ(session().view.SavedImageRecords[0].ColumnOffset, 450.0);
  EXPECT_EQ(session().view.SavedImageRecords[0].RowOffset, 449.0);
  EXPECT_NE(Status().find(" Seconds cross-corr for image: 1"), std::string::npos) << Status();
}

TEST_F(TreeMatchWindowTest, ACoordinateTestFileThatCannotBeWrittenIsSaid) {
  SetClientSize(1016, 619);
  AddImageAt(11, 1000, 2000);
  AddImageAt(12, 1050, 2000);
  SetSolution(1004.0, 2002.0, 150.0);
  form().Text5->setText("1.5");
  // Both images get an observation, so no message about a missing one joins the single message
  // expected below.
  for (int k = 0; k < 4; ++k) form().Text1[static_cast<std::size_t>(k)]->setText("0.001");
  // A folder where the file should be.
  std::filesystem::create_directories(common::MapPath("c:\\data\\imacoordstest.txt"));
  ui->messages.clear();
  form().Capture_templates_Click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"c:\\data\\imacoordstest.txt cannot be written."});
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Exists(treematch::TemplateRasterPath(i)));
}

TEST_F(TreeMatchWindowTest, TheCoordinateTestFileNamesEachImageByItsOwnIndex) {
  SetClientSize(1016, 619);
  std::filesystem::create_directories(common::MapPath("c:\\data"));
  // Image 0's projection centre stands a millimetre above the tree top: the top and the
  // ellipse centre half a millimetre above it lie millions of pixels apart, too far to be
  // projected into a template, and image 0 gets no lines.
  test::TestImage level;
  level.id = 11;
  level.Z0 = 150.001;
  AddImage(level, "img11");
  AddImageAt(12, 1000, 2000);
  AddImageAt(13, 1050, 2000);
  SetSolution(1004.0, 2002.0, 150.0);
  form().Text5->setText("1.5");
  // This puts the ellipse centre at 150.0005, still below the projection centre at 150.001.
  form().Text7->setText("0.0005");
  form().Capture_templates_Click();
  EXPECT_NE(LastMessage().find("Image 0: the tree top cannot be projected"), std::string::npos)
      << LastMessage();
  const std::string text = test::TempRoot::Read(common::MapPath("c:\\data\\imacoordstest.txt"));
  std::vector<std::string> indices;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    // On a last line without a line end, the count is larger than what remains and substr takes
    // the rest.
    const std::string line = text.substr(from, end - from);
    if (line.find("TreeTop") != std::string::npos || line.find("EllipseCenter") != std::string::npos)
      indices.push_back(line.substr(0, 2));
    // Without this break, npos + 2 would wrap round to 1 and the text would be read again from
    // there.
    if (end == std::string::npos) break;
    from = end + 2;
  }
  // Each projected image gives two lines, with its index right-aligned in two characters. Leaving
  // out image 0 must not renumber the others to 0 and 1, and the ids 12 and 13 are not used.
  EXPECT_EQ(indices, (std::vector<std::string>{" 1", " 1", " 2", " 2"}));
}

TEST_F(TreeMatchWindowTest, ACorrelationImageWhoseFilesCannotBeWrittenChangesNothing) {
  SetClientSize(1016, 619);
  std::filesystem::create_directories(common::MapPath("c:\\data"));
  AddImageAt(11, 1000, 2000);
  AddImageAt(12, 1050, 2000);
  SetSolution(1004.0, 2002.0, 150.0);
  form().Text5->setText("1.5");
  form().Capture_templates_Click();
  // The solution serves twice: as the tree top for the capture above and, once moved, as the plot
  // centre.
  SetSolution(1000.0, 2000.0, 150.0);
  form().Read_plot_center_data_Click();
  // A folder in the place of image 0's bitmap: its files cannot be written.
  std::filesystem::create_directories(common::MapPath("c:\\data") / "rkuva0.bmp");
  // A copy taken before the command, to compare the tile's window with afterwards.
  const overlay::TileRecord tile = Tile(0);
  ui->messages.clear();
  form().Compute_Correlation_Images_Click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"c:\\data\\rkuva0.bmp cannot be written."});
  // Store slot, tile window and image kind must stay in step: if one changed without the others,
  // the view would be read with the wrong origin or kind.
  EXPECT_FALSE(State().corr_store.Slot(0).Filled);
  EXPECT_EQ(Tile(0).FirstColumn, tile.FirstColumn);
  EXPECT_EQ(Tile(0).FirstRow, tile.FirstRow);
  EXPECT_NE(session().view.ImageKind[0], photogrammetry::kCorrelationImageKind);
  // Image 1 is made as usual.
  EXPECT_TRUE(State().corr_store.Slot(1).Filled);
  EXPECT_EQ(session().view.ImageKind[1], photogrammetry::kCorrelationImageKind);
}

TEST_F(TreeMatchWindowTest, AClickMatchesOnlyWithEveryScaleOfEverySelectedImage) {
  SetClientSize(1016, 619);
  AddImageAt(11, 1000, 2000);
  AddImageAt(12, 1050, 2000);
  SetSolution(1004.0, 2002.0, 150.0);
  form().Text1[0]->setText("0.002");
  form().Text1[1]->setText("0.001");
  // Image 1 stands 50 m further east, so the same top lies 46 m west of its nadir: -46 * 0.0005 =
  // -0.023.
  form().Text1[2]->setText("-0.023");
  form().Text1[3]->setText("0.001");
  form().Capture_templates_Click();
  // Resizing passes over an unticked image, which leaves image 1 with captured templates but no
  // scaled ones.
  form().Check1[1]->setChecked(false);
  form().Resize_templates_Click();

  // Image 1 selected without its scaled templates: refused by name, nothing changed.
  form().Check1[1]->setChecked(true);
  ui->messages.clear();
  ui::treematch::MatchTreeTopAtClick(form(), 0);
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(LastMessage().find("Image 1 has no scaled templates"), std::string::npos) << LastMessage();
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 150.0);
  EXPECT_FALSE(session().modes.trees.MultiSizeMatchDone);

  // With image 0 alone the match lies on the ray of the click, within the heights tried.
  form().Check1[1]->setChecked(false);
  ui->messages.clear();
  ui::treematch::MatchTreeTopAtClick(form(), 0);
  EXPECT_TRUE(ui->messages.empty()) << LastMessage();
  const photogrammetry::XyzRecord match = session().solution.SolutionXYZ;
  // The limits are 4.5 m either side of the solution's height of 150 m.
  EXPECT_GE(match.Z, 145.5);
  EXPECT_LE(match.Z, 154.5);
  // Every point on the click's ray projects back to the same camera position, so x and y can be
  // checked tightly while the height is only held to a range.
  const auto xy = photogrammetry::ProjectToCamera(
      session().images.ImageRecords[0], session().images.RotationMatrices[0], match.X, match.Y, match.Z);
  EXPECT_NEAR(xy->X, 0.002, 1e-9);
  EXPECT_NEAR(xy->Y, 0.001, 1e-9);
  // No elevation model: the height shown is Z + 99.
  EXPECT_EQ(Status().rfind(" H: " + common::FormatPattern(match.Z + 99.0, "0.00 m") + " r = ", 0), 0u)
      << Status();
  EXPECT_TRUE(session().modes.trees.MultiSizeMatchDone);
  EXPECT_TRUE(session().solution.SolutionValid);
}

TEST_F(TreeMatchWindowTest, PlotCentreNeedsASolutionAndTakesTheLatest) {
  // The coordinates are written directly instead of through SetSolution, and the command still
  // refuses: numbers in SolutionXYZ alone do not count as a solution.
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
  // The count is still 1 from the refusal, so neither later reading raised a message.
  EXPECT_EQ(ui->messages.size(), 1u);
  // The id is padded with blanks to four characters, and the comparison includes them.
  EXPECT_EQ(State().PlotCentre.Id, "T1  ");
  EXPECT_EQ(State().PlotCentre.X, 1000.5);
  EXPECT_EQ(State().PlotCentre.Y, 2000.25);
  EXPECT_EQ(State().PlotCentre.Z, 150.0);
}

}  // namespace
}  // namespace quorv::shell
