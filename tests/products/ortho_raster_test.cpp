#include "products/ortho_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/paths.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

TEST(OrthoSize, CountsPixelsOneBeyondTheExtent) {
  struct Case {
    OrthoArea area;
    int columns, rows;
  };
  for (const Case& c : {
           Case{{0, 0, 10.0, 10.5, 3.0}, 4, 5},  // R(3.33) + 1, R(3.5) + 1
           Case{{0, 0, 100.0, 50.0, 0.5}, 201, 101},
           Case{{0, 0, 7.5, 2.5, 1.0}, 9, 3},  // halves to even: R(7.5) = 8, R(2.5) = 2
           Case{{-5e6, 7e6, 32766.0, 0.4, 1.0}, 32767, 1},
       }) {
    SCOPED_TRACE(c.columns);
    const common::OrRefusal<OrthoSize> size = OrthoSizeOf(c.area);
    ASSERT_TRUE(size) << size.reason();
    EXPECT_EQ(*size, (OrthoSize{c.columns, c.rows}));
  }
  EXPECT_EQ(ColumnsRowsMessage({201, 101}), "Columns: 201  Rows: 101");
}

TEST(OrthoSize, RefusesEachBadValueWithItsOwnText) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    OrthoArea area;
    std::string reason;
  };
  for (const Case& c : {
           Case{{0, 0, 10, 10, 0.0}, "The pixel size must be above 0 m."},
           Case{{0, 0, 10, 10, -1.0}, "The pixel size must be above 0 m."},
           Case{{0, 0, 10, 10, nan}, "The pixel size must be above 0 m."},
           Case{{0, 0, 0.0, 10, 1.0}, "The X-extent must be above 0 m."},
           Case{{0, 0, 10, -2.0, 1.0}, "The Y-extent must be above 0 m."},
           Case{{0, 0, inf, 10, 1.0}, "The X-extent must be above 0 m."},
           Case{{nan, 0, 10, 10, 1.0}, "The origin of the orthoimage must be a number."},
           Case{{0, 0, 32767.0, 10, 1.0}, std::string(kTooWideMessage)},
           Case{{0, 0, 10, 1.0, 1e-300}, std::string(kTooWideMessage)},
       }) {
    SCOPED_TRACE(c.reason);
    const common::OrRefusal<OrthoSize> size = OrthoSizeOf(c.area);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.reason(), c.reason);
  }
}

// The file is the pixels alone: row j = 0 (south) first, each row from the west.
TEST(OrthoRaster, WritesTheSouthRowFirstAndNothingElse) {
  test::TempRoot root;
  common::OrRefusal<OrthoRaster> raster = OrthoRaster::Allocate({3, 2}, 3);
  ASSERT_TRUE(raster);
  raster->Pixel(2, 0)[0] = 11;  // south-east
  raster->Pixel(0, 1)[2] = 22;  // north-west
  EXPECT_EQ(WriteOrthoImageFile("c:\\data\\new\\o.raw", *raster), "");
  const std::string bytes = test::TempRoot::Read(common::MapPath("c:\\data\\new\\o.raw"));
  ASSERT_EQ(bytes.size(), 18u);
  EXPECT_EQ(bytes[6], 11);
  EXPECT_EQ(bytes[11], 22);
  EXPECT_NE(WriteOrthoImageFile("c:\\..\\..\\o.raw", *raster), "");
}

}  // namespace
}  // namespace quorv::products
