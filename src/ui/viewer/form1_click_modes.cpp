// The click modes: tie and control points, polygons and crown widths.
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"
#include "viewer/click_modes.h"

namespace quorv::shell {
namespace {

bool InSet(const session::Session& s, int i) {
  return i >= 0 && i < std::min<int>(s.images.ImageCount, kMaxViews);
}

// What every mode input holds of the clicked tile: its index, the position and the records.
template <typename Input>
Input TileClickInput(const session::Session& s, int i, double x, double y) {
  const auto slot = static_cast<std::size_t>(i);
  Input input;
  input.tile = i;
  input.x = x;
  input.y = y;
  input.tile_record = &s.view.TileRecords[slot];
  input.image = &s.images.ImageRecords[slot];
  input.rotation = &s.images.RotationMatrices[slot];
  return input;
}

}  // namespace

void Form1::MeasureTieAndCpClick(int i, int, int, double x, double y) {
  const session::Session& s = session_;
  const viewer::TiePointClickResult result = viewer::TiePointClick(
      viewer::kImageObservationFile, i, x, y,
      [this] { return ui_.Input(viewer::kPointIdPrompt, common::kDefaultTitle, ""); }, s.images,
      std::span(s.view.TileRecords));
  switch (result.kind) {
    case viewer::TiePointClickResult::Kind::Recorded:
      DrawOnTiles(result.ops);
      if (!result.message.empty()) Label10->setText(Text(result.message));
      break;
    case viewer::TiePointClickResult::Kind::Refused:
    case viewer::TiePointClickResult::Kind::WriteFailed:
      ui_.Message(result.message);
      break;
    case viewer::TiePointClickResult::Kind::Abandoned:
    case viewer::TiePointClickResult::Kind::NotConverted:
      break;
  }
}

void Form1::DrawPolygonClick(int i, int button, int shift, double x, double y) {
  session::Session& s = session_;
  if (!InSet(s, i)) return;
  auto input = TileClickInput<viewer::PolygonClickInput>(s, i, x, y);
  input.button = button;
  input.shift = shift;
  input.draw_xyz = ItemChecked("Draw_XYZ_Polygon");
  input.solution_z = s.solution.SolutionXYZ.Z;
  const viewer::PolygonClickResult result =
      viewer::PolygonClick(s.modes.polygon, input, viewer::PolygonFiles{});
  switch (result.kind) {
    case viewer::PolygonClickResult::Kind::Added:
    case viewer::PolygonClickResult::Kind::Closed:
      DrawOnTiles(result.ops);
      if (!result.status.empty()) Label10->setText(Text(result.status));
      break;
    case viewer::PolygonClickResult::Kind::Refused:
      Label10->setText(Text(result.status));
      break;
    case viewer::PolygonClickResult::Kind::Failed:
      ui_.Message(result.status);
      break;
    case viewer::PolygonClickResult::Kind::Started:
    case viewer::PolygonClickResult::Kind::Ignored:
      break;
  }
}

void Form1::MeasureCrownWidthClick(int i, int, int shift, double x, double y) {
  session::Session& s = session_;
  if (!InSet(s, i)) return;
  auto input = TileClickInput<viewer::CrownWidthClickInput>(s, i, x, y);
  input.shift = shift;
  input.solution = s.solution.SolutionXYZ;
  input.solution_valid = s.solution.SolutionValid;
  const viewer::CrownWidthClickResult result =
      viewer::CrownWidthClick(s.modes.crown_width, s.modes.crown_widths, input, calc_);
  switch (result.kind) {
    case viewer::CrownWidthClickResult::Kind::Refused:
      ui_.Message(result.message);
      break;
    case viewer::CrownWidthClickResult::Kind::FirstPoint:
      DrawOnTiles(result.ops);
      break;
    case viewer::CrownWidthClickResult::Kind::Measured:
      DrawOnTiles(result.ops);
      if (result.text12) Text12[i]->setText(Text(*result.text12));
      break;
    case viewer::CrownWidthClickResult::Kind::NotConverted:
      if (!result.message.empty()) Label10->setText(Text(result.message));
      break;
  }
}

}  // namespace quorv::shell
