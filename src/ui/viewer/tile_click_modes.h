#pragma once

// The click modes that take over the measuring click while they are switched on. Positions are
// tile pixels, button and shift the program's codes.
namespace quorv::shell {

class Form1;

void MeasureTieAndCpClick(Form1& form, int i, int button, int shift, double x, double y);
void DrawPolygonClick(Form1& form, int i, int button, int shift, double x, double y);
void MeasureCrownWidthClick(Form1& form, int i, int button, int shift, double x, double y);

}  // namespace quorv::shell
