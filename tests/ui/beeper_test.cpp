#include "ui/shell/beeper.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

namespace quorv::shell {
namespace {

// Beeps are queued and played by the audio device on its own: asking for one returns at
// once, however long the tone, and the silent ones (0 or less) are taken as well. Where the
// machine has no audio output this is all silent.
TEST(BeeperTest, AskingForTonesNeverWaitsForThem) {
  QElapsedTimer timer;
  timer.start();
  {
    Beeper beeper;
    beeper.Beep(1000, 2'000'000'000);  // about 23 days
    beeper.Beep(600, 200);             // queued behind it
    beeper.Beep(0, 200);
    beeper.Beep(1000, 0);
    beeper.Beep(-1, -1);
    beeper.Beep(440, 100);
  }
  EXPECT_LT(timer.elapsed(), 3000);
}

}  // namespace
}  // namespace quorv::shell
