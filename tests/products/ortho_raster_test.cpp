/*
 * Pins down the size rule, the pixel layout and the file writing of an orthoimage. An area first
 * becomes a count of columns and rows or a refusal with its text. A raster allocated to such a
 * size is filled pixel by pixel and written through a program path, which common::MapPath turns
 * into the real file under the test's own temporary root. The writer answers with an empty string
 * on success and a message otherwise, so the tests compare strings.
 */
#include "products/ortho_raster.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iterator>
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
           // The extent over the pixel size is rounded and one is added: 10.0 / 3.0 gives 3 + 1 =
           // 4 columns, 10.5 / 3.0 = 3.5 gives 4 + 1 = 5 rows.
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
  // The limit lies between neighbours: an extent of 32766 at 1 m makes 32767 columns and passes
  // above, while 32767 would make 32768 and is refused. An infinite extent gets the extent's own
  // text, not the width's.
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
  // With 3 columns of 3 bytes, pixel (2, 0) starts at (0 * 3 + 2) * 3 = 6, and byte 2 of pixel (0,
  // 1) is at (1 * 3 + 0) * 3 + 2 = 11.
  EXPECT_EQ(bytes[6], 11);
  EXPECT_EQ(bytes[11], 22);
  EXPECT_NE(WriteOrthoImageFile("c:\\..\\..\\o.raw", *raster), "");
}

// An orthoimage the user keeps: a rewrite that fails part-way (here at a file-size limit, as on
// a full disk) leaves the old product whole; a FIFO typed as the product's name is refused at
// once with a message (the write never waits for a reader).
TEST(OrthoRaster, AProductIsKeptWholeOrRefusedAtOnce) {
  test::TempRoot root;
  common::OrRefusal<OrthoRaster> raster = OrthoRaster::Allocate({100, 50}, 3);
  ASSERT_TRUE(raster);
  const std::string old_product(1000, 'o');
  const std::filesystem::path kept = root.Write("c/data/kept.raw", old_product);
  std::string problem;
  {
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error that the writer can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit;
    // The raster needs 100 * 50 * 3 = 15000 bytes, so the write breaks off part-way. Lowering the
    // soft limit alone lets the old one be put back.
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    problem = WriteOrthoImageFile("c:\\data\\kept.raw", *raster);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(problem.rfind("Cannot write " + kept.string() + ": ", 0), 0u) << problem;
  EXPECT_EQ(test::TempRoot::Read(kept), old_product);
  // One entry means that the failed write left no partial file beside the product.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept.parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  const std::filesystem::path pipe = root.Path() / "c" / "data" / "pipe.raw";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteOrthoImageFile("c:\\data\\pipe.raw", *raster),
            "Cannot write " + pipe.string() + ": it is not a regular file");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The name must still be the pipe, not a regular file put in its place.
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

}  // namespace
}  // namespace quorv::products
