#include "scene/laser_strip.h"

#include <array>

#include "kernels/strip_tiling.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

std::array<double, 3> Triple(const Vec3& v) { return {v.x, v.y, v.z}; }

// Inverse of the 2 x 2 matrix (a b; c d) applied to (x, y).
void SolveTwo(double a, double b, double c, double d, double& x, double& y) {
  const double det = a * d - b * c;
  const double u = (d * x - b * y) / det;
  const double v = (a * y - c * x) / det;
  x = u;
  y = v;
}

}  // namespace

std::vector<StripPulseTruth> StripPulses(const Terrain& terrain, const Forest& forest, double centre_x,
                                         double centre_y, double half_x, double half_y, double spacing) {
  std::vector<StripPulseTruth> pulses;
  const int columns = static_cast<int>(2.0 * half_x / spacing);
  const int rows = static_cast<int>(2.0 * half_y / spacing);
  const double top = forest.TopZ() + 10.0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Half a step in from the edges, so no pulse falls on a tile edge.
      const double x = centre_x - half_x + (column + 0.5) * spacing;
      const double y = centre_y - half_y + (row + 0.5) * spacing;
      const Vec3 ground{x, y, terrain.Height(x, y)};
      const Vec3 origin{x, y, top};
      StripPulseTruth pulse{ground, std::nullopt};
      if (const auto hit = forest.FirstHit(origin, {0.0, 0.0, -1.0}, 0.0, top - ground.z)) {
        pulse.first = {x, y, top - hit->t};
        pulse.last = ground;
      }
      pulses.push_back(pulse);
    }
  }
  return pulses;
}

Vec3 ToStripFrame(const Vec3& map) {
  // The tiling takes (x, y) to a = A1 (x, y) + t1, then to A2 a + t2; undone step by step.
  double a = map.x + 521029.6315;
  double b = map.y + 148875.5398;
  SolveTwo(0.998685712, -0.04613085453, 0.04614063371, 0.9986922807, a, b);
  double x = a - 2999916.234;
  double y = b - 116.5155;
  SolveTwo(1.000404696, 7.547778794e-6, -6.294037e-6, 1.000402868, x, y);
  return {x, y, map.z + 18.67};
}

std::vector<std::uint8_t> StripBytes(const std::vector<StripPulseTruth>& pulses) {
  // The first echo in the first slot, the last (when the pulse hit a tree) in the second.
  std::vector<numlib::StripPulse> strip(pulses.size());
  for (std::size_t k = 0; k < pulses.size(); ++k) {
    strip[k].echoes[0] = Triple(ToStripFrame(pulses[k].first));
    if (pulses[k].last) strip[k].echoes[1] = Triple(ToStripFrame(*pulses[k].last));
    strip[k].fifth = Triple(ToStripFrame(pulses[k].last.value_or(pulses[k].first)));
  }
  return numlib::EncodeStrip(strip);
}

void WriteLaserStripScene(const SceneWorld& world, SceneTruth& truth) {
  // Over the forest around the scene centre, across several 100 m tiles.
  const bool small = world.options.small;
  const double half_x = small ? 55.0 : 150.0;
  const double half_y = small ? 25.0 : 150.0;
  truth.strip_pulses =
      StripPulses(*world.terrain, *world.forest, kCentreX, kCentreY, half_x, half_y, small ? 2.5 : 1.5);
  truth.strip_file = truth.scene_folder / "strip.bin";
  WriteBytes(truth.strip_file, StripBytes(truth.strip_pulses), truth.files_written);
}

}  // namespace quorv::scene
