// The click's correlation over a template's ellipse, one window and many side by side.
#include "treematch/masked_correlation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_windows.h"
#include "treematch/click_match.h"

namespace quorv::treematch {
namespace {

using test::Bytes;

// A w x h template of textured values inside its ellipse and 0 outside (and 0 at every 7th
// inside pixel, as a resampled template may have).
Bytes EllipticTemplate(int w, int h, std::uint32_t seed) {
  Bytes t = test::Textured(static_cast<std::size_t>(w * h), seed);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const double u = (c - (w - 1) / 2.0) / (w / 2.0);
      const double v = (r - (h - 1) / 2.0) / (h / 2.0);
      auto& value = t[static_cast<std::size_t>(r * w + c)];
      if (u * u + v * v >= 1.0 || (r * w + c) % 7 == 3) value = 0;
    }
  }
  return t;
}

// The pixels of a window where the template is not 0.
Bytes Inside(const Bytes& templ, const Bytes& window) {
  Bytes out;
  for (std::size_t k = 0; k < templ.size(); ++k) {
    if (templ[k] != 0) out.push_back(window[k]);
  }
  return out;
}

TEST(MaskedCorrelationTest, RIsPearsonsOverTheEllipseWhateverTheWindowsBrightnessAndContrast) {
  constexpr int kW = 13;
  constexpr int kH = 9;
  const Bytes templ = EllipticTemplate(kW, kH, 21);
  const double mean = MaskedTemplateMean(templ, kW, kH);
  // A window of its own texture (values 0 ... 99) and the same window changed: brighter, darker,
  // with more and less contrast, and with other pixels outside the ellipse.
  Bytes window = test::Textured(templ.size(), 8);
  for (auto& v : window) v = static_cast<std::uint8_t>(v % 100);
  const double reference = test::ReferenceCorrelation(Inside(templ, templ), Inside(templ, window));
  struct Case {
    const char* what;
    int gain, offset;  // inside the ellipse: gain v + offset
    bool outside_changed;
  };
  const std::vector<Case> cases = {
      {"as it is", 1, 0, false},       {"brighter", 1, 120, false},          {"more contrast", 2, 30, false},
      {"less contrast", -1, 99, true}, {"other pixels outside", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = window;
    for (std::size_t k = 0; k < changed.size(); ++k) {
      if (templ[k] != 0)
        changed[k] = static_cast<std::uint8_t>(c.gain * changed[k] + c.offset);
      else if (c.outside_changed)
        changed[k] = static_cast<std::uint8_t>(255 - k % 50);
    }
    const std::optional<double> r = MaskedWindowCorrelation(templ, changed, mean, kW, kH);
    ASSERT_TRUE(r);
    EXPECT_NEAR(*r, c.gain > 0 ? reference : -reference, 1e-12);
  }
  // The template itself scores 1, its negative -1, on any background.
  Bytes copy = templ;
  Bytes negative = templ;
  for (std::size_t k = 0; k < copy.size(); ++k) {
    if (templ[k] == 0)
      copy[k] = negative[k] = static_cast<std::uint8_t>(200 + k % 40);
    else
      negative[k] = static_cast<std::uint8_t>(255 - templ[k]);
  }
  EXPECT_NEAR(MaskedWindowCorrelation(templ, copy, mean, kW, kH).value_or(0.0), 1.0, 1e-12);
  EXPECT_NEAR(MaskedWindowCorrelation(templ, negative, mean, kW, kH).value_or(0.0), -1.0, 1e-12);
  // No r for a window flat inside the ellipse, a template without pixels, or sizes that differ.
  Bytes flat_inside = copy;
  for (std::size_t k = 0; k < copy.size(); ++k) {
    if (templ[k] != 0) flat_inside[k] = 90;
  }
  EXPECT_FALSE(MaskedWindowCorrelation(templ, flat_inside, mean, kW, kH));
  EXPECT_FALSE(MaskedWindowCorrelation(Bytes(templ.size(), 0), copy, 0.0, kW, kH));
  EXPECT_FALSE(MaskedWindowCorrelation(templ, Bytes(copy.begin(), copy.end() - 1), mean, kW, kH));
}

TEST(MaskedCorrelationTest, EveryWindowGetsTheOneWindowValueToTheBit) {
  struct Case {
    std::string what;
    int w, h;
    Bytes templ;
    double mean;
  };
  const std::vector<Case> cases = {
      {"ellipse 15 x 15", 15, 15, EllipticTemplate(15, 15, 3), 0.0},
      {"ellipse 6 x 9", 6, 9, EllipticTemplate(6, 9, 4), 0.0},
      {"wider than 40", 47, 21, EllipticTemplate(47, 21, 5), 0.0},
      {"one pixel", 1, 1, Bytes{200}, 0.0},
      {"no pixel inside", 5, 4, Bytes(20, 0), 0.0},
      {"any given mean", 9, 7, EllipticTemplate(9, 7, 6), 17.25},
  };
  // A textured raster with a flat patch and a patch equal to the template's pixels.
  constexpr int kStride = 131;
  constexpr int kRows = 90;
  Bytes pixels = test::Textured(kStride * kRows, 9);
  for (int r = 40; r <= 70; ++r) {
    for (int c = 80; c < 131; ++c) pixels[static_cast<std::size_t>(r * kStride + c)] = 77;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double mean = c.mean != 0.0 ? c.mean : MaskedTemplateMean(c.templ, c.w, c.h);
    // 21 windows (two full groups and a part one): textured, flat, the template itself, the
    // raster's last pixel, and one reaching past the end.
    std::vector<std::size_t> firsts;
    for (int k = 0; k < 17; ++k) firsts.push_back(static_cast<std::size_t>((k * 3 % 40) * kStride + k * 4));
    firsts.push_back(static_cast<std::size_t>(40 * kStride + 80));  // flat
    const std::size_t own = static_cast<std::size_t>(2 * kStride + 60);
    for (int r = 0; r < c.h; ++r) {
      for (int x = 0; x < c.w; ++x) {
        pixels[own + static_cast<std::size_t>(r * kStride + x)] =
            c.templ[static_cast<std::size_t>(r * c.w + x)];
      }
    }
    firsts.push_back(own);
    const std::size_t last = pixels.size() - static_cast<std::size_t>((c.h - 1) * kStride + c.w);
    firsts.push_back(last);
    firsts.push_back(last + 1);  // past the end
    std::vector<std::optional<double>> out(firsts.size(), 5.0);
    MaskedCorrelation(c.templ, c.w, c.h, mean).Correlate(pixels, kStride, firsts, out);
    int values = 0;
    for (std::size_t i = 0; i + 1 < firsts.size(); ++i) {
      SCOPED_TRACE(i);
      Bytes window;
      for (int r = 0; r < c.h; ++r) {
        const auto from = static_cast<std::ptrdiff_t>(firsts[i] + static_cast<std::size_t>(r * kStride));
        window.insert(window.end(), pixels.begin() + from, pixels.begin() + from + c.w);
      }
      const std::optional<double> expected = MaskedWindowCorrelation(c.templ, window, mean, c.w, c.h);
      ASSERT_EQ(out[i].has_value(), expected.has_value());
      if (expected) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*out[i]), std::bit_cast<std::uint64_t>(*expected))
            << *out[i] << " " << *expected;
        ++values;
      }
    }
    EXPECT_FALSE(out.back()) << "a window past the end of the pixels";
    if (c.what == "no pixel inside" || c.what == "one pixel") {
      EXPECT_EQ(values, 0) << "a template without variance";
    } else {
      EXPECT_EQ(values, 19) << "all but the flat window have a value";
    }
  }
}

TEST(MaskedCorrelationTest, ATemplateThatDoesNotFillItsSizeCorrelatesWithNothing) {
  const Bytes pixels = test::Textured(400, 2);
  const std::vector<std::size_t> firsts = {0, 21};
  for (const auto& [w, h] : {std::pair{4, 4}, std::pair{3, 6}, std::pair{0, 16}}) {
    std::vector<std::optional<double>> out(2, 1.0);
    MaskedCorrelation(test::Textured(15, 1), w, h, 100.0).Correlate(pixels, 20, firsts, out);
    EXPECT_FALSE(out[0]);
    EXPECT_FALSE(out[1]);
  }
}

}  // namespace
}  // namespace quorv::treematch
