/*
 * Turns a tree's crown echoes into a linearised least-squares system, passes it to the calculation
 * library through text files and steps the parameters a, b and c until they settle.
 * IterateCrownFit drives the loop: it asks a CrownSolver for corrections and applies them to the
 * tree. LibraryCrownSolver rebuilds the system from the current parameters, writes it, calls the
 * library and parses the correction file. The observations carry the measured rows from solve to
 * solve, while the model radii, residuals and design rows beside them are recomputed.
 */
#include "laser/crown_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "calcclient/calc_client.h"
#include "common/errors.h"
#include "common/file_reading.h"
#include "common/file_writing.h"
#include "common/least_squares_files.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::laser {
namespace {

void AppendWholeText(std::string& out, std::size_t value) {
  common::AppendWhole(out, static_cast<std::int64_t>(value), 1);
}

// Writes one hand-over file whole, in place: the text over the bytes already there, then a longer
// file cut to its length. The solver reads these files by position while the fitter rewrites them
// at every solve, so the file is never emptied on the way (a file cut to nothing and written again
// makes the file system write it out at once), nor deleted and made anew (each new file costs the
// file system a fresh inode). No value on success, else why not.
std::optional<std::string> WriteHandOver(const std::filesystem::path& file, const std::string& text) {
  const common::WriteResult refused = common::WriteOverStart(file, {common::BytesOf(text)}, true);
  if (refused) return refused->reason;
  return std::nullopt;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Runs from 0 up to 1 and back to 0 for depths from 0 to pi L / 4, about 15.7 m for L = 20. Deeper
// it turns negative, and std::pow of a negative base with a fractional b is not a number.
double CrownSine(double depth, double L) { return std::sin(depth / L * 4.0); }

// With s = 1, L = 20, a = 0.15, b = 0.7 and c = 0.6 the radius is 1 * 3 + 0.6 = 3.6 m.
double CrownRadiusOfSine(double s, double L, double a, double b, double c) {
  return std::pow(s, b) * (L * a) + c;
}

// Only the measured columns are emptied; the computed ones are resized when the next system is
// built.
void CrownObservations::Clear() {
  ObservedRadius.clear();
  Depth.clear();
  CrownXYZ.clear();
}

void CrownObservations::Add(float radius, float depth, const photogrammetry::XyzRecord& at) {
  ObservedRadius.push_back(radius);
  Depth.push_back(depth);
  CrownXYZ.push_back(at);
}

double BuildCrownLsSystem(const CrownModelRecord& tree, CrownObservations& observations, double& MaxDepth) {
  // A negative PointCount becomes 0 before the cast, which would otherwise wrap it to a huge
  // count; the row limit keeps the indexing inside the held observations.
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(tree.PointCount, 0)), observations.Rows());
  observations.ModelRadius.resize(n);
  observations.Residual.resize(n);
  observations.Design.resize(n);
  const double L = tree.L;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const float depth = observations.Depth[i];
    // MaxDepth is only raised here and carries over from solve to solve, so its starting value is
    // the caller's.
    if (static_cast<float>(MaxDepth) < depth) MaxDepth = depth;
    const double s = CrownSine(depth, L);
    const double power = std::pow(s, tree.B);
    const auto model = static_cast<float>(CrownRadiusOfSine(s, L, tree.A, tree.B, tree.C));
    observations.ModelRadius[i] = model;
    const float difference = observations.ObservedRadius[i] - model;
    observations.Residual[i] = difference;
    sum += observations.Residual[i] * observations.Residual[i];
    // The 0.01 m keeps the logarithm finite at the top: at depth 0 and L = 20 it is
    // ln(sin(0.002)), about -6.2, where ln(0) times a zero power would not be a number.
    observations.Design[i] = {power * L, power * (L * tree.A) * std::log(CrownSine(depth + 0.01, L)), 1.0};
  }
  // Divides by the row count, not by the degrees of freedom; with no rows this is 0 / 0, which is
  // not a number.
  return std::sqrt(sum / static_cast<double>(n));
}

void CrownLsSystemTexts(const CrownObservations& observations, std::size_t n, CrownLsTexts& texts) {
  texts.size.clear();
  AppendWholeText(texts.size, n);
  // The second number is the parameter count and the third the number of design entries: 5 rows
  // give "5 3 15".
  texts.size += " 3 ";
  AppendWholeText(texts.size, 3 * n);
  texts.size += "\r\n";
  texts.design.clear();
  texts.observations.clear();
  texts.weights.clear();
  // Capacity estimates that spare regrowth; the 6 bytes per weight are exact, four characters and
  // CR LF.
  texts.design.reserve(3 * 32 * n);
  texts.observations.reserve(24 * n);
  texts.weights.reserve(6 * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      // Rows and columns are numbered from 1 in the file, so Design[1][2] goes out as "2 3 " and
      // its value.
      AppendWholeText(texts.design, i + 1);
      texts.design += ' ';
      texts.design += static_cast<char>('1' + k);
      texts.design += ' ';
      // Adding 0.0 turns a negative zero into plain zero, so no "-0" is written. One arises at
      // depth 0 with b > 0, where a zero power meets a negative logarithm.
      common::AppendCGeneral(texts.design, observations.Design[i][k] + 0.0, 15);
      texts.design += "\r\n";
    }
    common::AppendPrintNumber(texts.observations, observations.Residual[i]);
    texts.observations += "\r\n";
    texts.weights += "1.00\r\n";
  }
}

std::optional<CrownHandOverFiles> CrownHandOverFiles::Map() {
  CrownHandOverFiles files;
  const std::pair<std::filesystem::path*, const char*> names[] = {
      {&files.size, common::kLsSizeFile},
      {&files.design, common::kLsDesignFile},
      {&files.observations, common::kLsObservationFile},
      {&files.weights, common::kLsWeightFile},
      {&files.corrections, common::kLsCorrectionFile}};
  for (const auto& [file, name] : names) {
    const std::optional<std::filesystem::path> mapped = common::TryMapPath(name);
    if (!mapped) return std::nullopt;
    std::error_code ignored;
    std::filesystem::create_directories(mapped->parent_path(), ignored);
    *file = *mapped;
  }
  return files;
}

std::optional<std::string> WriteCrownLsSystem(double& Rmse, double& MaxDepth, const CrownModelRecord& tree,
                                              CrownObservations& observations,
                                              const CrownHandOverFiles& files, CrownLsTexts& texts) {
  // Rmse and MaxDepth are set before the first write, so they hold for these parameters even when
  // a file is then refused.
  Rmse = BuildCrownLsSystem(tree, observations, MaxDepth);
  CrownLsSystemTexts(observations, observations.Residual.size(), texts);
  if (auto problem = WriteHandOver(files.design, texts.design)) return problem;
  if (auto problem = WriteHandOver(files.observations, texts.observations)) return problem;
  if (auto problem = WriteHandOver(files.weights, texts.weights)) return problem;
  return WriteHandOver(files.size, texts.size);
}

std::optional<std::string> WriteCrownLsSystem(double& Rmse, double& MaxDepth, const CrownModelRecord& tree,
                                              CrownObservations& observations) {
  const std::optional<CrownHandOverFiles> files = CrownHandOverFiles::Map();
  if (!files) return "the hand-over files lie outside the data root";
  CrownLsTexts texts;
  return WriteCrownLsSystem(Rmse, MaxDepth, tree, observations, *files, texts);
}

std::optional<CrownCorrections> ParseCrownCorrections(std::string_view text) {
  double values[3] = {};
  std::size_t pos = 0;
  for (double& value : values) {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !IsSeparator(text[pos])) ++pos;
    // The text ended before three numbers were found; anything after the third is not looked at.
    if (start == pos) return std::nullopt;
    const std::optional<double> parsed = common::ParseNumber(text.substr(start, pos - start));
    if (!parsed || !std::isfinite(*parsed)) return std::nullopt;
    value = *parsed;
  }
  return CrownCorrections{values[0], values[1], values[2]};
}

std::optional<CrownCorrections> ReadCrownCorrections(const std::filesystem::path& file) {
  common::ReadOnlyFile opened = common::ReadOnlyFile::Open(file, common::kMaxTextFileBytes);
  std::string content;
  if (!opened.ok() || !opened.ReadAll(content)) return std::nullopt;
  return ParseCrownCorrections(content);
}

std::optional<CrownCorrections> ReadCrownCorrections() {
  const std::optional<std::filesystem::path> file = common::TryMapPath(common::kLsCorrectionFile);
  if (!file) return std::nullopt;
  return ReadCrownCorrections(*file);
}

std::optional<CrownCorrections> LibraryCrownSolver::Solve(const CrownModelRecord& tree,
                                                          CrownObservations& observations, double& Rmse,
                                                          double& MaxDepth) {
  problem_.clear();
  ++solves_;
  // A successful mapping is kept for later solves; a failed one leaves files_ empty, so the next
  // solve tries again.
  if (!files_) files_ = CrownHandOverFiles::Map();
  if (!files_) {
    problem_ = "the hand-over files lie outside the data root";
    return std::nullopt;
  }
  if (auto problem = WriteCrownLsSystem(Rmse, MaxDepth, tree, observations, *files_, texts_)) {
    problem_ = *problem;
    return std::nullopt;
  }
  // One size line, then three design lines, one residual and one weight per row: 10 rows add 51.
  // They count even if the library call fails afterwards.
  lines_written_ += 1 + 5 * static_cast<std::int64_t>(observations.Residual.size());
  // No correction of an earlier solve may be taken for this one.
  std::error_code ignored;
  std::filesystem::remove(files_->corrections, ignored);
  if (library_.MatlabCallNoMsgs(1.0) != 1.0) {
    problem_ = "the solver gave no solution";
    return std::nullopt;
  }
  // Since the old file was removed, a call that reports 1 but leaves no file ends here as a
  // problem instead of repeating earlier corrections.
  std::optional<CrownCorrections> corrections = ReadCrownCorrections(files_->corrections);
  if (!corrections) problem_ = std::string(common::kLsCorrectionFile) + " holds no three finite corrections";
  return corrections;
}

CrownIteration IterateCrownFit(CrownModelRecord& tree, CrownObservations& observations, double& Rmse,
                               double& MaxDepth, CrownSolver& solver, int last_update,
                               const CrownIterationApplied& applied) {
  CrownIteration result;
  for (;;) {
    const std::optional<CrownCorrections> d = solver.Solve(tree, observations, Rmse, MaxDepth);
    if (!d) {
      result.solve_failed = true;
      return result;
    }
    ++result.iterations;
    // Tested before the solve limit, so the last permitted solve can still report convergence.
    if (std::abs(d->a) < kCrownConvergence && std::abs(d->b) < kCrownConvergence &&
        std::abs(d->c) < kCrownConvergence) {
      result.converged = true;
      return result;
    }
    // With last_update = 15 the sixteenth solve ends the fit, after at most 15 applied
    // corrections; with 0 a single solve is made and nothing is applied.
    if (result.iterations > last_update) return result;
    // Must come before the additions, because Rmse belongs to the parameters still in the tree.
    if (applied) applied(result.iterations, tree, Rmse);
    tree.A += d->a;
    tree.B += d->b;
    tree.C += d->c;
    // B is already corrected here, whereas Rmse still describes the parameters before the
    // correction. A reset does not restart the iteration count, so repeated resets still run into
    // the limit.
    if (tree.B < 0.0 || Rmse > 3.0) {
      tree.A = kCrownResetA;
      tree.B = kCrownResetB;
      tree.C = kCrownResetC;
    }
  }
}

}  // namespace quorv::laser
