// The two TIFF header readers through the run-time loader, on files built byte by byte in both
// byte orders, with strips and with tiles, and the library's messages captured.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "support/library_messages.h"
#include "support/temp_root.h"

namespace quorv::numlib {
namespace {

using calc::CalcLibrary;

// TIFF type codes for values of two, four and eight bytes.
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;

// A TIFF file put together byte by byte in either byte order.
class TiffBytes {
 public:
  // The buffer is given its full size here and does not grow, while Put does not check its range.
  // The size must therefore cover the directory, two bytes plus twelve for each entry, and any
  // arrays placed with Put.
  TiffBytes(bool big_endian, std::size_t size, std::uint32_t directory)
      : big_(big_endian), bytes_(size, '\0') {
    bytes_[0] = bytes_[1] = big_endian ? 'M' : 'I';
    Put(2, 42, 2);
    Put(4, directory, 4);
    directory_ = directory;
  }
  // One directory entry; a value that fits goes into the field's first bytes by its type.
  TiffBytes& Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    // Entries follow the two-byte entry count in the order of the calls and are not sorted by tag,
    // which lets a test choose the order the readers meet them in.
    const std::size_t at = directory_ + 2 + 12 * entries_;
    Put(at, tag, 2);
    Put(at + 2, type, 2);
    Put(at + 4, count, 4);
    // The width matters in big-endian files: 50 written over four bytes is 00 00 00 32, and a
    // reader taking the first two bytes as a SHORT would get 0.
    Put(at + 8, value, type == kShort && count == 1 ? 2 : 4);
    // The count is rewritten after each entry, so the file is consistent after any number of
    // calls.
    Put(directory_, ++entries_, 2);
    return *this;
  }
  // Two SHORT values side by side in one field.
  TiffBytes& ShortPair(std::uint16_t tag, std::uint16_t first, std::uint16_t second) {
    // Entry writes a single value, whereas two SHORTs fill the four-byte field without an array
    // elsewhere. In a big-endian file 300 and 301 become 01 2C 01 2D.
    const std::size_t at = directory_ + 2 + 12 * entries_;
    Put(at, tag, 2);
    Put(at + 2, kShort, 2);
    Put(at + 4, 2, 4);
    Put(at + 8, first, 2);
    Put(at + 10, second, 2);
    Put(directory_, ++entries_, 2);
    return *this;
  }
  void Put(std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // The big-endian order puts the highest byte first: for 42 in two bytes the shifts are 8 and
      // 0, giving 00 2A, and 2A 00 in the other order.
      const std::size_t shift = 8 * (big_ ? size - 1 - i : i);
      bytes_[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
  }
  const std::string& str() const { return bytes_; }

 private:
  bool big_;
  std::string bytes_;
  std::uint32_t directory_ = 0;
  std::uint16_t entries_ = 0;
};

// The strip file of the readers' own example: 100 rows of 50 bytes before the directory at 5208.
TiffBytes StripFile(bool big_endian, std::uint32_t rows_per_strip) {
  // 100 rows in strips of 8 need 13 strips, and 13 * 8 * 50 = 5200 bytes after the 8-byte header
  // end at 5208. The pixels stay zero, since the tests look only at what the header readers
  // report.
  TiffBytes tiff(big_endian, 5400, 5208);
  tiff.Entry(256, kShort, 1, 50)
      .Entry(257, kLong, 1, 100)
      .Entry(259, kShort, 1, 1)
      .Entry(262, kShort, 1, 1)
      .Entry(273, kLong, 1, 8)
      .Entry(277, kShort, 1, 1)
      .Entry(278, kShort, 1, rows_per_strip)
      .Entry(284, kShort, 1, 1);
  return tiff;
}

// The -7 in each field marks it as not written by the reader, so tests can tell an untouched
// output from one set to 0.
struct Fields {
  std::array<std::int32_t, 6> values{-7, -7, -7,
                                     -7, -7, -7};  // length, width, offset, planar, compression, samples
  std::array<std::int32_t, 8> tiles{-7, -7, -7, -7, -7, -7, -7, -7};
};

class TiffHeaderTest : public ::testing::Test {
 protected:
  TiffHeaderTest() { library_.SetMessageHandler(&test::KeepMessage, &messages_); }
  // Writes the file anew on each call, then asks for it in upper case. Both readers take the same
  // arguments; zumvel picks the one that sends no messages. Outputs the reader leaves alone keep
  // what f held before.
  std::int32_t Read(const std::string& bytes, Fields& f, bool zumvel) {
    root_.Write("c/data/image.tif", bytes);
    auto& v = f.values;
    const char* name = "c:\\data\\IMAGE.TIF";
    return zumvel ? QUORVCALC_ENTRY(library_, MYFUNCREADTIFFHEADERZUMVEL)(&v[0], &v[1], &v[2], &v[3], &v[4],
                                                                          &v[5], name, f.tiles.data())
                  : QUORVCALC_ENTRY(library_, MYFUNCREADTIFFHEADER)(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                                                    name, f.tiles.data());
  }

  test::TempRoot root_;
  CalcLibrary library_;
  std::vector<std::string> messages_;
};

TEST_F(TiffHeaderTest, StripFileInBothByteOrdersWithEveryMessage) {
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "MM" : "II");
    messages_.clear();
    Fields f;
    ASSERT_EQ(Read(StripFile(big_endian, 8).str(), f, false), 1);
    EXPECT_EQ(f.values, (std::array<std::int32_t, 6>{100, 50, 8, 1, 1, 1}));
    EXPECT_EQ(f.tiles[0], -7);  // no tile offsets: nothing copied
    // Each directory entry gets one line with its tag, type, count and value, in file order. The
    // list is the same for both byte orders, so a value decoded the wrong way round would show
    // here.
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "Tageja|Harmiton ilmoitus Dll:n sis\u00e4lt\u00e4\n",
                             "Tageja|Rajat   5208  \n",
                             "Tageja|Rajat   8  \n",
                             "rajat|Luettu Tagi   256  3  1  50  \n",
                             "rajat|Luettu Tagi   257  4  1  100  \n",
                             "rajat|Luettu Tagi   259  3  1  1  \n",
                             "rajat|Luettu Tagi   262  3  1  1  \n",
                             "rajat|Luettu Tagi   273  4  1  8  \n",
                             "rajat|Luettu Tagi   277  3  1  1  \n",
                             "rajat|Luettu Tagi   278  3  1  8  \n",
                             "rajat|Luettu Tagi   284  3  1  1  \n",
                             "rajat|Rajat   50  100  1  8  1 1\n",
                             "rajat|Rajat   8  1 \n",
                         }));
  }
}

TEST_F(TiffHeaderTest, DataOffsetOfStripsInFrontOfTheDirectory) {
  struct Case {
    const char* what;
    bool big_endian;
    std::int32_t rows_per_strip;  // -1: no tag
    std::int32_t offset;
  };
  // The offset is counted back from the directory, which the entry's strip offset of 4 makes
  // visible: it turns up in no result. Strips are rounded up to whole ones, so 100 rows at 8 a
  // strip take 13 * 8 * 50 = 5200 bytes.
  const Case cases[] = {
      {"8 rows a strip: 13 strips", false, 8, 5208 - 13 * 8 * 50},     // 8
      {"10 rows a strip, big-endian", true, 10, 5208 - 10 * 10 * 50},  // 208
      {"no rows per strip: one strip", false, -1, 5208 - 100 * 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TiffBytes tiff(c.big_endian, 5400, 5208);
    // Width and length have the opposite types to those in StripFile, so both must be accepted as
    // SHORT or LONG.
    tiff.Entry(256, kLong, 1, 50).Entry(257, kShort, 1, 100).Entry(273, kLong, 1, 4);
    if (c.rows_per_strip >= 0) tiff.Entry(278, kShort, 1, static_cast<std::uint32_t>(c.rows_per_strip));
    Fields f;
    messages_.clear();
    ASSERT_EQ(Read(tiff.str(), f, true), 1);
    EXPECT_EQ(f.values[2], c.offset);
    EXPECT_EQ(f.values[0], 100);
    EXPECT_EQ(f.values[1], 50);
    EXPECT_TRUE(messages_.empty());
  }
  Fields f;
  // With 0 rows a strip there is no number of strips to work out; the reader returns 0 and leaves
  // the offset unset.
  EXPECT_EQ(Read(StripFile(false, 0).str(), f, true), 0);  // rows per strip of 0
  EXPECT_EQ(f.values[2], -7);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(TiffHeaderTest, TileOffsetsAreCopiedByTypeFromTheEntryOrTheirArray) {
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "MM" : "II");
    // Four LONG offsets in an array at 400, their byte counts at 420.
    TiffBytes tiled(big_endian, 600, 200);
    tiled.Entry(256, kLong, 1, 512)
        .Entry(257, kLong, 1, 512)
        .Entry(322, kShort, 1, 256)
        .Entry(323, kShort, 1, 256)
        .Entry(324, kLong, 4, 400)
        .Entry(325, kLong, 4, 420);
    // The last three offsets, 71000, 141000 and 211000, do not fit in 16 bits, so reading the
    // array as SHORT values could not give the expected result.
    for (std::uint32_t i = 0; i < 4; ++i) tiled.Put(400 + 4 * i, 1000 + 70000 * i, 4);
    for (bool zumvel : {false, true}) {
      SCOPED_TRACE(zumvel ? "silent reader" : "reader with messages");
      messages_.clear();
      Fields f;
      ASSERT_EQ(Read(tiled.str(), f, zumvel), 1);
      EXPECT_EQ(f.tiles, (std::array<std::int32_t, 8>{1000, 71000, 141000, 211000, -7, -7, -7, -7}));
      if (!zumvel) {
        // Three opening messages and one for each of the two image sizes come first, which puts
        // the first tile message at index 5; the others follow at every second place.
        EXPECT_EQ(messages_[5], "Tageja|Tiilitetty: TileWidth=  256 \n");
        EXPECT_EQ(messages_[7], "Tageja|Tiilitetty: TileHeight=  256 \n");
        EXPECT_EQ(messages_[9], "Tageja|Tiilitetty: TileOffsets and Tiles=  400 4\n");
        EXPECT_EQ(messages_[11], "Tageja|Tiilitetty: TileByteCounts=  420 \n");
      }
    }

    // A lone offset stays in its entry (it is no position to read from), as do two SHORTs.
    TiffBytes lone(big_endian, 300, 8);
    // 123456 lies far past the end of this 300-byte file, so a reader that followed it as a
    // position would fail instead of returning it.
    lone.Entry(324, kLong, 1, 123456);
    Fields f;
    ASSERT_EQ(Read(lone.str(), f, false), 1);
    EXPECT_EQ(f.tiles[0], 123456);
    EXPECT_EQ(f.tiles[1], -7);
    TiffBytes pair(big_endian, 300, 8);
    pair.ShortPair(324, 300, 301);
    ASSERT_EQ(Read(pair.str(), f, false), 1);
    // f still holds the lone offset from the read before, so both values here must come from this
    // read.
    EXPECT_EQ(f.tiles[0], 300);
    EXPECT_EQ(f.tiles[1], 301);
  }
}

TEST_F(TiffHeaderTest, TheSilentReaderTakesTheLastOfTheThreeTileTags) {
  TiffBytes tiff(false, 300, 8);
  // The directory has tag 323 after 324. The silent reader then reports the lone tile length of
  // 64, while the other reader keeps to the offsets 5 and 6. Tag 325 does not displace the offsets
  // in this way: in the test above it came last and they were still returned.
  tiff.Entry(257, kShort, 1, 1).Entry(324, kLong, 2, 200).Entry(323, kShort, 1, 64);  // tile length last
  tiff.Put(200, 5, 4);
  tiff.Put(204, 6, 4);
  Fields silent;
  ASSERT_EQ(Read(tiff.str(), silent, true), 1);
  EXPECT_EQ(silent.tiles[0], 64);
  EXPECT_EQ(silent.tiles[1], -7);
  Fields talking;
  ASSERT_EQ(Read(tiff.str(), talking, false), 1);
  EXPECT_EQ(talking.tiles[0], 5);
  EXPECT_EQ(talking.tiles[1], 6);
}

TEST_F(TiffHeaderTest, MalformedFilesChangeNothing) {
  const std::string strips = StripFile(false, 8).str();
  struct Case {
    const char* trigger;
    std::string bytes;
    const char* message;  // the first reader's last message
  };
  std::string no_mark = strips;
  no_mark[0] = 'X';
  TiffBytes too_many(false, 300, 8);
  // One more than the limit. The array would also run past the end of the file, so the expected
  // message shows that the count is checked first.
  too_many.Entry(324, kLong, 65537, 100);
  TiffBytes past_end(false, 300, 8);
  // Three LONG values from 290 would end at 302, two bytes past the end.
  past_end.Entry(324, kLong, 3, 290);
  TiffBytes rational(false, 300, 8);
  rational.Entry(324, kRational, 1, 100);
  TiffBytes entries_past_end(false, 300, 290);
  // The count of 2 is written directly, since real entries from 292 would need 24 bytes and the
  // buffer ends at 300.
  entries_past_end.Put(290, 2, 2);
  // Seven bytes are one short of the TIFF header, and 5209 bytes leave only half of the entry
  // count at 5208.
  const Case cases[] = {
      {"header cut short", strips.substr(0, 7), "the TIFF header cannot be read"},
      {"no byte-order mark", no_mark, "no TIFF byte-order mark"},
      {"directory past the end", strips.substr(0, 5209), "the image directory lies past the end of the file"},
      {"entries past the end", entries_past_end.str(), "the image directory ends past the end of the file"},
      {"too many tile offsets", too_many.str(), "more than 65536 tile offsets"},
      {"tile offsets past the end", past_end.str(), "the tile offsets lie past the end of the file"},
      {"tile offsets not whole numbers", rational.str(),
       "the tile offsets are neither SHORT nor LONG values"},
  };
  for (const Case& c : cases) {
    for (bool zumvel : {false, true}) {
      SCOPED_TRACE(std::string(c.trigger) + (zumvel ? " (silent)" : ""));
      messages_.clear();
      Fields f;
      EXPECT_EQ(Read(c.bytes, f, zumvel), 0);
      // Outputs are compared with a fresh Fields: a failed read must not leave some of them set.
      EXPECT_EQ(f.values, Fields().values);
      EXPECT_EQ(f.tiles, Fields().tiles);
      if (zumvel) {
        EXPECT_TRUE(messages_.empty());
      } else {
        ASSERT_FALSE(messages_.empty());
        // Only the last message is compared, because how many come before it depends on how far
        // the reader got. It repeats the name as the caller wrote it, in upper case.
        EXPECT_EQ(messages_.back(), "Tageja|c:\\data\\IMAGE.TIF: " + std::string(c.message) + " \n");
      }
    }
  }
  // A file that cannot be opened: 0, and no message beyond the first reader's opening one.
  std::filesystem::remove(root_.Path() / "c/data/image.tif");
  messages_.clear();
  Fields f;
  auto& v = f.values;
  // Called directly, because Read would first write the file again.
  EXPECT_EQ(QUORVCALC_ENTRY(library_, MYFUNCREADTIFFHEADER)(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                                            "c:\\data\\image.tif", f.tiles.data()),
            0);
  EXPECT_EQ(messages_, std::vector<std::string>{"Tageja|Harmiton ilmoitus Dll:n sis\u00e4lt\u00e4\n"});
}

}  // namespace
}  // namespace quorv::numlib
