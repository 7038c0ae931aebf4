/*
 * Writes a colour ramp and one field plot in several forms: plot text, binary tree records, a
 * measured-tree list and the plot's square border. Forest trees near the scene centre are selected
 * and numbered, then turned from map to local coordinates; that one list feeds both the plot text
 * and the binary records, so the two agree in order and numbering. The paths go into the scene's
 * truth as the files are written, and a failed binary write ends the run with SceneError.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/paths.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"
#include "viewer/click_modes.h"
#include "viewer/field_plot.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;

// The field plot: every tree within the reach of the plot about the scene centre, in a local
// system turned by 30 degrees; the ground heights carry a few centimetres of noise, the
// heights are measured from them, so base plus height is the true top.
void WriteFieldPlot(const fs::path& root, const Forest& forest, const Terrain& terrain, SceneTruth& truth) {
  viewer::PlotTransform transform;
  transform.angle = 30.0 * viewer::kDegreesToRadians;
  transform.X1 = kCentreX;
  transform.Y1 = kCentreY;
  transform.Z1 = terrain.Height(kCentreX, kCentreY);
  transform.X2 = 0.5;
  transform.Y2 = -0.25;
  transform.Z2 = 0.1;
  const double c = std::cos(transform.angle);
  const double s = std::sin(transform.angle);
  const auto local = [&](double X, double Y, double Zbase, double h, std::int32_t number,
                         std::int32_t species, std::int32_t code) {
    // Both offsets are taken off in map axes before the turn, so the scene centre is not the local
    // origin: there dx = -0.5 and dy = 0.25, which gives about (-0.308, 0.467).
    const double dx = X - transform.X1 - transform.X2;
    const double dy = Y - transform.Y1 - transform.Y2;
    return viewer::FieldPlotTree{dx * c + dy * s,
                                 -dx * s + dy * c,
                                 Zbase - transform.Z1 - transform.Z2,
                                 10.0 + 14.0 * h,
                                 h,
                                 number,
                                 species,
                                 code};
  };
  std::vector<viewer::FieldPlotTree> trees;
  std::vector<std::string> measured;
  for (const Tree& tree : forest.Trees()) {
    if (std::hypot(tree.x - kCentreX, tree.y - kCentreY) > kFieldPlotReach * kFieldPlotRadius) continue;
    // Numbers count the trees kept, starting at 1, not their places in the forest.
    const auto number = static_cast<std::int32_t>(trees.size() + 1);
    // The noise depends on the number alone and stays within 0.04 either way, so the same trees
    // give the same file.
    const double noise = 0.04 * std::sin(12.9898 * number + 78.233);
    const double base = tree.ground_z + noise;
    // Height is top minus noisy base: with ground 150.00, noise 0.03 and top 170.00, the base is
    // 150.03 and the height 19.97.
    trees.push_back(
        local(tree.x, tree.y, base, tree.TopZ() - base, number, static_cast<std::int32_t>(tree.species), 0));
    // This list takes the tree's own height, not the one measured from the noisy base. The two
    // trees added after the loop do not enter it.
    measured.push_back(Number(tree.x) + "," + Number(tree.y) + ",0,0," + Number(tree.height) + ",0," +
                       (number == 1 ? "0" : "1"));
  }
  // A sapling near the centre and a tree kept out of the plot.
  const double sx = kCentreX + 3.0;
  const double sy = kCentreY - 2.0;
  const auto next = static_cast<std::int32_t>(trees.size() + 1);
  trees.push_back(local(sx, sy, terrain.Height(sx, sy), 1.2, next, 2, 0));
  trees.push_back(local(sx - 6.0, sy, terrain.Height(sx - 6.0, sy), 15.0, next + 1, 1, -1));

  // The angle is written in degrees here, while the transform holds it in radians.
  std::vector<std::string> lines{Number(30.0) + "," + Number(transform.X1) + "," + Number(transform.Y1) +
                                 "," + Number(transform.Z1) + "," + Number(transform.X2) + "," +
                                 Number(transform.Y2) + "," + Number(transform.Z2)};
  viewer::BinaryTreeData binary;
  binary.transform = transform;
  for (const viewer::FieldPlotTree& t : trees) {
    lines.push_back(Number(t.x) + "," + Number(t.y) + "," + Number(t.z) + "," + Number(t.d) + "," +
                    Number(t.h) + "," + std::to_string(t.c1) + "," + std::to_string(t.c2) + "," +
                    std::to_string(t.c3));
    // The map position is recovered from the local one to find the terrain height beneath the
    // tree, which is free of the noise in its base.
    const viewer::MapTree map = viewer::PlotToMap(transform, t);
    binary.records.push_back(viewer::MakeFieldTreeRecord(transform, t, terrain.Height(map.X, map.Y)));
  }
  truth.field_plot_file = common::MapPath("c:\\data\\scene\\fieldplot.txt", root);
  WriteText(truth.field_plot_file, lines, truth.files_written);
  const fs::path binary_file = common::MapPath("c:\\data\\scene\\fieldplot.bin", root);
  if (!viewer::WriteBinaryTreeFile(binary_file, binary))
    throw SceneError("cannot write " + binary_file.string());
  // Recorded by hand, and only once the write has succeeded, because this writer is not given the
  // list.
  truth.files_written.push_back(binary_file);
  truth.measured_tree_file = common::MapPath("c:\\data\\scene\\measured_trees.txt", root);
  WriteText(truth.measured_tree_file, measured, truth.files_written);
  const double r = kFieldPlotRadius;
  // The first corner is repeated at the end so that side k runs from corner k to k + 1 without
  // wrapping; the fourth side closes the square.
  const double corners[5][2] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}, {-r, -r}};
  std::vector<std::string> border;
  for (int k = 0; k < 4; ++k) {
    border.push_back(std::to_string(k + 1) + "," + Number(kCentreX + corners[k][0]) + "," +
                     Number(kCentreY + corners[k][1]) + "," + Number(kCentreX + corners[k + 1][0]) + "," +
                     Number(kCentreY + corners[k + 1][1]));
  }
  truth.plot_border_file = common::MapPath("c:\\data\\scene\\plot_border.txt", root);
  WriteText(truth.plot_border_file, border, truth.files_written);
}

}  // namespace

void WriteViewerScene(const SceneWorld& world, SceneTruth& truth) {
  truth.colour_ramp_file = common::MapPath("c:\\data\\JetColorMAP.csv", world.root);
  WriteText(truth.colour_ramp_file, JetRampLines(), truth.files_written);
  WriteFieldPlot(world.root, *world.forest, *world.terrain, truth);
}

}  // namespace quorv::scene
