#include <string>
#include <vector>

#include "common/paths.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {

// The batch tools' inputs: header copies in e:\lk, the exact image-plane observations of every
// marker and tree top in every crop showing it (ids: markers first, then trees, up to 4000), the
// points as ground points, their observations per image, and the overlapping pairs of each strip.
void WriteBatchScene(const SceneWorld& world, SceneTruth& truth) {
  const std::filesystem::path& root = world.root;
  const std::vector<Camera>& cameras = world.cameras;
  MakeFolder(common::MapPath("e:\\lk", root));
  MakeFolder(common::MapPath("d:\\", root));
  MakeFolder(common::MapPath("f:\\", root));
  for (const Camera& camera : cameras) {
    WriteText(common::MapPath("e:\\lk\\" + camera.name + ".hdr", root), HeaderLines(camera.record),
              truth.files_written);
  }
  std::vector<const TruthPoint*> points;
  for (const auto* list : {&truth.ground_points, &truth.tree_tops}) {
    for (const TruthPoint& p : *list) {
      if (points.size() < 4000) points.push_back(&p);
    }
  }
  std::vector<std::string> lines, ground, observations;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const TruthPoint& p = *points[k];
    const std::string id = std::to_string(k + 1);
    ground.push_back(id + ",0," + Number(p.X) + "," + Number(p.Y) + "," + Number(p.Z));
    for (const Camera& camera : cameras) {
      if (!InCrop(camera, {p.X, p.Y, p.Z}, 0.0)) continue;
      const auto xy = photogrammetry::ProjectToCamera(camera.record, camera.rotation, p.X, p.Y, p.Z);
      if (!xy) continue;
      lines.push_back(camera.name + ",0," + id + "," + Number(xy->X) + "," + Number(xy->Y));
      observations.push_back(std::to_string(camera.record.ImageId) + "," + id + "," + Number(xy->X) + "," +
                             Number(xy->Y));
    }
  }
  std::vector<std::string> pairs;
  for (std::size_t k = 0; k + 1 < cameras.size(); ++k) {
    if (k == 2) continue;  // the two strips are not paired across
    pairs.push_back(std::to_string(cameras[k].record.ImageId) + "," +
                    std::to_string(cameras[k + 1].record.ImageId) + ",e:\\lk\\" + cameras[k].name +
                    ".hdr,e:\\lk\\" + cameras[k + 1].name + ".hdr");
  }
  truth.line_observation_file = common::MapPath("f:\\lines.txt", root);
  WriteText(truth.line_observation_file, lines, truth.files_written);
  WriteText(common::MapPath("d:\\Ground_points_nothing.txt", root), ground, truth.files_written);
  WriteText(common::MapPath("d:\\ima_obs_4.CSV", root), observations, truth.files_written);
  WriteText(common::MapPath("d:\\Stereo_parit.csv", root), pairs, truth.files_written);
}

}  // namespace quorv::scene
