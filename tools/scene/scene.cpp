#include "scene/scene.h"

#include <array>
#include <system_error>

#include "common/paths.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

using SceneWriter = void (*)(const SceneWorld&, SceneTruth&);

// The scene's files, one writer per subsystem's data, in the order they are written. A writer
// may read what the writers before it put into the truth; the README stays last.
constexpr std::array<SceneWriter, 13> kSceneWriters{
    WriteImageScene,      WriteSurfaceMatchScene, WriteRasterModelScene,    WriteTinScene,
    WriteLaserStripScene, WriteAls2004Scene,      WriteAls2006And2007Scene, WriteViewerScene,
    WriteCloseRangeScene, WriteProductScene,      WriteBatchScene,          WriteStereoScene,
    WriteReadmeScene,
};

}  // namespace

SceneTruth MakeScene(const SceneOptions& options) {
  SceneTruth truth;
  const SceneWorld world = MakeSceneWorld(options, truth);
  for (const SceneWriter write : kSceneWriters) write(world, truth);
  return truth;
}

bool SceneIsMade(const std::filesystem::path& root) {
  std::error_code ec;
  return std::filesystem::is_regular_file(
      common::MapPath("c:\\data\\scene\\README.txt", root.empty() ? common::DataRoot() : root), ec);
}

}  // namespace quorv::scene
