#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "heightmodels/raster_model.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/options.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/records.h"
#include "viewer/tile_layout.h"
#include "viewer/tile_render.h"

namespace quorv::shell {

// What a tile shows (ImageKind entries).
inline constexpr std::int16_t kAerialImageKind = photogrammetry::kAerialImageKind;
inline constexpr std::int16_t kCorrelationImageKind = 2;

// All of the program's shared state, grouped by the part of the program that owns it.
// One Application owns it; windows get references, cores get the narrowest piece.
struct Session {
  std::string DataDirectory;
  photogrammetry::Options options;

  // ImageRecords, ImageCount and RotationMatrices.
  photogrammetry::ImageSet images;

  struct Solution {
    // Always holds numbers, also while SolutionValid is false.
    photogrammetry::XyzRecord SolutionXYZ;
    bool SolutionValid = false;
    // Start point of the intersection after an image was added without a solution.
    photogrammetry::XyzRecord InitialApproxXYZ;
    // The ground point the tiles were last centred on.
    photogrammetry::XyzRecord CentringXYZ;
  } solution;

  struct Records {
    std::int16_t MeasurementNumber = 1;
    photogrammetry::PointDataRecord PointData;
  } records;

  struct View {
    int LastImageClicked = -1;
    bool CrownWidthFirstPoint = false;
    // Edge of every tile's bitmap in screen pixels; 0 until tiles were first laid out.
    std::int16_t TileSize = 0;
    std::array<viewer::TileRecord, viewer::kMaxTiles> TileRecords{};
    // How a correlation image is shown in tile i while ImageKind[i] is kCorrelationImageKind.
    std::array<viewer::TileRecord, viewer::kMaxTiles> SavedTileRecords{};
    std::array<photogrammetry::ImageRecord, viewer::kMaxTiles> SavedImageRecords{};
    // What tile i shows: kAerialImageKind or kCorrelationImageKind (0 before any image).
    std::vector<std::int16_t> ImageKind = std::vector<std::int16_t>(photogrammetry::kImageEntries, 0);
    // The checked item of the gamma group; colour tiles rendered from then on use it.
    viewer::GammaItem Gamma = viewer::GammaItem::kNone;
  } view;

  // The raster elevation and canopy models (RasterDemLoaded among them).
  heightmodels::RasterHeightModels height_models;
};

}  // namespace quorv::shell
