// The raster writer, checked by reading its files back with the raster model reader.
#include "heightmodels/raster_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "support/temp_root.h"

namespace quorv::heightmodels {
namespace {

TEST(RasterWriterTest, WritesTheSouthRowFirstAndAHeaderTheReaderTakes) {
  test::TempRoot root;
  // The folder is made beforehand because the writer reports a missing folder as a failure, as the
  // next test shows.
  std::filesystem::create_directories(root.Path() / "c" / "temp" / "tins");
  // Cell (c, r) holds 10 r + c; row 0 is the southern row.
  const std::vector<float> cells = {0.5F, 1.5F, 2.5F, 10.5F, 11.5F, 12.5F};
  // In order: 3 columns, 2 rows, X0, Y0 and the cell size, then the six cells, southern row first.
  const RasterToWrite raster{3, 2, 2516880.5, 6858340.5, 1.0, cells};
  struct Case {
    RasterHeaderForm form;
    std::string no_data_line, path_line;
    double no_data;
  };
  // The two forms differ in the no-data value and in the quotes around the path. The reader must
  // take both.
  const Case cases[] = {
      {RasterHeaderForm::kFromTin, "-99", "c:\\temp\\tins\\Varno_RasterDEM.raw", -99.0},
      {RasterHeaderForm::kFromLaser, "-9999", "\"c:\\temp\\tins\\Varno_RasterDEM.raw\"", -9999.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no_data_line);
    const auto grid_file = common::MapPath("c:\\temp\\tins\\Varno_RasterDEM.raw");
    const auto header_file = common::MapPath("c:\\temp\\tins\\Varno_RasterDEM.hdr");
    // An older, longer grid file is replaced whole.
    root.Write("c/temp/tins/Varno_RasterDEM.raw", std::string(100, 'x'));
    // An empty string means success; otherwise the text is the problem.
    EXPECT_EQ(WriteRasterModel(grid_file, header_file, raster, "c:\\temp\\tins\\Varno_RasterDEM.raw", c.form),
              "");
    EXPECT_EQ(test::TempRoot::Read(header_file),
              "3\r\n2\r\n2516880.5\r\n6858340.5\r\n1\r\n" + c.no_data_line + "\r\n" + c.path_line + "\r\n");
    // Six cells of 4 bytes each. Anything left of the older 100 bytes would make the file longer.
    EXPECT_EQ(std::filesystem::file_size(grid_file), 24u);

    const RasterModel model = ReadRasterModel(header_file, 0.0F);
    EXPECT_EQ(model.header.NoData, c.no_data);
    for (int r = 0; r < 2; ++r) {
      for (int col = 0; col < 3; ++col) {
        // For example, cell (2, 1) is 10 + 2 + 0.5 = 12.5, the last value written.
        EXPECT_EQ(model.grid.Cell(col, r), 10.0F * static_cast<float>(r) + static_cast<float>(col) + 0.5F);
        // The cell centred on X0 + c in the band north of Y0 + (r - 1).
        EXPECT_EQ(RasterCellAt(model.header, model.grid, 2516880.5 + col, 6858340.5 + r - 0.5),
                  model.grid.Cell(col, r));
      }
    }
  }
}

TEST(RasterWriterTest, ReportsCellsThatDoNotFitAndFilesThatCannotBeWritten) {
  test::TempRoot root;
  const std::vector<float> cells(5, 1.0F);
  // Five cells cannot fill 3 x 2, and this is found before either file is created.
  EXPECT_EQ(WriteRasterModel(root.Path() / "a.raw", root.Path() / "a.hdr", {3, 2, 0, 0, 1, cells}, "a.raw",
                             RasterHeaderForm::kFromTin),
            "the grid has 5 cells, not 3 x 2");
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "a.raw"));
  // Here 5 x 1 matches the cells, so the missing folder is what makes the write fail.
  const std::string problem = WriteRasterModel(root.Path() / "missing" / "a.raw", root.Path() / "a.hdr",
                                               {5, 1, 0, 0, 1, cells}, "a.raw", RasterHeaderForm::kFromTin);
  EXPECT_THAT(problem, ::testing::StartsWith("Cannot write " + (root.Path() / "missing" / "a.raw").string()));
  // The header's own folder exists, so its absence shows that no header is left behind naming a
  // grid that was never written.
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "a.hdr"));
}

}  // namespace
}  // namespace quorv::heightmodels
