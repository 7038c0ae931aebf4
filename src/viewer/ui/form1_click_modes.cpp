// The click modes: tie and control points, polygons and crown widths.
#include "shell/form1.h"

namespace quorv::shell {

void Form1::MeasureTieAndCpClick(int, int, int, double, double) {}

void Form1::DrawPolygonClick(int, int, int, double, double) {}

void Form1::MeasureCrownWidthClick(int, int, int, double, double) {}

}  // namespace quorv::shell
