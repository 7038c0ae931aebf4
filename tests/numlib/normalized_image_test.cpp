// Rectification to normalised images through the run-time loader, on images a few pixels wide
// whose answers are worked out by hand, with the library's messages captured.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "calcclient/calc_client.h"
#include "support/library_messages.h"
#include "support/temp_root.h"

namespace quorv::numlib {
namespace {

using calc::CalcLibrary;
using Bytes = std::vector<std::uint8_t>;

#if defined(__x86_64__)
// Whether the upper halves of the 256-bit vector registers hold data (XINUSE, bit 2), on a
// processor with AVX2 that tells it; no value elsewhere. While they do, code built for the older
// 128-bit instructions, as the caller's and its other libraries' code may be, runs far slower.
std::optional<bool> UpperHalvesInUse() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__builtin_cpu_supports("avx2") || !__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || (a & 4U) == 0)
    return std::nullopt;
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
  return (low & 4U) != 0;
}

__attribute__((target("avx"))) void ClearUpperHalves() { _mm256_zeroupper(); }
#endif

constexpr std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr std::array<double, 6> kPlaneIsPixels = {1, 0, 0, 0, 1, 0};

// A grey input of 4 x 3 pixels, top row first: 11 12 13 14 / 21 22 23 24 / 31 32 33 34.
const Bytes kGrey = {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34};

class NormalizedImageTest : public ::testing::Test {
 protected:
  NormalizedImageTest() {
    library_.SetMessageHandler(&test::KeepMessage, &messages_);
    std::filesystem::create_directories(root_.Path() / "c/data");
  }
  double Normalize(const Bytes& input, std::int32_t in_w, std::int32_t in_h, std::int32_t out_w,
                   std::int32_t out_h, const std::array<double, 4>& g,
                   const std::array<double, 6>& a = kPlaneIsPixels,
                   const std::array<double, 9>& m = kIdentity, double f = 1.0) {
    root_.Write("c/data/left.raw", std::string(input.begin(), input.end()));
    return QUORVCALC_ENTRY(library_, MYFUNC_CREATENORMALIZEDIMAGE)(f, out_w, out_h, in_w, in_h,
                                                                   "c:\\data\\LEFT.RAW", "c:\\data\\norm.raw",
                                                                   g.data(), a.data(), m.data());
  }
  Bytes Output() const {
    const std::string bytes = test::TempRoot::Read(root_.Path() / "c/data/norm.raw");
    return Bytes(bytes.begin(), bytes.end());
  }
  bool OutputExists() const { return std::filesystem::exists(root_.Path() / "c/data/norm.raw"); }

  test::TempRoot root_;
  CalcLibrary library_;
  std::vector<std::string> messages_;
};

TEST_F(NormalizedImageTest, IdentityCopiesThePixelsAndStoresTheRowsBottomFirst) {
  // g0 = -0.5, g1 = inH - 1.5: output pixel (c, r) is input pixel (c, r).
  ASSERT_EQ(Normalize(kGrey, 4, 3, 4, 3, {-0.5, 1.5, 1.0, 0.0}), 1.0);
  EXPECT_EQ(Output(), (Bytes{31, 32, 33, 34, 21, 22, 23, 24, 11, 12, 13, 14}));
  EXPECT_TRUE(messages_.empty());

  // g0 = 0: the last column's point, inW - 0.5, lies past column inW - 1.
  ASSERT_EQ(Normalize(kGrey, 4, 3, 4, 3, {0.0, 1.5, 1.0, 0.0}), 1.0);
  EXPECT_EQ(Output(), (Bytes{31, 32, 33, 0, 21, 22, 23, 0, 11, 12, 13, 0}));

  // g1 = inH - 1: output row 0 (the file's last row) lies above the image, row r >= 1 is input
  // row r - 1: the half pixel goes on y, not on the row index.
  ASSERT_EQ(Normalize(kGrey, 4, 3, 4, 3, {-0.5, 2.0, 1.0, 0.0}), 1.0);
  EXPECT_EQ(Output(), (Bytes{21, 22, 23, 24, 11, 12, 13, 14, 0, 0, 0, 0}));
}

TEST_F(NormalizedImageTest, RotationTurnsTheImageThroughTheMatrixCofactors) {
  // M turns a quarter about the camera axis: u = -Y, v = X. With the normalised point
  // (c - 1, 1 - r) and the input's pixel (u + 1, v + 1), output (c, r) is the input pixel in
  // column r, row 2 - c from the top.
  const Bytes input = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
  ASSERT_EQ(
      Normalize(input, 3, 3, 3, 3, {-1.5, 0.5, 1.0, 0.0}, {1, 0, 1, 0, 1, 1}, {0, -1, 0, 1, 0, 0, 0, 0, 1}),
      1.0);
  // Output rows top first: r = 0 is input column 0 from the bottom up: 7 4 1; then 8 5 2; 9 6 3.
  EXPECT_EQ(Output(), (Bytes{9, 6, 3, 8, 5, 2, 7, 4, 1}));
}

TEST_F(NormalizedImageTest, ColourFlagCutTowardZeroSelectsThreeBytes) {
  const Bytes colour = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2 of three bytes
  ASSERT_EQ(Normalize(colour, 2, 2, 2, 2, {-0.5, 0.5, 1.0, 1.0}), 1.0);
  EXPECT_EQ(Output(), (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
  // 0.9 is grey: the same bytes read as a 2 x 2 grey image.
  ASSERT_EQ(Normalize(colour, 2, 2, 2, 2, {-0.5, 0.5, 1.0, 0.9}), 1.0);
  EXPECT_EQ(Output(), (Bytes{3, 4, 1, 2}));
}

TEST_F(NormalizedImageTest, TheLastColumnIsTakenExactlyAndNotBeyond) {
  ASSERT_EQ(Normalize(kGrey, 4, 3, 4, 1, {-0.5, 1.5, 1.0, 0.0}, {1, 0, 0, 0, 1, 0}), 1.0);
  EXPECT_EQ(Output(), (Bytes{11, 12, 13, 14}));
  ASSERT_EQ(Normalize(kGrey, 4, 3, 4, 1, {-0.5, 1.5, 1.0, 0.0}, {1, 0, 1e-9, 0, 1, 0}), 1.0);
  EXPECT_EQ(Output(), (Bytes{11, 12, 13, 0}));
  // A degenerate matrix gives positions that are not numbers: black, not a crash.
  ASSERT_EQ(Normalize(kGrey, 4, 3, 4, 1, {-0.5, 1.5, 1.0, 0.0}, kPlaneIsPixels, {0, 0, 0, 0, 0, 0, 0, 0, 0}),
            1.0);
  EXPECT_EQ(Output(), (Bytes{0, 0, 0, 0}));
}

TEST_F(NormalizedImageTest, ALargeImageIsWrittenInBlocksBottomRowFirst) {
  // 3000 x 1500 grey, more than one block of output rows: the identity stores the rows reversed.
  const std::size_t w = 3000, h = 1500;
  Bytes input(w * h);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<std::uint8_t>((i % w * 7 + i / w * 13) % 251);
  ASSERT_EQ(Normalize(input, w, h, w, h, {-0.5, h - 1.5, 1.0, 0.0}), 1.0);
  Bytes reversed;
  for (std::size_t r = h; r-- > 0;)
    reversed.insert(reversed.end(), input.begin() + static_cast<std::ptrdiff_t>(r * w),
                    input.begin() + static_cast<std::ptrdiff_t>((r + 1) * w));
  EXPECT_TRUE(Output() == reversed);
}

#if defined(__x86_64__)
TEST_F(NormalizedImageTest, ReturnsWithTheUpperVectorHalvesClear) {
  // Turned a little, so that the wide path samples every row and leaves its tail to the narrow one.
  const std::size_t w = 61, h = 40;
  Bytes input(w * h * 3);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7 % 253);
  for (const double colour : {0.0, 1.0}) {
    SCOPED_TRACE(colour);
    ClearUpperHalves();
    const std::optional<bool> before = UpperHalvesInUse();
    if (!before || *before) GTEST_SKIP() << "the processor does not tell the vector state";
    ASSERT_EQ(
        Normalize(input, w, h, w, h, {-30.5, 19.5, 1.0, colour}, {1, 0, 30, 0, 1, 20},
                  {std::cos(0.05), -std::sin(0.05), 0, std::sin(0.05), std::cos(0.05), 0, 0, 0, 1}, 100.0),
        1.0);
    EXPECT_EQ(UpperHalvesInUse(), false);
  }
}
#endif

// Output row r (from the top) as the rectification's steps read, a pixel at a time: the
// normalised point of the pixel's centre through the cofactors of M and the affine into the
// input, cut toward zero; black outside the input.
Bytes ReferenceRow(const Bytes& input, std::int64_t in_w, std::int64_t in_h, std::int64_t out_w,
                   std::int64_t r, const std::array<double, 4>& g, const std::array<double, 6>& a,
                   const std::array<double, 9>& m, double f) {
  const std::size_t bpp = g[3] >= 1.0 ? 3 : 1;
  const double nu_x = m[4] * m[8] - m[5] * m[7], nu_y = m[5] * m[6] - m[3] * m[8],
               nu_f = m[4] * m[6] - m[3] * m[7];
  const double nv_x = m[2] * m[7] - m[1] * m[8], nv_y = m[0] * m[8] - m[2] * m[6],
               nv_f = m[0] * m[7] - m[1] * m[6];
  const double d_x = m[2] * m[4] - m[1] * m[5], d_y = m[0] * m[5] - m[2] * m[3],
               d_f = m[0] * m[4] - m[1] * m[3];
  const double y = g[1] - static_cast<double>(r) * g[2] + g[2] / 2;
  const double nu_0 = y * nu_y + f * nu_f, nv_0 = y * nv_y + f * nv_f, d_0 = y * d_y + f * d_f;
  const double qx = f * (a[0] * nu_x + a[1] * nv_x) + a[2] * d_x,
               q0 = f * (a[0] * nu_0 + a[1] * nv_0) + a[2] * d_0;
  const double tx = f * (a[3] * nu_x + a[4] * nv_x) + a[5] * d_x,
               t0 = f * (a[3] * nu_0 + a[4] * nv_0) + a[5] * d_0;
  Bytes row(static_cast<std::size_t>(out_w) * bpp, 0);
  for (std::int64_t c = 0; c < out_w; ++c) {
    const double x = g[0] + (static_cast<double>(c) + 0.5) * g[2];
    const double inverse = 1.0 / (x * d_x + d_0);
    const double q = (x * qx + q0) * inverse, t = (x * tx + t0) * inverse;
    if (!(q >= 0.0) || !(q <= static_cast<double>(in_w - 1)) || !(t >= 0.0) ||
        !(t <= static_cast<double>(in_h - 1)))
      continue;
    const auto from =
        static_cast<std::size_t>(static_cast<std::int64_t>(static_cast<double>(in_h - 1) - t) * in_w +
                                 static_cast<std::int64_t>(q)) *
        bpp;
    for (std::size_t k = 0; k < bpp; ++k) row[static_cast<std::size_t>(c) * bpp + k] = input[from + k];
  }
  return row;
}

TEST_F(NormalizedImageTest, TurnedAndTiltedImagesMatchThePixelByPixelStepsExactly) {
  struct Case {
    const char* name;
    double kappa, omega, phi;  // rotations about the axis and the tilts, in radians
    double colour;
    std::int32_t out_w, out_h;
    double step = 0.9;  // output pixel size on the image plane
  };
  // Widths that are no multiple of the lanes or the tiles, rows past a tile's height; a tilt so
  // strong that the row's denominator passes through zero sends positions off to infinity.
  const Case cases[] = {
      {"a few degrees, grey", 0.05, 0.02, -0.01, 0.0, 601, 203},
      {"a few degrees, colour", -0.07, 0.01, 0.03, 1.0, 523, 131},
      {"a quarter turn and more", 1.9, -0.1, 0.05, 0.0, 259, 77},
      {"tilted past the horizon", 0.1, 0.0, 0.6, 1.0, 301, 67, 3.0},
  };
  const std::int32_t in_w = 389, in_h = 257;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t bpp = c.colour >= 1.0 ? 3 : 1;
    Bytes input(static_cast<std::size_t>(in_w) * in_h * bpp);
    for (std::size_t i = 0; i < input.size(); ++i)
      input[i] = static_cast<std::uint8_t>(i * 2654435761U >> 13);
    const double ck = std::cos(c.kappa), sk = std::sin(c.kappa), co = std::cos(c.omega),
                 so = std::sin(c.omega), cp = std::cos(c.phi), sp = std::sin(c.phi);
    // Rz(kappa) Rx(omega) Ry(phi).
    const std::array<double, 9> rx = {1, 0, 0, 0, co, -so, 0, so, co}, ry = {cp, 0, sp, 0, 1, 0, -sp, 0, cp},
                                rz = {ck, -sk, 0, sk, ck, 0, 0, 0, 1};
    auto times = [](const std::array<double, 9>& p, const std::array<double, 9>& q) {
      std::array<double, 9> z{};
      for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
          for (std::size_t k = 0; k < 3; ++k) z[3 * i + j] += p[3 * i + k] * q[3 * k + j];
      return z;
    };
    const std::array<double, 9> m = times(times(rz, rx), ry);
    const double f = 300.0;
    const std::array<double, 6> a = {1.01, 0.003, in_w / 2.0, -0.002, 0.99, in_h / 2.0};
    const std::array<double, 4> g = {-c.out_w / 2.0 * c.step, c.out_h / 2.0 * c.step, c.step, c.colour};
    ASSERT_EQ(Normalize(input, in_w, in_h, c.out_w, c.out_h, g, a, m, f), 1.0);
    Bytes expected;
    for (std::int64_t file_row = 0; file_row < c.out_h; ++file_row) {
      const Bytes row = ReferenceRow(input, in_w, in_h, c.out_w, c.out_h - 1 - file_row, g, a, m, f);
      expected.insert(expected.end(), row.begin(), row.end());
    }
    const Bytes output = Output();
    ASSERT_EQ(output.size(), expected.size());
    std::size_t differing = 0, black = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
      differing += output[i] != expected[i];
      black += expected[i] == 0;
    }
    EXPECT_EQ(differing, 0U);
    // Both inside and outside pixels are met.
    EXPECT_GT(black, 0U);
    EXPECT_LT(black, output.size());
  }
}

TEST_F(NormalizedImageTest, FailuresLeaveNoOutput) {
  struct Case {
    const char* trigger;
    bool input;
    std::int32_t in_height;
    const char* output;
    const char* message;
  };
  const Case cases[] = {
      {"no input", false, 3, "c:\\data\\norm.raw", "Normalized: Opening the RAW input file failed, \n"},
      {"short input", true, 4, "c:\\data\\norm.raw",
       "Normalized: the RAW input file is shorter than 4 x 4 pixels, \n"},
      {"negative size", true, -3, "c:\\data\\norm.raw", "Normalized: image sizes must not be negative, \n"},
      {"output in no folder", true, 3, "c:\\none\\norm.raw", "Opening the RAW output file failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    std::filesystem::remove(root_.Path() / "c/data/left.raw");
    std::filesystem::remove(root_.Path() / "c/data/norm.raw");
    if (c.input) root_.Write("c/data/left.raw", std::string(12, '\x05'));
    messages_.clear();
    const std::array<double, 4> g = {-0.5, 1.5, 1.0, 0.0};
    EXPECT_EQ(QUORVCALC_ENTRY(library_, MYFUNC_CREATENORMALIZEDIMAGE)(
                  1.0, 4, 3, 4, c.in_height, "c:\\data\\left.raw", c.output, g.data(), kPlaneIsPixels.data(),
                  kIdentity.data()),
              0.0);
    EXPECT_EQ(messages_,
              std::vector<std::string>{std::string("Msgbox from withn quorvcalc.DLL|") + c.message});
    EXPECT_FALSE(OutputExists());
  }
}

}  // namespace
}  // namespace quorv::numlib
