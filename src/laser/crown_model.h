#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "photogrammetry/records.h"

namespace quorv::calc {
class CalcLibrary;
}

// The crown of a single tree and the fit of its shape to laser echoes. For a tree of height L
// (metres of its top above the elevation model) the horizontal crown radius at depth d below the
// top is
//   r(d) = a L sin(4 d / L)^b + c
// with the sine in radians; for b > 0 the crown is widest at d = pi L / 8. One Gauss-Newton
// step of a fit hands the linearised system to the library's solver through text files.
namespace quorv::laser {

// One tree.
struct CrownModelRecord {
  double X = 0.0;  // the tree axis, map grid metres
  double Y = 0.0;
  float TopZ = 0.0f;            // absolute height of the top
  float L = 0.0f;               // height of the top above the elevation model
  std::int32_t PointCount = 0;  // rows of its system while fitted; the drawing adds the echoes it absorbs
  double A = 0.0;               // the parameters a, b, c (c in metres)
  double B = 0.0;
  double C = 0.0;

  friend bool operator==(const CrownModelRecord&, const CrownModelRecord&) = default;
};

// sin(depth / L * 4): the sine of the model at a depth.
double CrownSine(double depth, double L);
// The model radius of that sine: s^b (L a) + c.
double CrownRadiusOfSine(double s, double L, double a, double b, double c);

// The observations of the tree being fitted, row k one echo: its horizontal distance from the
// axis (the observed radius), its depth below the top and where it lies. Building the system puts
// the model radius, the residual and the design row of the current parameters beside each.
struct CrownObservations {
  std::vector<float> ObservedRadius;
  std::vector<float> Depth;
  std::vector<photogrammetry::XyzRecord> CrownXYZ;
  std::vector<float> ModelRadius;
  std::vector<double> Residual;
  std::vector<std::array<double, 3>> Design;

  void Clear();
  void Add(float radius, float depth, const photogrammetry::XyzRecord& at);
  std::size_t Rows() const { return ObservedRadius.size(); }
};

// The linearised system of the tree at its parameters, over its first PointCount observations
// (at most those held): per row the model radius (single precision), the residual observed minus
// model radius (the difference of the two singles), and the design row of the derivatives by
// a, b and c: s^b L, s^b (L a) ln(sin((d + 0.01) / L * 4)) (the logarithm taken 0.01 m deeper
// than the echo, the power not) and 1. Returns the root mean square of the residuals; MaxDepth
// is raised to the deepest row (compared at single precision), never lowered.
double BuildCrownLsSystem(const CrownModelRecord& tree, CrownObservations& observations, double& MaxDepth);

// The texts of the four hand-over files of a built system of n rows (each line ending CR LF):
// the size line "n 3 3n"; the design lines "j k v", v as "%.15G" writes it; the residuals as a
// print statement writes them (" .6 ", "-.8 "); and one weight "1.00" a line. The texts are
// rewritten in place, so buffers kept from one solve to the next are reused.
struct CrownLsTexts {
  std::string size;
  std::string design;
  std::string observations;
  std::string weights;
};
void CrownLsSystemTexts(const CrownObservations& observations, std::size_t n, CrownLsTexts& texts);

// The files of common/least_squares_files.h below the data root, their folder made.
struct CrownHandOverFiles {
  std::filesystem::path size;
  std::filesystem::path design;
  std::filesystem::path observations;
  std::filesystem::path weights;
  std::filesystem::path corrections;
  // No value when a name leaves the data root.
  static std::optional<CrownHandOverFiles> Map();
};

// BuildCrownLsSystem, then the four files rewritten whole: the design, observation and weight
// files first, the size file last. Rmse receives the root mean square. No value on success,
// else the file that could not be written and why.
std::optional<std::string> WriteCrownLsSystem(double& Rmse, double& MaxDepth, const CrownModelRecord& tree,
                                              CrownObservations& observations);
// The same into files mapped before, the texts made in `texts`.
std::optional<std::string> WriteCrownLsSystem(double& Rmse, double& MaxDepth, const CrownModelRecord& tree,
                                              CrownObservations& observations,
                                              const CrownHandOverFiles& files, CrownLsTexts& texts);

// The corrections of a, b and c that one solve gives.
struct CrownCorrections {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
};
// The first three numbers of a correction file (blanks, tabs and line ends separate them); no
// value when there are fewer, or one is not a finite number.
std::optional<CrownCorrections> ParseCrownCorrections(std::string_view text);
// The same for the library's correction file; no value as well when it cannot be read.
std::optional<CrownCorrections> ReadCrownCorrections();
std::optional<CrownCorrections> ReadCrownCorrections(const std::filesystem::path& file);

// One solve of a tree's system at its current parameters.
class CrownSolver {
 public:
  virtual ~CrownSolver() = default;
  // Builds the system (BuildCrownLsSystem: model radii, residuals, design, Rmse, MaxDepth) and
  // solves it; no corrections when the solve failed or gave a value that is not finite.
  virtual std::optional<CrownCorrections> Solve(const CrownModelRecord& tree, CrownObservations& observations,
                                                double& Rmse, double& MaxDepth) = 0;
};

// The program's solver: the four files written, the library's correction file removed, the
// library's least-squares solver called and its corrections read back. Counts what it did. The
// files are found below the data root at its first solve (a solver serves one command).
class LibraryCrownSolver : public CrownSolver {
 public:
  explicit LibraryCrownSolver(calc::CalcLibrary& library) : library_(library) {}
  std::optional<CrownCorrections> Solve(const CrownModelRecord& tree, CrownObservations& observations,
                                        double& Rmse, double& MaxDepth) override;
  std::int64_t Solves() const { return solves_; }
  // Lines written to the four hand-over files.
  std::int64_t LinesWritten() const { return lines_written_; }
  // Why the last solve failed; empty after one that did not.
  const std::string& Problem() const { return problem_; }

 private:
  calc::CalcLibrary& library_;
  std::optional<CrownHandOverFiles> files_;  // mapped at the first solve
  CrownLsTexts texts_;                       // the file texts, their buffers kept between solves
  std::int64_t solves_ = 0;
  std::int64_t lines_written_ = 0;
  std::string problem_;
};

// The reset of a fit that runs away: when b turns negative, or the root mean square of the
// parameters before a correction exceeds 3 m, the next solve starts from these.
inline constexpr double kCrownResetA = 0.15;
inline constexpr double kCrownResetB = 0.7;
inline constexpr double kCrownResetC = 0.6;
// A fit has converged when every correction is below this.
inline constexpr double kCrownConvergence = 0.001;

// How an iterated fit ended.
struct CrownIteration {
  int iterations = 0;      // solves made
  bool converged = false;  // the last corrections were all below kCrownConvergence
  bool solve_failed = false;
};

// An applied iteration: its number k (from 1), the tree with the parameters at which its system
// was built, and the root mean square of those parameters.
using CrownIterationApplied = std::function<void(int k, const CrownModelRecord& tree, double Rmse)>;

// Gauss-Newton on the tree's parameters: solve; stop when the corrections have converged or the
// solve count exceeds `last_update`; otherwise apply them (after `applied`), reset a runaway fit,
// and solve again. The stopping solve's corrections are not applied, so Rmse belongs to the
// parameters left in the tree. A failed solve ends the fit with solve_failed.
CrownIteration IterateCrownFit(CrownModelRecord& tree, CrownObservations& observations, double& Rmse,
                               double& MaxDepth, CrownSolver& solver, int last_update,
                               const CrownIterationApplied& applied = {});

}  // namespace quorv::laser
