// MYFUNC_CREATENORMALIZEDIMAGE on an 11500 x 11500 image (grey and colour, the full frame of the
// aerial images the stereo pair builder rectifies), rotated a few degrees and tilted, file to file
// through the run-time loader, side by side with OpenCV doing the same work: read the raw file
// with plain read() calls, cv::warpPerspective with INTER_NEAREST under the same homography (its
// rounding moved half a pixel to match the library's cut toward zero, and its rows flipped to the
// file's bottom-first order), write the result with plain write() calls. The peer's input and
// output buffers are made once and reused, as a program warping many images would. OpenCV runs
// on one thread, as the library does (it starts none).
//
// Before timing both sides run once, which also warms them: the peer's first run touches its
// buffers and output file for the first time, which on some machines costs more than the whole
// warp. The two output files are then compared: they may differ only where a position falls on a
// pixel edge or in the raster's outermost pixels (counted in "differing_pixels"); elsewhere the
// benchmark fails. Iterations are fixed, each side's reads and writes timed with it.
//
// "SideBySide" takes the two in turn within each iteration, each timed by the thread's CPU clock
// (the library starts no thread), and reports the least time of each and their ratio, which load
// coming and going between the two benchmarks cannot decide.
//
// The input files are made once in a temporary data root and removed at the end.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "calcclient/calc_client.h"
#include "thread_clock.h"

namespace {

using quorv::bench::ThreadSeconds;

namespace fs = std::filesystem;

constexpr int kSize = 11500;

struct Setup {
  fs::path root;
  double f = 1.0;
  std::array<double, 4> g{};
  std::array<double, 6> a{};
  std::array<double, 9> m{};
};

std::array<double, 9> Multiply(const std::array<double, 9>& x, const std::array<double, 9>& y) {
  std::array<double, 9> z{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) z[3 * r + c] += x[3 * r + k] * y[3 * k + c];
    }
  }
  return z;
}

// A rotation of 3 degrees about the camera axis after a tilt of 1 degree: the image plane is in
// pixels (f = 1000), centred on the image.
Setup MakeSetup(int bytes_per_pixel) {
  Setup s;
  s.root = fs::temp_directory_path() / ("quorv_normalize_bench_" + std::to_string(::getpid()));
  fs::create_directories(s.root / "c" / "data");
  ::setenv("QUORVELT_ROOT", s.root.c_str(), 1);
  s.f = 1000.0;
  const double kappa = 3.0 * M_PI / 180.0, omega = 1.0 * M_PI / 180.0;
  const std::array<double, 9> rz = {
      std::cos(kappa), -std::sin(kappa), 0, std::sin(kappa), std::cos(kappa), 0, 0, 0, 1};
  const std::array<double, 9> rx = {
      1, 0, 0, 0, std::cos(omega), -std::sin(omega), 0, std::sin(omega), std::cos(omega)};
  s.m = Multiply(rz, rx);
  s.a = {1, 0, kSize / 2.0, 0, 1, kSize / 2.0};
  s.g = {-kSize / 2.0, kSize / 2.0, 1.0, bytes_per_pixel == 3 ? 1.0 : 0.0};
  std::vector<char> row(static_cast<std::size_t>(kSize) * bytes_per_pixel);
  std::ofstream out(s.root / "c" / "data" / "in.raw", std::ios::binary);
  std::uint32_t state = 12345;
  for (int r = 0; r < kSize; ++r) {
    for (char& byte : row) {
      state = state * 1664525U + 1013904223U;
      byte = static_cast<char>(state >> 24);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return s;
}

// The homography from an output pixel (column, file row) to the input pixel (column, row from
// the top), as the library maps positions, with OpenCV's rounding moved to a cut toward zero.
cv::Matx33d Homography(const Setup& s) {
  const auto& m = s.m;
  const double f = s.f, step = s.g[2];
  const cv::Matx33d k(step, 0, s.g[0] + step / 2,  //
                      0, step, s.g[1] + step / 2 - step * (kSize - 1), 0, 0, 1);
  const cv::Matx33d cof(f * (m[4] * m[8] - m[5] * m[7]), f * (m[5] * m[6] - m[3] * m[8]),
                        f * f * (m[4] * m[6] - m[3] * m[7]),  //
                        f * (m[2] * m[7] - m[1] * m[8]), f * (m[0] * m[8] - m[2] * m[6]),
                        f * f * (m[0] * m[7] - m[1] * m[6]),  //
                        m[2] * m[4] - m[1] * m[5], m[0] * m[5] - m[2] * m[3],
                        f * (m[0] * m[4] - m[1] * m[3]));
  const auto& a = s.a;
  const cv::Matx33d affine(a[0], a[1], a[2] - 0.5,  //
                           -a[3], -a[4], (kSize - 1) - a[5] - 0.5, 0, 0, 1);
  return affine * cof * k;
}

std::vector<char> ReadAll(const fs::path& file) {
  std::vector<char> bytes(static_cast<std::size_t>(fs::file_size(file)));
  std::ifstream in(file, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The library's run: the same call for the check and every timed iteration.
bool RunLibrary(const Setup& s, quorv::calc::CalcLibrary& library) {
  return library.CreateNormalizedImage(s.f, kSize, kSize, kSize, kSize, "c:\\data\\in.raw",
                                       "c:\\data\\lib.raw", s.g.data(), s.a.data(), s.m.data()) == 1.0;
}

// The peer: a plain read() of the raw file into a buffer it keeps, cv::warpPerspective into a
// matrix it keeps, a plain write() of the matrix to a file created or emptied.
class Peer {
 public:
  Peer(const Setup& s, int bpp)
      : h_(Homography(s)),
        in_(s.root / "c" / "data" / "in.raw"),
        out_(s.root / "c" / "data" / "cv.raw"),
        input_(static_cast<std::size_t>(kSize) * kSize * static_cast<std::size_t>(bpp)),
        src_(kSize, kSize, bpp == 3 ? CV_8UC3 : CV_8UC1, input_.data()),
        dst_(kSize, kSize, src_.type()) {}

  // An error text, empty when the run worked.
  std::string Run() {
    const int in = ::open(in_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "the peer cannot open its input";
    const bool read_all =
        Transfer(input_.data(), input_.size(), [in](char* at, std::size_t n) { return ::read(in, at, n); });
    ::close(in);
    if (!read_all) return "the peer's read failed";
    cv::warpPerspective(src_, dst_, h_, cv::Size(kSize, kSize), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return "the peer cannot open its output";
    char* const data = reinterpret_cast<char*>(dst_.data);
    const bool written = Transfer(data, dst_.total() * dst_.elemSize(),
                                  [out](char* at, std::size_t n) { return ::write(out, at, n); });
    if (::close(out) != 0 || !written) return "the peer's write failed";
    return {};
  }

  const fs::path& output() const { return out_; }
  const cv::Matx33d& homography() const { return h_; }

 private:
  // Moves n bytes at `at` with `step` (a read or a write) until all are moved or it fails.
  template <typename Step>
  static bool Transfer(char* at, std::size_t n, Step step) {
    while (n > 0) {
      const ssize_t moved = step(at, n);
      if (moved <= 0) return false;
      at += moved;
      n -= static_cast<std::size_t>(moved);
    }
    return true;
  }

  cv::Matx33d h_;
  fs::path in_, out_;
  std::vector<char> input_;
  cv::Mat src_, dst_;
};

// Both sides once before timing (the peer's run is its warm-up): an error text when an output
// pixel differs other than where the position falls on a pixel edge (within 1e-6 of one in the
// warp's coordinates), where the library's cut and OpenCV's rounding may part, or within the
// raster's outermost pixels, where the library takes positions past the last pixel's near corner
// as outside. The differing pixels are counted.
std::string CheckSame(const Setup& s, int bpp, quorv::calc::CalcLibrary& library, Peer& peer,
                      benchmark::State& state) {
  if (!RunLibrary(s, library)) return "the library failed";
  if (std::string error = peer.Run(); !error.empty()) return error;
  const std::vector<char> ours = ReadAll(s.root / "c" / "data" / "lib.raw");
  const std::vector<char> theirs = ReadAll(peer.output());
  if (ours.size() != theirs.size() ||
      ours.size() != static_cast<std::size_t>(kSize) * kSize * static_cast<std::size_t>(bpp))
    return "the outputs differ in size";
  const cv::Matx33d& h = peer.homography();
  const auto on_edge = [](double v) { return std::abs(v - std::floor(v) - 0.5) < 1e-6; };
  // The library's positions stop at the last pixel's near corner; OpenCV's reach its far one.
  const auto by_border = [](double v) { return v < 0.5 || v > kSize - 1.5; };
  std::int64_t differing = 0;
  for (std::size_t p = 0; p < ours.size(); p += static_cast<std::size_t>(bpp)) {
    if (std::memcmp(ours.data() + p, theirs.data() + p, static_cast<std::size_t>(bpp)) == 0) continue;
    ++differing;
    const auto pixel = static_cast<std::int64_t>(p) / bpp;
    const double c = static_cast<double>(pixel % kSize), r = static_cast<double>(pixel / kSize);
    const double w = h(2, 0) * c + h(2, 1) * r + h(2, 2);
    const double x = (h(0, 0) * c + h(0, 1) * r + h(0, 2)) / w;
    const double y = (h(1, 0) * c + h(1, 1) * r + h(1, 2)) / w;
    if (!on_edge(x) && !on_edge(y) && !by_border(x) && !by_border(y))
      return "an output pixel differs away from a pixel edge and the border";
  }
  state.counters["differing_pixels"] = static_cast<double>(differing);
  return {};
}

void Normalize(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  const Setup s = MakeSetup(bpp);
  quorv::calc::CalcLibrary library;
  library.SetMessageHandler([](const char*, const char*, void*) {}, nullptr);
  std::string error;
  {
    Peer peer(s, bpp);
    error = CheckSame(s, bpp, library, peer, state);
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (!error.empty()) break;
    if (!RunLibrary(s, library)) {
      state.SkipWithError("the library failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSize} * kSize * bpp);
  fs::remove_all(s.root);
}

void OpenCvPeer(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  const Setup s = MakeSetup(bpp);
  Peer peer(s, bpp);
  std::string error;
  {
    quorv::calc::CalcLibrary library;
    library.SetMessageHandler([](const char*, const char*, void*) {}, nullptr);
    error = CheckSame(s, bpp, library, peer, state);
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (!error.empty()) break;
    if (error = peer.Run(); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSize} * kSize * bpp);
  fs::remove_all(s.root);
}

void SideBySide(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  const Setup s = MakeSetup(bpp);
  Peer peer(s, bpp);
  quorv::calc::CalcLibrary library;
  library.SetMessageHandler([](const char*, const char*, void*) {}, nullptr);
  std::string error = CheckSame(s, bpp, library, peer, state);
  if (!error.empty()) state.SkipWithError(error.c_str());
  double ours = HUGE_VAL, theirs = HUGE_VAL;
  for (auto _ : state) {
    if (!error.empty()) break;
    double start = ThreadSeconds();
    if (!RunLibrary(s, library)) {
      state.SkipWithError("the library failed");
      break;
    }
    ours = std::min(ours, ThreadSeconds() - start);
    start = ThreadSeconds();
    if (error = peer.Run(); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    theirs = std::min(theirs, ThreadSeconds() - start);
  }
  state.counters["ours_least_ms"] = ours * 1e3;
  state.counters["peer_least_ms"] = theirs * 1e3;
  state.counters["ratio_of_least"] = ours / theirs;
  fs::remove_all(s.root);
}

BENCHMARK(Normalize)
    ->Arg(1)
    ->Arg(3)
    ->ArgName("bytes_per_pixel")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(OpenCvPeer)
    ->Arg(1)
    ->Arg(3)
    ->ArgName("bytes_per_pixel")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(SideBySide)
    ->Arg(1)
    ->Arg(3)
    ->ArgName("bytes_per_pixel")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
