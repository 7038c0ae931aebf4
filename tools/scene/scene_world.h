#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "scene/cameras.h"
#include "scene/planting.h"
#include "scene/scene.h"
#include "scene/world.h"

// The sample scene as its writers see it, and the writers, one per subsystem's data.
namespace quorv::scene {

// The world of one scene: made once, then read by every writer.
struct SceneWorld {
  SceneOptions options;
  std::filesystem::path root;  // the folder standing for the program's drives
  Layout layout;
  std::shared_ptr<const Terrain> terrain;
  // The trees left standing: cleared where the markers and the pond must be seen, and of
  // every tree whose top would be hidden or overtopped.
  std::shared_ptr<const Forest> forest;
  std::vector<Marker> markers;
  // The open square south of the field plot, with its few free-standing trees.
  OpenSquare open_square;
  Pond pond;
  Vec3 sun;  // unit vector from the ground toward the sun
  // The six cameras, their records as their header files hold them.
  std::vector<Camera> cameras;
  // The tree of the solution point file (and of the close-range cameras): nearest the scene
  // centre among the tops that every image sees at least 60 pixels inside its crop, inside the
  // field plot, with no other top within 3 m.
  std::size_t solution_tree = 0;

  // What the images' rays meet.
  World Seen() const;
};

// Makes the scene's world and the folders the scene and the program write into; puts into
// `truth` what follows from the world alone (the scene folder, the sun, the markers, tree tops
// and pond, the surfaces). Throws SceneError on any failure.
SceneWorld MakeSceneWorld(const SceneOptions& options, SceneTruth& truth);

// The writers of the scene's files, each in the file of its data. MakeScene runs them in the
// order of its list; each adds the files it writes, and what a user or a test needs to know of
// them, to `truth`, where the writers after it may read it. Each throws SceneError on failure.

// The images' headers and raw crops, truth.txt, the markers' point headers, the solution point,
// plot centre and plot location files, and the aerial camera table.
void WriteImageScene(const SceneWorld& world, SceneTruth& truth);
// The grid matching's polygons and start pixels.
void WriteSurfaceMatchScene(const SceneWorld& world, SceneTruth& truth);
// The raster elevation and canopy models.
void WriteRasterModelScene(const SceneWorld& world, SceneTruth& truth);
// The TIN models, their triangle bins and the point files run through them.
void WriteTinScene(const SceneWorld& world, SceneTruth& truth);
// The laser strip.
void WriteLaserStripScene(const SceneWorld& world, SceneTruth& truth);
// The 2004 laser tiles and the header naming their folder.
void WriteAls2004Scene(const SceneWorld& world, SceneTruth& truth);
// The 2006 and 2007 laser tiles and the headers naming their folders.
void WriteAls2006And2007Scene(const SceneWorld& world, SceneTruth& truth);
// The colour ramp and the field plot.
void WriteViewerScene(const SceneWorld& world, SceneTruth& truth);
// The close-range cameras about the solution point's tree.
void WriteCloseRangeScene(const SceneWorld& world, SceneTruth& truth);
// The product commands' inputs: the map, the request and plot files, the ortho index's table
// and the close-range site.
void WriteProductScene(const SceneWorld& world, SceneTruth& truth);
// The batch tools' inputs.
void WriteBatchScene(const SceneWorld& world, SceneTruth& truth);
// The stereo window's line, point, text and flight-point files.
void WriteStereoScene(const SceneWorld& world, SceneTruth& truth);
// README.txt, the note for the user; written last, so a scene that has it is whole.
void WriteReadmeScene(const SceneWorld& world, SceneTruth& truth);

}  // namespace quorv::scene
