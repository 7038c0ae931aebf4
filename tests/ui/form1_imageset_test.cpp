// Adding, removing and clearing images through the main window.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

#include "common/paths.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::TestImage;

// Both ways of adding an image, by header file and by point file, must refuse a tenth one with
// exactly this text.
constexpr const char* kLimitMessage =
    "At the moment cannot allow more than 9 images (three rows of Picture-boxes to hold the images!)";

// Observe and ExpectObservation are a pair: the first writes values derived from a tile's index,
// the second looks for the values of the tile that the state came from. After a removal this shows
// which tile's state ended up where, and not merely that some state is there.
class ImageSetWindowTest : public test::WindowFixture {
 protected:
  // Reads the ids in tile order from the first ImageCount() records, so a comparison checks the
  // order of the images as well as which ones remain. An empty set gives an empty vector.
  std::vector<std::int32_t> Ids() {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < ImageCount(); ++i)
      ids.push_back(session().images.ImageRecords[static_cast<std::size_t>(i)].ImageId);
    return ids;
  }
  // Gives tile i observation state that tells it apart.
  void Observe(int i) {
    const auto k = static_cast<std::size_t>(i);
    const std::string tag = std::to_string(i);
    // A tile has two Text1 boxes, at 2k and 2k + 1, but one Text12 and one Check1 at k. Tile 3,
    // for example, owns Text1[6] and Text1[7].
    form().Text1[2 * k]->setText(QString::fromStdString("x" + tag));
    form().Text1[2 * k + 1]->setText(QString::fromStdString("y" + tag));
    form().Text12[k]->setText(QString::fromStdString("p" + tag));
    // Odd tiles are ticked and even ones are not, so when tile 2 moves down to tile 1 the tick has
    // to change with it.
    form().Check1[k]->setChecked(i % 2 == 1);
    // The saved records are indexed by tile too and have to move along with the boxes. Tile 3 gets
    // 103 and 503 here.
    session().view.SavedTileRecords[k].FirstColumn = static_cast<std::int16_t>(100 + i);
    session().view.SavedImageRecords[k].ImageId = 500 + i;
  }
  // The observation state of tile i, as Observe wrote it for the tile that was `from`.
  void ExpectObservation(int i, int from) {
    SCOPED_TRACE("tile " + std::to_string(i) + " holds what tile " + std::to_string(from) + " held");
    const auto k = static_cast<std::size_t>(i);
    const std::string tag = std::to_string(from);
    EXPECT_EQ(form().Text1[2 * k]->text().toStdString(), "x" + tag);
    EXPECT_EQ(form().Text1[2 * k + 1]->text().toStdString(), "y" + tag);
    EXPECT_EQ(form().Text12[k]->text().toStdString(), "p" + tag);
    // The tick follows the parity of the tile the state came from, not of the tile that now holds
    // it.
    EXPECT_EQ(form().Check1[k]->isChecked(), from % 2 == 1);
    EXPECT_EQ(session().view.SavedTileRecords[k].FirstColumn, 100 + from);
    EXPECT_EQ(session().view.SavedImageRecords[k].ImageId, 500 + from);
  }
  std::string CheckCaption(int i) { return form().Check1[static_cast<std::size_t>(i)]->text().toStdString(); }
};

// Removing tile 1 of ids 11 to 14 moves tile 2 down to 1 and tile 3 down to 2. All state kept per
// tile has to make the same move, or measurements would be attributed to the wrong image.
TEST_F(ImageSetWindowTest, ObservationsStayWithTheirImagesAndANewImageStartsClean) {
  SetClientSize(1016, 619);
  AddImages(4);  // ids 11 to 14
  for (int i = 0; i < 4; ++i) Observe(i);
  session().view.LastImageClicked = 2;
  // A zoom of its own on image 3, which must move with it.
  session().view.TileRecords[3].ZoomX = 2.0;
  session().view.TileRecords[3].ZoomY = 2.0;
  // And a crown width measured in it.
  session().modes.crown_widths.CrownWidths[3].ObservedDistance = 4.5f;
  session().modes.crown_widths.measured[3] = true;

  // The answer is queued before the command runs, because the command asks its question and acts
  // on the reply within the one call.
  ui->inputs.push_back("1");
  form().Remove_an_image_Click();
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{11, 13, 14}));
  EXPECT_EQ(Status(), "Removed an image from the set succesfully");
  // Tile 2 was the last one clicked, but after the move that index means another image, so the
  // removal resets it to -1, no tile.
  EXPECT_EQ(session().view.LastImageClicked, -1);
  ExpectObservation(0, 0);
  ExpectObservation(1, 2);
  ExpectObservation(2, 3);
  EXPECT_EQ(CheckCaption(1), "Use: 13");
  EXPECT_EQ(CheckCaption(2), "Use: 14");
  EXPECT_EQ(Tile(2).ZoomX, 2.0);
  // Tile 1 now holds image 13, which was at zoom 1; the zoom of 2 went to tile 2 with image 14 and
  // nowhere else.
  EXPECT_EQ(Tile(1).ZoomX, 1.0);
  EXPECT_EQ(session().modes.crown_widths.CrownWidths[2].ObservedDistance, 4.5f);
  EXPECT_TRUE(session().modes.crown_widths.measured[2]);
  // The vacated slot must lose its measured flag, or the next image added there would seem to have
  // a crown width already.
  EXPECT_FALSE(session().modes.crown_widths.measured[3]);
  EXPECT_FALSE(form().Picture1[3]->isVisible());
  EXPECT_FALSE(form().Text1[6]->isVisible());
  // The moved images are shown again, each at its own zoom: with three images the tiles are
  // 312 wide, and tile 2 shows image 14 enlarged twice, a window of 156 about the default
  // centre (300, 280) from column 223, row 203.
  EXPECT_EQ(session().view.TileSize, 312);
  // A window of even width w about centre c starts at c - w/2 + 1: 300 - 78 + 1 = 223 for the
  // column and 280 - 78 + 1 = 203 for the row.
  EXPECT_EQ(Tile(2).FirstColumn, 223);
  EXPECT_EQ(Tile(2).FirstRow, 203);
  // At zoom 2 one raw pixel covers two tile pixels each way, so tile pixel (21, 15) shows the raw
  // pixel 21 / 2 = 10 columns and 15 / 2 = 7 rows into the window.
  EXPECT_EQ(test::Grey(Picture(2), 21, 15), test::GreyValue(223 + 10, 203 + 7));

  // The new image takes tile 3, which held image 14 before the removal.
  AddImages(1, 15);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{11, 13, 14, 15}));
  EXPECT_TRUE(form().Text1[6]->text().isEmpty());
  EXPECT_TRUE(form().Text1[7]->text().isEmpty());
  EXPECT_TRUE(form().Text12[3]->text().isEmpty());
  EXPECT_FALSE(form().Check1[3]->isChecked());
  EXPECT_EQ(CheckCaption(3), "Use: 15");
  // Image 14 had zoom 2 while it was in this tile; the new image must not inherit it.
  EXPECT_EQ(Tile(3).ZoomX, 1.0);
  ExpectObservation(2, 3);
}

// A box moves with its whole state: greyed stays greyed, neither ticked nor cleared.
TEST_F(ImageSetWindowTest, ACheckBoxKeepsItsGreyedStateWhenItsImageMovesDown) {
  SetClientSize(1016, 619);
  AddImages(4);
  // Neighbouring states differ, so a state that failed to move shows. After the first removal the
  // boxes should read greyed, clear, greyed.
  const Qt::CheckState states[] = {Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked, Qt::PartiallyChecked};
  for (std::size_t k = 0; k < 4; ++k) form().Check1[k]->setCheckState(states[k]);
  ui->inputs.push_back("0");
  form().Remove_an_image_Click();
  ASSERT_EQ(Ids(), (std::vector<std::int32_t>{12, 13, 14}));
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(form().Check1[k]->checkState(), states[k + 1]);
  }
  // A box that took a greyed state over and then a plain one again is two-state as before.
  ui->inputs.push_back("0");
  form().Remove_an_image_Click();
  EXPECT_EQ(form().Check1[0]->checkState(), Qt::Unchecked);
  // Qt makes a box tristate when it is set to PartiallyChecked and leaves it so when a plain state
  // follows. The move has to switch this off again, or the user's clicks could grey the box.
  EXPECT_FALSE(form().Check1[0]->isTristate());
}

TEST_F(ImageSetWindowTest, RemovalAnswersInASetOfFour) {
  struct Case {
    std::optional<std::string> answer;
    std::vector<std::int32_t> ids;
    const char* status;  // nullptr: unchanged
    bool out_of_range_message;
  };
  // Fractions round half to even: 1.5 and 2.5 both become 2 and remove id 13. Whole numbers
  // outside 0 to 3, other than 100, bring a message box, whereas "abc" and "1e9" only change the
  // status. An empty answer counts as a cancelled question.
  const std::vector<Case> cases = {
      {"1.5", {11, 12, 14}, "Removed an image from the set succesfully", false},
      {"2.5", {11, 12, 14}, "Removed an image from the set succesfully", false},
      {"3", {11, 12, 13}, "Removed the last image from the set succesfully", false},
      {"0", {12, 13, 14}, "Removed an image from the set succesfully", false},
      {"100", {}, "Removed all images from the set succesfully", false},
      {"4", {11, 12, 13, 14}, "Could not remove images with given input", true},
      {"-1", {11, 12, 13, 14}, "Could not remove images with given input", true},
      {"abc", {11, 12, 13, 14}, "An error occurred in removing images", false},
      {"1e9", {11, 12, 13, 14}, "An error occurred in removing images", false},
      {"", {11, 12, 13, 14}, nullptr, false},
      {std::nullopt, {11, 12, 13, 14}, nullptr, false},
  };
  SetClientSize(1016, 619);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? "answer '" + *c.answer + "'" : std::string("cancelled"));
    form().RemoveAllImages();
    // Set anew for each case, because the answer 100 leaves the flag false.
    session().solution.SolutionValid = true;
    AddImages(4);
    // Adding images writes to the status label, so the marker text is set after it; otherwise an
    // unchanged status could not be recognised.
    form().Label10->setText("before");
    ui->messages.clear();
    ui->prompts.clear();
    ui->inputs.push_back(c.answer);
    form().Remove_an_image_Click();
    ASSERT_EQ(ui->prompts.size(), 1u);
    EXPECT_EQ(
        ui->prompts[0],
        "Which image (one at a time or all) do you wish to remove from the set: 0-3 ? (100 = all images)");
    EXPECT_EQ(Ids(), c.ids);
    EXPECT_EQ(Status(), c.status ? c.status : "before");
    if (c.out_of_range_message) {
      ASSERT_EQ(ui->messages.size(), 1u);
      EXPECT_EQ(
          ui->messages[0].text,
          "You've entered an image number outside acceptable range, remember, numbering starts from zero");
    } else {
      // The streamed text is evaluated only when the check fails, that is when there is a message
      // to index.
      EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
    }
    // The solution outlives the removal of single images and is dropped only when the set becomes
    // empty.
    EXPECT_EQ(session().solution.SolutionValid, c.ids.size() != 0);
    // All nine tiles are checked, so the visible ones must be an unbroken run from tile 0.
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(form().Picture1[static_cast<std::size_t>(i)]->isVisible(),
                i < static_cast<int>(c.ids.size()));
    }
  }
}

TEST_F(ImageSetWindowTest, TheSetHoldsNineImages) {
  SetClientSize(1016, 619);
  AddImages(8);
  EXPECT_EQ(ImageCount(), 8);
  AddImages(1, 19);
  EXPECT_EQ(ImageCount(), 9);
  EXPECT_TRUE(ui->messages.empty());
  AddImages(1, 20);
  EXPECT_EQ(ImageCount(), 9);
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, kLimitMessage);
  EXPECT_EQ(ui->messages[0].title, common::kDefaultTitle);
  // Index 9 is where a tenth record would go; an id of 0 shows that the refused image was not read
  // into it.
  EXPECT_EQ(session().images.ImageRecords[9].ImageId, 0);
  EXPECT_EQ(ui->wait_depth, 0);
}

TEST_F(ImageSetWindowTest, AMalformedHeaderLeavesTheSetAsItWas) {
  SetClientSize(1016, 619);
  AddImages(2);
  // The picture and the tile size are taken before the failing loads, so a layout changed before
  // the header was accepted would show.
  const QImage tile1 = Picture(1);
  const std::int16_t tile_size = session().view.TileSize;
  ui->messages.clear();

  // `item` is the header item to be replaced by `text`, and `named` is the field name the message
  // must mention.
  struct Case {
    const char* name;
    int item;
    const char* text;
    const char* named;
  };
  // 40000 is a valid number but exceeds 32767, the largest signed 16-bit value, so it must be
  // refused rather than wrapped.
  const Case cases[] = {
      {"colour flag not a number", 4, "x", "ColourFlag"},
      {"centre outside 16 bits", 5, "40000", "DefaultCentreColumn"},
      {"five auxiliary entries", 35, "5", "AuxCount"},
      {"empty number item", 30, "", "Y0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->messages.clear();
    TestImage image;
    image.id = 99;
    image.bad_item = c.item;
    image.bad_text = c.text;
    const std::filesystem::path header = AddImage(image, "bad");
    ASSERT_EQ(ui->messages.size(), 1u);
    const std::string& text = ui->messages[0].text;
    EXPECT_NE(text.find(header.string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_EQ(ImageCount(), 2);
    EXPECT_EQ(session().images.ImageRecords[2].ImageId, 0);
    EXPECT_EQ(session().view.TileSize, tile_size);
    EXPECT_FALSE(form().Picture1[2]->isVisible());
    EXPECT_EQ(Picture(1), tile1);
    EXPECT_EQ(ui->wait_depth, 0);
  }
}

TEST_F(ImageSetWindowTest, CancelledDialogsChangeNothingAndSayNothing) {
  SetClientSize(1016, 619);
  test::WriteTestImage(root.Path(), TestImage{}, "img1");  // makes the scene folder
  form().Label10->setText("before");
  // No file has been queued, so both dialogs return as if the user had cancelled them.
  form().Add_images_to_set_Click();
  form().Add_Image_Center_to_XYZ_Click();
  EXPECT_EQ(ImageCount(), 0);
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(Status(), "before");
  EXPECT_FALSE(session().solution.SolutionValid);
  EXPECT_TRUE(form().Label4[0]->text().isEmpty());
  ASSERT_EQ(ui->dialog_titles.size(), 2u);
  EXPECT_EQ(ui->dialog_titles[0], "Header file for an image");
  EXPECT_EQ(ui->dialog_titles[1], "Header file for a Point in an Image");
  // The header dialog opens where the scene's images are.
  EXPECT_EQ(ui->dialog_folders[0], root.Path() / "c" / "data" / "scene");
  EXPECT_EQ(ui->dialog_folders[1], root.Path() / "c" / "data" / "Imafiles");
}

TEST_F(ImageSetWindowTest, TheHeaderDialogStartsInTheDataFolderWithoutAScene) {
  // Only the data folder is made here, without the scene folder, so the dialog has to fall back to
  // the parent.
  std::filesystem::create_directories(root.Path() / "c" / "data");
  form().Add_images_to_set_Click();
  ASSERT_EQ(ui->dialog_folders.size(), 1u);
  EXPECT_EQ(ui->dialog_folders[0], root.Path() / "c" / "data");
}

TEST_F(ImageSetWindowTest, AddingWithoutASolutionStartsTheIntersectionBesideImageZero) {
  SetClientSize(1016, 619);
  TestImage first;
  first.id = 7;
  first.X0 = 2531630.0;
  first.Y0 = 6861474.0;
  AddImage(first, "first");
  EXPECT_EQ(Status(), "1/1 images read");
  // The start point lies 5 m east and 2 m north of the first image's projection centre, at a
  // height of 200: 2531630 + 5 and 6861474 + 2.
  EXPECT_EQ(session().solution.InitialApproxXYZ.X, 2531635.0);
  EXPECT_EQ(session().solution.InitialApproxXYZ.Y, 6861476.0);
  EXPECT_EQ(session().solution.InitialApproxXYZ.Z, 200.0);
  EXPECT_EQ(session().options.PanCentreXYZ.X, 2531635.0);
  EXPECT_EQ(session().options.PanCentreXYZ.Y, 6861476.0);
  EXPECT_EQ(session().options.PanCentreXYZ.Z, 200.0);
  EXPECT_EQ(session().view.ImageKind[0], photogrammetry::kAerialImageKind);
  EXPECT_EQ(ui->wait_depth, 0);

  // With a solution the new image is centred on it and the start point stays.
  session().solution.SolutionValid = true;
  session().solution.SolutionXYZ = {first.X0, first.Y0, test::kGroundZ};
  TestImage second;
  second.id = 8;
  AddImage(second, "second");
  EXPECT_EQ(Status(), "Images centered to given XYZ");
  // The second image stands elsewhere, so a start point taken again from the newest image would
  // show up here.
  EXPECT_EQ(session().solution.InitialApproxXYZ.X, 2531635.0);
  EXPECT_EQ(session().options.PanCentreXYZ.Y, 6861476.0);
}

TEST_F(ImageSetWindowTest, APointFileSetsTheSolutionAndCentresItsImage) {
  SetOneImageClient();
  TestImage image;
  image.id = 1101;
  test::WriteTestImage(root.Path(), image, "img1101");
  // 10 m east and 6 m south of the projection centre: raw column 350, raw row 329.
  const std::filesystem::path point =
      root.Write("c/data/Imafiles/marker1.txt", "1101,c:\\data\\scene\\img1101.hdr,1010,1994,150\r\n");
  // Known text replaces whatever the clipboard held, so an image found there later must come from
  // the command.
  QApplication::clipboard()->setText("before");
  ui->files.push_back(point);
  form().Add_Image_Center_to_XYZ_Click();
  ASSERT_EQ(ImageCount(), 1);
  EXPECT_TRUE(session().solution.SolutionValid);
  EXPECT_EQ(session().solution.SolutionXYZ.X, 1010.0);
  EXPECT_EQ(session().solution.SolutionXYZ.Y, 1994.0);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 150.0);
  EXPECT_EQ(session().records.PointData.FreeInteger, 1101);
  EXPECT_EQ(session().records.PointData.X, 1010.0);
  EXPECT_EQ(form().Label4[0]->text().toStdString(), "1010.000");
  EXPECT_EQ(form().Label4[1]->text().toStdString(), "1994.000");
  EXPECT_EQ(form().Label4[2]->text().toStdString(), "150.000");
  EXPECT_EQ(Status(), "Images centered to given XYZ");
  // S = 540: the even window of 540 columns about column 350 would end at 620, beyond the
  // raster's 600 columns, so it lies against the right edge from 60; its rows about 329 would
  // end at 599, beyond 560 rows, so they run from 20.
  EXPECT_EQ(Tile(0).FirstColumn, 60);
  // Against the edges the start is raster size less window size: 600 - 540 = 60 for columns and
  // 560 - 540 = 20 for rows.
  EXPECT_EQ(Tile(0).FirstRow, 20);
  // The clipboard holds the tile with the point marked in white at (350 - 60, 329 - 20).
  const QImage copied = QApplication::clipboard()->image();
  // The size is asserted first because the pixel read below needs an image that holds (290, 309).
  ASSERT_EQ(copied.size(), QSize(540, 540));
  EXPECT_EQ(copied.pixelColor(290, 309), QColor(Qt::white));
  // The mark is in the copied image but not in the tile's own picture, which keeps the raw grey
  // value at the same place.
  EXPECT_EQ(test::Grey(Picture(0), 290, 309), test::GreyValue(350, 329));
}

TEST_F(ImageSetWindowTest, APointFileForAFullSetStillShowsItsPoint) {
  SetClientSize(1016, 619);
  AddImages(9);
  const std::filesystem::path point =
      root.Write("c/data/Imafiles/p.txt", "12,c:\\data\\scene\\img11.hdr,1001.5,2002.25,151\r\n");
  ui->messages.clear();
  ui->files.push_back(point);
  form().Add_Image_Center_to_XYZ_Click();
  EXPECT_EQ(ImageCount(), 9);
  // The coordinates are stored and shown although the image was refused, but they do not count as
  // a valid solution.
  EXPECT_FALSE(session().solution.SolutionValid);
  EXPECT_EQ(session().solution.SolutionXYZ.X, 1001.5);
  EXPECT_EQ(form().Label4[1]->text().toStdString(), "2002.250");
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text, kLimitMessage);

  // A malformed point file changes nothing at all.
  ui->messages.clear();
  ui->files.push_back(root.Write("c/data/Imafiles/bad.txt", "12,c:\\x.hdr,1,north,3\r\n"));
  form().Add_Image_Center_to_XYZ_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("item 4 (Y)"), std::string::npos) << ui->messages[0].text;
  // X, the item before the bad one, reads well as 1, yet the old 1001.5 stays: nothing is stored
  // until the whole line has been parsed.
  EXPECT_EQ(session().solution.SolutionXYZ.X, 1001.5);
  EXPECT_EQ(form().Label4[1]->text().toStdString(), "2002.250");
}

TEST_F(ImageSetWindowTest, ClearingRemovesMarksAndObservationsButKeepsPictures) {
  SetClientSize(1016, 619);
  AddImages(2);
  for (int i = 0; i < 2; ++i) Observe(i);
  form().Picture1[0]->PSet(10, 10, Qt::red);
  form().Picture1[1]->PSet(10, 10, Qt::red);
  session().view.LastImageClicked = 1;
  const QImage picture0 = Picture(0);

  // This command clears only the drawn marks; the box texts and the last clicked tile stay.
  form().Clear_ima_Click();
  EXPECT_TRUE(form().Picture1[0]->Overlay().isNull());
  EXPECT_TRUE(form().Picture1[1]->Overlay().isNull());
  EXPECT_EQ(form().Text1[0]->text().toStdString(), "x0");
  EXPECT_EQ(session().view.LastImageClicked, 1);

  // The mark is drawn again because the first command has emptied the overlay, and the next check
  // would otherwise pass without the second command doing anything.
  form().Picture1[1]->PSet(10, 10, Qt::red);
  form().Clear_all_Click();
  EXPECT_TRUE(form().Picture1[1]->Overlay().isNull());
  EXPECT_EQ(Picture(0), picture0);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(form().Text1[2 * i]->text().isEmpty());
    EXPECT_TRUE(form().Text1[2 * i + 1]->text().isEmpty());
    EXPECT_TRUE(form().Text12[i]->text().isEmpty());
    EXPECT_FALSE(form().Check1[i]->isChecked());
  }
  EXPECT_EQ(session().view.LastImageClicked, -1);
}

}  // namespace
}  // namespace quorv::shell
