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

#include "photogrammetry/image_record.h"
#include "ui/shell/control_array.h"
#include "ui/shell/run_command.h"
#include "viewer/raster_set.h"
#include "viewer/tile_layout.h"

class QAction;
class QMenu;
class QTimer;

namespace quorv::calc {
class CalcLibrary;
}
namespace quorv::overlay {
struct DrawOp;
}
namespace quorv::session {
struct Session;
}
namespace quorv::viewer {
struct PanCentre;
struct PanWindow;
enum class GammaItem : std::uint8_t;
}  // namespace quorv::viewer

namespace quorv::ui::photogrammetry {
class Form3;
class Form7;
}  // namespace quorv::ui::photogrammetry
namespace quorv::ui::products {
class Form5;
class Form8;
}  // namespace quorv::ui::products
namespace quorv::ui::treematch {
class Form6;
}  // namespace quorv::ui::treematch

namespace quorv::shell {

class Form2;
class Form4;
class TileView;
struct Seams;

using photogrammetry::kMaxViews;

inline constexpr const char* kForm1Caption =
    "QUORVELT. 3D measurements with aerial photographs and lidar data.";

// The main window: the menu tree, the fixed controls, the per-image control arrays and
// the handlers. Handlers of each subsystem live in that subsystem's own .cpp file.
class Form1 : public QMainWindow {
  Q_OBJECT
 public:
  Form1(session::Session& session, common::UiServices& ui, calc::CalcLibrary& calc, CommandRunner& runner,
        Seams& seams, QWidget* parent = nullptr);
  ~Form1() override;

  // The design size, or larger where the fixed controls need it in two rows at the platform's
  // font; whether the screen is too small for it, so the window opens maximized instead; and
  // the size the window opens at within `available` (never larger).
  QSize DefaultSize() const;
  bool OpensMaximized() const;
  QSize OpeningSize(const QSize& available) const { return DefaultSize().boundedTo(available); }
  // The rectangle the fixed controls (the rows above the tiles) take, from the top left. Where
  // the window is too narrow for their two rows, a control that would reach past its right edge
  // starts a new row (a caption together with its box).
  QSize FixedControlsSize() const { return fixed_size_; }
  // Sizes of the per-image controls at the window's font, which the tile layout uses.
  const viewer::TileHeader& TileHeader() const { return tile_header_; }

  session::Session& session() { return session_; }
  common::UiServices& ui() { return ui_; }
  calc::CalcLibrary& calc() { return calc_; }
  CommandRunner& runner() { return runner_; }
  // The pieces tests put in place of the program's own (the Application's).
  const Seams& seams() const { return seams_; }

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

  // Each subsystem's handlers follow its connect function, which wires them (defined in the
  // subsystem's folder of src/ui). Handlers keep the names the program's menu and controls give.

  // Start-up and the shell's own items (ui/shell/form1.cpp).
  void Form_Load();
  void Exit_Click();
  void Open_a_set_Click();
  void Open_About_Window_Click();
  void Open_Options_Window_Click();
  void Form_KeyPress() {}
  void Text5_KeyDown() {}
  void Text6_KeyDown() {}
  void Form_MouseMove();

  // The image set, the 3D solution, measuring, angles and crown widths, finding images and the
  // batch tools (ui/photogrammetry).
  void ConnectPhotogrammetryHandlers();
  void Add_images_to_set_Click();
  void Add_Image_Center_to_XYZ_Click();
  void AddImageFromHeader(const std::string& path);
  void Remove_an_image_Click();
  void RemoveAllImages();
  void Clear_all_Click();
  void ClearAllObservations();
  void Clear_ima_Click();
  void Reset_Point_Solution_Click();
  void Set_3D_Sol_File_Click();
  void Set_3D_solution_Click();
  void Set_3D_solution_to_a_new_plot_location_Click();
  void Set_3D_solution_To_Stereo_Sol_Click();
  void Single_Photo_intersection_Click();
  // Shows the captions of the 3D solution (X, Y, Z) in the three solution labels Label4.
  void ShowSolutionLabels(const std::array<std::string, 3>& captions);
  void Point_Intersection_Click();
  void Save_measured_point_Click();
  // The point dialog while it is open; nullptr otherwise.
  ui::photogrammetry::Form3* PointDialog() const;
  // A point was saved from the point dialog: the new measurement number is shown, and with
  // `plot` the observations are cleared and the point-data file plotted.
  void PointSaved(bool plot);
  void Get_angles_Click();
  void Cast_sun_ray_Click();
  void Save_XY_Distances_Click();
  // The crown-width dialog while it is loaded; nullptr otherwise (an unloaded dialog is gone
  // once control is back in the event loop).
  ui::photogrammetry::Form7* CrownWidthWindow() const;
  void Find_Images_With_XYZ_Sol_Click();
  void Find_And_Read_Terr_Images_in_Which_Click();
  void Compute_initial_apprx_Click();
  void Compute_Points_From_Pairs_Click();

  // The raster and TIN height models, their queries, the point files, the DEM test plot and
  // the rasters made from the TINs (ui/heightmodels).
  void ConnectHeightModelHandlers();
  void Add_height_Model_Click();
  void Add_Raster_CHM_Click();
  void Get_elevation_Click();
  void Get_Raster_CHM_Elevation_Click();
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

  // The tiles (layout, rendering, centring, zoom, gamma, capture), the measuring click, the
  // hover read-out, the epipolar line, the point set, the keys, the State menu and the mode
  // switches, and the overlays from files (ui/viewer). Positions are tile pixels, button and
  // shift the program's codes; the keys move the 3D point, pick the species, save and plot the
  // tree list (M, P) and save tile 0 (L).
  void ConnectViewerHandlers();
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
  void Picture1_MouseDown(int i, int button, int shift, double x, double y);
  void Picture1_MouseMove(int i, int button, int shift, double x, double y);
  void DrawEpipolarLine();
  void Epipolar_line_Click();
  void Plot_Point_Set_Click();
  void PlotPointSetFile();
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
  // True while the menu item `name` carries its check mark.
  bool ItemChecked(const char* name) const;
  // Carries out drawing steps on the tiles.
  void DrawOnTiles(const std::vector<overlay::DrawOp>& ops);
  void Plot_3D_line_segments_Click();
  void Plot_Circular_Plot_Click();
  void Plot_Crown_polygons_Click();
  void Plot_Tie_Points_Click();
  void Check3_Click();
  void Plot_Field_Plot_Data_Click();
  void Plot_Field_measured_tree_data_Click();
  void ConvertFieldDataToBinary_Click();

  // Surface matching at a point and over a grid inside the digitised polygon (ui/surfacematch).
  void ConnectSurfaceMatchHandlers();
  void Get_Surface_Height_Click();
  void Get_surface_single_point_triplet_Click();
  void Get_Surface_Height_InCdll_Click();
  void Triplet_Matching_Click();

  // The tree-top matching chain and its results window (ui/treematch).
  void ConnectTreeMatchHandlers();
  void Show_Results_Window_Click();
  void Read_plot_center_data_Click();
  void Capture_templates_Click();
  void Compute_Correlation_Images_Click();
  void Resize_templates_Click();
  void Create_XYZ_Point_Set_Click();
  void Compute_Back_Projections_Click();
  void Find_clusters_Click();

  // The laser tiles: ground and canopy rasters, the echo overlays, the text export, the density
  // map, the printout and the disabled commands (ui/laser).
  void ConnectLaserHandlers();
  void Create_CHM_from_ALS_Click();
  void plot_als_bin_file_Click();
  void Print_ALS_near_solution_Click();
  void Plot_ALS_2007_Click();
  void Print_ALS_in_ASCII_Click();
  void Make_Lidar_Intensity_Map_Click();
  void Plot_Lidar_pdf_Click();
  void Find_Trees_Based_On_Lidar_Click();
  void Find_And_Match_In_Lidar_Click();

  // The orthoimage, the ortho mosaics and the extracts of every image (ui/products).
  void ConnectOrthoHandlers();
  void Orto_Click();
  void OrthoBlock_Click();
  void Create_an_Ortho_Block_2_Click();
  void Create_An_OrthoIndex_Click();
  void Write_SUB_images_Click();
  void Create_Zonal_Click();

  // The stereo and map windows (ui/products).
  void ConnectProductHandlers();
  void Create_anaglyph_pair_Click();
  void Open_Stereo_window_Click();
  void Open_Map_Window_Click();

  // The crown models from the laser echoes: the local crown match, the allometry run and the
  // returns inside listed crowns (ui/laser/form1_crowns.cpp).
  void ConnectCrownHandlers();
  void Match_Local_Crown_Click();
  void Image_Lidar_Allometry_Algorithm_Click();
  void Crown_Intersection_For_LiDAR_Click();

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
  Form2* OptionsWindow() const;
  Form4* AboutWindow() const;
  ui::products::Form5* StereoWindow() const;
  ui::treematch::Form6* ResultsWindow() const;
  ui::products::Form8* MapWindow() const;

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
  const Seams& seams_;
  QPointer<Form2> form2_;
  QPointer<Form4> form4_;
  QPointer<ui::products::Form5> form5_;
  QPointer<ui::treematch::Form6> form6_;
  QPointer<ui::products::Form8> form8_;
  QPointer<ui::photogrammetry::Form3> form3_;
  QPointer<ui::photogrammetry::Form7> form7_;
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
  QSize natural_size_;  // the fixed controls in their two rows, unwrapped
  viewer::TileHeader tile_header_;
  bool layout_dirty_ = false;
  QTimer* resize_timer_ = nullptr;
  bool close_pending_ = false;
  // The tile edge fits the window (ComputeTileSize found an edge of at least 4).
  bool tiles_fit_ = true;
  // What the renderings of the running command had to report, shown once at its end.
  std::optional<std::string> render_status_;
  bool outside_message_shown_ = false;
  // The views' rasters, mapped while their images are in the set.
  viewer::RasterSet rasters_;
};

}  // namespace quorv::shell
