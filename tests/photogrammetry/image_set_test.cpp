/*
 * Exercises the image set: appending and removing records, reading headers straight into entries,
 * and the helpers around them for removal answers, side arrays, point files and a start value.
 * ImageCount says how many leading entries of the larger arrays are in use, and entries beyond it
 * may hold old data. A record, its rotation matrix and its kind belong together under one index.
 * The tests therefore check that they change together, and that a header that fails to read
 * changes neither them nor the count.
 */
#include "photogrammetry/image_set.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text_items.h"
#include "support/image_files.h"
#include "support/temp_root.h"

namespace quorv::photogrammetry {
namespace {

// A record told apart by its id, with a kappa of its own so that its rotation matrix is known.
ImageRecord Record(std::int32_t id, double kappa) {
  ImageRecord record;
  record.ImageId = id;
  record.Kappa = kappa;
  return record;
}

// Reads just the counted entries, so old records beyond ImageCount do not show up in a comparison.
std::vector<std::int32_t> Ids(const ImageSet& set) {
  std::vector<std::int32_t> ids;
  for (int i = 0; i < set.ImageCount; ++i)
    ids.push_back(set.ImageRecords[static_cast<std::size_t>(i)].ImageId);
  return ids;
}

// With only kappa set, R is a rotation about Z: r11 = cos k, r12 = -sin k, r21 = sin k,
// r22 = cos k, r33 = 1 (stored column by column).
void ExpectKappaRotation(const RotationMatrix& m, double kappa) {
  const double c = std::cos(kappa);
  const double s = std::sin(kappa);
  const RotationMatrix expected = {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0};
  for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(m[k], expected[k], 1e-15) << "element " << k;
}

TEST(ImageSetTest, AppendCountsAWholeRecordWithItsMatrixAndRefusesATenth) {
  ImageSet set;
  for (int k = 0; k < kMaxViews; ++k) {
    // Each image gets its own angle, so a matrix stored under the wrong index does not match.
    const double kappa = k * std::numbers::pi / 8.0;
    const std::optional<int> index = AppendImage(set, Record(100 + k, kappa));
    ASSERT_EQ(index, k);
    EXPECT_EQ(set.ImageCount, k + 1);
    ExpectKappaRotation(set.RotationMatrices[static_cast<std::size_t>(k)], kappa);
  }
  EXPECT_TRUE(SetIsFull(set));
  EXPECT_EQ(AppendImage(set, Record(999, 0.0)), std::nullopt);
  EXPECT_EQ(set.ImageCount, 9);
  EXPECT_EQ(set.ImageRecords[9].ImageId, 0);  // the refused record went nowhere
  // The arrays have far more entries than the nine images that can be appended, so the refusal
  // comes from the limit on the count and not from a lack of room.
  EXPECT_EQ(set.ImageRecords.size(), 701u);
}

TEST(ImageSetTest, RemovingMovesTheFollowingImagesDownWithRebuiltMatrices) {
  struct Case {
    const char* name;
    int removed;
    std::vector<std::int32_t> ids;
  };
  // Removing index 0 of 10, 20, 30 moves 20 to entry 0 and 30 to entry 1. An index outside 0 to 2
  // leaves the set as it is.
  const std::vector<Case> cases = {
      {"first of three", 0, {20, 30}},      {"middle of three", 1, {10, 30}},
      {"last of three", 2, {10, 20}},       {"index beyond the set", 3, {10, 20, 30}},
      {"negative index", -1, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSet set;
    AppendImage(set, Record(10, 0.0));
    AppendImage(set, Record(20, std::numbers::pi / 2.0));
    AppendImage(set, Record(30, std::numbers::pi));
    // A stale matrix in the entries that move, so that only a rebuilt one passes.
    for (auto& matrix : set.RotationMatrices) matrix.fill(7.0);
    RemoveImage(set, c.removed);
    EXPECT_EQ(Ids(set), c.ids);
    if (c.removed == 0) {
      ExpectKappaRotation(set.RotationMatrices[0], std::numbers::pi / 2.0);
      ExpectKappaRotation(set.RotationMatrices[1], std::numbers::pi);
    }
    // Here just entry 1 takes over another image, the one with id 30.
    if (c.removed == 1) ExpectKappaRotation(set.RotationMatrices[1], std::numbers::pi);
  }
}

TEST(ImageSetTest, RemovingAllEmptiesTheSet) {
  ImageSet set;
  AppendImage(set, Record(10, 0.0));
  AppendImage(set, Record(20, 0.0));
  RemoveAllImages(set);
  EXPECT_EQ(set.ImageCount, 0);
  // The index 0 shows that the next image starts the set afresh, whatever the old entries still
  // hold.
  EXPECT_EQ(AppendImage(set, Record(30, 0.0)), 0);
}

// Entries after the removed one move down by one, up to the given count; the last used entry then
// stands twice. With four used and index 0 removed, 0 1 2 3 becomes 1 2 3 3, and the fifth entry
// is not touched. An index outside the used entries or a count larger than the array changes
// nothing.
TEST(ImageSetTest, PerImageEntriesMoveWithTheirImage) {
  struct Case {
    const char* name;
    int removed;
    int count;
    std::array<int, 5> after;
  };
  const std::vector<Case> cases = {
      {"first of four", 0, 4, {1, 2, 3, 3, 4}},
      {"second of four", 1, 4, {0, 2, 3, 3, 4}},
      {"last of four keeps everything in place", 3, 4, {0, 1, 2, 3, 4}},
      {"outside the used entries", 4, 4, {0, 1, 2, 3, 4}},
      {"count beyond the array", 0, 6, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<int, 5> entries = {0, 1, 2, 3, 4};
    RemovePerImageEntry(entries, c.removed, c.count);
    EXPECT_EQ(entries, c.after);
  }
  std::vector<std::string> names = {"a", "b", "c"};
  RemovePerImageEntry(names, 0, 3);
  EXPECT_EQ(names[0], "b");
  EXPECT_EQ(names[1], "c");
  // Needs the entries to be copied down: a string that has been moved from has no specified value.
  EXPECT_EQ(names[2], "c");  // the freed entry keeps its old value, also for a text
}

// The answer is parsed, rounded with halves to even and checked against 16 bits before its meaning
// is decided. 100 then means all images, even on an empty set, and other values must lie in 0 to
// count - 1. So 99.6 becomes 100 and removes all, -0.4 becomes image 0, and 40000 is invalid
// rather than out of range.
TEST(ImageSetTest, RemovalAnswers) {
  using Kind = RemovalChoice::Kind;
  struct Case {
    const char* answer;
    int count;
    Kind kind;
    int index;
  };
  const std::vector<Case> cases = {
      {"100", 4, Kind::All, -1},      {"100", 0, Kind::All, -1},  // also on an empty set
      {"3", 3, Kind::OutOfRange, -1}, {"-1", 3, Kind::OutOfRange, -1},
      {"0", 0, Kind::OutOfRange, -1}, {"abc", 4, Kind::Invalid, -1},
      {" ", 4, Kind::Invalid, -1},    {"40000", 4, Kind::Invalid, -1},  // outside 16 bits
      {"1.5", 4, Kind::One, 2},                                         // halves go to the even neighbour
      {"2.5", 4, Kind::One, 2},       {"-0.4", 4, Kind::One, 0},
      {" 1 ", 4, Kind::One, 1},       {"99.6", 4, Kind::All, -1},  // rounds to 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "' with " + std::to_string(c.count) + " images");
    const RemovalChoice choice = ParseRemovalAnswer(c.answer, c.count);
    EXPECT_EQ(choice.kind, c.kind);
    // The index has a meaning for a single image; the -1 in the other rows just fills the column.
    if (c.kind == Kind::One) {
      EXPECT_EQ(choice.index, c.index);
    }
  }
  // Three images are offered as 0-2, counted from zero like the index in the answer.
  EXPECT_EQ(
      RemovalPrompt(3),
      "Which image (one at a time or all) do you wish to remove from the set: 0-2 ? (100 = all images)");
}

TEST(ImageSetTest, AddsAHeaderFileWholeOrNotAtAll) {
  test::TempRoot root;
  test::TestImage image;
  image.id = 4711;
  image.kappa = 0.25;
  // As the window adds an image: a reader on the whole header file.
  ImageSet set;
  std::vector<std::int16_t> kinds(kImageEntries, 0);
  // Opens a new reader for each file but keeps set and kinds by reference, so the calls build up
  // one set.
  const auto add = [&set, &kinds](const std::filesystem::path& file) {
    common::TextItemReader reader = common::TextItemReader::FromFile(file);
    return AppendImageFromHeader(set, reader, kinds);
  };
  const std::filesystem::path good = test::WriteTestImage(root.Path(), image, "good");
  ASSERT_EQ(add(good), 0);
  const ImageRecord& record = set.ImageRecords[0];
  EXPECT_EQ(record.ImageId, 4711);
  EXPECT_EQ(record.RawImagePath, "c:\\data\\scene\\good.raw");
  EXPECT_EQ(record.Kappa, 0.25);
  EXPECT_EQ(record.Z0, 450.0);

  // Items count from 0 here, in the order of the header.
  image.bad_item = 4;  // ColourFlag
  image.bad_text = "x";
  const std::filesystem::path bad = test::WriteTestImage(root.Path(), image, "bad");
  try {
    add(bad);
    FAIL() << "a malformed header was read";
  } catch (const common::InputError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find(bad.string()), std::string::npos) << what;
    EXPECT_NE(what.find("ColourFlag"), std::string::npos) << what;
  }
  // A file that cannot be opened gives the same error type as a malformed one, so a caller needs
  // one handler for both.
  EXPECT_THROW(add(root.Path() / "missing.hdr"), common::InputError);
  EXPECT_EQ(set.ImageCount, 1);
}

// The header text of a test image with the given id and kappa.
std::string HeaderOf(std::int32_t id, double kappa, int bad_item = -1) {
  // With bad_item left at -1 the header is readable; a test passes an item index to put a text
  // where a number belongs.
  test::TestImage image;
  image.id = id;
  image.kappa = kappa;
  image.bad_item = bad_item;
  image.bad_text = "not a number";
  return test::HeaderText(test::HeaderItems(image, "c:\\data\\scene\\x.raw"));
}

TEST(ImageSetTest, ReadingAHeaderFillsAnyEntryAndLeavesTheCountAlone) {
  // Two headers back to back in one stream, as a batch reader meets them: each fills the
  // entry it is read into, also beyond the nine tiles, and the stream goes on after it.
  ImageSet set;
  // Starts with another kind in each entry, so that the reset of entries 700 and 9 shows and entry
  // 8 proves that its neighbour is left alone.
  std::vector<std::int16_t> kinds(kImageEntries, 2);
  common::TextItemReader reader(HeaderOf(501, 1.5) + HeaderOf(502, 0.0) + "tail", "two.hdr");
  ReadImageHeader(set, 700, reader, kinds);
  ReadImageHeader(set, 9, reader, kinds);
  EXPECT_EQ(reader.NextText(), "tail");
  EXPECT_EQ(set.ImageCount, 0);
  EXPECT_EQ(set.ImageRecords[700].ImageId, 501);
  EXPECT_EQ(set.ImageRecords[9].ImageId, 502);
  ExpectKappaRotation(set.RotationMatrices[700], 1.5);
  ExpectKappaRotation(set.RotationMatrices[9], 0.0);
  EXPECT_EQ(kinds[700], kAerialImageKind);  // a tile that showed a correlation image
  EXPECT_EQ(kinds[9], kAerialImageKind);
  EXPECT_EQ(kinds[8], 2);

  // A malformed header leaves the entry, its matrix and its kind as they were.
  set.ImageRecords[9].Kappa = 0.3;
  // Changing Kappa in a record does not touch its matrix, so it has to be rebuilt by this call.
  // The angle 0.3 differs from those of the earlier and the malformed header, so a matrix taken
  // from either would show.
  ComputeRotationMatrix(set, 9);
  ExpectKappaRotation(set.RotationMatrices[9], 0.3);
  kinds[9] = 2;
  common::TextItemReader bad(HeaderOf(503, 1.0, 28), "bad.hdr");  // kappa not a number
  // The id 503 comes long before kappa in the header. A reader that wrote into the entry item by
  // item would already have replaced 502 when it met the bad item.
  EXPECT_THROW(ReadImageHeader(set, 9, bad, kinds), common::InputError);
  EXPECT_EQ(set.ImageRecords[9].ImageId, 502);
  ExpectKappaRotation(set.RotationMatrices[9], 0.3);
  EXPECT_EQ(kinds[9], 2);

  // One below the first entry and one past the last.
  for (const int index : {-1, kImageEntries}) {
    common::TextItemReader unread(HeaderOf(504, 0.0), "x.hdr");
    EXPECT_THROW(ReadImageHeader(set, index, unread, kinds), std::out_of_range) << index;
    EXPECT_THROW(ComputeRotationMatrix(set, index), std::out_of_range) << index;
  }
  // Nine kinds cover entries 0 to 8, so entry 9 exists in the set but has no kind to write to.
  std::vector<std::int16_t> few_kinds(9, 0);
  common::TextItemReader unread(HeaderOf(505, 0.0), "x.hdr");
  EXPECT_THROW(ReadImageHeader(set, 9, unread, few_kinds), std::out_of_range);
  EXPECT_EQ(set.ImageRecords[9].ImageId, 502);
}

TEST(ImageSetTest, AddingFromAHeaderCountsOnlyAWholeRecord) {
  ImageSet set;
  std::vector<std::int16_t> kinds(kImageEntries, 0);
  // Leaves eight images, so the next one takes index 8, the last free place.
  for (int k = 0; k < kMaxViews - 1; ++k) ASSERT_TRUE(AppendImage(set, Record(100 + k, 0.0)));
  set.ImageRecords[8].ImageId = 77;  // a stale entry beyond the set

  common::TextItemReader bad(HeaderOf(601, 0.5, 28), "bad.hdr");
  EXPECT_THROW(AppendImageFromHeader(set, bad, kinds), common::InputError);
  EXPECT_EQ(set.ImageCount, 8);
  EXPECT_EQ(set.ImageRecords[8].ImageId, 77);
  EXPECT_EQ(kinds[8], 0);

  common::TextItemReader good(HeaderOf(602, 0.5) + HeaderOf(603, 0.0), "good.hdr");
  std::vector<std::int16_t> few_kinds(8, 0);  // no kind for entry 8: refused before reading
  EXPECT_THROW(AppendImageFromHeader(set, good, few_kinds), std::out_of_range);
  // The refusal comes before the first item is taken, which is why the same reader can be used
  // again with enough kinds.
  EXPECT_EQ(good.Position(), 0u);
  EXPECT_EQ(set.ImageCount, 8);
  EXPECT_EQ(AppendImageFromHeader(set, good, kinds), 8);
  EXPECT_EQ(set.ImageCount, 9);
  EXPECT_EQ(set.ImageRecords[8].ImageId, 602);
  ExpectKappaRotation(set.RotationMatrices[8], 0.5);
  EXPECT_EQ(kinds[8], kAerialImageKind);

  // A full set reads nothing: the next header is still there.
  const std::size_t before = good.Position();
  EXPECT_EQ(AppendImageFromHeader(set, good, kinds), std::nullopt);
  EXPECT_EQ(good.Position(), before);
  EXPECT_EQ(set.ImageCount, 9);
}

// A point file has five items: id, header path, X, Y and Z. The id follows the rounding and 16-bit
// rule of the image headers, so 32767.5 is refused as 32768. A path that is empty, blank or holds
// a control character is refused too.
TEST(ImageSetTest, PointHeaderIsCheckedWholeAndNamesTheBadItem) {
  test::TempRoot root;
  const std::filesystem::path good =
      root.Write("p.txt", "1101,c:\\data\\scene\\img1101.hdr,2531737.78,6861410.37,152.768240409907\r\n");
  const PointHeader point = ReadPointHeaderFile(good);
  EXPECT_EQ(point.id, 1101);
  EXPECT_EQ(point.header_path, "c:\\data\\scene\\img1101.hdr");
  EXPECT_EQ(point.point.X, 2531737.78);
  EXPECT_EQ(point.point.Y, 6861410.37);
  EXPECT_EQ(point.point.Z, 152.768240409907);

  struct Case {
    const char* content;
    const char* item;
    int line;
  };
  const std::vector<Case> cases = {
      {"40000,c:\\a.hdr,1,2,3", "item 1 (id)", 1},            // the id becomes a 16-bit number
      {"\r\n\r\n32767.5,c:\\a.hdr,1,2,3", "item 1 (id)", 3},  // its own line: 32768 after rounding
      {"x,c:\\a.hdr,1,2,3", "item 1 (id)", 1},
      {"1,,1,2,3", "item 2 (header path)", 1},
      {"1,\"  \",1,2,3", "item 2 (header path)", 1},
      {"1,c:\\data\\a\x7f.hdr,1,2,3", "item 2 (header path)", 1},
      {"1\r\n\r\n,1,2,3", "item 2 (header path)", 3},
      {"1,c:\\a.hdr,east,2,3", "item 3 (X)", 1},
      {"1,c:\\a.hdr,1,2", "item 5 (Z)", 1},
      {"1,c:\\a.hdr,1,2,\r\n", "item 5 (Z)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Writes the same file anew for each case, and the message must name it with its full path.
    const std::filesystem::path file = root.Write("bad.txt", c.content);
    try {
      ReadPointHeaderFile(file);
      ADD_FAILURE() << "a malformed point file was read";
    } catch (const common::InputError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find(file.string()), std::string::npos) << what;
      EXPECT_NE(what.find(c.item), std::string::npos) << what;
      EXPECT_EQ(error.line(), c.line) << what;
    }
  }
}

TEST(ImageSetTest, InitialApproximationLiesBesideTheFirstProjectionCentre) {
  ImageRecord first;
  first.X0 = 2531630.0;
  first.Y0 = 6861474.0;
  first.Z0 = 450.9;
  // The start lies 5 m in X and 2 m in Y from the projection centre, while its height is 200 for a
  // Z0 of 450.9. Whole numbers of this size are exact in a double, so the comparisons need no
  // tolerance.
  const XyzRecord start = InitialApproximation(first);
  EXPECT_EQ(start.X, 2531635.0);
  EXPECT_EQ(start.Y, 6861476.0);
  EXPECT_EQ(start.Z, 200.0);
}

}  // namespace
}  // namespace quorv::photogrammetry
