// The point surface-matching commands of the main window, with the search's result injected,
// and the observation click that runs them.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/epipolar.h"
#include "support/raster_files.h"
#include "surfacematch/point_commands.h"
#include "ui/window_fixture.h"

namespace quorv::shell {
namespace {

using surfacematch::SearchEnd;
using surfacematch::SearchOutcome;
using surfacematch::SearchParameters;

// The colour of a point mark. Tests compare a single pixel with it exactly, so a change of the
// drawn colour has to be made here as well.
const QColor kYellowGreen(225, 255, 25);

// Three vertical photographs 300 m above ground height 150, 50 m apart in X (see
// image_files.h); the injected result lies between them.
class SurfaceMatchWindowTest : public test::WindowFixture {
 protected:
  // Creates both folders, so a test that wants an output folder missing has to remove it itself.
  // The injected search logs its call and returns a copy of `next`, giving the same answer until
  // the test changes it.
  void SetUp() override {
    WindowFixture::SetUp();
    SetClientSize(1016, 619);
    std::filesystem::create_directories(common::MapPath("c:\\data"));
    std::filesystem::create_directories(common::MapPath("c:\\temp"));
    app->seams().surface_search = [this](const SearchParameters& p, double x, double y) {
      searches.push_back({p, x, y});
      return next;
    };
  }

  // Keeps a copy of the parameters, so start height, master and search images can be checked after
  // the command has returned.
  struct Search {
    SearchParameters parameters;
    double x, y;
  };

  // Image 1 stands at X 1050, Y 2000, the same place as the injected result, with its neighbours
  // 50 m to either side.
  void AddThree() {
    AddImageAt(11, 1000, 2000);
    AddImageAt(12, 1050, 2000);
    AddImageAt(13, 1100, 2000);
  }
  // Image i owns boxes 2i and 2i + 1. The strings are set as they are, which lets the refusal
  // cases type "" or "x1".
  void Observe(int i, const char* x, const char* y) {
    form().Text1[static_cast<std::size_t>(2 * i)]->setText(x);
    form().Text1[static_cast<std::size_t>(2 * i + 1)]->setText(y);
  }
  // The injected search finds (1050, 2000, z) with the score.
  void Finds(double score, double z = 160.25) {
    // Starts from an empty outcome, so an end state or a reason from an earlier use of `next` does
    // not linger. Profile, trial count and best trial then all describe one and the same trial.
    next = {};
    next.End = SearchEnd::kFound;
    next.Result.MatchProfile = {{score, 1050.0, 2000.0, z}};
    next.Result.TrialCount = 1;
    next.Result.BestTrial = 1;
    next.Result.BestScore = score;
    next.Result.X = 1050.0;
    next.Result.Y = 2000.0;
    next.Result.Z = z;
  }
  // A 3 x 3 DEM of 10 m cells centred on (1050, 2000), 123.25 in the middle cell.
  void LoadDem() {
    // The other eight cells hold 1 and 3 to 9, so a height taken from a wrong cell would show up
    // in the record's DtmZ.
    const std::filesystem::path header = test::WriteRasterModel(
        "dem", 3, 3, "1040", "2005", "10", {1.0f, 123.25f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f});
    heightmodels::InstallRasterDem(session().height_models, heightmodels::ReadRasterModel(header, 0.0f));
  }
  // Clears the four output files so that their later content comes from one run. A file that is
  // not there is no error for `remove`.
  static void RemoveFiles() {
    for (const char* f : {surfacematch::kMatchProfileFile, surfacematch::kSurfacePointFile,
                          surfacematch::kManualSurfaceLogFile, surfacematch::kTripletSurfacePointFile}) {
      std::filesystem::remove(common::MapPath(f));
    }
  }
  // Separates a file that was never created, "<missing>", from one created without a line, "".
  // Several tests depend on that difference.
  static std::string File(const char* program_path) {
    const std::filesystem::path file = common::MapPath(program_path);
    return std::filesystem::exists(file) ? test::TempRoot::Read(file) : "<missing>";
  }
  std::string Label4(int k) { return form().Label4[static_cast<std::size_t>(k)]->text().toStdString(); }
  // The colour at the point's mark in view i (the dot at its tile position).
  QColor MarkColour(int i, const photogrammetry::XyzRecord& point) {
    // The point has to be visible in view i, because both lookups are used without asking whether
    // they hold a value.
    const auto at = overlay::TilePositionOfGround(session().images, session().view.TileRecords, i, point);
    const std::optional<QPoint> pixel = DrawingPixel(at->X, at->Y);
    return form().Picture1[static_cast<std::size_t>(i)]->Image().pixelColor(*pixel);
  }

  // What a refused or empty run must leave as it was.
  struct Snapshot {
    photogrammetry::XyzRecord solution;
    bool valid;
    photogrammetry::PointDataRecord record;
    std::vector<std::string> labels, files;
    // Only the fields named here count: something added to the snapshot is not checked until it is
    // compared here too. Exact comparison of the numbers is right, since an untouched value stays
    // equal to itself.
    friend bool operator==(const Snapshot& a, const Snapshot& b) {
      return a.solution.X == b.solution.X && a.solution.Y == b.solution.Y && a.solution.Z == b.solution.Z &&
             a.valid == b.valid && a.record.X == b.record.X && a.record.Z == b.record.Z &&
             a.record.Rmse == b.record.Rmse && a.record.DtmZ == b.record.DtmZ &&
             a.record.ObservationNumber == b.record.ObservationNumber && a.labels == b.labels &&
             a.files == b.files;
    }
  };
  // Files are taken by content, with "<missing>" for an absent one, so even creating an empty
  // output file counts as a change.
  Snapshot Take() {
    Snapshot s{session().solution.SolutionXYZ,
               session().solution.SolutionValid,
               session().records.PointData,
               {},
               {}};
    for (int k = 0; k < 3; ++k) s.labels.push_back(Label4(k));
    for (const char* f : {surfacematch::kMatchProfileFile, surfacematch::kSurfacePointFile,
                          surfacematch::kManualSurfaceLogFile, surfacematch::kTripletSurfacePointFile}) {
      s.files.push_back(File(f));
    }
    return s;
  }

  // Stays in force from call to call; a test changes it between runs to script the next answer.
  SearchOutcome next;
  std::vector<Search> searches;
};

TEST_F(SurfaceMatchWindowTest, PairResultBecomesTheSolutionAndAGoodOneIsMarked) {
  struct Case {
    const char* name;
    double score;
    bool dem;
    float dtm;
    std::string surface, manual;
    bool marked;
  };
  // The last number of the manual log is the found height minus the DEM height: 160.25 - 123.25 =
  // 37.00. Without a DEM, -99 stands in for the DEM height and gives 160.25 + 99 = 259.25. A score
  // of exactly 0.55 is not yet good, so the limit itself is excluded.
  const Case cases[] = {
      {"good, with DEM", 0.8734, true, 123.25f, "1050,2000,160.25\r\n", "1050,2000,160.25,37.00 \r\n", true},
      {"exactly 0.55", 0.55, true, 123.25f, "", "", false},
      {"good, without DEM", 0.8734, false, -99.0f, "1050,2000,160.25\r\n", "1050,2000,160.25,259.25 \r\n",
       true},
  };
  AddThree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveFiles();
    if (c.dem) {
      LoadDem();
    } else {
      // The DEM of the earlier cases stays installed in the shared session; clearing the flag is
      // what makes it count as not loaded.
      session().height_models.RasterDemLoaded = false;
    }
    searches.clear();
    Observe(0, "0.01", "0");
    // An old height of 170 with a false valid flag: if the flag were ignored, the search would
    // start at 170 and not at the expected 160.
    session().solution.SolutionXYZ = {1040.0, 2010.0, 170.0};
    session().solution.SolutionValid = false;
    session().records.MeasurementNumber = 7;
    Finds(c.score);
    // Goes through the menu action, so the link from menu to command is tested along with the
    // command.
    form().MenuAction("Get_Surface_Height")->trigger();

    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].parameters.StartHeight, 160.0);  // no valid solution
    EXPECT_EQ(searches[0].x, 0.01);
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(session().solution.SolutionXYZ.Z, 160.25);
    // The run replaces the coordinates but leaves the flag as it was; the triplet test sees the
    // same with a flag that is true.
    EXPECT_FALSE(session().solution.SolutionValid);
    EXPECT_EQ(Label4(0), "1050.00");
    EXPECT_EQ(Label4(2), "160.25");
    const photogrammetry::PointDataRecord& record = session().records.PointData;
    EXPECT_EQ(record.ObservationNumber, 7);
    // The record stores a float, and 0.8734 changes slightly when narrowed, so the expected score
    // is narrowed the same way before comparing.
    EXPECT_EQ(record.Rmse, static_cast<float>(c.score));
    EXPECT_EQ(record.DtmZ, c.dtm);
    // For the score of 0.55 this expects "", not "<missing>": the file is created even when no
    // point is good enough to go into it.
    EXPECT_EQ(File(surfacematch::kSurfacePointFile), c.surface);
    EXPECT_EQ(File(surfacematch::kManualSurfaceLogFile), c.manual);
    EXPECT_EQ(File(surfacematch::kTripletSurfacePointFile), "<missing>");
    const photogrammetry::XyzRecord point{1050.0, 2000.0, 160.25};
    // The cases mark the same spot one after the other, so the mark of the first must be gone when
    // the second expects none.
    EXPECT_EQ(MarkColour(0, point) == kYellowGreen, c.marked);
    EXPECT_EQ(MarkColour(1, point) == kYellowGreen, c.marked);
    // Image 2 takes no part in a pair match and must not show the mark.
    EXPECT_NE(MarkColour(2, point), kYellowGreen);
  }
}

TEST_F(SurfaceMatchWindowTest, TripletMarksAllThreeViewsEvenForAPoorMatch) {
  AddThree();
  Observe(1, "0", "0");
  // Valid this time, so its height of 155 has to arrive as the start height of the search.
  session().solution.SolutionXYZ = {1050.0, 2000.0, 155.0};
  session().solution.SolutionValid = true;
  Finds(0.55, 151.5);
  form().MenuAction("Get_surface_single_point_triplet")->trigger();
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0].parameters.StartHeight, 155.0);
  // Image 1 is the master, which leaves its two neighbours as search images.
  EXPECT_EQ(searches[0].parameters.SearchImages, (std::vector<int>{0, 2}));
  EXPECT_TRUE(session().solution.SolutionValid);
  // At 0.55 the triplet's file is created but gets no point, and the pair's file is not created at
  // all. The marks below are drawn all the same.
  EXPECT_EQ(File(surfacematch::kTripletSurfacePointFile), "");
  EXPECT_EQ(File(surfacematch::kSurfacePointFile), "<missing>");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MarkColour(i, {1050.0, 2000.0, 151.5}), kYellowGreen) << i;
}

TEST_F(SurfaceMatchWindowTest, NoTextureChangesNothingSilentlyAndNoResultSaysWhy) {
  AddThree();
  Observe(0, "0.01", "0");
  // `Status` reads this label, so a known text shows whether the command wrote to it.
  form().Label10->setText("before");
  const Snapshot before = Take();
  next = {};
  next.End = SearchEnd::kNoTexture;
  form().Get_Surface_Height_Click();
  EXPECT_TRUE(Take() == before);
  EXPECT_EQ(Status(), "before");

  next.End = SearchEnd::kNoResult;
  next.Why = "No trial height correlated";
  form().Get_Surface_Height_Click();
  EXPECT_TRUE(Take() == before);
  // The reason given by the search is appended to a fixed beginning. It appears in the status text
  // only; no message box opens.
  EXPECT_EQ(Status(), "No surface height: No trial height correlated");
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(SurfaceMatchWindowTest, TripletWithASearchImageThatSeesNothingHasNoResult) {
  // The real search: one search image of the triplet stands 4 km away and gives no window at
  // any trial height, whichever of the two it is.
  struct Case {
    const char* name;
    double far_x0;  // image 0 or image 2
    int far_image;
  };
  const Case cases[] = {{"image 2 far", 5000.0, 2}, {"image 0 far", -3000.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form().RemoveAllImages();
    for (int i = 0; i < 3; ++i) AddImageAt(11 + i, i == c.far_image ? c.far_x0 : 1000.0 + 50.0 * i, 2000);
    // Switches to the real search, so the reason checked below is its own and not an injected one.
    app->seams().surface_search = nullptr;
    RemoveFiles();
    Observe(1, "0", "0");
    session().solution.SolutionXYZ = {1040.0, 2010.0, 152.0};
    session().solution.SolutionValid = true;
    form().Label10->setText("before");
    // Taken after the solution, boxes and files are set up, so that any difference comes from the
    // command.
    const Snapshot before = Take();
    form().Get_surface_single_point_triplet_Click();
    EXPECT_TRUE(Take() == before) << session().solution.SolutionXYZ.X << " "
                                  << session().solution.SolutionXYZ.Z;
    EXPECT_EQ(Status(), "No surface height: No trial height correlated");
    EXPECT_TRUE(ui->messages.empty());
  }
}

TEST_F(SurfaceMatchWindowTest, RefusesBeforeAnyChange) {
  struct Case {
    const char* name;
    int images;
    bool triplet;
    const char* x;
    bool temp_a_file;  // a file where the output folder c:\\temp should be
    std::string message;
  };
  // The cases share one window without removing images, so they have to stay in order of rising
  // image count. The one with the blocked folder must also stay last, because nothing turns
  // c:\temp back into a folder.
  const Case cases[] = {
      {"pair with one image", 1, false, "0.01", false, "At least 2 images are needed (0 and 1)!"},
      {"triplet with two images", 2, true, "0.01", false, "At least 3 images are needed (0, 1 and 2)!"},
      {"no observation", 3, false, "", false,
       "Image 0 has no observation to match: measure the point in it first."},
      {"observation not a number", 3, true, "x1", false,
       "Image 1 has no observation to match: measure the point in it first."},
      {"output folder that cannot be made", 3, false, "0.01", true,
       "Cannot create the folder of c:\\temp\\maa.nod."},
  };
  // The cases need ever more images: each adds what it lacks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (ImageCount() < c.images) AddImageAt(11 + ImageCount(), 1000 + 50 * ImageCount(), 2000);
    Observe(c.triplet ? 1 : 0, c.x, "0");
    if (c.temp_a_file) {
      // The set-up made c:\temp a folder, which has to go before a plain file can take its name.
      // That file then keeps the command from creating the folder.
      std::filesystem::remove_all(common::MapPath("c:\\temp"));
      std::ofstream(common::MapPath("c:\\temp")) << "";
    }
    // The search would succeed if it were reached, so a refusal that fails to happen shows up as a
    // logged search and a changed snapshot.
    Finds(0.9);
    // Taken after c:\temp has been replaced, so that the test's own damage is not counted against
    // the command.
    const Snapshot before = Take();
    if (c.triplet) {
      form().Get_surface_single_point_triplet_Click();
    } else {
      form().Get_Surface_Height_Click();
    }
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, c.message);
    EXPECT_TRUE(searches.empty());
    EXPECT_TRUE(Take() == before);
    ui->messages.clear();
  }
}

TEST_F(SurfaceMatchWindowTest, RunsOnADataRootWithoutTheOutputFolder) {
  AddThree();
  for (const bool triplet : {false, true}) {
    SCOPED_TRACE(triplet);
    // Repeated for the second round, since the first command creates the folder again. The grid
    // commands differ here: they refuse to run when it is missing.
    std::filesystem::remove_all(common::MapPath("c:\\temp"));
    Observe(triplet ? 1 : 0, "0.01", "0");
    Finds(0.9);
    if (triplet) {
      form().Get_surface_single_point_triplet_Click();
    } else {
      form().Get_Surface_Height_Click();
    }
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(searches.size(), 1u);
    // The triplet line has a fourth field, the height from the DEM, which is -99 because none is
    // loaded.
    EXPECT_EQ(File(triplet ? surfacematch::kTripletSurfacePointFile : surfacematch::kSurfacePointFile),
              "1050,2000,160.25" + std::string(triplet ? ",-99" : "") + "\r\n");
    searches.clear();
  }
}

TEST_F(SurfaceMatchWindowTest, ClickRunsTheCommandAfterTheEpipolarLineAndBeforeTheTick) {
  AddThree();
  session().options.AutoEpipolarLine = true;
  session().solution.SolutionValid = false;  // the epipolar line then only sets its status text
  form().MenuAction("Measure_Surface")->trigger();
  form().MenuAction("Measure_Triplet")->trigger();
  ASSERT_TRUE(form().ItemChecked("Measure_Surface"));
  ASSERT_TRUE(form().ItemChecked("Measure_Triplet"));
  struct Seen {
    int master;
    std::string status;
    bool ticked;
  };
  std::vector<Seen> seen;
  // Replaces the fixture's search with one that looks at the window in the middle of the click. It
  // holds references to locals of this test, so it must not be called after the test body ends.
  app->seams().surface_search = [&](const SearchParameters& p, double, double) {
    const auto tick = form().Check1[static_cast<std::size_t>(p.MasterImage)]->checkState() == Qt::Checked;
    seen.push_back({p.MasterImage, Status(), tick});
    SearchOutcome none;
    // Ending without texture leaves the status text alone, so what was recorded is the text set by
    // the epipolar step.
    none.End = SearchEnd::kNoTexture;
    return none;
  };
  // Emptied before each of the first two clicks, so the text seen in the search must come from
  // that click and not from the one before.
  form().Label10->setText("");
  form().Picture1_MouseDown(0, 1, 0, 40.0, 60.0);
  ASSERT_EQ(seen.size(), 1u);  // only the pair, though both modes are on
  EXPECT_EQ(seen[0].master, 0);
  EXPECT_EQ(seen[0].status, photogrammetry::kEpipolarPreconditionText);
  EXPECT_FALSE(seen[0].ticked);
  // The tick was absent during the search and is there once the click has been handled, which
  // fixes the order of the two steps.
  EXPECT_EQ(form().Check1[0]->checkState(), Qt::Checked);

  form().Label10->setText("");
  form().Picture1_MouseDown(1, 1, 0, 40.0, 60.0);
  ASSERT_EQ(seen.size(), 2u);  // only the triplet
  EXPECT_EQ(seen[1].master, 1);
  EXPECT_EQ(seen[1].status, photogrammetry::kEpipolarPreconditionText);
  EXPECT_FALSE(seen[1].ticked);

  form().Picture1_MouseDown(2, 1, 0, 40.0, 60.0);  // no mode for view 2
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace quorv::shell
