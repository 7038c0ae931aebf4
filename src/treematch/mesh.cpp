/*
 * Builds the grid of candidate points between two height surfaces and turns per-image correlations
 * into one score per point. Mesh points come out with z running fastest, then y, then x. For the
 * scores, StartScoreProduct must run for the first image, MultiplyScoreProduct for each later one,
 * and ScoreFromProduct last.
 */
#include "treematch/mesh.h"

#include <cmath>

#include "common/conversions.h"

namespace quorv::treematch {

namespace {

// Shared by both limit checks; its digits repeat kMaximumMeshPoints and must change with it.
const std::string kTooManyPoints = "The mesh would hold more than 5000000 points: choose a larger Mesh step";

}  // namespace

common::OrRefusal<std::vector<photogrammetry::XyzRecord>> BuildSearchMesh(
    const heightmodels::RasterHeightModels& models, const MeshRequest& request) {
  if (!models.RasterDemLoaded || !models.RasterChmLoaded) {
    return common::Refusal{"Load the raster DEM and the raster CHM first: the mesh lies between them"};
  }
  const double steps[] = {request.step_x, request.step_y, request.step_z};
  for (const double step : steps) {
    // The negated comparison catches a step that is not a number, the second test an infinite one.
    if (!(step >= kMinimumMeshStep) || !std::isfinite(step)) {
      return common::Refusal{"The Mesh step must be a number of at least 0.05 m"};
    }
  }
  if (!std::isfinite(request.width_x) || !std::isfinite(request.width_y)) {
    return common::Refusal{"The mesh width is not a number: check r"};
  }
  // Every grid position is visited even where its column is empty: bound them as the points.
  const double positions =
      (std::floor(request.width_x / request.step_x) + 1) * (std::floor(request.width_y / request.step_y) + 1);
  // A width of 15 with step 0.5 gives 31 x 31 = 961 positions. Counting in doubles cannot overflow
  // an integer.
  if (positions > static_cast<double>(kMaximumMeshPoints)) return common::Refusal{kTooManyPoints};

  const double c = std::cos(request.rotation);
  const double s = std::sin(request.rotation);
  std::vector<photogrammetry::XyzRecord> mesh;
  // The 0.001 absorbs the rounding of repeated addition, which could otherwise lose the far edge.
  for (double x = -request.width_x / 2; x <= request.width_x / 2 + 0.001; x += request.step_x) {
    for (double y = -request.width_y / 2; y <= request.width_y / 2 + 0.001; y += request.step_y) {
      const double X = x * c - y * s + request.Xc;
      const double Y = y * c + x * s + request.Yc;
      const double D = heightmodels::GetRasterDemZ(models, X, Y);
      const double C = heightmodels::GetRasterChmZ(models, X, Y);
      const double top = D + request.fHDOM * (C - D);
      const double bottom = D + request.Hlow * (top - D);
      // With D 100, C 120, fHDOM 1.15 and Hlow 0.6, top is 123 and bottom 113.8, so step 0.5 gives
      // 19 heights up to 122.8. Heights that are not numbers give none.
      for (double z = bottom; z <= top; z += request.step_z) {
        if (mesh.size() == kMaximumMeshPoints) return common::Refusal{kTooManyPoints};
        mesh.push_back({X, Y, z});
      }
    }
  }
  if (mesh.empty()) return common::Refusal{"No mesh points"};
  mesh.shrink_to_fit();
  return mesh;
}

double MeshWidth(double patch_extent) { return common::RoundHalfEven(0.65 * patch_extent); }

void StartScoreProduct(std::span<const float> rho, std::span<float> product) {
  // Adding 1 moves rho from -1 .. 1 to 0 .. 2, so negative correlations cannot flip the product's
  // sign.
  for (std::size_t k = 0; k < rho.size() && k < product.size(); ++k) product[k] = rho[k] + 1.0f;
}

void MultiplyScoreProduct(std::span<const float> rho, std::span<float> product) {
  for (std::size_t k = 0; k < rho.size() && k < product.size(); ++k)
    product[k] = product[k] * (rho[k] + 1.0f);
}

float ScoreFromProduct(float product, int images) {
  // Two images with rho 0.5 give 1.5 x 1.5 = 2.25 and a score of 1.5. `images` must be at least 1.
  return static_cast<float>(std::pow(static_cast<double>(product), 1.0 / images));
}

int MarkedScoreEntry(double score) {
  double v = 255.0 * (score - 1.2) / (2.0 - 1.2);
  // Also catches a score that is not a number, which ends in entry 1. At the other end, a score of
  // 2 gives 255, is set to 253 and lands in entry 63.
  if (!(v >= 4)) v = 4;
  if (v > 254) v = 253;
  return static_cast<int>(common::RoundHalfEven(v / 4));
}

}  // namespace quorv::treematch
