// The measuring click of the tiles, the hover read-out and the epipolar line.
#include "shell/form1.h"

namespace quorv::shell {

void Form1::Picture1_MouseDown(int, int, int, double, double) {}

void Form1::Picture1_MouseMove(int, int, int, double, double) {}

void Form1::DrawEpipolarLine() {}

}  // namespace quorv::shell
