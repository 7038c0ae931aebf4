// The template statistics and correlation exports, called through the run-time loader on the
// built library, against sums worked out independently in long double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "kernels/correlation.h"
#include "kernels/window_sums.h"
#include "support/byte_windows.h"

namespace quorv::numlib {
namespace {

using test::Bytes;

using test::Textured;

double Reference(const Bytes& a, const Bytes& b) { return test::ReferenceCorrelation(a, b); }

double Mean(const Bytes& v) {
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

Bytes Inverted(Bytes v) {
  for (auto& x : v) x = static_cast<std::uint8_t>(255 - x);
  return v;
}

class CorrelationTest : public ::testing::Test {
 protected:
  calc::CalcLibrary library_;
};

TEST_F(CorrelationTest, TemplateMeanAndSampleDeviation) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::int32_t cu, ru;
    double mean, sd, result;
  };
  const Case cases[] = {
      {"{0, 2}: zeros count, divisor N - 1", {0, 2}, 1, 0, 1.0, std::sqrt(2.0), 1.0},
      {"one pixel: sd 0", {7}, 0, 0, 7.0, 0.0, 1.0},
      {"2 x 3 template", {1, 2, 3, 4, 5, 6}, 1, 2, 3.5, std::sqrt(3.5), 1.0},
      {"no columns", {9}, -1, 0, 0.0, 0.0, 0.0},
      {"no rows", {9}, 0, -1, 0.0, 0.0, 0.0},
      {"both negative (their product would be positive)", {9}, -5, -5, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.bytes;
    double mean = -1.0;
    double sd = -1.0;
    EXPECT_EQ(library_.TempMeanStd(bytes.data(), c.cu, c.ru, &mean, &sd), c.result);
    EXPECT_NEAR(mean, c.mean, 1e-14);
    EXPECT_NEAR(sd, c.sd, 1e-14);
  }
}

TEST_F(CorrelationTest, CcoraCorrelatesSquareWindowsWithTheCallersMean) {
  struct Case {
    const char* name;
    std::int32_t n;
    Bytes a, b;
    double mean_a;
    double r;  // NaN: the long-double reference
    double result;
  };
  const double kRef = std::numeric_limits<double>::quiet_NaN();
  const Bytes a5 = Textured(25, 1);
  const Bytes a41 = Textured(41 * 41, 2);
  const Bytes b41 = Textured(41 * 41, 3);
  const Bytes a101 = Textured(101 * 101, 4);
  const Bytes b101 = Textured(101 * 101, 5);
  const Case cases[] = {
      {"identical windows", 5, a5, a5, Mean(a5), 1.0, 1.0},
      {"inverted window", 5, a5, Inverted(a5), Mean(a5), -1.0, 1.0},
      {"n = 41 is computed", 41, a41, b41, Mean(a41), kRef, 1.0},
      {"n = 101 is computed", 101, a101, b101, Mean(a101), kRef, 1.0},
      {"flat b", 5, a5, Bytes(25, 90), Mean(a5), -2.0, 0.0},
      {"flat a", 5, Bytes(25, 90), a5, 90.0, -2.0, 0.0},
      {"n = 0 refused", 0, a5, a5, Mean(a5), -2.0, 0.0},
      {"n negative refused", -3, a5, a5, Mean(a5), -2.0, 0.0},
      {"n x n beyond 32 bits refused", 46341, a5, a5, Mean(a5), -2.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes a = c.a;
    Bytes b = c.b;
    double mean_a = c.mean_a;
    std::int32_t n = c.n;
    double r = 5.0;  // a stale value: never left behind
    EXPECT_EQ(library_.CcorA(a.data(), b.data(), &r, &mean_a, &n), c.result);
    EXPECT_NEAR(r, std::isnan(c.r) ? Reference(a, b) : c.r, 1e-9);
  }
}

TEST_F(CorrelationTest, CcoraUsesTheMeanOfAGivenByTheCaller) {
  // b = a + 10 is a perfect match with the true mean; a wrong mean of a changes r, so the
  // kernel does not compute the mean of a itself. The mean of b it does compute: an offset b
  // still correlates 1.
  Bytes a = {10, 20, 30, 40};
  Bytes b = {20, 30, 40, 50};
  std::int32_t n = 2;
  double r = 0.0;
  double true_mean = 25.0;
  library_.CcorA(a.data(), b.data(), &r, &true_mean, &n);
  EXPECT_NEAR(r, 1.0, 1e-12);
  double wrong_mean = 15.0;
  library_.CcorA(a.data(), b.data(), &r, &wrong_mean, &n);
  // da = (-5, 5, 15, 25), db = (-15, -5, 5, 15): r = 500 / sqrt(900 * 500)
  EXPECT_NEAR(r, 500.0 / std::sqrt(900.0 * 500.0), 1e-12);
}

TEST(WindowSumsTest, VectorAndPortableSumsEqualAPlainLoop) {
  // Lengths around the 32-byte step, and windows of 255 long enough to carry the 32-bit lanes
  // into 64 bits more than once (over 8192 steps).
  struct Case {
    const char* name;
    Bytes a, b;
  };
  std::vector<Case> cases;
  for (const std::size_t n : {0UL, 1UL, 31UL, 32UL, 33UL, 63UL, 64UL, 65UL, 169UL, 289UL, 10201UL}) {
    cases.push_back({"textured", Textured(n, static_cast<std::uint32_t>(n) + 1),
                     Textured(n, static_cast<std::uint32_t>(n) + 2)});
  }
  cases.push_back({"all 255, 600,000 pixels", Bytes(600'000, 255), Bytes(600'000, 255)});
  cases.push_back({"255 against 0", Bytes(300'001, 255), Bytes(300'001, 0)});
  cases.push_back({"b longer: only the common length counts", Textured(40, 3), Textured(70, 4)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.a.size()) + " pixels");
    std::uint64_t sa = 0, saa = 0, sb = 0, sbb = 0, sab = 0;
    for (std::size_t k = 0; k < std::min(c.a.size(), c.b.size()); ++k) {
      const std::uint64_t x = c.a[k], y = c.b[k];
      sa += x;
      saa += x * x;
      sb += y;
      sbb += y * y;
      sab += x * y;
    }
    for (const PairSums& s : {SumPair(c.a, c.b), SumPairPortable(c.a, c.b)}) {
      EXPECT_EQ(s.a, sa);
      EXPECT_EQ(s.aa, saa);
      EXPECT_EQ(s.b, sb);
      EXPECT_EQ(s.bb, sbb);
      EXPECT_EQ(s.ab, sab);
    }
  }
}

TEST(WindowSumsTest, WindowCorrelationIsWithin1e12OfTheLongDoubleReference) {
  // Square windows of every side up to 40 and the largest search template, partly correlated,
  // with the exact mean of a; then a mean of a off by a little (the caller's rounding).
  for (int side = 1; side <= 101; side += side < 40 ? 1 : 61) {
    SCOPED_TRACE("side " + std::to_string(side));
    const auto n = static_cast<std::size_t>(side * side);
    const Bytes a = Textured(n, static_cast<std::uint32_t>(side));
    Bytes b = Textured(n, static_cast<std::uint32_t>(side) + 100);
    for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<std::uint8_t>((a[k] + b[k]) / 2);
    const std::optional<double> r = CorrelateWindows(a, b, Mean(a));
    if (side == 1) {
      EXPECT_FALSE(r);  // one pixel has no variance
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_NEAR(*r, Reference(a, b), 1e-12);
    // A mean of a off by 1e-9 moves r by far less than the tolerance of the long-double sums.
    EXPECT_NEAR(*CorrelateWindows(a, b, Mean(a) + 1e-9), Reference(a, b), 1e-12);
  }
  // Extremes: every pixel 0 or 255 in a large window, which no 32-bit sum could hold.
  Bytes a(1000 * 1000), b(1000 * 1000);
  for (std::size_t k = 0; k < a.size(); ++k) {
    a[k] = (k / 3) % 2 == 0 ? 255 : 0;
    b[k] = (k / 5) % 2 == 0 ? 255 : 0;
  }
  EXPECT_NEAR(*CorrelateWindows(a, b, Mean(a)), Reference(a, b), 1e-12);
  EXPECT_NEAR(*CorrelateWindows(a, a, Mean(a)), 1.0, 1e-15);
}

TEST_F(CorrelationTest, CcorbCorrelatesOverTheMaskWithTheFullCountAsDivisor) {
  struct Case {
    const char* name;
    std::int32_t w, h;
    Bytes a, b;
    double mean_a;
    double r, result;
  };
  // w = 4, h = 6: the mask lets through the first two columns of every row; b is 100 in the
  // two columns the mask leaves out, so any of them taking part would change r.
  Bytes mask46(24, 0);
  Bytes b46(24, 100);
  for (int row = 0; row < 6; ++row) {
    mask46[static_cast<std::size_t>(row * 4)] = static_cast<std::uint8_t>(10 + row);
    mask46[static_cast<std::size_t>(row * 4 + 1)] = static_cast<std::uint8_t>(20 + row);
    b46[static_cast<std::size_t>(row * 4)] = static_cast<std::uint8_t>(12 + 2 * row);
    b46[static_cast<std::size_t>(row * 4 + 1)] = static_cast<std::uint8_t>(24 - 2 * row);
  }
  // Worked by hand: masked sum of b = sum(12 + 2k) + sum(24 - 2k), k = 0..5 = 102 + 114 = 216,
  // mean_b = 216 / 24 = 9 (not 216 / 12 = 18). With mean_a = 17.5 (the masked mean of a):
  double sab = 0, saa = 0, sbb = 0;
  for (int k = 0; k < 6; ++k) {
    const double da1 = 10 + k - 17.5, db1 = 12 + 2 * k - 9.0;
    const double da2 = 20 + k - 17.5, db2 = 24 - 2 * k - 9.0;
    sab += da1 * db1 + da2 * db2;
    saa += da1 * da1 + da2 * da2;
    sbb += db1 * db1 + db2 * db2;
  }
  const double r46 = sab / std::sqrt(saa * sbb);
  Bytes a5 = Textured(25, 7);
  for (auto& v : a5) v = static_cast<std::uint8_t>(v | 1);  // no zero: every pixel in the mask
  const Case cases[] = {
      {"w = 4, h = 6 divides the masked sum by 24", 4, 6, mask46, b46, 17.5, r46, 1.0},
      {"empty mask", 4, 6, Bytes(24, 0), b46, 0.0, -2.0, 0.0},
      {"full mask, identical", 5, 5, a5, a5, Mean(a5), 1.0, 1.0},
      {"w = 0 refused", 0, 6, mask46, b46, 17.5, -2.0, 0.0},
      {"h negative refused", 4, -1, mask46, b46, 17.5, -2.0, 0.0},
      {"w h beyond 32 bits refused", 65536, 65536, mask46, b46, 17.5, -2.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes a = c.a;
    Bytes b = c.b;
    double mean_a = c.mean_a;
    std::int32_t w = c.w;
    std::int32_t h = c.h;
    double r = 5.0;
    EXPECT_EQ(library_.CcorB(a.data(), b.data(), &r, &mean_a, &w, &h), c.result);
    EXPECT_NEAR(r, c.r, 1e-12);
  }
}

TEST_F(CorrelationTest, CcorCutsWindowsAroundTwoPointsAndRefusesThoseThatLeave) {
  // Two 20 x 12 images; image 2 is image 1 moved 3 columns right and 2 rows down, so the
  // windows around (x, y) and (x + 3, y + 2) are the same pixels.
  const std::int64_t width = 20, height = 12;
  Bytes image1 = Textured(static_cast<std::size_t>(width * height), 11);
  Bytes image2(image1.size(), 0);
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      const std::int64_t sx = x - 3, sy = y - 2;
      image2[static_cast<std::size_t>(y * width + x)] =
          sx >= 0 && sy >= 0 ? image1[static_cast<std::size_t>(sy * width + sx)] : 0;
    }
  }
  struct Case {
    const char* name;
    std::int32_t x1, y1, x2, y2, p, q;
    double expected;  // NaN: the reference over the windows cut by hand
  };
  const double kRef = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"the same pixels", 8, 6, 11, 8, 5, 5, 1.0},
      {"non-square window, hp rows above and hq - 1 columns left", 8, 6, 11, 8, 3, 7, 1.0},
      {"different pixels", 8, 6, 8, 6, 5, 5, kRef},
      {"first row above the top edge", 8, 1, 11, 8, 5, 5, -2.0},
      {"window at the top edge exactly", 8, 2, 11, 4, 5, 5, 1.0},
      {"past the right edge (no wrap into the next row)", 18, 6, 11, 8, 5, 5, -2.0},
      {"past the left edge of image 2", 8, 6, 0, 8, 5, 5, -2.0},
      {"past the bottom edge of image 2", 8, 6, 11, 10, 5, 5, -2.0},
      {"p = 0", 8, 6, 11, 8, 0, 5, -2.0},
      {"q negative", 8, 6, 11, 8, 5, -1, -2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double expected = c.expected;
    if (std::isnan(expected)) {
      Bytes w1, w2;
      for (int i = 0; i < c.p; ++i) {
        for (int j = 0; j < c.q; ++j) {
          w1.push_back(
              image1[static_cast<std::size_t>((c.y1 - c.p / 2 + i) * width + c.x1 - c.q / 2 + 1 + j)]);
          w2.push_back(
              image2[static_cast<std::size_t>((c.y2 - c.p / 2 + i) * width + c.x2 - c.q / 2 + 1 + j)]);
        }
      }
      expected = Reference(w1, w2);
    }
    EXPECT_NEAR(library_.Ccor(image1.data(), width, height, image2.data(), width, height, c.x1, c.y1, c.x2,
                              c.y2, c.p, c.q),
                expected, 1e-12);
  }
}

TEST_F(CorrelationTest, CcorGivesNoCorrelationForAFlatWindow) {
  // The least texture bytes can have (one pixel 1 above the rest) correlates; a flat window
  // against it does not.
  Bytes flat(25, 50);
  Bytes one = flat;
  one[12] = 51;
  EXPECT_EQ(library_.Ccor(one.data(), 5, 5, flat.data(), 5, 5, 2, 2, 2, 2, 5, 4), -2.0);
  EXPECT_NEAR(library_.Ccor(one.data(), 5, 5, one.data(), 5, 5, 2, 2, 2, 2, 5, 4), 1.0, 1e-15);
}

}  // namespace
}  // namespace quorv::numlib
