// The camera table of the image search. Invariants: a table reads whole or is refused with
// InputError; its records are numbered 1, 2, ...; the frame tests and the ring never fail on
// what was read.

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "fuzz_support.h"
#include "photogrammetry/camera_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  try {
    const auto cameras = photogrammetry::ParseCameraDataFile(
        std::string(reinterpret_cast<const char*>(data), size), "cam.csv");
    for (std::size_t k = 0; k < cameras.size(); ++k) {
      QUORV_FUZZ_CHECK(cameras[k].Record == static_cast<int>(k) + 1, "records are numbered in order");
      const photogrammetry::XyzRecord point{cameras[k].X0 + 10, cameras[k].Y0, cameras[k].Z0 - 100};
      (void)photogrammetry::AerialCameraSees(cameras[k], point);
      (void)photogrammetry::TerrestrialCameraSeesRing(cameras[k], point);
      if (photogrammetry::CameraNamesUsable(cameras[k])) {
        const std::string name = photogrammetry::PointHeaderFileName(cameras[k]);
        QUORV_FUZZ_CHECK(name.find_first_of("/\\\\:") == std::string::npos,
                         "a usable name stays in its folder");
      }
    }
  } catch (const common::InputError&) {
  }
  return 0;
}
