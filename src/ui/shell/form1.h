#pragma once

#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ui_services.h"
#include "overlay/draw_op.h"
#include "session/session.h"
#include "surfacematch/grid_matching.h"
#include "surfacematch/point_commands.h"
#include "surfacematch/vertical_search.h"
#include "treematch/parameters.h"
#include "ui/products/form5.h"
#include "ui/products/form8.h"
#include "ui/shell/control_array.h"
#include "ui/shell/form2.h"
#include "ui/shell/form4.h"
#include "ui/shell/run_command.h"
#include "ui/treematch/form6.h"
#include "viewer/pan_window.h"
#include "viewer/tile_layout.h"
#include "viewer/tile_render.h"

class QAction;
class QMenu;
class QTimer;

namespace quorv::calc {
class CalcLibrary;
}

namespace quorv::shell {

class Form7;
class TileView;
class Form3;

using photogrammetry::kMaxViews;

inline constexpr const char* kForm1Caption =
    "QUORVELT. 3D measurements with aerial photographs and lidar data.";

// The main window: the menu tree, the fixed controls, the per-image control arrays and
// the handlers. Handlers of each subsystem live in that subsystem's own .cpp file.
class Form1 : public QMainWindow {
  Q_OBJECT
 public:
  Form1(session::Session& session, common::UiServices& ui, calc::CalcLibrary& calc, CommandRunner& runner,
        QWidget* parent = nullptr);
  ~Form1() override;

  // The size the window opens at: the design size, or larger where the fixed controls need
  // it at the platform's font; and whether the screen is too small for it, so the window
  // opens maximized instead.
  QSize DefaultSize() const;
  bool OpensMaximized() const;
  // The rectangle the fixed controls (the two rows above the tiles) take, from the top left.
  QSize FixedControlsSize() const { return fixed_size_; }
  // Sizes of the per-image controls at the window's font, which the tile layout uses.
  const viewer::TileHeader& TileHeader() const { return tile_header_; }

  session::Session& session() { return session_; }
  common::UiServices& ui() { return ui_; }
  calc::CalcLibrary& calc() { return calc_; }
  CommandRunner& runner() { return runner_; }

  // Menu access by control name; nullptr when there is no such item.
  QAction* MenuAction(const QString& name) const;
  QMenu* Menu(const QString& name) const;

  // Wiring of the menu items (each subsystem's connect function): the item's handler runs
  // through RunCommand. A State item's handler sets the check mark itself, so the mark the
  // menu toggled on its own is taken back first. A name the menu tree does not have (or,
  // for a State item, an item without a check mark) throws std::logic_error, so a mistyped
  // name stops the program at start-up instead of leaving an item that does nothing.
  void Connect(const char* name, void (Form1::*handler)());
  void ConnectStateItem(const char* name, void (Form1::*handler)());

  // Ends the process; replaced in tests.
  std::function<void()> quit;

  // Runs one command through the program's runner (CommandRunner::Run); every slot of the
  // window runs its handler through it. A resize or close that arrived meanwhile is handled once
  // it has ended.
  void RunCommand(const std::function<void()>& command) { runner_.Run(command); }

  // The search of the point surface-matching commands; empty: the real search. Tests set it to
  // inject a result.
  std::function<surfacematch::SearchOutcome(const surfacematch::SearchParameters&, double, double)>
      surface_search;
  // The node search of the grid commands; empty: the real search. Tests set it to inject results.
  surfacematch::NodeSearch grid_search;

  // Start-up and shell.
  void Form_Load();
  void Exit_Click();
  void Open_a_set_Click();
  void Open_About_Window_Click();
  void Open_Map_Window_Click();
  void Open_Options_Window_Click();
  void Open_Stereo_window_Click();
  void Show_Results_Window_Click();
  void Form_KeyPress() {}
  void Text5_KeyDown() {}
  void Text6_KeyDown() {}
  void Form_MouseMove();

  // The image set (photogrammetry/ui/form1_imageset.cpp).
  void Add_images_to_set_Click();
  void Add_Image_Center_to_XYZ_Click();
  void AddImageFromHeader(const std::string& path);
  void Remove_an_image_Click();
  void RemoveAllImages();
  void Clear_all_Click();
  void ClearAllObservations();
  void Clear_ima_Click();

  // The raster height models and their queries at the 3D solution
  // (heightmodels/ui/form1_heightmodels.cpp).
  void ConnectHeightModelHandlers();
  void Add_height_Model_Click();
  void Add_Raster_CHM_Click();
  void Get_elevation_Click();
  void Get_Raster_CHM_Elevation_Click();
  // Ground and canopy rasters from the 2004 laser tiles (heightmodels/ui/form1_laser_rasters.cpp).
  void Create_CHM_from_ALS_Click();
  // The TIN height models, their queries, the point files, the DEM test plot and the rasters
  // made from the TINs (heightmodels/ui/form1_tin.cpp).
  void ConnectTinHandlers();
  void Add_Tin_Click();
  void Add_Tin_CHM_Click();
  void Get_TIN_elevation_Click();
  void Get_TIN_DTM_Opt_Click();
  void Get_TIN_CHM_Elev_Click();
  void Get_Raster_and_TIN_Residuals_Click();
  void Get_TIN_for_Points_Click();
  void Test_DEM_Click();
  void Create_raster_CHM_from_TIN_CHM_Click();
  void Create_raster_DEM_from_TIN_DEM_Click();
  void TIN2RASTER_Fast_Click();

  // Setting the 3D solution without an intersection (photogrammetry/ui/form1_solution.cpp).
  void ConnectSolutionHandlers();
  void Reset_Point_Solution_Click();
  void Set_3D_Sol_File_Click();
  void Set_3D_solution_Click();
  void Set_3D_solution_to_a_new_plot_location_Click();
  void Set_3D_solution_To_Stereo_Sol_Click();
  void Single_Photo_intersection_Click();
  // Shows the captions of the 3D solution (X, Y, Z) in the three solution labels Label4.
  void ShowSolutionLabels(const std::array<std::string, 3>& captions);

  // The tiles: layout, rendering, centring, zoom, gamma and capture
  // (viewer/ui/form1_viewer.cpp).
  void ComputeTileSize();
  void LayoutImageTiles();
  void Form_Resize();
  void Center_to_xyz_click_Click();
  void Center_to_xyz_Click();
  void Center_to_pan_center_click_Click();
  void Center_to_pan_center_Click();
  void Center_To_Sub_c_click_Click();
  void CenterToSubImageCentre();
  void Center_To_Q_Click();
  void aZoom(int i, double zoom_x, double zoom_y);
  void Zoom_1_1_Click();
  void Zoom_1_2_Click();
  void Zoom_1_3_Click();
  void Zoom1_4_Click();
  void Zoom1_6_Click();
  void Zoom1_10_Click();
  void Zoom_1_1b_Click();
  void Zoom2_1_Click();
  void Zoom3_1_Click();
  void Zoom4_1_Click();
  void Zoom6_1_Click() {}
  void Zoom10_1_Click() {}
  void Gamma_1_Click();
  void Gamma_2_Click();
  void Gamma_3_Click();
  void Gamma_4_Click();
  void Gamma_5_Click();
  void Gamma_6_Click();
  void Capture_Click();

  // The measuring click, the hover read-out and the epipolar line
  // (viewer/ui/form1_click.cpp). Positions are tile pixels, button and shift the program's codes.
  void Picture1_MouseDown(int i, int button, int shift, double x, double y);
  void Picture1_MouseMove(int i, int button, int shift, double x, double y);
  void DrawEpipolarLine();

  // Measuring: the epipolar line and the point-set plot (viewer/ui/form1_click.cpp,
  // viewer/ui/form1_point_set.cpp), the space intersection and the point dialog
  // (photogrammetry/ui/form1_measuring.cpp).
  void ConnectMeasuringHandlers();
  void Epipolar_line_Click();
  void Plot_Point_Set_Click();
  void PlotPointSetFile();
  void Point_Intersection_Click();
  void Save_measured_point_Click();
  // The point dialog while it is open; nullptr otherwise.
  Form3* PointDialog() const;
  // A point was saved from the point dialog: the new measurement number is shown, and with
  // `plot` the observations are cleared and the point-data file plotted.
  void PointSaved(bool plot);

  // The click modes that take over the measuring click while they are switched on
  // (viewer/ui/form1_click_modes.cpp).
  void MeasureTieAndCpClick(int i, int button, int shift, double x, double y);
  void DrawPolygonClick(int i, int button, int shift, double x, double y);
  void MeasureCrownWidthClick(int i, int button, int shift, double x, double y);

  // Keys, the State menu and the mode switches (viewer/ui/form1_keys.cpp): the keys move the
  // 3D point, pick the species, save and plot the tree list (M, P) and save tile 0 (L).
  void ConnectModeHandlers();
  void Form_KeyDown(int KeyCode, int Shift);
  void MoveSolution(const std::string& key);
  void Draw_Polygon_Click();
  void Draw_XYZ_Polygon_Click();
  void Measure_Surface_Click();
  void Measure_Triplet_Click();
  void Measure_Tie_and_CP_Click();
  void Measure_tree_tops_By_Matching_Click();
  void Check2_Click(int Index);
  void Check5_Click();
  void MeasureDistancesCheckBox_Click();
  void MeasureDistancesCheckBox_MouseMove();
  // The species code of the species boxes: k + 1 for the ticked box k, 0 for none.
  std::uint8_t GetSpeciesFromCheckBoxes() const;
  void SaveLkTree();
  void PlotLkTrees();
  void SaveTileSnapshot();
  // True while the menu item `name` carries its check mark.
  bool ItemChecked(const char* name) const;
  // Carries out drawing steps on the tiles (viewer/ui/form1_tile_drawing.cpp).
  void DrawOnTiles(const overlay::DrawOps& ops);
  // Point surface matching (surfacematch/ui/form1_surfacematch.cpp).
  void ConnectSurfaceMatchHandlers();
  void Get_Surface_Height_Click();
  void Get_surface_single_point_triplet_Click();
  // Grid surface matching inside the digitised polygon (the same file).
  void Get_Surface_Height_InCdll_Click();
  void Triplet_Matching_Click();
  // Finding the images that see the current point (photogrammetry/ui/form1_find.cpp).
  void ConnectFindHandlers();
  void Find_Images_With_XYZ_Sol_Click();
  void Find_And_Read_Terr_Images_in_Which_Click();
  // The batch tools (photogrammetry/ui/form1_batch.cpp).
  void ConnectBatchHandlers();
  void Compute_initial_apprx_Click();
  void Compute_Points_From_Pairs_Click();
  // Overlays from files and the field-plot commands (viewer/ui/form1_overlays.cpp).
  void ConnectOverlayHandlers();
  void Plot_3D_line_segments_Click();
  void Plot_Circular_Plot_Click();
  void Plot_Crown_polygons_Click();
  void Plot_Tie_Points_Click();
  void Check3_Click();
  void Plot_Field_Plot_Data_Click();
  void Plot_Field_measured_tree_data_Click();
  // The tree-top chain from the search mesh on (treematch/ui/form1_treeclusters.cpp).
  void ConnectTreeClusterHandlers();
  void Create_XYZ_Point_Set_Click();
  void Compute_Back_Projections_Click();
  void Find_clusters_Click();
  void ConvertFieldDataToBinary_Click();
  // The elevation model's height at X, Y (-99 without a model), and that lookup as a function.
  double TerrainHeight(double X, double Y) const;
  std::function<double(double, double)> TerrainLookup() const;
  // Sun and view angles and the crown-width dialog (photogrammetry/ui/form1_records.cpp).
  void Get_angles_Click();
  void Cast_sun_ray_Click();
  void Save_XY_Distances_Click();
  // The crown-width dialog while it is loaded; nullptr otherwise (an unloaded dialog is gone
  // once control is back in the event loop).
  Form7* CrownWidthWindow() const;
  // The tree-top matching chain (treematch/ui/form1_treematch.cpp).
  void ConnectTreeMatchHandlers();
  void Read_plot_center_data_Click();
  void Capture_templates_Click();
  void Compute_Correlation_Images_Click();
  void Resize_templates_Click();
  // The click mode's match of the tree top on the ray of the observation in view Index.
  void MatchTreeTopAtClick(int Index);
  // Marks the point in yellow in every view once image i has all its scaled templates.
  void MatchScaledTemplatesInImage(int i, const photogrammetry::XyzRecord& P);
  // The number in a parameter box; no value (the refusal shown, naming the box) when it is not
  // a number of the parameter's range.
  std::optional<double> ReadParameterBox(treematch::Parameter parameter);

  // The inner (client) area the tiles are laid out in.
  QWidget* ClientArea() const { return centralWidget(); }
  // True while a command or a long piece of work runs; no command starts meanwhile.
  bool Busy() const { return runner_.Busy(); }
  // True from a change of the window's size until the tiles have been laid out and rendered
  // for it; that happens once the size has stayed the same for kResizeSettleMs, no command is
  // running and no modal dialog is open.
  bool ResizePending() const { return layout_dirty_; }
  static constexpr int kResizeSettleMs = 100;

  // Secondary windows (created on first opening; nullptr before or after they unload).
  Form2* OptionsWindow() const { return form2_; }
  Form4* AboutWindow() const { return form4_; }
  Form5* StereoWindow() const { return form5_; }
  Form6* ResultsWindow() const { return form6_; }
  Form8* MapWindow() const { return form8_; }

  // Fixed controls.
  QLabel* Label6 = nullptr;
  ControlArray<QLabel*, 3> Label4{};
  ControlArray<QLabel*, 3> Label7{};
  QLabel* Label10 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label17 = nullptr;
  ControlArray<QCheckBox*, 4> Check2{};
  QCheckBox* Check3 = nullptr;
  QCheckBox* Check4 = nullptr;
  QCheckBox* Check5 = nullptr;
  QCheckBox* MeasureDistancesCheckBox = nullptr;
  QLineEdit* Text2 = nullptr;
  QLineEdit* Text3 = nullptr;
  QLineEdit* Text4 = nullptr;
  QLineEdit* Text5 = nullptr;
  QLineEdit* Text6 = nullptr;
  QLineEdit* Text7 = nullptr;
  QLineEdit* Text8 = nullptr;
  QLineEdit* Text9 = nullptr;
  QLineEdit* Text10 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Label13 = nullptr;
  QLabel* Label14 = nullptr;
  QLabel* Label15 = nullptr;
  QLabel* Label16 = nullptr;
  ControlArray<QFrame*, 10> Line{};

  // Per-image control arrays.
  ControlArray<TileView*, kMaxViews> Picture1{};
  ControlArray<QLabel*, kMaxViews> Label1{};
  ControlArray<QCheckBox*, kMaxViews> Check1{};
  ControlArray<QLineEdit*, 2 * kMaxViews + 1> Text1{};
  ControlArray<QLineEdit*, kMaxViews> Text12{};

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // A long command: the menu commands are disabled (and the wait cursor shown when asked)
  // from its start to its end; nested scopes count as one.
  using LongWork = CommandRunner::LongWork;

  // Lets the window repaint during a long command without letting user input through.
  void LetPaintsThrough() { runner_.LetPaintsThrough(); }
  // What the window does when the runner's outermost long work starts and ends.
  void WorkStarted();
  void WorkEnded();
  // (Re)starts the wait for the size to settle; the resize work runs when it ends and no
  // command is running.
  void PostResize();
  void RunPendingResize();
  // Once nothing runs any more: posts the resize and carries out the close that arrived
  // while a command or long work ran.
  void AfterWork();

  // The pair or triplet command: preconditions, search, files, solution, record, centring, marks.
  void MatchSurfacePoint(surfacematch::PointMode mode);
  // A grid command: refusals, the output file, the run with the live stop box, the end texts.
  void MatchSurfaceGrid(surfacematch::GridMode mode);
  // The search through a store of the current images and the library.
  surfacematch::SearchOutcome SearchSurfacePoint(const surfacematch::SearchParameters& parameters,
                                                 double master_x, double master_y);

  // Loads the TIN DEM (`dem`) or the TIN CHM from the two files the dialogs give.
  void LoadTinSlot(bool dem);

  // Image set helpers.
  // Reads the header at `path` into the set and counts it; no value (with the reason shown)
  // when it cannot be read.
  std::optional<int> AppendImageFromFile(const std::string& path);
  // The tile of a newly counted image: header warnings, a clean tile, layout, zoom 1.
  void ShowAddedImage(int i);
  void RemoveOneImage(int index);
  // The boxes of tiles index + 1 .. shown - 1 move down one tile with their images.
  void MoveTileControlsDown(int index, int shown);

  // Tile helpers.
  bool CanRenderTiles() const;
  // Centres view i about a raw-raster position at its zoom and renders it; false when the
  // view's zoom cannot be used with the current tile size.
  bool CentreView(int i, viewer::PanCentre centre, int draw_width);
  // Centres views 0 .. ImageCount - 1 in turn on centre_of(i) with draw width 1; the first
  // view that cannot be centred ends it with the centring error.
  void CentreViewsAt(const std::function<viewer::PanCentre(int)>& centre_of);
  // Renders view i from the window at the zoom into its picture and bitmap file; false when
  // the image cannot be rendered (its tile is then blank).
  bool RenderView(int i, const viewer::PanWindow& window, double zoom_x, double zoom_y);
  void ZoomAllViews(double factor, bool wait_cursor);
  void ToggleGammaItem(viewer::GammaItem item);

  void BuildMenus();
  void BuildControls();
  // Sizes and places the fixed controls at the present font and measures the per-image ones.
  void PlaceFixedControls();
  void ConnectHandlers();
  // The menu item a handler is wired to; throws when there is none (see Connect).
  QAction& ItemToWire(const char* name) const;

  session::Session& session_;
  common::UiServices& ui_;
  calc::CalcLibrary& calc_;
  CommandRunner& runner_;
  QPointer<Form2> form2_;
  QPointer<Form4> form4_;
  QPointer<Form5> form5_;
  QPointer<Form6> form6_;
  QPointer<Form8> form8_;
  QPointer<Form3> form3_;
  QPointer<Form7> form7_;
  std::optional<QCursor> cross_cursor_;  // the tiles' pointer, loaded at the first hover

  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 960;
  // The fixed controls in their rows and order, with what each must show whole.
  struct FixedSlot {
    enum Kind { kLabel, kCaption, kCheck, kBox, kLine, kCloseLine };
    int row = 0;
    QWidget* widget = nullptr;
    Kind kind = kLabel;
    QString longest;
  };
  std::vector<FixedSlot> fixed_slots_;
  bool shown_once_ = false;
  QSize fixed_size_;
  viewer::TileHeader tile_header_;
  bool layout_dirty_ = false;
  QTimer* resize_timer_ = nullptr;
  bool close_pending_ = false;
  // The tile edge fits the window (ComputeTileSize found an edge of at least 4).
  bool tiles_fit_ = true;
  // What the renderings of the running command had to report, shown once at its end.
  std::optional<std::string> render_status_;
  bool outside_message_shown_ = false;
};

}  // namespace quorv::shell
