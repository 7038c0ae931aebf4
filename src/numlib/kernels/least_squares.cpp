/*
 * Solves weighted least-squares problems exchanged as text files, and separately checks the input
 * of a covariance run. RunLeastSquares reads sizes, design, weights and observations in that
 * order, because the sizes decide how many records the later parsers demand and which indices they
 * accept. The parsers fill one LsSystem, SolveLsSystem turns it into an LsSolution, and
 * WriteValues stores the result. Parsers report trouble as an optional LsProblem, where no value
 * means success; the run passes it to a single failure path that deletes old results and returns
 * 0.
 */
#include "kernels/least_squares.h"

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/LU>
#include <Eigen/SparseCore>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/file_reading.h"
#include "common/least_squares_files.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "kernels/files.h"
#include "kernels/message.h"

namespace quorv::numlib {
namespace {

constexpr const char* kSizeFile = common::kLsSizeFile;
constexpr const char* kDesignFile = common::kLsDesignFile;
constexpr const char* kWeightFile = common::kLsWeightFile;
constexpr const char* kObservationFile = common::kLsObservationFile;
constexpr const char* kCorrectionFile = common::kLsCorrectionFile;
// These are program paths, so they have to go through MapFileName or ReadProgramFile before they
// name a real file.
constexpr const char* kReportFile = "c:\\data\\MatlabOutput.txt";
constexpr const char* kLsCaption = "MyFuncMatlabCall";

constexpr const char* kSvdSizeFile = "C:\\apu\\matlabSVD.txt";
constexpr const char* kSvdMatrixFile = "C:\\apu\\A.txt";
constexpr const char* kSvdOutputFile = "c:\\apu\\SVD.txt";
constexpr const char* kSvdCaption = "MyFuncMatlabSVD";

// Items of a file read with formatted input: texts between blanks, tabs and line ends.
class Items {
 public:
  // Only a view is held, and Next returns pieces of it, so the text must outlive both this object
  // and the items taken from it.
  explicit Items(std::string_view text) : text_(text) {}
  // For example, "3  -1\r\n" gives "3", then "-1", then no value. Line ends count like blanks, so
  // records may be spread over lines in any way.
  std::optional<std::string_view> Next() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<std::int32_t> WholeNumber(std::string_view item) {
  // from_chars accepts a leading minus but not a plus, so the plus is taken off first.
  if (!item.empty() && item.front() == '+') item.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
  // The number must use up the whole item: "12.5" stops at the point and is refused, as is
  // 3000000000, which does not fit in 32 bits.
  if (error != std::errc() || end != item.data() + item.size()) return std::nullopt;
  return value;
}

LsProblem Problem(const char* file, std::int64_t record, std::string_view reason) {
  return {file, std::string(file) + ": record " + IntText(record) + " " + std::string(reason) + " \n"};
}

// The next item as a finite real number; a problem naming the record otherwise.
std::optional<LsProblem> NextReal(Items& items, const char* file, std::int64_t record, double& value) {
  const std::optional<std::string_view> item = items.Next();
  if (!item) return Problem(file, record, "is missing");
  const std::optional<double> parsed = common::ParseNumber(*item);
  // Infinities and NaN are stopped here, before they can spread through the normal equations.
  // `value` is assigned only on success.
  if (!parsed || !std::isfinite(*parsed)) return Problem(file, record, "is not a finite number");
  value = *parsed;
  return std::nullopt;
}

std::optional<LsProblem> NextWhole(Items& items, const char* file, std::int64_t record, std::int32_t& value) {
  const std::optional<std::string_view> item = items.Next();
  if (!item) return Problem(file, record, "is missing");
  const std::optional<std::int32_t> parsed = WholeNumber(*item);
  if (!parsed) return Problem(file, record, "is not a whole number");
  value = *parsed;
  return std::nullopt;
}

// `count` finite real numbers, none negative when `weights`.
std::optional<LsProblem> ParseReals(std::string_view text, const char* file, std::int32_t count, bool weights,
                                    std::vector<double>& values) {
  Items items(text);
  values.clear();
  // The counter is 64 bits wide so that it can pass the largest 32-bit count and end the loop.
  // Items after the last one counted are ignored.
  for (std::int64_t k = 1; k <= count; ++k) {
    double value = 0.0;
    if (auto problem = NextReal(items, file, k, value)) return problem;
    if (weights && value < 0.0) return Problem(file, k, "is a negative weight");
    values.push_back(value);
  }
  return std::nullopt;
}

bool AllFinite(const Eigen::VectorXd& v) { return v.allFinite(); }

// A missing file or a failed removal is not reported; callers use this for cleaning up, where the
// original problem matters more.
void RemoveFile(const char* program_path) {
  if (const std::optional<std::filesystem::path> file = MapFileName(program_path)) {
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
  }
}

bool WriteValues(const char* program_path, const std::vector<double>& values) {
  const std::optional<std::filesystem::path> file = MapFileName(program_path);
  if (!file) return false;
  // Opening empties an existing file at once. If Append or Keep then fails, the destructor of
  // `out` removes the file, so no half-written list remains.
  std::optional<OutputFile> out = OutputFile::Open(*file);
  if (!out) return false;
  std::string text;
  for (double value : values) text += LsValueLine(value);
  return out->Append(text) && out->Keep();
}

// The whole of one input file, or the problem to report (the open failure's own text).
std::optional<std::string> ReadInput(const char* program_path, const char* open_failure, LsProblem& problem) {
  // `problem` is touched only when the read fails, so the caller may look at it only if no text
  // came back.
  common::ProgramFileText read = common::ReadProgramFile(program_path);
  if (!read.content) problem = {program_path, open_failure};
  return std::move(read.content);
}

}  // namespace

std::optional<LsProblem> ParseLsSizes(std::string_view text, bool with_dof, LsSystem& system) {
  Items items(text);
  // The order here is the order of the numbers in the file: "5 2 8 3" gives m = 5, n = 2, q = 8
  // and f = 3.
  std::int32_t* const fields[] = {&system.m, &system.n, &system.q, &system.f};
  // Without the degrees of freedom f is not read and keeps its earlier value; only the accuracy
  // part of SolveLsSystem uses it.
  const int count = with_dof ? 4 : 3;
  for (int k = 0; k < count; ++k) {
    if (auto problem = NextWhole(items, kSizeFile, k + 1, *fields[k])) return problem;
    if (*fields[k] < 1) return Problem(kSizeFile, k + 1, "must be at least 1");
  }
  return std::nullopt;
}

std::optional<LsProblem> ParseLsDesign(std::string_view text, LsSystem& system) {
  Items items(text);
  system.design.clear();
  // The reservation stops at 1048576 entries, so a huge q in the size file cannot claim memory
  // before the entries have been seen. Beyond that the vector grows as they arrive.
  system.design.reserve(static_cast<std::size_t>(std::min<std::int64_t>(system.q, std::int64_t{1} << 20)));
  for (std::int64_t k = 1; k <= system.q; ++k) {
    LsSystem::Entry entry;
    if (auto problem = NextWhole(items, kDesignFile, k, entry.row)) return problem;
    if (auto problem = NextWhole(items, kDesignFile, k, entry.column)) return problem;
    if (auto problem = NextReal(items, kDesignFile, k, entry.value)) return problem;
    // Rows and columns count from 1. SolveLsSystem subtracts 1 and uses them as matrix indices
    // without another test, so the bounds must hold from here on.
    if (entry.row < 1 || entry.row > system.m) {
      return Problem(kDesignFile, k, "has a row outside 1.." + IntText(system.m));
    }
    if (entry.column < 1 || entry.column > system.n) {
      return Problem(kDesignFile, k, "has a column outside 1.." + IntText(system.n));
    }
    system.design.push_back(entry);
  }
  return std::nullopt;
}

// Needs m from ParseLsSizes. A weight of zero is accepted and takes its observation out of the
// solution.
std::optional<LsProblem> ParseLsWeights(std::string_view text, LsSystem& system) {
  return ParseReals(text, kWeightFile, system.m, true, system.weights);
}

std::optional<LsProblem> ParseLsObservations(std::string_view text, LsSystem& system) {
  return ParseReals(text, kObservationFile, system.m, false, system.observations);
}

// Finds the x that minimises the weighted squares of A x - l by solving (A'PA) x = A'Pl. With one
// unknown, A = (1, 1), weights 1 and 1 and l = (2, 4), the normal matrix is 2 and the right side
// 6, so x = 3. The residuals are 1 and -1, so with f = 1 sigma0 is sqrt(2), and the standard error
// is sqrt(2) * sqrt(1/2) = 1.
std::optional<LsSolution> SolveLsSystem(const LsSystem& system, bool with_accuracy) {
  const Eigen::Index m = system.m;
  const Eigen::Index n = system.n;
  // Fewer observations or design entries than unknowns cannot give full rank.
  if (n > m || n > system.q || n > kMaxLsUnknowns) return std::nullopt;
  // The maps below read m values straight from these vectors, so shorter ones would be read past
  // their end.
  if (system.weights.size() != static_cast<std::size_t>(m) ||
      system.observations.size() != static_cast<std::size_t>(m)) {
    return std::nullopt;
  }

  std::vector<Eigen::Triplet<double>> triplets;
  triplets.reserve(system.design.size());
  for (const LsSystem::Entry& entry : system.design) {
    triplets.emplace_back(entry.row - 1, entry.column - 1, entry.value);
  }
  Eigen::SparseMatrix<double> a(m, n);
  a.setFromTriplets(triplets.begin(), triplets.end());  // duplicates are summed
  const Eigen::Map<const Eigen::VectorXd> p(system.weights.data(), m);
  const Eigen::Map<const Eigen::VectorXd> l(system.observations.data(), m);

  const Eigen::SparseMatrix<double> at_p = a.transpose() * p.asDiagonal();
  // The normal matrix is held dense, n by n, so its memory grows with the square of n; the limit
  // on unknowns above bounds it.
  const Eigen::MatrixXd normal = Eigen::MatrixXd(at_p * a);
  const Eigen::VectorXd b = at_p * l;
  // Finite input can still overflow when products are summed, and the factorisations need finite
  // numbers.
  if (!normal.allFinite() || !AllFinite(b)) return std::nullopt;

  // The LU factorisation with full pivoting decides whether the solution is unique. Its rank is
  // judged against a rounding threshold, so a nearly singular matrix is refused too.
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(normal);
  if (lu.rank() < n) return std::nullopt;
  const Eigen::LLT<Eigen::MatrixXd> llt(normal);
  // Cholesky suits a symmetric positive definite matrix, but rounding can make it fail on one that
  // passed the rank test; the LU factors already at hand then give the solution and the inverse.
  const bool cholesky = llt.info() == Eigen::Success;
  const Eigen::VectorXd x = cholesky ? Eigen::VectorXd(llt.solve(b)) : Eigen::VectorXd(lu.solve(b));
  if (!AllFinite(x)) return std::nullopt;

  LsSolution solution;
  solution.x.assign(x.data(), x.data() + n);
  if (with_accuracy) {
    const Eigen::VectorXd v = a * x - l;
    const double vpv = v.dot(p.asDiagonal() * v);
    // Divides by f as read from the file, not by m - n. ParseLsSizes must therefore have run with
    // the degrees of freedom, which makes f at least 1.
    solution.sigma0 = std::sqrt(vpv / static_cast<double>(system.f));
    const Eigen::MatrixXd identity = Eigen::MatrixXd::Identity(n, n);
    // Solving against the identity gives the inverse of the normal matrix, whose diagonal scales
    // sigma0 to the standard error of each unknown.
    const Eigen::MatrixXd qxx = cholesky ? Eigen::MatrixXd(llt.solve(identity)) : lu.inverse();
    for (Eigen::Index j = 0; j < n; ++j) {
      solution.standard_errors.push_back(solution.sigma0 * std::sqrt(qxx(j, j)));
    }
    // A square root of a negative number caused by rounding shows up as NaN, so these tests turn a
    // meaningless accuracy into no solution.
    if (!std::isfinite(solution.sigma0)) return std::nullopt;
    for (double s : solution.standard_errors) {
      if (!std::isfinite(s)) return std::nullopt;
    }
  }
  return solution;
}

std::string LsValueLine(double value) {
  // The largest double has 309 digits before the point; with a sign, the point and 8 decimals that
  // makes 319 characters, so the buffer holds any value.
  char digits[400];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 8);
  std::string text = error == std::errc() ? std::string(digits, end) : std::string("nan");
  // Pads on the left to 12 characters: 1.5 becomes "1.50000000", which gets two blanks in front.
  // Longer numbers are not cut, so columns may shift.
  if (text.size() < 12) text.insert(0, 12 - text.size(), ' ');
  return text + " \r\n";
}

double RunLeastSquares(LsRun run) {
  const bool messages = run != LsRun::Silent;
  const bool report = run == LsRun::WithReport;
  // Results of an earlier run are deleted on failure, so a reader cannot take them for the result
  // of this one. The report is deleted only in the run that writes it; the other kinds leave an
  // existing one alone.
  const auto fail = [&](const std::optional<LsProblem>& problem) {
    RemoveFile(kCorrectionFile);
    if (report) RemoveFile(kReportFile);
    if (messages && problem) ShowMessage(problem->message.c_str(), kLsCaption);
    return 0.0;
  };
  try {
    LsSystem system;
    LsProblem problem;
    const std::optional<std::string> sizes =
        ReadInput(kSizeFile, "matlab.txt:n avaus ei onnistunut \n", problem);
    if (!sizes) return fail(problem);
    // Only the report run requires the fourth number, because only it computes accuracy.
    if (auto bad = ParseLsSizes(*sizes, report, system)) return fail(bad);
    // SolveLsSystem would refuse this as well, but testing here gives a message of its own and
    // saves reading the other files.
    if (system.n > kMaxLsUnknowns) {
      return fail(
          Problem(kSizeFile, 2, "exceeds the " + IntText(kMaxLsUnknowns) + " unknowns the solver takes"));
    }
    // Progress messages belong to this kind of run alone; a report run shows just its errors, and
    // a silent run shows nothing.
    if (run == LsRun::WithMessages) {
      const std::string text = "indeksit ja A:n arvos " + IntText(system.m) + " " + IntText(system.n) + " " +
                               IntText(system.q) + " \n";
      ShowMessage(text.c_str(), kLsCaption);
    }
    const std::optional<std::string> design =
        ReadInput(kDesignFile, "A_txt.txt:n avaus ei onnistunut \n", problem);
    if (!design) return fail(problem);
    if (auto bad = ParseLsDesign(*design, system)) return fail(bad);
    const std::optional<std::string> weights =
        ReadInput(kWeightFile, "Weights.txt:n avaus ei onnistunut \n", problem);
    if (!weights) return fail(problem);
    if (auto bad = ParseLsWeights(*weights, system)) return fail(bad);
    const std::optional<std::string> observations =
        ReadInput(kObservationFile, "l:n avaus ei onnistunut \n", problem);
    if (!observations) return fail(problem);
    if (auto bad = ParseLsObservations(*observations, system)) return fail(bad);

    if (run == LsRun::WithMessages) ShowMessage("Solving Normal Equations. May take a while \n", kLsCaption);
    const std::optional<LsSolution> solution = SolveLsSystem(system, report);
    if (!solution) {
      return fail(
          LsProblem{kDesignFile, "The normal equations have no unique solution: no solution written to " +
                                     std::string(kCorrectionFile) + " \n"});
    }
    if (run == LsRun::WithMessages) {
      ShowMessage("Matlab solution now in c:\\data\\corr_vectN.txt , Return to VB-program \n", kLsCaption);
    }
    if (report) {
      // The report lists the n unknowns, then sigma0, then the n standard errors, one value to a
      // line: 5 lines for n = 2.
      std::vector<double> values = solution->x;
      values.push_back(solution->sigma0);
      values.insert(values.end(), solution->standard_errors.begin(), solution->standard_errors.end());
      if (!WriteValues(kReportFile, values)) {
        return fail(LsProblem{kReportFile, std::string(kReportFile) + " cannot be written \n"});
      }
    }
    // Written last, so in a report run the correction file appears only once the report is
    // complete. If this write fails, `fail` takes the report away again.
    if (!WriteValues(kCorrectionFile, solution->x)) {
      return fail(LsProblem{kCorrectionFile, std::string(kCorrectionFile) + " cannot be written \n"});
    }
    return 1.0;
  } catch (...) {
    // Catches every exception, whatever its cause, so they all get this text and the result 0.
    return fail(LsProblem{"", "Least squares: not enough memory for the system \n"});
  }
}

// Returns 1 when the size file is readable, the matrix file is long enough and the output file
// could be created; otherwise shows a message and returns 0. The matrix values themselves are not
// read.
double RunCovarianceTest() {
  const auto fail = [](const std::string& text) {
    ShowMessage(text.c_str(), kSvdCaption);
    return 0.0;
  };
  try {
    const common::ProgramFileText sizes = common::ReadProgramFile(kSvdSizeFile);
    if (!sizes.content) return fail(std::string(kSvdSizeFile) + " cannot be read: " + sizes.problem + " \n");
    Items items(*sizes.content);
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    // NextWhole returns a value on failure, so the first failure ends the test and its own text
    // gives way to the one below. Zero rows or columns are accepted and need no matrix data.
    if (NextWhole(items, kSvdSizeFile, 1, rows) || NextWhole(items, kSvdSizeFile, 2, columns) || rows < 0 ||
        columns < 0) {
      return fail(std::string(kSvdSizeFile) + " does not hold two whole numbers r c \n");
    }
    const std::optional<std::filesystem::path> matrix_file = MapFileName(kSvdMatrixFile);
    if (!matrix_file) return fail("Opening matrix A failed \n");
    const common::ReadOnlyFile matrix = common::ReadOnlyFile::Open(*matrix_file);
    if (!matrix.ok()) return fail("Opening matrix A failed \n");
    // r x c doubles of 8 bytes from the start of the file.
    const std::uint64_t values = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
    // Dividing the file size avoids overflow: the product of two 32-bit counts fits in 64 bits,
    // but eight times it might not. For 3 x 2 a file of 47 bytes holds 5 whole values and is
    // refused, while 48 bytes are enough.
    if (values > matrix.Size() / 8) {
      return fail(std::string(kSvdMatrixFile) + " holds fewer than " + IntText(rows) + " x " +
                  IntText(columns) + " values \n");
    }
    // The routine's covariance is never written anywhere (its output file stays empty), so it
    // is not computed.
    const std::optional<std::filesystem::path> output = MapFileName(kSvdOutputFile);
    std::optional<OutputFile> out = output ? OutputFile::Open(*output) : std::nullopt;
    // Keep follows the open directly, which leaves an empty file; without it the destructor would
    // remove the file again.
    if (!out || !out->Keep()) return fail(std::string(kSvdOutputFile) + " cannot be created \n");
    return 1.0;
  } catch (...) {
    return fail("MatlabSVD: not enough memory \n");
  }
}

}  // namespace quorv::numlib
