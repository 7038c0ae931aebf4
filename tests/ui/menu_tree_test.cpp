/*
 * Starts the whole application on a scripted UI and checks its menus from the outside: their
 * structure, their check marks, how handlers are wired to names, and whether the README's menu
 * paths exist. The built menu is flattened into text and compared with one literal outline, so a
 * changed caption, name, shortcut, flag or position shows up as a text difference. The other tests
 * trigger actions by control name and read the outcome from check marks and from the messages the
 * scripted UI recorded. Each test gets a fresh application, already started, from the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "support/fake_ui.h"
#include "support/temp_root.h"
#include "ui/products/form5.h"
#include "ui/products/form8.h"
#include "ui/shell/application.h"
#include "ui/shell/form1.h"

namespace quorv::shell {
namespace {

// The main menu as the operator sees it, one item a line, nested by two blanks:
// caption | control name | shortcut | flags (S sub-menu, U unavailable, C check mark).
constexpr const char* kExpectedMenu = R"(
File|File||S
  Opening images|Opening_Images||S
    Open_an_image_set (*.set)|Open_a_set||U
    Add an image to set (*.hdr)|Add_images_to_set|Ctrl+D|
    Add Image Center to XYZ|Add_Image_Center_to_XYZ|F2|
  Add Tin or Raster Height Models|Add_Tin_Or_Raster_DEM||S
    Add Raster elevation (DEM) model (*.hdr)|Add_height_Model||
    Add Raster canopy height (CHM) model|Add_Raster_CHM||
    Add TIN elevation (DEM) model (*.hdr)|Add_Tin||
    Add TIN canopy Height (CHM) Model|Add_Tin_CHM||
  Remove an image from the set|Remove_an_image|F3|
  Write Subimages (RAW and HDR)|Write_SUB_images||
  Create a Zonal image (PGMTexture)|Create_Zonal||U
  Create anaglyph pair|Create_anaglyph_pair||
  Create an OrthoImage|Orto||
  Create an OrtoBlock (2)|Create_an_Ortho_Block_2||
  Create an OrthoBlock|OrthoBlock||
  Create an OrthoIndex|Create_An_OrthoIndex||
  Open stereo window|Open_Stereo_window||
  Open Map window|Open_Map_Window||
  Open Options Window|Open_Options_Window|Ctrl+O|
  Compute_Points_From_Pairs|Compute_Points_From_Pairs||U
  Compute Initial APRX|Compute_initial_apprx||
  Exit Program|Exit||
Edit|Clear||S
  Clear images|Clear_ima|Ctrl+C|
  Clear images, remove image obs & Widths|Clear_all|Ctrl+A|
3D|Calculate||S
  Intersection|Intersection_||S
    Point Intersection, N>1 images|Point_Intersection|Ctrl+I|
    Point intersection, N=1, XY conditioned on Z|Single_Photo_intersection||
    Set 3D-solution to a given XYZ (File)|Set_3D_Sol_File|F1|
    Set 3D-solution to a given XYZ (Query)|Set_3D_solution||
    Set 3D-solution to STEREO XYZ|Set_3D_solution_To_Stereo_Sol||
    Set 3D-solution to a new plot location|Set_3D_solution_to_a_new_plot_location|Ctrl+F1|U
    Crown Intersection For LiDAR|Crown_Intersection_For_LiDAR||
    Reset (X,Y,Z) - solution|Reset_Point_Solution||
  Save measured point|Save_measured_point|Shift+F12|
  Save XY-distances|Save_XY_Distances|Ctrl+S|
  Plot|Plot_||S
    Plot epipolar line based on last image clicked|Epipolar_line|Ctrl+L|
    Plot PointSet File|Plot_Point_Set|Ctrl+P|
    Plot Circular plot|Plot_Circular_Plot|Shift+F1|U
    Plot 3D-line segments (LMs)|Plot_3D_line_segments|Ctrl+B|
    Plot Field Measured Tree Data|Plot_Field_measured_tree_data|Ctrl+F|
    Plot crown polygons (HitPols)|Plot_Crown_polygons||U
    Plot 2004 LiDAR|plot_als_bin_file|F9|
    Plot 2006 LiDAR|Print_ALS_near_solution||
    Print 2006 in ASCII|Print_ALS_in_ASCII||
    Plot 2007 LiDAR|Plot_ALS_2007||
    Plot 2006 Lidar pdf|Plot_Lidar_pdf||
    Plot Field plot data|Plot_Field_Plot_Data|Ctrl+Q|
    Plot Tie Points|Plot_Tie_Points||
  Convert Field plot data into Binary|ConvertFieldDataToBinary||U
  Make LiDAR Intensity Map|Make_Lidar_Intensity_Map||
  Find|Find||S
    Find Aerial images in which point is Visible|Find_Images_With_XYZ_Sol||
    Find Terr images in which point is Visible|Find_And_Read_Terr_Images_in_Which|F8|
  DEM|Dem_||S
    Get Raster-DTM elevation|Get_elevation|Ctrl+Z|
    Get Raster CHM elevation|Get_Raster_CHM_Elevation||
    Get TIN-DTM elevation|Get_TIN_elevation|Ctrl+T|
    Get TIN-DTM elevation (opt)|Get_TIN_DTM_Opt||
    Get TIN-CHM elevation|Get_TIN_CHM_Elev|Ctrl+E|
    Get Raster and TIN Residuals|Get_Raster_and_TIN_Residuals||
    Plot (Test) DEM|Test_DEM|F12|
    Create raster DEM from TIN-DEM|Create_raster_DEM_from_TIN_DEM||
    TIN2RASTER fast|TIN2RASTER_Fast||
    Create raster CHM from TIN-CHM|Create_raster_CHM_from_TIN_CHM||U
    Create CHM from ALS|Create_CHM_from_ALS||U
    Get TIN elevation for points|Get_TIN_for_Points||U
  Find Trees Based on Lidar|Find_Trees_Based_On_Lidar||U
  Find and Match in Lidar|Find_And_Match_In_Lidar|F5|U
  Image Lidar Allometry Algorithm|Image_Lidar_Allometry_Algorithm||U
  Match Local Crown|Match_Local_Crown|F4|
  Get angular orientation (image-object-sun)|Get_angles||
  Cast sun ray from solution point|Cast_sun_ray||
Image matching|Image||S
  Read data for plotcenter|Read_plot_center_data||
  Capture templates around XYZ sol|Capture_templates|Ctrl+X|
  Resize_templates|Resize_templates||
  Compute correlation images|Compute_Correlation_Images|Ctrl+Y|
  Create XYZ-point set|Create_XYZ_Point_Set|Ctrl+G|
  Compute Back-projections (form correspondence data)|Compute_Back_Projections|Ctrl+N|
  Find clusters|Find_clusters|Ctrl+W|
  Show Results Window|Show_Results_Window|Ctrl+R|
State|State||S
  Draw polygon|Draw_Polygon||C
  Draw XY-polygon given Z|Draw_XYZ_Polygon||C
  Measure surface points (pair)|Measure_Surface||C
  Measure surface points (triplet)|Measure_Triplet||C
  Measure tree tops (Multi TM Matching)|Measure_tree_tops_By_Matching||C
  Measure Tie and CP|Measure_Tie_and_CP||C
Surface matching|Surface_estimation||S
  Get surface single point (pair)|Get_Surface_Height||
  Get surface single point (triplet)|Get_surface_single_point_triplet||
  Get surface in a polygon|Get_Surface_Height_InCdll|F7|
  Triple image matching|Triplet_Matching||
Pan|Manipulate_images||S
  Center images to space intersection (X,Y,Z) solution|Center_to_xyz_click|Ctrl+M|
  Center images to given (X,Y,Z) (Options)|Center_to_pan_center_click||
  Center images to given row,col values|Center_To_Sub_c_click||
  Center to query|Center_To_Q||
  Capture|Capture|F6|
Zoom|Zoom||S
  Zoom Out |Zoom_out||S
    Zoom (1:1) (100%)|Zoom_1_1||
    Zoom (1:2) (50 %)|Zoom_1_2||
    Zoom (1:3) (33 %)|Zoom_1_3||
    Zoom (1:4) (25 %)|Zoom1_4||
    Zoom (1:6) (16.7 %)|Zoom1_6||
    Zoom (1:10) (10 %)|Zoom1_10||
  Zoom In|ZoomIn||S
    Zoom (1:1) (100 %)|Zoom_1_1b||
    Zoom (2:1) (200 %)|Zoom2_1||
    Zoom (3:1) (300 %)|Zoom3_1||
    Zoom (4:1) (400 %)|Zoom4_1||
    Zoom (6:1) (600 %)|Zoom6_1||
    Zoom (10:1) (1000%)|Zoom10_1||
Window|Window||S
  Gamma correct too dark (1) (Extreme)|Gamma_1||C
  Gamma correct too dark (2) (Medium)|Gamma_2||C
  Gamma correct too dark (3) (Low)|Gamma_3||C
  Gamma correct too light (4) (Low)|Gamma_4||C
  Gamma correct too light (5) (Medium)|Gamma_5||C
  Gamma correct too light (6) (Extreme)|Gamma_6||C
About|Open_About_Window||
)";

// Writes the built menus in the same outline form.
void Describe(const QList<QAction*>& actions, int depth, std::ostringstream& out) {
  for (QAction* action : actions) {
    // Separators leave no line in the outline, so adding or moving one does not affect the
    // comparison.
    if (action->isSeparator()) continue;
    QString caption = action->text();
    // Qt marks a mnemonic with one ampersand and writes a literal one as two. The pair is parked
    // as \x01 while single marks are removed, then restored as one: "obs && Widths" becomes "obs &
    // Widths". Removing the marks first would lose the literal ampersand too.
    caption.replace("&&", "\x01").remove('&').replace("\x01", "&");
    QMenu* menu = action->menu();
    // A sub-menu appears in its parent's list as the QMenu's own action, which is a separate
    // object, so the control name is taken from the menu and not from that action.
    const QString name = menu ? menu->objectName() : action->objectName();
    std::string flags;
    if (menu) flags += "S";
    if (!action->isEnabled()) flags += "U";
    if (action->isCheckable()) flags += "C";
    // PortableText spells shortcuts the same on every platform and in every language, as in
    // "Ctrl+D", which the fixed outline relies on. Trailing blanks in a caption are kept, hence
    // "Zoom Out |Zoom_out||S".
    out << std::string(static_cast<std::size_t>(2 * depth), ' ') << caption.toStdString() << "|"
        << name.toStdString() << "|" << action->shortcut().toString(QKeySequence::PortableText).toStdString()
        << "|" << flags << "\n";
    // The parent's line is written before its children's, one level deeper, which gives the
    // outline its top-down order.
    if (menu) Describe(menu->actions(), depth + 1, out);
  }
}

// The application owns the scripted UI; the fixture keeps only a plain pointer to it, valid as
// long as app lives. Members are destroyed in reverse order, so app goes before root, and the
// temporary root is still there while the application shuts down.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<test::FakeUi>();
    // The pointer has to be taken before the move below, after which fake is null.
    ui = fake.get();
    app = std::make_unique<Application>(std::move(fake));
    app->Main();
  }
  Form1& form() { return app->MainWindow(); }

  test::TempRoot root;
  test::FakeUi* ui = nullptr;
  std::unique_ptr<Application> app;
};

TEST_F(MainWindowTest, MenuTreeMatchesTheDesign) {
  std::ostringstream built;
  Describe(form().menuBar()->actions(), 0, built);
  std::string expected = kExpectedMenu;
  // The line break at the end of the literal stays, because Describe ends its last line with one
  // as well.
  expected.erase(0, 1);  // leading line break of the raw string
  EXPECT_EQ(built.str(), expected);
}

// The gamma items exclude one another, yet the checked one can be switched off again, unlike in a
// plain exclusive QActionGroup, where a second trigger would leave it checked. State items belong
// to no group, so two can be checked at once.
TEST_F(MainWindowTest, GammaItemsFormAnOptionalGroupAndStateItemsToggleAlone) {
  QAction* g1 = form().MenuAction("Gamma_1");
  QAction* g4 = form().MenuAction("Gamma_4");
  ASSERT_TRUE(g1 && g4);
  g1->trigger();
  EXPECT_TRUE(g1->isChecked());
  g4->trigger();
  EXPECT_FALSE(g1->isChecked());
  EXPECT_TRUE(g4->isChecked());
  g4->trigger();  // none checked is allowed
  for (const char* name : {"Gamma_1", "Gamma_2", "Gamma_3", "Gamma_4", "Gamma_5", "Gamma_6"}) {
    EXPECT_FALSE(form().MenuAction(name)->isChecked()) << name;
  }

  QAction* polygon = form().MenuAction("Draw_Polygon");
  QAction* tie = form().MenuAction("Measure_Tie_and_CP");
  polygon->trigger();
  tie->trigger();
  EXPECT_TRUE(polygon->isChecked());
  EXPECT_TRUE(tie->isChecked());
  EXPECT_EQ(polygon->actionGroup(), nullptr);
}

TEST_F(MainWindowTest, UnavailableItemsDoNothingAndZoomSixAndTenAreInert) {
  QAction* open_set = form().MenuAction("Open_a_set");
  ASSERT_NE(open_set, nullptr);
  open_set->trigger();  // a disabled action does not fire
  EXPECT_TRUE(ui->messages.empty());
  form().Open_a_set_Click();  // the handler itself only says so
  ASSERT_EQ(ui->MessageTexts(), std::vector<std::string>{"This functionality is disabled!"});
  EXPECT_EQ(ui->messages[0].title, common::kDefaultTitle);

  // Emptied so that the check below sees only what the two zoom items cause. Unlike Open_a_set
  // they carry no U flag in the outline, so trigger() does fire them.
  ui->messages.clear();
  form().MenuAction("Zoom6_1")->trigger();
  form().MenuAction("Zoom10_1")->trigger();
  EXPECT_TRUE(ui->messages.empty());
}

TEST_F(MainWindowTest, WiringToANameTheMenuTreeLacksThrows) {
  struct Case {
    const char* name;
    bool state_item;
    const char* names_in_error;
  };
  // The last row uses a name that exists, so its error must be about the missing check mark and
  // not about the name. "File" is the name of a QMenu, and a lookup of items must not accept it.
  const Case cases[] = {
      {"No_such_item", false, "No_such_item"},
      {"exit", false, "exit"},                 // names are matched with their letter case
      {"File", false, "File"},                 // a menu, not an item
      {"No_such_mode", true, "No_such_mode"},  // State items the same way
      {"Exit", true, "no check mark"},         // an item without a check mark is no State item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      if (c.state_item) {
        form().ConnectStateItem(c.name, &Form1::Draw_Polygon_Click);
      } else {
        form().Connect(c.name, &Form1::Exit_Click);
      }
      // Reached only if the wiring call returned without throwing. The failure is not fatal, so
      // the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.names_in_error));
    }
  }
  // The failed attempts wired nothing more: Exit still runs its own handler, once.
  bool quit_called = false;
  // Replacing quit lets the test observe the exit request as a flag.
  form().quit = [&] { quit_called = true; };
  form().MenuAction("Exit")->trigger();
  EXPECT_TRUE(quit_called);
  // A second connection of Exit_Click, for instance from matching "exit" without regard to case,
  // would ask the question twice and make this list longer.
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Do you wish to exit?"});
}

// Whether the captions run down the menu bar, one level each.
bool RunsDown(const QMenuBar* bar, const std::vector<QString>& captions) {
  // Holds the actions at the current depth, starting with the bar itself and replaced by the found
  // sub-menu's actions after each caption.
  QList<QAction*> level = bar->actions();
  for (const QString& wanted : captions) {
    QAction* found = nullptr;
    for (QAction* action : level) {
      QString shown = action->text();
      // Same ampersand handling as in Describe, so captions compare as displayed.
      shown.replace("&&", "\x01").remove('&').replace("\x01", "&");
      if (shown == wanted) found = action;
    }
    if (!found) return false;
    // A plain item leaves an empty level, so any caption after it fails, while a path may end on
    // either an item or a sub-menu.
    level = found->menu() ? found->menu()->actions() : QList<QAction*>{};
  }
  return true;
}

// Every menu path the README names ("3D" > "Intersection" > "Reset (X,Y,Z) - solution", also
// where a line break falls inside it) runs down the menu of the main window, or of the stereo or
// map window, caption by caption as the operator reads them.
TEST_F(MainWindowTest, TheReadmesMenuPathsAreThereAsWritten) {
  std::ifstream file(std::filesystem::path(QUORV_SOURCE_DIR) / "README.md", std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Every run of white space becomes one blank, so a path broken across lines still matches the
  // pattern's " > " with its single blanks.
  const std::string flowing = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  // Both windows are opened before their menu bars are collected below.
  form().Open_Stereo_window_Click();
  form().Open_Map_Window_Click();
  const QMenuBar* bars[] = {form().menuBar(), form().StereoWindow()->menuBar(),
                            form().MapWindow()->menuBar()};
  // At least two quoted captions joined by " > " make a path; a quoted word alone is ignored.
  const std::regex path(R"re("[^"]+"( > "[^"]+")+)re");
  // The re delimiter is needed here because the pattern contains a parenthesis followed by a
  // quote, which would end an ordinary raw string early.
  const std::regex caption(R"re("([^"]+)")re");
  int paths = 0;
  for (auto at = std::sregex_iterator(flowing.begin(), flowing.end(), path); at != std::sregex_iterator();
       ++at) {
    // Kept in a named string because the inner sregex_iterator refers to its characters for the
    // whole loop; iterating over the temporary from str() would leave it dangling.
    const std::string written = at->str();
    ++paths;
    std::vector<QString> captions;
    for (auto step = std::sregex_iterator(written.begin(), written.end(), caption);
         step != std::sregex_iterator(); ++step) {
      captions.push_back(QString::fromStdString((*step)[1].str()));
    }
    // One bar has to hold the entire path; captions spread over two windows do not count.
    EXPECT_TRUE(std::any_of(std::begin(bars), std::end(bars),
                            [&captions](const QMenuBar* bar) { return RunsDown(bar, captions); }))
        << written << " is in no menu";
  }
  // Without this, a README whose paths no longer fit the pattern would pass with nothing checked.
  EXPECT_GT(paths, 0) << "found no menu path in the README";
}

}  // namespace
}  // namespace quorv::shell
