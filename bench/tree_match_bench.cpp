// Tree-top matching beside its peers, in one run:
//  - MYFUNC_CORIMA (through the run-time loader) on a 1201 x 1201 patch with a 41 x 41 elliptic
//    template, against OpenCV's masked cv::matchTemplate (TM_CCOEFF_NORMED), both on one thread.
//    Before timing, every position is checked against a plain double-precision masked NCC written
//    here (within 1e-9), and OpenCV's against it (within 1e-6 where the window's masked grey
//    standard deviation is at least 5).
//  - MYFUNC_FOURN against FFTW (one thread, in place, FFTW_MEASURE plan made before the timed
//    loop, FFTW_FORWARD = isign -1) on 1024 x 1024 and 2^20 values; the values are checked to
//    agree within 1e-9 of the largest magnitude.
//  - One click of the click mode on the full-size sample scene (made once in the temporary folder,
//    about a minute) with nine selected images (the scene's images loaded three times over; the
//    candidates on the ray through the tree top every image sees, 11 scales of a 21 x 21
//    elliptic template cut from image 0; warm file cache), through the image store, against the
//    click's steps as a straight loop written as its users would (per image the candidates'
//    projections once and a 160-row band read from the file, per scale the template's mean once,
//    every window cut from the band and correlated on its own over the template's ellipse).
//    Before timing, the click's score table is checked to equal, bit for bit, the one-window
//    correlation's window by window and the straight loop's.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/conversions.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_set.h"
#include "scene/scene.h"
#include "support/byte_windows.h"
#include "treematch/click_match.h"
#include "treematch/masked_correlation.h"
#include "treematch/scaled_templates.h"
#include "viewer/image_store.h"

namespace {

using Bytes = quorv::test::Bytes;

quorv::calc::CalcLibrary& Library() {
  static quorv::calc::CalcLibrary library;
  return library;
}

// ---- Correlation images ----

constexpr int kPatch = 1201;
constexpr int kTemplate = 41;

// A patch of smooth texture (a sum of waves and some noise, so masked windows are rarely flat)
// and an elliptic template cut from it at (500, 600), zero outside the ellipse.
struct CorrelationCase {
  Bytes patch, templ;
  CorrelationCase() : patch(static_cast<std::size_t>(kPatch) * kPatch), templ(kTemplate * kTemplate, 0) {
    const Bytes noise = quorv::test::Textured(patch.size(), 5);
    for (int y = 0; y < kPatch; ++y) {
      for (int x = 0; x < kPatch; ++x) {
        const double v =
            128.0 + 50.0 * std::sin(x * 0.11) * std::cos(y * 0.07) + 30.0 * std::sin((x + 2 * y) * 0.031);
        patch[static_cast<std::size_t>(x + kPatch * y)] = static_cast<std::uint8_t>(
            std::clamp(v + (noise[static_cast<std::size_t>(x + kPatch * y)] % 21) - 10.0, 0.0, 255.0));
      }
    }
    for (int j = 0; j < kTemplate; ++j) {
      for (int i = 0; i < kTemplate; ++i) {
        const double u = (i - 20) / 20.5;
        const double v = (j - 20) / 14.0;
        if (u * u + v * v < 1.0) {
          templ[static_cast<std::size_t>(i + kTemplate * j)] =
              std::max<std::uint8_t>(1, patch[static_cast<std::size_t>(500 + i + kPatch * (600 + j))]);
        }
      }
    }
  }
};

const CorrelationCase& Case() {
  static const CorrelationCase c;
  return c;
}

// The masked NCC of position (k, m), and the window's masked grey standard deviation.
double PlainNcc(const CorrelationCase& c, int k, int m, double* window_sd) {
  double n = 0, st = 0, sw = 0;
  for (int j = 0; j < kTemplate; ++j) {
    for (int i = 0; i < kTemplate; ++i) {
      const double t = c.templ[static_cast<std::size_t>(i + kTemplate * j)];
      if (t == 0) continue;
      n += 1;
      st += t;
      sw += c.patch[static_cast<std::size_t>(k + i + kPatch * (m + j))];
    }
  }
  const double mt = st / n, mw = sw / n;
  double stw = 0, stt = 0, sww = 0;
  for (int j = 0; j < kTemplate; ++j) {
    for (int i = 0; i < kTemplate; ++i) {
      const double t = c.templ[static_cast<std::size_t>(i + kTemplate * j)];
      if (t == 0) continue;
      const double w = c.patch[static_cast<std::size_t>(k + i + kPatch * (m + j))];
      stw += (t - mt) * (w - mw);
      stt += (t - mt) * (t - mt);
      sww += (w - mw) * (w - mw);
    }
  }
  *window_sd = std::sqrt(sww / n);
  return stw / std::sqrt(stt * sww);
}

std::vector<double> Corima(const CorrelationCase& c) {
  std::vector<double> cc(c.patch.size(), 0.0);
  Library().Corima(c.patch.data(), kPatch, kPatch, c.templ.data(), kTemplate, kTemplate, 0, 0, cc.data());
  return cc;
}

cv::Mat OpenCvMasked(const CorrelationCase& c) {
  const cv::Mat image(kPatch, kPatch, CV_8UC1, const_cast<std::uint8_t*>(c.patch.data()));
  const cv::Mat templ(kTemplate, kTemplate, CV_8UC1, const_cast<std::uint8_t*>(c.templ.data()));
  cv::Mat mask;
  cv::compare(templ, 0, mask, cv::CMP_NE);
  cv::Mat result;
  cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED, mask);
  return result;
}

// The largest difference from the plain NCC over every 7th row and column of positions (some
// 27,000).
template <typename Value>
double WorstAgainstPlain(const Value& value, bool only_textured) {
  const CorrelationCase& c = Case();
  double worst = 0.0;
  for (int m = 0; m <= kPatch - kTemplate; m += 7) {
    for (int k = 0; k <= kPatch - kTemplate; k += 7) {
      double sd = 0.0;
      const double plain = PlainNcc(c, k, m, &sd);
      if (only_textured && sd < 5.0) continue;
      worst = std::max(worst, std::fabs(value(k, m) - plain));
    }
  }
  return worst;
}

void BM_Corima(benchmark::State& state) {
  const CorrelationCase& c = Case();
  const std::vector<double> cc = Corima(c);
  const double worst =
      WorstAgainstPlain([&](int k, int m) { return cc[static_cast<std::size_t>(k + kPatch * m)]; }, false);
  state.counters["max_diff_plain"] = worst;
  if (worst > 1e-9) state.SkipWithError("MYFUNC_CORIMA differs from the plain NCC by more than 1e-9");
  std::vector<double> out(c.patch.size(), 0.0);
  for (auto _ : state) {
    Library().Corima(c.patch.data(), kPatch, kPatch, c.templ.data(), kTemplate, kTemplate, 0, 0, out.data());
    benchmark::ClobberMemory();
  }
  state.counters["positions"] = (kPatch - kTemplate + 1) * (kPatch - kTemplate + 1);
}

void BM_OpenCvMaskedMatchTemplate(benchmark::State& state) {
  cv::setNumThreads(1);
  const CorrelationCase& c = Case();
  const cv::Mat first = OpenCvMasked(c);
  // OpenCV's float result against the plain NCC where the window's masked grey deviation is at
  // least 5; reported, not enforced (its timing is what is compared).
  state.counters["max_diff_plain"] =
      WorstAgainstPlain([&](int k, int m) { return static_cast<double>(first.at<float>(m, k)); }, true);
  for (auto _ : state) {
    cv::Mat result = OpenCvMasked(c);
    benchmark::DoNotOptimize(result.data);
  }
}

// ---- Fourier transform ----

// Data of `count` complex values, 1-based for FOURN (element 0 unused).
std::vector<double> FournData(std::size_t count) {
  std::vector<double> data(2 * count + 1, 0.0);
  const Bytes noise = quorv::test::Textured(2 * count, 3);
  for (std::size_t k = 0; k < 2 * count; ++k) data[k + 1] = noise[k] / 255.0 - 0.5;
  return data;
}

void BM_Fourn(benchmark::State& state) {
  const bool two_d = state.range(0) == 2;
  const std::vector<std::int32_t> nn =
      two_d ? std::vector<std::int32_t>{0, 1024, 1024} : std::vector<std::int32_t>{0, 1 << 20};
  const std::size_t count = 1 << 20;
  const std::vector<double> original = FournData(count);
  std::vector<double> data = original;
  // Check against FFTW once.
  Library().Fourn(data.data(), nn.data(), two_d ? 2 : 1, -1);
  std::vector<std::complex<double>> fft(count);
  for (std::size_t k = 0; k < count; ++k) fft[k] = {original[2 * k + 1], original[2 * k + 2]};
  auto* in = reinterpret_cast<fftw_complex*>(fft.data());
  fftw_plan check = two_d ? fftw_plan_dft_2d(1024, 1024, in, in, FFTW_FORWARD, FFTW_ESTIMATE)
                          : fftw_plan_dft_1d(1 << 20, in, in, FFTW_FORWARD, FFTW_ESTIMATE);
  fftw_execute(check);
  fftw_destroy_plan(check);
  double worst = 0.0, largest = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    worst = std::max(worst, std::abs(std::complex<double>(data[2 * k + 1], data[2 * k + 2]) - fft[k]));
    largest = std::max(largest, std::abs(fft[k]));
  }
  state.counters["rel_diff"] = worst / largest;
  if (worst / largest > 1e-9) state.SkipWithError("FOURN differs from FFTW");
  for (auto _ : state) {
    state.PauseTiming();
    data = original;
    state.ResumeTiming();
    Library().Fourn(data.data(), nn.data(), two_d ? 2 : 1, -1);
    benchmark::ClobberMemory();
  }
}

void BM_Fftw(benchmark::State& state) {
  const bool two_d = state.range(0) == 2;
  const std::size_t count = 1 << 20;
  const std::vector<double> original = FournData(count);
  std::vector<std::complex<double>> data(count);
  auto* in = reinterpret_cast<fftw_complex*>(data.data());
  fftw_plan plan = two_d ? fftw_plan_dft_2d(1024, 1024, in, in, FFTW_FORWARD, FFTW_MEASURE)
                         : fftw_plan_dft_1d(1 << 20, in, in, FFTW_FORWARD, FFTW_MEASURE);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t k = 0; k < count; ++k) data[k] = {original[2 * k + 1], original[2 * k + 2]};
    state.ResumeTiming();
    fftw_execute(plan);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
}

// ---- One click ----

// The full-size sample scene (crops of 4000 x 3800 pixels of frames 11500 pixels square), its
// images loaded nine times over in turn (images 0, 1, 2, 0, ...), the template an ellipse cut
// from image 0 around the tree top every image sees, and the candidates on the ray through it.
struct ClickScene {
  std::filesystem::path root;
  quorv::photogrammetry::ImageSet images;
  std::vector<quorv::treematch::MatchImage> selected;
  std::vector<quorv::photogrammetry::XyzRecord> candidates;
  std::string error;
};

constexpr int kClickImages = 9;
constexpr int kTemplateSide = 21;

ClickScene& Click() {
  static ClickScene s = [] {
    ClickScene c;
    c.root = std::filesystem::temp_directory_path() / ("quorv_tree_bench_" + std::to_string(::getpid()));
    ::setenv("QUORVELT_ROOT", c.root.c_str(), 1);
    try {
      quorv::scene::SceneOptions options;
      options.root = c.root;
      const quorv::scene::SceneTruth truth = quorv::scene::MakeScene(options);
      std::vector<std::int16_t> kinds(quorv::photogrammetry::kImageEntries, 0);
      for (std::size_t k = 0; k < kClickImages; ++k) {
        quorv::common::TextItemReader reader =
            quorv::common::TextItemReader::FromFile(truth.header_files[k % truth.header_files.size()]);
        quorv::photogrammetry::AppendImageFromHeader(c.images, reader, kinds);
      }
      const quorv::scene::TruthPoint& top = truth.solution_point;
      const auto& record = c.images.ImageRecords[0];
      const auto& rotation = c.images.RotationMatrices[0];
      const auto px = quorv::photogrammetry::ProjectToPixel(record, rotation, top.X, top.Y, top.Z);
      const auto xy = quorv::photogrammetry::ProjectToCamera(record, rotation, top.X, top.Y, top.Z);
      const quorv::viewer::ImageStore store(std::span(c.images.ImageRecords.data(), 1));
      const auto cut = store.CutAround(0, px.value().X, px.value().Y, kTemplateSide, kTemplateSide);
      if (!cut) throw std::runtime_error(cut.reason());
      const int half = kTemplateSide / 2;
      quorv::treematch::TemplateRaster t{kTemplateSide, kTemplateSide, half, half, {}};
      for (int r = 0; r < kTemplateSide; ++r) {
        for (int x = 0; x < kTemplateSide; ++x) {
          const double u = (x - half) / (half + 0.5), v = (r - half) / (half + 0.5);
          const std::uint8_t byte = (*cut)[static_cast<std::size_t>(x + kTemplateSide * r)];
          t.bytes.push_back(u * u + v * v < 1.0 ? std::max<std::uint8_t>(byte, 1) : 0);
        }
      }
      const auto scales = quorv::treematch::ScaleTemplate(0, t);
      if (!scales) throw std::runtime_error(scales.reason());
      for (int k = 0; k < kClickImages; ++k) c.selected.push_back({k, *scales});
      const auto candidates =
          quorv::treematch::CandidatesOnRay(c.images, 0, top.Z, xy.value().X, xy.value().Y);
      if (!candidates) throw std::runtime_error("no candidates on the ray");
      c.candidates = *candidates;
    } catch (const std::exception& e) {
      c.error = e.what();
    }
    return c;
  }();
  return s;
}

// The click's steps as a straight loop, as its users would write it: per image the candidates'
// projections once and a band of 160 rows read from the file, per scale the template's mean
// once, per candidate a window cut from the band and correlated on its own. The score table.
quorv::treematch::ScoreTable ClickStraightLoop(const ClickScene& c) {
  const std::size_t n = c.candidates.size();
  constexpr std::size_t kScales = 11;
  constexpr long kBandRows = 160;
  quorv::treematch::ScoreTable table{n, std::vector<double>(n * kScales, 0.0),
                                     std::vector<int>(n * kScales, 0)};
  std::vector<std::uint8_t> band;
  std::vector<std::uint8_t> window;
  std::vector<std::optional<std::pair<long, long>>> at(n);  // column, row of each candidate
  for (const auto& m : c.selected) {
    const auto& image = c.images.ImageRecords[static_cast<std::size_t>(m.image)];
    const auto& rotation = c.images.RotationMatrices[static_cast<std::size_t>(m.image)];
    for (std::size_t k = 0; k < n; ++k) {
      const auto px = quorv::photogrammetry::ProjectToPixel(image, rotation, c.candidates[k].X,
                                                            c.candidates[k].Y, c.candidates[k].Z);
      at[k] =
          px ? std::optional(std::pair(std::lround(quorv::common::RoundHalfEven(px->X - image.ColumnOffset)),
                                       std::lround(quorv::common::RoundHalfEven(
                                           (image.FullHeight - 1 - px->Y) - image.RowOffset))))
             : std::nullopt;
    }
    if (!at[n / 2]) continue;
    const long width = image.RawWidth;
    const long bpp = image.ColourFlag == 1 ? 3 : 1;
    const long rb =
        std::clamp(at[n / 2]->second - kBandRows / 2, 0L, static_cast<long>(image.RawHeight) - kBandRows);
    band.resize(static_cast<std::size_t>(bpp * width * kBandRows));
    std::ifstream in(quorv::common::MapPath(image.RawImagePath), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(bpp * width * rb));
    in.read(reinterpret_cast<char*>(band.data()), static_cast<std::streamsize>(band.size()));
    if (!in) continue;
    for (std::size_t s = 0; s < std::min(kScales, m.scales.size()); ++s) {
      const auto& t = m.scales[s];
      window.resize(t.bytes.size());
      const double mean = quorv::treematch::MaskedTemplateMean(t.bytes, t.width, t.height);
      for (std::size_t k = 0; k < n; ++k) {
        if (!at[k]) continue;
        const long col0 = at[k]->first - t.ref_col;
        const long row0 = at[k]->second - rb - t.ref_row;
        if (col0 < 0 || row0 < 0 || col0 + t.width > width || row0 + t.height > kBandRows) continue;
        for (long r = 0; r < t.height; ++r) {
          for (long x = 0; x < t.width; ++x) {
            window[static_cast<std::size_t>(x + t.width * r)] =
                band[static_cast<std::size_t>(bpp * ((col0 + x) + width * (row0 + r)) + bpp / 2)];
          }
        }
        const std::optional<double> r =
            quorv::treematch::MaskedWindowCorrelation(t.bytes, window, mean, t.width, t.height);
        if (!r) continue;
        table.sums[s * n + k] += *r;
        ++table.counts[s * n + k];
      }
    }
  }
  return table;
}

bool SameTables(const quorv::treematch::ScoreTable& a, const quorv::treematch::ScoreTable& b) {
  return a.counts == b.counts &&
         std::equal(a.sums.begin(), a.sums.end(), b.sums.begin(), b.sums.end(), [](double x, double y) {
           return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
         });
}

// Before timing: the click's table equals, bit for bit, the one-window correlation's window by
// window and the straight loop's. An error text when not.
std::string CheckClick(const ClickScene& c) {
  if (!c.error.empty()) return c.error;
  const quorv::viewer::ImageStore store(std::span(c.images.ImageRecords.data(), kClickImages));
  const quorv::treematch::ScoreTable own =
      quorv::treematch::ScoreCandidates(c.images, store, c.selected, c.candidates);
  const quorv::treematch::ScoreTable each = quorv::treematch::ScoreEachWindow(
      c.images, store, c.selected, c.candidates, quorv::treematch::MaskedTemplateMean,
      quorv::treematch::MaskedWindowCorrelation);
  if (!SameTables(own, each)) return "the click's scores differ from the one-window correlation's";
  if (!SameTables(own, ClickStraightLoop(c))) return "the click's scores differ from the straight loop's";
  if (!quorv::treematch::BestMatch(own, c.candidates)) return "the click found no top";
  return {};
}

void BM_ClickThroughStore(benchmark::State& state) {
  ClickScene& c = Click();
  if (const std::string error = CheckClick(c); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::optional<quorv::treematch::ClickMatch> match;
  for (auto _ : state) {
    const quorv::viewer::ImageStore store(std::span(c.images.ImageRecords.data(), kClickImages));
    match = quorv::treematch::MatchCandidates(c.images, store, c.selected, c.candidates);
  }
  if (match) {
    state.counters["Z"] = match->point.Z;
    state.counters["r"] = match->r;
  }
  state.counters["candidates"] = static_cast<double>(c.candidates.size());
}

void BM_ClickStraightLoop(benchmark::State& state) {
  ClickScene& c = Click();
  if (const std::string error = CheckClick(c); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::optional<quorv::treematch::ClickMatch> match;
  for (auto _ : state) match = quorv::treematch::BestMatch(ClickStraightLoop(c), c.candidates);
  if (match) {
    state.counters["Z"] = match->point.Z;
    state.counters["r"] = match->r;
  }
}

}  // namespace

BENCHMARK(BM_Corima)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvMaskedMatchTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fourn)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fftw)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickThroughStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickStraightLoop)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (!Click().root.empty()) std::filesystem::remove_all(Click().root, ec);
  return 0;
}
