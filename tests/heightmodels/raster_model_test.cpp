/*
 * Writes small header and grid files under a temporary root, loads them and checks the heights
 * that come back. ReadRasterModel turns a header and the grid file it names into a model, and
 * InstallRasterDem or InstallRasterChm puts that model into one of the two slots of
 * RasterHeightModels, where the lookups find it. Reading finishes before installing starts, so a
 * failed read cannot disturb a slot. Further tests cover the header reader, the row reader on a
 * grid of about 2 GiB and the parsing of a height offset.
 */
#include "heightmodels/raster_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/errors.h"
#include "support/fifo_trap.h"
#include "support/raster_files.h"
#include "support/temp_root.h"

namespace quorv::heightmodels {
namespace {

using test::GridBytes;

// Header text with one item per line, as the program's writers lay it out.
std::string HeaderText(const std::string& ncols, const std::string& nrows, const std::string& x0,
                       const std::string& y0, const std::string& cell, const std::string& nodata,
                       const std::string& path) {
  // The header is read by position, so this order matters: the counts first, then origin, cell
  // size and no-data value, with the path as item 7. With one item per line, the item number is
  // also the line number.
  return ncols + "\n" + nrows + "\n" + x0 + "\n" + y0 + "\n" + cell + "\n" + nodata + "\n" + path + "\n";
}

// A 3 x 2 grid: row 0 (the southern band) holds 11, 12, 13 west to east, row 1 holds 21, 22, 23.
// Cell (1, 1) is 0 and cell (2, 0) holds the header's no-data value.
const std::vector<float> kSmallGrid = {11.0f, 12.0f, -9999.0f,  // row 0
                                       21.0f, 0.0f,  23.0f};    // row 1

// GoogleTest builds a new fixture for each test, so each one starts with its own root and two
// empty slots.
class RasterModelTest : public ::testing::Test {
 protected:
  // Writes `grid` as c:\data\<name>.raw and a header naming it, with the given geometry.
  std::filesystem::path WriteModel(const std::string& name, const std::vector<float>& grid,
                                   const std::string& ncols, const std::string& nrows, const std::string& x0,
                                   const std::string& y0, const std::string& cell) {
    // The grid goes to c/data below the root, while the header names it as c:\data\..., so every
    // load also passes through the path mapping. The returned path is the header's, ready for
    // ReadRasterModel.
    root_.Write("c/data/" + name + ".raw", GridBytes(grid));
    return root_.Write("c/data/" + name + ".hdr",
                       HeaderText(ncols, nrows, x0, y0, cell, "-9999", "c:\\data\\" + name + ".raw"));
  }
  // Tests that need two models at once must pass different names, because a second call with the
  // same name overwrites both files.
  std::filesystem::path WriteSmall(const std::string& name, const std::string& x0 = "0",
                                   const std::string& y0 = "0", const std::string& cell = "1") {
    // The counts must match the six cells of kSmallGrid, which are stored row by row: cell
    // (column, row) is entry row * 3 + column, so cell (2, 1) is entry 5, the 23.
    return WriteModel(name, kSmallGrid, "3", "2", x0, y0, cell);
  }

  test::TempRoot root_;
  RasterHeightModels models_;
};

// An empty DEM slot answers -99 and an empty CHM slot 0, whatever the point. For the DEM this
// differs from the 0 given outside a loaded grid.
TEST_F(RasterModelTest, NothingLoadedGivesTheSentinels) {
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.5, -0.5}, {6671500.0, 368000.0}, {-1e300, 1e300}}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(GetRasterDemZ(models_, x, y), -99.0);
    EXPECT_EQ(GetRasterChmZ(models_, x, y), 0.0);
  }
}

// Cell edges with X0 = 0, Y0 = 0 and a cell of 1 m: columns are centred on whole X and take an
// exact half to the even column; row r spans r - 1 < Y <= r.
TEST_F(RasterModelTest, LookupFollowsTheCellEdges) {
  // Both slots get the same cells, so one expected value per case serves both lookups.
  InstallRasterDem(models_, ReadRasterModel(WriteSmall("dem"), 0.0f));
  InstallRasterChm(models_, ReadRasterModel(WriteSmall("chm"), 0.0f));
  // If the flag were not set, the DEM lookup would answer -99 for every case below and hide the
  // real cause.
  ASSERT_TRUE(models_.RasterDemLoaded);

  struct Case {
    double x, y, expected;
    const char* what;
  };
  // Rounding halves to even gives an even column both its edges and an odd column neither: -0.5
  // and 0.5 go to column 0, 1.5 and 2.5 to column 2. Rows round upward instead: -0.999 gives row
  // 0, 0.001 gives row 1, and -1.0 gives row -1, which is outside.
  const Case cases[] = {
      {0.0, -0.5, 11.0, "centre of column 0, row 0"},
      {0.5, 0.0, 11.0, "X half-way between columns 0 and 1 goes to 0; Y on the northern edge of row 0"},
      {1.5, -0.999, -9999.0, "X half-way between 1 and 2 goes to 2; the no-data value comes back as it is"},
      {2.5, -0.5, -9999.0, "X half-way between 2 and 3 goes to 2"},
      {-0.5, -0.5, 11.0, "X half-way between -1 and 0 goes to 0"},
      {0.49, 0.001, 21.0, "just north of row 0's northern edge is row 1"},
      {1.0, 1.0, 0.0, "a cell holding 0 (on the northern edge of row 1)"},
      {2.4, 0.5, 23.0, "east column, north row"},
      {-0.6, -0.5, 0.0, "west of column 0"},
      {2.6, -0.5, 0.0, "east of column 2"},
      {0.0, -1.0, 0.0, "the southern edge of row 0 belongs to the row south of it"},
      {0.0, 1.001, 0.0, "north of row 1"},
      {std::nan(""), 0.0, 0.0, "X not a number"},
      {0.0, std::numeric_limits<double>::infinity(), 0.0, "Y infinite"},
      {1e300, -1e300, 0.0, "far beyond any whole-number range"},
  };
  // The last three cases hold values that no integer type can take. Converting them would be
  // undefined in C++, so they must be found to lie outside while still floating point.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GetRasterDemZ(models_, c.x, c.y), c.expected);
    EXPECT_EQ(GetRasterChmZ(models_, c.x, c.y), c.expected);
  }
}

// A grid away from the origin with 2 m cells: column c is centred on 1000 + 2c, row r spans
// 4998 + 2r < Y <= 5000 + 2r.
TEST_F(RasterModelTest, LookupScalesByCellSizeAndOrigin) {
  InstallRasterDem(models_, ReadRasterModel(WriteSmall("dem", "1000", "5000", "2"), 0.0f));
  struct Case {
    double x, y, expected;
  };
  // Worked in cells: X 1001 is (1001 - 1000) / 2 = 0.5 and goes to column 0, 1001.01 is 0.505 and
  // goes to column 1, and 1003 is 1.5 and goes to column 2. Y 4998.5 is -0.75 and rounds up to row
  // 0, whereas 4998 is exactly -1 and falls outside.
  const Case cases[] = {
      {1000.0, 5000.0, 11.0}, {1001.0, 4998.5, 11.0}, {1001.01, 4999.0, 12.0},
      {1003.0, 5001.0, 23.0}, {1004.9, 5002.0, 23.0}, {999.0, 5000.0, 11.0},
      {998.99, 5000.0, 0.0},  {1000.0, 4998.0, 0.0},  {1000.0, 5004.01, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(GetRasterDemZ(models_, c.x, c.y), c.expected);
  }
}

// The numbers are chosen to be exact in binary (368000.5, 0.5), so plain equality is enough.
TEST_F(RasterModelTest, HeaderFieldsAreKeptAsRead) {
  InstallRasterDem(models_, ReadRasterModel(WriteSmall("dem", "368000.5", "6671500", "0.5"), 0.0f));
  const RasterHeaderRecord& h = models_.RasterDemHeader;
  EXPECT_EQ(h.Ncols, 3.0);
  EXPECT_EQ(h.Nrows, 2.0);
  EXPECT_EQ(h.X0, 368000.5);
  EXPECT_EQ(h.Y0, 6671500.0);
  EXPECT_EQ(h.CellSize, 0.5);
  EXPECT_EQ(h.NoData, -9999.0);
  // The path stays as the header spells it, not as the mapped file below the root.
  EXPECT_EQ(h.RawPath, "c:\\data\\dem.raw");
  EXPECT_EQ(models_.RasterDemGrid.Columns(), 3);
  EXPECT_EQ(models_.RasterDemGrid.Rows(), 2);
}

// Cells are singles: a value comes back widened from single precision, and the DEM's height
// offset is added in single precision (11 + 0.1 rounds to the single nearest 11.1).
TEST_F(RasterModelTest, HeightOffsetRaisesEveryCellInSinglePrecision) {
  InstallRasterDem(
      models_,
      ReadRasterModel(WriteModel("dem", {0.1f, 11.0f, -9999.0f, 0.0f}, "2", "2", "0", "0", "1"), 1.5f));
  // The sum is formed in float and widened afterwards. Adding in double would give a slightly
  // different number and fail here.
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 0.0), static_cast<double>(0.1f + 1.5f));
  EXPECT_EQ(GetRasterDemZ(models_, 1.0, 0.0), 12.5);
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 1.0), -9997.5);  // no-data cells are raised like any other
  EXPECT_EQ(GetRasterDemZ(models_, 1.0, 1.0), 1.5);
  EXPECT_EQ(GetRasterDemZ(models_, 5.0, 5.0), 0.0);  // outside stays 0, not 1.5

  InstallRasterDem(models_,
                   ReadRasterModel(WriteModel("dem2", {0.1f, 11.0f}, "2", "1", "0", "0", "1"), 0.1f));
  // Doubling a float is exact, so 0.1f + 0.1f is precisely 0.2f.
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 0.0), static_cast<double>(0.2f));
  EXPECT_EQ(GetRasterDemZ(models_, 1.0, 0.0), static_cast<double>(11.1f));
  // The float nearest 11.1 widens to about 11.10000038, so it must differ from the double 11.1.
  // Equality would mean that the cells were kept or raised in double.
  EXPECT_NE(GetRasterDemZ(models_, 1.0, 0.0), 11.1);
}

// The height where the model has one: nothing before a load, outside the grid or on a no-data
// cell (found also when the offset raised it), while a real 0 is a height.
TEST_F(RasterModelTest, DemHeightIsMissingWhereTheModelHasNone) {
  // An empty slot gives no value here, where GetRasterDemZ would give -99.
  EXPECT_EQ(RasterDemHeight(models_, 0.0, 0.0), std::nullopt);
  InstallRasterDem(
      models_,
      ReadRasterModel(WriteModel("dem", {0.1f, 11.0f, -9999.0f, 0.0f}, "2", "2", "0", "0", "1"), 1.5f));
  struct Case {
    double x, y;
    std::optional<double> expected;
  };
  // The no-data cell now holds -9999 + 1.5 = -9997.5, so a bare comparison with -9999 would let it
  // through as a height.
  for (const Case& c :
       {Case{0.0, 0.0, static_cast<double>(0.1f + 1.5f)}, Case{1.0, 0.0, 12.5}, Case{0.0, 1.0, std::nullopt},
        Case{1.0, 1.0, 1.5}, Case{5.0, 5.0, std::nullopt}, Case{-1.0, 0.0, std::nullopt}}) {
    // The sum gives each case its own label: 0, 1, 10, 11, 55 and -1.
    SCOPED_TRACE(c.x + 10 * c.y);
    EXPECT_EQ(RasterDemHeight(models_, c.x, c.y), c.expected);
  }
  // The header's no-data value is -9999 here, so the 0 in the cell is a height. GetRasterDemZ
  // would answer 0 both for it and for a point outside.
  InstallRasterDem(models_, ReadRasterModel(WriteModel("flat", {0.0f}, "1", "1", "0", "0", "1"), 0.0f));
  EXPECT_EQ(RasterDemHeight(models_, 0.0, 0.0), 0.0);
}

// A zero cell size is no load error. At the origin the division would be 0 / 0, which is not a
// number, and the lookup has to treat that as outside.
TEST_F(RasterModelTest, ZeroCellSizeLoadsButFindsNoCell) {
  InstallRasterDem(models_, ReadRasterModel(WriteSmall("dem", "0", "0", "0"), 0.0f));
  InstallRasterChm(models_, ReadRasterModel(WriteSmall("chm", "0", "0", "0"), 0.0f));
  EXPECT_TRUE(models_.RasterDemLoaded);
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 0.0), 0.0);
  EXPECT_EQ(GetRasterChmZ(models_, 0.0, 0.0), 0.0);
}

TEST_F(RasterModelTest, SlotsAreIndependent) {
  EXPECT_FALSE(models_.RasterChmLoaded);
  InstallRasterChm(models_, ReadRasterModel(WriteSmall("chm"), 0.0f));
  EXPECT_FALSE(models_.RasterDemLoaded);
  EXPECT_TRUE(models_.RasterChmLoaded);
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 0.0), -99.0);
  EXPECT_EQ(GetRasterChmZ(models_, 0.0, 0.0), 11.0);

  InstallRasterDem(models_, ReadRasterModel(WriteModel("dem", {7.0f}, "1", "1", "0", "0", "1"), 0.0f));
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 0.0), 7.0);
  EXPECT_EQ(GetRasterChmZ(models_, 0.0, 0.0), 11.0);
}

TEST_F(RasterModelTest, ANewLoadReplacesTheSlot) {
  InstallRasterDem(models_, ReadRasterModel(WriteSmall("a"), 0.0f));
  // The new grid is one 10 m cell, with column 0 from X 95 to 105 and row 0 over 90 < Y <= 100.
  // The origin is now column -10, so an 11 there would be a leftover of the first model.
  InstallRasterDem(models_, ReadRasterModel(WriteModel("b", {5.0f}, "1", "1", "100", "100", "10"), 0.0f));
  EXPECT_EQ(models_.RasterDemHeader.X0, 100.0);
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 0.0), 0.0);  // now outside
  EXPECT_EQ(GetRasterDemZ(models_, 100.0, 95.0), 5.0);
}

// Header layouts the reader accepts besides one item per line.
TEST_F(RasterModelTest, HeaderLayouts) {
  // Two cells in one row fit the 2 by 1 header that every layout below declares.
  const std::string grid_bytes = GridBytes({1.0f, 2.0f});
  root_.Write("c/data/Grids/Dem One.raw", grid_bytes);
  root_.Write("c/data/a,b.raw", grid_bytes);
  root_.Write("c/data/plain.raw", grid_bytes);
  const std::string long_name = "c/data/" + std::string(90, 'x') + ".raw";
  root_.Write(long_name, grid_bytes);

  struct Case {
    const char* what;
    std::string text;
  };
  // A comma ends an item just as a line end does, so a path holding a comma needs quotes. Without
  // them it would stop at c:\data\a.
  const Case cases[] = {
      {"comma separated on one line", "2,1,0,0,1,-9999,c:\\data\\plain.raw"},
      {"CR LF line ends", "2\r\n1\r\n0\r\n0\r\n1\r\n-9999\r\nc:\\data\\plain.raw\r\n"},
      {"blanks in front of items", "  2\n\t1\n 0\n 0\n 1\n -9999\n   c:\\data\\plain.raw\n"},
      {"quoted path holding a comma", "2\n1\n0\n0\n1\n-9999\n\"c:\\data\\a,b.raw\"\n"},
      {"letter case of the path differs from the files",
       "2\n1\n0\n0\n1\n-9999\nC:\\DATA\\grids\\dem one.RAW\n"},
      {"relative path lies in the data folder", "2\n1\n0\n0\n1\n-9999\nplain.raw\n"},
      {"whatever follows the path is ignored", "2\n1\n0\n0\n1\n-9999\nc:\\data\\plain.raw\n17\nnot read\n"},
      {"trailing blanks of a padded path", "2\n1\n0\n0\n1\n-9999\n\"c:\\data\\plain.raw     \"\n"},
      {"a path of more than 80 characters is used whole",
       "2\n1\n0\n0\n1\n-9999\nc:\\data\\" + std::string(90, 'x') + ".raw\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh set per case keeps the heights of an earlier layout from passing for this one's.
    RasterHeightModels models;
    ASSERT_NO_THROW(
        InstallRasterDem(models, ReadRasterModel(root_.Write("c/data/layout.hdr", c.text), 0.0f)));
    EXPECT_EQ(GetRasterDemZ(models, 0.0, 0.0), 1.0);
    EXPECT_EQ(GetRasterDemZ(models, 1.0, 0.0), 2.0);
  }
}

TEST_F(RasterModelTest, ALongerGridFileIsReadUpToTheGrid) {
  // A 2 by 2 grid uses the first four values. Cell (1, 1) is the fourth, and the fifth must not
  // turn up as a further column.
  root_.Write("c/data/long.raw", GridBytes({1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
  InstallRasterDem(models_, ReadRasterModel(root_.Write("c/data/long.hdr",
                                                        HeaderText("2", "2", "0", "0", "1", "0", "long.raw")),
                                            0.0f));
  EXPECT_EQ(GetRasterDemZ(models_, 1.0, 1.0), 4.0);
  EXPECT_EQ(GetRasterDemZ(models_, 2.0, 1.0), 0.0);
}

// Every failing load throws InputError naming the file at fault and leaves both slots exactly as
// they were: the DEM loaded before still answers with its own cells, header and flag.
TEST_F(RasterModelTest, FailedLoadsLeaveTheSlotsAsTheyWere) {
  const std::filesystem::path good_dem = WriteSmall("good");
  root_.Write("c/data/short.raw", GridBytes({1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));  // 5 of 6 cells
  root_.Write("c/data/six.raw", GridBytes({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}));
  std::filesystem::create_directories(root_.Path() / "c/data/folder.raw");
  // Opening a FIFO for reading normally waits for a writer, so the load has to reject it by its
  // file type. The trap notes whether anyone opened it.
  const test::FifoTrap fifo(root_.Path() / "c/data/fifo.raw");

  // Origin, cell size and no-data value are valid here, so only the counts or the path can make
  // the load fail.
  const auto header = [](const std::string& ncols, const std::string& nrows, const std::string& path) {
    return HeaderText(ncols, nrows, "0", "0", "1", "-9999", path);
  };
  // Tells which of the two files the error must name.
  enum class Blame { Header, Grid };
  struct Case {
    const char* what;
    std::string text;  // empty: the header file itself is missing
    Blame blame;
  };
  // 32767 is the largest count the header check lets through. A grid of 32767 by 32767 therefore
  // passes the header and fails on the grid file, which has 24 bytes where 4,294,705,156 are
  // needed.
  const Case cases[] = {
      {"grid file one cell short", header("3", "2", "short.raw"), Blame::Grid},
      {"huge declared size over a tiny file", header("32767", "32767", "six.raw"), Blame::Grid},
      {"grid file missing", header("3", "2", "missing.raw"), Blame::Grid},
      {"grid path is a folder", header("3", "2", "folder.raw"), Blame::Grid},
      {"grid path is a FIFO", header("3", "2", "fifo.raw"), Blame::Grid},
      {"column count not whole", header("2.5", "2", "six.raw"), Blame::Header},
      {"row count not whole", header("3", "1.999", "six.raw"), Blame::Header},
      {"no columns", header("0", "2", "six.raw"), Blame::Header},
      {"negative rows", header("3", "-2", "six.raw"), Blame::Header},
      {"more columns than a grid may have", header("32768", "1", "six.raw"), Blame::Header},
      {"absurd row count", header("3", "1E+300", "six.raw"), Blame::Header},
      {"bad number", "3\n2\n0\n0\n1x\n-9999\nsix.raw\n", Blame::Header},
      {"empty number item", "3\n2\n,0\n0\n1\n-9999\nsix.raw\n", Blame::Header},
      {"path item missing", "3\n2\n0\n0\n1\n-9999\n", Blame::Header},
      {"header empty", " \n", Blame::Header},
      {"empty path", header("3", "2", "\"\""), Blame::Header},
      {"path leaving the data root", header("3", "2", "c:\\..\\..\\six.raw"), Blame::Header},
      {"header file missing", "", Blame::Header},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RasterHeightModels models;
    InstallRasterDem(models, ReadRasterModel(good_dem, 0.0f));
    InstallRasterChm(models, ReadRasterModel(good_dem, 0.0f));

    const std::filesystem::path bad =
        c.text.empty() ? root_.Path() / "c/data/none.hdr" : root_.Write("c/data/bad.hdr", c.text);
    // ReadRasterModel runs as the argument of InstallRasterDem, so when it throws, the install is
    // never entered and the slot stays untouched.
    try {
      InstallRasterDem(models, ReadRasterModel(bad, 2.0f));
      ADD_FAILURE() << "the DEM load did not fail";
    } catch (const common::InputError& error) {
      const std::string file = error.file();
      // The header names end in .hdr and the grid names in .raw, so a part of the name is enough
      // to tell which file was blamed.
      if (c.blame == Blame::Header) {
        EXPECT_NE(file.find(bad.filename().string()), std::string::npos) << error.what();
      } else {
        EXPECT_NE(file.find(".raw"), std::string::npos) << error.what();
      }
      EXPECT_FALSE(error.message().empty());
    }
    EXPECT_THROW(InstallRasterChm(models, ReadRasterModel(bad, 0.0f)), common::InputError);

    EXPECT_TRUE(models.RasterDemLoaded);
    EXPECT_EQ(models.RasterDemHeader.Ncols, 3.0);
    EXPECT_EQ(models.RasterDemHeader.RawPath, "c:\\data\\good.raw");
    // The failed load asked for an offset of 2. Had it touched the old cells, this would read 25.
    EXPECT_EQ(GetRasterDemZ(models, 2.0, 1.0), 23.0);
    EXPECT_EQ(GetRasterChmZ(models, 0.0, 0.0), 11.0);
  }
  EXPECT_FALSE(fifo.ReaderSeen());
}

TEST_F(RasterModelTest, AFailedFirstLoadLeavesNoDem) {
  const auto bad = root_.Write("c/data/bad.hdr", HeaderText("3", "2", "0", "0", "1", "0", "missing.raw"));
  EXPECT_THROW(InstallRasterDem(models_, ReadRasterModel(bad, 0.0f)), common::InputError);
  EXPECT_THROW(InstallRasterChm(models_, ReadRasterModel(bad, 0.0f)), common::InputError);
  // The flag must stay false, or lookups would answer 0, as for a point outside a grid, instead of
  // the -99 of an empty slot.
  EXPECT_FALSE(models_.RasterDemLoaded);
  EXPECT_FALSE(models_.RasterChmLoaded);
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 0.0), -99.0);
  EXPECT_TRUE(models_.RasterDemGrid.Empty());
}

TEST_F(RasterModelTest, HeaderErrorsNameTheItemAndLine) {
  struct Case {
    const char* name;
    std::string header;
    int line;
    const char* item;
  };
  // The NUL case passes its length of 25, because a string built from the bare literal would end
  // at the NUL and never reach the reader whole.
  const std::vector<Case> cases = {
      {"rows not whole", "3\n2.5\n0\n0\n1\n0\nx.raw\n", 2, "Nrows"},
      {"NUL in the grid path", std::string("3\n2\n0\n0\n1\n0\n\"..\0.\\x.raw\"\n", 25), 7,
       "item 7 (RawPath)"},
      {"tab in the grid path", "3\n2\n0\n0\n1\n0\nx\t.raw\n", 7, "item 7 (RawPath)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto file = root_.Write("c/data/bad.hdr", test.header);
    try {
      // Only the header is read. No x.raw exists, so these errors must come from the items
      // themselves, before any grid file is looked for.
      ReadRasterHeader(file);
      ADD_FAILURE() << "no error";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.file(), file.string());
      EXPECT_EQ(error.line(), test.line);
      EXPECT_NE(error.message().find(test.item), std::string::npos) << error.what();
    }
  }
}

// A grid whose last rows start beyond 2 GiB into the grid file (32-bit file positions would not
// reach them): 32767 columns by 16386 rows, about 2 GiB. The file is sparse: only the cells
// written hold data. Its rows are read as RasterGrid::Read reads them, but only the last two: the
// test holds two rows, not the 2 GiB grid.
TEST_F(RasterModelTest, RowsBeyondTwoGibibytesAreRead) {
  constexpr std::int64_t kColumns = 32767;
  constexpr std::int64_t kRows = 16386;
  // The last row starts at byte 16385 * 32767 * 4 = 2,147,549,180, above the 32-bit limit of
  // 2,147,483,647. The 64-bit constants keep the product from overflowing.
  static_assert((kRows - 1) * kColumns * 4 > std::numeric_limits<std::int32_t>::max());
  const std::filesystem::path grid = root_.Path() / "c/data/big.raw";
  std::filesystem::create_directories(grid.parent_path());
  { std::ofstream(grid, std::ios::binary); }
  std::error_code ec;
  // resize_file needs an existing file, hence the empty one made first. The added part reads as
  // zeros, which the checks on unwritten cells rely on.
  std::filesystem::resize_file(grid, static_cast<std::uintmax_t>(kColumns * kRows * 4), ec);
  if (ec) GTEST_SKIP() << "no room for a sparse 2 GiB file: " << ec.message();

  const auto put = [&grid](std::int64_t column, std::int64_t row, float value) {
    // Opening with in and out together keeps the contents. With out alone the file would be cut to
    // nothing on each call.
    std::fstream out(grid, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>((row * kColumns + column) * 4));
    const std::string bytes = GridBytes({value});
    out.write(bytes.data(), 4);
    ASSERT_TRUE(out.good());
  };
  put(0, kRows - 1, 123.25f);            // the first cell past 2 GiB
  put(kColumns - 1, kRows - 1, 456.5f);  // the very last cell
  put(kColumns - 2, kRows - 1, 7.0f);
  put(kColumns - 1, kRows - 2, 8.0f);  // the last cell before 2 GiB

  RasterGridFile big(grid, kColumns, kRows);
  const auto last = static_cast<std::size_t>(kColumns - 1);
  // The -1 fill shows up any cell that ReadRow fails to set, since unwritten cells must come back
  // as 0 plus the offset.
  std::vector<float> row(last + 1, -1.0f);
  big.ReadRow(kRows - 1, row, 0.5f);
  EXPECT_EQ(row[0], 123.75f);
  EXPECT_EQ(row[1], 0.5f);
  EXPECT_EQ(row[last - 1], 7.5f);
  EXPECT_EQ(row[last], 457.0f);
  // Going back to an earlier row shows that each read finds its own position and does not carry on
  // from the last one.
  big.ReadRow(kRows - 2, row, 0.0f);
  EXPECT_EQ(row[0], 0.0f);
  EXPECT_EQ(row[last - 1], 0.0f);
  EXPECT_EQ(row[last], 8.0f);
  // Rows count from 0, so kRows is the first one past the end.
  EXPECT_THROW(big.ReadRow(kRows, row, 0.0f), std::out_of_range);
}

// The cells are read at load time: rewriting or truncating the grid file afterwards (a raster
// command writing its output over the model in use) changes nothing and never faults.
TEST_F(RasterModelTest, TheLoadedModelNoLongerDependsOnItsFile) {
  InstallRasterDem(models_, ReadRasterModel(WriteSmall("dem"), 0.0f));
  const std::filesystem::path grid = root_.Path() / "c/data/dem.raw";
  // The new content has the same size, so only the values could betray a model that still reads
  // its file.
  root_.Write("c/data/dem.raw", GridBytes({99.0f, 99.0f, 99.0f, 99.0f, 99.0f, 99.0f}));
  EXPECT_EQ(GetRasterDemZ(models_, 0.0, 0.0), 11.0);
  // Each check asks for a different cell, so the whole grid must be in memory and not just cells
  // looked up earlier.
  std::filesystem::resize_file(grid, 0);
  EXPECT_EQ(GetRasterDemZ(models_, 2.0, 1.0), 23.0);
  std::filesystem::remove(grid);
  EXPECT_EQ(GetRasterDemZ(models_, 1.0, 0.0), 12.0);
}

TEST(ParseHeightOffsetTest, Answers) {
  struct Case {
    const char* answer;
    std::optional<float> expected;
  };
  // No value means that the answer was refused, which is different from an offset of 0. The whole
  // text must be one number with a decimal point, apart from blanks around it. 3.402824E+38 lies
  // above the largest float, about 3.4028235e38, and plain conversion would overflow, yet it is
  // taken as that largest value.
  const Case cases[] = {
      {"0.00", 0.0f},
      {"1.5", 1.5f},
      {" -2.25 ", -2.25f},
      {"0.1", 0.1f},
      {"1e2", 100.0f},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {"1.5 m", std::nullopt},
      {"1e39", std::nullopt},
      {"-1e39", std::nullopt},
      // The largest single value in its own general form, and just beyond that.
      {"3.402824E+38", std::numeric_limits<float>::max()},
      {"-3.402824E+38", -std::numeric_limits<float>::max()},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"3.402825E+38", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(ParseHeightOffset(c.answer), c.expected);
  }
}

}  // namespace
}  // namespace quorv::heightmodels
