// MYFUNC_MATLABCALLNOMSGS on the crown fitter's largest system (m = 2000 observations, n = 3
// unknowns, q = 6000 design entries) through the run-time loader, side by side with a reference
// written here: the four files read whole and parsed with std::from_chars, the normal equations
// summed straight from the triplets, an in-memory Eigen Cholesky solve, and the solution file
// written. Both read and write the same files in a temporary data root; before timing, both
// solve once and their solutions are checked to agree.

#include <unistd.h>

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "calcclient/calc_client.h"

namespace {

namespace fs = std::filesystem;

constexpr int kObservations = 2000;
constexpr int kUnknowns = 3;

std::string Number(double v) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return std::string(text, result.ptr);
}

// The files as the crown fitter writes them, below a fresh data root.
fs::path MakeFiles() {
  const fs::path root = fs::temp_directory_path() / ("quorv_ls_bench_" + std::to_string(::getpid()));
  const fs::path data = root / "c" / "data";
  fs::create_directories(data);
  ::setenv("QUORVELT_ROOT", root.c_str(), 1);
  std::ofstream(data / "matlab.txt") << kObservations << " " << kUnknowns << " " << kObservations * kUnknowns
                                     << "\r\n";
  std::ofstream design(data / "A_txt.txt");
  std::ofstream weights(data / "weights.txt");
  std::ofstream observations(data / "l_txt.txt");
  for (int i = 1; i <= kObservations; ++i) {
    const double angle = 0.01 * i;
    const double values[] = {std::cos(angle), std::sin(angle), 1.5e-5 * i};
    for (int j = 1; j <= kUnknowns; ++j) design << i << " " << j << " " << Number(values[j - 1]) << "\r\n";
    weights << "1.00\r\n";
    observations << Number(0.25 * std::cos(3.0 * angle)) << "\r\n";
  }
  return root;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The next number of `text` from `pos` on (blanks and line ends skipped).
template <typename T>
T Next(const std::string& text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\r' || text[pos] == '\n')) ++pos;
  T value{};
  const auto result = std::from_chars(text.data() + pos, text.data() + text.size(), value);
  pos = static_cast<std::size_t>(result.ptr - text.data());
  return value;
}

bool Reference(const fs::path& data) {
  const std::string sizes = ReadAll(data / "matlab.txt");
  std::size_t pos = 0;
  const int m = Next<int>(sizes, pos), n = Next<int>(sizes, pos), q = Next<int>(sizes, pos);
  const std::string design = ReadAll(data / "A_txt.txt");
  const std::string weight_text = ReadAll(data / "weights.txt");
  const std::string observation_text = ReadAll(data / "l_txt.txt");
  std::vector<double> w(static_cast<std::size_t>(m)), l(static_cast<std::size_t>(m));
  std::size_t wp = 0, lp = 0;
  for (int i = 0; i < m; ++i) {
    w[static_cast<std::size_t>(i)] = Next<double>(weight_text, wp);
    l[static_cast<std::size_t>(i)] = Next<double>(observation_text, lp);
  }
  // Entries of one row come together in the fitter's files: N and b are summed row by row.
  Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(n, n);
  Eigen::VectorXd b = Eigen::VectorXd::Zero(n);
  pos = 0;
  std::vector<std::pair<int, double>> row;
  int current = 0;
  const auto flush = [&]() {
    if (current == 0) return;
    const double wi = w[static_cast<std::size_t>(current - 1)];
    for (const auto& [j, aj] : row) {
      b(j - 1) += wi * aj * l[static_cast<std::size_t>(current - 1)];
      for (const auto& [k, ak] : row) normal(j - 1, k - 1) += wi * aj * ak;
    }
    row.clear();
  };
  for (int k = 0; k < q; ++k) {
    const int i = Next<int>(design, pos);
    const int j = Next<int>(design, pos);
    const double value = Next<double>(design, pos);
    if (i != current) {
      flush();
      current = i;
    }
    row.emplace_back(j, value);
  }
  flush();
  const Eigen::VectorXd x = normal.llt().solve(b);
  std::string out;
  for (Eigen::Index j = 0; j < n; ++j) {
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, x(j), std::chars_format::fixed, 8);
    std::string value(text, result.ptr);
    if (value.size() < 12) value.insert(0, 12 - value.size(), ' ');
    out += value + " \r\n";
  }
  std::ofstream(data / "corr_vectN.txt", std::ios::binary) << out;
  return x.allFinite();
}

// The numbers of a solution file.
std::vector<double> Solution(const fs::path& file) {
  const std::string text = ReadAll(file);
  std::vector<double> values;
  for (std::size_t pos = 0; pos < text.size();) {
    values.push_back(Next<double>(text, pos));
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\r' || text[pos] == '\n')) ++pos;
  }
  return values;
}

// Both sides solved once before timing: an error text unless both write n unknowns that agree
// to their last printed digit (8 decimals; 1e-8 apart at most, for a rounding on either side).
std::string CheckSame(quorv::calc::CalcLibrary& library, const fs::path& data) {
  if (library.MatlabCallNoMsgs(1.0) != 1.0) return "the library failed";
  const std::vector<double> ours = Solution(data / "corr_vectN.txt");
  if (!Reference(data)) return "the reference failed";
  const std::vector<double> peer = Solution(data / "corr_vectN.txt");
  if (ours.size() != kUnknowns || peer.size() != kUnknowns) return "a solution file lacks unknowns";
  for (std::size_t j = 0; j < ours.size(); ++j) {
    if (!(std::abs(ours[j] - peer[j]) <= 1.000001e-8)) return "the solutions differ";
  }
  return {};
}

void MatlabCallNoMsgs(benchmark::State& state) {
  const fs::path root = MakeFiles();
  quorv::calc::CalcLibrary library;
  if (const std::string error = CheckSame(library, root / "c" / "data"); !error.empty())
    state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (library.MatlabCallNoMsgs(1.0) != 1.0) state.SkipWithError("the library failed");
  }
  fs::remove_all(root);
}

void ReferenceSolve(benchmark::State& state) {
  const fs::path root = MakeFiles();
  quorv::calc::CalcLibrary library;
  if (const std::string error = CheckSame(library, root / "c" / "data"); !error.empty())
    state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (!Reference(root / "c" / "data")) state.SkipWithError("the reference failed");
  }
  fs::remove_all(root);
}

BENCHMARK(MatlabCallNoMsgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReferenceSolve)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
