#pragma once

namespace quorv::shell {
class Form1;
}

// The click modes that take over the measuring click while they are switched on. Positions are
// tile pixels, button and shift the program's codes.
namespace quorv::ui::viewer {

void MeasureTieAndCpClick(shell::Form1& form, int i, int button, int shift, double x, double y);
void DrawPolygonClick(shell::Form1& form, int i, int button, int shift, double x, double y);
void MeasureCrownWidthClick(shell::Form1& form, int i, int button, int shift, double x, double y);

}  // namespace quorv::ui::viewer
