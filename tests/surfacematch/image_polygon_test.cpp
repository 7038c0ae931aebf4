/*
 * Checks that consecutive numbers in a text become polygon vertices and that malformed text or a
 * missing file raises an InputError. The parser runs on strings held in memory, so the path passed
 * with them only supplies the name reported in errors. Parsed squares also go through
 * InsidePolygon, which shows that the vertex order suits the point-in-polygon test.
 */
#include "surfacematch/image_polygon.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "heightmodels/tin_lookup.h"
#include "support/temp_root.h"

namespace quorv::surfacematch {
namespace {

TEST(ImagePolygonTest, ReadsVertexPairsInFileOrderWhateverTheSeparators) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t vertices;
  };
  // Pairing ignores line ends: the eight numbers of the second case, split by spaces, \n and a
  // lone \r, give (0,0), (1,0), (1,1), (0,1), the same square as the first case.
  const Case cases[] = {
      {"digitised lines", ".000000,.000000\r\n1.000000,.000000\r\n1.000000,1.000000\r\n.000000,1.000000\r\n",
       4},
      {"numbers across lines", "0 0 1\n0 1 1\r0 1", 4},
      {"empty file", "", 0},
      {"blank lines only", "\r\n\r\n", 0},
      {"more than 101 vertices",
       [] {
         std::string s;
         for (int k = 0; k < 150; ++k) s += std::to_string(k) + ",1\r\n";
         return s;
       }(),
       150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImagePolygon polygon = ParseImagePolygon(c.content, "IMA_polyline.txt");
    ASSERT_EQ(polygon.size(), c.vertices);
    if (c.vertices == 4) {
      EXPECT_EQ(polygon[1].X, 1.0);
      EXPECT_EQ(polygon[1].Y, 0.0);
      EXPECT_EQ(polygon[3].Y, 1.0);
      // The unit square of the digitised example holds (0.1, 0.9), not (1.1, 0.5).
      EXPECT_EQ(heightmodels::InsidePolygon(polygon, 4, {0.1, 0.9}), 1);
      EXPECT_EQ(heightmodels::InsidePolygon(polygon, 4, {1.1, 0.5}), 0);
    }
  }
}

TEST(ImagePolygonTest, RefusesOddCountsAndTextsNamingTheFileAndLine) {
  struct Case {
    const char* name;
    std::string content;
    int line;
  };
  const Case cases[] = {
      {"odd count", "0,0\r\n1,0\r\n1\r\n", 3},
      {"a word", "0,0\r\n1,zero\r\n", 2},
      {"an empty item", "0,,1\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseImagePolygon(c.content, "c:\\data\\IMA_polyline.txt");
      ADD_FAILURE() << "not refused";
    } catch (const common::InputError& e) {
      EXPECT_EQ(e.file(), "c:\\data\\IMA_polyline.txt");
      EXPECT_EQ(e.line(), c.line);
    }
  }
}

TEST(ImagePolygonTest, AMissingFileIsRefused) {
  test::TempRoot root;
  EXPECT_THROW(ReadImagePolygon(root.Path() / "missing.txt"), common::InputError);
}

}  // namespace
}  // namespace quorv::surfacematch
