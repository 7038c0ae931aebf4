// Finding the images that see the point, and the batch tools of the main window.
#include <gtest/gtest.h>
#include <QLabel>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using test::TempRoot;

// The set-up gives every test the same start: a window of fixed client size, one image in the set
// and a solution point that the find commands search with. Tests then write their input tables
// under the temporary root, call a click handler directly and compare the files, messages and
// session state it leaves.
class FindBatchWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    SetClientSize(1016, 619);
    AddImages(1);
    // Tests count messages from zero, so whatever the steps above showed must not remain in the
    // list.
    ui->messages.clear();
    // The camera tables are built around this point: aerial record 101 stands at Z 1150, 1000 m
    // above it, and the terrestrial records at Z 450, 300 m above it.
    session().solution.SolutionXYZ = {1000.0, 2000.0, 150.0};
  }
  // The first folder of the relative path stands for the drive letter, so "c/data/x" is where the
  // program's c:\data\x lands under the temporary root.
  std::filesystem::path Drive(const std::string& relative) { return root.Path() / relative; }
};

// An aerial camera 1000 m above the point sees it in its frame centre; one 4 km away and one
// below the point (facing away from it) do not.
constexpr const char* kAerialTable =
    "101,x,0.2045,0,0,0,1000,2000,1150,\"img1\",\"c:\\data\\scene\\img11.hdr\",\"A\"\r\n"
    "102,x,0.2045,0,0,0,5000,2000,1150,img2,c:\\data\\scene\\img11.hdr,A\r\n"
    "103,x,0.2045,0,0,0,1000,2000,100,img3,c:\\data\\scene\\img11.hdr,A\r\n";

TEST_F(FindBatchWindowTest, AerialFindReplacesThePointHeaderFiles) {
  test::WriteFile(Drive("c/data/cam_data_j.csv"), kAerialTable);
  // The upper-case extension checks that old text files are removed whatever their case, while the
  // .hdr file beside it must survive.
  test::WriteFile(Drive("c/data/ImaFiles/old.TXT"), "x");
  test::WriteFile(Drive("c/data/ImaFiles/keep.hdr"), "x");
  form().Find_Images_With_XYZ_Sol_Click();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Written 1 files in c:\\Data\\Imafiles"});
  EXPECT_FALSE(std::filesystem::exists(Drive("c/data/ImaFiles/old.TXT")));
  EXPECT_TRUE(std::filesystem::exists(Drive("c/data/ImaFiles/keep.hdr")));
  // The file name joins the last field and the image name, "A" and "img1", without the quotes they
  // have in the table. The line ends in the solution point, Z 150, not in the camera's position, Z
  // 1150.
  EXPECT_EQ(TempRoot::Read(Drive("c/data/ImaFiles/A_img1.txt")),
            "101,c:\\data\\scene\\img11.hdr,1000,2000,150\r\n");
  EXPECT_EQ(session().images.ImageCount, 1);
}

TEST_F(FindBatchWindowTest, RefusedTablesChangeNothing) {
  struct Case {
    const char* name;
    // The cut-short aerial row has 11 fields where a full record has 12; the malformed terrestrial
    // row has all 12, but a letter in the third, where the camera constant belongs.
    std::optional<std::string> table;  // no value: missing
    void (Form1::*handler)();
    const char* table_file;
  };
  const Case cases[] = {
      {"aerial missing", std::nullopt, &Form1::Find_Images_With_XYZ_Sol_Click, "c/data/cam_data_j.csv"},
      {"aerial cut short", "101,x,0.2045,0,0,0,1000,2000,1150,img1,h.hdr\r\n",
       &Form1::Find_Images_With_XYZ_Sol_Click, "c/data/cam_data_j.csv"},
      {"terrestrial missing", std::nullopt, &Form1::Find_And_Read_Terr_Images_in_Which_Click,
       "c/data/cam_data_G6_j.csv"},
      {"terrestrial malformed", "1,x,c,0,0,0,1,2,3,a,b,c\r\n",
       &Form1::Find_And_Read_Terr_Images_in_Which_Click, "c/data/cam_data_G6_j.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui->messages.clear();
    // Cases share table files, so the table of an earlier case must go first or a "missing" case
    // could find it. Removing a file that does not exist is no error.
    std::filesystem::remove(Drive(c.table_file));
    if (c.table) test::WriteFile(Drive(c.table_file), *c.table);
    // Both folders get an old file in each case, so a handler that cleared either one before
    // refusing its table would be noticed.
    test::WriteFile(Drive("c/data/ImaFiles/old.txt"), "x");
    test::WriteFile(Drive("c/data/G6/ImaFiles/old.txt"), "x");
    (form().*c.handler)();
    EXPECT_EQ(ui->messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(Drive("c/data/ImaFiles/old.txt")));
    EXPECT_TRUE(std::filesystem::exists(Drive("c/data/G6/ImaFiles/old.txt")));
    EXPECT_EQ(session().images.ImageCount, 1);
  }
}

TEST_F(FindBatchWindowTest, TerrestrialFindRebuildsTheSetAndSkipsUnusableNames) {
  // A camera constant without a frame test: accepted as it is.
  test::WriteFile(Drive("c/data/cam_data_G6_j.csv"),
                  "7,x,0.0153,0,0,0,1000,2000,450,stem,c:\\data\\scene\\img11.hdr,G6\r\n"
                  "8,x,0.0153,0,0,0,1000,2000,450,..,c:\\data\\scene\\img11.hdr,G6\r\n");
  form().Find_And_Read_Terr_Images_in_Which_Click();
  // Only record 7 counts: an image added to the one from the set-up would give 2, and so would
  // accepting record 8, whose name ".." cannot serve as a file name.
  EXPECT_EQ(session().images.ImageCount, 1);
  EXPECT_TRUE(session().solution.SolutionValid);
  EXPECT_EQ(TempRoot::Read(Drive("c/data/G6/ImaFiles/G6_stem.txt")),
            "7,c:\\data\\scene\\img11.hdr,1000,2000,150\r\n");
  ASSERT_FALSE(ui->messages.empty());
  // The message names the record by its place in the table, counted from 1, not by its camera id
  // 8.
  EXPECT_NE(ui->messages[0].text.find("record 2"), std::string::npos) << ui->messages[0].text;
  EXPECT_EQ(form().Label4[0]->text().toStdString(), "1000.000");
}

TEST_F(FindBatchWindowTest, MonoplottingWritesOneLinePerIdAndCountsSkips) {
  test::TestImage image;
  test::WriteFile(Drive("e/lk/img.hdr"),
                  test::HeaderText(test::HeaderItems(image, "c:\\data\\scene\\img.raw")));
  // c = 0.15 m, 450 m up: at 140.6 m a camera point (x, y) lies 2062.666... x, y from the nadir.
  test::WriteFile(Drive("f/lines.txt"),
                  "img,a,5,0.0015,0.003\r\nimg,a,2,0,0\r\nnone,a,3,0,0\r\nimg,a,4001,0,0\r\n");
  form().Compute_initial_apprx_Click();
  // Lines come out in order of id, 2 before 5, although the input has 5 first. For id 5 the scale
  // is (450 - 140.6) / 0.15 = 2062.67, so 0.0015 and 0.003 become offsets of 3.094 and 6.188 from
  // the nadir. The image "none", which has no header file, and the id 4001 give no line.
  EXPECT_EQ(TempRoot::Read(Drive("e/lk/InitApprx.txt")),
            " 2             1000          2000          140.6 \r\n"
            " 5             1003.094      2006.188      140.6 \r\n");
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_EQ(ui->messages[0].text.rfind("4 records read, 2 lines written", 0), 0u) << ui->messages[0].text;
  // The title ends at the 4 records read, not at the 2 lines written.
  EXPECT_EQ(form().windowTitle().toStdString(), "4");

  // A missing input: reported, nothing written.
  ui->messages.clear();
  std::filesystem::remove(Drive("f/lines.txt"));
  // The first run's output is deleted too, so that its absence afterwards shows the failed run
  // wrote nothing.
  std::filesystem::remove(Drive("e/lk/InitApprx.txt"));
  form().Compute_initial_apprx_Click();
  EXPECT_EQ(ui->messages.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Drive("e/lk/InitApprx.txt")));
}

TEST_F(FindBatchWindowTest, PairCheckAppendsItsLinesAndLeavesTheSetAlone) {
  test::TestImage left;
  test::TestImage right;
  right.X0 = 1100.0;
  test::WriteFile(Drive("e/lk/left.hdr"),
                  test::HeaderText(test::HeaderItems(left, "c:\\data\\scene\\l.raw")));
  test::WriteFile(Drive("e/lk/right.hdr"),
                  test::HeaderText(test::HeaderItems(right, "c:\\data\\scene\\r.raw")));
  // The point (1050, 2010, 150) seen from 300 m above by c = 0.15 m: x = +-0.025, y = 0.005.
  test::WriteFile(Drive("d/Ground_points_nothing.txt"), "9,0,1050,2010,150\r\n");
  // The first column matches the image numbers 1 and 2 of the pair file and the second the ground
  // point 9. The left camera is 50 m west of the point, the right one 50 m east, hence the
  // opposite signs of x: 50 * 0.15 / 300 = 0.025.
  test::WriteFile(Drive("d/ima_obs_4.CSV"), "1,9,0.025,0.005\r\n2,9,-0.025,0.005\r\n");
  test::WriteFile(Drive("d/Stereo_parit.csv"), "1,2,e:\\lk\\left.hdr,e:\\lk\\right.hdr\r\n");
  // Taken as a copy before the runs, to show that the command leaves the session's centring point
  // where it was.
  const photogrammetry::XyzRecord centring = session().solution.CentringXYZ;
  form().Compute_Points_From_Pairs_Click();
  form().Compute_Points_From_Pairs_Click();
  const std::string appended = TempRoot::Read(Drive("c/text2.txt"));
  // Two runs leave two lines, so the second run adds to the file instead of replacing it.
  ASSERT_EQ(std::count(appended.begin(), appended.end(), '\n'), 2);
  EXPECT_EQ(appended.rfind(" 9             1             2             ", 0), 0u) << appended;
  EXPECT_EQ(ui->messages.size(), 2u);
  EXPECT_EQ(session().images.ImageCount, 1);
  // The image from the set-up is still in its place; the pair's headers were not left in the set.
  EXPECT_EQ(session().images.ImageRecords[0].ImageId, 11);
  EXPECT_EQ(session().solution.CentringXYZ.X, centring.X);

  // A missing input: reported, nothing appended.
  ui->messages.clear();
  std::filesystem::remove(Drive("d/ima_obs_4.CSV"));
  form().Compute_Points_From_Pairs_Click();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("ima_obs_4.CSV"), std::string::npos);
  EXPECT_EQ(TempRoot::Read(Drive("c/text2.txt")), appended);
}

}  // namespace
}  // namespace quorv::shell
