#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "heightmodels/raster_model.h"
#include "photogrammetry/crown_width.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/lk_tree.h"
#include "photogrammetry/options.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/records.h"
#include "photogrammetry/solution_setters.h"
#include "viewer/click_modes.h"
#include "viewer/tile_layout.h"
#include "viewer/tile_render.h"

namespace quorv::session {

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
    // The current field plot, from the last plot location file read; names the snapshot of tile 0.
    std::int32_t PlotNumber = 0;
    photogrammetry::PlotLocationRecord PlotLocation;
  } solution;

  struct Records {
    std::int16_t MeasurementNumber = 1;
    photogrammetry::PointDataRecord PointData;
  } records;

  struct View {
    int LastImageClicked = -1;
    // Edge of every tile's bitmap in screen pixels; 0 until tiles were first laid out.
    std::int16_t TileSize = 0;
    std::array<viewer::TileRecord, viewer::kMaxTiles> TileRecords{};
    // How a correlation image is shown in tile i while ImageKind[i] is kCorrelationImageKind.
    std::array<viewer::TileRecord, viewer::kMaxTiles> SavedTileRecords{};
    std::array<photogrammetry::ImageRecord, viewer::kMaxTiles> SavedImageRecords{};
    // What tile i shows: photogrammetry::kAerialImageKind or kCorrelationImageKind (0 before
    // any image).
    std::vector<std::int16_t> ImageKind = std::vector<std::int16_t>(photogrammetry::kImageEntries, 0);
    // The checked item of the gamma group; colour tiles rendered from then on use it.
    viewer::GammaItem Gamma = viewer::GammaItem::kNone;
  } view;

  // What the click modes keep between clicks, the crown widths the crown-width dialog saves,
  // and the two steps a tree needs before it is saved to the tree list.
  struct Modes {
    viewer::PolygonState polygon;                // PolygonOpen and the tile of the polygon
    viewer::CrownWidthState crown_width;         // where the first click lies on its tile
    photogrammetry::CrownWidthSet crown_widths;  // CrownWidths, entry i for image i
    photogrammetry::TreeFlags trees;             // CrownModelDone, MultiSizeMatchDone
  } modes;

  // The raster elevation and canopy models (RasterDemLoaded among them).
  heightmodels::RasterHeightModels height_models;

  struct Stereo {
    // The stereo window's floating 3D cursor; (0, 0, 0) until the window places it.
    photogrammetry::XyzRecord StereoCursorXYZ;
    // Set by the stereo window once it has placed its cursor.
    bool CursorPlaced = false;
  } stereo;
};

}  // namespace quorv::session
