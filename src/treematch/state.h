#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "photogrammetry/image_record.h"
#include "treematch/corr_store.h"
#include "treematch/search_state.h"

namespace quorv::treematch {

// The plot the tree-top chain works around: its centre on the ground and the rotation of the
// search mesh about it.
struct PlotCentreRecord {
  std::string Id;         // "T1" once read, blank-padded to four characters
  double Rotation = 0.0;  // radians
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

// The elliptic template of one image: semi-axes and centre in image-plane metres, the pixel
// step from the ellipse centre to the tree top (rows counted upward) and the direction of the
// radial axis in radians.
struct TemplateRecord {
  double A = 0.0;  // radial semi-axis, never smaller than B
  double B = 0.0;  // cross semi-axis
  double xc = 0.0;
  double yc = 0.0;
  std::int16_t dCol = 0;
  std::int16_t dRow = 0;
  double Theta = 0.0;
};

// One selected image of the last back-projection run.
struct MatchRunImageRow {
  std::int32_t ImageId = 0;
  double SunAzimuth = 0.0;
  double SunElevation = 0.0;
  double X0 = 0.0;
  double Y0 = 0.0;
  double Z0 = 0.0;
};

// The last run of the chain, filled piecewise by its commands; the clustering takes its
// parameters from it.
struct MatchRunRecord {
  std::string RunDate;  // ten characters once set
  std::string RunTime;  // eight characters once set
  std::int16_t SelectedImageCount = 0;
  std::array<MatchRunImageRow, photogrammetry::kMaxViews> ImageRows{};
  std::int16_t Reserved = 0;  // nothing sets it
  double TreeTopX = 0.0;
  double TreeTopY = 0.0;
  double TreeTopZ = 0.0;
  double Rl = 0.0;
  double XYt = 0.0;
  double Tw = 0.0;
  double EZA = 0.0;
  double Zd = 0.0;
  double fHDOM = 0.0;
  double Hlow = 0.0;
  double Mesh = 0.0;
  double TreeHeight = 0.0;
  double r = 0.0;
  std::string TreeFileName;  // eight characters once set
};

// Tree-top matching's group of the session. Everything is zero (texts empty) at start and
// changes only when the command that writes it runs; nothing is saved.
//
// Templates and the slots of CorrStore are kept by image index, as the template and
// correlation files on disk are: they do not move when an image leaves the set. A slot records
// the image it was computed for, so a later step can tell a slot of another image.
struct State {
  PlotCentreRecord PlotCentre;
  std::array<TemplateRecord, photogrammetry::kMaxViews> Templates{};

  // Values the commands last read from the parameter boxes or derived from them.
  double TemplateHalfWidth = 0.0;     // Tw
  double TemplateDepth = 0.0;         // Zd
  double EllipseCentreOffset = 0.0;   // EZA
  double PlotRadius = 0.0;            // r
  double PatchExtent = 0.0;           // 3.5 r: the ground side of a correlation patch, metres
  double ClusterXYTolerance = 0.0;    // XYt
  double ClusterScoreLimit = 0.0;     // Rl
  double TreeHeightAtSolution = 0.0;  // Z - DEM height of the solution when the mesh is made
  double MeshBottomFraction = 0.0;    // Hlow

  MatchRunRecord MatchRun;

  // Correlation coefficients of the correlation images, one slot per image index.
  CorrStore corr_store;

  // The search mesh, its scores, the clusters and the results tables.
  SearchState search;
};

// "Read data for plotcenter": the plot centre is the 3D solution, with the id "T1" and no
// rotation.
void ReadPlotCentre(State& state, const photogrammetry::XyzRecord& solution);

}  // namespace quorv::treematch
