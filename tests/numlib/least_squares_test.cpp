// The least-squares exports through the run-time loader, on systems written as the crown fitter
// writes them, with the library's messages captured.
#include "kernels/least_squares.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "support/temp_root.h"

namespace quorv::numlib {
namespace {

using calc::CalcLibrary;

// The defaulted comparison covers both strings, so a whole vector of messages can be checked with
// one EXPECT_EQ, which also pins their number and order.
struct Message {
  std::string caption;
  std::string text;
  bool operator==(const Message&) const = default;
};

// The handler receives the text before the caption, while Message holds the caption first, hence
// the swapped order here. Both strings are copied, so a kept message does not depend on the
// pointers after the call returns. The user pointer must be the vector registered by the fixture.
void Capture(const char* text, const char* caption, void* user) {
  static_cast<std::vector<Message>*>(user)->push_back({caption, text});
}

// The files under the spellings the crown fitter uses ("c:\Data\matlab.txt", "c:\data\L_txt.txt"):
// the library's own spellings differ in letter case, so only the mapping joins them.
constexpr const char* kSizes = "c/Data/matlab.txt";
// Each record is a row, a column and a value, with both indices counted from 1.
constexpr const char* kDesign = "c/Data/A_txt.txt";
// One weight per observation, in the order of the design rows.
constexpr const char* kWeights = "c/Data/weights.txt";
constexpr const char* kObservations = "c/Data/L_txt.txt";

// A test writes the four input files under its own temporary root, calls an entry of the loaded
// library, then reads back the solution file, the return value and the captured messages.
class LeastSquaresTest : public ::testing::Test {
 protected:
  // The handler is set in the constructor body, when all members already exist, so the address of
  // messages_ refers to a live vector.
  LeastSquaresTest() { library_.SetMessageHandler(&Capture, &messages_); }

  // m = 3, n = 1: one unknown observed three times (1, 2 and 3), each design row a single 1, so
  // the adjusted unknown is the observations' weighted mean (2 with equal weights).
  void WriteMeanSystem(const std::string& weights = "1.00\r\n1.00\r\n1.00\r\n") {
    // The sizes are m, n and q: observations, unknowns and design records.
    root_.Write(kSizes, "3 1 3\r\n");
    root_.Write(kDesign, "1 1 1\r\n2 1 1\r\n3 1 1\r\n");
    root_.Write(kWeights, weights);
    root_.Write(kObservations, "1\r\n2\r\n3\r\n");
  }
  // Where a solve leaves the adjusted unknowns, one line each; its absence after a call is how the
  // tests recognise a refused system.
  std::filesystem::path Correction() const { return root_.Path() / "c/Data/corr_vectN.txt"; }
  std::filesystem::path Report() const { return root_.Path() / "c/Data/MatlabOutput.txt"; }
  std::string ReadCorrection() const { return test::TempRoot::Read(Correction()); }

  // The entries return 1.0 for success and 0.0 for failure; these wrappers pass that on unchanged
  // so that each test can check it.
  double NoMsgs() { return QUORVCALC_ENTRY(library_, MYFUNC_MATLABCALLNOMSGS)(1.0); }
  double Call() { return QUORVCALC_ENTRY(library_, MYFUNC_MATLABCALL)(1.0); }
  double Resection() { return QUORVCALC_ENTRY(library_, MYFUNC_MATLABCALLRESECTION)(1.0); }
  double Svd() { return QUORVCALC_ENTRY(library_, MYFUNC_MATLABSVD)(1.0); }

  test::TempRoot root_;
  CalcLibrary library_;
  std::vector<Message> messages_;
};

TEST_F(LeastSquaresTest, MeanOfThreeObservationsIsWrittenInTheFixedFormat) {
  WriteMeanSystem();
  EXPECT_EQ(NoMsgs(), 1.0);
  // Ten characters of number are padded to twelve, then come a space and CRLF. Comparing the whole
  // file also shows that the second solve below replaces the first result instead of appending to
  // it.
  EXPECT_EQ(ReadCorrection(), "  2.00000000 \r\n");
  EXPECT_TRUE(messages_.empty());

  // Weights 1, 1, 2 pull the mean towards the third observation: (1 + 2 + 6) / 4.
  WriteMeanSystem("1\r\n1\r\n2\r\n");
  EXPECT_EQ(NoMsgs(), 1.0);
  EXPECT_EQ(ReadCorrection(), "  2.25000000 \r\n");
}

TEST_F(LeastSquaresTest, LineFitWithTheFittersSpellingsAndSummedDuplicateEntries) {
  // y = c0 + c1 t through (0, 1), (1, 3), (2, 5), (3, 7.00003): the fitter writes values such as
  // "1.5E-05" and " .4137 ". The entry (4, 2) comes in two halves, which are summed.
  root_.Write(kSizes, "4 2 9\r\n");
  // Nine records fill eight cells, since (4, 2) appears twice with 1.5 + 1.5 = 3; q in the size
  // file counts records, so it is 9. The zero at (1, 2) is written out as a record of its own.
  root_.Write(kDesign,
              "1 1 1\r\n1 2 0\r\n2 1 1\r\n2 2 1.00\r\n3 1 1\r\n3 2 2\r\n4 1 1\r\n4 2 1.5\r\n4 2 1.5\r\n");
  root_.Write(kWeights, "1.00\r\n1.00\r\n1.00\r\n1.00\r\n");
  root_.Write(kObservations, "1\r\n3\r\n5\r\n7.00003\r\n");
  EXPECT_EQ(NoMsgs(), 1.0);
  // The line 1 + 2t with its last point 3E-05 high: the slope grows by (3 - 1.5) * 3E-05 / 5
  // (the spread of t about its mean is 5), and the line passes through the mean point.
  const double c1 = 2.0 + 1.5 * 3e-5 / 5.0;
  // With these numbers c1 = 2.000009 and c0 = 4.0000075 - 3.0000135 = 0.999994, so the small
  // offset of the last point shows within the eight decimals written.
  const double c0 = (1.0 + 3.0 + 5.0 + 7.00003) / 4.0 - 1.5 * c1;
  EXPECT_EQ(ReadCorrection(), LsValueLine(c0) + LsValueLine(c1));

  // Only the observations change; sizes, design and weights stay from the first solve. The values
  // cover an exponent, surrounding blanks and a leading plus sign.
  root_.Write(kObservations, "1.5E-05\r\n .4137 \r\n+2\r\n3\r\n");
  EXPECT_EQ(NoMsgs(), 1.0);
  const double sum_t_l = 0.4137 + 4.0 + 9.0;
  const double sum_l = 1.5e-05 + 0.4137 + 2.0 + 3.0;
  // The closed form of a line fit at t = 0, 1, 2, 3: the sum of t is 6 and of its squares 14, so
  // the denominator is 56 - 36 = 20.
  const double slope = (4.0 * sum_t_l - 6.0 * sum_l) / (4.0 * 14.0 - 36.0);
  EXPECT_EQ(ReadCorrection(), LsValueLine((sum_l - 6.0 * slope) / 4.0) + LsValueLine(slope));
}

// The formatter is called directly, without the library or any files. Literal texts are needed
// here because the line fit test builds its expected output with this same function.
TEST(LsValueLineTest, FixedPointWithEightDecimalsRightAlignedInTwelveColumns) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.0, "  2.00000000 \r\n"},
      {-2.5, " -2.50000000 \r\n"},
      {0.123456785, "  0.12345678 \r\n"},  // the nearest double lies below the half
      {1e-9, "  0.00000000 \r\n"},
      {123.0, "123.00000000 \r\n"},
      {12345.678, "12345.67800000 \r\n"},  // wider than the field: written in full
      {-1e15, "-1000000000000000.00000000 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LsValueLine(c.value), c.text);
  }
}

// Comparing the complete list fails on a missing, extra or reordered message. The first one
// repeats the three numbers of the size file.
TEST_F(LeastSquaresTest, MatlabCallShowsItsProgressInOrder) {
  WriteMeanSystem();
  EXPECT_EQ(Call(), 1.0);
  EXPECT_EQ(
      messages_,
      (std::vector<Message>{
          {"MyFuncMatlabCall", "indeksit ja A:n arvos 3 1 3 \n"},
          {"MyFuncMatlabCall", "Solving Normal Equations. May take a while \n"},
          {"MyFuncMatlabCall", "Matlab solution now in c:\\data\\corr_vectN.txt , Return to VB-program \n"},
      }));
  EXPECT_EQ(ReadCorrection(), "  2.00000000 \r\n");
}

TEST_F(LeastSquaresTest, EveryFailureRemovesThePreviousSolutionAndNamesFileAndRecord) {
  struct Case {
    const char* trigger;
    const char* file;  // rewritten (or removed when content is null) before the call
    const char* content;
    const char* message;  // MYFUNC_MATLABCALL's; MYFUNC_MATLABCALLNOMSGS shows none
  };
  // Each case spoils one file of a system that otherwise solves. In the size file a record is one
  // number, so "record 2" is n; in the design file it is a whole row, column and value entry.
  const Case cases[] = {
      {"no size file", kSizes, nullptr, "matlab.txt:n avaus ei onnistunut \n"},
      {"no design file", kDesign, nullptr, "A_txt.txt:n avaus ei onnistunut \n"},
      {"no weight file", kWeights, nullptr, "Weights.txt:n avaus ei onnistunut \n"},
      {"no observation file", kObservations, nullptr, "l:n avaus ei onnistunut \n"},
      {"sizes not numbers", kSizes, "3 one 3\r\n", "c:\\Data\\matlab.txt: record 2 is not a whole number \n"},
      {"no unknowns", kSizes, "3 0 3\r\n", "c:\\Data\\matlab.txt: record 2 must be at least 1 \n"},
      {"too many unknowns", kSizes, "3 4097 3\r\n",
       "c:\\Data\\matlab.txt: record 2 exceeds the 4096 unknowns the solver takes \n"},
      {"design short of q", kDesign, "1 1 1\r\n2 1 1\r\n", "c:\\data\\A_txt.txt: record 3 is missing \n"},
      {"row 0", kDesign, "1 1 1\r\n0 1 1\r\n3 1 1\r\n",
       "c:\\data\\A_txt.txt: record 2 has a row outside 1..3 \n"},
      {"row past m", kDesign, "1 1 1\r\n4 1 1\r\n3 1 1\r\n",
       "c:\\data\\A_txt.txt: record 2 has a row outside 1..3 \n"},
      {"column past n", kDesign, "1 1 1\r\n2 2 1\r\n3 1 1\r\n",
       "c:\\data\\A_txt.txt: record 2 has a column outside 1..1 \n"},
      {"index not whole", kDesign, "1 1 1\r\n2.5 1 1\r\n3 1 1\r\n",
       "c:\\data\\A_txt.txt: record 2 is not a whole number \n"},
      {"NAN value", kDesign, "1 1 1\r\n2 1 NAN\r\n3 1 1\r\n",
       "c:\\data\\A_txt.txt: record 2 is not a finite number \n"},
      {"overflowing value", kObservations, "1\r\n1e999\r\n3\r\n",
       "c:\\data\\L_txt.txt: record 2 is not a finite number \n"},
      {"weights short of m", kWeights, "1\r\n1\r\n", "c:\\data\\weights.txt: record 3 is missing \n"},
      {"negative weight", kWeights, "1\r\n-1\r\n1\r\n",
       "c:\\data\\weights.txt: record 2 is a negative weight \n"},
      {"all weights zero", kWeights, "0\r\n0\r\n0\r\n",
       "The normal equations have no unique solution: no solution written to c:\\data\\corr_vectN.txt \n"},
  };
  for (bool silent : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.trigger) + (silent ? " (silent)" : ""));
      // Puts back whichever file the previous case damaged or removed. The solve that follows must
      // succeed, so that a solution exists and its later absence proves that the failing call
      // deleted it.
      WriteMeanSystem();
      ASSERT_EQ(NoMsgs(), 1.0);
      ASSERT_TRUE(std::filesystem::exists(Correction()));
      if (c.content == nullptr) {
        std::filesystem::remove(root_.Path() / c.file);
      } else {
        root_.Write(c.file, c.content);
      }
      messages_.clear();
      EXPECT_EQ(silent ? NoMsgs() : Call(), 0.0);
      EXPECT_FALSE(std::filesystem::exists(Correction()));
      if (silent) {
        EXPECT_TRUE(messages_.empty());
      } else {
        ASSERT_FALSE(messages_.empty());
        // Only the last message is compared, as progress messages may come before the failure.
        EXPECT_EQ(messages_.back(), (Message{"MyFuncMatlabCall", c.message}));
      }
    }
  }
}

TEST_F(LeastSquaresTest, RankDeficientNormalMatrixIsRefused) {
  // Two unknowns whose columns are equal, and an unknown no observation touches.
  struct Case {
    const char* what;
    const char* sizes;
    const char* design;
  };
  // With equal columns the normal matrix is 14 in all four places, so its determinant is zero. An
  // untouched unknown leaves a zero row and column, and three observations give four unknowns a
  // rank of at most 3.
  const Case cases[] = {
      {"equal columns", "3 2 6", "1 1 1\n1 2 1\n2 1 2\n2 2 2\n3 1 3\n3 2 3\n"},
      {"untouched unknown", "3 2 3", "1 1 1\n2 1 1\n3 1 1\n"},
      {"more unknowns than observations", "3 4 12",
       "1 1 1\n1 2 2\n1 3 3\n1 4 4\n2 1 5\n2 2 6\n2 3 7\n2 4 8\n3 1 9\n3 2 1\n3 3 2\n3 4 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Supplies the three weights and observations that every case shares; the sizes and design are
    // then replaced.
    WriteMeanSystem();
    root_.Write(kSizes, c.sizes);
    root_.Write(kDesign, c.design);
    EXPECT_EQ(NoMsgs(), 0.0);
    EXPECT_FALSE(std::filesystem::exists(Correction()));
  }
}

TEST_F(LeastSquaresTest, ResectionReportsSigmaFromTheResidualsAndTheStandardErrors) {
  WriteMeanSystem();
  // The fourth number is the degrees of freedom, here 3 observations - 1 unknown = 2, by which the
  // squared residuals are divided.
  root_.Write(kSizes, "3 1 3 2\r\n");
  EXPECT_EQ(Resection(), 1.0);
  // x = 2, v = (1, 0, -1): sigma0 = sqrt(2 / 2) = 1; Qxx = 1/3, s = sqrt(1/3).
  EXPECT_EQ(test::TempRoot::Read(Report()), "  2.00000000 \r\n  1.00000000 \r\n  0.57735027 \r\n");
  EXPECT_EQ(ReadCorrection(), "  2.00000000 \r\n");
  EXPECT_TRUE(messages_.empty());

  // Without the degrees of freedom, or with none, nothing is left behind.
  for (const char* sizes : {"3 1 3\r\n", "3 1 3 0\r\n"}) {
    SCOPED_TRACE(sizes);
    // The successful resection above left both files, so the first pass shows that a refused call
    // removes them.
    root_.Write(kSizes, sizes);
    EXPECT_EQ(Resection(), 0.0);
    EXPECT_FALSE(std::filesystem::exists(Report()));
    EXPECT_FALSE(std::filesystem::exists(Correction()));
    ASSERT_FALSE(messages_.empty());
    // Only the start is compared, which is common to a fourth record that is absent and one that
    // is zero.
    EXPECT_THAT(messages_.back().text, ::testing::StartsWith("c:\\Data\\matlab.txt: record 4 "));
    EXPECT_EQ(messages_.back().caption, "MyFuncMatlabCall");
  }
}

TEST_F(LeastSquaresTest, CovarianceTestCreatesAnEmptyFileOrNamesWhatIsMissing) {
  const std::filesystem::path output = root_.Path() / "c/apu/SVD.txt";
  root_.Write("c/apu/matlabSVD.txt", "2 3\r\n");
  // The matrix is binary: 2 x 3 values of eight bytes make 48. The explicit count is needed
  // because the content is all null bytes.
  root_.Write("c/apu/A.txt", std::string(48, '\0'));
  // Old content makes the size check below meaningful: the call has to empty an existing file.
  root_.Write("c/apu/SVD.txt", "old");
  EXPECT_EQ(Svd(), 1.0);
  EXPECT_TRUE(std::filesystem::exists(output));
  EXPECT_EQ(std::filesystem::file_size(output), 0U);
  EXPECT_TRUE(messages_.empty());

  struct Case {
    const char* trigger;
    const char* file;
    const char* content;
    const char* message;
  };
  // The order matters, because files are not restored between cases. The matrix is still missing
  // when the malformed sizes are tried, yet the message names the sizes, so they are checked
  // first.
  const Case cases[] = {
      {"short matrix", "c/apu/A.txt", "0123456789", "C:\\apu\\A.txt holds fewer than 2 x 3 values \n"},
      {"no matrix", "c/apu/A.txt", nullptr, "Opening matrix A failed \n"},
      {"sizes malformed", "c/apu/matlabSVD.txt", "2\r\n",
       "C:\\apu\\matlabSVD.txt does not hold two whole numbers r c \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    messages_.clear();
    if (c.content == nullptr) {
      std::filesystem::remove(root_.Path() / c.file);
    } else {
      root_.Write(c.file, c.content);
    }
    EXPECT_EQ(Svd(), 0.0);
    // The full list is compared, so a failure must give exactly one message.
    EXPECT_EQ(messages_, (std::vector<Message>{{"MyFuncMatlabSVD", c.message}}));
  }
  std::filesystem::remove(root_.Path() / "c/apu/matlabSVD.txt");
  messages_.clear();
  EXPECT_EQ(Svd(), 0.0);
  ASSERT_EQ(messages_.size(), 1U);
  // The text after the colon is left open; only the file name and the kind of failure are fixed.
  EXPECT_THAT(messages_[0].text, ::testing::StartsWith("C:\\apu\\matlabSVD.txt cannot be read: "));
}

}  // namespace
}  // namespace quorv::numlib
