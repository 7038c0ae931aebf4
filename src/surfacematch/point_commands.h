#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/refusal.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/records.h"
#include "surfacematch/vertical_search.h"

// The point commands: the height of one observed point by a search along the vertical, in an
// image pair (master 0, search image 1) or a triplet (master 1, search images 0 and 2).
namespace quorv::surfacematch {

enum class PointMode { kPair, kTriplet };

// The search's centre height while no valid solution exists.
inline constexpr double kStartHeightWithoutSolution = 160.0;
// A result is a good match when its score is strictly above this.
inline constexpr double kAcceptScore = 0.55;

inline constexpr const char* kManualSurfaceLogFile = "c:\\data\\testi_89_manual2.txt";
inline constexpr const char* kTripletSurfacePointFile = "c:\\temp\\FotoKork_Asfalttitie.nod";

// The images a mode needs: 2 for the pair, 3 for the triplet.
int ImagesNeeded(PointMode mode);
// The master image: 0 for the pair, 1 for the triplet.
int MasterImage(PointMode mode);

// The search of a mode, around the solution's height when it is valid, else around
// kStartHeightWithoutSolution.
SearchParameters PointSearchParameters(PointMode mode, bool solution_valid, double solution_z);

// The files a mode writes: MatchProfileFile, then its append files.
std::vector<std::string> PointFiles(PointMode mode);

// Creates the folders of the mode's files that do not exist yet. Refused when one cannot be
// created (or mapped), naming the first file that would lie in it ("Cannot create the folder of
// <file>."); nothing when all exist afterwards.
std::optional<common::Refusal> EnsureOutputFolders(PointMode mode);

// The point-file lines of a result with ground height dtm_z.
std::string SurfacePointLine(const SearchResult& result);                      // X,Y,Z
std::string ManualSurfaceLogLine(const SearchResult& result, float dtm_z);     // X,Y,Z,Z - DtmZ ("#.00 ")
std::string TripletSurfacePointLine(const SearchResult& result, float dtm_z);  // X,Y,Z,DtmZ (7 digits)

// Writes MatchProfileFile anew and opens each append file of the mode (so a missing one is
// created empty), appending its line only for a good match. Refused, naming the file, when a
// file cannot be written.
std::optional<common::Refusal> WritePointFiles(PointMode mode, const SearchResult& result, float dtm_z);

// The observation record after a match: ObservationNumber, X, Y, Z, Rmse (the score) and DtmZ;
// every other field stays.
void FillPointData(photogrammetry::PointDataRecord& record, std::int16_t measurement_number,
                   const SearchResult& result, float dtm_z);

// The marks of a result in the views after centring: the pair marks views 0 and 1 only for a
// good match, the triplet views 0 to 2 always. A view the point does not project into, or that
// has no image, gets none.
overlay::DrawOps PointMarks(PointMode mode, const SearchResult& result, float dtm_z,
                            const photogrammetry::ImageSet& images,
                            std::span<const overlay::TileRecord> tiles);

}  // namespace quorv::surfacematch
