// The space intersection command, the point dialog and the point-set plot.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/intersection.h"
#include "photogrammetry/point_data.h"
#include "support/raster_files.h"
#include "ui/photogrammetry/form3.h"
#include "ui/shell/tile_view.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::TestImage;
using ui::photogrammetry::Form3;

const QColor kGreen(0, 255, 0);
const QColor kWhite(255, 255, 255);
// The tests that read this file back do not set the path themselves. They rely on it being the
// default, and the dialog's file box is expected to show the same text.
constexpr const char* kPointDataFile = "c:\\data\\Sarvelun\\Pistedata\\PointData.txt";

// A program path as the program finds it below the test root.
std::filesystem::path Mapped(const std::string& program_path) { return common::MapPath(program_path); }
// A missing file reads as an empty string, so comparing the result with "" passes both when
// nothing was created and when an empty file was left behind.
std::string ReadMapped(const std::string& program_path) {
  const std::filesystem::path file = Mapped(program_path);
  return std::filesystem::exists(file) ? test::TempRoot::Read(file) : std::string();
}
// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper. The
// calling test runs on, with the failure already recorded.
void MakePointDataFolder() { ASSERT_TRUE(common::EnsureFolder(Mapped(kPointDataFile).parent_path())); }

// Three vertical photographs from 450 m (test images, ground at 150): two on an east-west line,
// one north of them. The ground point (1050, 2000, 150) lies at full column 950 and 450 of the
// first two (upward row 700) and at column 700, upward row 450 of the third: camera
// coordinates (0.025, 0), (-0.025, 0) and (0, -0.025).
class MeasuringWindowTest : public test::WindowFixture {
 protected:
  // The base set-up has to run first because it provides the window and the ui recorder used here.
  // The order of the AddImageAt calls fixes the indexes, so ids 11, 12 and 13 become images 0, 1
  // and 2. Clearing the messages last lets each test compare the complete list with what its own
  // command showed.
  void SetUp() override {
    WindowFixture::SetUp();
    SetClientSize(1016, 619);
    AddImageAt(11, 1000.0, 2000.0);
    AddImageAt(12, 1100.0, 2000.0);
    AddImageAt(13, 1050.0, 2050.0);
    ui->messages.clear();
  }

  // Each image owns two neighbouring boxes, x at 2i and y at 2i + 1, so image 1 uses boxes 2 and
  // 3. Values go in as text, which lets a test enter something that is not a number.
  void Observe(int i, const char* x, const char* y, Qt::CheckState state = Qt::Checked) {
    form().Text1[static_cast<std::size_t>(2 * i)]->setText(x);
    form().Text1[static_cast<std::size_t>(2 * i + 1)]->setText(y);
    form().Check1[static_cast<std::size_t>(i)]->setCheckState(state);
  }
  // The three observations agree exactly on (1050, 2000, 150). At 0.0001 m per pixel, 0.025 m is
  // 250 pixels, which takes column 700 to 950.
  void ObserveTarget() {
    Observe(0, "0.025", "0");
    Observe(1, "-0.025", "0");
    Observe(2, "0", "-0.025");
  }
  std::string Label4(int k) { return form().Label4[static_cast<std::size_t>(k)]->text().toStdString(); }
  QColor StatusColour() { return form().Label10->palette().color(QPalette::WindowText); }
  TileView* View(int i) { return form().Picture1[static_cast<std::size_t>(i)]; }
  photogrammetry::PointDataRecord& Record() { return session().records.PointData; }
  // Going through the menu action runs the command the way the operator starts it, including
  // whatever is connected to the action.
  void Intersect() { form().MenuAction("Point_Intersection")->trigger(); }
  // A 3 x 3 DEM of 10 m cells centred on (1050, 2000), 123.25 in the middle cell.
  void LoadDem() {
    // The second value, 123.25, is the one the tests expect back as the ground height under the
    // target. It is a binary fraction, so float comparisons and the difference 150 - 123.25 =
    // 26.75 come out exact.
    const std::filesystem::path header = test::WriteRasterModel(
        "dem", 3, 3, "1040", "2005", "10", {1.0f, 123.25f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f});
    // The model goes into the running session, so it must be loaded before the intersection or the
    // plot that is to pick up a ground height.
    heightmodels::InstallRasterDem(session().height_models, heightmodels::ReadRasterModel(header, 0.0f));
  }
};

TEST_F(MeasuringWindowTest, IntersectionOfThreeImagesBecomesTheSolution) {
  LoadDem();
  ObserveTarget();
  // The start lies 10 m off the target on every axis, so the expected coordinates can only come
  // from the iteration and not from the start values.
  session().solution.SolutionXYZ = {1040.0, 2010.0, 160.0};
  session().solution.SolutionValid = false;
  Intersect();

  EXPECT_TRUE(ui->messages.empty());
  EXPECT_TRUE(ui->beeps.empty());
  EXPECT_EQ(Label4(0), "1050.000");
  EXPECT_EQ(Label4(1), "2000.000");
  EXPECT_EQ(Label4(2), "150.000");
  // Only the fixed wording is compared. With observations that agree, the figures themselves are
  // little more than rounding noise.
  EXPECT_EQ(Status().substr(0, 6), "RMSE: ");
  EXPECT_NE(Status().find(" STDs: "), std::string::npos);
  EXPECT_EQ(StatusColour(), QColor(10, 150, 20));
  const photogrammetry::Solution& solution = session().solution;
  EXPECT_TRUE(solution.SolutionValid);
  EXPECT_NEAR(solution.SolutionXYZ.X, 1050.0, 1e-6);
  EXPECT_NEAR(solution.SolutionXYZ.Y, 2000.0, 1e-6);
  EXPECT_NEAR(solution.SolutionXYZ.Z, 150.0, 1e-6);
  // Exact equality is intended: after a success the centring point equals the solution. After the
  // refused and the singular runs tested below it is instead the start point lowered by 0.03 m.
  EXPECT_EQ(solution.CentringXYZ.X, solution.SolutionXYZ.X);
  EXPECT_EQ(solution.CentringXYZ.Z, solution.SolutionXYZ.Z);

  const photogrammetry::PointDataRecord& record = Record();
  EXPECT_EQ(record.ImagesUsed, 3);
  // Record arrays are indexed by position among the images used, while ImageIndex holds the
  // zero-based place in the image set. Here the two run in step because all three images take
  // part.
  EXPECT_EQ(record.ImageId[2], 13);
  EXPECT_EQ(record.ImageIndex[1], 1);
  EXPECT_FLOAT_EQ(record.Column[0], 950.0f);
  EXPECT_FLOAT_EQ(record.Column[1], 450.0f);
  EXPECT_FLOAT_EQ(record.RowUp[2], 450.0f);
  EXPECT_EQ(record.ObservationNumber, 1);
  EXPECT_EQ(record.X, solution.SolutionXYZ.X);
  EXPECT_EQ(record.DtmZ, 123.25f);

  // A green 3 x 3 square on the point in every tile.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::array<double, 3> column = {950.0, 450.0, 700.0};
    // Rows here count down from the top of the full image, 1399 minus the upward row: 1399 - 700 =
    // 699 and 1399 - 450 = 949. Subtracting 400 gives the raw raster position, and the tile's
    // first column or row then gives the pixel in the view.
    const std::array<double, 3> row_from_top = {699.0, 699.0, 949.0};
    const double x = column[static_cast<std::size_t>(i)] - 400.0 - Tile(i).FirstColumn;
    const double y = row_from_top[static_cast<std::size_t>(i)] - 400.0 - Tile(i).FirstRow;
    const QImage shown = View(i)->Image();
    // pixelColor needs coordinates inside the image, so a tile that does not show the whole square
    // is passed over without a check.
    if (x < 1 || y < 1 || x + 1 >= shown.width() || y + 1 >= shown.height()) continue;
    for (int a = -1; a <= 1; ++a) {
      for (int b = -1; b <= 1; ++b)
        EXPECT_EQ(shown.pixelColor(static_cast<int>(x) + b, static_cast<int>(y) + a), kGreen);
    }
    // The square reaches one pixel to each side of its centre, so the second pixel to the right
    // must be free of green. This catches a mark drawn too wide.
    EXPECT_NE(shown.pixelColor(static_cast<int>(x) + 2, static_cast<int>(y)), kGreen);
  }
}

TEST_F(MeasuringWindowTest, ImagesTakePartOnlyWhenTicked) {
  Observe(0, "0.025", "0");
  Observe(1, "-0.025", "0", Qt::PartiallyChecked);  // grayed: not used
  Observe(2, "not a number", "", Qt::Unchecked);    // not read at all
  session().solution.SolutionXYZ = {1.0, 2.0, 3.0};
  Intersect();
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{"At least two images are needed for stereo restitution!"});
  EXPECT_EQ(Status(), "Could not compute ray intersection for < 2 images");
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 3.0);
  EXPECT_FALSE(session().solution.SolutionValid);
  // The centring point follows the start point even though the computation was refused: Z becomes
  // 3.0 - 0.03 = 2.97, while the solution keeps 3.0.
  EXPECT_EQ(session().solution.CentringXYZ.Z, 3.0 - 0.03);
  // The record is filled while the ticked images are read, before their number is tested, so the
  // single usable image is already in it.
  EXPECT_EQ(Record().ImageId[0], 11);
}

TEST_F(MeasuringWindowTest, AnObservationThatIsNotANumberChangesNothing) {
  ObserveTarget();
  // Box 3 is the y box of image 1, whose id is 12, and that is the id the message must name.
  form().Text1[3]->setText("0,0");  // decimal comma
  session().solution.SolutionXYZ = {1.0, 2.0, 3.0};
  session().solution.CentringXYZ = {4.0, 5.0, 6.0};
  // The value 99 belongs to none of the images. If it survives, the record was not touched, unlike
  // in the case of too few images, where reading succeeds and the record is filled.
  Record().ImageId[0] = 99;
  Intersect();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{photogrammetry::InvalidObservationMessage(12)});
  EXPECT_EQ(Status(), "Could not compute ray intersection");
  EXPECT_EQ(session().solution.SolutionXYZ.X, 1.0);
  EXPECT_EQ(session().solution.CentringXYZ.X, 4.0);
  EXPECT_EQ(Record().ImageId[0], 99);
}

TEST_F(MeasuringWindowTest, SingularNormalMatrixResetsTheSolution) {
  ObserveTarget();
  // The image coordinates scale with the camera constant, so at 0 they no longer depend on the
  // ground point. Their derivatives vanish, and with them the determinant of the normal matrix.
  for (int i = 0; i < 3; ++i) session().images.ImageRecords[static_cast<std::size_t>(i)].CameraConstant = 0.0;
  session().solution.SolutionXYZ = {1040.0, 2010.0, 160.0};
  // Set to true beforehand so that the expected false shows a real reset.
  session().solution.SolutionValid = true;
  session().solution.InitialApproxXYZ = {1000.5, 2000.25, 0.0};
  Intersect();
  EXPECT_EQ(ui->MessageTexts(),
            (std::vector<std::string>{"Iteration failed, determinant of Normal Matrix is too close to zero !",
                                      "An error occurred in sub Calculate_Space_intersection_Click() "}));
  // The labels fall back to the initial approximation, written without padding to three decimals,
  // whereas the stored solution becomes zero. The two differ on purpose in this test, so a mix-up
  // would show.
  EXPECT_EQ(Label4(0), "1000.5");
  EXPECT_EQ(Label4(1), "2000.25");
  EXPECT_EQ(Label4(2), "0");
  EXPECT_EQ(Status(), "Could not compute ray intersection");
  EXPECT_FALSE(session().solution.SolutionValid);
  EXPECT_EQ(session().solution.SolutionXYZ.X, 0.0);
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 0.0);
  // The centring point was taken from the start point before the iteration failed, hence 160 -
  // 0.03 and not a value derived from the zeroed solution.
  EXPECT_EQ(session().solution.CentringXYZ.Z, 160.0 - 0.03);
  EXPECT_EQ(Record().ImagesUsed, 3);
}

TEST_F(MeasuringWindowTest, LargeRmseTurnsTheStatusRedAndBeeps) {
  // y observations of +-0.1 mm that no point can meet: residuals of 0.1 mm, RMSE 141.4 um.
  struct Case {
    double level1;
    double level2;
    QColor colour;
    std::vector<std::pair<int, int>> beeps;
  };
  // Two images give four observations for three unknowns, so one degree of freedom is left.
  // Residuals of 100 um in both y values give sqrt((100² + 100²) / 1) = 141.4 um. That exceeds
  // both levels in the first case, only level one in the second and neither in the third.
  const Case cases[] = {
      {30.0, 60.0, QColor(255, 50, 30), {{600, 200}, {1000, 200}}},  // the level-two beep first
      {30.0, 200.0, QColor(255, 50, 30), {{1000, 200}}},
      {200.0, 300.0, QColor(10, 150, 20), {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.level2);
    Observe(0, "0.025", "0.0001");
    Observe(1, "-0.025", "-0.0001");
    Observe(2, "", "", Qt::Unchecked);
    session().options.RmseBeepLevel1 = test.level1;
    session().options.RmseBeepLevel2 = test.level2;
    // The previous pass left its own result as the solution, so the start is set again to give
    // every case the same conditions.
    session().solution.SolutionXYZ = {1050.0, 2000.0, 150.0};
    ui->beeps.clear();
    Intersect();
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(StatusColour(), test.colour);
    // The sizes must agree before the loop indexes both lists, so a mismatch has to end the test
    // here.
    ASSERT_EQ(ui->beeps.size(), test.beeps.size());
    for (std::size_t k = 0; k < test.beeps.size(); ++k) {
      EXPECT_EQ(ui->beeps[k].frequency, test.beeps[k].first);
      EXPECT_EQ(ui->beeps[k].duration, test.beeps[k].second);
    }
    // The 17 characters stop inside the word STDs, which leaves the standard deviations out of the
    // comparison.
    EXPECT_EQ(Status().substr(0, 17), "RMSE: 141.4 um ST");
    EXPECT_NEAR(Record().Rmse, 141.42f, 0.01f);
  }
}

// ---- The point dialog ----

class PointDialogTest : public MeasuringWindowTest {
 protected:
  // The form is asked again on each call because the dialog goes away after closing. A pointer
  // kept from an earlier call must not be used once Settle has run.
  Form3* Dialog() { return form().PointDialog(); }
  std::string SavedFile() { return ReadMapped(kPointDataFile); }
  void Open() {
    form().MenuAction("Save_measured_point")->trigger();
    ASSERT_NE(Dialog(), nullptr);
  }
  // This fills the boxes only. The record takes over the values when Save is clicked, which is
  // what the cancel test depends on.
  void Type(const char* observation, const char* species, const char* free, const char* comment) {
    Dialog()->Text1->setText(observation);
    Dialog()->Text2->setText(species);
    Dialog()->Text3->setText(free);
    Dialog()->Text4->setText(comment);
  }
  void Save() { Dialog()->Accept_And_Save_Button->click(); }
};

TEST_F(PointDialogTest, ShowsTheRecordAndSavesItAsOneLine) {
  MakePointDataFolder();
  LoadDem();
  ObserveTarget();
  session().solution.SolutionXYZ = {1040.0, 2010.0, 160.0};
  Intersect();
  Open();
  Form3* dialog = Dialog();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Point Data structure to be saved as an observation");
  EXPECT_EQ(dialog->Text1->text().toStdString(), "1");
  EXPECT_EQ(dialog->Label1[0]->text().toStdString(), "123.25 m DTM Z");
  EXPECT_EQ(dialog->Label1[1]->text().toStdString(), "1050.00 m");
  EXPECT_EQ(dialog->Label1[5]->text().toStdString(), "3 images");
  EXPECT_EQ(dialog->Label1[6]->text().toStdString(), "11,12,13,");
  // Columns and rows appear as comma-terminated lists with five digits before the point, one entry
  // per image used and in the same order as the ids.
  EXPECT_EQ(dialog->Label1[7]->text().toStdString(), "00950.00,00450.00,00700.00,");
  EXPECT_EQ(dialog->Label1[8]->text().toStdString(), "00700.00,00700.00,00450.00,");
  EXPECT_EQ(dialog->Text4->text().toStdString(), "");
  EXPECT_EQ(dialog->Text5->text().toStdString(), "c:\\data\\Sarvelun\\Pistedata\\PointData.txt");

  Type("12.5", "2", "-4", "spruce top");
  Save();
  EXPECT_TRUE(ui->messages.empty());
  // The RMSE of matching observations is rounding noise, so the expected text is built from the
  // record instead of being written out.
  const std::string rmse = common::FormatPattern(static_cast<double>(Record().Rmse), "#.00");
  // The order is number, X, Y, Z, ground height, RMSE, species, free integer, image count and
  // comment, then all ids, all columns and all upward rows. The ten characters of the comment are
  // padded with blanks to 30.
  EXPECT_EQ(SavedFile(), "12,1050.00,2000.00,150.00,123.25," + rmse +
                             ",2,-4,3,spruce top                    ," +
                             "11,12,13,950.000,450.000,700.000,700.000,700.000,450.000,\r\n");
  // The typed 12.5 was saved as 12, and the counter moves to the saved number plus one. Together
  // with 13.5 becoming 14 further down, this pins rounding of halves to the even neighbour.
  EXPECT_EQ(session().records.MeasurementNumber, 13);
  EXPECT_EQ(form().Label2->text().toStdString(), "Measurement number: 13");
  EXPECT_FALSE(dialog->isVisible());
  // Right after the save the dialog is only hidden. The form gives it up once the pending events
  // have been processed.
  test::WindowFixture::Settle();
  EXPECT_EQ(Dialog(), nullptr);
  // Without the plot-after-save option the observations stay.
  EXPECT_EQ(form().Text1[0]->text().toStdString(), "0.025");

  // The next opening offers the next number; 13.5 saves as 14.
  Open();
  EXPECT_EQ(Dialog()->Text1->text().toStdString(), "13");
  Dialog()->Text1->setText("13.5");
  Save();
  EXPECT_EQ(session().records.MeasurementNumber, 15);
  // The file ends in a line break, so the search starts at size - 3 to skip that one and find the
  // break before it. Adding 2 steps over the break to the start of the last line. This needs at
  // least two lines in the file.
  EXPECT_EQ(SavedFile().substr(SavedFile().rfind("\r\n", SavedFile().size() - 3) + 2, 3), "14,");
}

TEST_F(PointDialogTest, EnterInTheSpeciesFreeIntegerAndCommentBoxesSaves) {
  MakePointDataFolder();
  Open();
  // Enter in the observation number and file name boxes must neither save nor close the dialog, so
  // the same dialog is still there for the next key.
  QTest::keyClick(Dialog()->Text1, Qt::Key_Return);
  QTest::keyClick(Dialog()->Text5, Qt::Key_Return);
  EXPECT_EQ(SavedFile(), "");
  EXPECT_NE(Dialog(), nullptr);
  QTest::keyClick(Dialog()->Text2, Qt::Key_Return);
  // With nothing measured the amounts print as .00 without a leading zero, and an image count of 0
  // leaves no lists after the 30 blanks of the comment.
  EXPECT_EQ(SavedFile(), "1,.00,.00,.00,.00,.00,0,0,0," + std::string(30, ' ') + ",\r\n");
  for (int box = 3; box <= 4; ++box) {
    SCOPED_TRACE(box);
    test::WindowFixture::Settle();
    Open();
    // Key_Enter is the keypad key, while the presses above used Key_Return, so both are covered.
    // The counter stood at 2 after the first save, which is why it equals the box number after
    // each pass.
    QTest::keyClick(box == 3 ? Dialog()->Text3 : Dialog()->Text4, Qt::Key_Enter);
    EXPECT_EQ(session().records.MeasurementNumber, box);
  }
}

TEST_F(PointDialogTest, RefusedEntriesKeepTheDialogOpenAndWriteNothing) {
  MakePointDataFolder();
  struct Case {
    const char* name;
    const char* observation;
    const char* species;
    const char* comment;
    std::string message;
  };
  const Case cases[] = {
      {"species out of range", "5", "256", "",
       "Cannot convert data in text-boxes into numeric values, check syntax!"},
      {"empty observation number", "", "1", "",
       "Cannot convert data in text-boxes into numeric values, check syntax!"},
      {"comment of 31 characters", "5", "1", "1234567890123456789012345678901",
       "You have entered a comment longer than 30 characters!, shorten it."},
      {"comma in the comment", "5", "1", "a,b",
       "The comment may not contain a comma or a double quote, remove them."},
      {"quote in the comment", "5", "1", "a\"b",
       "The comment may not contain a comma or a double quote, remove them."},
      {"the last observation number", "32767", "1", "",
       "Observation number 32767 is the last possible one and cannot be saved, choose a smaller number."},
  };
  // One dialog serves all the cases, since a refusal must leave it open. Every pass therefore
  // overwrites all four boxes and clears the messages first.
  Open();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ui->messages.clear();
    Type(test.observation, test.species, "0", test.comment);
    Save();
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{test.message});
    EXPECT_EQ(SavedFile(), "");
    EXPECT_EQ(session().records.MeasurementNumber, 1);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->isVisible());
  }
  // Boxes converted before the refusal keep their values in the record.
  EXPECT_EQ(Record().ObservationNumber, 32767);

  // A comment of exactly 30 characters is taken.
  ui->messages.clear();
  Type("5", "1", "0", "123456789012345678901234567890");
  Save();
  EXPECT_TRUE(ui->messages.empty());
  // The commas on both sides show that the 30 characters were written whole, with neither a cut
  // nor padding.
  EXPECT_NE(SavedFile().find(",123456789012345678901234567890,"), std::string::npos);
}

TEST_F(PointDialogTest, AFailedWriteIsReportedAndNotCounted) {
  // A file stands where the folder of the chosen file should be made.
  root.Write("c/taken", "");
  Open();
  Dialog()->Text5->setText("c:\\taken\\points.txt");
  Save();
  ASSERT_EQ(ui->messages.size(), 1U);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // reason that follows comes from the system and is left open.
  EXPECT_EQ(ui->messages[0].text.rfind(
                "An error occurred in writing the data (record) into file c:\\taken\\points.txt "
                "(the folder c:\\taken cannot be created: ",
                0),
            0U)
      << ui->messages[0].text;
  EXPECT_EQ(session().records.MeasurementNumber, 1);
  EXPECT_EQ(form().Label2->text().toStdString(), "Measurement number: 1");
  // The chosen path is kept in the options even though the write failed. The dialog closes as
  // well, unlike after a refused entry.
  EXPECT_EQ(session().options.PointDataPath, "c:\\taken\\points.txt");
  test::WindowFixture::Settle();
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(PointDialogTest, CancelChangesNothing) {
  Open();
  // Changed after opening, so the record differs from both the shown and the typed species. A
  // cancel that copied the boxes would replace the 9.
  Record().Species = 9;
  Type("40", "1", "2", "x");
  Dialog()->Cancel_Button->click();
  EXPECT_EQ(Record().Species, 9);
  EXPECT_EQ(Record().ObservationNumber, 0);
  EXPECT_EQ(session().records.MeasurementNumber, 1);
  EXPECT_EQ(SavedFile(), "");
  test::WindowFixture::Settle();
  EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(PointDialogTest, ComingBackToTheDialogShowsTheRecordAfresh) {
  Open();
  Type("40", "7", "8", "typed");
  // The operator measures in the main window meanwhile.
  Record().Species = 3;
  Record().X = 1234.5;
  form().activateWindow();
  test::WindowFixture::Settle();
  Dialog()->activateWindow();
  test::WindowFixture::Settle();
  // The refresh hangs on the window becoming active again. If the platform did not activate it,
  // the checks below would say nothing about the refresh, so the test stops here.
  ASSERT_TRUE(Dialog()->isActiveWindow());
  EXPECT_EQ(Dialog()->Text1->text().toStdString(), "1");
  EXPECT_EQ(Dialog()->Text2->text().toStdString(), "3");
  EXPECT_EQ(Dialog()->Text4->text().toStdString(), "");
  EXPECT_EQ(Dialog()->Label1[1]->text().toStdString(), "1234.50 m");
}

TEST_F(PointDialogTest, PlotAfterSaveClearsTheObservationsAndPlotsTheSavedPoints) {
  MakePointDataFolder();
  session().options.PlotAfterSave = true;
  session().options.IncludeTreeNumbers = true;
  session().solution.SolutionXYZ = {1050.0, 2000.0, 150.0};
  session().solution.SolutionValid = true;
  // The views are moved onto the point first, because the pixel checks below read around it
  // without testing whether it lies inside the tile.
  form().Center_to_xyz_Click();
  ObserveTarget();
  Intersect();
  // Any value other than -1 would do here, so that the reset after the save can be seen.
  session().view.LastImageClicked = 2;
  Open();
  Type("7", "1", "0", "");
  Save();

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(form().Text1[static_cast<std::size_t>(2 * i)]->text().toStdString(), "");
    EXPECT_NE(form().Check1[static_cast<std::size_t>(i)]->checkState(), Qt::Checked);
  }
  EXPECT_EQ(session().view.LastImageClicked, -1);
  // The saved point, one pixel up and left of its own place, in white with width 3; the
  // intersection's green marks were erased first.
  const double x = 950.0 - 400.0 - Tile(0).FirstColumn - 1.0;
  const double y = 699.0 - 400.0 - Tile(0).FirstRow - 1.0;
  const QImage shown = View(0)->Image();
  for (int a = -1; a <= 1; ++a) {
    for (int b = -1; b <= 1; ++b)
      EXPECT_EQ(shown.pixelColor(static_cast<int>(x) + b, static_cast<int>(y) + a), kWhite);
  }
  // Since x and y are already shifted by one, this pixel is one right of and below the point. It
  // is a corner of the green square that the shifted white square does not cover, so it would
  // still be green had the marks not been erased.
  EXPECT_NE(shown.pixelColor(static_cast<int>(x) + 2, static_cast<int>(y) + 2), kGreen);
  // The plot draws with its own pen width, so the view's drawing settings must be back at these
  // values for whatever is drawn next.
  EXPECT_EQ(View(0)->DrawWidth(), 1);
  EXPECT_EQ(View(0)->FontSize(), 10.0);
  EXPECT_EQ(View(0)->ForeColor(), kWhite);
  // The trace: X, Y and the height above the ground (no DEM: -99).
  EXPECT_EQ(ReadMapped("c:\\apu\\rinvo.txt"),
            " 1050 " + std::string(8, ' ') + " 2000 " + std::string(8, ' ') + " 249 \r\n");
}

// ---- The point-set plot from the menu ----

TEST_F(MeasuringWindowTest, PointSetPlotSkipsAndCountsLinesItCannotRead) {
  session().solution.SolutionXYZ = {1050.0, 2000.0, 150.0};
  form().Center_to_xyz_Click();
  // Clearing the overlays ensures that the white pixels found later come from this plot and not
  // from the centring.
  for (int i = 0; i < 3; ++i) View(i)->Cls();
  LoadDem();
  MakePointDataFolder();
  test::WriteFile(Mapped(kPointDataFile),
                  "7,1050.00,2000.00,150.00,123.25,.00,1,0,0,x,\r\n"
                  "id,X,Y,Z,\r\n"
                  "8,1,2000,150,\r\n"
                  "9,1051\r\n");
  form().MenuAction("Plot_Point_Set")->trigger();
  EXPECT_EQ(Status(),
            "2 line(s) of c:\\data\\Sarvelun\\Pistedata\\PointData.txt could not be read and were skipped "
            "(the first is line 2)");
  EXPECT_EQ(ReadMapped("c:\\apu\\rinvo.txt"),
            " 1050 " + std::string(8, ' ') + " 2000 " + std::string(8, ' ') + " 26.75 \r\n");
  const double x = 950.0 - 400.0 - Tile(0).FirstColumn - 1.0;
  const double y = 699.0 - 400.0 - Tile(0).FirstRow - 1.0;
  EXPECT_EQ(View(0)->Image().pixelColor(static_cast<int>(x), static_cast<int>(y)), kWhite);
  // The 401 is the raster offset of 400 plus the one-pixel shift of the plotted mark. Row 949 is
  // 1399 - 450, the target's place in the third image.
  EXPECT_EQ(View(2)->Image().pixelColor(static_cast<int>(700.0 - 401.0 - Tile(2).FirstColumn),
                                        static_cast<int>(949.0 - 401.0 - Tile(2).FirstRow)),
            kWhite);

  // A file that cannot be read draws nothing and leaves the trace as it was.
  for (int i = 0; i < 3; ++i) View(i)->Cls();
  session().options.PointDataPath = "c:\\data\\missing.txt";
  form().MenuAction("Plot_Point_Set")->trigger();
  // The reason is taken from SystemText so that the expected message follows the wording of the
  // platform the test runs on.
  EXPECT_EQ(Status(),
            "Cannot plot the point set: cannot read c:\\data\\missing.txt: the file cannot be opened: " +
                common::SystemText(ENOENT));
  EXPECT_TRUE(View(0)->Overlay().isNull());
  // The content left by the first plot must still be there, which shows that the trace is not
  // emptied before the point file has been read.
  EXPECT_NE(ReadMapped("c:\\apu\\rinvo.txt"), "");
}

}  // namespace
}  // namespace quorv::shell
