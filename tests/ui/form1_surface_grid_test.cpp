// The grid surface-matching commands of the main window, with the node searches injected.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "overlay/tile_mapping.h"
#include "surfacematch/grid_matching.h"
#include "ui/shell/tile_view.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using surfacematch::SearchEnd;
using surfacematch::SearchOutcome;
using surfacematch::SearchParameters;

// A square around the grid nodes x 0, 0.01, 0.02 and y -0.01, -0.02, -0.03 of image 0's camera
// plane (the grid step at the ground height 150 under the test images is 20 / 2000 = 0.01).
constexpr const char* kNinePolygon =
    "-0.005000,-0.005000\r\n0.025000,-0.005000\r\n0.025000,-0.035000\r\n-0.005000,-0.035000\r\n";

// Runs the pair and triplet grid commands on a window whose node search is replaced by a scripted
// one, then checks the point file, its backup, the boxes, the labels, the solution and the marks.
// A test puts the ramp, polygon and earlier output on disk, adds images, types observations, sets
// the solution and fills `outcomes`. The command then calls the injected search once for a node,
// which logs the call in `searches` and answers from the queue. Tests that loop over cases share
// one window and one data root, so each round rebuilds the images and files it depends on.
class SurfaceGridWindowTest : public test::WindowFixture {
 protected:
  // The base set-up has to come first, because the window, the data root and `app` used below
  // belong to it. The inputs are on disk before a test body runs, so a test only changes what it
  // is about.
  void SetUp() override {
    WindowFixture::SetUp();
    SetClientSize(1016, 619);
    WriteInputs();
    // The call is logged before the hook runs, so the hook gets 1 for the first node. With the
    // queue empty the answer is a match of 0.9 at the node's own start height, which lets a test
    // script the first few nodes and leave the seed unchanged for the rest.
    app->seams().grid_search = [this](const SearchParameters& p, double x, double y) {
      searches.push_back({p, x, y});
      if (on_search) on_search(static_cast<int>(searches.size()));
      if (outcomes.empty()) return Found(0.9, p.StartHeight);
      SearchOutcome o = outcomes.front();
      outcomes.pop_front();
      return o;
    };
  }

  // Holds its own copy of the parameters, so the start height of an early node can still be
  // checked after later nodes ran with another seed.
  struct Search {
    SearchParameters parameters;
    double x, y;
  };

  // The ramp (entry k: k, 255 - k, 7), the polygon and an earlier output file, in the folder
  // "c/data" that the test images go to (the start-up made "c/Data").
  void WriteInputs() {
    std::filesystem::create_directories(root.Path() / "c" / "data");
    // Entry 1 comes out as 1,254,7, the colour that the mark check of the polygon run expects.
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += std::to_string(k) + "," + std::to_string(255 - k) + ",7\r\n";
    Write("c:\\data\\JetColorMAP.csv", ramp);
    Write(surfacematch::kCameraPolygonFile, kNinePolygon);
    // The known old line tells three states apart later: still "1,2,3" means untouched, other text
    // means a run replaced it, and the backup shows where it went.
    Write(surfacematch::kSurfacePointFile, "1,2,3\r\n");
    // A backup left by an earlier case would look like one made by the current run, so it goes
    // before each start.
    std::filesystem::remove(common::MapPath("c:\\temp\\maa.nod.bak"));
  }
  // Makes the parent folder first, which also brings back c:\temp after the refusal case that
  // deletes it.
  static void Write(const char* program_path, const std::string& text) {
    std::filesystem::create_directories(common::MapPath(program_path).parent_path());
    test::WriteFile(common::MapPath(program_path), text);
  }
  // A file that does not exist reads as "<missing>", so it cannot be confused with one that a run
  // created and left empty.
  static std::string File(const char* program_path) {
    const std::filesystem::path file = common::MapPath(program_path);
    return std::filesystem::exists(file) ? test::TempRoot::Read(file) : "<missing>";
  }
  static std::string Backup() { return File("c:\\temp\\maa.nod.bak"); }

  // X and Y are the same for whatever node is asked, so lines in the output file differ by height
  // alone and show which outcome produced them.
  static SearchOutcome Found(double score, double z) {
    SearchOutcome o;
    o.End = SearchEnd::kFound;
    o.Result.BestScore = score;
    o.Result.X = 1025.0;
    o.Result.Y = 1999.5;
    o.Result.Z = z;
    o.Result.TrialCount = 1;
    o.Result.BestTrial = 1;
    return o;
  }
  // Sets only the way the search ended; the result keeps its default values, which a command must
  // not take over as a point.
  static SearchOutcome Ended(SearchEnd end) {
    SearchOutcome o;
    o.End = end;
    return o;
  }

  // The projection centres stand at X 1000, 1050 and 1100, and the ids 11 to 13 give the names
  // img11 to img13. The flag goes to all three, because a grey master with a colour search image
  // is refused.
  void AddThree(int colour_flag = 0) {
    for (int k = 0; k < 3; ++k) {
      test::TestImage image;
      image.id = 11 + k;
      image.X0 = 1000.0 + 50.0 * k;
      image.colour_flag = colour_flag;
      AddImage(image, "img" + std::to_string(image.id));
    }
  }
  // The boxes lie in pairs, x then y: image 1 uses boxes 2 and 3. The text goes in unparsed, so an
  // empty or non-numeric observation can be set up too.
  void Observe(int i, const char* x, const char* y) {
    form().Text1[static_cast<std::size_t>(2 * i)]->setText(x);
    form().Text1[static_cast<std::size_t>(2 * i + 1)]->setText(y);
  }
  // Writes the session directly, without a computation, so a height can be paired with a false
  // valid flag.
  void SetSolution(double z, bool valid = true) {
    session().solution.SolutionXYZ = {1000.0, 2000.0, z};
    session().solution.SolutionValid = valid;
  }
  // Three images, the start observed in images 0 and 1, a valid solution at the ground height.
  void Prepare() {
    AddThree();
    Observe(0, "0", "0");
    Observe(1, "0", "0");
    SetSolution(test::kGroundZ);
  }
  std::string Text1(int k) { return form().Text1[static_cast<std::size_t>(k)]->text().toStdString(); }
  std::string Label4(int k) { return form().Label4[static_cast<std::size_t>(k)]->text().toStdString(); }

  // Taken from the front, one for each search. What a run does not use stays queued, so a test
  // with several rounds assigns the queue anew.
  std::deque<SearchOutcome> outcomes;
  std::vector<Search> searches;
  // Runs inside the search, before its outcome is returned, so a test can act on the window in the
  // middle of a node.
  std::function<void(int)> on_search;
};

TEST_F(SurfaceGridWindowTest, RefusalsComeBeforeAnythingChanges) {
  struct Case {
    const char* name;
    bool triplet;
    std::function<void()> arrange;
    std::string message;  // the start of the message
  };
  // The case also picks the master image: the pair command matches from image 0 and the triplet
  // from image 1, as the messages show. At 450 the solution is level with the projection centre
  // and the height difference is 0; at 451 it is negative, and both must be refused.
  const Case cases[] = {
      {"one image", false,
       [this] {
         form().RemoveAllImages();
         AddImages(1);
       },
       "At least 2 images are needed (0 and 1)!"},
      {"two images for the triplet", true,
       [this] {
         form().RemoveAllImages();
         AddImages(2);
       },
       "At least 3 images are needed (0, 1 and 2)!"},
      {"no start point", false, [this] { Observe(0, "", ""); }, "Image 0 has no observation to match"},
      {"no start point in image 1", true, [this] { Observe(1, "x", "0"); },
       "Image 1 has no observation to match"},
      {"no valid solution", false, [this] { SetSolution(150.0, false); }, "Need a 3D solution!"},
      {"solution at the projection centre", false, [this] { SetSolution(450.0); },
       "The height of the 3D solution (450) gives image 0 no scale"},
      {"solution above it", true, [this] { SetSolution(451.0); },
       "The height of the 3D solution (451) gives image 1 no scale"},
      {"no output folder", false, [] { std::filesystem::remove_all(common::MapPath("c:\\temp")); },
       "The folder of c:\\temp\\maa.nod does not exist."},
      {"no polygon", false,
       [] { std::filesystem::remove(common::MapPath(surfacematch::kCameraPolygonFile)); }, ""},
      {"odd polygon", true, [] { Write(surfacematch::kCameraPolygonFile, "0,0\r\n1\r\n"); }, ""},
      {"no ramp", false, [] { std::filesystem::remove(common::MapPath("c:\\data\\JetColorMAP.csv")); }, ""},
      {"no raw file", true, [] { std::filesystem::remove(common::MapPath("c:\\data\\scene\\img13.raw")); },
       "Image 2 cannot be matched"},
      {"grey master, colour search image", false,
       [this] {
         form().RemoveAllImages();
         AddImages(1);
         test::TestImage colour;
         colour.id = 12;
         colour.colour_flag = 1;
         AddImage(colour, "colour12");
         Observe(0, "0", "0");
         SetSolution(test::kGroundZ);
       },
       "Image 0 is a grey image and image 1 a colour image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: a clean window, fresh files and a complete valid set-up come first, and
    // only then does `arrange` break one condition. A refusal therefore has a single cause, and
    // damage from the case before is gone.
    form().RemoveAllImages();
    WriteInputs();
    Prepare();
    c.arrange();
    // Read after `arrange`, which may itself empty a box or put in "x"; only changes made by the
    // command should count.
    const std::string text0 = Text1(0);
    const std::string text2 = Text1(2);
    const photogrammetry::XyzRecord before = session().solution.SolutionXYZ;
    ui->messages.clear();
    form().RunCommand(
        [&] { c.triplet ? form().Triplet_Matching_Click() : form().Get_Surface_Height_InCdll_Click(); });
    ASSERT_EQ(ui->messages.size(), 1u);
    // Compares only as many characters as the case gives. An empty expectation compares "" with ""
    // and passes, which is why those cases get the file name check below.
    EXPECT_EQ(ui->messages[0].text.substr(0, c.message.size()), c.message);
    if (c.message.empty()) {
      // A file that cannot be read is named.
      const bool names =
          ui->messages[0].text.find(c.name == std::string("no ramp") ? "JetColorMAP" : "IMA_polyline") !=
          std::string::npos;
      EXPECT_TRUE(names) << ui->messages[0].text;
    }
    EXPECT_TRUE(searches.empty());
    // One case deletes c:\temp and the old output with it, so there is nothing to compare then.
    if (std::filesystem::exists(common::MapPath("c:\\temp"))) {
      EXPECT_EQ(File(surfacematch::kSurfacePointFile), "1,2,3\r\n");
    }
    // The backup is made when a run replaces the old output, so its absence shows that the refusal
    // came earlier.
    EXPECT_EQ(Backup(), "<missing>");
    EXPECT_EQ(Text1(0), text0);
    EXPECT_EQ(Text1(2), text2);
    EXPECT_EQ(session().solution.SolutionXYZ.Z, before.Z);
    // The check above does not stop the test when it fails, so searches logged by a failing case
    // are dropped here and not blamed on the next one.
    searches.clear();
  }
}

TEST_F(SurfaceGridWindowTest, PolygonRunWritesAcceptedNodesAndEndsWithTheTextureCount) {
  Prepare();
  form().Check4->setChecked(true);  // left from an earlier run: cleared at the start
  // Six scripted nodes of nine. The 0.6 at 170 is found but not accepted, while 0.7 is, so the
  // pair run's limit lies between a refused 0.6 and an accepted 0.7. Nodes 7 to 9 fall back to 0.9
  // at their seed.
  outcomes = {Found(0.9, 151.0),           Ended(SearchEnd::kNoTexture), Found(0.6, 170.0),
              Ended(SearchEnd::kNoResult), Ended(SearchEnd::kNoTexture), Found(0.7, 149.5)};
  // The rest: accepted at their centre.
  form().RunCommand([&] { form().Get_Surface_Height_InCdll_Click(); });
  // Stops the test on a wrong count, since the checks below index up to the seventh search and use
  // the last one.
  ASSERT_EQ(searches.size(), 9u);
  EXPECT_FALSE(form().Check4->isChecked());
  // The seed follows accepted nodes only.
  EXPECT_EQ(searches[0].parameters.StartHeight, 150.0);
  EXPECT_EQ(searches[1].parameters.StartHeight, 151.0);
  // Node 4 still starts from 151: node 2 had no texture and the 170 of node 3 was rejected. Node 6
  // then moves the seed to 149.5, which node 7 receives.
  EXPECT_EQ(searches[3].parameters.StartHeight, 151.0);
  EXPECT_EQ(searches[6].parameters.StartHeight, 149.5);
  // Walk: the first column down from the start, the second up.
  EXPECT_NEAR(searches[0].y, -0.01, 1e-5);
  EXPECT_NEAR(searches[2].y, -0.03, 1e-5);
  EXPECT_NEAR(searches[3].x, 0.01, 1e-5);
  EXPECT_NEAR(searches[3].y, -0.03, 1e-5);
  // The node goes into the boxes in the general format; the last one stays.
  EXPECT_EQ(Text1(0), common::FormatGeneral(searches.back().x));
  EXPECT_EQ(Text1(1), common::FormatGeneral(searches.back().y));
  // Five lines for nine nodes: node 1 at 151, node 6 at 149.5 and the three unscripted nodes at
  // the 149.5 they were seeded with. The refused 170 leaves no line.
  EXPECT_EQ(File(surfacematch::kSurfacePointFile),
            "1025,1999.5,151\r\n1025,1999.5,149.5\r\n1025,1999.5,149.5\r\n1025,1999.5,149.5\r\n"
            "1025,1999.5,149.5\r\n");
  EXPECT_EQ(Backup(), "1,2,3\r\n");
  // Nodes 2 and 5 had no texture and go into the message; node 4 had no result and goes into the
  // status text. The rejected node 3 is in neither count.
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Points with no texture: 2"});
  EXPECT_EQ(Status(), "Nodes without a result: 1");
  EXPECT_EQ(Label4(2), "149.50");
  EXPECT_EQ(session().solution.SolutionXYZ.Z, 149.5);
  EXPECT_TRUE(session().solution.SolutionValid);
  // The score is that of the last node, 0.9, not the 0.7 of the node that first found this height.
  EXPECT_EQ(session().records.PointData.Rmse, 0.9f);
  // No height model is loaded here, and -99 is what the record holds in that case.
  EXPECT_EQ(session().records.PointData.DtmZ, -99.0f);
  // Marks take ramp entry 1 below 401.41 m, in views 0 and 1.
  const photogrammetry::XyzRecord point{1025.0, 1999.5, 149.5};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto at = overlay::TilePositionOfGround(session().images, session().view.TileRecords, i, point);
    ASSERT_TRUE(at.has_value());
    // Samples one unit left of the point's tile position, not the position itself.
    const std::optional<QPoint> pixel = DrawingPixel(at->X - 1.0, at->Y);
    ASSERT_TRUE(pixel.has_value());
    const QColor colour = form().Picture1[static_cast<std::size_t>(i)]->Image().pixelColor(*pixel);
    EXPECT_EQ(colour, QColor(1, 254, 7));
  }
}

TEST_F(SurfaceGridWindowTest, TripletNodesWithASearchImageThatSeesNothingHaveNoResult) {
  // The real search: one search image stands 4 km away and gives no window at any node.
  struct Case {
    const char* name;
    double far_x0;
    int far_image;
  };
  const Case cases[] = {{"image 2 far", 5000.0, 2}, {"image 0 far", -3000.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form().RemoveAllImages();
    WriteInputs();
    for (int i = 0; i < 3; ++i) {
      test::TestImage image;
      image.id = 11 + i;
      // Only the far image leaves the 50 m row; it stands 4000 m from X 1000, on one side or the
      // other. Trying both ends shows that neither search image can be left out silently.
      image.X0 = i == c.far_image ? c.far_x0 : 1000.0 + 50.0 * i;
      AddImage(image, "img" + std::to_string(image.id));
    }
    Observe(1, "0", "0");
    SetSolution(test::kGroundZ);
    // The four nodes next to the centre (see the triplet run above).
    Write(surfacematch::kCameraPolygonFile,
          "-0.0008,-0.0012\r\n0.0012,-0.0012\r\n0.0012,0.0007\r\n-0.0008,0.0007\r\n");
    // Removes the injected search, so the command falls back to the real one.
    app->seams().grid_search = nullptr;
    const std::string label = Label4(2);
    ui->messages.clear();
    form().RunCommand([&] { form().Triplet_Matching_Click(); });
    EXPECT_EQ(Status(), "Nodes without a result: 4");
    // Empty, neither "<missing>" nor the old "1,2,3": the run did start and replaced the output,
    // but accepted no node.
    EXPECT_EQ(File(surfacematch::kSurfacePointFile), "");
    EXPECT_EQ(session().solution.SolutionXYZ.X, 1000.0);
    EXPECT_EQ(session().solution.SolutionXYZ.Z, test::kGroundZ);
    EXPECT_EQ(Label4(2), label);
    EXPECT_TRUE(ui->messages.empty());
  }
}

TEST_F(SurfaceGridWindowTest, TheStopBoxEndsARunBetweenNodesWithoutAMessage) {
  Prepare();
  // The box is ticked while the second node is being searched. That node is still finished and
  // written, and the run stops before the third of the nine.
  on_search = [this](int n) {
    if (n == 2) form().Check4->setChecked(true);
  };
  form().RunCommand([&] { form().Get_Surface_Height_InCdll_Click(); });
  EXPECT_EQ(searches.size(), 2u);
  EXPECT_EQ(File(surfacematch::kSurfacePointFile), "1025,1999.5,150\r\n1025,1999.5,150\r\n");
  EXPECT_TRUE(ui->messages.empty());
}

// Runs the same four nodes with three grey images and then with three colour ones; the points must
// agree and only the closing message differ.
TEST_F(SurfaceGridWindowTest, TripletRunReportsTheBytesReadOnlyForAColourImageOne) {
  for (const int colour : {0, 1}) {
    SCOPED_TRACE(colour);
    form().RemoveAllImages();
    AddThree(colour);
    Observe(1, "0", "0");
    SetSolution(test::kGroundZ);
    // The triplet grid at scale 2000 has the step 0.0015 from (-0.05, -0.0625): a square around the
    // four nodes x -0.0005, 0.001 and y -0.001, 0.0005 next to the centre.
    Write(surfacematch::kCameraPolygonFile,
          "-0.0008,-0.0012\r\n0.0012,-0.0012\r\n0.0012,0.0007\r\n-0.0008,0.0007\r\n");
    ui->messages.clear();
    searches.clear();
    outcomes = {Found(0.405, 152.0), Found(0.4, 153.0)};
    form().RunCommand([&] { form().Triplet_Matching_Click(); });
    EXPECT_EQ(searches.size(), 4u);
    // The second node still starts at 150 although the first was accepted at 152: unlike the pair
    // run, the triplet run does not carry the height on.
    for (const Search& s : searches) EXPECT_EQ(s.parameters.StartHeight, 150.0);
    // 0.405 is accepted, 0.4 is not; the two other nodes at 0.9.
    EXPECT_EQ(File(surfacematch::kSurfacePointFile),
              "1025,1999.5,152,-99\r\n1025,1999.5,150,-99\r\n1025,1999.5,150,-99\r\n");
    if (colour == 0) {
      EXPECT_TRUE(ui->messages.empty());
    } else {
      ASSERT_EQ(ui->messages.size(), 1u);
      const std::string& text = ui->messages[0].text;
      ASSERT_EQ(text.substr(0, 5), "Read ");
      ASSERT_EQ(text.substr(text.size() - 6), " bytes");
      // The fixed words take 5 + 6 = 11 characters, and what is left between them is the number:
      // "Read 1200 bytes" has 15, so 4 characters from position 5 give 1200.
      const std::optional<double> bytes = common::ParseNumber(text.substr(5, text.size() - 11));
      ASSERT_TRUE(bytes.has_value());
      // Whole rows of grey bytes of the three 600-pixel-wide rasters, far fewer than their pixels.
      EXPECT_GT(*bytes, 0.0);
      // A remainder of 0 means whole rows were read. The upper bound below is 3 x 600 x 560 =
      // 1,008,000.
      EXPECT_EQ(std::fmod(*bytes, 600.0), 0.0);
      EXPECT_LT(*bytes, 3.0 * 600.0 * 560.0);
    }
  }
}

}  // namespace
}  // namespace quorv::shell
