// MYFUNC_CREATENORMALIZEDIMAGE on a 10000 x 10000 image (grey and colour), rotated a few degrees
// and tilted, file to file through the run-time loader, side by side with OpenCV doing the same
// work: read the raw file, cv::warpPerspective with INTER_NEAREST under the same homography (its
// rounding moved half a pixel to match the library's cut toward zero, and its rows flipped to the
// file's bottom-first order), write the result. Before timing both sides run once and their
// outputs are compared: they may differ only where a position falls on a pixel edge or in the
// raster's outermost pixels (counted in "differing_pixels"); elsewhere the benchmark fails. OpenCV runs on
// one thread, as the library does (it starts none).
//
// The input files are made once in a temporary data root and removed at the end.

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

namespace {

namespace fs = std::filesystem;

constexpr int kSize = 10000;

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

// Both sides once before timing: an error text when an output pixel differs other than where
// the position falls on a pixel edge (within 1e-6 of one in the warp's coordinates), where the
// library's cut and OpenCV's rounding may part, or within the raster's outermost pixels, where
// the library takes positions past the last pixel's near corner as outside. The differing pixels
// are counted.
std::string CheckSame(const Setup& s, int bpp, quorv::calc::CalcLibrary& library, benchmark::State& state) {
  if (library.CreateNormalizedImage(s.f, kSize, kSize, kSize, kSize, "c:\\data\\in.raw", "c:\\data\\lib.raw",
                                    s.g.data(), s.a.data(), s.m.data()) != 1.0)
    return "the library failed";
  const std::vector<char> input = ReadAll(s.root / "c" / "data" / "in.raw");
  const cv::Mat src(kSize, kSize, bpp == 3 ? CV_8UC3 : CV_8UC1, const_cast<char*>(input.data()));
  cv::Mat dst;
  const cv::Matx33d h = Homography(s);
  cv::warpPerspective(src, dst, h, cv::Size(kSize, kSize), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                      cv::BORDER_CONSTANT, cv::Scalar::all(0));
  const std::vector<char> ours = ReadAll(s.root / "c" / "data" / "lib.raw");
  if (ours.size() != dst.total() * dst.elemSize()) return "the outputs differ in size";
  const auto on_edge = [](double v) { return std::abs(v - std::floor(v) - 0.5) < 1e-6; };
  // The library's positions stop at the last pixel's near corner; OpenCV's reach its far one.
  const auto by_border = [](double v) { return v < 0.5 || v > kSize - 1.5; };
  std::int64_t differing = 0;
  for (std::size_t p = 0; p < ours.size(); p += static_cast<std::size_t>(bpp)) {
    if (std::memcmp(ours.data() + p, dst.data + p, static_cast<std::size_t>(bpp)) == 0) continue;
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
  if (const std::string error = CheckSame(s, bpp, library, state); !error.empty())
    state.SkipWithError(error.c_str());
  for (auto _ : state) {
    const double done =
        library.CreateNormalizedImage(s.f, kSize, kSize, kSize, kSize, "c:\\data\\in.raw",
                                      "c:\\data\\lib.raw", s.g.data(), s.a.data(), s.m.data());
    if (done != 1.0) state.SkipWithError("the library failed");
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSize} * kSize * bpp);
  fs::remove_all(s.root);
}

void OpenCvPeer(benchmark::State& state) {
  const int bpp = static_cast<int>(state.range(0));
  const Setup s = MakeSetup(bpp);
  {
    quorv::calc::CalcLibrary library;
    library.SetMessageHandler([](const char*, const char*, void*) {}, nullptr);
    if (const std::string error = CheckSame(s, bpp, library, state); !error.empty())
      state.SkipWithError(error.c_str());
  }
  const cv::Matx33d h = Homography(s);
  const fs::path in = s.root / "c" / "data" / "in.raw";
  const fs::path out = s.root / "c" / "data" / "cv.raw";
  // The input and output buffers are made once and reused, as a program warping many images
  // would: each iteration reads the file into the same memory and warps into the same matrix.
  const int type = bpp == 3 ? CV_8UC3 : CV_8UC1;
  std::vector<char> input(static_cast<std::size_t>(kSize) * kSize * static_cast<std::size_t>(bpp));
  const cv::Mat src(kSize, kSize, type, input.data());
  cv::Mat dst(kSize, kSize, type, cv::Scalar::all(0));
  for (auto _ : state) {
    std::ifstream file_in(in, std::ios::binary);
    if (!file_in.read(input.data(), static_cast<std::streamsize>(input.size())))
      state.SkipWithError("reading failed");
    cv::warpPerspective(src, dst, h, cv::Size(kSize, kSize), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(dst.data),
               static_cast<std::streamsize>(dst.total() * dst.elemSize()));
    if (!file) state.SkipWithError("writing failed");
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSize} * kSize * bpp);
  fs::remove_all(s.root);
}

BENCHMARK(Normalize)
    ->Arg(1)
    ->Arg(3)
    ->ArgName("bytes_per_pixel")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(OpenCvPeer)
    ->Arg(1)
    ->Arg(3)
    ->ArgName("bytes_per_pixel")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
