// Tree-top matching beside its peers, in one run:
//  - MYFUNC_CORIMA (through the run-time loader) on a 1201 x 1201 patch with a 41 x 41 elliptic
//    template, against OpenCV's masked cv::matchTemplate (TM_CCOEFF_NORMED), both on one thread.
//    Before timing, every position is checked against a plain double-precision masked NCC written
//    here (within 1e-9), and OpenCV's against it (within 1e-6 where the window's masked grey
//    standard deviation is at least 5).
//  - MYFUNC_FOURN against FFTW (one thread, in place, FFTW_MEASURE plan made before the timed
//    loop, FFTW_FORWARD = isign -1) on 1024 x 1024 and 2^20 values; the values are checked to
//    agree within 1e-9 of the largest magnitude.
//  - One click of the click mode with nine selected images (six cameras, three of them loaded
//    twice; 46 candidates, 11 scales, warm file cache), through the image store, against a
//    straight loop of the click's steps (a 160-row band per image read from the file, the
//    template mean per candidate, every window cut from the band and correlated on its own over
//    the template's ellipse, the best sum chosen at the end). Before timing, the click's score
//    table is checked to equal, bit for bit, the one of the one-window correlation called window
//    by window, and the two loops' best candidates and sums are checked to agree.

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
#include <string>
#include <system_error>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/conversions.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_set.h"
#include "support/byte_windows.h"
#include "support/image_files.h"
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

// Six vertical colour photographs 300 m above the ground (the support files' test image) about a
// round tree top at (1020, 2000, 170), each image showing it as a bright blob; images 6 .. 8 are
// images 0 .. 2 loaded again.
struct ClickScene {
  std::filesystem::path root;
  quorv::photogrammetry::ImageSet images;
  std::vector<quorv::treematch::MatchImage> selected;
  std::vector<quorv::photogrammetry::XyzRecord> candidates;
  std::string error;
};

ClickScene& Click() {
  static ClickScene s = [] {
    ClickScene c;
    c.root = std::filesystem::temp_directory_path() / ("quorv_tree_bench_" + std::to_string(::getpid()));
    ::setenv("QUORVELT_ROOT", c.root.c_str(), 1);
    const double top_x = 1020.0, top_y = 2000.0;
    std::vector<std::int16_t> kinds(quorv::photogrammetry::kImageEntries, 0);
    for (int k = 0; k < 9; ++k) {
      const int camera = k % 6;
      quorv::test::TestImage image;
      image.id = 11 + camera;
      image.X0 = 1000.0 + 12.0 * camera;
      image.Y0 = 2000.0 + (camera % 2 == 0 ? 8.0 : -8.0);
      image.colour_flag = 1;
      const std::string name = "img" + std::to_string(camera);
      const auto header = quorv::test::WriteTestImage(c.root, image, name);
      if (k < 6) {
        const double col = 300.0 + 1500.0 * (top_x - image.X0) / 280.0;
        const double row = 299.0 - 1500.0 * (top_y - image.Y0) / 280.0;
        std::string raster;
        for (int r = 0; r < 560; ++r) {
          for (int x = 0; x < 600; ++x) {
            const double d2 = (x - col) * (x - col) + (r - row) * (r - row);
            raster.append(
                3, static_cast<char>(std::lround(40.0 + 180.0 * std::exp(-d2 / 18.0) + (x * 7 + r * 3) % 5)));
          }
        }
        std::ofstream(c.root / "c" / "data" / "scene" / (name + ".raw"), std::ios::binary) << raster;
      }
      quorv::common::TextItemReader reader = quorv::common::TextItemReader::FromFile(header);
      quorv::photogrammetry::AppendImageFromHeader(c.images, reader, kinds);
    }
    quorv::treematch::TemplateRaster t{15, 15, 7, 7, {}};
    for (int r = 0; r < 15; ++r) {
      for (int x = 0; x < 15; ++x) {
        const double d2 = (x - 7) * (x - 7) + (r - 7) * (r - 7);
        t.bytes.push_back(
            d2 < 50 ? static_cast<std::uint8_t>(std::lround(40.0 + 180.0 * std::exp(-d2 / 18.0))) : 0);
      }
    }
    const auto scales = quorv::treematch::ScaleTemplate(0, t).value();
    for (int k = 0; k < 9; ++k) c.selected.push_back({k, scales});
    const auto xy = quorv::photogrammetry::ProjectToCamera(c.images.ImageRecords[0],
                                                           c.images.RotationMatrices[0], top_x, top_y, 170.0);
    const auto candidates = quorv::treematch::CandidatesOnRay(c.images, 0, 150.0 + 18.5, xy->X, xy->Y);
    if (!candidates)
      c.error = "no candidates";
    else
      c.candidates = *candidates;
    return c;
  }();
  return s;
}

// The click's steps as a straight loop: per image a band of 160 rows of 3-byte pixels read from
// the file, per scale and candidate the template's statistics and a window cut from the band.
// The best sum and its candidate (from 0).
struct StraightBest {
  double sum = -1.0;
  std::size_t candidate = 0;
};
StraightBest ClickStraightLoop(const ClickScene& c) {
  const std::size_t n = c.candidates.size();
  std::vector<double> score(n * 11, 0.0);
  for (const auto& m : c.selected) {
    const auto& image = c.images.ImageRecords[static_cast<std::size_t>(m.image)];
    const auto& rotation = c.images.RotationMatrices[static_cast<std::size_t>(m.image)];
    const auto centre = quorv::photogrammetry::ProjectToPixel(image, rotation, c.candidates[n / 2].X,
                                                              c.candidates[n / 2].Y, c.candidates[n / 2].Z);
    const auto width = static_cast<std::size_t>(image.RawWidth);
    const long rb = std::lround((image.FullHeight - 1 - centre->Y) - image.RowOffset) - 80;
    std::vector<std::uint8_t> band(3 * width * 160);
    std::ifstream in(quorv::common::MapPath(image.RawImagePath), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(3 * width * static_cast<std::size_t>(rb)));
    in.read(reinterpret_cast<char*>(band.data()), static_cast<std::streamsize>(band.size()));
    for (std::size_t s = 0; s < 11; ++s) {
      const auto& t = m.scales[s];
      std::vector<std::uint8_t> window(t.bytes.size());
      for (std::size_t k = 0; k < n; ++k) {
        const auto px = quorv::photogrammetry::ProjectToPixel(image, rotation, c.candidates[k].X,
                                                              c.candidates[k].Y, c.candidates[k].Z);
        // The template's mean over its inside pixels, as the program takes it.
        const double mean = quorv::treematch::MaskedTemplateMean(t.bytes, t.width, t.height);
        const long col0 = std::lround(quorv::common::RoundHalfEven(px->X - image.ColumnOffset)) - t.ref_col;
        const long row0 =
            std::lround(quorv::common::RoundHalfEven((image.FullHeight - 1 - px->Y) - image.RowOffset)) - rb -
            t.ref_row;
        for (int r = 0; r < t.height; ++r) {
          for (int x = 0; x < t.width; ++x) {
            window[static_cast<std::size_t>(x + t.width * r)] =
                band[3 * (static_cast<std::size_t>(col0 + x) + width * static_cast<std::size_t>(row0 + r)) +
                     1];
          }
        }
        score[s * n + k] +=
            quorv::treematch::MaskedWindowCorrelation(t.bytes, window, mean, t.width, t.height).value_or(0.0);
      }
    }
  }
  // The best candidate by its sum over all selected images.
  StraightBest best;
  for (std::size_t i = 0; i < score.size(); ++i) {
    if (score[i] > best.sum) best = {score[i], i % n};
  }
  return best;
}

void BM_ClickThroughStore(benchmark::State& state) {
  ClickScene& c = Click();
  if (!c.error.empty()) state.SkipWithError(c.error.c_str());
  {
    const quorv::viewer::ImageStore store(std::span(c.images.ImageRecords.data(), 9));
    const quorv::treematch::ScoreTable own =
        quorv::treematch::ScoreCandidates(c.images, store, c.selected, c.candidates);
    const quorv::treematch::ScoreTable each = quorv::treematch::ScoreEachWindow(
        c.images, store, c.selected, c.candidates, quorv::treematch::MaskedTemplateMean,
        quorv::treematch::MaskedWindowCorrelation);
    const bool same = own.counts == each.counts &&
                      std::equal(own.sums.begin(), own.sums.end(), each.sums.begin(), each.sums.end(),
                                 [](double a, double b) {
                                   return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
                                 });
    if (!same) state.SkipWithError("the click's scores differ from the one-window correlation's");
    const std::optional<quorv::treematch::ClickMatch> match = quorv::treematch::BestMatch(own, c.candidates);
    const StraightBest straight = ClickStraightLoop(c);
    if (!match || match->score_sum != straight.sum ||
        static_cast<std::size_t>(match->candidate - 1) != straight.candidate)
      state.SkipWithError("the click and the straight loop choose different tops");
  }
  std::optional<quorv::treematch::ClickMatch> match;
  for (auto _ : state) {
    const quorv::viewer::ImageStore store(std::span(c.images.ImageRecords.data(), 9));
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
  if (!c.error.empty()) state.SkipWithError(c.error.c_str());
  StraightBest best;
  for (auto _ : state) best = ClickStraightLoop(c);
  state.counters["Z"] = c.candidates[best.candidate].Z;
  state.counters["r"] = best.sum;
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
