/*
 * Covers parsing a header into an ImageRecord, the warnings about doubtful sizes and colour flags,
 * and the rotation matrix built from the three angles. Most parser tests take the items of
 * SampleItems(), replace or cut some by index, lay them out with WriterLayout() and pass the text
 * to Read(). ExpectSampleRecord() then compares the fields up to the sun angles. A malformed item
 * ends in a thrown InputError, while a readable but doubtful value comes back as warning text. The
 * matrix tests compare with products of plain axis rotations.
 */
#include "photogrammetry/image_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text_items.h"
#include "photogrammetry/matrix.h"

namespace quorv::photogrammetry {
namespace {

// The items of a complete header with two auxiliary entries, as a header writer writes them.
// Index:  0 ImageId, 1 RawWidth, 2 RawHeight, 3 RawImagePath, 4 ColourFlag,
//         5 DefaultCentreColumn, 6 DefaultCentreRow, 7 ColumnOffset, 8 RowOffset, 9 FullWidth,
//         10 FullHeight, 11..31 the orientation block, 32 SunAzimuth, 33 SunElevation,
//         34 HeaderText, 35 AuxCount, 36.. four items per auxiliary entry.
std::vector<std::string> SampleItems() {
  // Neighbouring items differ, so a reader that slips by one item fails. There are 44 items: 36 up
  // to the count and two entries of four. The header text holds a comma and so needs its quotes;
  // the second auxiliary name is left bare on purpose.
  return {"1234", "5000", "4000", "\"c:\\data\\images\\img1234.raw\"", "1", "2500", "2000", "100.5", "200.25",
          "14000", "13000",
          // orientation block
          "0.153", "1.5", "-2.5", "3", "4", "5", "6", "7", "8",    //
          "66666.7", "12.5", "7000", "-11.25", "66660.1", "6500",  //
          "0.01", "-0.02", "1.5", "2500.5", "7000.25", "1800",
          // sun, text, auxiliary entries
          "2.1", "0.7", "\"flight 12, strip 3\"", "2",       //
          "3", "\"c:\\data\\cor\\cor1.raw\"", "512", "480",  //
          "5", "bare aux name", "100", "200"};
}

// Lines as header writers lay them out: the first eleven items, the block in rows of three,
// the sun angles, the text, the count and one line per auxiliary entry.
std::string WriterLayout(const std::vector<std::string>& items, const char* line_end = "\n") {
  std::string text;
  std::size_t next = 0;
  const auto row = [&](std::size_t count) {
    // Once the items are used up, a row adds no line end either. A shortened list thus leaves no
    // empty lines behind, and a missing item is reported on the line right after the last one.
    if (next >= items.size()) return;
    for (std::size_t k = 0; k < count && next < items.size(); ++k, ++next) {
      if (k > 0) text += ",";
      text += items[next];
    }
    text += line_end;
  };
  row(11);
  for (int r = 0; r < 7; ++r) row(3);
  row(2);
  row(1);
  row(1);
  while (next < items.size()) row(4);
  return text;
}

// The first `count` items in writer layout.
std::string FirstItems(std::size_t count) {
  std::vector<std::string> items = SampleItems();
  // Cuts the list from the end; a count above 44 would add empty items instead.
  items.resize(count);
  return WriterLayout(items);
}

// The name given to the reader is the one that errors report through file().
ImageRecord Read(const std::string& text) {
  common::TextItemReader reader(text, "test.hdr");
  return ReadImageHeader(reader);
}

// Stops at the sun angles because a header may end there; text and auxiliary entries are left to
// the tests that have them. Exact comparison works, since the same decimal text gives the same
// double in the header and in the code.
void ExpectSampleRecord(const ImageRecord& r) {
  EXPECT_EQ(r.ImageId, 1234);
  EXPECT_EQ(r.RawWidth, 5000.0);
  EXPECT_EQ(r.RawHeight, 4000.0);
  EXPECT_EQ(r.RawImagePath, "c:\\data\\images\\img1234.raw");
  EXPECT_EQ(r.ColourFlag, 1);
  EXPECT_EQ(r.DefaultCentreColumn, 2500);
  EXPECT_EQ(r.DefaultCentreRow, 2000);
  EXPECT_EQ(r.ColumnOffset, 100.5);
  EXPECT_EQ(r.RowOffset, 200.25);
  EXPECT_EQ(r.FullWidth, 14000);
  EXPECT_EQ(r.FullHeight, 13000);
  EXPECT_EQ(r.CameraConstant, 0.153);
  EXPECT_EQ(r.CarriedParameters, (std::array<double, 8>{1.5, -2.5, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(r.A1, 66666.7);
  EXPECT_EQ(r.A2, 12.5);
  // The block stores A1, A2, A0 and then B1, B2, B0, so the members with index 0 come last in each
  // group.
  EXPECT_EQ(r.A0, 7000.0);
  EXPECT_EQ(r.B1, -11.25);
  EXPECT_EQ(r.B2, 66660.1);
  EXPECT_EQ(r.B0, 6500.0);
  EXPECT_EQ(r.Omega, 0.01);
  EXPECT_EQ(r.Phi, -0.02);
  EXPECT_EQ(r.Kappa, 1.5);
  EXPECT_EQ(r.X0, 2500.5);
  EXPECT_EQ(r.Y0, 7000.25);
  EXPECT_EQ(r.Z0, 1800.0);
  EXPECT_EQ(r.SunAzimuth, 2.1);
  EXPECT_EQ(r.SunElevation, 0.7);
}

// The same items must give the same record however they are split into lines, since commas and
// line ends both separate items.
TEST(ReadImageHeader, ReadsEveryFieldWhateverTheLineLayout) {
  const std::vector<std::string> items = SampleItems();
  std::string one_per_line;
  std::string one_line;
  std::string loose;
  for (std::size_t k = 0; k < items.size(); ++k) {
    one_per_line += items[k] + "\n";
    // No line end follows the last item here, so the item has to end with the text itself.
    one_line += (k > 0 ? "," : "") + items[k];
    // Blanks and tabs around items, CR LF line ends at odd places, empty lines between.
    loose += "  " + items[k] + " \t" + (k % 5 == 4 ? "\r\n\r\n" : ",");
  }
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"as header writers lay it out", WriterLayout(items)},
      {"with CR LF line ends", WriterLayout(items, "\r\n")},
      {"one item per line", one_per_line},
      {"everything on one line", one_line},
      {"blanks around items and irregular lines", loose},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ImageRecord r = Read(test.text);
    ExpectSampleRecord(r);
    EXPECT_EQ(r.HeaderText, "flight 12, strip 3");
    EXPECT_EQ(r.AuxCount, 2);
    EXPECT_EQ(r.AuxCode[0], 3);
    EXPECT_EQ(r.AuxName[0], "c:\\data\\cor\\cor1.raw");
    EXPECT_EQ(r.AuxColumns[0], 512);
    EXPECT_EQ(r.AuxRows[0], 480);
    EXPECT_EQ(r.AuxCode[1], 5);
    EXPECT_EQ(r.AuxName[1], "bare aux name");
    EXPECT_EQ(r.AuxColumns[1], 100);
    EXPECT_EQ(r.AuxRows[1], 200);
    // An entry beyond AuxCount keeps its empty name.
    EXPECT_EQ(r.AuxName[2], "");
  }
}

// The count alone decides where a header stops. A reader that took one item too many would break
// streams in which something follows the header, so the next item is read from the same reader and
// compared.
TEST(ReadImageHeader, ReadsNothingAfterTheLastAuxiliaryEntry) {
  struct Case {
    const char* name;
    std::string text;
    std::string next_item;
  };
  std::vector<std::string> no_aux = SampleItems();
  // Keeps indexes 0 to 35, which makes the count the last item before it is set to 0.
  no_aux.resize(36);
  no_aux[35] = "0";
  const Case cases[] = {
      {"two entries", WriterLayout(SampleItems()) + "left over, more\n", "left over"},
      {"no entries", WriterLayout(no_aux) + "3,\"looks like an entry\",1,1\n", "3"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    common::TextItemReader reader(test.text, "test.hdr");
    const ImageRecord r = ReadImageHeader(reader);
    ExpectSampleRecord(r);
    EXPECT_EQ(reader.NextText(), test.next_item);
  }
}

// Text and count may be missing together, with or without empty lines after the angles. A header
// that has the text but no count is malformed, as the case "ends after the text" shows.
TEST(ReadImageHeader, HeaderEndingAfterTheSunAnglesHasNoTextAndNoEntries) {
  for (const std::string& tail : {std::string(), std::string("\n\n  \r\n")}) {
    const ImageRecord r = Read(FirstItems(34) + tail);
    ExpectSampleRecord(r);
    EXPECT_EQ(r.HeaderText, "");
    EXPECT_EQ(r.AuxCount, 0);
    EXPECT_EQ(r.AuxName[0], "");
  }
}

TEST(ReadImageHeader, TextsAreKeptWholeWithoutTrailingBlanks) {
  const std::string long_path =
      "/home/researcher/projects/forest inventory 2024/aerial/strip_12/images/"
      "raw rasters/img_0012_0345_full_resolution_colour.raw";
  // Guards the test data: with a path this long, a reader that cuts texts to 60 characters or
  // fewer cannot pass.
  ASSERT_GT(long_path.size(), 60u);
  std::vector<std::string> items = SampleItems();
  items[3] = "\"" + long_path + "\"";
  // Blanks before the closing quote are dropped even though they are quoted.
  items[34] = "\"padded text     \"";
  // Index 41 is the name of the second entry: 36 + 4 for the first entry, + 1 for its code.
  items[41] = "  a bare name with blanks   ";
  const ImageRecord r = Read(WriterLayout(items));
  EXPECT_EQ(r.RawImagePath, long_path);
  EXPECT_EQ(r.HeaderText, "padded text");
  EXPECT_EQ(r.AuxName[1], "a bare name with blanks");

  items[3] = long_path;  // bare: the blanks inside belong to the text
  EXPECT_EQ(Read(WriterLayout(items)).RawImagePath, long_path);
}

// A half goes to the even neighbour, so 7.5 becomes 8 but 6.5 becomes 6. Rounding comes before the
// range check: -32768.5 becomes -32768 and still fits in 16 bits, while 32767.5 becomes 32768 and
// is refused in the malformed cases.
TEST(ReadImageHeader, FractionalWholeNumbersRoundHalfToEven) {
  struct Case {
    const char* name;
    std::size_t item;
    const char* written;
    double expected;
  };
  const Case cases[] = {
      {"ImageId 7.5", 0, "7.5", 8},
      {"ImageId 6.5", 0, "6.5", 6},
      {"ColourFlag 0.5", 4, "0.5", 0},
      {"ColourFlag 1.5", 4, "1.5", 2},
      {"DefaultCentreColumn 2.5", 5, "2.5", 2},
      {"DefaultCentreRow -1.5", 6, "-1.5", -2},
      {"FullWidth 32767.4", 9, "32767.4", 32767},
      {"FullHeight -32768.5", 10, "-32768.5", -32768},
      {"AuxColumns 511.5", 38, "511.5", 512},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> items = SampleItems();
    items[test.item] = test.written;
    const ImageRecord r = Read(WriterLayout(items));
    // Indexed by item number, so the zeros hold the places of items 1 to 3, 7 and 8, which no case
    // uses. The one case past item 10 is index 38, the columns of the first auxiliary entry.
    const double fields[] = {static_cast<double>(r.ImageId),
                             0,
                             0,
                             0,
                             static_cast<double>(r.ColourFlag),
                             static_cast<double>(r.DefaultCentreColumn),
                             static_cast<double>(r.DefaultCentreRow),
                             0,
                             0,
                             static_cast<double>(r.FullWidth),
                             static_cast<double>(r.FullHeight)};
    const double got = test.item < 11 ? fields[test.item] : static_cast<double>(r.AuxColumns[0]);
    EXPECT_EQ(got, test.expected);
  }
}

TEST(ReadImageHeader, MalformedHeadersNameFileLineAndItem) {
  struct Case {
    const char* name;
    std::string text;
    std::string item;  // must appear in the message
    int line;          // a missing item is reported on the line after the last one
  };
  const auto with = [](std::size_t item, const std::string& written) {
    std::vector<std::string> items = SampleItems();
    items[item] = written;
    return WriterLayout(items);
  };
  std::vector<std::string> one_entry_short = SampleItems();
  // The count still says 2, but the items of the second entry are gone.
  one_entry_short.resize(40);
  // The raster path with a NUL is built with its length of 20, because a string made from the bare
  // literal would stop at the NUL and lose the rest of the path.
  const Case cases[] = {
      {"empty file", "", "item 1 (ImageId)", 1},
      {"ends inside the first line", FirstItems(7), "item 8 (ColumnOffset)", 2},
      {"ends inside the orientation block", FirstItems(31), "item 12, value 21 (Z0)", 9},
      {"ends after the text", FirstItems(35), "item 16 (AuxCount)", 11},
      {"an auxiliary entry missing", WriterLayout(one_entry_short), "item 17, auxiliary entry 2 (AuxCode)",
       13},
      {"number item that is not a number", with(9, "abc"), "item 10 (FullWidth)", 1},
      {"number with trailing letters", with(22, "7000x"), "item 12, value 12 (A0)", 5},
      {"empty number item", with(1, ""), "item 2 (RawWidth)", 1},
      {"whole number out of range", with(9, "40000"), "item 10 (FullWidth)", 1},
      {"rounds out of range", with(10, "32767.5"), "item 11 (FullHeight)", 1},
      {"negative 16-bit limit", with(5, "-32769"), "item 6 (DefaultCentreColumn)", 1},
      {"colour flag above a byte", with(4, "256"), "item 5 (ColourFlag)", 1},
      {"colour flag negative", with(4, "-1"), "item 5 (ColourFlag)", 1},
      {"image id beyond 32 bits", with(0, "3000000000"), "item 1 (ImageId)", 1},
      {"five auxiliary entries", with(35, "5"), "item 16 (AuxCount)", 11},
      {"negative auxiliary count", with(35, "-1"), "item 16 (AuxCount)", 11},
      {"bad auxiliary columns", with(38, "wide"), "item 17, auxiliary entry 1 (AuxColumns)", 12},
      {"sun azimuth not a number", with(32, "south"), "item 13 (SunAzimuth)", 9},
      {"NUL in the raster path", with(3, std::string("\"c:\\data\\..\0.\\x.raw\"", 20)),
       "item 4 (RawImagePath)", 1},
      {"control character in the raster path", with(3, "c:\\data\\a\x1b.raw"), "item 4 (RawImagePath)", 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    try {
      Read(test.text);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.file(), "test.hdr");
      EXPECT_EQ(error.line(), test.line);
      EXPECT_NE(error.message().find(test.item), std::string::npos) << error.what();
    }
  }
}

// Sizes from 0 to 32768 pass, both ends included, and so do the colour flags 0 and 1. Warnings
// come in the order width, height, colour, with the image index 3 put into the text. Large numbers
// are written with a capital E and a signed exponent, as in 1E+20.
TEST(CheckImageHeader, WarnsWithTheProgramsTexts) {
  struct Case {
    const char* name;
    double raw_width;
    double raw_height;
    // One byte wide, yet the text must show it as a number: 255, not a character.
    std::uint8_t colour;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"limits pass", 32768, 0, 1, {}},
      {"grey image passes", 0, 32768, 0, {}},
      {"width a half too large",
       32768.5,
       100,
       1,
       {"Image (0-(N-1)): 3Parameter: Sub-image width:32768.5 in set file?"}},
      {"negative width", -1, 100, 0, {"Image (0-(N-1)): 3Parameter: Sub-image width:-1 in set file?"}},
      {"height too large",
       100,
       40000,
       1,
       {"Image (0-(N-1)): 3Parameter: Sub-image height:40000 in set file?"}},
      {"colour flag 2",
       100,
       100,
       2,
       {"Image (0-(N-1)): 3Parameter: image color:2 in set file should be 1 (color) or 0 "
        "(grayscale)?"}},
      {"all three, in order",
       -0.25,
       1e20,
       255,
       {"Image (0-(N-1)): 3Parameter: Sub-image width:-0.25 in set file?",
        "Image (0-(N-1)): 3Parameter: Sub-image height:1E+20 in set file?",
        "Image (0-(N-1)): 3Parameter: image color:255 in set file should be 1 (color) or 0 "
        "(grayscale)?"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ImageRecord record;
    record.RawWidth = test.raw_width;
    record.RawHeight = test.raw_height;
    record.ColourFlag = test.colour;
    EXPECT_EQ(CheckImageHeader(3, record), test.warnings);
  }
}

// A flag of 2 fits in a byte, so the parser accepts it and the check warns about it. A value such
// as 256 does not fit and is already refused while reading.
TEST(CheckImageHeader, ColourFlagTwoIsKeptAsRead) {
  std::vector<std::string> items = SampleItems();
  items[4] = "2";
  const ImageRecord r = Read(WriterLayout(items));
  EXPECT_EQ(r.ColourFlag, 2);
  EXPECT_EQ(CheckImageHeader(0, r).size(), 1u);
}

// Element (row, col), both from 1, of a column-by-column matrix.
double At(const RotationMatrix& m, int row, int col) { return RotationElement(m, row, col); }

TEST(ComputeRotationMatrix, IdentityAndQuarterTurnInKappa) {
  // Exact equality is possible here because sin 0 and cos 0 are exactly 0 and 1; for the quarter
  // turn cos(pi / 2) comes out near 6e-17, hence the tolerance below.
  const RotationMatrix identity = ComputeRotationMatrix(0, 0, 0);
  EXPECT_EQ(identity, (RotationMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  const RotationMatrix quarter = ComputeRotationMatrix(0, 0, std::numbers::pi / 2);
  // Written row by row for reading, unlike the stored matrix, so the comparison goes through At()
  // and not through positions.
  const double expected[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int row = 1; row <= 3; ++row) {
    for (int col = 1; col <= 3; ++col) {
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      EXPECT_NEAR(At(quarter, row, col), expected[row - 1][col - 1], 1e-15);
    }
  }
  // Stored column by column: r12 = -1 sits at position 3, r21 = 1 at position 1.
  EXPECT_NEAR(quarter[3], -1.0, 1e-15);
  EXPECT_NEAR(quarter[1], 1.0, 1e-15);
}

// Rotation about one axis by `angle`, written out as in a textbook, column by column.
RotationMatrix AboutX(double a) {
  return {1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
}
RotationMatrix AboutY(double a) {
  // The minus sign stands in r31, position 2, where the rotations about X and Z have theirs in r23
  // and r12.
  return {std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a)};
}
RotationMatrix AboutZ(double a) {
  return {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
}

TEST(ComputeRotationMatrix, IsTheProductOfTheThreeAxisRotations) {
  struct Case {
    double omega, phi, kappa;
  };
  // The first three cases turn about one axis and show a wrong sign; the mixed ones show a wrong
  // order of factors, which single turns cannot.
  const Case cases[] = {
      {0.3, 0, 0},       {0, -0.7, 0},     {0, 0, 2.5},      {0.02, -0.015, 0.7},
      {0.6, -0.3, -2.0}, {3.0, 1.2, -3.1}, {-1.5, 0.9, 0.4},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.omega) + ", " + std::to_string(test.phi) + ", " +
                 std::to_string(test.kappa));
    // R(phi) * R(kappa), then R(omega) from the left.
    RotationMatrix phi_kappa{};
    RotationMatrix expected{};
    // The right-hand factor is passed first: kappa before phi gives R(phi) * R(kappa) in
    // column-by-column storage. Swapping the arguments gives another matrix as soon as both angles
    // differ from zero.
    ASSERT_TRUE(MMUL_D(AboutZ(test.kappa), 3, 3, AboutY(test.phi), 3, 3, phi_kappa));
    ASSERT_TRUE(MMUL_D(phi_kappa, 3, 3, AboutX(test.omega), 3, 3, expected));

    const RotationMatrix r = ComputeRotationMatrix(test.omega, test.phi, test.kappa);
    for (std::size_t k = 0; k < 9; ++k) {
      EXPECT_NEAR(r[k], expected[k], 1e-15) << "position " << k;
    }

    // Orthonormal with determinant +1: R^T R = I.
    for (int a = 1; a <= 3; ++a) {
      for (int b = 1; b <= 3; ++b) {
        double dot = 0;
        // Dot product of columns a and b: 1 for a column with itself, 0 for two different ones.
        for (int k = 1; k <= 3; ++k) dot += At(r, k, a) * At(r, k, b);
        EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-15);
      }
    }
    EXPECT_NEAR(Det3x3(r), 1.0, 1e-15);
  }
}

// Three different angles, so that an overload passing them in another order fails.
TEST(ComputeRotationMatrix, RecordOverloadUsesItsAngles) {
  ImageRecord record;
  record.Omega = 0.1;
  record.Phi = 0.2;
  record.Kappa = 0.3;
  EXPECT_EQ(ComputeRotationMatrix(record), ComputeRotationMatrix(0.1, 0.2, 0.3));
}

}  // namespace
}  // namespace quorv::photogrammetry
