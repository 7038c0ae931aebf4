#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Weighted linear least squares from the four text files the crown fitter writes (their names
// in common/least_squares_files.h):
// x = (A'PA)^-1 A'Pl with P the diagonal of the weights, solved densely (Cholesky, with a
// full-pivoting LU when that fails) after a rank check. The solution goes to
// common::kLsCorrectionFile, one "%12.8f \r\n" line per unknown.
namespace quorv::numlib {

// The largest number of unknowns the dense normal matrix is built for.
inline constexpr std::int64_t kMaxLsUnknowns = 4096;

// The linear system as the files give it; indices of the design entries from 1.
struct LsSystem {
  std::int32_t m = 0;  // observations
  std::int32_t n = 0;  // unknowns
  std::int32_t q = 0;  // design entries
  std::int32_t f = 0;  // degrees of freedom (read only for the accuracy report)
  struct Entry {
    std::int32_t row = 0;
    std::int32_t column = 0;
    double value = 0.0;
  };
  std::vector<Entry> design;
  std::vector<double> weights;
  std::vector<double> observations;
};

// One step of reading the system: which file, and why it failed.
struct LsProblem {
  std::string file;     // the program path of the file
  std::string message;  // the text shown, ending in " \n"
};

// The sizes m, n, q (and f when `with_dof`) from the first whole numbers of the size file.
// Sizes below 1 (f: below 1 as well) are refused.
std::optional<LsProblem> ParseLsSizes(std::string_view text, bool with_dof, LsSystem& system);
// The q design entries "row column value", each index inside 1..m or 1..n.
std::optional<LsProblem> ParseLsDesign(std::string_view text, LsSystem& system);
// m finite, non-negative weights.
std::optional<LsProblem> ParseLsWeights(std::string_view text, LsSystem& system);
// m finite observations.
std::optional<LsProblem> ParseLsObservations(std::string_view text, LsSystem& system);

// Solution and, on request, its accuracy: sigma0 = sqrt(v'Pv / f) with v = Ax - l, and the
// standard errors sigma0 * sqrt(diag((A'PA)^-1)). No value when the normal matrix has not full
// rank or a result is not finite.
struct LsSolution {
  std::vector<double> x;
  double sigma0 = 0.0;
  std::vector<double> standard_errors;
};
std::optional<LsSolution> SolveLsSystem(const LsSystem& system, bool with_accuracy);

// A value as "%12.8f \r\n" writes it (C locale): right-aligned in 12 characters with 8
// decimals, a blank, CR LF; wider values are written in full.
std::string LsValueLine(double value);

// The exports' three ways of running: silent, with progress messages, and with the accuracy
// report "c:\data\MatlabOutput.txt" (x, sigma0, standard errors) written before the solution.
enum class LsRun { Silent, WithMessages, WithReport };

// Reads the four files, solves and writes the output files. 1.0 when written; 0.0 after any
// failure, with the output files removed (so no earlier solution can be taken for this one)
// and, except in a silent run, a message captioned "MyFuncMatlabCall" naming file and record.
double RunLeastSquares(LsRun run);

// The covariance test routine: sizes r c from "C:\apu\matlabSVD.txt", r x c doubles from the
// start of "C:\apu\A.txt", and an empty "c:\apu\SVD.txt". 1.0, or 0.0 after a message captioned
// "MyFuncMatlabSVD".
double RunCovarianceTest();

}  // namespace quorv::numlib
