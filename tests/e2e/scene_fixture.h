#pragma once

#include "scene/scene.h"
#include "ui/window_fixture.h"

namespace quorv::test {

// The main window of a started program in a temporary root that can hold the sample scene.
class SceneFixture : public WindowFixture {
 protected:
  // Writes the small sample scene below the root.
  scene::SceneTruth MakeSmallScene() {
    scene::SceneOptions options;
    options.small = true;
    options.root = root.Path();
    return scene::MakeScene(options);
  }
  // The small sample scene with all its images added and its DEM loaded.
  scene::SceneTruth MakeSmallSceneWithImagesAndDem() {
    scene::SceneTruth truth = MakeSmallScene();
    AddImagesFromMenu(truth.header_files);
    LoadDemFromMenu(truth.dem_header);
    return truth;
  }
};

}  // namespace quorv::test
