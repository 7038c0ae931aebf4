/*
 * Fits a crown model to the laser points around one given tree top, draws it and records the
 * result. PlanLocalCrown checks the input and derives the start values, FitLocalCrown collects the
 * points inside the start envelope and iterates the fit, and RecordLocalCrown stores the outcome
 * in the point data and appends to two text files. The plan travels inside the LocalCrown, so
 * recording needs no access to the run. FitLocalCrown works on the caller's CrownFitRun and leaves
 * its order, taken marks and observations changed, even when it refuses.
 */
#include "laser/crown_local.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/matrix.h"

namespace quorv::laser {
namespace {

using photogrammetry::RgbColour;
using photogrammetry::XyRecord;

// The fewest observations (the top among them) a match is fitted with.
constexpr std::int32_t kFewestObservations = 3;
// The solve count beyond which the fit stops (at most 16 solves).
constexpr int kLastUpdate = 15;

constexpr RgbColour kEnvelopeColour{255, 120, 255};

// p1 and p3 weight the square roots of crown diameter and tree height, both in decimetres; p2 is
// subtracted before squaring and p4 added after it.
struct StemCoefficients {
  double p1, p2, p3, p4;
};
// Row k belongs to species k + 1, so the order of the rows matters.
constexpr std::array<StemCoefficients, 4> kStemCoefficients = {{
    {1.323, 3.155, 0.73, 0.811},
    {1.016, 3.214, 0.861, 0.742},
    {1.143, 3.341, 0.7, 0.78},
    {1.016, 3.214, 0.861, 0.811},
}};

// The crown diameter (decimetres) predicted from the tree height (metres) by species.
double CrownDiameterEstimate(std::uint8_t species, double H) {
  // For a height of 20 m this gives 45.72 dm for species 1, 50.8 dm for species 3 and 44 dm for
  // the others.
  switch (species) {
    case 1:
      return 0.1636 * (10.0 * H) + 13.0;
    case 3:
      return 0.214 * (10.0 * H) + 8.0;
    default:
      return 0.15 * (10.0 * H) + 14.0;
  }
}

// The envelope on the half of each view that faces its camera: a dash is drawn into a view when
// the tree axis lies farther from the camera's ground position than the dash's first point.
void DrawEnvelope(const CrownModelRecord& tree, const CrownViews& views, const common::Progress& progress,
                  const std::function<void(const overlay::DrawOps&)>& draw) {
  const double L = tree.L;
  const double bottom = 0.4 * L;
  const int count = CrownViewCount(views);
  std::optional<XyRecord> view1_position;
  for (int step = 0;; ++step) {
    const double z = 0.1 + step;
    // Rings lie 1 m apart: L = 20 gives a bottom of 8 and eight rings, at depths 0.1 to 7.1. The
    // negated test also ends the loop when L is NaN.
    if (!(z <= bottom)) break;
    const double r = CrownRadiusOfSine(CrownSine(z, L), L, tree.A, tree.B, tree.C);
    for (const CrownChord& chord : CrownCircleChords(tree.X, tree.Y, r, tree.TopZ - z)) {
      overlay::DrawOps ops;
      for (int i = 0; i < count; ++i) {
        const photogrammetry::ImageRecord& image = views.images.ImageRecords[static_cast<std::size_t>(i)];
        const double ax = image.X0 - tree.X;
        const double ay = image.Y0 - tree.Y;
        const double px = image.X0 - chord.from.X;
        const double py = image.Y0 - chord.from.Y;
        // Distances are compared in plan only. With the camera 100 m from the axis, a dash
        // starting 98 m away is drawn and one starting 102 m away is not.
        if (!(ax * ax + ay * ay > px * px + py * py)) continue;
        const std::optional<XyRecord> from = CrownViewPosition(views, i, chord.from);
        const std::optional<XyRecord> to = CrownViewPosition(views, i, chord.to);
        if (!from || !to) continue;
        // The width goes back to 1 after the dash, so later drawing in this view does not inherit
        // the 2.
        ops.push_back(overlay::DrawOp::Width(i, 2));
        ops.push_back(overlay::DrawOp::Fore(i, {255, 255, 255}));
        ops.push_back(overlay::DrawOp::LineBetween(i, from->X, from->Y, to->X, to->Y, kEnvelopeColour));
        ops.push_back(overlay::DrawOp::Width(i, 1));
        // Keeps the end of the last dash drawn in view 1; the position set after the rings starts
        // from it.
        if (i == 1) view1_position = to;
      }
      // Each dash is handed over as its own batch and events run in between, so the envelope
      // appears bit by bit.
      if (draw && !ops.empty()) draw(ops);
      progress.LetEventsThrough();
    }
  }
  // Leaves view 1 with its font set and, if a dash was drawn there, its position moved off that
  // dash's end. Without such a dash the position stays as it was.
  if (count > 1 && draw) {
    overlay::DrawOps ops{overlay::DrawOp::Font(1, 12)};
    if (view1_position)
      ops.push_back(overlay::DrawOp::MoveTo(1, view1_position->X - 50.0, view1_position->Y + 20.0));
    draw(ops);
  }
}

// A stem diameter as a print-list item, or an empty item.
void StemItem(common::PrintLine& line, const std::optional<StemDiameter>& stem, int& refused) {
  // Nothing is printed for a missing diameter; the caller still advances the zone, so the later
  // columns keep their places.
  if (!stem) return;
  if (stem->sqrt_refused) ++refused;
  line.Number(stem->value);
}

// Appends the lines to a program path's file; false when they could not all be written.
bool AppendLines(std::string_view program_path, const std::vector<std::string>& lines) {
  // An unmappable path counts as a write failure instead of throwing. Appending keeps the lines of
  // earlier fits.
  const std::optional<std::filesystem::path> file = common::TryMapPath(program_path);
  if (!file) return false;
  common::TextFileWriter writer(*file, common::TextFileWriter::Mode::Append);
  for (const std::string& line : lines) writer.WriteLine(line);
  return writer.Close();
}

}  // namespace

common::OrRefusal<LocalCrownPlan> PlanLocalCrown(const photogrammetry::XyzRecord& solution,
                                                 const heightmodels::RasterHeightModels& height_models,
                                                 std::uint8_t species) {
  if (!height_models.RasterDemLoaded) return common::Refusal{std::string(heightmodels::kReadRasterDemFirst)};
  if (species < 1 || species > 4) return common::Refusal{std::string(kSpeciesUnresolved)};
  const std::optional<double> ground = heightmodels::RasterDemHeight(height_models, solution.X, solution.Y);
  // The negated comparison also refuses a NaN height. Past this point H is greater than zero,
  // which the division by H below depends on.
  if (!ground || !std::isfinite(*ground) || !(solution.Z - *ground > 0.0)) {
    return common::Refusal{std::string(kTopNotAboveGround)};
  }
  LocalCrownPlan plan;
  plan.top = solution;
  plan.species = species;
  plan.G = *ground;
  plan.H = solution.Z - plan.G;
  plan.HeightFloor = 0.6 * plan.H;
  // The estimate is in decimetres: for species 1 and H = 20, 45.72 dm becomes 4.572 m, and 0.95 of
  // half of that is about 2.17 m.
  plan.CrownRadiusEstimate = 0.95 * (CrownDiameterEstimate(species, plan.H) / 10.0) / 2.0;
  const double ratio = plan.CrownRadiusEstimate / plan.H;
  // The start value a is the radius as a share of the height, about 0.109 in that example; species
  // 3 gets a fifth more.
  plan.a = species == 3 ? 1.2 * ratio : ratio;
  plan.b = species >= 3 ? 0.25 : 0.7;
  plan.c = 0.3;
  return plan;
}

common::OrRefusal<LocalCrown> FitLocalCrown(const LocalCrownPlan& plan, CrownFitRun& run, CrownSolver& solver,
                                            const CrownViews& views, const common::Progress& progress,
                                            const std::function<void(const overlay::DrawOps&)>& draw) {
  // This has to come before the sort, since Order.back() below needs at least one point.
  if (run.CrownPoints.empty()) return common::Refusal{std::string(kTooFewLidarPoints)};
  progress.Status("Sorting normalized heights...");
  progress.LetEventsThrough();
  OrderCrownPoints(run);
  progress.Status("Fitting crowns...");
  progress.LetEventsThrough();

  LocalCrown crown;
  crown.plan = plan;
  CrownModelRecord& tree = crown.tree;
  tree.X = plan.top.X;
  tree.Y = plan.top.Y;
  // Height and top are kept in single precision, like NormHeights, so the limits and depths below
  // are worked out in that precision.
  tree.L = static_cast<float>(plan.H);
  tree.TopZ = static_cast<float>(plan.top.Z);
  tree.A = plan.a;
  tree.B = plan.b;
  tree.C = plan.c;
  // Marking the highest point of all as taken keeps it out of the observations.
  run.Taken[static_cast<std::size_t>(run.Order.back())] = true;
  CrownObservations& obs = run.Observations;
  obs.Clear();
  // The given top is itself the first observation, at radius and depth zero. It counts towards the
  // minimum of three, so two laser points are enough.
  obs.Add(0.0f, 0.0f, {});

  const double L = tree.L;
  const auto ceiling = static_cast<float>(tree.L + 1.0f);
  const auto floor = static_cast<float>(plan.HeightFloor);
  // Walks from the highest point down; testing before decrementing lets the unsigned index stop at
  // zero without wrapping.
  for (std::size_t q = run.Order.size(); q-- > 0;) {
    const auto p = static_cast<std::size_t>(run.Order[q]);
    const float h = run.NormHeights[p];
    // For a tree of 20 m only heights strictly between 12 and 21 m pass. The metre above the top
    // admits echoes a little higher than the measured top.
    if (!(h < ceiling) || !(h > floor) || run.Taken[p]) continue;
    const CrownPointRecord& point = run.CrownPoints[p];
    const float radius = CrownPointRadius(point, tree.X, tree.Y);
    float depth = tree.L - h;
    // Points above the given top are treated as lying level with it, so no observation has a
    // negative depth.
    if (depth < 0.0f) depth = 0.0f;
    // The tree still holds the start values here, so membership is decided by the planned envelope
    // and not by the fitted one.
    const auto model = static_cast<float>(CrownRadiusOfSine(CrownSine(depth, L), L, tree.A, tree.B, tree.C));
    if (!(model > radius)) continue;
    // Heights arrive in descending order, so in practice the first accepted point sets the
    // maximum.
    if (static_cast<float>(crown.LidarMax) < h) crown.LidarMax = h;
    obs.Add(radius, depth, {point.X, point.Y, point.Z});
    run.Taken[p] = true;
  }
  tree.PointCount = static_cast<std::int32_t>(obs.Rows());
  // The points collected so far stay taken after this refusal; the next OrderCrownPoints clears
  // the marks.
  if (tree.PointCount < kFewestObservations) return common::Refusal{std::string(kTooFewLidarPoints)};

  // Starts from zero so that the depth of an earlier fit in the same run does not carry over.
  run.MaxDepth = 0.0;
  // The rows are only collected here and reach the file through RecordLocalCrown, so a refused fit
  // leaves none behind.
  const CrownIteration fit = IterateCrownFit(
      tree, obs, crown.Rmse, run.MaxDepth, solver, kLastUpdate,
      [&crown](int k, const CrownModelRecord& at, double rmse) {
        common::PrintLine line;
        line.Number(k).NextZone().Number(at.PointCount).NextZone().SingleNumber(at.L).NextZone();
        line.Number(at.A).NextZone().Number(at.B).NextZone().Number(at.C).NextZone().Number(rmse);
        crown.parameter_lines.push_back(line.str());
      });
  if (fit.solve_failed) return common::Refusal{std::string(kSolverFailed)};
  crown.iterations = fit.iterations;
  crown.converged = fit.converged;
  run.Rmse = crown.Rmse;
  // The crown diameter is twice the model radius at a sine of about 0.9996, taken with the fitted
  // parameters.
  crown.Dcrm = static_cast<float>(2.0 * CrownRadiusOfSine(std::sin(1.6), L, tree.A, tree.B, tree.C));

  DrawEnvelope(tree, views, progress, draw);
  crown.status = "Dcrm: " + common::FormatPattern(crown.Dcrm, "0.0 m") +
                 " LidarMax: " + common::FormatPattern(crown.LidarMax, "0.0 m") +
                 " Foto-h: " + common::FormatPattern(tree.L, "0.0 m");
  // Running out of solves is no refusal: the crown is still drawn and returned, with this note in
  // its status.
  if (!crown.converged) crown.status += " (not converged)";
  return crown;
}

std::optional<StemDiameter> StemDiameterOf(std::uint8_t species, double D, double H) {
  if (species < 1 || species > 4) return std::nullopt;
  const StemCoefficients& p = kStemCoefficients[species - 1u];
  const photogrammetry::SafeSqrtResult crown_root = photogrammetry::SafeSqrt(10.0 * D);
  const photogrammetry::SafeSqrtResult height_root = photogrammetry::SafeSqrt(10.0 * H);
  // For species 1 with D = 4 and H = 20 the roots are 6.32 and 14.14, inner is about 15.54 and the
  // result about 24.2. Either root being refused sets the single flag.
  const double inner = p.p1 * crown_root.value - p.p2 + p.p3 * height_root.value;
  return StemDiameter{(inner * inner + p.p4) / 10.0, crown_root.refused || height_root.refused};
}

std::string TestMeasuresLine(const LocalCrown& crown, const photogrammetry::PointDataRecord& point_data,
                             int& refused) {
  const CrownModelRecord& tree = crown.tree;
  const std::uint8_t species = crown.plan.species;
  const double L = tree.L;
  common::PrintLine line;
  // Eight empty zones come first, so the values start in the ninth column.
  for (int empty = 0; empty < 8; ++empty) line.NextZone();
  line.Number(tree.X).NextZone().Number(tree.Y).NextZone();
  line.SingleNumber(tree.TopZ).NextZone().SingleNumber(tree.L).NextZone();
  line.Number(crown.LidarMax).NextZone();
  StemItem(line, StemDiameterOf(species, crown.Dcrm, L), refused);
  line.NextZone();
  // Zero stands for no photo crown diameter; the item is then left empty instead of being computed
  // from zero.
  if (point_data.PhotoCrownValue != 0.0f)
    StemItem(line, StemDiameterOf(species, point_data.PhotoCrownValue, L), refused);
  line.NextZone();
  line.SingleNumber(point_data.PhotoCrownValue).NextZone().SingleNumber(crown.Dcrm).NextZone();
  line.Number(point_data.SpareValue).NextZone().SingleNumber(static_cast<float>(crown.Rmse)).NextZone();
  line.Number(species);
  return line.str();
}

std::vector<std::string> RecordLocalCrown(const LocalCrown& crown,
                                          photogrammetry::PointDataRecord& point_data,
                                          photogrammetry::TreeFlags& flags) {
  std::vector<std::string> messages;
  int refused = 0;
  // The line takes PhotoCrownValue and SpareValue from the point data, and the assignments below
  // leave both alone.
  const std::string measures = TestMeasuresLine(crown, point_data, refused);

  point_data.X = crown.plan.top.X;
  point_data.Y = crown.plan.top.Y;
  point_data.Z = crown.plan.top.Z;
  point_data.DtmZ = static_cast<float>(crown.plan.G);
  point_data.TreeHeight = static_cast<float>(crown.plan.H);
  point_data.Species = crown.plan.species;
  point_data.CrownParamA = crown.tree.A;
  point_data.CrownParamB = crown.tree.B;
  point_data.CrownParamC = crown.tree.C;
  point_data.CrownValue1 = static_cast<float>(crown.Rmse);
  point_data.CrownValue2 = crown.Dcrm;
  point_data.CrownValue3 = static_cast<float>(crown.LidarMax);
  // Stops counting at 32767, where another step would not fit the 16-bit field.
  if (point_data.ObservationNumber < std::numeric_limits<std::int16_t>::max()) ++point_data.ObservationNumber;

  // One message for each stem diameter with a refused root, so at most two.
  for (int k = 0; k < refused; ++k) messages.emplace_back(photogrammetry::kNegativeSqrtMessage);
  if (!crown.parameter_lines.empty() && !AppendLines(kCrownParametersFile, crown.parameter_lines)) {
    messages.push_back(photogrammetry::WriteErrorText(kCrownParametersFile));
  }
  // Set whether or not the files could be written; a failed append only adds a message.
  flags.CrownModelDone = true;
  if (!AppendLines(kTestMeasuresFile, {measures}))
    messages.push_back(photogrammetry::WriteErrorText(kTestMeasuresFile));
  return messages;
}

}  // namespace quorv::laser
