#include <string>
#include <vector>

#include "common/paths.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;
using photogrammetry::ImageRecord;

// The images' headers and raw crops in the scene folder, each rendered from its header.
void WriteImages(const SceneWorld& world, SceneTruth& truth) {
  const World seen = world.Seen();
  for (const Camera& camera : world.cameras) {
    const fs::path header = truth.scene_folder / (camera.name + ".hdr");
    WriteText(header, HeaderLines(camera.record), truth.files_written);
    truth.header_files.push_back(header);
    truth.header_program_paths.push_back("c:\\data\\scene\\" + camera.name + ".hdr");

    WriteBytes(truth.scene_folder / (camera.name + ".raw"), Render(seen, camera), truth.files_written);
  }
}

// truth.txt: the markers, every tree top and last the pond's centre.
void WriteTruth(SceneTruth& truth) {
  std::vector<TruthPoint> pond_line{truth.pond};
  std::vector<std::string> lines{
      "X,Y,Z,Kind(1=ground marker 2=tree top 3=pond centre),Species(1=pine 2=spruce 3=birch "
      "0=none),TreeHeight,CrownRadius,CrownA,CrownB,CrownC,CrownLength"};
  for (const auto* list : {&truth.ground_points, &truth.tree_tops, &pond_line}) {
    for (const TruthPoint& p : *list) {
      lines.push_back(Number(p.X) + "," + Number(p.Y) + "," + Number(p.Z) + "," +
                      std::to_string(static_cast<int>(p.kind)) + "," + std::to_string(p.species) + "," +
                      Number(p.tree_height) + "," + Number(p.crown_radius) + "," + Number(p.crown_a) + "," +
                      Number(p.crown_b) + "," + Number(p.crown_c) + "," + Number(p.crown_length));
    }
  }
  truth.truth_file = truth.scene_folder / "truth.txt";
  WriteText(truth.truth_file, lines, truth.files_written);
}

// One point header per marker, each naming one of the images in turn.
void WriteMarkerHeaders(const SceneWorld& world, SceneTruth& truth) {
  const fs::path point_folder = common::MapPath("c:\\data\\scene\\markers", world.root);
  const std::vector<Camera>& cameras = world.cameras;
  for (std::size_t k = 0; k < truth.ground_points.size(); ++k) {
    const TruthPoint& p = truth.ground_points[k];
    const std::size_t image = k % cameras.size();
    const fs::path file = point_folder / ("marker" + std::to_string(k + 1) + ".txt");
    WriteText(file,
              {std::to_string(cameras[image].record.ImageId) + "," + truth.header_program_paths[image] + "," +
               Number(p.X) + "," + Number(p.Y) + "," + Number(p.Z)},
              truth.files_written);
    truth.point_header_files.push_back(file);
  }
}

// A solution point file on the top of the solution tree (the tree templates are captured there),
// the plot centre of the tree-top chain, and a plot location file on the first ground marker.
void WriteSolutionPoints(const SceneWorld& world, SceneTruth& truth) {
  const TruthPoint& chosen = truth.tree_tops.at(world.solution_tree);
  truth.solution_point = chosen;
  truth.solution_point_id = 1;
  truth.solution_point_file = truth.scene_folder / "solution.txt";
  WriteText(truth.solution_point_file,
            {std::to_string(truth.solution_point_id) + "," + Number(chosen.X) + "," + Number(chosen.Y) + "," +
             Number(chosen.Z)},
            truth.files_written);
  // The plot centre of the tree-top chain: the scene centre on the ground, as a solution point.
  truth.plot_centre = {kCentreX, kCentreY, world.terrain->Height(kCentreX, kCentreY)};
  truth.plot_centre_file = truth.scene_folder / "plotcentre.txt";
  WriteText(truth.plot_centre_file,
            {"2," + Number(truth.plot_centre.X) + "," + Number(truth.plot_centre.Y) + "," +
             Number(truth.plot_centre.Z)},
            truth.files_written);
  truth.plot_number = 1;
  truth.plot_x = truth.ground_points.at(0).X;
  truth.plot_y = truth.ground_points.at(0).Y;
  truth.plot_height = 1.3;
  truth.plot_location_file = truth.scene_folder / "plot.txt";
  WriteText(truth.plot_location_file,
            {std::to_string(truth.plot_number) + "," + Number(truth.plot_x) + "," + Number(truth.plot_y) +
             ",0,0,0," + Number(truth.plot_height) + ",0"},
            truth.files_written);
}

// The aerial camera table: the six cameras, one far away and one looking up.
void WriteCameraTable(const fs::path& root, const std::vector<Camera>& cameras, SceneTruth& truth) {
  std::vector<std::string> table;
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    table.push_back(CameraTableLine(cameras[k].record.ImageId, cameras[k].record, cameras[k].name,
                                    truth.header_program_paths[k]));
  }
  ImageRecord far = cameras[0].record;
  far.X0 += 20000.0;
  table.push_back(CameraTableLine(9001, far, "far", truth.header_program_paths[0]));
  ImageRecord up = cameras[0].record;
  up.Omega = 3.14159265358979;
  table.push_back(CameraTableLine(9002, up, "up", truth.header_program_paths[0]));
  truth.camera_table_file = common::MapPath("c:\\data\\cam_data_j.csv", root);
  WriteText(truth.camera_table_file, table, truth.files_written);
}

}  // namespace

void WriteImageScene(const SceneWorld& world, SceneTruth& truth) {
  WriteImages(world, truth);
  WriteTruth(truth);
  WriteMarkerHeaders(world, truth);
  WriteSolutionPoints(world, truth);
  WriteCameraTable(world.root, world.cameras, truth);
}

}  // namespace quorv::scene
