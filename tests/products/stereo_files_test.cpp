/*
 * Checks the text files of the stereo window from raw content to records, and the names given to
 * saved frames. The parsers take the content as a string together with a file name, which they use
 * in errors, so no file is needed on disk. Line records keep their X = 0 markers when parsed, and
 * StereoPolylines later cuts the list at them. Bad content is expected to throw common::InputError
 * carrying the file name and a line.
 */
#include "products/stereo_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"

namespace quorv::products {
namespace {

std::vector<double> Xs(const std::vector<XyzRecord>& points) {
  std::vector<double> xs;
  for (const XyzRecord& p : points) xs.push_back(p.X);
  return xs;
}

// A marker ends the polyline gathered so far and is itself left out; a marker with nothing
// gathered adds no empty polyline.
TEST(StereoPolylinesTest, RecordsWithXZeroClosePolylines) {
  struct Case {
    const char* name;
    std::vector<double> xs;  // X of each record (Y and Z differ from X)
    std::vector<std::vector<double>> polylines;
  };
  const Case cases[] = {
      {"two closed", {1, 2, 3, 0, 4, 5, 0}, {{1, 2, 3}, {4, 5}}},
      {"markers in a row", {1, 2, 0, 0, 3, 0}, {{1, 2}, {3}}},
      {"a trailing polyline without its marker", {1, 2, 0, 3, 4}, {{1, 2}, {3, 4}}},
      {"no marker at all", {1, 2, 3}, {{1, 2, 3}}},
      {"only markers", {0, 0}, {}},
      {"near zero is no marker", {1, 0.001, -0.001, 0}, {{1, 0.001, -0.001}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<XyzRecord> records;
    // A marker here is (0, 7, -0), so X alone decides, and Y = X + 7 shows later that whole
    // records were carried over.
    for (const double x : c.xs) records.push_back({x, x + 7.0, -x});
    std::vector<std::vector<double>> got;
    for (const std::vector<XyzRecord>& polyline : StereoPolylines(records)) {
      got.push_back(Xs(polyline));
      for (const XyzRecord& p : polyline) EXPECT_EQ(p.Y, p.X + 7.0);
    }
    EXPECT_EQ(got, c.polylines);
  }
}

TEST(StereoFilesTest, ReadersTakeTheirRecordsItemByItem) {
  const std::vector<XyzRecord> line =
      ParseStereoLineFile("1.5,2,3\r\n0,0,0\r\n4,5\r\n6\r\n\r\n", "lines.txt");
  // The 0,0,0 record counts as one of the three, and the blank last line adds none.
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[2], (XyzRecord{4.0, 5.0, 6.0})) << "a record may run over a line end";

  // Quotes keep the comma inside the text, and the second line does not replace the first record.
  const FloatingText text =
      ParseFloatingTextFile("10,20,165.5,\"Tree, tall\"\r\n11,21,1,second\r\n", "t.txt");
  EXPECT_EQ(text.point, (XyzRecord{10.0, 20.0, 165.5}));
  EXPECT_EQ(text.text, "Tree, tall");

  // Each record begins with a number that is not kept: 1,500.50,250.25,165.00 gives the point
  // (500.5, 250.25, 165).
  const std::vector<XyzRecord> points =
      ParseStereoPointFile("1,500.50,250.25,165.00\r\n7,1,2,3\r\n", "p.txt");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], (XyzRecord{500.5, 250.25, 165.0}));

  const std::vector<FlightPoint> flight =
      ParseFlightPointsFile("7,100,200,160,\"Start\"\r\n8,101.5,201,161,over the stand\r\n", "f.txt");
  ASSERT_EQ(flight.size(), 2u);
  EXPECT_EQ(flight[0].id, 7);
  EXPECT_EQ(flight[1].point, (XyzRecord{101.5, 201.0, 161.0}));
  EXPECT_EQ(flight[1].text, "over the stand");
  EXPECT_TRUE(ParseStereoLineFile("", "empty.txt").empty());
}

TEST(StereoFilesTest, AMalformedFileIsRefusedNamingItsLine) {
  struct Case {
    const char* name;
    std::string content;
    int line;
    // Lambdas without captures convert to this pointer type, so parsers with different results fit
    // one table.
    void (*read)(const std::string&);
  };
  const Case cases[] = {
      {"line file with a word", "1,2,3\r\n4,x,6\r\n", 2,
       [](const std::string& c) { (void)ParseStereoLineFile(c, "f"); }},
      {"line file cut short", "1,2,3\r\n4,5\r\n", 3,
       [](const std::string& c) { (void)ParseStereoLineFile(c, "f"); }},
      {"text file without its text", "1,2,3\r\n", 2,
       [](const std::string& c) { (void)ParseFloatingTextFile(c, "f"); }},
      {"point file of three numbers", "1,2,3\r\n", 2,
       [](const std::string& c) { (void)ParseStereoPointFile(c, "f"); }},
      {"flight id not whole", "1,2,3,4,a\r\n3000000000,1,2,3,b\r\n", 2,
       [](const std::string& c) { (void)ParseFlightPointsFile(c, "f"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read(c.content);
      ADD_FAILURE() << "read";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.file(), "f");
      EXPECT_EQ(error.line(), c.line);
    }
  }
}

TEST(StereoFilesTest, FramesAreNamedByTheirIdWithAtLeastFourDigits) {
  // Zeros pad to four digits but longer ids are not cut, and the caption shows the id unpadded.
  EXPECT_EQ(FrameFileName(7), "f:\\temp\\AVI\\0007.bmp");
  EXPECT_EQ(FrameFileName(12345), "f:\\temp\\AVI\\12345.bmp");
  EXPECT_EQ(FrameFileName(0), "f:\\temp\\AVI\\0000.bmp");
  EXPECT_EQ(FrameCaption("QUORVELT Anaglyph stereo window", 7), "QUORVELT Anaglyph stereo window , image: 7");
}

}  // namespace
}  // namespace quorv::products
