#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "heightmodels/raster_model.h"
#include "overlay/draw_op.h"
#include "photogrammetry/records.h"

// The matching results: the trees of the field plot beside the tree tops that matching found,
// and the six panels of the results window computed from them, as drawing steps.
namespace quorv::treematch {

// One tree of the plot with its match.
struct MatchedTreeRecord {
  double Diameter = 0.0;  // stem diameter, millimetres
  double Height = 0.0;
  double X = 0.0, Y = 0.0, Z = 0.0;
  double ElevationA = 0.0, ElevationB = 0.0;
  bool Matched = false;
  bool Included = false;
  double RefX = 0.0, RefY = 0.0, RefZ = 0.0;  // read only for matched trees
  friend bool operator==(const MatchedTreeRecord&, const MatchedTreeRecord&) = default;
};

// One cluster of tree-top candidates; Z is its top in the DEM's height system.
struct MatchedClusterRecord {
  bool Matched = false;
  bool Included = false;
  double X = 0.0, Y = 0.0, Z = 0.0;
  friend bool operator==(const MatchedClusterRecord&, const MatchedClusterRecord&) = default;
};

// The two tables the results window reads.
struct MatchResults {
  std::vector<MatchedTreeRecord> MatchedTrees;
  std::vector<MatchedClusterRecord> MatchedClusters;
};

// The trees that are both matched and included.
int MatchedPairCount(std::span<const MatchedTreeRecord> trees);

// ---------------------------------------------------------------------------------------------
// Layout of the six panels.

// The window's inner size at opening, where the lower row of panels just fits.
inline constexpr int kResultsInnerWidth = 969;
inline constexpr int kResultsInnerHeight = 672;
// The least panel side S; the window's minimum size keeps it.
inline constexpr int kResultsMinimumSide = 40;
// The inner size that gives kResultsMinimumSide.
inline constexpr int kResultsMinimumWidth = 3 * kResultsMinimumSide + 140;
inline constexpr int kResultsMinimumHeight = 2 * kResultsMinimumSide + 120;

struct ResultsLayout {
  int S = 0;       // drawing side of a panel, a multiple of 4
  int M = 0;       // vertical middle of panel 0
  double u = 0.0;  // pixels per metre of panel 0
};

// S from the inner width W: nearest((W - 140) / 3) raised to a multiple of 4, then lowered by
// steps of 4 until the lower row (reaching 2 S + 120) fits the inner height; never below
// kResultsMinimumSide.
ResultsLayout ComputeResultsLayout(int inner_width, int inner_height);

struct PanelPlace {
  int left = 0, top = 0, size = 0;
};
// Panel k (0 .. 5): three to a row, S + 4 pixels square.
PanelPlace PanelPlacement(const ResultsLayout& layout, int panel);

// ---------------------------------------------------------------------------------------------
// A panel's drawing: steps for the panel's picture (tile 0), in pixels of the panel.

struct PanelDrawing {
  overlay::DrawOps ops;
  // A square root refused an argument on the way (the window shows SafeSqrt's message).
  bool sqrt_refused = false;
};

inline constexpr photogrammetry::RgbColour kPanelRed{255, 0, 0};
inline constexpr photogrammetry::RgbColour kPanelBlue{0, 0, 255};
inline constexpr photogrammetry::RgbColour kPanelBlack{0, 0, 0};
inline constexpr photogrammetry::RgbColour kPanelLineGreen{0, 255, 0};
inline constexpr photogrammetry::RgbColour kPanelGreen{25, 155, 25};

// ---------------------------------------------------------------------------------------------
// Panel 0: height errors against tree height.

struct HeightErrorRegression {
  double a = 0.0;            // intercept
  double b = 0.0;            // slope
  double se = 0.0;           // standard error of b
  std::optional<double> r2;  // no value when the errors do not vary
};

struct HeightErrorStatistics {
  int pairs = 0;                // matched and included trees
  double Vm = 0.0, Vu = 0.0;    // matched and unmatched volume, m3
  std::optional<double> share;  // Vm / (Vu + Vm); none without volume
  // The regression of error on height; none below three pairs or without spread of height.
  std::optional<HeightErrorRegression> regression;
  bool sqrt_refused = false;
};

HeightErrorStatistics ComputeHeightErrorStatistics(std::span<const MatchedTreeRecord> trees);

// "Matched Volume: 85.3 % Zer = -1.00+.100 * h  se(b): .000 r2: 1.0000"; "n/a" for each
// undefined value.
std::string HeightErrorLine(const HeightErrorStatistics& statistics);

PanelDrawing DrawHeightErrorPanel(const ResultsLayout& layout, std::span<const MatchedTreeRecord> trees);

// ---------------------------------------------------------------------------------------------
// Panels 1 to 5: maps of the plot, north up, the plot circle fitting with a metre to spare.

struct PlotCircle {
  double X = 0.0, Y = 0.0;  // plot centre
  double radius = 0.0;      // PlotRadius
};

PanelDrawing DrawXyErrorPanel(const ResultsLayout& layout, const PlotCircle& plot,
                              std::span<const MatchedTreeRecord> trees);
PanelDrawing DrawZErrorPanel(const ResultsLayout& layout, const PlotCircle& plot,
                             std::span<const MatchedTreeRecord> trees);
// Clusters' heights above the raster DEM (Z + 99 without one).
PanelDrawing DrawHeightClassPanel(const ResultsLayout& layout, const PlotCircle& plot,
                                  const MatchResults& results,
                                  const heightmodels::RasterHeightModels& models);
PanelDrawing DrawDemErrorPanel(const ResultsLayout& layout, const PlotCircle& plot,
                               std::span<const MatchedTreeRecord> trees);
PanelDrawing DrawTacheometerPanel(const ResultsLayout& layout, const PlotCircle& plot,
                                  std::span<const MatchedTreeRecord> trees);

// The six panels in their order.
std::array<PanelDrawing, 6> DrawResultPanels(const ResultsLayout& layout, const PlotCircle& plot,
                                             const MatchResults& results,
                                             const heightmodels::RasterHeightModels& models);

}  // namespace quorv::treematch
