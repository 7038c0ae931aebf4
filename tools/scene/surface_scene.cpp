#include <cmath>
#include <string>
#include <vector>

#include "common/paths.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {

namespace fs = std::filesystem;
using photogrammetry::ImageRecord;
using photogrammetry::XyRecord;

// The pair grid's polygon and start pixel in img1101 (a node `nodes` steps right of and below
// the start, one in the small scene and five in the others, lies on the pond's centre at the
// pond's ground height), the triplet's around the
// centre of img1202's crop (the middle of the second strip, a colour image between two grey ones:
// the first strip's middle image is grey between colour images, which the triplet refuses).
void WriteSurfaceMatchScene(const SceneWorld& world, SceneTruth& truth) {
  const fs::path& root = world.root;
  const std::vector<Camera>& cameras = world.cameras;
  const Layout& layout = world.layout;
  const int nodes = world.options.small ? 1 : 5;
  const Terrain& terrain = *world.terrain;
  const Pond& pond = world.pond;
  const Camera& master = cameras.at(0);
  const ImageRecord& r = master.record;
  truth.grid_start_height = terrain.Height(pond.x, pond.y);
  const double step = 20.0 * r.CameraConstant / (r.Z0 - truth.grid_start_height);
  const auto pond_camera =
      photogrammetry::ProjectToCamera(r, master.rotation, pond.x, pond.y, truth.grid_start_height);
  if (!pond_camera) throw SceneError("the pond does not project into " + master.name);
  const XyRecord start = PixelOfCamera(r, {pond_camera->X - nodes * step, pond_camera->Y + nodes * step});
  truth.pair_start_column = std::round(start.X);
  truth.pair_start_row = std::round(start.Y);
  // Room at the right and bottom edges for the windows and the parallax of the trial heights.
  const double margin = 20.0;
  const std::vector<std::string> pair =
      PolygonLines(r, truth.pair_start_column - 3.0, truth.pair_start_row - 3.0,
                   r.ColumnOffset + r.RawWidth - 1.0 - margin, r.RowOffset + r.RawHeight - 1.0 - margin);
  WriteText(common::MapPath("c:\\data\\IMA_polyline.txt", root), pair, truth.files_written);
  truth.pair_polygon_file = truth.scene_folder / "IMA_polyline_pair.txt";
  WriteText(truth.pair_polygon_file, pair, truth.files_written);

  const ImageRecord& middle = cameras.at(4).record;
  truth.triplet_start_column = middle.ColumnOffset + std::floor(middle.RawWidth / 2.0);
  truth.triplet_start_row = middle.RowOffset + std::floor(middle.RawHeight / 2.0);
  const double half = (layout.crop_width > 400 ? 25.0 : 20.0) / layout.GroundPixel();
  truth.triplet_polygon_file = truth.scene_folder / "IMA_polyline_triplet.txt";
  WriteText(truth.triplet_polygon_file,
            PolygonLines(middle, truth.triplet_start_column - half, truth.triplet_start_row - half,
                         truth.triplet_start_column + half, truth.triplet_start_row + half),
            truth.files_written);
}

}  // namespace quorv::scene
