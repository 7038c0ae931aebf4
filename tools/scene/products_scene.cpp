#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "common/paths.h"
#include "scene/close_range.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;

constexpr double kMapPixel = 2.0;
constexpr int kMapColumns = 600;
constexpr int kMapRows = 500;

// The map: the terrain lit by the scene's sun in green and brown, 2 m a pixel, north up, with the
// pixel under each ground marker white.
void WriteMap(const SceneWorld& world, SceneTruth& truth) {
  const double east = kSceneCentreX - kMapColumns * kMapPixel / 2.0;
  const double north = kSceneCentreY - kMapRows * kMapPixel / 2.0;
  std::vector<std::uint8_t> raster(static_cast<std::size_t>(kMapColumns * kMapRows) * 3);
  for (int r = 0; r < kMapRows; ++r) {
    for (int c = 0; c < kMapColumns; ++c) {
      const double x = east + (c + 0.5) * kMapPixel;
      const double y = north + (kMapRows - r - 0.5) * kMapPixel;
      const double lit = std::clamp(Dot(world.terrain->Normal(x, y), world.sun), 0.0, 1.0);
      const double height = std::clamp((world.terrain->Height(x, y) - 140.0) / 20.0, 0.0, 1.0);
      std::uint8_t* pixel =
          raster.data() + (static_cast<std::size_t>(r) * kMapColumns + static_cast<std::size_t>(c)) * 3;
      pixel[0] = static_cast<std::uint8_t>(std::lround(40.0 + 120.0 * lit * height));
      pixel[1] = static_cast<std::uint8_t>(std::lround(60.0 + 150.0 * lit));
      pixel[2] = static_cast<std::uint8_t>(std::lround(30.0 + 40.0 * lit));
    }
  }
  for (const TruthPoint& marker : truth.ground_points) {
    const auto c = static_cast<std::size_t>(std::floor((marker.X - east) / kMapPixel));
    const auto r =
        static_cast<std::size_t>(kMapRows - 1 - static_cast<int>(std::floor((marker.Y - north) / kMapPixel)));
    std::fill_n(raster.data() + (r * kMapColumns + c) * 3, 3, std::uint8_t{255});
  }
  WriteBytes(truth.scene_folder / "map.raw", raster, truth.files_written);
  truth.map_header = truth.scene_folder / "map.hdr";
  WriteText(
      truth.map_header,
      {"\"c:\\data\\scene\\map.raw\"," + Number(east) + "," + Number(north) + "," + Number(kMapPixel) + "," +
       Number(kMapPixel) + "," + std::to_string(kMapColumns) + "," + std::to_string(kMapRows) + ",0"},
      truth.files_written);
}

// The close-range site: a square beyond the stem as the first camera of the table sees it, 2.8 m
// past the stem on the camera's line of sight, inside its frame block by block.
void DescribeCloseRangeSite(const SceneWorld& world, SceneTruth& truth) {
  const Tree& tree = world.forest->Trees().at(world.solution_tree);
  const std::vector<CloseRangeCamera> cameras = CloseRangeCameras(tree, 1);
  const photogrammetry::ImageRecord& first = cameras.front().record;
  const double dx = tree.x - first.X0;
  const double dy = tree.y - first.Y0;
  const double length = std::hypot(dx, dy);
  const double centre_x = tree.x + 2.8 * dx / length;
  const double centre_y = tree.y + 2.8 * dy / length;
  CloseRangeSiteTruth& site = truth.close_range_site;
  site.extent = 1.0;
  site.pixel_size = 0.005;
  site.block_size = 0.25;
  site.X0 = RoundTo(centre_x - site.extent / 2.0, 0.01);
  site.Y0 = RoundTo(centre_y - site.extent / 2.0, 0.01);
}

}  // namespace

// The product commands' inputs: the map, the sub-image request about the first marker, the zonal
// plots, the "533" camera table of the grey images, and the close-range site.
void WriteProductScene(const SceneWorld& world, SceneTruth& truth) {
  WriteMap(world, truth);
  const TruthPoint& marker = truth.ground_points.at(0);
  truth.sub_image_request_file = truth.scene_folder / "subimage.txt";
  WriteText(truth.sub_image_request_file,
            {Number(marker.X) + "," + Number(marker.Y) + "," + Number(marker.Z) + ",10,10,marker1"},
            truth.files_written);
  truth.zonal_plot_file = truth.scene_folder / "zonal_plots.txt";
  WriteText(truth.zonal_plot_file,
            {Number(kSceneCentreX) + "," + Number(kSceneCentreY) + "," +
                 Number(RoundTo(truth.ground_height(kSceneCentreX, kSceneCentreY), 0.01)) + ",1," +
                 Number(kFieldPlotRadius),
             Number(marker.X) + "," + Number(marker.Y) + "," + Number(marker.Z) + ",2,3"},
            truth.files_written);
  std::vector<std::string> table;
  for (std::size_t k = 0; k < world.cameras.size(); ++k) {
    const Camera& camera = world.cameras[k];
    if (camera.record.ColourFlag == 1) continue;
    table.push_back(
        CameraTableLine(camera.record.ImageId, camera.record, camera.name, truth.header_program_paths[k]));
  }
  truth.index_camera_table = common::MapPath("c:\\data\\Cam_Data_j_533.csv", world.root);
  WriteText(truth.index_camera_table, table, truth.files_written);
  DescribeCloseRangeSite(world, truth);
}

}  // namespace quorv::scene
