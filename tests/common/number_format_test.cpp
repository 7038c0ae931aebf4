#include "common/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::common {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PatternCase {
  double value;
  const char* pattern;
  const char* expected;
};

void CheckPatterns(std::initializer_list<PatternCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Format(") + std::to_string(c.value) + ", \"" + c.pattern + "\")");
    EXPECT_EQ(FormatPattern(c.value, c.pattern), c.expected);
  }
}

// The fast appenders write what FormatPattern writes, at halves, near them and far from them.
TEST(AppendFixedTest, WritesWhatTheZeroPatternWrites) {
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           0.125,
                           -0.125,
                           2.675,
                           1.005,
                           -0.004,
                           -0.005,
                           0.995,
                           99.995,
                           123.455,
                           2516405.125,
                           6856705.455,
                           6856705.4549,
                           1e10 + 0.005,
                           123456789012.345,
                           1e13,
                           -1e15,
                           1.5e300,
                           kInf,
                           -kInf,
                           kNaN,
                           4.94065645841247E-324};
  for (const int decimals : {0, 1, 2, 3, 9}) {
    const std::string pattern =
        decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
    for (const double v : values) {
      SCOPED_TRACE(pattern + " " + FormatGeneral(v));
      std::string out = "x";
      AppendFixed(out, v, decimals);
      EXPECT_EQ(out, "x" + FormatPattern(v, pattern));
    }
  }
  // A sweep over thousandths about ground coordinates: every third decimal, halves among them.
  for (int k = -2000; k <= 2000; ++k) {
    const double v = 2516405.0 + k * 0.001;
    std::string out;
    AppendFixed(out, v, 2);
    ASSERT_EQ(out, FormatPattern(v, "0.00")) << FormatGeneral(v);
    out.clear();
    AppendFixed(out, -v / 1e4, 2);
    ASSERT_EQ(out, FormatPattern(-v / 1e4, "0.00")) << FormatGeneral(-v / 1e4);
  }
}

// The buffer writers behind the appenders, on random values of every size and both signs, with
// many that round to zero (never written with a minus sign) and many at or next to a half.
TEST(WriteFixedTest, WritesWhatTheZeroPatternWritesForRandomValues) {
  std::mt19937_64 random(20261213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 14);
  std::uniform_int_distribution<int> places(0, 9);
  std::vector<char> text(kMaxFixedChars + 2, '#');
  for (int k = 0; k < 100000; ++k) {
    const int decimals = places(random);
    const double sign = k % 2 == 0 ? 1.0 : -1.0;
    double value = 0.0;
    switch (k % 4) {
      case 0:  // any size
        value = sign * unit(random) * std::pow(10.0, exponent(random));
        break;
      case 1:  // below half a unit of the last decimal: zero
        value = sign * unit(random) * 0.5 * std::pow(10.0, -decimals);
        break;
      case 2:  // a half, or next to one, of the last decimal
        value = sign * (std::floor(unit(random) * 1e6) + 0.5) * std::pow(10.0, -decimals);
        if (k % 8 == 2) value = std::nextafter(value, k % 16 == 2 ? 0.0 : 2.0 * value);
        break;
      default:  // ground coordinates
        value = sign * (2516400.0 + unit(random) * 1000.0);
        break;
    }
    const std::string pattern =
        decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
    char* const end = WriteFixed(text.data() + 1, value, decimals);
    ASSERT_EQ(std::string(text.data() + 1, end), FormatPattern(value, pattern))
        << FormatGeneral(value) << " " << pattern;
    ASSERT_EQ(text.front(), '#');  // nothing written before the start
  }
}

TEST(AppendWholeTest, WritesWhatTheZeroPatternWrites) {
  const struct {
    std::int64_t value;
    const char* pattern;
  } cases[] = {{7, "000"},      {0, "000"},
               {1234, "000"},   {-7, "000"},
               {-1234, "000"},  {0, "0"},
               {-3, "0"},       {32767, "0"},
               {-32768, "000"}, {std::numeric_limits<std::int64_t>::min(), "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + c.pattern);
    std::string out;
    AppendWhole(out, c.value, static_cast<int>(std::string_view(c.pattern).size()));
    if (c.value == std::numeric_limits<std::int64_t>::min()) {
      EXPECT_EQ(out, "-9223372036854775808");  // beyond a double's exact whole numbers
    } else {
      EXPECT_EQ(out, FormatPattern(static_cast<double>(c.value), c.pattern));
    }
  }
}

TEST(FormatPatternTest, HashBeforeThePointWritesNoLeadingZero) {
  CheckPatterns({
      {0.456, "#.00", ".46"},
      {0.5, "#.00", ".50"},
      {0.0, "#.00", ".00"},
      {-0.456, "#.00", "-.46"},
      {-0.25, "#.00", "-.25"},
      {1234.5678, "#.00", "1234.57"},  // first polygon vertex
      {987.5, "#.00", "987.50"},
      {1234.5678, "#.000", "1234.568"},  // later vertices
      {987.5, "#.000", "987.500"},
      {0.5, "#.000", ".500"},
      {-0.5, "#.000", "-.500"},
      {0.0, "#.000", ".000"},
      {0.012345, "#.000000", ".012345"},  // camera polygon line
      {-0.034567, "#.000000", "-.034567"},
      {0.4, "#.0", ".4"},
      {0.0, "#.0", ".0"},
      {1.0, "#.0", "1.0"},  // the start-up separator test
      {23.0, "#.0", "23.0"},
      {0.5, "#.0", ".5"},
  });
}

TEST(FormatPatternTest, ZoomFactorCaptions) {
  CheckPatterns({
      {1.0, "#.00", "1.00"},
      {1.0 / 2, "#.00", ".50"},
      {1.0 / 3, "#.00", ".33"},
      {1.0 / 6, "#.00", ".17"},
      {1.0 / 10, "#.00", ".10"},
      {3.0, "#.00", "3.00"},
  });
}

TEST(FormatPatternTest, WholeNumberPatterns) {
  CheckPatterns({
      {0.0, "#", ""},
      {0.4, "#", ""},
      {-0.4, "#", ""},  // rounds to zero: no minus sign either
      {7.0, "#", "7"},
      {12345.0, "#", "12345"},
      {-3.0, "#", "-3"},
      {2.5, "#", "3"},  // halves away from zero
      {-2.5, "#", "-3"},
      {0.5, "#", "1"},
      {0.0, "####0", "0"},
      {42.0, "####0", "42"},
      {1234567.0, "####0", "1234567"},
      {0.0, "#####", ""},
      {0.0, "0", "0"},
      {-7.0, "0", "-7"},
      {12.0, "0000", "0012"},  // snapshot file names: plot 12 gives 0012.bmp
      {7.0, "0000", "0007"},
      {12345.0, "0000", "12345"},
      {12.0, "00000", "00012"},
      {12345.6, "00000", "12346"},
      {-5.0, "000", "-005"},  // tile indexes
      {12.0, "000_", "012_"},
      {0.0, "00000000", "00000000"},
      {12345678.0, "00000000", "12345678"},
  });
}

TEST(FormatPatternTest, ZeroBeforeThePoint) {
  CheckPatterns({
      {0.456, "0.00", "0.46"},
      {-0.456, "0.00", "-0.46"},
      {123.4, "00000.00", "00123.40"},
      {0.0, "0000.0000", "0000.0000"},
      {0.0, "0.0 ", "0.0 "},
      {12.3456785, "0.000000 um", "12.345679 um"},
      {0.0, "0.000000000000", "0.000000000000"},
      {1.0 / 3, "0.000000000000", "0.333333333333"},
  });
}

TEST(FormatPatternTest, HashAfterThePointDropsTrailingZeros) {
  CheckPatterns({
      {0.1234567, "0.#######", "0.1234567"},
      {-0.00123456789, "0.#######", "-0.0012346"},
      {2.5, "0.#######", "2.5"},
      {2.0, "0.#######", "2."},  // the point stays
      {0.00000004, "0.#######", "0."},
      {17.26, "#.# m", "17.3 m"},
      {0.44, "#.# m", ".4 m"},
  });
}

TEST(FormatPatternTest, LiteralTextIsCopied) {
  CheckPatterns({
      {0.456, "#.00 m", ".46 m"},
      {0.05, "#.00 m", ".05 m"},
      {-12.3, "#.00 m", "-12.30 m"},
      {12.345, "#.00 ", "12.35 "},
      {0.5, "#.00 ", ".50 "},
      {35.25, "#.0 deg", "35.3 deg"},
      {3.0, "# images", "3 images"},
      {0.0, "# images", " images"},
  });
}

TEST(FormatPatternTest, PercentMultipliesByHundred) {
  CheckPatterns({
      {0.853, "#.0 %", "85.3 %"},
      {1.0, "# %", "100 %"},
      {0.5, "# %", "50 %"},
      {0.5, "0.0%", "50.0%"},
      {0.0005, "0.0%", "0.1%"},  // 0.05 % rounds away from zero
      {0.0, "#.0 %", ".0 %"},
  });
}

TEST(FormatPatternTest, RoundsTheDecimalValueHalfAwayFromZero) {
  // The binary doubles of these values lie just below the half; the decimal text the
  // value was written as is what counts.
  CheckPatterns({
      {2.675, "0.00", "2.68"},
      {1.005, "0.00", "1.01"},
      {-2.675, "0.00", "-2.68"},
      {0.005, "0.00", "0.01"},
      {0.125, "0.00", "0.13"},
      {0.124999, "0.00", "0.12"},
      {9.995, "0.00", "10.00"},  // the carry adds a digit
      {99.96, "#.0", "100.0"},
      {0.96, "#.0", "1.0"},
      {-0.001, "0.00", "0.00"},  // rounds to zero: no minus sign
      {-0.004, "#.00", ".00"},
  });
}

TEST(FormatPatternTest, LargeAndTinyValues) {
  CheckPatterns({
      {1e20, "0", "100000000000000000000"},
      {6855000.5, "0.00", "6855000.50"},
      {1e-300, "0.00", "0.00"},
      {123456789.125, "#.00", "123456789.13"},
  });
}

TEST(FormatPatternTest, NonFiniteValuesAreNamed) {
  CheckPatterns({
      {kNaN, "#.00", "NaN"},
      {kInf, "0.00", "Inf"},
      {-kInf, "#", "-Inf"},
  });
}

TEST(FormatPatternTest, PatternsWithoutDigits) {
  EXPECT_EQ(FormatPattern(0.5, ""), "0.5");  // the general form
  EXPECT_EQ(FormatPattern(5.0, " m"), " m");
}

TEST(FormatGeneralTest, PlainDecimalText) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {5.0, "5"},  // the Options window's boxes
      {1.0, "1"},
      {30.0, "30"},
      {1000.0, "1000"},
      {0.03, "0.03"},
      {0.0, "0"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {2500123.25, "2500123.25"},
      {-140.6, "-140.6"},
      {0.1 + 0.2, "0.3"},  // 0.30000000000000004 has 17 significant digits
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {6800456.123456789, "6800456.12345679"},
      {999999999999999.0, "999999999999999"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {-0.0001, "-0.0001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatGeneral(c.value), c.expected);
  }
}

TEST(FormatGeneralTest, ExponentFormBelowOneTenThousandthAndFromTenToTheFifteen) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.00001, "1E-05"},
      {0.000099999, "9.9999E-05"},
      {-2.25e-7, "-2.25E-07"},
      {1.5e15, "1.5E+15"},
      {1e15, "1E+15"},
      {-1e15, "-1E+15"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {1e-100, "1E-100"},
      {1e300, "1E+300"},
      {999999999999999.9, "1E+15"},      // rounding to 15 digits reaches 1E+15
      {9.999999999999999e-5, "0.0001"},  // and here leaves the exponent form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatGeneral(c.value), c.expected);
  }
}

TEST(FormatGeneralTest, NonFiniteValuesAreNamed) {
  EXPECT_EQ(FormatGeneral(kNaN), "NaN");
  EXPECT_EQ(FormatGeneral(kInf), "Inf");
  EXPECT_EQ(FormatGeneral(-kInf), "-Inf");
}

TEST(FormatGeneralSingleTest, SevenSignificantDigits) {
  struct Case {
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {0.1f, "0.1"},  // not the 0.100000001490116 of its double
      {1.0f / 3, "0.3333333"},
      {-2.5f, "-2.5"},
      {0.0f, "0"},
      {1234567.0f, "1234567"},
      {9999999.0f, "9999999"},
      {2500123.25f, "2500123"},
      {6855000.5f, "6855001"},  // half away from zero
      // The exponent form starts at 1E+15 for singles too; digits beyond the seventh are 0.
      {16777216.0f, "16777220"},
      {1e7f, "10000000"},
      {-123456789.0f, "-123456800"},
      {1e14f, "100000000000000"},
      {1e15f, "1E+15"},  // the float nearest 1E+15 lies below it; 7 digits round it up
      {2.5e20f, "2.5E+20"},
      {0.00001f, "1E-05"},
      {0.0001f, "0.0001"},
      {std::numeric_limits<float>::infinity(), "Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatGeneralSingle(c.value), c.expected);
  }
}

TEST(FormatCGeneralTest, WritesAsPercentGDoes) {
  struct Case {
    double value;
    int significant;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {1.0, 15, "1"},
      {0.5, 15, "0.5"},
      {-0.25, 15, "-0.25"},
      {2.0 / 3.0, 15, "0.666666666666667"},
      {0.1 + 0.2, 15, "0.3"},
      {9.85921411631422, 15, "9.85921411631422"},
      {123456789012345.0, 15, "123456789012345"},
      {1e15, 15, "1E+15"},
      {0.0001, 15, "0.0001"},
      {1e-5, 15, "1E-05"},
      {-2.5e-7, 15, "-2.5E-07"},
      {-0.0, 15, "-0"},
      {0.125, 2, "0.12"},  // an exact half goes to the even digit
      {0.375, 2, "0.38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatCGeneral(c.value, c.significant), c.expected);
  }
}

// The C library's own conversion in the C locale (whatever the process locale) is the
// independent answer for every kind of value: random bit patterns, subnormals, decimal halves
// just after the digits kept and their binary neighbours, powers of ten and theirs.
TEST(FormatCGeneralTest, AgreesWithTheCLibraryOnManyValues) {
  const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  ASSERT_NE(c_locale, locale_t{});
  const locale_t previous = uselocale(c_locale);
  std::mt19937_64 random(20261213);
  std::uniform_real_distribution<double> uniform(-50.0, 50.0);
  std::vector<double> values = {0.0,
                                -0.0,
                                0.125,
                                0.375,
                                2.5,
                                1e22,
                                1e23,
                                0.1 + 0.2,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                2.2250738585072009e-308};
  for (int e = -323; e <= 308; e += 7) {
    const double power = std::pow(10.0, e);
    values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, kInf)});
  }
  for (int k = 0; k < 3000; ++k) {
    values.push_back(std::bit_cast<double>(random()));
    values.push_back(uniform(random));
    values.push_back(std::ldexp(uniform(random), static_cast<int>(random() % 2100) - 1075));
    // d.ddd...5 with 1 to 16 digits before the 5: an exact half when it is representable.
    std::string half = std::to_string(1 + random() % 9) + ".";
    for (std::uint64_t digit = random() % 16; digit > 0; --digit)
      half += static_cast<char>('0' + random() % 10);
    half += "5e" + std::to_string(static_cast<int>(random() % 600) - 300);
    const double h = std::strtod(half.c_str(), nullptr);
    values.insert(values.end(), {h, std::nextafter(h, 0.0), std::nextafter(h, kInf)});
  }
  int differing = 0;
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    for (const int significant : {15, 14, 7, 1, 16, 17}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%.*G", significant, value);
      if (FormatCGeneral(value, significant) != expected && ++differing <= 10) {
        ADD_FAILURE() << std::hexfloat << value << " to " << significant << " digits: " << expected;
      }
    }
  }
  uselocale(previous);
  freelocale(c_locale);
  EXPECT_EQ(differing, 0);
}

TEST(PrintLineTest, InitialApproximationLine) {
  // id, X, Y and the plane height, each value from the next 14-column zone.
  PrintLine line;
  line.Number(7).NextZone().Number(2500123.25).NextZone().Number(6800456.5).NextZone().Number(140.6);
  //                  col 1         col 15        col 29        col 43
  EXPECT_EQ(line.str(), " 7             2500123.25    6800456.5     140.6 ");
}

TEST(PrintLineTest, NegativeValuesAndValuesBelowOne) {
  // Point id, two image ids and computed-minus-known differences; the print statement
  // writes no zero before the point.
  PrintLine line;
  line.Number(12).NextZone().Number(101).NextZone().Number(102).NextZone().Number(-0.0123);
  line.NextZone().Number(0.5).NextZone().Number(-1.25e-5);
  EXPECT_EQ(line.str(), " 12            101           102          -.0123         .5           -1.25E-05 ");
}

TEST(PrintLineTest, TextItemsAndNumbers) {
  PrintLine line;
  line.Number(0).NextZone().Number(0.0123456).NextZone().Number(-0.0234567).NextZone().Text("TreeTop");
  EXPECT_EQ(line.str(), " 0             .0123456     -.0234567     TreeTop");
}

TEST(PrintLineTest, LongItemPushesTheNextToTheFollowingZone) {
  PrintLine line;
  line.Number(1).NextZone().Number(6800456.12345679).NextZone().Number(2);
  // The second value (18 columns) runs from column 15 to 32, so the third starts at 43.
  EXPECT_EQ(line.str(), " 1             6800456.12345679            2 ");

  PrintLine exact;
  exact.Text("12345678901234").NextZone().Text("x");  // fills zone 1 exactly
  EXPECT_EQ(exact.str(), "12345678901234              x");
}

TEST(PrintLineTest, EmptyItemsOnlyAdvanceTheZone) {
  PrintLine line;
  line.NextZone().NextZone().Number(-3);
  EXPECT_EQ(line.str(), std::string(28, ' ') + "-3 ");
}

TEST(PrintLineTest, SignPlaceAndSingles) {
  EXPECT_EQ(PrintLine().Number(42).str(), " 42 ");
  EXPECT_EQ(PrintLine().Number(-7).str(), "-7 ");
  EXPECT_EQ(PrintLine().Number(-0.0).str(), " 0 ");
  EXPECT_EQ(PrintLine().Number(1e-5).str(), " 1E-05 ");
  EXPECT_EQ(PrintLine().SingleNumber(0.1f).str(), " .1 ");
  EXPECT_EQ(PrintLine().SingleNumber(-2500123.25f).str(), "-2500123 ");
}

TEST(ParseNumberTest, AcceptsDecimalText) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"5", 5.0},         {" 5 ", 5.0},
      {"\t-2.5\t", -2.5}, {"+3", 3.0},
      {"0.03", 0.03},     {"1e3", 1000.0},
      {"1E-3", 0.001},    {"1.5e+2", 150.0},
      {".5", 0.5},        {"-.25", -0.25},
      {"5.", 5.0},        {"1001.5", 1001.5},
      {"-0", -0.0},       {"6800456.12345679", 6800456.12345679},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumber(c.text), std::optional<double>(c.expected));
  }
}

TEST(ParseNumberTest, RejectsEverythingElse) {
  const char* texts[] = {"",     "   ", "abc",   "inf",   "-inf",   "nan",    "infinity", "0x1A",
                         "1.5x", "1,5", "1 2",   "--1",   "+-1",    "-",      ".",        "e5",
                         "1e",   "1e+", "1.2.3", "1e400", "-1e400", "1e-400", "\"5\""};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseNumber(text), std::nullopt);
  }
}

// The general form rounds the largest doubles up to a text beyond the double range; the program
// reads its own text back as the largest double, and nothing beyond it.
TEST(ParseNumberTest, ReadsBackTheGeneralFormOfTheLargestDoubles) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  ASSERT_EQ(FormatGeneral(kLargest), "1.79769313486232E+308");
  EXPECT_EQ(ParseNumber(FormatGeneral(kLargest)), kLargest);
  EXPECT_EQ(ParseNumber(FormatGeneral(-kLargest)), -kLargest);
  EXPECT_EQ(ParseNumber("1.7976931348623157e308"), kLargest);
  EXPECT_EQ(ParseNumber("1.79769313486232000E+308"), kLargest);
  EXPECT_EQ(ParseNumber("1.79769313486233E+308"), std::nullopt);
  EXPECT_EQ(ParseNumber("1.797693134862321E+308"), std::nullopt);
  EXPECT_EQ(ParseNumber(FormatGeneral(std::numeric_limits<double>::denorm_min())),
            std::numeric_limits<double>::denorm_min());
}

TEST(ParseIntegerTest, TypedWholeNumbersOfSixteenBitsAndBytes) {
  struct Case {
    const char* text;
    std::optional<std::int16_t> int16;
    std::optional<std::uint8_t> byte;
  };
  const Case cases[] = {
      {"12", 12, 12},
      {" 7 ", 7, 7},
      {"2.5", 2, 2},  // halves to the even neighbour
      {"3.5", 4, 4},
      {"-1.5", -2, std::nullopt},
      {"0.4", 0, 0},
      {"-0.4", 0, 0},  // rounds to zero, inside both ranges
      {"255.5", 256, std::nullopt},
      {"255.4", 255, 255},
      {"-32768", -32768, std::nullopt},
      {"32767", 32767, std::nullopt},
      {"32767.5", std::nullopt, std::nullopt},  // rounds to 32768
      {"32768", std::nullopt, std::nullopt},
      {"1e3", 1000, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(ParseInt16(test.text), test.int16);
    EXPECT_EQ(ParseByte(test.text), test.byte);
  }
}

// Numbers never go through the C locale: a decimal-comma locale changes nothing.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST_F(DecimalCommaLocale, TextsKeepThePoint) {
  EXPECT_EQ(FormatPattern(1.0, "#.0"), "1.0");
  EXPECT_EQ(FormatGeneral(0.03), "0.03");
  EXPECT_EQ(FormatGeneralSingle(2.5f), "2.5");
  EXPECT_EQ(PrintLine().Number(-1.25e-5).str(), "-1.25E-05 ");
  EXPECT_EQ(FormatCGeneral(0.5, 15), "0.5");
  EXPECT_EQ(ParseNumber("1.5"), std::optional<double>(1.5));
  EXPECT_EQ(ParseNumber("1,5"), std::nullopt);
}

}  // namespace
}  // namespace quorv::common
