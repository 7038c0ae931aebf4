#pragma once

#include <string>

#include "common/random.h"
#include "heightmodels/raster_model.h"
#include "heightmodels/tin_model.h"
#include "laser/state.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/options.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/records.h"
#include "photogrammetry/solution_setters.h"
#include "products/map_view.h"
#include "products/ortho_memory.h"
#include "products/state.h"
#include "surfacematch/state.h"
#include "treematch/state.h"
#include "viewer/click_modes.h"
#include "viewer/view_state.h"

namespace quorv::session {

// All of the program's shared state, one group per part of the program that owns it, each
// group a type of that part. One Application owns it; windows get references, cores get the
// narrowest piece.
struct Session {
  std::string DataDirectory;
  photogrammetry::Options options;
  // ImageRecords, ImageCount and RotationMatrices.
  photogrammetry::ImageSet images;
  photogrammetry::Solution solution;
  photogrammetry::Records records;
  viewer::View view;
  viewer::Modes modes;
  // The raster elevation and canopy models (RasterDemLoaded among them).
  heightmodels::RasterHeightModels height_models;
  // The TIN elevation and canopy models (TinDemLoaded among them), their extent and bins.
  heightmodels::TinHeightModels tin_models;
  surfacematch::State surface_match;
  products::Stereo stereo;
  // The map window's open map and view.
  products::MapWindow map;
  // The last orthoimage and ortho index and their working memory, kept for the next run.
  products::OrthoMemory ortho;
  // The one pseudo-random source, fixed seed; what draws from it takes it by reference.
  common::RandomSource random;
  // Plot centre, templates, run record and correlation images of the tree-top chain.
  treematch::State tree_match;
  // The laser commands' group.
  laser::State laser;
};

}  // namespace quorv::session
