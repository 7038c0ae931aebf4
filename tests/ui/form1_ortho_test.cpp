#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAction>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/file_writing.h"
#include "common/paths.h"
#include "products/ortho_close_range.h"
#include "products/sub_images.h"
#include "support/coded_raster.h"
#include "ui/shell/seams.h"
#include "window_fixture.h"

namespace quorv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* kTitle = "Orthoimage computation";

std::vector<std::uint8_t> ReadProgramFile(const std::string& program_path) {
  std::ifstream in(common::MapPath(program_path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ProgramFileExists(const std::string& program_path) {
  return std::filesystem::exists(common::MapPath(program_path));
}

class OrthoCommandsTest : public WindowFixture {
 protected:
  // Forgets what the set-up showed.
  void Forget() {
    ui->messages.clear();
    ui->prompts.clear();
    ui->input_titles.clear();
    ui->input_defaults.clear();
    ui->dialog_titles.clear();
  }
  void Answer(const std::vector<std::optional<std::string>>& answers) {
    for (const auto& answer : answers) ui->inputs.push_back(answer);
  }
};

// The test image's camera over the ground at 150 m: ground (X, Y) lies at full column
// 700 + 5 (X - 1000) and upward row 700 + 5 (Y - 2000), so with the origin (990.05, 1990.05) and
// 1 m pixels output pixel (i, j), centred on (990.55 + i, 1990.55 + j), takes full column
// R(652.75 + 5 i) = 653 + 5 i and upward row 653 + 5 j: raw column 253 + 5 i and raw row
// (1399 - 653 - 5 j) - 400 = 346 - 5 j. From i = 70 on the column (603) lies right of the raw
// raster: black.
TEST_F(OrthoCommandsTest, OrthoImageAsksItsQuestionsThenWritesTheImageOverTheGround) {
  TestImage image;
  image.id = 7;
  AddImage(image, "img7");
  AddImage(image, "img8");
  Forget();
  Answer({"2", "x", "1", "990.05", "1990.05", "80", "20", "1", "150", "c:\\data\\ortho1.raw"});
  form().MenuAction("Orto")->trigger();

  EXPECT_THAT(
      ui->prompts,
      ElementsAre("Which image is used, first = 0, 2nd = 1 etc.?",
                  "Which image is used, first = 0, 2nd = 1 etc.?",
                  "Which image is used, first = 0, 2nd = 1 etc.?", "X-value for origo (low left corner)?",
                  "Y-value for origo (low left corner)?", "X-extent (how wide image) (m)?",
                  "Y-extent (how high image) (m)?", "Pixel size in orthoimage? (m)",
                  "Elevation outside DEM? , Default = 160 (m)", "Give filename for the raw-file"));
  EXPECT_THAT(ui->input_titles, ::testing::Each(kTitle));
  EXPECT_EQ(ui->input_defaults[8], "160");
  EXPECT_THAT(ui->MessageTexts(),
              ElementsAre("Read height model first!", "There are :2 photographs, numbered : 0-1",
                          "There are :2 photographs, numbered : 0-1", "Columns: 81  Rows: 21",
                          "c:\\data\\ortho1.raw written"));
  EXPECT_EQ(form().Label2->text().toStdString(), "0098.7654 %");  // 80 / 81, never 100 %

  const std::vector<std::uint8_t> bytes = ReadProgramFile("c:\\data\\ortho1.raw");
  ASSERT_EQ(bytes.size(), 81u * 21u);
  for (int j = 0; j < 21; ++j) {
    for (int i = 0; i < 81; ++i) {
      const int expected = i < 70 ? GreyValue(253 + 5 * i, 346 - 5 * j) : 0;
      ASSERT_EQ(bytes[static_cast<std::size_t>(j * 81 + i)], expected) << i << ", " << j;
    }
  }
}

TEST_F(OrthoCommandsTest, OrthoImageEndsWithoutAFileWhereItCannotGoOn) {
  struct Case {
    const char* name;
    int images;
    std::vector<std::optional<std::string>> answers;
    std::string last_message;  // "" for none
  };
  const Case cases[] = {
      {"empty set", 0, {}, "There has to be an image, one at least!"},
      {"cancelled index", 1, {std::nullopt}, "Read height model first!"},
      {"pixel size 0", 1, {"0", "990", "1990", "20", "20", "0", "150"}, "The pixel size must be above 0 m."},
      {"too wide",
       1,
       {"0", "990", "1990", "40000", "20", "1", "150"},
       "An error occurred, too wide orthoimage?"},
      {"cancelled name",
       1,
       {"0", "990", "1990", "20", "20", "1", "150", std::nullopt},
       "Columns: 21  Rows: 21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form().RemoveAllImages();
    if (c.images > 0) AddImage(TestImage{}, "img1");
    Forget();
    Answer(c.answers);
    form().MenuAction("Orto")->trigger();
    ASSERT_FALSE(ui->messages.empty());
    EXPECT_EQ(ui->messages.back().text, c.last_message);
    EXPECT_FALSE(ProgramFileExists("c:\\data\\ortho1.raw"));
  }
}

// A colour image whose camera stands 300 m above the 160 m plane: ground (X, Y, 160) lies at full
// column 700 + 5 (X - 1000) and upward row 700 + 5 (Y - 2000), and every reference point sees it
// within 0.09 m of the principal point. From the origin (980.03, 1990.03) at 0.2 m, pixel (i, j)
// takes full column R(600.65 + i) and upward row R(650.65 + j): raw column 201 + i, raw row
// 348 - j, red (201 + i) mod 256, green (348 - j) mod 256, blue 128.
TEST_F(OrthoCommandsTest, OrthoBlockMosaicsTheColourImagesOnThePlane) {
  TestImage image;
  image.colour_flag = 1;
  image.Z0 = 460.0;
  AddImage(image, "colour");
  Forget();
  Answer({"980.03", "1990.03", "40", "20", "0.2", "c:\\data\\block.raw"});
  form().MenuAction("OrthoBlock")->trigger();

  EXPECT_EQ(ui->prompts.size(), 6u);
  EXPECT_THAT(ui->MessageTexts(), ElementsAre("Columns: 201  Rows: 101", "c:\\data\\block.raw written"));
  EXPECT_EQ(form().Label2->text().toStdString(), "83.33 %");  // before the last of 3 x 2 blocks
  const std::vector<std::uint8_t> bytes = ReadProgramFile("c:\\data\\block.raw");
  ASSERT_EQ(bytes.size(), 60903u);
  for (int j = 0; j < 101; ++j) {
    for (int i = 0; i < 201; ++i) {
      const std::size_t at = static_cast<std::size_t>(j * 201 + i) * 3;
      ASSERT_THAT(std::vector<int>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 3)),
                  ElementsAre((201 + i) % 256, (348 - j) % 256, 128))
          << i << ", " << j;
    }
  }

  // A grey image in the set is named and nothing is written.
  AddImage(TestImage{}, "grey");
  Forget();
  Answer({"980.03", "1990.03", "40", "20", "0.2", "c:\\data\\block2.raw"});
  form().MenuAction("OrthoBlock")->trigger();
  ASSERT_EQ(ui->messages.size(), 2u);
  EXPECT_THAT(ui->messages[1].text, ::testing::HasSubstr("is grey (colour flag 0)"));
  EXPECT_FALSE(ProgramFileExists("c:\\data\\block2.raw"));
}

// The close-range camera looking straight down over the middle of the tiny site of 1 m x 1 m from
// (100, 200) at 1/16 m, every block inside its frame.
TEST_F(OrthoCommandsTest, CloseRangeBlockRunsOnTheSiteWithItsOwnImages) {
  AddImage(TestImage{}, "img1");
  SetSolution(1.0, 2.0, 3.0);
  const photogrammetry::ImageRecord r = DownCamera("down", 31, 100.5, 200.5);
  ASSERT_FALSE(common::WriteProgramLines("c:\\data\\G6\\down.hdr", products::ImageHeaderLines(r)));
  WriteProgramBytes(r.RawImagePath, CodedRaster(80, 80, true));
  ASSERT_FALSE(common::WriteProgramLines(
      "c:\\data\\cam_g6.csv", {"31,0,0.007,0,0,0,100.5,200.5,142.5,down,\"c:\\data\\G6\\down.hdr\",G6"}));
  app->seams().close_range_site = products::CloseRangeSite{
      100.0, 200.0, 1.0, 1.0, 0.0625, 0.25, 140.5, "c:\\data\\cam_g6.csv", "c:\\data\\G6\\ImaFiles"};
  const photogrammetry::ImageSet images_before = session().images;
  Forget();
  Answer({"c:\\data\\close.raw"});
  form().MenuAction("Create_an_Ortho_Block_2")->trigger();
  app->seams().close_range_site.reset();

  EXPECT_THAT(ui->prompts, ElementsAre("Give filename for the raw-file"));
  EXPECT_THAT(ui->MessageTexts(), ElementsAre("Read height model first!", "Columns: 17  Rows: 17",
                                              "c:\\data\\close.raw written"));
  // Pixel (8, 8), centred on (100.53125, 200.53125), lies 1/32 m east and north of the nadir:
  // full column 40.25 and upward row 40.25, rounded to 40; raw row 79 - 40 = 39.
  const std::vector<std::uint8_t> bytes = ReadProgramFile("c:\\data\\close.raw");
  ASSERT_EQ(bytes.size(), 17u * 17u * 3u);
  EXPECT_EQ(Decode(bytes.data() + (8 * 17 + 8) * 3), (SourcePixel{40, 39}));
  // The operator's image set and 3D solution are as they were; one point header is left.
  EXPECT_EQ(session().images.ImageCount, images_before.ImageCount);
  EXPECT_EQ(session().images.ImageRecords[0].ImageId, images_before.ImageRecords[0].ImageId);
  EXPECT_EQ(session().solution.SolutionXYZ.X, 1.0);
  EXPECT_TRUE(session().solution.SolutionValid);
  EXPECT_TRUE(ProgramFileExists("c:\\data\\G6\\ImaFiles\\G6_down.txt"));
}

// Two grey test images whose cameras stand 300 m above the 160 m plane (0.2 m a pixel there),
// listed in the "533" table: their footprint spans X 940 .. 1059.8 and Y 1948 .. 2059.8, so the
// grid starts at (0, 1000) and reaches 3500 m each way.
TEST_F(OrthoCommandsTest, OrthoIndexAsksThePixelSizeAndModeAndNamesItsFile) {
  TestImage image;
  image.Z0 = 460.0;
  std::string table;
  for (const std::int32_t id : {41, 42}) {
    image.id = id;
    WriteTestImage(root.Path(), image, "idx" + std::to_string(id));
    table += std::to_string(id) + ",0,0.15,0,0,0,1000,2000,460,idx" + std::to_string(id) +
             ",\"c:\\data\\scene\\idx" + std::to_string(id) + ".hdr\",p\r\n";
  }
  ASSERT_FALSE(common::WriteProgramLines("c:\\data\\Cam_Data_j_533.csv", {table}));
  AddImage(TestImage{}, "img1");
  Forget();
  Answer({"5", "2", "0"});
  form().MenuAction("Create_An_OrthoIndex")->trigger();

  EXPECT_THAT(ui->prompts,
              ElementsAre("Pixel size in orthoimage? (m)", "Color (1) or BW (0)?", "Color (1) or BW (0)?"));
  const std::string name = "C:\\temp\\533_701_701_0_1000_3500_3500_5.raw";
  EXPECT_THAT(ui->MessageTexts(), ElementsAre("Columns: 701  Rows: 701", name + " written"));
  EXPECT_EQ(form().windowTitle().left(9).toStdString(), "Image: 2 ");
  const std::vector<std::uint8_t> bytes = ReadProgramFile(name);
  ASSERT_EQ(bytes.size(), 701u * 701u);
  // The cell of (1000, 2000) (column 200, row 200) holds an image pixel; one far off is black.
  EXPECT_NE(bytes[200 * 701 + 200], 0);
  EXPECT_EQ(bytes[600 * 701 + 600], 0);
  EXPECT_EQ(session().images.ImageCount, 1);
  EXPECT_EQ(session().images.ImageRecords[0].ImageId, 1);
}

TEST_F(OrthoCommandsTest, OrthoIndexRefusesAnEmptyOrMissingTable) {
  form().MenuAction("Create_An_OrthoIndex")->trigger();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_THAT(ui->messages[0].text, ::testing::HasSubstr("Cam_Data_j_533.csv"));
  ASSERT_FALSE(common::WriteProgramLines("c:\\data\\Cam_Data_j_533.csv", {}));
  form().MenuAction("Create_An_OrthoIndex")->trigger();
  ASSERT_EQ(ui->messages.size(), 2u);
  EXPECT_EQ(ui->messages[1].text, "The camera table c:\\data\\Cam_Data_j_533.csv lists no images.");
  EXPECT_TRUE(ui->prompts.empty());
}

// The box of 10 x 6 m about (1000, 2000) at the ground height: full columns 675 .. 725 and upward
// rows 685 .. 715 of the colour test image, a cut-out of 51 x 31 pixels from column 675 and row
// 1399 - 715 = 684.
TEST_F(OrthoCommandsTest, SubImagesLoadIntoTheImageSet) {
  TestImage image;
  image.id = 9;
  image.colour_flag = 1;
  AddImage(image, "colour9");
  Forget();
  WriteFile(common::MapPath("c:\\data\\request.txt"), "1000,2000,150,5,3,whatever.raw\r\n");
  ui->files.push_back(common::MapPath("c:\\data\\request.txt"));
  form().MenuAction("Write_SUB_images")->trigger();
  EXPECT_THAT(ui->dialog_titles, ElementsAre("File with X,Y,Z,BUFF EW, BUFF NS, Filename"));
  EXPECT_TRUE(ui->messages.empty());
  EXPECT_EQ(ReadProgramFile("c:\\data\\B4_9.raw").size(), 51u * 31u);
  EXPECT_EQ(ReadProgramFile("c:\\data\\B4_color_9.raw").size(), 51u * 31u * 3u);

  ui->files.push_back(common::MapPath("c:\\data\\B4_color_9.hdr"));
  form().MenuAction("Add_images_to_set")->trigger();
  ASSERT_EQ(ImageCount(), 2);
  const photogrammetry::ImageRecord& cut = session().images.ImageRecords[1];
  EXPECT_EQ(cut.RawWidth, 51);
  EXPECT_EQ(cut.RawHeight, 31);
  EXPECT_EQ(cut.ColumnOffset, 675);
  EXPECT_EQ(cut.RowOffset, 684);
  // The cut-out's first pixel is the source's full pixel (675, 684): raw (275, 284).
  const std::vector<std::uint8_t> colour = ReadProgramFile("c:\\data\\B4_color_9.raw");
  EXPECT_THAT(std::vector<int>(colour.begin(), colour.begin() + 3), ElementsAre(275 % 256, 284 % 256, 128));
}

TEST_F(OrthoCommandsTest, SharedIdsAreWarnedOfBeforeAnythingIsWritten) {
  TestImage image;
  image.id = 5;
  image.colour_flag = 1;
  AddImage(image, "a5");
  AddImage(image, "b5");
  Forget();
  WriteFile(common::MapPath("c:\\data\\request.txt"), "1000,2000,150,5,3,x\r\n");
  ui->files.push_back(common::MapPath("c:\\data\\request.txt"));
  ui->answers.push_back(common::MessageAnswer::Cancel);
  form().MenuAction("Write_SUB_images")->trigger();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].buttons, common::MessageButtons::OkCancel);
  EXPECT_THAT(ui->messages[0].text, ::testing::HasSubstr("have the same id 5"));
  EXPECT_FALSE(ProgramFileExists("c:\\data\\B4_5.hdr"));
}

// The menu item stays greyed; the command behind it works. A plot of radius 2 m about (1000, 2000)
// at the ground height covers the pixels within 10 of full (700, upward 700): raw (300, 299).
TEST_F(OrthoCommandsTest, ZonalRasterBehindItsGreyedItem) {
  EXPECT_FALSE(form().MenuAction("Create_Zonal")->isEnabled());
  TestImage image;
  image.id = 4;
  AddImage(image, "img4");
  Forget();
  SetSolution(1.0, 2.0, 3.0);
  WriteFile(common::MapPath("c:\\data\\plots.txt"), "1000,2000,150,17,2\r\n");
  ui->files.push_back(common::MapPath("c:\\data\\plots.txt"));
  form().RunCommand([this] { form().Create_Zonal_Click(); });

  EXPECT_THAT(ui->dialog_titles, ElementsAre("File with X,Y,Z, id, radius"));
  EXPECT_THAT(ui->MessageTexts(), ElementsAre("Luin 1 koealan tiedot!", "Done"));
  EXPECT_EQ(form().windowTitle().toStdString(), "1");
  const std::vector<std::uint8_t> zonal = ReadProgramFile("d:\\4_Zonal.raw");
  ASSERT_EQ(zonal.size(), 600u * 560u);
  EXPECT_EQ(zonal[299 * 600 + 300], 17);
  EXPECT_EQ(zonal[299 * 600 + 309], 17);
  EXPECT_EQ(zonal[299 * 600 + 311], 0);
  EXPECT_EQ(session().solution.SolutionXYZ.X, 1.0);

  // A plot file that cannot be read is named, and nothing more happens.
  ui->messages.clear();
  WriteFile(common::MapPath("c:\\data\\plots.txt"), "1000,2000,150,300,2\r\n");
  ui->files.push_back(common::MapPath("c:\\data\\plots.txt"));
  form().RunCommand([this] { form().Create_Zonal_Click(); });
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_THAT(ui->messages[0].text, ::testing::HasSubstr("plots.txt"));
}

}  // namespace
}  // namespace quorv::test
