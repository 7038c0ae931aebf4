#include "common/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace quorv::common {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    double expected;
  };
  const Case cases[] = {
      {2.5, 2.0},
      {3.5, 4.0},
      {-1.5, -2.0},
      {-2.5, -2.0},
      {0.5, 0.0},
      {1.5, 2.0},
      {1000.5, 1000.0},  // the Options window's long boxes
      {1001.5, 1002.0},
      {63.5, 64.0},  // the colour-ramp entry of k = 254
      {2.4, 2.0},
      {2.6, 3.0},
      {-2.6, -3.0},
      // Just below a half: adding 0.5 and taking the floor would give 1 here.
      {0.49999999999999994, 0.0},
      // Beyond 2^52 every double is whole; adding 0.5 would round up to the next even.
      {4503599627370497.0, 4503599627370497.0},
      {-4503599627370497.0, -4503599627370497.0},
      {1e300, 1e300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundHalfEven(c.value), c.expected);
  }
}

// A value that rounds to zero keeps its sign, and only that one.
TEST(RoundHalfEvenTest, ZeroKeepsTheSignOfTheValue) {
  for (const double value : {-0.4, -0.5, -0.0}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(std::signbit(RoundHalfEven(value)));
  }
  for (const double value : {0.4, 0.5, 0.0}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(std::signbit(RoundHalfEven(value)));
  }
}

TEST(RoundHalfEvenTest, NonFiniteValuesPassThrough) {
  EXPECT_TRUE(std::isnan(RoundHalfEven(kNotANumber)));
  EXPECT_EQ(RoundHalfEven(kInfinity), kInfinity);
  EXPECT_EQ(RoundHalfEven(-kInfinity), -kInfinity);
}

TEST(ToInt16Test, RangeIsCheckedAfterRounding) {
  struct Case {
    double value;
    std::optional<std::int16_t> expected;
  };
  const Case cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-1.5, -2},
      {32767.4, 32767},
      {32767.5, std::nullopt},  // rounds to 32768
      {32768.0, std::nullopt},
      {-32768.0, -32768},
      {-32768.5, -32768},        // the even neighbour is inside
      {-32769.5, std::nullopt},  // rounds to -32770
      {1e10, std::nullopt},
      {kNotANumber, std::nullopt},
      {kInfinity, std::nullopt},
      {-kInfinity, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToInt16(c.value), c.expected);
  }
}

TEST(ToInt32Test, RangeIsCheckedAfterRounding) {
  struct Case {
    double value;
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {
      {1000.5, 1000},
      {1001.5, 1002},
      {2.5, 2},
      {-0.5, 0},
      {2147483647.4, 2147483647},
      {2147483647.5, std::nullopt},  // rounds to 2^31
      {-2147483648.5, -2147483647 - 1},
      {-2147483649.0, std::nullopt},
      {1e300, std::nullopt},
      {kNotANumber, std::nullopt},
      {kInfinity, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToInt32(c.value), c.expected);
  }
}

TEST(ToByteTest, RangeIsCheckedAfterRounding) {
  struct Case {
    double value;
    std::optional<std::uint8_t> expected;
  };
  const Case cases[] = {
      {0.0, 0},
      {0.5, 0},
      {1.5, 2},
      {254.5, 254},
      {255.0, 255},
      {255.4, 255},
      {255.5, std::nullopt},  // rounds to 256
      {-0.5, 0},              // rounds to zero
      {-0.6, std::nullopt},   // rounds to -1
      {kNotANumber, std::nullopt},
      {-kInfinity, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToByte(c.value), c.expected);
  }
}

TEST(SingleValueTest, TheDoubleOfTheShortestDecimalText) {
  struct Case {
    float value;
    double expected;  // the double nearest to the text the float reads as
  };
  const Case cases[] = {
      {2.675f, 2.675},  // 2.67499995... in binary
      {0.1f, 0.1},
      {-1234.56f, -1234.56},
      {16777216.0f, 16777216.0},
      {1e-45f, 1e-45},  // the smallest denormal
      {3.4028235e38f, 3.4028235e38},
      {0.0f, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SingleValue(c.value), c.expected);
  }
  EXPECT_EQ(SingleValue(std::numeric_limits<float>::infinity()), kInfinity);
  EXPECT_EQ(SingleValue(-std::numeric_limits<float>::infinity()), -kInfinity);
  EXPECT_TRUE(std::isnan(SingleValue(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace quorv::common
