// The click modes: tie and control points, polygons and crown widths.
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"
#include "ui/viewer/tile_click_modes.h"
#include "viewer/click_modes.h"

namespace quorv::ui::viewer {

using quorv::photogrammetry::kMaxViews;
using shell::Form1;
using shell::Text;

namespace {

// Limits the tile index by both the image count and kMaxViews, whichever is smaller. With three
// images loaded, 0 to 2 pass, while -1 and 3 make the caller return without touching a record.
bool InSet(const session::Session& s, int i) {
  return i >= 0 && i < std::min<int>(s.images.ImageCount, kMaxViews);
}

// What every mode input holds of the clicked tile: its index, the position and the records.
template <typename Input>
Input TileClickInput(const session::Session& s, int i, double x, double y) {
  // The slot is not checked here, so a caller has to pass InSet first; the three records below are
  // looked up with it.
  const auto slot = static_cast<std::size_t>(i);
  Input input;
  input.tile = i;
  input.x = x;
  input.y = y;
  // These are addresses inside the session and not copies. The input therefore serves the one
  // click it is built for and must not outlive the session's records.
  input.tile_record = &s.view.TileRecords[slot];
  input.image = &s.images.ImageRecords[slot];
  input.rotation = &s.images.RotationMatrices[slot];
  return input;
}

}  // namespace

// Button and shift play no part in this mode and stay unnamed. The point id is asked through a
// callback, so TiePointClick decides whether and when the prompt appears.
void MeasureTieAndCpClick(Form1& form, int i, int, int, double x, double y) {
  const session::Session& s = form.session();
  const quorv::viewer::TiePointClickResult result = quorv::viewer::TiePointClick(
      quorv::viewer::kImageObservationFile, i, x, y,
      [&form] { return form.ui().Input(quorv::viewer::kPointIdPrompt, common::kDefaultTitle, ""); }, s.images,
      std::span(s.view.TileRecords));
  switch (result.kind) {
    case quorv::viewer::TiePointClickResult::Kind::Recorded:
      form.DrawOnTiles(result.ops);
      // An empty message leaves the text already standing in Label10.
      if (!result.message.empty()) form.Label10->setText(Text(result.message));
      break;
    case quorv::viewer::TiePointClickResult::Kind::Refused:
    case quorv::viewer::TiePointClickResult::Kind::WriteFailed:
      form.ui().Message(result.message);
      break;
    // Both outcomes end the click without a word and without a mark on the tiles.
    case quorv::viewer::TiePointClickResult::Kind::Abandoned:
    case quorv::viewer::TiePointClickResult::Kind::NotConverted:
      break;
  }
}

// The polygon under way is held in the session's modes and handed to PolygonClick with each click;
// this method only gathers the input and shows the outcome.
void DrawPolygonClick(Form1& form, int i, int button, int shift, double x, double y) {
  session::Session& s = form.session();
  if (!InSet(s, i)) return;
  auto input = TileClickInput<quorv::viewer::PolygonClickInput>(s, i, x, y);
  input.button = button;
  input.shift = shift;
  // The menu tick is read at each click, so switching the item takes effect from the next click
  // on.
  input.draw_xyz = form.ItemChecked("Draw_XYZ_Polygon");
  input.solution_z = s.solution.SolutionXYZ.Z;
  const quorv::viewer::PolygonClickResult result =
      quorv::viewer::PolygonClick(s.modes.polygon, input, quorv::viewer::PolygonFiles{});
  switch (result.kind) {
    case quorv::viewer::PolygonClickResult::Kind::Added:
    case quorv::viewer::PolygonClickResult::Kind::Closed:
      form.DrawOnTiles(result.ops);
      if (!result.status.empty()) form.Label10->setText(Text(result.status));
      break;
    // A refusal goes quietly to the status label, while a failure below interrupts with a message
    // box.
    case quorv::viewer::PolygonClickResult::Kind::Refused:
      form.Label10->setText(Text(result.status));
      break;
    case quorv::viewer::PolygonClickResult::Kind::Failed:
      form.ui().Message(result.status);
      break;
    case quorv::viewer::PolygonClickResult::Kind::Started:
    case quorv::viewer::PolygonClickResult::Kind::Ignored:
      break;
  }
}

void MeasureCrownWidthClick(Form1& form, int i, int, int shift, double x, double y) {
  session::Session& s = form.session();
  if (!InSet(s, i)) return;
  auto input = TileClickInput<quorv::viewer::CrownWidthClickInput>(s, i, x, y);
  input.shift = shift;
  input.solution = s.solution.SolutionXYZ;
  // The flag travels with the point because no test is made here: what an invalid solution means
  // for the measurement is left to CrownWidthClick.
  input.solution_valid = s.solution.SolutionValid;
  const quorv::viewer::CrownWidthClickResult result =
      quorv::viewer::CrownWidthClick(s.modes.crown_width, s.modes.crown_widths, input, form.calc());
  switch (result.kind) {
    case quorv::viewer::CrownWidthClickResult::Kind::Refused:
      form.ui().Message(result.message);
      break;
    case quorv::viewer::CrownWidthClickResult::Kind::FirstPoint:
      form.DrawOnTiles(result.ops);
      break;
    case quorv::viewer::CrownWidthClickResult::Kind::Measured:
      form.DrawOnTiles(result.ops);
      // The text is optional, and without one the tile's box keeps its content. The index was
      // tested by InSet above, so it names an existing box.
      if (result.text12) form.Text12[i]->setText(Text(*result.text12));
      break;
    case quorv::viewer::CrownWidthClickResult::Kind::NotConverted:
      if (!result.message.empty()) form.Label10->setText(Text(result.message));
      break;
  }
}

}  // namespace quorv::ui::viewer
