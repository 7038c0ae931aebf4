// The keys of the main window, the State menu and the switches of the measuring click, and
// the tree list of keys M and P; and the wiring of every handler of the tiles.
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/list_file.h"
#include "common/paths.h"
#include "photogrammetry/crown_width.h"
#include "photogrammetry/lk_tree.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/tile_view.h"
#include "ui/shell/ui_text.h"
#include "viewer/key_commands.h"

namespace quorv::ui::viewer {

using shell::Form1;
using shell::ShiftCode;
using shell::Text;

namespace {

// The virtual key code of a key press: letters as their upper-case code, the digit row as
// '0' .. '9', the keypad digits as kKeyNumpad0 + digit; no value for other keys.
std::optional<int> VirtualKeyCode(const QKeyEvent& event) {
  // Qt numbers the letter keys by their upper-case ASCII codes, so M gives 77 with or without
  // Shift, and the letter can be returned unchanged.
  const int key = event.key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    const int digit = key - Qt::Key_0;
    // Qt gives the digit row and the keypad the same key value, and only the modifier tells them
    // apart. Key 5 becomes '0' + 5 = 53 from the row and kKeyNumpad0 + 5 from the keypad.
    return (event.modifiers() & Qt::KeypadModifier) ? quorv::viewer::kKeyNumpad0 + digit : '0' + digit;
  }
  // Without a code eventFilter starts no command, and the press just goes on its way.
  return std::nullopt;
}

// Key presses that reach the main window (from itself or from a child that leaves them), and
// the pointer moving over the "Dcrown" box.
class ModeEventFilter : public QObject {
 public:
  // The window is kept twice: as a Form1 to run commands on, and as a plain QObject address that
  // eventFilter can compare without calling into the form.
  explicit ModeEventFilter(Form1& form)
      : QObject(&form), form_(form), form_object_(&form), dcrown_(form.MeasureDistancesCheckBox) {}

  // Events also arrive while the window is being taken down: only the two that matter reach it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The address is compared before the form is used, so events of other objects pass by without
    // touching it.
    if (watched == form_object_ && event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (const std::optional<int> code = VirtualKeyCode(*key)) {
        // The shift state is taken out of the event here and copied into the command with the
        // code, because the event itself belongs to Qt and lasts only for its delivery.
        const int shift = ShiftCode(key->modifiers());
        form_.RunCommand([this, code, shift] { form_.Form_KeyDown(*code, shift); });
      }
      // Returning false lets the press continue to its normal handling, so the filter listens to
      // keys without consuming them.
      return false;
    }
    // The hint is set from the filter, since hovering gives no signal of the check box to connect
    // to.
    if (watched == dcrown_ && event->type() == QEvent::MouseMove) {
      form_.RunCommand([this] { form_.MeasureDistancesCheckBox_MouseMove(); });
      // Without a button held the box has no use for the move, and the window's own hint
      // must not replace this one.
      return static_cast<const QMouseEvent*>(event)->buttons() == Qt::NoButton;
    }
    return false;
  }

 private:
  Form1& form_;
  // This address and the next one serve only for comparison with the watched object.
  const QObject* form_object_;
  const QObject* dcrown_;
};

// Flips the tick of the named item. A name without a menu item is passed over silently.
void ToggleItem(Form1& form, const char* name) {
  if (QAction* action = form.MenuAction(name)) action->setChecked(!action->isChecked());
}

// Turns the ticks into the 1 and 0 values that the species rules work on. The result is a copy: no
// box changes until SetSpeciesBoxes writes the values back.
quorv::viewer::SpeciesBoxes SpeciesBoxValues(const std::array<QCheckBox*, 4>& boxes) {
  quorv::viewer::SpeciesBoxes values{};
  for (std::size_t k = 0; k < boxes.size(); ++k) values[k] = boxes[k]->isChecked() ? 1 : 0;
  return values;
}

// Only the value 1 ticks a box, and anything else clears it. The boxes are wired to clicked, which
// setChecked does not emit, so writing them here does not start Check2_Click again.
void SetSpeciesBoxes(const std::array<QCheckBox*, 4>& boxes, const quorv::viewer::SpeciesBoxes& values) {
  for (std::size_t k = 0; k < boxes.size(); ++k) boxes[k]->setChecked(values[k] == 1);
}

// Saves tile 0's picture as the plot's snapshot (key L).
void SaveTileSnapshot(Form1& form) {
  // The name is made from the plot number, so the number has to be set in the session before the
  // key is pressed.
  const std::string file = quorv::viewer::TileSnapshotFile(form.session().solution.PlotNumber);
  const std::optional<std::filesystem::path> mapped = common::TryMapPath(file);
  // The mapping is tested first, as SaveBitmap needs the mapped path. Both failures share one
  // status text, which names the unmapped file.
  if (!mapped || !form.Picture1[0]->SaveBitmap(*mapped)) {
    form.Label10->setText(Text("The picture of image 0 could not be saved as " + file));
  }
}

}  // namespace
}  // namespace quorv::ui::viewer

namespace quorv::shell {

using ui::viewer::ModeEventFilter;
using ui::viewer::SaveTileSnapshot;
using ui::viewer::SetSpeciesBoxes;
using ui::viewer::SpeciesBoxValues;
using ui::viewer::ToggleItem;

// The tiles and check boxes must exist before this runs, since their pointers are used directly.
// It belongs in the set-up of a window exactly once: a second call would add the connections
// again, and one click would then run its command twice.
void Form1::ConnectViewerHandlers() {
  // The tiles: centring, capture, zoom and gamma.
  Connect("Center_to_xyz_click", &Form1::Center_to_xyz_click_Click);
  Connect("Center_to_pan_center_click", &Form1::Center_to_pan_center_click_Click);
  Connect("Center_To_Sub_c_click", &Form1::Center_To_Sub_c_click_Click);
  Connect("Center_To_Q", &Form1::Center_To_Q_Click);
  Connect("Capture", &Form1::Capture_Click);
  Connect("Zoom_1_1", &Form1::Zoom_1_1_Click);
  Connect("Zoom_1_2", &Form1::Zoom_1_2_Click);
  Connect("Zoom_1_3", &Form1::Zoom_1_3_Click);
  Connect("Zoom1_4", &Form1::Zoom1_4_Click);
  Connect("Zoom1_6", &Form1::Zoom1_6_Click);
  Connect("Zoom1_10", &Form1::Zoom1_10_Click);
  Connect("Zoom_1_1b", &Form1::Zoom_1_1b_Click);
  Connect("Zoom2_1", &Form1::Zoom2_1_Click);
  Connect("Zoom3_1", &Form1::Zoom3_1_Click);
  Connect("Zoom4_1", &Form1::Zoom4_1_Click);
  Connect("Zoom6_1", &Form1::Zoom6_1_Click);
  Connect("Zoom10_1", &Form1::Zoom10_1_Click);
  Connect("Gamma_1", &Form1::Gamma_1_Click);
  Connect("Gamma_2", &Form1::Gamma_2_Click);
  Connect("Gamma_3", &Form1::Gamma_3_Click);
  Connect("Gamma_4", &Form1::Gamma_4_Click);
  Connect("Gamma_5", &Form1::Gamma_5_Click);
  Connect("Gamma_6", &Form1::Gamma_6_Click);

  // The measuring click, the hover read-out, the epipolar line and the point set.
  for (TileView* tile : Picture1) {
    // The tile sends its own index along, so one handler serves all tiles. The arguments are
    // captured by value, which keeps the command independent of the signal's own variables.
    connect(tile, &TileView::MouseDown, this, [this](int i, int button, int shift, double x, double y) {
      RunCommand([=, this] { Picture1_MouseDown(i, button, shift, x, y); });
    });
    connect(tile, &TileView::MouseMove, this, [this](int i, int button, int shift, double x, double y) {
      RunCommand([=, this] { Picture1_MouseMove(i, button, shift, x, y); });
    });
  }
  Connect("Epipolar_line", &Form1::Epipolar_line_Click);
  Connect("Plot_Point_Set", &Form1::Plot_Point_Set_Click);

  // Overlays from files and the field-plot commands.
  Connect("Plot_3D_line_segments", &Form1::Plot_3D_line_segments_Click);
  Connect("Plot_Circular_Plot", &Form1::Plot_Circular_Plot_Click);
  Connect("Plot_Crown_polygons", &Form1::Plot_Crown_polygons_Click);
  Connect("Plot_Tie_Points", &Form1::Plot_Tie_Points_Click);
  Connect("Plot_Field_Plot_Data", &Form1::Plot_Field_Plot_Data_Click);
  Connect("Plot_Field_measured_tree_data", &Form1::Plot_Field_measured_tree_data_Click);
  Connect("ConvertFieldDataToBinary", &Form1::ConvertFieldDataToBinary_Click);
  connect(Check3, &QCheckBox::clicked, this, [this] { RunCommand([this] { Check3_Click(); }); });

  // The State menu, the species and mode boxes and the keys.
  ConnectStateItem("Draw_Polygon", &Form1::Draw_Polygon_Click);
  ConnectStateItem("Draw_XYZ_Polygon", &Form1::Draw_XYZ_Polygon_Click);
  ConnectStateItem("Measure_Surface", &Form1::Measure_Surface_Click);
  ConnectStateItem("Measure_Triplet", &Form1::Measure_Triplet_Click);
  ConnectStateItem("Measure_Tie_and_CP", &Form1::Measure_Tie_and_CP_Click);
  ConnectStateItem("Measure_tree_tops_By_Matching", &Form1::Measure_tree_tops_By_Matching_Click);

  // The box number is captured by value, because the loop variable is gone by the time a click
  // arrives.
  for (int k = 0; k < static_cast<int>(Check2.size()); ++k) {
    connect(Check2[k], &QCheckBox::clicked, this, [this, k] { RunCommand([this, k] { Check2_Click(k); }); });
  }
  // The signal is clicked and not toggled: it comes from the user and not from setChecked.
  // Measure_tree_tops_By_Matching_Click can thus set this box without being answered by
  // Check5_Click.
  connect(Check5, &QCheckBox::clicked, this, [this] { RunCommand([this] { Check5_Click(); }); });
  connect(MeasureDistancesCheckBox, &QCheckBox::clicked, this,
          [this] { RunCommand([this] { MeasureDistancesCheckBox_Click(); }); });

  // The filter takes the window as its QObject parent and is deleted with it, so the bare pointer
  // needs no delete.
  auto* filter = new ModeEventFilter(*this);
  // One filter object watches both the window, for the keys, and the "Dcrown" box, for the
  // pointer.
  installEventFilter(filter);
  // Without tracking, Qt reports moves only while a mouse button is down, and merely passing over
  // the box would not bring up the hint.
  MeasureDistancesCheckBox->setMouseTracking(true);
  MeasureDistancesCheckBox->installEventFilter(filter);
  // A click in a tile takes the focus from a text box, so the keys act again.
  for (TileView* tile : Picture1) tile->setFocusPolicy(Qt::ClickFocus);
}

// ---- Keys ----

void Form1::Form_KeyDown(int KeyCode, int Shift) {
  // Focus in a line edit counts as typing. KeyCommandFor is told so, and can tell a letter meant
  // for a text box from a command key.
  const bool typing = qobject_cast<QLineEdit*>(focusWidget()) != nullptr;
  const std::optional<viewer::KeyCommand> command = viewer::KeyCommandFor(KeyCode, Shift, typing);
  // No command means that the key has no meaning here in the present state.
  if (!command) return;
  using Kind = viewer::KeyCommand::Kind;
  switch (command->kind) {
    case Kind::SaveLkTree:
      SaveLkTree();
      break;
    case Kind::PlotLkTrees:
      PlotLkTrees();
      break;
    case Kind::SaveSnapshot:
      SaveTileSnapshot(*this);
      break;
    case Kind::TickSpecies: {
      // The boxes are read, changed as plain values and written back in one go, the same three
      // steps as in Check2_Click.
      viewer::SpeciesBoxes values = SpeciesBoxValues(Check2.items());
      viewer::TickSpeciesBox(values, command->species_box);
      SetSpeciesBoxes(Check2.items(), values);
      break;
    }
    case Kind::MoveSolution:
      // The single move character is made into a one-letter string, the form MoveSolution takes.
      MoveSolution(std::string(1, command->move_key));
      break;
  }
}

// Shifts the solution point by the nudge step. The core works out the new point, the label texts
// and the drawing steps, and this method puts them into the session and the window.
void Form1::MoveSolution(const std::string& key) {
  session::Session& s = session_;
  const viewer::MoveSolutionResult moved = viewer::MoveSolution(
      key, s.solution.SolutionXYZ, s.options.NudgeStep, s.images, std::span(s.view.TileRecords));
  // Only the coordinates are replaced; SolutionValid keeps its value. A later Center_to_xyz_Click
  // centres on the moved point.
  s.solution.SolutionXYZ = moved.solution;
  // The loop runs over the returned texts, so Label4 must hold at least as many labels as the core
  // returns.
  for (std::size_t k = 0; k < moved.label4.size(); ++k) Label4[k]->setText(Text(moved.label4[k]));
  DrawOnTiles(moved.ops);
  Label10->setText(Text(moved.label10));
}

// ---- The State menu and the switches ----

bool Form1::ItemChecked(const char* name) const {
  // A missing item reads as unticked, so the mode that depends on it counts as off.
  const QAction* action = MenuAction(name);
  return action && action->isChecked();
}

void Form1::Draw_Polygon_Click() { ToggleItem(*this, "Draw_Polygon"); }
void Form1::Draw_XYZ_Polygon_Click() { ToggleItem(*this, "Draw_XYZ_Polygon"); }
void Form1::Measure_Surface_Click() { ToggleItem(*this, "Measure_Surface"); }
void Form1::Measure_Triplet_Click() { ToggleItem(*this, "Measure_Triplet"); }
void Form1::Measure_Tie_and_CP_Click() { ToggleItem(*this, "Measure_Tie_and_CP"); }

// The menu item and Check5 show the same mode. The item is flipped first and the box then copies
// its new state, so both agree afterwards even if they differed before.
void Form1::Measure_tree_tops_By_Matching_Click() {
  ToggleItem(*this, "Measure_tree_tops_By_Matching");
  Check5->setChecked(ItemChecked("Measure_tree_tops_By_Matching"));
}

// The opposite direction of the pair: here the box leads and the menu item follows. If the rule
// returns no value, the item stays as it is.
void Form1::Check5_Click() {
  const std::optional<bool> checked = viewer::TreeTopItemFromCheck5(Check5->isChecked() ? 1 : 0);
  QAction* item = MenuAction("Measure_tree_tops_By_Matching");
  if (checked && item) item->setChecked(*checked);
}

void Form1::MeasureDistancesCheckBox_Click() {
  // The height of the current solution goes in with the tick, so the text shown depends on the
  // solution at the moment of the click.
  const std::optional<photogrammetry::DcrownSwitch> shown = photogrammetry::MeasureDistancesSwitch(
      MeasureDistancesCheckBox->isChecked() ? 1 : 0, session_.solution.SolutionXYZ.Z);
  // No value means nothing to tell: the beep, the colour and the text are all left out.
  if (!shown) return;
  ui_.Beep(shown->beep.frequency_hz, shown->beep.duration_ms);
  SetTextColour(Label10, shown->label10_colour);
  Label10->setText(Text(shown->label10));
}

// Called by ModeEventFilter for pointer moves over the box. It sets the same text and colour each
// time, so repeated calls change nothing further.
void Form1::MeasureDistancesCheckBox_MouseMove() {
  SetTextColour(Label3, photogrammetry::kDcrownTextColour);
  Label3->setText(Text(std::string(photogrammetry::kDcrownHint)));
}

// Qt has already switched the clicked box when this runs, so the values read here hold its new
// state and the rule can settle the other boxes around it.
void Form1::Check2_Click(int Index) {
  viewer::SpeciesBoxes values = SpeciesBoxValues(Check2.items());
  viewer::Check2_Click(values, Index);
  SetSpeciesBoxes(Check2.items(), values);
}

// Reads the boxes afresh at each call, so the result follows the ticks of the moment and no
// separate species value has to be kept in step with them.
std::uint8_t Form1::GetSpeciesFromCheckBoxes() const {
  return viewer::GetSpeciesFromCheckBoxes(SpeciesBoxValues(Check2.items()));
}

// ---- The tree list ----

void Form1::SaveLkTree() {
  session::Session& s = session_;
  // The tree is made from the current point data and the tree mode's own state, both kept in the
  // session.
  const photogrammetry::LkTreeSaveResult result =
      photogrammetry::SaveLkTree(photogrammetry::kLkTreeFile, s.records.PointData, s.modes.trees);
  // After a failed save the plot is skipped as well, so the user is left with the reason and the
  // tiles as they were.
  if (!result.saved()) {
    ui_.Message(result.message);
    return;
  }
  // PlotLkTrees reads the list back from its file, so what appears on the tiles is what was stored
  // and not what was meant to be stored.
  PlotLkTrees();
}

void Form1::PlotLkTrees() {
  const session::Session& s = session_;
  const std::string_view file = photogrammetry::kLkTreeFile;
  const common::ListFile<photogrammetry::LkTreeRow> list = photogrammetry::ReadLkTrees(file);
  // A list that cannot be read ends the command, whereas single bad lines only count as skipped
  // and the remaining trees are still drawn.
  if (!list.readable) {
    ui_.Message("Cannot read the tree list " + std::string(file) + ": " + list.problem);
    return;
  }
  DrawOnTiles(viewer::PlotLkTreeOps(list.rows, s.images, std::span(s.view.TileRecords)));
  // Told after the drawing, so the trees that could be read are already on the tiles when the
  // message comes.
  if (list.skipped_lines > 0) ui_.Message(list.SkippedMessage(file));
}

}  // namespace quorv::shell
