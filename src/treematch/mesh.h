#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/refusal.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/records.h"

// The 3D search mesh of tree-top candidates and the scores of its points.
namespace quorv::treematch {

// The least mesh step and the most points a mesh may hold.
inline constexpr double kMinimumMeshStep = 0.05;
inline constexpr std::size_t kMaximumMeshPoints = 5'000'000;

// The grid of BuildSearchMesh: a square of `width` metres (x and y) around (Xc, Yc), turned by
// `rotation` radians, every `step` metres in x, y and z.
struct MeshRequest {
  double Xc = 0.0, Yc = 0.0;
  double width_x = 0.0, width_y = 0.0;
  double fHDOM = 0.0;  // the top surface as a fraction of the canopy above the ground
  double Hlow = 0.0;   // the bottom as a fraction of the column up to the top
  double step_x = 0.0, step_y = 0.0, step_z = 0.0;
  double rotation = 0.0;
};

// The mesh: for x from -width_x / 2 by repeated addition of the step while at most
// width_x / 2 + 0.001, and inside it y likewise, the ground position X = x cos - y sin + Xc,
// Y = y cos + x sin + Yc gets the heights z from bottom = D + Hlow (top - D) by repeated
// addition of the step while z <= top, top = D + fHDOM (C - D), with D and C the raster DEM
// and CHM under it. Refused with a message for a step below kMinimumMeshStep (or not a number),
// beyond kMaximumMeshPoints points, or without any point ("No mesh points").
common::OrRefusal<std::vector<photogrammetry::XyzRecord>> BuildSearchMesh(
    const heightmodels::RasterHeightModels& models, const MeshRequest& request);

// The side of the mesh square, nearest(0.65 PatchExtent).
double MeshWidth(double patch_extent);

// ---------------------------------------------------------------------------------------------
// Scores.

// The product of (rho + 1) over the images, held in single precision after each product, the
// way the scores are formed image by image: the first image starts it, each later one
// multiplies in. `product` and `rho` are as long as each other.
void StartScoreProduct(std::span<const float> rho, std::span<float> product);
void MultiplyScoreProduct(std::span<const float> rho, std::span<float> product);

// The score of a point from its product over `images` images: the images-th root, taken in
// double precision and stored as a Single.
float ScoreFromProduct(float product, int images);

// The least score a point needs to be marked in the views.
inline constexpr double kMarkedScore = 1.2;

// The ramp entry (1 .. 64) a score above kMarkedScore is marked in: v = 255 (S - 1.2) / 0.8,
// raised to 4 below 4 and set to 253 above 254, then nearest(v / 4).
int MarkedScoreEntry(double score);

}  // namespace quorv::treematch
