#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "photogrammetry/image_set.h"
#include "viewer/image_store.h"

// The height of a surface point by matching along the vertical: the ray of the master
// observation meets a series of horizontal planes; each meeting point projects into one or two
// search images, whose window around it is correlated with the master window.
namespace quorv::surfacematch {

// How much texture the master template must have: sd / (mean + MeanOffset) at least Limit,
// sd the sample standard deviation of the template. A denominator at or below 0 is no texture.
struct TextureRule {
  double MeanOffset = 0.0;
  double Limit = 0.02;
};

// The mean and sample standard deviation of a side x side template (column fastest).
using TemplateStatistics =
    std::function<void(const std::uint8_t* values, int side, double& mean, double& sd)>;

struct SearchParameters {
  int MasterImage = 0;
  std::vector<int> SearchImages;  // one or two; with two the score is the mean of both r
  int TemplateSize = 17;
  double StartHeight = 0.0;
  double HeightHalfRange = 30.0;
  double HeightStep = 0.5;
  TextureRule Texture;
  TemplateStatistics Statistics;  // the texture test's statistics; empty: computed by the search
};

// One trial of a search.
struct ProfileRow {
  double Score = 0.0;
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

struct SearchResult {
  std::vector<ProfileRow> MatchProfile;  // the trials that were made, in trial order
  int TrialCount = 0;                    // N: trial heights tried, refused windows included
  int BestTrial = 0;                     // 1 .. N
  double BestScore = 0.0;
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

enum class SearchEnd {
  kFound,      // a result
  kNoTexture,  // the master template has too little texture: no trial made
  kNoResult,   // the search could not complete (why says why)
};

struct SearchOutcome {
  SearchEnd End = SearchEnd::kNoResult;
  SearchResult Result;  // only for kFound
  std::string Why;      // only for kNoResult
};

// The search of the master observation (camera x, y of image MasterImage) along the vertical.
// Windows are cut from `store` (images indexed as in `images`) and correlated by
// MYFUNC_CCORA of `library`. Trial heights run from StartHeight - HeightHalfRange by repeated
// addition of HeightStep while they stay at or below StartHeight + HeightHalfRange; a trial's
// score replaces the best one only when strictly greater, so ties keep the lower height. A
// trial whose window is refused is skipped (no profile row). No result when the master window
// is refused or its ray has no ground point, when the parameters give no trial heights (a step
// not above 0, values not finite, heights that do not advance), or when no trial correlated: no
// trial gave a window in every search image with an r other than -2.0. Throws calc::CalcError
// when the library cannot be bound.
SearchOutcome VerticalLineSearch(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                                 calc::CalcLibrary& library, const SearchParameters& parameters,
                                 double master_x, double master_y);

// The correlation of the master template with a search window, both side x side bytes (column
// fastest), given the master's mean: r in [-1, 1], or -2.0 for none.
using WindowCorrelator = std::function<double(const std::uint8_t* master, const std::uint8_t* window,
                                              double master_mean, int side)>;

// The same search with another correlation (the benchmark's peer library).
SearchOutcome VerticalLineSearch(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                                 const WindowCorrelator& correlate, const SearchParameters& parameters,
                                 double master_x, double master_y);

// MatchProfileFile: "c:\data\testi.txt".
inline constexpr const char* kMatchProfileFile = "c:\\data\\testi.txt";
// SurfacePointFile, where the point and the grid commands write their surface points.
inline constexpr const char* kSurfacePointFile = "c:\\temp\\maa.nod";

// The lines of MatchProfileFile for a profile: "Score,,X,Y,Z" in the general number format.
std::vector<std::string> MatchProfileLines(const std::vector<ProfileRow>& profile);

}  // namespace quorv::surfacematch
