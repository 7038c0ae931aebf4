// One crown fit of 500 echoes, as the per-tree fit makes it (at most 21 solves from the start
// values of species 1): through the four hand-over files and the library's least-squares solver
// loaded at run time, side by side with the same Gauss-Newton iterations whose normal equations
// are summed and solved in process by Eigen. The two must give the same parameters to 1e-8
// before anything is timed; the in-process corrections are taken at the 8 decimals the
// library's correction file carries (unrounded, the parameters differ by up to 2.4e-8 after the
// two applied corrections of this fit).
//
// Then the allometry run's fitting stage over a 50 m square of 60,000 echoes holding 15 trees,
// through the library, its trees' parameters first checked equal to those of the same run solved
// in process.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "calcclient/calc_client.h"
#include "laser/crown_allometry.h"
#include "laser/crown_fixtures.h"
#include "laser/crown_model.h"
#include "support/crown_reference.h"

namespace {

namespace fs = std::filesystem;
using quorv::laser::CrownModelRecord;
using quorv::laser::CrownObservations;

constexpr int kEchoes = 500;
constexpr int kLastUpdate = 20;

// A data root of its own for the hand-over files.
struct BenchRoot {
  fs::path root = fs::temp_directory_path() / ("quorv_crown_bench_" + std::to_string(::getpid()));
  BenchRoot() {
    fs::create_directories(root / "c" / "data");
    ::setenv("QUORVELT_ROOT", root.c_str(), 1);
  }
  ~BenchRoot() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// 500 echoes of a 22 m tree on the envelope a 0.075, b 0.7, c 0.4, down to 0.3 L, their radii
// off it by up to 0.15 m; the top is observation 1.
CrownObservations Echoes() {
  CrownObservations observations;
  observations.Add(0.0f, 0.0f, {});
  for (int k = 1; k < kEchoes; ++k) {
    const double d = 6.6 * k / kEchoes;
    const double r = 0.075 * 22.0 * std::pow(std::sin(4.0 * d / 22.0), 0.7) + 0.4;
    const double noise = 0.15 * std::sin(12.9898 * k);
    observations.Add(static_cast<float>(r + noise), static_cast<float>(d), {});
  }
  return observations;
}

CrownModelRecord StartTree() { return {0.0, 0.0, 122.0f, 22.0f, kEchoes, 0.1, 0.75, 0.5}; }

struct Fit {
  CrownModelRecord tree;
  int solves = 0;
};

Fit RunFit(quorv::laser::CrownSolver& solver) {
  Fit fit{StartTree()};
  CrownObservations observations = Echoes();
  double rmse = 0.0;
  double max_depth = 0.0;
  const quorv::laser::CrownIteration result =
      quorv::laser::IterateCrownFit(fit.tree, observations, rmse, max_depth, solver, kLastUpdate);
  fit.solves = result.solve_failed ? -1 : result.iterations;
  return fit;
}

bool SameParameters(const Fit& a, const Fit& b) {
  return a.solves > 0 && b.solves > 0 && std::abs(a.tree.A - b.tree.A) <= 1e-8 &&
         std::abs(a.tree.B - b.tree.B) <= 1e-8 && std::abs(a.tree.C - b.tree.C) <= 1e-8;
}

// The data root, the library and one fit each way, compared before anything is timed.
struct CheckedFits {
  BenchRoot root;
  quorv::calc::CalcLibrary library;
  Fit through_files;
  Fit in_process;

  // False, with the benchmark marked failed, when the two fits differ.
  bool Agree(benchmark::State& state) {
    quorv::laser::LibraryCrownSolver files(library);
    quorv::test::InProcessCrownSolver memory(true);
    through_files = RunFit(files);
    in_process = RunFit(memory);
    if (SameParameters(through_files, in_process)) return true;
    state.SkipWithError("the fits through the files and in process differ");
    return false;
  }
};

void Report(benchmark::State& state, const Fit& fit) {
  state.counters["solves"] = fit.solves;
  state.counters["a"] = fit.tree.A;
  state.counters["b"] = fit.tree.B;
  state.counters["c"] = fit.tree.C;
}

void CrownFitThroughFiles(benchmark::State& state) {
  CheckedFits fits;
  if (!fits.Agree(state)) return;
  for (auto _ : state) {
    quorv::laser::LibraryCrownSolver solver(fits.library);
    benchmark::DoNotOptimize(RunFit(solver));
  }
  Report(state, fits.through_files);
  state.counters["lines per fit"] = static_cast<double>(fits.through_files.solves) * (1 + 5 * kEchoes);
}

void CrownFitInProcess(benchmark::State& state) {
  CheckedFits fits;
  if (!fits.Agree(state)) return;
  for (auto _ : state) {
    quorv::test::InProcessCrownSolver solver(true);
    benchmark::DoNotOptimize(RunFit(solver));
  }
  Report(state, fits.in_process);
}

constexpr int kStandEchoes = 60000;
constexpr int kTreeEchoes = 400;

// 15 trees 15 to 26 m tall on a grid of 10 m by 15 m, each with 400 echoes on its envelope down
// to 0.29 of its height, and ground echoes up to 0.5 m high filling the square to 60,000.
quorv::laser::CrownFitRun StandRun() {
  using quorv::laser::fixtures::SyntheticTree;
  quorv::laser::fixtures::EchoSet echoes;
  int t = 0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -2; i <= 2; ++i, ++t) {
      const SyntheticTree tree{10.0 * i, 15.0 * j, 15.0 + 0.8 * t, 0.07 + 0.002 * t, 0.75 + 0.01 * t, 0.3};
      echoes.AddTree(tree, kTreeEchoes - 1, 0.29 * tree.L / (kTreeEchoes - 1));
    }
  }
  for (int k = 0; echoes.points.size() < static_cast<std::size_t>(kStandEchoes); ++k) {
    const double x = -24.9 + std::fmod(k * 0.7548776662, 1.0) * 49.8;
    const double y = -24.9 + std::fmod(k * 0.5698402910, 1.0) * 49.8;
    echoes.Add(x, y, 0.5 * std::fmod(k * 0.618034, 1.0));
  }
  return echoes.Run(quorv::laser::AllometryStartTable(), 1);
}

void AllometryRunThroughFiles(benchmark::State& state) {
  const BenchRoot root;
  quorv::calc::CalcLibrary library;
  const quorv::laser::fixtures::Views views(1);
  quorv::laser::CrownFitRun reference = StandRun();
  quorv::test::InProcessCrownSolver memory(true);
  (void)quorv::laser::RunAllometryFit(reference, memory, views.crown_views(), {}, {});
  quorv::laser::CrownFitRun checked = StandRun();
  quorv::laser::LibraryCrownSolver files(library);
  (void)quorv::laser::RunAllometryFit(checked, files, views.crown_views(), {}, {});
  bool same = reference.ModelCount() == 15 && checked.ModelCount() == reference.ModelCount();
  for (std::size_t t = 0; same && t < reference.ModelCount(); ++t) {
    const CrownModelRecord& a = reference.CrownModels[t];
    const CrownModelRecord& b = checked.CrownModels[t];
    same = std::abs(a.A - b.A) <= 1e-8 && std::abs(a.B - b.B) <= 1e-8 && std::abs(a.C - b.C) <= 1e-8;
  }
  if (!same) {
    state.SkipWithError("the run through the files did not find the in-process run's 15 trees");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    quorv::laser::CrownFitRun run = StandRun();
    state.ResumeTiming();
    quorv::laser::LibraryCrownSolver solver(library);
    benchmark::DoNotOptimize(quorv::laser::RunAllometryFit(run, solver, views.crown_views(), {}, {}));
  }
  state.counters["echoes"] = static_cast<double>(checked.CrownPoints.size());
  state.counters["trees"] = static_cast<double>(checked.ModelCount());
  state.counters["solves"] = static_cast<double>(files.Solves());
  state.counters["lines"] = static_cast<double>(files.LinesWritten());
}

BENCHMARK(CrownFitThroughFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(CrownFitInProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(AllometryRunThroughFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
