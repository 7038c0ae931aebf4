#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/refusal.h"
#include "heightmodels/raster_model.h"
#include "laser/als_tiles.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

// The laser echoes of one campaign around the 3D solution, as coloured dots in every tile: what
// the laser saw where the images are being measured.
namespace quorv::laser {

// What to draw, and what the tile gave.
struct EchoOverlay {
  // Per tile: the drawing settings, then its dots (one ColouredPoints step).
  overlay::DrawOps ops;
  // The echoes drawn, each into every tile.
  std::int64_t echoes_drawn = 0;
  // The tile's program path when it could not be read whole (its whole records were used).
  std::vector<std::string> damaged_tiles;
};

// An echo an overlay draws, with its colour.
struct OverlayEcho {
  photogrammetry::XyzRecord at;
  overlay::RgbColour colour;
};

// Memory the overlays are made in, kept by the window from one overlay to the next so that a
// repeated overlay does not make its memory afresh. What it holds between overlays is never read.
struct EchoOverlayMemory {
  std::vector<OverlayEcho> echoes;
  // The steps of an overlay drawn before, handed back for their point lists to be used again.
  overlay::DrawOps ops;
};

// The overlay of the campaign's tile that holds the solution's X and Y (only that one tile).
// Per tile: the drawing settings, then the dots in the echoes' order, each in its colour (where
// dots overlap, the later echo shows).
//  2004: each pulse's second echo within 1 m of the solution, coloured by its height above the
//        elevation model (+0.18 m) on -0.2 .. 1 m and drawn while that height is below 2 m;
//        draw width 2, with the fore colour yellow, font size 8 and not bold.
//  2006: every echo within 150 m whose pulse was sent from above 1000 m, coloured by its
//        intensity normalised by the range, I (R / 840)^2.3, on 2 .. 250; draw width 3.
//  2007: every echo within 150 m of a single-echo pulse that lies more than 6 m above the
//        elevation model, coloured by I (R / 780)^2.5 + 0.045 I (127.5 - gain) on 30 .. 120;
//        draw width 3.
// Echoes with a range not above 0 or any value that is not a number are passed over, and so
// are echoes where the elevation model has no height (outside it, or a no-data cell). The 2004 and 2007
// overlays are refused without a raster elevation model ("Read raster DEM first"). Throws common::InputError
// when the colour ramp or the campaign's path header cannot be read (nothing is drawn then). A tile that is
// missing, or a position that names no tile, draws nothing.
common::OrRefusal<EchoOverlay> PlotAlsEchoes(Campaign campaign, const photogrammetry::XyzRecord& solution,
                                             const heightmodels::RasterHeightModels& height_models,
                                             const photogrammetry::ImageSet& images,
                                             std::span<const overlay::TileRecord> tiles);
// The same made in `memory`: the point lists of the steps handed back in memory.ops are used
// again, and the echoes are gathered in memory.echoes.
common::OrRefusal<EchoOverlay> PlotAlsEchoes(Campaign campaign, const photogrammetry::XyzRecord& solution,
                                             const heightmodels::RasterHeightModels& height_models,
                                             const photogrammetry::ImageSet& images,
                                             std::span<const overlay::TileRecord> tiles,
                                             EchoOverlayMemory& memory);

}  // namespace quorv::laser
