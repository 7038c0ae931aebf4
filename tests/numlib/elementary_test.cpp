// The elementary exports, called through the run-time loader on the built library, and the
// library's message function (tested in the kernels, since no elementary export shows one).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "kernels/message.h"
#include "support/library_messages.h"

namespace quorv::numlib {
namespace {

using calc::CalcLibrary;
constexpr double kPi = std::numbers::pi;
// Output bytes are preset to this value, which no expected result in the Masking and ByteShift
// tables equals, so a call that writes nothing fails the comparison.
constexpr std::uint8_t kUntouched = 0xEE;

class ElementaryTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so no test sees a loader object that
  // another one has used.
  CalcLibrary library_;
};

// ---- Angles ----------------------------------------------------------------------------

TEST_F(ElementaryTest, Atan2TakesTheOrdinateFirstAndCoversAllQuadrants) {
  struct Case {
    double y, x, expected;
  };
  const Case cases[] = {
      {0.0, -1.0, kPi},            // negative x axis: +pi, not -pi
      {1.0, 0.0, kPi / 2},         // positive y axis
      {-1.0, 0.0, -kPi / 2},       // negative y axis
      {0.0, 1.0, 0.0},             // positive x axis
      {1.0, 1.0, kPi / 4},         // first quadrant
      {1.0, -1.0, 3 * kPi / 4},    // second quadrant
      {-1.0, -1.0, -3 * kPi / 4},  // third quadrant
      {-1.0, 1.0, -kPi / 4},       // fourth quadrant
      {std::sqrt(3.0), 1.0, kPi / 3},
      {1.0, std::sqrt(3.0), kPi / 6},  // the same pair swapped: the first argument is y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "y=" << c.y << " x=" << c.x);
    // Doubles between 2 and 4 lie about 4.4e-16 apart, so for a result near pi the tolerance
    // allows a difference of two steps at most.
    EXPECT_NEAR(library_.Atan2(c.y, c.x), c.expected, 1e-15);
  }
}

TEST_F(ElementaryTest, ArcFunctionsGiveTheirPrincipalValues) {
  struct Case {
    const char* name;
    // A pointer to member lets one table drive three functions. The call below needs the
    // parentheses around library_.*c.function, because a function call binds tighter than .* does.
    double (CalcLibrary::*function)(double);
    double argument, expected;
  };
  // atan(1e300) falls short of pi/2 by about 1e-300, far less than a double can show there, so
  // pi/2 itself is the expected value.
  const Case cases[] = {
      {"atan", &CalcLibrary::Atan, 1.0, kPi / 4}, {"atan", &CalcLibrary::Atan, -std::sqrt(3.0), -kPi / 3},
      {"atan", &CalcLibrary::Atan, 0.0, 0.0},     {"atan", &CalcLibrary::Atan, 1e300, kPi / 2},
      {"asin", &CalcLibrary::Asin, 0.5, kPi / 6}, {"asin", &CalcLibrary::Asin, -1.0, -kPi / 2},
      {"asin", &CalcLibrary::Asin, 1.0, kPi / 2}, {"acos", &CalcLibrary::Acos, -1.0, kPi},
      {"acos", &CalcLibrary::Acos, 0.5, kPi / 3}, {"acos", &CalcLibrary::Acos, 1.0, 0.0},
      {"acos", &CalcLibrary::Acos, 0.0, kPi / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << "(" << c.argument << ")");
    EXPECT_NEAR((library_.*c.function)(c.argument), c.expected, 1e-15);
  }
}

TEST_F(ElementaryTest, ArcSineAndCosineOutsideTheirDomainGiveNanWithoutAMessage) {
  std::vector<std::string> messages;
  // Both channels are watched, the handler here and stderr below, so a message is noticed
  // whichever way it leaves.
  library_.SetMessageHandler(&test::KeepMessage, &messages);
  const double outside[] = {1.0000001, -1.0000001, 2.0, -1e300, std::numeric_limits<double>::infinity()};
  ::testing::internal::CaptureStderr();
  for (const double v : outside) {
    SCOPED_TRACE(v);
    // NaN compares unequal even to itself, so the result is tested with isnan and not with
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(library_.Asin(v)));
    EXPECT_TRUE(std::isnan(library_.Acos(v)));
  }
  // Reading the captured text also ends the capture, so each CaptureStderr needs exactly one such
  // call before the next capture starts.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(messages.empty());
}

TEST_F(ElementaryTest, FloorAndCeilRoundTowardTheirOwnSide) {
  struct Case {
    double v, floor, ceil;
  };
  // Doubles from 2^51 up to 2^52 are 0.5 apart, so 2^52 - 0.5 is the largest double that still has
  // a fraction. Adding 0.5 and truncating, or going through a narrower type, would show up here.
  const Case cases[] = {
      {-2.5, -3.0, -2.0},    {2.5, 2.0, 3.0},
      {-0.5, -1.0, 0.0},     {3.0, 3.0, 3.0},
      {-7.0, -7.0, -7.0},    {4503599627370495.5, 4503599627370495.0, 4503599627370496.0},  // 2^52 - 0.5
      {1e20, 1e20, 1e20},  // beyond every integer type: no conversion on the way
      {-3e19, -3e19, -3e19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(library_.Floor(c.v), c.floor);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the row for -0.5 accepts either sign of zero from
    // Ceil.
    EXPECT_EQ(library_.Ceil(c.v), c.ceil);
  }
}

// ---- Calendar time ---------------------------------------------------------------------

class CalendarTimeTest : public ElementaryTest {
 protected:
  // The expected records hold for a zone without daylight saving changes, so the zone is pinned to
  // UTC for the test and put back in TearDown. tzset has to follow each change of TZ for the C
  // library to take it up.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    // The text is copied because the setenv below may invalidate the pointer that getenv returned.
    if (had_tz_) old_tz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", old_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Kept apart from old_tz_, which is empty both when TZ was not set and when it was set to an
  // empty text; TearDown must unset it only in the first case.
  bool had_tz_ = false;
  std::string old_tz_;
};

// Record fields: seconds, minutes, hours, day of month, month from 0, years since 1900,
// day of week (0 = Sunday), day of year (0 = 1 January), daylight flag.
using Record = std::array<std::int32_t, 9>;

TEST_F(CalendarTimeTest, CarriesOutOfRangeFieldsAndFillsInTheDays) {
  struct Case {
    const char* what;
    Record in, expected;
  };
  // The weekday and day of year given as input must not matter: the first row passes 6 and 300 and
  // expects 1 and 0. In the second row 86405 s = 86400 + 5, one day and 5 seconds, so 28 February
  // becomes the 29th; its day of year from 0 is 31 + 28 = 59.
  const Case cases[] = {
      {"month 12 of 2023 is January 2024 (a Monday)",
       {0, 0, 0, 1, 12, 123, 6, 300, 0},
       {0, 0, 0, 1, 0, 124, 1, 0, 0}},
      {"a day of seconds past 28 Feb 2024 is leap day, a Thursday",
       {86405, 0, 0, 28, 1, 124, 0, 0, 0},
       {5, 0, 0, 29, 1, 124, 4, 59, 0}},
      {"day 0 of March 2023 is 28 February, a Tuesday",
       {30, 15, 10, 0, 2, 123, 0, 0, 0},
       {30, 15, 10, 28, 1, 123, 2, 58, 0}},
      {"one minute before 2000 is 31 Dec 1999 23:59, a Friday",
       {0, -1, 0, 1, 0, 100, 0, 0, 0},
       {0, 59, 23, 31, 11, 99, 5, 364, 0}},
      {"hour 25 and the daylight flag asked of the library",
       {0, 0, 25, 31, 11, 120, 0, 0, -1},
       {0, 0, 1, 1, 0, 121, 5, 0, 0}},  // 1 January 2021, a Friday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // MkTime writes the normalized fields back over its input, so it works on a copy of the
    // constant table row.
    Record record = c.in;
    EXPECT_EQ(library_.MkTime(record.data()), 1);
    EXPECT_EQ(record, c.expected);
  }
}

// ---- Byte operations -------------------------------------------------------------------

TEST_F(ElementaryTest, MaskingIsBitwiseAnd) {
  struct Case {
    std::uint8_t a, b, expected;
  };
  const Case cases[] = {
      {0xF0, 0x3C, 0x30}, {0xFF, 0xA5, 0xA5}, {0x00, 0xFF, 0x00}, {0x81, 0x7E, 0x00}, {0xFF, 0xFF, 0xFF}};
  // Each case is copied so that the call gets pointers to non-const bytes; the table itself is
  // const.
  for (Case c : cases) {
    // to_string prints the bytes as numbers, where streaming a uint8_t would print a character.
    SCOPED_TRACE(std::to_string(c.a) + " & " + std::to_string(c.b));
    std::uint8_t out = kUntouched;
    EXPECT_EQ(library_.Masking(&c.a, &c.b, &out), 1);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(ElementaryTest, ByteShiftCutsToEightBitsAndUsesTheLowFiveBitsOfTheCount) {
  struct Case {
    std::uint8_t a, direction, n, expected;
    std::int32_t result;
  };
  // The count is taken modulo 32: 33 & 31 = 1, so 0x81 shifted left gives 0x102, cut to 0x02.
  // Result 0 for an unknown direction does not mean an untouched output, since a is still copied
  // there; only the null-pointer case leaves the output as it was.
  const Case cases[] = {
      {0x81, 0, 1, 0x02, 1},  // the top bit falls off
      {0x81, 1, 1, 0x40, 1},  // zeros enter from the left
      {0x0F, 0, 4, 0xF0, 1},   {0xF0, 1, 4, 0x0F, 1},  {0xFF, 0, 7, 0x80, 1},
      {0xFF, 1, 7, 0x01, 1},   {0xFF, 0, 8, 0x00, 1},                           // 8 to 31 empty the byte
      {0xFF, 1, 8, 0x00, 1},   {0xFF, 0, 31, 0x00, 1}, {0x81, 0, 33, 0x02, 1},  // 33 counts as 1
      {0x81, 1, 33, 0x40, 1},  {0x81, 0, 32, 0x81, 1},                          // 32 counts as 0
      {0xFF, 1, 255, 0x00, 1},                                                  // 255 counts as 31
      {0x5A, 2, 1, 0x5A, 0},  // any other direction copies a
      {0x5A, 255, 3, 0x5A, 0},
  };
  for (Case c : cases) {
    SCOPED_TRACE("a=" + std::to_string(c.a) + " direction=" + std::to_string(c.direction) +
                 " n=" + std::to_string(c.n));
    std::uint8_t out = kUntouched;
    EXPECT_EQ(library_.ByteShift(&c.a, &c.direction, &c.n, &out), c.result);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(ElementaryTest, ByteConcShiftsInSixteenBitsThenOrsTheSecondByte) {
  struct Case {
    std::uint8_t a, b, n;
    std::int16_t expected;
  };
  // The sum is built as bits and then read as a signed 16-bit number. For the first row 0xFF << 8
  // = 0xFF00, or 1 gives 0xFF01 = 65281, and 65281 - 65536 = -255.
  const Case cases[] = {
      {255, 1, 8, -255},  // bit pattern 0xFF01 = 65281
      {0xAB, 0x0F, 4, 0x0ABF},
      {3, 0x80, 0, 0x83},  // both bytes overlap without a shift
      {1, 0, 15, -32768},  // into the sign bit
      {255, 0, 9, -512},   // 0x1FE00 cut to 0xFE00
      {1, 7, 16, 7},       // 16 to 31 leave only b
      {255, 255, 31, 255},
      {1, 0, 33, 2},             // 33 counts as 1
      {0x12, 0x34, 40, 0x1234},  // 40 counts as 8
  };
  for (Case c : cases) {
    SCOPED_TRACE("a=" + std::to_string(c.a) + " b=" + std::to_string(c.b) + " n=" + std::to_string(c.n));
    // A preset that matches no expected value in the table, so a missing write is caught.
    std::int16_t out = 0x5555;
    EXPECT_EQ(library_.ByteConc(&c.a, &c.b, &c.n, &out), 1);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(ElementaryTest, NullPointersGiveZeroAndTouchNothing) {
  Record record = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(library_.MkTime(nullptr), 0);
  EXPECT_EQ(record, (Record{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // One argument at a time is null; every byte the others point at must stay as it was.
  for (int null_at = 0; null_at < 4; ++null_at) {
    SCOPED_TRACE("null argument " + std::to_string(null_at));
    // With no null among the arguments these bytes would give 0x00 from ByteShift (0xFF right by
    // 8), 0x01 from Masking and 0xFF01 from ByteConc. Each differs from the preset output, so a
    // write cannot pass unnoticed.
    std::array<std::uint8_t, 4> bytes = {0xFF, 0x01, 0x08, kUntouched};
    std::array<std::uint8_t*, 4> args{};
    for (std::size_t i = 0; i < args.size(); ++i) {
      args[i] = static_cast<int>(i) == null_at ? nullptr : &bytes[i];
    }
    std::int16_t out16 = 0x5555;
    // ByteConc writes 16 bits, so its output needs a pointer of its own, made null in the same
    // round as args[3].
    std::int16_t* out16_arg = null_at == 3 ? nullptr : &out16;

    EXPECT_EQ(library_.ByteShift(args[0], args[1], args[2], args[3]), 0);
    EXPECT_EQ(library_.ByteConc(args[0], args[1], args[2], out16_arg), 0);
    // Masking takes three pointers and its output is the third, so round 2 makes mask_out null and
    // round 3 has nothing left to test.
    if (null_at < 3) {
      std::uint8_t* mask_out = null_at == 2 ? nullptr : &bytes[3];
      EXPECT_EQ(library_.Masking(args[0], args[1], mask_out), 0);
    }
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xFF, 0x01, 0x08, kUntouched}));
    EXPECT_EQ(out16, 0x5555);
  }
}

// ---- Messages --------------------------------------------------------------------------

struct Recorded {
  std::vector<std::string> texts;
  std::vector<std::string> captions;
};

void RecordTextAndCaption(const char* text, const char* caption, void* user) {
  // user must be the Recorded passed to SetMessageHandler. Both texts are copied into strings,
  // which requires non-null pointers; ShowMessage has to turn null into an empty text first.
  auto* recorded = static_cast<Recorded*>(user);
  recorded->texts.emplace_back(text);
  recorded->captions.emplace_back(caption);
}

// The kernels' handler is process state: every test leaves the stderr fallback behind.
class MessageTest : public ::testing::Test {
 protected:
  // The tests pass the address of a local Recorded, so a handler left installed would point at a
  // destroyed object when a later test shows a message.
  void TearDown() override { SetMessageHandler(nullptr, nullptr); }
};

TEST_F(MessageTest, HandlerReceivesTextAndCaptionUnchanged) {
  Recorded recorded;
  SetMessageHandler(&RecordTextAndCaption, &recorded);
  ::testing::internal::CaptureStderr();
  ShowMessage("Opening the input file failed, \n", "Msgbox from quorvcalc.DLL");
  ShowMessage("Trying to divide by zero in Myfunc_corima", "MyFunc_corima");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(recorded.texts, (std::vector<std::string>{"Opening the input file failed, \n",
                                                      "Trying to divide by zero in Myfunc_corima"}));
  EXPECT_EQ(recorded.captions, (std::vector<std::string>{"Msgbox from quorvcalc.DLL", "MyFunc_corima"}));
}

TEST_F(MessageTest, WithoutHandlerTheMessageGoesToStderr) {
  struct Case {
    const char* text;
    const char* caption;
    std::string expected;
  };
  // The fallback prints caption, colon, space and text, and adds a line break only when the text
  // does not end in one. The first row therefore keeps its single break, the second gains one, and
  // two nulls leave just the separator and the break.
  const Case cases[] = {
      {"Opening the input file failed, \n", "Msgbox from quorvcalc.DLL",
       "Msgbox from quorvcalc.DLL: Opening the input file failed, \n"},
      {"Trying to divide by zero in Myfunc_corima", "MyFunc_corima",
       "MyFunc_corima: Trying to divide by zero in Myfunc_corima\n"},
      {nullptr, nullptr, ": \n"},
  };
  Recorded recorded;
  SetMessageHandler(&RecordTextAndCaption, &recorded);
  // The user pointer stays non-null on purpose: a null handler alone must be enough to bring the
  // fallback back.
  SetMessageHandler(nullptr, &recorded);  // removing the handler restores the fallback
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ::testing::internal::CaptureStderr();
    ShowMessage(c.text, c.caption);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
  }
  EXPECT_TRUE(recorded.texts.empty());
}

TEST_F(MessageTest, NullTextsReachTheHandlerAsEmpty) {
  Recorded recorded;
  SetMessageHandler(&RecordTextAndCaption, &recorded);
  ShowMessage(nullptr, nullptr);
  EXPECT_EQ(recorded.texts, std::vector<std::string>{""});
  EXPECT_EQ(recorded.captions, std::vector<std::string>{""});
}

TEST(LoaderMessageHandlerTest, InstallsBeforeAndAfterLoadingAndCanBeRemoved) {
  // Declared outside the block so that it outlives the library object that holds its address.
  std::vector<std::string> messages;
  {
    CalcLibrary library;
    library.SetMessageHandler(&test::KeepMessage, &messages);  // kept until the library loads
    EXPECT_FALSE(library.IsLoaded());
    // The first call to an export loads the library, and the handler kept so far has to be
    // installed on the way without disturbing the result.
    EXPECT_EQ(library.Floor(1.5), 1.0);
    library.SetMessageHandler(nullptr, nullptr);  // installed at once
    library.SetMessageHandler(&test::KeepMessage, &messages);
    EXPECT_EQ(library.Ceil(1.5), 2.0);
  }
  // Checked after the block ends, so a message shown while the library object is destroyed would
  // count too.
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace quorv::numlib
