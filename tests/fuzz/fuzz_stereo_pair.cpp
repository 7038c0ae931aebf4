// The stereo pair file as the stereo window opens it. Invariants: a file that is refused leaves
// the window's state exactly as it was (the open pair, the cursor, the canvas); one that is
// taken is a checked pair whose start point projects into both images, and every mapping of the
// window then answers without failing.

#include <cmath>
#include <cstdint>
#include <string>

#include "../products/stereo_fixtures.h"
#include "fuzz_support.h"
#include "products/state.h"
#include "products/stereo_window.h"

namespace {

using namespace quorv;

// A state with the level pair open before the file is read, so a failed read has something to
// keep.
products::Stereo OpenState() {
  products::Stereo stereo;
  stereo.PairOpen = true;
  stereo.pair = products::fixture::LevelPair("c:\\data\\r.raw", "c:\\data\\r.raw");
  stereo.StereoCursorXYZ = stereo.StereoViewCentreXYZ = stereo.pair.PairStartXYZ;
  stereo.StereoCursorXYZ.Z = 2.5;
  stereo.AnaglyphCanvasWidth = 32;
  stereo.AnaglyphCanvasHeight = 16;
  stereo.view = *products::ProjectCursorToPair(stereo);
  return stereo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = fuzz::WriteProgramFile("c:\\data\\pair.txt", content);
  const products::Stereo before = OpenState();
  products::Stereo stereo = before;
  const std::optional<common::Refusal> refusal = products::OpenStereoPair(stereo, file, 1098, 804);
  if (refusal) {
    QUORV_FUZZ_CHECK(stereo == before, "a refused pair file changes nothing");
    QUORV_FUZZ_CHECK(!refusal->reason.empty(), "a refusal says why");
    return 0;
  }
  const products::StereoPair& pair = stereo.pair;
  QUORV_FUZZ_CHECK(stereo.PairOpen && pair.NormalPixelSize > 0.0 && pair.NormalWidth >= 1 &&
                       pair.NormalWidth <= 32767 && pair.NormalHeight >= 1 && pair.NormalHeight <= 32767,
                   "a pair taken is checked");
  QUORV_FUZZ_CHECK(stereo.AnaglyphCanvasWidth >= 4 && stereo.AnaglyphCanvasWidth % 4 == 0 &&
                       stereo.AnaglyphCanvasWidth <= pair.NormalWidth + 3 &&
                       stereo.AnaglyphCanvasHeight >= 2 &&
                       stereo.AnaglyphCanvasHeight <= products::kMaxCanvasHeight,
                   "the canvas is one the composition takes");
  QUORV_FUZZ_CHECK(products::ProjectCursorToPair(stereo).has_value(), "the start point projects");
  const std::int32_t hx = stereo.view.window.HalfCanvasWidth, hy = stereo.view.window.HalfCanvasHeight;
  if (const auto ground = products::CanvasPixelToGround(stereo, hx - 1, hy - 1)) {
    QUORV_FUZZ_CHECK(std::isfinite(ground->X) && std::isfinite(ground->Y),
                     "the mouse maps to a finite point");
  }
  (void)products::ProjectPointToCanvas(stereo, {pair.PairStartXYZ.X + 1.0, pair.PairStartXYZ.Y, 0.0});
  return 0;
}
