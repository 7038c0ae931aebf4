// The raw-image tools through the run-time loader: splitting a colour image into bands and the
// two-band array of the fixed test images, with the library's messages captured.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "support/library_messages.h"
#include "support/temp_root.h"

namespace quorv::numlib {
namespace {

using calc::CalcLibrary;

// Drive letters become folders under root_, so the library's c:\data is root_/c/data, where the
// tests put input and look for output. The message handler is given the address of messages_, and
// new messages go behind those already there, so a test that runs several calls clears the vector
// between them.
class RawImagesTest : public ::testing::Test {
 protected:
  RawImagesTest() { library_.SetMessageHandler(&test::KeepMessage, &messages_); }
  std::int32_t Split(std::int32_t rows, std::int32_t width, const char* red = "c:\\data\\r.raw",
                     const char* green = "c:\\data\\g.raw") {
    // The entry point takes the blue path between the red and the green one. Blue and the input
    // stay fixed here, since only the other two are varied by the failure cases.
    return QUORVCALC_ENTRY(library_, MYFUNCSPLITTORGB)(rows, width, "c:\\data\\rgb.raw", red,
                                                       "c:\\data\\b.raw", green);
  }
  std::string Band(const char* name) const { return test::TempRoot::Read(root_.Path() / "c/data" / name); }
  bool Exists(const char* name) const { return std::filesystem::exists(root_.Path() / "c/data" / name); }

  test::TempRoot root_;
  CalcLibrary library_;
  std::vector<std::string> messages_;
};

TEST_F(RawImagesTest, SplitWritesEachBandRowByRow) {
  // Four pixels of three bytes, with each byte one more than the last: red must pick offsets 0, 3,
  // 6 and 9, which hold 1, 4, 7 and 10.
  root_.Write("c/data/rgb.raw", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
  EXPECT_EQ(Split(2, 2), 1);
  EXPECT_EQ(Band("r.raw"), std::string("\x01\x04\x07\x0a", 4));
  EXPECT_EQ(Band("g.raw"), std::string("\x02\x05\x08\x0b", 4));
  EXPECT_EQ(Band("b.raw"), std::string("\x03\x06\x09\x0c", 4));
  // A successful split sends these two messages and no more. They also come before a failure's own
  // message, which the failure test therefore finds at index 2.
  EXPECT_EQ(messages_,
            (std::vector<std::string>{"Slpit|Split: arvo kork 2 \n", "Slpit|Split: arvo lev 2 \n"}));
}

TEST_F(RawImagesTest, SplitOfAWideImageCrossesItsWorkingBlocks) {
  // Wider than the old 16384-pixel work rows and than one working block.
  const std::int32_t width = 70001;
  std::string rgb(3 * static_cast<std::size_t>(width) * 2, '\0');
  // Red is 0 and blue is 2 throughout, while green holds its pixel number modulo 251. As 251 does
  // not divide 65536, a block written twice or out of place changes the green values: pixel 65536
  // must hold 25, not 0.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<char>(i % 3 == 1 ? i / 3 % 251 : i % 3);
  root_.Write("c/data/rgb.raw", rgb);
  ASSERT_EQ(Split(2, width), 1);
  const std::string green = Band("g.raw");
  ASSERT_EQ(green.size(), 2U * width);
  // The first pixel, both sides of pixel 65536, the last pixel of row 0, the first of row 1 and
  // the last of the image. The pattern runs on from row to row, so the pixel number alone gives
  // the expected value.
  for (std::size_t i : {0U, 65535U, 65536U, 70000U, 70001U, 140001U}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<unsigned char>(green[i]), i % 251);
  }
  EXPECT_EQ(Band("r.raw"), std::string(2U * width, '\0'));
  EXPECT_EQ(Band("b.raw"), std::string(2U * width, '\x02'));
}

TEST_F(RawImagesTest, SplitFailuresShowTheirCaptionAndLeaveNoBands) {
  struct Case {
    const char* trigger;
    std::string input;  // empty: no input file
    std::int32_t rows;
    const char* red;
    const char* green;
    const char* message;
  };
  // Exactly one row of two pixels at three bytes each; dropping one byte is enough to make the
  // input too short.
  const std::string six(6, '\x10');
  const Case cases[] = {
      {"no input", "", 1, "c:\\data\\r.raw", "c:\\data\\g.raw",
       "Slpit|Split: luettavan tiedoston avaus ei onnistunut! \n"},
      {"short input", six.substr(0, 5), 1, "c:\\data\\r.raw", "c:\\data\\g.raw",
       "Slpit|Split: the input file holds fewer than 1 rows of 2 pixels \n"},
      {"negative rows", six, -1, "c:\\data\\r.raw", "c:\\data\\g.raw",
       "Slpit|Split: the row count and the width must not be negative \n"},
      {"red in no folder", six, 1, "c:\\none\\r.raw", "c:\\data\\g.raw",
       "Slpit|Split:kirjoitettavan (Red) tiedoston avaus ei onnistunut! \n"},
      {"green in no folder", six, 1, "c:\\data\\r.raw", "c:\\none\\g.raw",
       "Split|Split:kirjoitettavan (Green) tiedoston avaus ei onnistunut! \n"},
      {"green a folder", six, 1, "c:\\data\\r.raw", "c:\\data",
       "Split|Split:kirjoitettavan (Green) tiedoston avaus ei onnistunut! \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    // Each case starts from an empty c/data, so bands or input of the case before cannot affect
    // the checks. The folder c/none is not created, which is what makes paths into it fail.
    std::filesystem::remove_all(root_.Path() / "c");
    std::filesystem::create_directories(root_.Path() / "c/data");
    if (!c.input.empty()) root_.Write("c/data/rgb.raw", c.input);
    messages_.clear();
    EXPECT_EQ(Split(c.rows, 2, c.red, c.green), 0);
    ASSERT_EQ(messages_.size(), 3U);
    EXPECT_EQ(messages_[2], c.message);
    // This must hold for the green failures too, where the red path itself could be opened: a
    // split that fails late may not leave a partial set of bands.
    EXPECT_FALSE(Exists("r.raw"));
    EXPECT_FALSE(Exists("g.raw"));
    EXPECT_FALSE(Exists("b.raw"));
  }
}

// ---- Two-band array of the test images ---------------------------------------------------

constexpr std::size_t kOut = 1200 * 3600;
constexpr std::int32_t kRowLength = 10;  // d: bytes per file row
// a such that row k is read at file row 2398 - 2k: k = 1199 reads the file's first row.
constexpr std::int32_t kRowOffset = 11736 - 2398;

class ReadBinaryFilesTest : public RawImagesTest {
 protected:
  // The library gets only a pointer, so out must already hold the full kOut bytes: 1200 rows of
  // 3600 bytes, three to a pixel. The result is a double, 1.0 for success and 0.0 for failure.
  double Read(std::vector<std::uint8_t>& out, std::int32_t a, std::int32_t b, std::int32_t c) {
    return QUORVCALC_ENTRY(library_, MYFUNC_READBINARYFILES)(out.data(), a, 0, b, 0, c, kRowLength);
  }
  // Files just long enough for b = 4: the last read ends at the file's end.
  static constexpr std::size_t kFileBytes = kRowLength * 2398 + 4 + 2400;
};

TEST_F(ReadBinaryFilesTest, EverySecondPixelOfEverySecondRowTowardsTheFileStart) {
  std::string left(kFileBytes, '\0');
  std::string right(kFileBytes, '\0');
  const std::size_t first = kRowLength * 2398 + 4;  // row k = 0 starts here
  // The 99s sit at the odd positions that must be skipped; one of them read by mistake would show
  // up as 138 or 139.
  const unsigned char lefts[] = {100, 99, 200, 99, 183, 99, 45};
  for (std::size_t i = 0; i < sizeof lefts; ++i) {
    left[first + i] = static_cast<char>(lefts[i]);
    right[first + i] = static_cast<char>(i + 1);
  }
  left[4] = 10;  // row k = 1199 reads from the file's first row
  right[4] = 77;
  root_.Write("d/test_left.raw", left);
  root_.Write("d/test_right.raw", right);
  std::vector<std::uint8_t> out(kOut, 0xEE);
  EXPECT_EQ(Read(out, kRowOffset, 4, 10), 1.0);
  // Pixels 0, 2, 4, 6: 100 -> 140, 200 -> 255 (280 is cut), 183 -> 255 (256.2), 45 -> 63.
  const std::vector<std::uint8_t> row0(out.begin(), out.begin() + 13);
  // Each output pixel is the right image's byte, the left image's byte times 1.4 cut at 255, then
  // 0. Columns 4 to 10 inclusive give four pixels, or 12 bytes, so byte 12 keeps its fill.
  EXPECT_EQ(row0,
            (std::vector<std::uint8_t>{1, 140, 0, 3, 255, 0, 5, 255, 0, 7, 63, 0, 0xEE}));  // then untouched
  const std::size_t last = 1199 * 3600;
  EXPECT_EQ(out[last], 77);
  EXPECT_EQ(out[last + 1], 14);
  EXPECT_EQ(messages_, (std::vector<std::string>{"Msgbox from withn quorvcalc.DLL|d:\\test_left.raw",
                                                 "Msgbox from withn quorvcalc.DLL|d:\\test_right.raw"}));
}

TEST_F(ReadBinaryFilesTest, FailuresLeaveTheBufferUntouched) {
  struct Case {
    const char* trigger;
    bool left, right;
    std::int32_t a, b, c;
    const char* message;
  };
  // The window 4 to 2404 takes in pixels 0, 2, ..., 2400, which is 1201 pixels or 3603 bytes, one
  // pixel more than a row holds.
  const Case cases[] = {
      {"no left", false, true, kRowOffset, 4, 10, "Normalized: Opening the RAW input file failed left, \n"},
      {"no right", true, false, kRowOffset, 4, 10, "Normalized: Opening the RAW input file failed right, \n"},
      {"columns past the rows", true, true, kRowOffset, 4, 4 + 2400,
       "ReadBinaryFiles: columns 4 to 2404 do not fit the output rows of 3600 bytes, \n"},
      {"rows before the start", true, true, kRowOffset + 1, 4, 10,
       "ReadBinaryFiles: the rows asked for lie outside d:\\test_left.raw, \n"},
      {"rows past the end", true, true, kRowOffset, 5, 10,
       "ReadBinaryFiles: the rows asked for lie outside d:\\test_left.raw, \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    std::filesystem::remove_all(root_.Path() / "d");
    if (c.left) root_.Write("d/test_left.raw", std::string(kFileBytes, '\x01'));
    if (c.right) root_.Write("d/test_right.raw", std::string(kFileBytes, '\x02'));
    messages_.clear();
    std::vector<std::uint8_t> out(kOut, 0xEE);
    EXPECT_EQ(Read(out, c.a, c.b, c.c), 0.0);
    EXPECT_EQ(out, std::vector<std::uint8_t>(kOut, 0xEE));
    // Both file names are announced even when the left file is missing, so the failure's message
    // is the third.
    ASSERT_EQ(messages_.size(), 3U);
    EXPECT_EQ(messages_[2], std::string("Msgbox from withn quorvcalc.DLL|") + c.message);
  }
  // The widest window that fits: pixels 0, 2, ..., 2398 fill the row's 3600 bytes.
  root_.Write("d/test_left.raw", std::string(kFileBytes, '\x01'));
  root_.Write("d/test_right.raw", std::string(kFileBytes, '\x02'));
  std::vector<std::uint8_t> out(kOut, 0xEE);
  EXPECT_EQ(Read(out, kRowOffset, 4, 4 + 2399), 1.0);
  // Pixel 1199 starts at byte 3597 with the right image's value and ends at 3599 with the zero
  // byte.
  EXPECT_EQ(out[3597], 2);
  EXPECT_EQ(out[3599], 0);
}

}  // namespace
}  // namespace quorv::numlib
