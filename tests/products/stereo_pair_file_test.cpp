/*
 * Checks the text form of a stereo pair in both directions, then the check a pair must pass before
 * use. A filled StereoPair becomes a list of lines, the lines are joined into file text, and the
 * parser turns that text back into a pair. Expected values therefore follow from the number of
 * decimals each line carries. Reading and checking are separate steps with separate failures:
 * unreadable text throws an InputError with file, line and item, while a readable but unusable
 * pair yields a refusal with a reason.
 */
#include "products/stereo_pair_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.h"
#include "photogrammetry/image_header.h"
#include "stereo_fixtures.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

// Ends every line with CR LF, the last one included, so the parser must not count the final line
// end as the start of a fiftieth line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The values are picked so that a wrong format or element order changes the text: negative
// fractions, numbers below one, and matrices with distinct off-diagonal elements.
StereoPair SamplePair() {
  StereoPair pair;
  pair.LeftRawPath = "c:\\data\\17test_left.raw";
  pair.RightRawPath = "c:\\data\\18test_right.raw";
  pair.PairColourMode = 1;
  pair.NormalXmin = -0.0765432;
  pair.NormalYmax = 0.05;
  // Needs eight decimals, 0.00001234, whereas the 0.05 above is padded to seven, 0.0500000; the
  // extent line has a minimum number of decimals but no fixed one.
  pair.NormalPixelSize = 12.34e-6;
  pair.NormalWidth = 812;
  pair.NormalHeight = 600;
  pair.LeftCentre = {1000.5, 2000.25, 450.0};
  pair.RightCentre = {1600.0, -0.5, 451.125};
  pair.LeftRotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  pair.LeftNormalMatrix = {0.5, 0, 0, 0, 1, 0, 0, 0, -0.25};
  // Matrices are written column by column: line k holds elements k, k+3 and k+6. The 0.125 at
  // index 1 therefore opens the second line, and the 0.75 at index 6 of the matrix below ends the
  // first line of its block.
  pair.RightRotation = {1, 0.125, 0, 0, 1, 0, 0, 0, 1};
  pair.RightNormalMatrix = {1, 0, 0, 0, 1, 0, 0.75, 0, 1};
  pair.LeftFocal = 0.15;
  pair.RightFocal = 0.15;
  pair.LeftAffine = {0.25, 0, -700, 0, 10000, 0.5};
  pair.RightAffine = {10000, 0, 700, 0, 10000, 700};
  pair.PairStartXYZ = {1600.0, -0.5, 165.0};
  return pair;
}

TEST(StereoPairFileTest, WritesTheFortyNineLinesWithTheirTitlesAndPatterns) {
  // Compared as exact text, so title spelling and trailing blanks count. Number styles differ by
  // line: matrices and focal lengths keep the zero before the point (0.150000), while centres,
  // affine coefficients and the start point drop it (-.500, .25000000).
  const std::vector<std::string> expected = {
      "\"Normalized image pair \"",
      "\"c:\\data\\17test_left.raw\"",
      "\"c:\\data\\18test_right.raw\"",
      "\"Color Mode \"",
      "1",
      "\"Xmin, Ymax, pixelwidth\"",
      "-0.0765432,0.0500000,0.00001234",
      "\"Width, Height (pixels)\"",
      "812,600",
      "\"Projection center, letf image\"",
      "1000.500,2000.250,450.000",
      "\"Normal matrix, left image\"",
      "1.000000000000,0.000000000000,0.000000000000",
      "0.000000000000,1.000000000000,0.000000000000",
      "0.000000000000,0.000000000000,1.000000000000",
      "0.500000000000,0.000000000000,0.000000000000",
      "0.000000000000,1.000000000000,0.000000000000",
      "0.000000000000,0.000000000000,-0.250000000000",
      "\"Interior ori, left image\"",
      "\"Focal lenght\"",
      "0.150000",
      "\"Affine coefficients\"",
      ".25000000",
      ".00000000",
      "-700.00000000",
      ".00000000",
      "10000.00000000",
      ".50000000",
      "\"Projection center, right image\"",
      "1600.000,-.500,451.125",
      "\"Normal matrix, right image\"",
      "1.000000000000,0.000000000000,0.000000000000",
      "0.125000000000,1.000000000000,0.000000000000",
      "0.000000000000,0.000000000000,1.000000000000",
      "1.000000000000,0.000000000000,0.750000000000",
      "0.000000000000,1.000000000000,0.000000000000",
      "0.000000000000,0.000000000000,1.000000000000",
      "\"Interior ori, right image\"",
      "\"Focal lenght\"",
      "0.150000",
      "\"Affine coefficients\"",
      "10000.00000000",
      ".00000000",
      "700.00000000",
      ".00000000",
      "10000.00000000",
      "700.00000000",
      "\"Start point\"",
      "1600.00,-.50,165",
  };
  EXPECT_EQ(StereoPairFileLines(SamplePair()), expected);
}

// Each tolerance is half a unit of the last decimal written: 5e-13 for twelve decimals in the
// matrices, 5e-4 for three in the centres, 5e-7 for six in the focal length, 5e-9 for eight in the
// affine and 0.005 for two in the start point.
TEST(StereoPairFileTest, ReadsBackWhatItWroteToThePrecisionOfEachLine) {
  StereoPair pair = fixture::TiltedPair();
  pair.LeftRawPath = "c:\\out, new\\5test_left.raw";  // a comma inside the quotes
  pair.LeftCentre = {2531678.123456, 6861352.98765, 1234.5678};
  pair.LeftFocal = 0.1523456789;
  // The 0.000000001 is too small for eight decimals and is written as .00000000; it reads back as
  // 0, which is within the 5e-9 allowed.
  pair.RightAffine = {83333.333333333, -0.0123456789, 5749.5, 0.000000001, 83333.3, 5749.5};
  // The height of 155 is deliberately not 165, to show that the writer puts 165 on the line
  // whatever the pair holds.
  pair.PairStartXYZ = {2532278.4567, 6861357.891, 155.0};
  const StereoPair read = ParseStereoPairFile(Joined(StereoPairFileLines(pair)), "PAIR.TXT");
  EXPECT_EQ(read.LeftRawPath, pair.LeftRawPath);
  EXPECT_EQ(read.RightRawPath, pair.RightRawPath);
  EXPECT_EQ(read.PairColourMode, pair.PairColourMode);
  EXPECT_EQ(read.NormalWidth, pair.NormalWidth);
  EXPECT_EQ(read.NormalHeight, pair.NormalHeight);
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_NEAR(read.LeftRotation[k], pair.LeftRotation[k], 5e-13);
    EXPECT_NEAR(read.RightRotation[k], pair.RightRotation[k], 5e-13);
    EXPECT_NEAR(read.LeftNormalMatrix[k], pair.LeftNormalMatrix[k], 5e-13);
    EXPECT_NEAR(read.RightNormalMatrix[k], pair.RightNormalMatrix[k], 5e-13);
  }
  EXPECT_NEAR(read.LeftCentre.X, pair.LeftCentre.X, 5e-4);
  EXPECT_NEAR(read.LeftCentre.Y, pair.LeftCentre.Y, 5e-4);
  EXPECT_NEAR(read.LeftCentre.Z, pair.LeftCentre.Z, 5e-4);
  EXPECT_NEAR(read.LeftFocal, pair.LeftFocal, 5e-7);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(read.RightAffine[k], pair.RightAffine[k], 5e-9);
  EXPECT_NEAR(read.PairStartXYZ.X, pair.PairStartXYZ.X, 0.005);
  EXPECT_NEAR(read.PairStartXYZ.Y, pair.PairStartXYZ.Y, 0.005);
  EXPECT_EQ(read.PairStartXYZ.Z, 165.0) << "the start height is always 165";

  // The extent and the pixel size read back exactly, however many decimals they need.
  for (const double value : {12.34e-6, -0.0765432, 0.05, 1.0 / 3.0, -2.5e-9, 0.123456789012345678, 42.0}) {
    SCOPED_TRACE(value);
    pair.NormalXmin = value;
    pair.NormalYmax = -value;
    // The absolute value keeps the pixel size above zero, as CheckStereoPair demands, while the
    // two extents cover both signs.
    pair.NormalPixelSize = std::fabs(value);
    const StereoPair exact = ParseStereoPairFile(Joined(StereoPairFileLines(pair)), "PAIR.TXT");
    EXPECT_EQ(exact.NormalXmin, value);
    EXPECT_EQ(exact.NormalYmax, -value);
    EXPECT_EQ(exact.NormalPixelSize, std::fabs(value));
  }
}

TEST(StereoPairFileTest, TitlesAreReadWithoutBeingCompared) {
  std::vector<std::string> lines = StereoPairFileLines(SamplePair());
  // Indices count from 0, so 19 is the left focal length title and 47 the start point title. The
  // comma inside the quotes must not split the title into two items.
  for (const std::size_t title : {0u, 3u, 5u, 19u, 47u}) lines[title] = "\"something, else\"";
  const StereoPair read = ParseStereoPairFile(Joined(lines), "PAIR.TXT");
  EXPECT_EQ(read.NormalWidth, 812);
  EXPECT_EQ(read.NormalXmin, -0.0765432);
  EXPECT_EQ(read.PairStartXYZ, (XyzRecord{1600.0, -0.5, 165.0}));
}

TEST(StereoPairFileTest, AFileThatCannotBeReadNamesItsLineAndItem) {
  const std::vector<std::string> lines = StereoPairFileLines(SamplePair());
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int line;
    const char* item;
  };
  std::vector<std::string> short_file(lines.begin(), lines.begin() + 30);
  std::vector<std::string> letters = lines;
  letters[6] = "-0.0765432,abc,0.00001234";
  std::vector<std::string> wide = lines;
  wide[8] = "3000000000,600";
  std::vector<std::string> longer = lines;
  longer.push_back("1,2,3");
  const Case cases[] = {
      {"ends early", short_file, 31, "title"},
      {"letters for Ymax", letters, 7, "Ymax"},
      {"a width beyond 32 bits", wide, 9, "width"},
      {"a fiftieth line", longer, 50, "49 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)ParseStereoPairFile(Joined(c.lines), "PAIR.TXT");
      // Reached only when the parser throws nothing; without it, a bad file that was accepted
      // would pass the test unnoticed.
      ADD_FAILURE() << "read";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.file(), "PAIR.TXT");
      EXPECT_EQ(error.line(), c.line);
      EXPECT_NE(error.message().find(c.item), std::string::npos) << error.message();
    }
  }
}

TEST(StereoPairFileTest, APairIsCheckedBeforeItIsUsed) {
  test::TempRoot root;
  // One byte per pixel for 64 x 48 grey images, 3072 bytes. The short raster lacks one row. A
  // raster must match its expected size exactly: colour asks for three times the bytes, and a
  // width of 48 asks for only 2304, yet both are refused.
  root.Write("c/data/l.raw", std::string(64 * 48, 'a'));
  root.Write("c/data/r.raw", std::string(64 * 48, 'b'));
  root.Write("c/data/short.raw", std::string(64 * 47, 'b'));
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; each one
    // spoils a single property of an otherwise acceptable pair.
    void (*change)(StereoPair&);
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"as made", [](StereoPair&) {}, nullptr},
      {"colour mode 2", [](StereoPair& p) { p.PairColourMode = 2; }, "colour mode"},
      {"pixel size 0", [](StereoPair& p) { p.NormalPixelSize = 0.0; }, "pixel size"},
      {"pixel size below 0", [](StereoPair& p) { p.NormalPixelSize = -1e-5; }, "pixel size"},
      {"width 0", [](StereoPair& p) { p.NormalWidth = 0; }, "width and height"},
      {"height beyond 32767", [](StereoPair& p) { p.NormalHeight = 32768; }, "width and height"},
      {"a matrix element not a number",
       [](StereoPair& p) { p.RightNormalMatrix[4] = std::numeric_limits<double>::quiet_NaN(); }, "finite"},
      {"an infinite centre", [](StereoPair& p) { p.LeftCentre.Z = std::numeric_limits<double>::infinity(); },
       "finite"},
      {"focal length 0", [](StereoPair& p) { p.RightFocal = 0.0; }, "focal length"},
      {"left raster missing", [](StereoPair& p) { p.LeftRawPath = "c:\\data\\gone.raw"; }, "left raster"},
      {"right raster short", [](StereoPair& p) { p.RightRawPath = "c:\\data\\short.raw"; }, "right raster"},
      {"grey rasters for colour", [](StereoPair& p) { p.PairColourMode = 1; }, "left raster"},
      {"rasters of another size", [](StereoPair& p) { p.NormalWidth = 48; }, "left raster"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each case, so that one change cannot carry over and cause the next refusal.
    StereoPair pair = fixture::LevelPair();
    c.change(pair);
    const std::optional<common::Refusal> refusal = CheckStereoPair(pair);
    if (c.refusal == nullptr) {
      // The streamed reason is evaluated only if the expectation fails, which is when a refusal
      // exists to be read.
      EXPECT_FALSE(refusal.has_value()) << refusal->reason;
    } else {
      // Has to be an ASSERT, since the next line reads the refusal; a failure here ends the test
      // and skips the remaining cases.
      ASSERT_TRUE(refusal.has_value());
      EXPECT_NE(refusal->reason.find(c.refusal), std::string::npos) << refusal->reason;
    }
  }
}

}  // namespace
}  // namespace quorv::products
