// The anaglyph bitmap writer through the run-time loader, on normalised images of a few pixels,
// with the bitmaps pinned byte for byte and the library's messages captured.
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

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Grey images of 4 x 3 pixels; rows from the top are 10.. 20.. 30.. (left) and 110.. 120.. 130..
// (right), and the files store them bottom row first.
const std::string kLeft = Bytes({30, 31, 32, 33, 20, 21, 22, 23, 10, 11, 12, 13});
const std::string kRight = Bytes({130, 131, 132, 133, 120, 121, 122, 123, 110, 111, 112, 113});

struct Window {
  std::int32_t a = 0, b = 0, c = 1, d = 1, e = 4, W = 4, H = 3, h = 2, l = 4, mode = 0;
};

class AnaglyphTest : public ::testing::Test {
 protected:
  AnaglyphTest() {
    library_.SetMessageHandler(&test::KeepMessage, &messages_);
    root_.Write("c/data/left.raw", kLeft);
    root_.Write("c/data/right.raw", kRight);
  }
  double Create(const Window& w, const char* bitmap = "c:\\data\\pic_left.bmp") {
    return QUORVCALC_ENTRY(library_, MYFUNC_CREATEBMP)("c:\\data\\left.raw", "c:\\data\\right.raw", bitmap, 1,
                                                       w.a, w.b, w.c, w.d, w.e, 0, 0, 0, 1.0, 1.0, w.W, w.H,
                                                       w.h, w.l, w.mode);
  }
  std::string Bitmap() const { return test::TempRoot::Read(root_.Path() / "c/data/pic_left.bmp"); }
  std::string Pixels() const { return Bitmap().substr(54); }

  test::TempRoot root_;
  CalcLibrary library_;
  std::vector<std::string> messages_;
};

TEST_F(AnaglyphTest, FourColumnsNeedNoPaddingAndRowsGoTopFirst) {
  ASSERT_EQ(Create(Window{}), 1.0);
  const std::string header = Bytes({'B', 'M', 78, 0, 0, 0, 0, 0,    0,    0,    54,   0, 0, 0,  40,
                                    0,   0,   0,  4, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0}) +
                             std::string(24, '\0');
  // Blue and green from the right image, red from the left; c = 1: row 0 is the image's top row.
  const std::string rows = Bytes({110, 110, 10, 111, 111, 11, 112, 112, 12, 113, 113, 13,  //
                                  120, 120, 20, 121, 121, 21, 122, 122, 22, 123, 123, 23});
  EXPECT_EQ(Bitmap(), header + rows);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AnaglyphTest, FiveColumnsEndEachRowInOneFillByte) {
  Window w;
  w.l = 5;
  w.e = 5;  // the fifth column lies past the images' width: black
  w.h = 1;
  ASSERT_EQ(Create(w), 1.0);
  const std::string header = Bytes({'B', 'M', 70, 0, 0, 0, 0, 0,    0,    0,    54,   0, 0, 0,  40,
                                    0,   0,   0,  5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0}) +
                             std::string(24, '\0');
  EXPECT_EQ(Bitmap(), header + Bytes({110, 110, 10, 111, 111, 11, 112, 112, 12, 113, 113, 13, 0, 0, 0, 0}));
}

TEST_F(AnaglyphTest, WindowsReachingPastTheImagesAreBlackNothingWraps) {
  struct Case {
    const char* what;
    Window window;
    std::string pixels;  // one bitmap row of 4 pixels
  };
  Window shifted;  // left from column -1, right from column 1, e - a = 4 columns, one row
  shifted.a = -1;
  shifted.b = 1;
  shifted.e = 3;
  shifted.h = 1;
  Window rows;  // left row c + 0 - 1 = 1 (second row), right row d - 1 = -1 (above the image)
  rows.c = 2;
  rows.d = 0;
  rows.h = 1;
  Window narrow;  // e - a = 2: columns 2 and 3 stay black
  narrow.e = 2;
  narrow.h = 1;
  Window below;  // row c + 0 - 1 = 3 lies below the image
  below.c = 4;
  below.d = 4;
  below.h = 1;
  const Case cases[] = {
      {"shifted columns", shifted, Bytes({111, 111, 0, 112, 112, 10, 113, 113, 11, 0, 0, 12})},
      {"rows above and inside", rows, Bytes({0, 0, 20, 0, 0, 21, 0, 0, 22, 0, 0, 23})},
      {"fewer composed columns", narrow, Bytes({110, 110, 10, 111, 111, 11, 0, 0, 0, 0, 0, 0})},
      {"rows below", below, std::string(12, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Create(c.window), 1.0);
    EXPECT_EQ(Pixels(), c.pixels);
  }
  // Bytes past the end of a file are black: the right file lost the end of its top row.
  root_.Write("c/data/right.raw", kRight.substr(0, 10));
  Window whole;
  whole.h = 1;
  ASSERT_EQ(Create(whole), 1.0);
  EXPECT_EQ(Pixels(), Bytes({110, 110, 10, 111, 111, 11, 0, 0, 12, 0, 0, 13}));
}

TEST_F(AnaglyphTest, ColourImagesAreAveragedInWholeNumbers) {
  root_.Write("c/data/left.raw", Bytes({1, 1, 2, 200, 100, 0}));
  root_.Write("c/data/right.raw", Bytes({3, 3, 3, 9, 9, 10}));
  Window w;
  w.W = 2;
  w.H = 1;
  w.e = 2;
  w.l = 2;
  w.h = 1;
  w.mode = 1;
  ASSERT_EQ(Create(w), 1.0);
  EXPECT_EQ(Pixels(), Bytes({3, 3, 1, 9, 9, 100, 0, 0}));  // 1+1+2 gives 1; 9+9+10 gives 9
}

TEST_F(AnaglyphTest, RefusalsAndOpenFailuresLeaveNoBitmap) {
  struct Case {
    const char* trigger;
    Window window;
    const char* left_file;  // written as the left image; null: none
    const char* bitmap;
    const char* message;
  };
  Window no_width;
  no_width.W = 0;
  Window no_rows;
  no_rows.h = 0;
  Window no_columns;
  no_columns.l = -1;
  Window mode2;
  mode2.mode = 2;
  Window huge;
  huge.h = 2000000;
  huge.l = 1000;
  Window overflowing;
  overflowing.W = 2147483647;
  overflowing.H = 2147483647;
  overflowing.mode = 1;
  const char* const out = "c:\\data\\pic_left.bmp";
  const Case cases[] = {
      {"width 0", no_width, "c/data/left.raw", out,
       "CreateBmp: image and bitmap sizes must be at least 1, \n"},
      {"no rows", no_rows, "c/data/left.raw", out,
       "CreateBmp: image and bitmap sizes must be at least 1, \n"},
      {"negative columns", no_columns, "c/data/left.raw", out,
       "CreateBmp: image and bitmap sizes must be at least 1, \n"},
      {"mode 2", mode2, "c/data/left.raw", out, "CreateBmp: the mode must be 0 or 1, \n"},
      {"bitmap past 4 GB", huge, "c/data/left.raw", out,
       "CreateBmp: the bitmap would be larger than its 32-bit size field, \n"},
      {"image bytes overflow", overflowing, "c/data/left.raw", out,
       "CreateBmp: the images are too large, \n"},
      {"no left image", Window{}, nullptr, out, "Opening the RAW input file failed, \n"},
      {"bitmap in no folder", Window{}, "c/data/left.raw", "c:\\none\\pic.bmp",
       "Opening the BMP output file failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    std::filesystem::remove(root_.Path() / "c/data/pic_left.bmp");
    std::filesystem::remove(root_.Path() / "c/data/left.raw");
    if (c.left_file != nullptr) root_.Write(c.left_file, kLeft);
    messages_.clear();
    EXPECT_EQ(Create(c.window, c.bitmap), 0.0);
    EXPECT_EQ(messages_,
              std::vector<std::string>{std::string("Msgbox from withn quorvcalc.DLL|") + c.message});
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "c/data/pic_left.bmp"));
  }
}

}  // namespace
}  // namespace quorv::numlib
