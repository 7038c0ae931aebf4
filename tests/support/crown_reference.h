#pragma once

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <optional>

#include "laser/crown_model.h"

namespace quorv::test {

// The crown fit's solve without the hand-over: the same system (laser::BuildCrownLsSystem), its
// normal equations A'A x = A'l summed and solved in process by Eigen's Cholesky. With
// `hand_over_decimals` each correction is rounded to the 8 decimals the library's correction
// file carries, so the iterations follow the file hand-over's exactly.
class InProcessCrownSolver : public laser::CrownSolver {
 public:
  explicit InProcessCrownSolver(bool hand_over_decimals = false) : hand_over_decimals_(hand_over_decimals) {}

  std::optional<laser::CrownCorrections> Solve(const laser::CrownModelRecord& tree,
                                               laser::CrownObservations& observations, double& Rmse,
                                               double& MaxDepth) override {
    ++solves_;
    Rmse = laser::BuildCrownLsSystem(tree, observations, MaxDepth);
    Eigen::Matrix3d normal = Eigen::Matrix3d::Zero();
    Eigen::Vector3d right = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < observations.Residual.size(); ++i) {
      const Eigen::Vector3d row(observations.Design[i][0], observations.Design[i][1],
                                observations.Design[i][2]);
      normal += row * row.transpose();
      right += row * observations.Residual[i];
    }
    const Eigen::LLT<Eigen::Matrix3d> llt(normal);
    if (llt.info() != Eigen::Success) return std::nullopt;
    Eigen::Vector3d x = llt.solve(right);
    if (!x.allFinite()) return std::nullopt;
    if (hand_over_decimals_) {
      for (Eigen::Index k = 0; k < 3; ++k) x[k] = std::round(x[k] * 1e8) / 1e8;
    }
    return laser::CrownCorrections{x[0], x[1], x[2]};
  }

  std::int64_t Solves() const { return solves_; }

 private:
  bool hand_over_decimals_ = false;
  std::int64_t solves_ = 0;
};

}  // namespace quorv::test
