#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "common/refusal.h"
#include "heightmodels/raster_model.h"

// The laser echoes of a fixed block of 2007 tiles as text, one line per echo with its height
// above the elevation model.
namespace quorv::laser {

// The export; its name gives the south-west corners of the block's first and last tiles.
inline constexpr std::string_view kAlsAsciiExportFile =
    "D:\\Metsamannut_2516400_2517500_6856700_6858100_ALS_2007.txt";

struct AsciiExportReport {
  std::int64_t tiles_read = 0;
  std::int64_t lines = 0;
  // Data checks that held (nothing is changed for them): an echo slot that the pulse's echo count
  // claims but that holds no position (X below 10), and two echoes of one pulse at the same X.
  std::int64_t empty_slots = 0;
  std::int64_t same_x_pairs = 0;
  // Echoes not written: outside the elevation model (a no-data cell of it too), or with a
  // position or range that is not a number or a range not above 0.
  std::int64_t outside_model = 0;
  std::int64_t unusable = 0;
  // The program paths of tiles that could not be read whole (their whole records were written).
  std::vector<std::string> damaged_tiles;
  // Not empty when the export could not be written whole: why.
  std::string write_problem;
};

// Writes kAlsAsciiExportFile afresh (its folder made when missing) from the 2007 tiles of
// columns 064 .. 075 (outer loop) and rows 067 .. 081 (inner loop), each tile read alone and in
// file order. A pulse of n echoes (1 .. 4) gives its echoes first to last, from slot 3 down, one
// line each: X, Y, Z and the height above the elevation model with two decimals, the intensity
// with at least three digits, the echo code (0 the only echo, 1 the first, 2 an intermediate, 3
// the last), the pulse's AuxInteger and 1, separated by blanks with one blank at the end. A pulse
// of any other echo count writes nothing; a missing tile is passed over. `progress` gets the
// program path of each tile before it is read (status) and the chance to repaint then.
// Refused without a raster elevation model ("Read raster DEM first"); throws common::InputError
// when the 2007 path header cannot be read (nothing is written then).
common::OrRefusal<AsciiExportReport> PrintAlsInAscii(const heightmodels::RasterHeightModels& height_models,
                                                     const common::Progress& progress);

// What the export has to tell at its end: the count of each data check that held and of the
// echoes not written, the damaged tiles, a failed write. Empty when there is nothing to tell.
std::string AsciiExportMessage(const AsciiExportReport& report);

}  // namespace quorv::laser
