#pragma once

#include <span>
#include <string>
#include <string_view>

#include "heightmodels/raster_model.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

namespace quorv::heightmodels {

// The test plot of the raster DEM: the DEM sampled on a 4 km square about the 3D solution,
// drawn into every view as dots coloured by height, with the height range as a legend.

inline constexpr std::string_view kReadRasterDemFirst = "Read raster DEM first";
inline constexpr int kDemTestRampEntries = 64;

// The lowest and highest height of 10 m or more that the range pass found; the starting values
// when it found none.
struct DemTestRange {
  double min = 2000.0;
  double max = 0.0;
};

// The range pass: GetRasterDemZ at X + dx, Y + dy for dx, dy = -2000, -1990, ..., 2000 (dx
// outer); heights of 10 or more widen the range.
DemTestRange DemTestHeightRange(const RasterHeightModels& raster, double X, double Y);

// The ramp entry (1 .. 64) of a height: q = (v - min) 255 / (max - min), raised to 4 when below
// 4 and lowered to 254 when above 254 (not rounded first), then q / 4 to the nearest whole
// number (halves to even): q = 4 gives entry 1, q = 254 entry 64. A range whose max is not above
// its min gives entry 1.
int DemTestRampEntry(double v, const DemTestRange& range);

// The dots' draw width in a view of that zoom: zoomX + 1 to the nearest whole number (halves to
// even).
int DemTestDrawWidth(double zoom_x);

// The legend: "DTM, " & min & " to " & max, both in the pattern "#.0 m".
std::string DemTestLegend(const DemTestRange& range);

// The plot's drawing steps. With a solution: the drawing pass over dx, dy = -2000, -1995, ...,
// 2000 (dx outer); a node whose height v is above 0.5 is projected at (X + dx, Y + dy, v) into
// every view 0 .. ImageCount - 1 and dotted at (x - 1, y - 1) of its tile position in the colour
// of its ramp entry; the dots of a view go out per colour, at the view's draw width, which is
// then set back to 1. Then, with or without a solution, the legend in every view at (10, 10),
// font size 15, bold, white. `ramp` holds the entries 1 .. 64 as elements 0 .. 63.
overlay::DrawOps DemTestPlotOps(const RasterHeightModels& raster, bool solution_valid,
                                const photogrammetry::XyzRecord& solution,
                                const photogrammetry::ImageSet& images,
                                std::span<const overlay::TileRecord> tiles,
                                std::span<const photogrammetry::RgbColour, kDemTestRampEntries> ramp);

}  // namespace quorv::heightmodels
