// The correlation-image, Fourier-transform and tree-image exports, called through the run-time
// loader on the built library and compared with answers worked out independently here.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "kernels/correlation_image.h"
#include "support/library_messages.h"

namespace quorv::numlib {
namespace {

// Fill value for result cells and for the unused element 0 of Fourier data. A correlation lies in
// -1..1 and a flat position scores 0, so a cell that still holds -7.5 was not written. The value
// is exact in binary, so it can be compared with ==.
constexpr double kUntouched = -7.5;

// GoogleTest builds a new fixture for each TEST_F, so messages_ starts empty in every test. Cases
// looped over inside one test share it, and have to clear it when they expect a fresh list.
class CorrelationImageTest : public ::testing::Test {
 protected:
  // Both members are already constructed when this body runs, so the address handed over is that
  // of a live vector.
  CorrelationImageTest() { library_.SetMessageHandler(&test::KeepMessage, &messages_); }

  calc::CalcLibrary library_;
  std::vector<std::string> messages_;
};

// A grey image stored row by row without padding, so the stride equals the width: in an image 30
// wide, pixel (2, 1) is element 32. at() checks no bounds; callers keep x and y inside the image.
struct Bytes {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(x + y * width)]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(x + y * width)]; }
};

// The same seed, size and range give the same image again within a build. With low = 1 no pixel is
// 0, which for a template means that none is masked.
Bytes RandomImage(int width, int height, std::uint32_t seed, int low = 0, int high = 255) {
  std::mt19937 random(seed);
  // The distribution draws int because the standard does not allow uniform_int_distribution over
  // 8-bit types; the cast below is lossless for ranges within 0..255.
  std::uniform_int_distribution<int> grey(low, high);
  Bytes image{std::vector<std::uint8_t>(static_cast<std::size_t>(width * height)), width, height};
  for (auto& p : image.pixels) p = static_cast<std::uint8_t>(grey(random));
  return image;
}

// An elliptic template: pixels outside the ellipse (semi-axes a, b around the centre) are 0,
// inside ones random in 1..255.
Bytes EllipticTemplate(int width, int height, std::uint32_t seed) {
  Bytes t = RandomImage(width, height, seed, 1, 255);
  // The centre falls between two pixels for an even size, while the semi-axes are half the full
  // size, so the middle of each edge stays inside. For 5 x 5 the centre is 2 and the semi-axis
  // 2.5: pixel (4, 2) has u = 0.8 and is kept, corner (4, 4) gives 0.64 + 0.64 = 1.28 and is
  // masked.
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = (x - cx) / (width / 2.0), v = (y - cy) / (height / 2.0);
      if (u * u + v * v >= 1.0) t.at(x, y) = 0;
    }
  }
  return t;
}

// The masked normalised cross-correlation at position (k, m), two passes in double precision;
// NaN for a flat position.
double NaiveCorrelation(const Bytes& image, const Bytes& t, int k, int m) {
  double count = 0, sum_t = 0, sum_w = 0;
  for (int j = 0; j < t.height; ++j) {
    for (int i = 0; i < t.width; ++i) {
      // A zero template byte is a mask, not a grey value: it leaves the count, both means and, in
      // the second pass, all three sums alone. A zero in the image counts like any other grey.
      if (t.at(i, j) == 0) continue;
      count += 1;
      sum_t += t.at(i, j);
      sum_w += image.at(k + i, m + j);
    }
  }
  const double mean_t = sum_t / count, mean_w = sum_w / count;
  double stw = 0, sww = 0, stt = 0;
  for (int j = 0; j < t.height; ++j) {
    for (int i = 0; i < t.width; ++i) {
      if (t.at(i, j) == 0) continue;
      const double dt = t.at(i, j) - mean_t, dw = image.at(k + i, m + j) - mean_w;
      stw += dw * dt;
      sww += dw * dw;
      stt += dt * dt;
    }
  }
  // A constant window makes sww 0 and a constant template makes stt 0, so the quotient would have
  // no meaning. A template with no non-zero pixel also ends here: its means are 0 / 0, but the
  // second pass adds nothing and the product stays 0.
  if (!(sww * stt >= 2e-6)) return std::nan("");
  return stw / std::sqrt(sww * stt);
}

// ---- Correlation image ---------------------------------------------------------------------

TEST_F(CorrelationImageTest, EveryPositionMatchesAPlainMaskedCorrelationAtItsReferenceCell) {
  // tw and th are the template's size; xoff and yoff name its reference pixel, the one whose place
  // in the image receives the score. The reference pixel may lie outside the template, even at
  // negative coordinates.
  struct Case {
    const char* name;
    int width, height, tw, th, xoff, yoff;
  };
  const Case cases[] = {
      {"reference pixel in the middle", 37, 29, 9, 7, 4, 3},
      {"reference pixel at the corner", 20, 24, 5, 11, 0, 0},
      {"cells partly beyond the right and bottom edge", 23, 19, 7, 5, 20, 17},
      {"cells partly before the left and top edge", 23, 19, 7, 5, -10, -6},
      {"template as large as the image", 9, 8, 9, 8, 2, 5},
      // Over 66051 non-zero pixels the sums of template times window bytes pass 32 bits.
      {"template of about 70000 pixels", 303, 301, 300, 300, 150, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes image = RandomImage(c.width, c.height, 11);
    const Bytes t = EllipticTemplate(c.tw, c.th, 12);
    std::vector<double> result(static_cast<std::size_t>(c.width * c.height), kUntouched);
    EXPECT_EQ(library_.Corima(image.pixels.data(), c.width, c.height, t.pixels.data(), c.tw, c.th, c.xoff,
                              c.yoff, result.data()),
              1.0);
    // Starts from the same fill value as the result, so the comparison below also fails if the
    // library writes a cell that no position maps to.
    std::vector<double> expected(result.size(), kUntouched);
    // Both bounds are inclusive: a 7-row template in 29 rows has 29 - 7 + 1 = 23 positions, m =
    // 0..22.
    for (int m = 0; m <= c.height - c.th; ++m) {
      for (int k = 0; k <= c.width - c.tw; ++k) {
        const int column = k + c.xoff, row = m + c.yoff;
        // Scores whose cell falls off the image are dropped, not clamped to the edge. For the 23 x
        // 19 image with offset (20, 17), k = 0..16 maps to columns 20..36 and m = 0..14 to rows
        // 17..31; only columns 20..22 and rows 17..18 exist, so six cells are expected.
        if (column < 0 || column >= c.width || row < 0 || row >= c.height) continue;
        // A flat position would put NaN here and EXPECT_NEAR fails on NaN, so the cases rely on
        // random images and templates in which no position is flat. The status 1.0 required above
        // asks for the same.
        expected[static_cast<std::size_t>(column + row * c.width)] = NaiveCorrelation(image, t, k, m);
      }
    }
    for (std::size_t cell = 0; cell < result.size(); ++cell) {
      SCOPED_TRACE(cell);
      EXPECT_NEAR(result[cell], expected[cell], 1e-9);
    }
    EXPECT_TRUE(messages_.empty());
  }
}

TEST_F(CorrelationImageTest, AnExactCopyScoresOneAndMaskedPixelsDoNotCount) {
  const Bytes t = EllipticTemplate(11, 9, 21);
  const Bytes image = RandomImage(40, 30, 22);
  const int k = 17, m = 12;
  // The cell of position (17, 12) with reference pixel (5, 4): column 22, row 16, so element 22 +
  // 16 * 40 = 662.
  const auto cell = static_cast<std::size_t>((k + 5) + (m + 4) * 40);
  // Searches the whole image but returns the one score at the copy. The status check still covers
  // every position, so an altered image must not have a flat window anywhere.
  auto score_at_copy = [&](const Bytes& searched) {
    std::vector<double> result(40 * 30, kUntouched);
    EXPECT_EQ(library_.Corima(searched.pixels.data(), 40, 30, t.pixels.data(), 11, 9, 5, 4, result.data()),
              1.0);
    return result[cell];
  };
  // Only the pixels under the template's non-zero ones replaced by `value(template byte)`.
  auto with_window = [&](const Bytes& base, auto value) {
    Bytes out = base;
    for (int j = 0; j < t.height; ++j) {
      for (int i = 0; i < t.width; ++i) {
        if (t.at(i, j) != 0) out.at(k + i, m + j) = static_cast<std::uint8_t>(value(t.at(i, j)));
      }
    }
    return out;
  };
  // Correlation ignores a linear change of grey. The copy itself gives 1, and 255 - v, which has
  // slope -1, gives -1. Pixels under the mask keep the random background, so both scores also
  // depend on the mask being honoured.
  EXPECT_DOUBLE_EQ(score_at_copy(with_window(image, [](int v) { return v; })), 1.0);
  EXPECT_NEAR(score_at_copy(with_window(image, [](int v) { return 255 - v; })), -1.0, 1e-12);

  // The image under the template's zeros changed: the score there stays exactly as it was.
  const double before = score_at_copy(image);
  Bytes changed = image;
  std::mt19937 random(23);
  for (int j = 0; j < t.height; ++j) {
    for (int i = 0; i < t.width; ++i) {
      // The cast keeps the low 8 bits, so a new byte can happen to equal the old one; the
      // ASSERT_NE below makes sure that the image as a whole did change.
      if (t.at(i, j) == 0) changed.at(k + i, m + j) = static_cast<std::uint8_t>(random());
    }
  }
  ASSERT_NE(changed.pixels, image.pixels);
  // Compared without a tolerance: masked pixels must not enter the sums at all, so not even the
  // rounding may differ.
  EXPECT_EQ(score_at_copy(changed), before);
  EXPECT_NEAR(before, NaiveCorrelation(image, t, k, m), 1e-12);
}

TEST_F(CorrelationImageTest, FlatPositionsGetZeroTheRunGoesOnAndOneMessageEndsIt) {
  // Left half flat (any template position wholly inside it is flat), right half textured.
  Bytes image = RandomImage(30, 12, 31);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 15; ++x) image.at(x, y) = 90;
  }
  const Bytes t = EllipticTemplate(5, 5, 32);
  std::vector<double> result(30 * 12, kUntouched);
  // One flat position is enough to turn the status to -1. Here 11 columns by 8 rows of positions
  // are flat, 88 in all, yet the list of messages must hold a single entry.
  EXPECT_EQ(library_.Corima(image.pixels.data(), 30, 12, t.pixels.data(), 5, 5, 2, 2, result.data()), -1.0);
  EXPECT_EQ(messages_, std::vector<std::string>{"MyFunc_corima|Trying to divide by zero in Myfunc_corima"});
  for (int m = 0; m <= 7; ++m) {
    for (int k = 0; k <= 25; ++k) {
      SCOPED_TRACE(::testing::Message() << "k=" << k << " m=" << m);
      const double r = result[static_cast<std::size_t>((k + 2) + (m + 2) * 30)];
      // k + 4 is the last column of the window. At k = 10 it is 14, still in the constant half; at
      // k = 11 it is 15, and the template has non-zero pixels in its last column, so the textured
      // column takes part.
      if (k + 4 < 15) {
        EXPECT_EQ(r, 0.0);  // exactly flat
      } else {
        EXPECT_NEAR(r, NaiveCorrelation(image, t, k, m), 1e-9);
      }
    }
  }

  // A template without a non-zero pixel makes every position flat.
  messages_.clear();
  const std::vector<std::uint8_t> empty(9, 0);
  std::vector<double> all(30 * 12, kUntouched);
  // A 3 x 3 template in 30 x 12 has positions k = 0..27 and m = 0..9. With offset (0, 0) the last
  // cell written is therefore 27 + 9 * 30, which is checked below together with one cell past it.
  EXPECT_EQ(library_.Corima(image.pixels.data(), 30, 12, empty.data(), 3, 3, 0, 0, all.data()), -1.0);
  EXPECT_EQ(messages_.size(), 1U);
  EXPECT_EQ(all[0], 0.0);
  EXPECT_EQ(all[27 + 9 * 30], 0.0);
  EXPECT_EQ(all[28 + 10 * 30], kUntouched);  // beyond the last position
}

TEST_F(CorrelationImageTest, SizesDecideWhichPositionsAreVisited) {
  const Bytes image = RandomImage(8, 6, 41);
  const Bytes t = EllipticTemplate(5, 4, 42);
  struct Case {
    const char* name;
    int width, height, tw, th;
    double status;
    int written;
  };
  // The expected number of cells is the number of positions: 5 x 6 with a 5 x 4 template gives 1 *
  // 3 = 3, and 8 x 6 gives 4 * 3 = 12. An image too small for the template is a normal run with
  // nothing to do (status 1), whereas a template size of zero or less is refused (status 0).
  const Case cases[] = {
      {"image one column narrower than the template", 4, 6, 5, 4, 1.0, 0},
      {"image as wide as the template: one column of positions", 5, 6, 5, 4, 1.0, 3},
      {"one column more: two columns", 6, 6, 5, 4, 1.0, 6},
      {"template without columns", 8, 6, 0, 4, 0.0, 0},
      {"negative template rows", 8, 6, 5, -4, 0.0, 0},
      // Integer sizes use the low 16 bits: 0x10005 reads as 5.
      {"upper half of an Integer ignored", 8, 6, 0x10005, 4, 1.0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sized for the full 8 x 6 image. The narrower cases read the same pixels with a smaller width
    // as stride, so they stay inside both buffers.
    std::vector<double> result(48, kUntouched);
    EXPECT_EQ(library_.Corima(image.pixels.data(), c.width, c.height, t.pixels.data(), c.tw, c.th, 0, 0,
                              result.data()),
              c.status);
    int written = 0;
    for (double r : result) written += r != kUntouched ? 1 : 0;
    EXPECT_EQ(written, c.written);
  }
}

// ---- Ways of summing ------------------------------------------------------------------------

ByteImage View(const Bytes& b) { return {b.pixels, b.width, b.height}; }

// A template drawn row by row: '#' a random byte in 1..255, anything else 0 (masked).
Bytes PatternTemplate(const std::vector<std::string>& rows, std::uint32_t seed) {
  // The first row sets the width, so all rows must be at least that long: the loop indexes each of
  // them up to it.
  Bytes t = RandomImage(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), seed, 1, 255);
  for (int y = 0; y < t.height; ++y) {
    for (int x = 0; x < t.width; ++x) {
      if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '#') t.at(x, y) = 0;
    }
  }
  return t;
}

// A random template with about `percent` of its pixels masked, scattered through the rows.
Bytes HoledTemplate(int width, int height, int percent, std::uint32_t seed) {
  Bytes t = RandomImage(width, height, seed, 1, 255);
  // A second generator with its own seed picks the holes, so the mask is not drawn from the
  // sequence that made the grey values.
  std::mt19937 random(seed + 1);
  for (auto& p : t.pixels) {
    // The remainder is 0..99, so 40 percent masks a pixel on the 40 values 0..39. The share is
    // approximate, not an exact count.
    if (static_cast<int>(random() % 100) < percent) p = 0;
  }
  return t;
}

// Calls CorrelateTemplate directly instead of through the loader, because there the way of summing
// can be chosen by argument. The portable path is first held against the plain correlation, then
// it serves as the reference for every path.
TEST(CorrelationSumPathsTest, EveryPathGivesThePortableResultToTheBit) {
  const std::vector<SumPath> paths = AvailableSumPaths();
  // Fixes the order of the list: the portable path first, the fastest last. A path added to the
  // list is picked up by the tests here without further change.
  ASSERT_EQ(paths.front(), SumPath::kPortable);
  EXPECT_EQ(FastestSumPath(), paths.back());
  struct Case {
    const char* name;
    Bytes image, templ;
    int xoff, yoff;
  };
  // Left half 0 (windows wholly inside it are flat), right half textured.
  Bytes half_flat = RandomImage(90, 16, 57);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 45; ++x) half_flat.at(x, y) = 0;
  }
  const Case cases[] = {
      {"41 x 41 ellipse, 110 positions a row", RandomImage(150, 60, 51), EllipticTemplate(41, 41, 52), 20,
       20},
      {"even ellipse, cells cut at the left and top", RandomImage(77, 50, 53), EllipticTemplate(12, 10, 54),
       -3, -2},
      {"even ellipse, cells cut at the right and bottom", RandomImage(77, 50, 53),
       EllipticTemplate(12, 10, 54), 70, 45},
      // Each row's stretch ends at the right edge with an odd count: the pixel after it is the
      // next row's first.
      {"odd-width rectangle without a masked pixel", RandomImage(70, 30, 55), RandomImage(7, 5, 56, 1, 255),
       3, 2},
      {"masked pixels inside the rows: odd and even runs", RandomImage(129, 40, 58),
       HoledTemplate(13, 9, 40, 59), 6, 4},
      {"one pixel, 65 positions a row", RandomImage(65, 9, 60), PatternTemplate({"#"}, 61), 0, 0},
      {"one column", RandomImage(33, 20, 62), PatternTemplate({"#", "#", ".", "#", "#"}, 63), 0, 1},
      {"empty rows, a row of only its last pixel, a row of its two ends", RandomImage(40, 25, 64),
       PatternTemplate({"......", ".....#", "######", "#....#", "......"}, 65), 2, 2},
      {"template as large as the image", RandomImage(9, 8, 66), EllipticTemplate(9, 8, 67), 4, 3},
      {"positions exactly one block of 64", RandomImage(74, 20, 68), EllipticTemplate(11, 11, 69), 5, 5},
      {"fewer positions than half a block", RandomImage(30, 12, 70), EllipticTemplate(9, 7, 71), 0, 0},
      {"image zeros count, flat windows", half_flat, EllipticTemplate(7, 7, 72), 3, 3},
      {"no non-zero template pixel", RandomImage(20, 10, 73), PatternTemplate({"...", "..."}, 74), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refills the result before each run, so cells outside the visited positions hold the same
    // bits for every path and a stray write shows up as a difference. The return value tells
    // whether any position was flat.
    const auto run = [&](SumPath path, std::vector<double>& result) {
      result.assign(c.image.pixels.size(), kUntouched);
      return CorrelateTemplate(View(c.image), View(c.templ), c.xoff, c.yoff, result, path);
    };
    std::vector<double> portable;
    const bool portable_flat = run(SumPath::kPortable, portable);
    // The portable result itself is the plain correlation.
    for (int m = 0; m <= c.image.height - c.templ.height; ++m) {
      for (int k = 0; k <= c.image.width - c.templ.width; ++k) {
        const int column = k + c.xoff, row = m + c.yoff;
        if (column < 0 || column >= c.image.width || row < 0 || row >= c.image.height) continue;
        const double naive = NaiveCorrelation(c.image, c.templ, k, m);
        // The reference reports a flat position as NaN, the kernel writes 0 there, so the two are
        // matched up before comparing.
        EXPECT_NEAR(portable[static_cast<std::size_t>(column + row * c.image.width)],
                    std::isnan(naive) ? 0.0 : naive, 1e-9)
            << "k=" << k << " m=" << m;
      }
    }
    for (const SumPath path : paths) {
      SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path));
      std::vector<double> result;
      EXPECT_EQ(run(path, result), portable_flat);
      std::size_t differing = 0;
      for (std::size_t cell = 0; cell < result.size(); ++cell) {
        // Comparing bits is stricter than ==: it tells -0.0 from 0.0, and it would accept equal
        // NaN patterns, which == never does.
        if (std::bit_cast<std::uint64_t>(result[cell]) != std::bit_cast<std::uint64_t>(portable[cell])) {
          // Only the first difference is reported by cell; the rest are counted, which keeps a
          // broken path from printing thousands of failures.
          if (differing++ == 0) ADD_FAILURE() << "first differing cell " << cell;
        }
      }
      EXPECT_EQ(differing, 0U);
    }
  }
}

TEST(CorrelationSumPathsTest, SumsNearTwoToThe31StayExact) {
  // Nearly all template and image bytes are 255, so a sum of template times window bytes comes
  // within 0.01 % of count * 255^2: below 2^31 with 33025 non-zero template pixels, above it
  // with 33026. One template byte of 254, and a sprinkle of 254 in the image, keep the
  // variances apart from zero.
  Bytes image{std::vector<std::uint8_t>(206 * 170, 255), 206, 170};
  // 1031 is 5 * 206 + 1, so the 34 altered pixels run diagonally, one column further right every
  // five rows, and windows at all positions contain some of them.
  for (std::size_t i = 0; i < image.pixels.size(); i += 1031) image.pixels[i] = 254;
  // 33025 * 65025 = 2147450625 is just below 2^31 = 2147483648, and 33026 * 65025 = 2147515650 is
  // just above. The few bytes of 254 lower a sum by at most 35 * 255 = 8925, so the second case
  // still passes 2^31.
  for (const int count : {33025, 33026}) {
    SCOPED_TRACE(count);
    Bytes t{std::vector<std::uint8_t>(200 * 166, 0), 200, 166};
    // The template has 33200 pixels, so filling the first `count` leaves the end of its last row
    // masked: 33025 is 165 full rows of 200 and 25 pixels more.
    std::fill(t.pixels.begin(), t.pixels.begin() + count, 255);
    t.pixels[7777] = 254;
    for (const SumPath path : AvailableSumPaths()) {
      SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path));
      std::vector<double> result(image.pixels.size(), kUntouched);
      EXPECT_FALSE(CorrelateTemplate(View(image), View(t), 0, 0, result, path));
      // The template leaves 170 - 166 = 4 rows and 206 - 200 = 6 columns of play, so these 35
      // positions are all there are.
      for (int m = 0; m <= 4; ++m) {
        for (int k = 0; k <= 6; ++k) {
          EXPECT_NEAR(result[static_cast<std::size_t>(k + m * 206)], NaiveCorrelation(image, t, k, m), 1e-9)
              << "k=" << k << " m=" << m;
        }
      }
    }
  }
}

// ---- Fourier transform ---------------------------------------------------------------------

using Complex = std::complex<double>;

// The direct transform of every dimension, the first varying fastest.
std::vector<Complex> DirectTransform(std::vector<Complex> values, const std::vector<int>& sizes, int sign) {
  // Distance between neighbours along the current dimension: the product of the sizes already
  // done.
  std::size_t before = 1;
  for (const int size : sizes) {
    const auto n = static_cast<std::size_t>(size);
    std::vector<Complex> out(values.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
      const std::size_t k = (index / before) % n;
      // First element of the line through `index` along this dimension. With sizes {8, 4}, the
      // second dimension has before = 8; index 13 gives k = 1 and base = 5, and the sum runs over
      // elements 5, 13, 21 and 29.
      const std::size_t base = index - k * before;
      Complex sum = 0;
      for (std::size_t j = 0; j < n; ++j) {
        // No factor 1 / n is applied for either sign, so both directions are plain sums and going
        // there and back multiplies by the number of values.
        const double angle =
            sign * 2 * std::numbers::pi * static_cast<double>(j * k) / static_cast<double>(n);
        sum += values[base + j * before] * std::polar(1.0, angle);
      }
      out[index] = sum;
    }
    // Replaced only after the whole dimension is done, since every sum needs the old values of its
    // line. The next dimension then works on this one's output.
    values = out;
    before *= n;
  }
  return values;
}

TEST_F(CorrelationImageTest, FournEqualsTheDirectTransformInEveryDimension) {
  struct Case {
    const char* name;
    std::vector<int> sizes;
    int sign;
  };
  const Case cases[] = {
      {"one dimension, forward", {16}, 1},
      {"one dimension, backward", {16}, -1},
      {"an odd power of two", {32}, -1},
      {"two dimensions", {8, 4}, -1},
      {"three dimensions", {2, 4, 8}, 1},
      {"sizes of one", {1, 4, 1}, 1},
      {"a dimension whose values lie far apart", {64, 8}, 1},
  };
  std::mt19937 random(51);
  std::uniform_real_distribution<double> value(-10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t count = 1;
    for (int s : c.sizes) count *= static_cast<std::size_t>(s);
    std::vector<Complex> input(count);
    for (auto& v : input) v = {value(random), value(random)};
    // Value m has its real part at 2m + 1 and its imaginary part at 2m + 2, which takes one
    // element more than 2 * count.
    std::vector<double> data(2 * count + 1);
    data[0] = kUntouched;  // element 0 is not used
    for (std::size_t m = 0; m < count; ++m) {
      data[2 * m + 1] = input[m].real();
      data[2 * m + 2] = input[m].imag();
    }
    // The sizes count from 1 as well. Slot 0 holds a number that is no valid size, so reading it
    // as one would spoil the run.
    std::vector<std::int32_t> nn = {-99};
    nn.insert(nn.end(), c.sizes.begin(), c.sizes.end());
    // Fourn returns -1.0 when it has done the transform and 0.0 when it refuses the sizes, unlike
    // Corima, where -1.0 reports a flat position.
    EXPECT_EQ(library_.Fourn(data.data(), nn.data(), static_cast<std::int32_t>(c.sizes.size()), c.sign),
              -1.0);
    const std::vector<Complex> expected = DirectTransform(input, c.sizes, c.sign);
    EXPECT_EQ(data[0], kUntouched);
    for (std::size_t m = 0; m < count; ++m) {
      SCOPED_TRACE(m);
      EXPECT_NEAR(data[2 * m + 1], expected[m].real(), 1e-10);
      EXPECT_NEAR(data[2 * m + 2], expected[m].imag(), 1e-10);
    }
  }
}

TEST_F(CorrelationImageTest, LongFournLinesEqualTheDirectSumsAtSampledFrequencies) {
  // Lines long enough to be transformed as a matrix of shorter ones, square (2^14) and not
  // (2^13), each frequency checked against its direct sum in long double.
  std::mt19937 random(52);
  std::uniform_real_distribution<double> value(-1, 1);
  for (const int n : {1 << 13, 1 << 14}) {
    for (const int sign : {1, -1}) {
      SCOPED_TRACE(testing::Message() << n << " values, sign " << sign);
      const auto count = static_cast<std::size_t>(n);
      std::vector<double> data(2 * count + 1);
      for (std::size_t k = 1; k < data.size(); ++k) data[k] = value(random);
      // The transform works in place, so the direct sums need a copy of the input.
      const std::vector<double> input = data;
      const std::int32_t nn[] = {0, n};
      ASSERT_EQ(library_.Fourn(data.data(), nn, 1, sign), -1.0);
      std::uniform_int_distribution<std::size_t> frequency(0, count - 1);
      for (int sample = 0; sample < 24; ++sample) {
        // The first two samples are fixed at the ends of the range, frequency 0 and the last one;
        // the other 22 are drawn at random. Checking all of them directly would cost n * n terms.
        const std::size_t k = sample < 2 ? (sample == 0 ? 0 : count - 1) : frequency(random);
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < count; ++j) {
          // Whole turns do not change the sine and cosine, so j * k is first reduced modulo the
          // count. The angle stays below one turn, which keeps the rounding error of the reference
          // small.
          const long double angle =
              sign * 2 * std::numbers::pi_v<long double> * static_cast<long double>(j * k % count) / n;
          const long double c = std::cos(angle), s = std::sin(angle);
          re += input[2 * j + 1] * c - input[2 * j + 2] * s;
          im += input[2 * j + 1] * s + input[2 * j + 2] * c;
        }
        EXPECT_NEAR(data[2 * k + 1], static_cast<double>(re), 1e-10) << k;
        EXPECT_NEAR(data[2 * k + 2], static_cast<double>(im), 1e-10) << k;
      }
    }
  }
}

TEST_F(CorrelationImageTest, FournThereAndBackMultipliesByTheCountAndRefusesOtherSizes) {
  std::vector<double> impulse = {kUntouched, 1, 0, 0, 0, 0, 0, 0, 0};
  const std::int32_t four[] = {0, 4};
  ASSERT_EQ(library_.Fourn(impulse.data(), four, 1, 1), -1.0);
  // A single 1 at the first place has the same sum, 1 + 0i, at every frequency. The comparison is
  // exact and includes element 0.
  EXPECT_EQ(impulse, (std::vector<double>{kUntouched, 1, 0, 1, 0, 1, 0, 1, 0}));

  std::mt19937 random(52);
  std::uniform_real_distribution<double> value(-1, 1);
  std::vector<double> data(2 * 32 * 16 + 1);
  // Fills element 0 too; it must come through both transforms unchanged, as checked below.
  for (auto& v : data) v = value(random);
  const std::vector<double> original = data;
  const std::int32_t sizes[] = {0, 32, 16};
  ASSERT_EQ(library_.Fourn(data.data(), sizes, 2, -1), -1.0);
  ASSERT_EQ(library_.Fourn(data.data(), sizes, 2, 1), -1.0);
  // 32 * 16 = 512 values, and neither direction divides, so each number returns multiplied by 512.
  for (std::size_t i = 1; i < data.size(); ++i) EXPECT_NEAR(data[i], 512 * original[i], 1e-9) << i;
  EXPECT_EQ(data[0], original[0]);

  struct Case {
    const char* name;
    std::vector<std::int32_t> nn;
    std::int32_t ndim;
  };
  // Each size must be a power of two and there must be at least one dimension. In {4, 3} the first
  // size is valid, so comparing the data afterwards shows that the sizes are checked before any
  // dimension is transformed.
  const Case refused[] = {
      {"size 6", {0, 6}, 1},         {"second size 3", {0, 4, 3}, 2}, {"size 0", {0, 0}, 1},
      {"negative size", {0, -4}, 1}, {"no dimension", {0, 4}, 0},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<double> kept = original;
    EXPECT_EQ(library_.Fourn(kept.data(), c.nn.data(), c.ndim, 1), 0.0);
    EXPECT_EQ(kept, original);
  }
}

TEST_F(CorrelationImageTest, CorimaFourierReadsNothingAndReturnsOne) {
  EXPECT_EQ(library_.CorimaFourier(1, 2, 3, 4, 5, 6, 7), 1.0);
  EXPECT_TRUE(messages_.empty());
}

// ---- Tree image ----------------------------------------------------------------------------

TEST_F(CorrelationImageTest, TreeImageSumsTheTreesInfluenceAndClampsToBytes) {
  // 4 x 3 pixels of 1 m over the area centred on (100, 200): pixel (i, j) stands for
  // (98.5 + i, 199 + j).
  struct Case {
    const char* name;
    // Three numbers per tree. `expected` lists the pixels row by row, four to a row, so the peak
    // of the single tree at pixel (1, 1) is element 5.
    std::vector<double> trees;  // x, y, height
    std::vector<std::uint8_t> expected;
  };
  // A tree adds half its height divided by (1 + distance)^2. The sum is cut to a whole number, not
  // rounded: 12.5 becomes 12 and 0.87 becomes 0. At height 1000 the peak of 500 is held at 255
  // while its neighbours, 500 / 4 = 125, are unaffected; sums below zero become 0.
  const Case cases[] = {
      // Height 100 at the centre of pixel (1, 1): 50 there, 50 / 4 = 12.5 one pixel away,
      // 50 / (1 + sqrt 2)^2 = 8.58 diagonally, 50 / (1 + sqrt 5)^2 = 4.77 a knight's move away,
      // 50 / 9 = 5.6 two pixels away.
      {"one tree", {99.5, 200, 100}, {8, 12, 8, 4, 12, 50, 12, 5, 8, 12, 8, 4}},
      // Two trees of height 10 on pixels (0, 0) and (3, 2): 5 + 0.24 on each; at (2, 0)
      // 5 / 9 + 5 / (1 + sqrt 5)^2 = 1.03, at (3, 0) 5 / 16 + 5 / 9 = 0.87.
      {"two trees", {98.5, 199, 10, 101.5, 201, 10}, {5, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 5}},
      {"too tall", {99.5, 200, 1000}, {85, 125, 85, 47, 125, 255, 125, 55, 85, 125, 85, 47}},
      {"negative height", {99.5, 200, -100}, std::vector<std::uint8_t>(12, 0)},
      {"no tree", {}, std::vector<std::uint8_t>(12, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No expected pixel is 77, so one that is left unwritten fails the comparison, also in the
    // cases where the whole raster must become 0.
    std::vector<std::uint8_t> raster(12, 77);
    EXPECT_EQ(library_.ComputeTreeImage(raster.data(), 4, 3, 100, 200, 4, 3, 1,
                                        static_cast<std::int32_t>(c.trees.size() / 3), c.trees.data()),
              1.0);
    EXPECT_EQ(raster, c.expected);
  }
}

}  // namespace
}  // namespace quorv::numlib
