#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "laser/crown_fit.h"
#include "laser/crown_model.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "support/vertical_camera.h"

// Echoes of synthetic trees for the crown tests, made in code: crowns on a known envelope above
// flat ground.
namespace quorv::laser::fixtures {

inline constexpr double kGround = 100.0;

// A tree of height L at (x, y) whose crown is the envelope r(d) = a L sin(4d/L)^b + c.
struct SyntheticTree {
  double x = 0.0;
  double y = 0.0;
  double L = 20.0;
  double a = 0.08;
  double b = 0.8;
  double c = 0.3;
  double Radius(double d) const { return a * L * std::pow(std::sin(4.0 * d / L), b) + c; }
};

// Echoes of a run on flat ground at kGround: the points with their DemZ.
struct EchoSet {
  std::vector<CrownPointRecord> points;
  void Add(double x, double y, double height_above_ground) {
    points.push_back({4, x, y, static_cast<float>(kGround + height_above_ground)});
  }
  // The top and `count` echoes on the envelope at depths step, 2 step, ... turning by the golden
  // angle, so they spread round the axis.
  void AddTree(const SyntheticTree& tree, int count, double step) {
    Add(tree.x, tree.y, tree.L);
    for (int k = 1; k <= count; ++k) {
      const double d = step * k;
      const double r = tree.Radius(d);
      const double angle = 2.399963 * k;
      Add(tree.x + r * std::cos(angle), tree.y + r * std::sin(angle), tree.L - d);
    }
  }
  // A run over the echoes with the start values and species given.
  CrownFitRun Run(const CrownStartTable& start, std::uint8_t species) const {
    CrownFitRun run;
    run.CrownPoints = points;
    run.DemZ.assign(points.size(), static_cast<float>(kGround));
    run.Start = start;
    run.RunSpecies = species;
    OrderCrownPoints(run);
    return run;
  }
};

// The same start values for every species.
inline CrownStartTable UniformStart(double a, double b, double c) {
  CrownStartTable table;
  table.StartA.fill(a);
  table.StartB.fill(b);
  table.StartC.fill(c);
  return table;
}

// A solver that builds the system and never corrects: the fit keeps its start values.
class KeepStartSolver : public CrownSolver {
 public:
  std::optional<CrownCorrections> Solve(const CrownModelRecord& tree, CrownObservations& observations,
                                        double& Rmse, double& MaxDepth) override {
    Rmse = BuildCrownLsSystem(tree, observations, MaxDepth);
    return CrownCorrections{};
  }
};

// Views over the scene: `count` vertical cameras 1000 m above the ground at (0, 0), shown at zoom
// 1 from the image's first column and row.
struct Views {
  photogrammetry::ImageSet images;
  std::vector<overlay::TileRecord> tiles;
  explicit Views(int count) : tiles(9) {
    for (int i = 0; i < count; ++i) {
      images.ImageRecords[static_cast<std::size_t>(i)] =
          quorv::test::VerticalCamera(i + 1, 0.0, 0.0, kGround + 1000.0);
      photogrammetry::ComputeRotationMatrix(images, i);
    }
    images.ImageCount = static_cast<std::int16_t>(count);
  }
  CrownViews crown_views() const { return {images, tiles}; }
};

}  // namespace quorv::laser::fixtures
