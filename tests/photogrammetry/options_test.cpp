/*
 * Checks the way between an Options value and the sixteen texts and three check marks that show
 * it. FormatOptionTexts and OptionCheckStates produce the display side, and ApplyOptionTexts takes
 * it back in box order until a text does not convert. Several tests start from the texts of
 * default options and replace entries by index, so the order of the boxes is part of what they
 * fix.
 */
#include "photogrammetry/options.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorv::photogrammetry {
namespace {

TEST(OptionTextsTest, StartValuesShowAsPlainNumbers) {
  const OptionTexts texts = FormatOptionTexts(Options{});
  const OptionTexts expected = {"5",    "1",    "30",   "60",
                                "1000", "600",  "200",  "200",
                                "0.03", "0.03", "0.03", "c:\\data\\Sarvelun\\Pistedata\\PointData.txt",
                                "10",   "0",    "0",    "0"};
  EXPECT_EQ(texts, expected);
  const OptionChecks checks = OptionCheckStates(Options{});
  EXPECT_EQ(checks, (OptionChecks{false, false, true}));
}

TEST(OptionTextsTest, AppliedTextsRoundTrip) {
  Options options;
  OptionTexts texts = FormatOptionTexts(options);
  texts[0] = " 7.25 ";
  texts[8] = "1E-3";
  texts[13] = "2500123.456";
  texts[15] = "-12.5";
  // Each check is the opposite of its start value, so one that was not stored would show.
  ASSERT_TRUE(ApplyOptionTexts(options, texts, {true, true, false}));
  EXPECT_EQ(options.EpipolarDepth, 7.25);
  EXPECT_EQ(options.StopDX, 0.001);
  EXPECT_EQ(options.PanCentreXYZ.X, 2500123.456);
  EXPECT_EQ(options.PanCentreXYZ.Z, -12.5);
  EXPECT_TRUE(options.IncludeTreeNumbers);
  EXPECT_TRUE(options.PlotAfterSave);
  EXPECT_FALSE(options.AutoEpipolarLine);
  EXPECT_EQ(FormatOptionTexts(options)[13], "2500123.456");
}

// The largest double is accepted, shown in general form, and that text is accepted again.
TEST(OptionTextsTest, TheLargestValuesSurviveTheirOwnText) {
  Options options;
  OptionTexts texts = FormatOptionTexts(options);
  texts[0] = "1.7976931348623157e308";
  texts[15] = "-1.7976931348623157e308";
  ASSERT_TRUE(ApplyOptionTexts(options, texts, OptionCheckStates(options)));
  const OptionTexts shown = FormatOptionTexts(options);
  // Fifteen digits round the value up, to clearly more than the largest double. An ordinary
  // conversion of this text would overflow, yet it has to be accepted below and give max() again.
  EXPECT_EQ(shown[0], "1.79769313486232E+308");
  Options again = options;
  ASSERT_TRUE(ApplyOptionTexts(again, shown, OptionCheckStates(options)));
  EXPECT_EQ(again.EpipolarDepth, std::numeric_limits<double>::max());
  EXPECT_EQ(again.PanCentreXYZ.Z, -std::numeric_limits<double>::max());
  EXPECT_EQ(FormatOptionTexts(again), shown);
}

TEST(OptionTextsTest, WholeNumberBoxesRoundHalvesToEven) {
  struct Case {
    std::size_t box;
    const char* text;
    std::int32_t expected;
  };
  // Ties go to the even neighbour: 1001.5 gives 1002, but 1000.5 gives 1000. 2147483647 is the
  // largest 32-bit value and still fits.
  const Case cases[] = {
      {4, "1001.5", 1002}, {4, "1000.5", 1000}, {7, "2.5", 2},
      {6, "3.5", 4},       {5, "-1.5", -2},     {4, "2147483647", 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Options options;
    OptionTexts texts = FormatOptionTexts(options);
    texts[c.box] = c.text;
    ASSERT_TRUE(ApplyOptionTexts(options, texts, OptionCheckStates(options)));
    // These are boxes 4 to 7 in order, hence the shift by 4 below.
    const std::int32_t values[] = {options.RmseBeepFrequency1, options.RmseBeepFrequency2,
                                   options.RmseBeepDuration1, options.RmseBeepDuration2};
    EXPECT_EQ(values[c.box - 4], c.expected);
  }
}

TEST(OptionTextsTest, FirstBadBoxStopsStoringAndKeepsLaterValues) {
  struct Case {
    std::size_t box;
    const char* text;
  };
  // 2147483648 is one too large for 32 bits, and a decimal comma is not accepted. Infinity and NaN
  // are refused too, though common conversions can read them.
  const Case cases[] = {{3, "abc"}, {3, ""}, {4, "2147483648"}, {0, "inf"}, {12, "1,5"}, {15, "nan"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.box) + ": " + c.text);
    Options options;
    // Each text differs from its start value, so stored and unstored boxes can be told apart.
    OptionTexts texts = {"6",    "2",    "31",   "61",    "1001", "601", "201", "201",
                         "0.04", "0.05", "0.06", "x.txt", "11",   "1",   "2",   "3"};
    texts[c.box] = c.text;
    // A failure is not rolled back. With box 3 bad, boxes 0 to 2 now show 6, 2 and 31, while box 3
    // still shows 60.
    EXPECT_FALSE(ApplyOptionTexts(options, texts, {true, true, false}));
    const OptionTexts after = FormatOptionTexts(options);
    const OptionTexts before = FormatOptionTexts(Options{});
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Boxes before the bad one took the new text; it and all later kept the old value.
      EXPECT_EQ(after[i], i < c.box ? texts[i] : before[i]) << "box " << i + 1;
    }
    // The checks are stored only after all texts have converted, so even a bad last box leaves
    // them alone.
    EXPECT_EQ(OptionCheckStates(options), OptionCheckStates(Options{}));
  }
}

TEST(OptionTextsTest, PathIsTakenAsTypedEvenEmpty) {
  Options options;
  OptionTexts texts = FormatOptionTexts(options);
  // An empty text is refused in a number box but is a valid value for the path.
  texts[11] = "";
  ASSERT_TRUE(ApplyOptionTexts(options, texts, OptionCheckStates(options)));
  EXPECT_EQ(options.PointDataPath, "");
}

}  // namespace
}  // namespace quorv::photogrammetry
