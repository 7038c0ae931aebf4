// End to end on the small sample scene: its TIN models load through the main window's dialogs
// and answer the queries with the truth, the residual file holds the truth within the TIN's
// bound, and the rasters made from the TINs load back as raster DEMs that match the terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "heightmodels/tin_rasters.h"
#include "scene/scene.h"
#include "scene/world.h"

namespace quorv::shell {
namespace {

// Anchors the match at position 0, so the prefix must open the text and not merely occur in it.
// The parse stops at the first character that can't belong to the number; when nothing parses, the
// value stays NaN, which fails every EXPECT_NEAR it is passed to.
double NumberAfter(const std::string& text, std::string_view prefix) {
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  double value = std::nan("");
  const char* begin = text.data() + prefix.size();
  std::from_chars(begin, text.data() + text.size(), value);
  return value;
}

// Splits at CR LF without adding an empty entry for a final one: "a\r\nb\r\n" gives two lines, and
// so does "a\r\nb". An empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    // Needed to end the loop on an unterminated last line: npos + 2 wraps round to 1, and the scan
    // would start again near the beginning.
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

class SceneTinEndToEndTest : public test::SceneFixture {
 protected:
  void SetUp() override {
    test::SceneFixture::SetUp();
    truth_ = MakeSmallScene();
  }

  // Both paths are queued before the trigger, nodes first, because the file dialogs are answered
  // from this queue while the action runs.
  void LoadTin(const char* item, const std::filesystem::path& nodes, const std::filesystem::path& triangles) {
    ui->files.push_back(nodes);
    ui->files.push_back(triangles);
    form().MenuAction(item)->trigger();
  }
  // A failed ASSERT_EQ returns from this helper only; the calling test carries on with its next
  // statement.
  void LoadRasterDem(const std::filesystem::path& header) {
    LoadDemFromMenu(header);
    ASSERT_EQ(Status(), " DEM read succesfully");
  }
  // The terrain's largest change from (x, y) to points of the raster cell that answers for it:
  // up to half a metre east or west and up to one metre north.
  double ChangeAcrossACell(double x, double y) const {
    // The maximum over nine samples, one of them the point itself, so the result is never
    // negative. It is added to the tolerance of the raster tests: level ground adds nothing, a
    // slope adds its rise within the cell.
    double change = 0.0;
    for (const double dx : {-0.5, 0.0, 0.5}) {
      for (const double dy : {0.0, 0.5, 1.0}) {
        change = std::max(change, std::fabs(terrain_.Height(x + dx, y + dy) - terrain_.Height(x, y)));
      }
    }
    return change;
  }
  // Hides the fixture's function of the same name for the tests of this class.
  void SetSolution(double x, double y, double z) {
    session().solution.SolutionXYZ = {x, y, z};
    session().solution.SolutionValid = true;
  }

  scene::SceneTruth truth_;
  scene::Terrain terrain_{1, scene::kSceneCentreX, scene::kSceneCentreY};
};

TEST_F(SceneTinEndToEndTest, QueriesAtMarkersAndTreeTopsGiveTheTruth) {
  LoadTin("Add_Tin", truth_.dem_tin_nodes, truth_.dem_tin_triangles);
  ASSERT_EQ(Status(), " TIN - DTM read succesfully");
  LoadTin("Add_Tin_CHM", truth_.chm_tin_nodes, truth_.chm_tin_triangles);
  ASSERT_EQ(Status(), " TIN - CHM read succesfully");
  EXPECT_TRUE(ui->messages.empty());
  const double bound = truth_.tin_dem_bound;
  ASSERT_GT(bound, 0.0);

  ASSERT_FALSE(truth_.ground_points.empty());
  for (const scene::TruthPoint& marker : truth_.ground_points) {
    SCOPED_TRACE(marker.X);
    // The solution is put 20 m above the marker, so a query that merely echoed its height would
    // fail.
    SetSolution(marker.X, marker.Y, marker.Z + 20.0);
    form().MenuAction("Get_TIN_elevation")->trigger();
    // On top of the TIN's bound, 0.005 leaves room for a height rounded to two decimals.
    EXPECT_NEAR(NumberAfter(Status(), "Ground: "), marker.Z, bound + 0.005);
    form().MenuAction("Get_TIN_DTM_Opt")->trigger();
    EXPECT_NEAR(NumberAfter(Status(), "Ground: "), marker.Z, bound + 0.005);
  }
  const scene::TruthPoint& top = truth_.solution_point;
  SetSolution(top.X, top.Y, top.Z);
  form().MenuAction("Get_TIN_CHM_Elev")->trigger();
  // The expected canopy lies 0.3 above the solution point. The TIN bound is not added here, so
  // only rounding is tolerated.
  EXPECT_NEAR(NumberAfter(Status(), "Canopy: "), top.Z + 0.3, 0.005);
}

TEST_F(SceneTinEndToEndTest, ResidualFileHoldsTheTruthWithinTheBound) {
  LoadTin("Add_Tin", truth_.dem_tin_nodes, truth_.dem_tin_triangles);
  ui->files.push_back(truth_.ground_point_file);
  form().MenuAction("Get_Raster_and_TIN_Residuals")->trigger();
  // Points outside the TIN get no line in the file. They stand last in vector_points, so line k
  // still belongs to point k.
  const std::size_t points = truth_.vector_points.size() - truth_.vector_points_outside;
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"Processed " + std::to_string(points) +
                                                         " points. Results in c:\\data\\dem_tin_res.txt"});
  const std::vector<std::string> lines =
      Lines(test::TempRoot::Read(common::MapPath("c:\\data\\dem_tin_res.txt")));
  // Has to be an ASSERT, as the loop below indexes lines up to this count.
  ASSERT_EQ(lines.size(), points);
  for (std::size_t k = 0; k < points; ++k) {
    SCOPED_TRACE(lines[k]);
    // Keeps the last field with its comma: "1,2,3.45" becomes ",3.45", which NumberAfter reads as
    // 3.45.
    const std::string tin = lines[k].substr(lines[k].rfind(','));
    EXPECT_NEAR(NumberAfter(tin, ","), truth_.vector_points[k].Z, truth_.tin_dem_bound + 0.005);
  }
}

TEST_F(SceneTinEndToEndTest, FastRasterLoadsBackAsTheTerrain) {
  LoadTin("Add_Tin", truth_.dem_tin_nodes, truth_.dem_tin_triangles);
  const heightmodels::TinHeightModels& tin = session().tin_models;
  form().MenuAction("TIN2RASTER_Fast")->trigger();
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].text.find("nodes outside: 0, zero-area triangles: 0)"), std::string::npos)
      << ui->messages[0].text;

  // Both end posts count, hence the + 1: an extent from 0 to 10 has 11 columns.
  const double columns = tin.TinDemMaxX - tin.TinDemMinX + 1;
  const double rows = tin.TinDemMaxY - tin.TinDemMinY + 1;
  // The test writes this header itself, taking size and corner from the loaded TIN's limits, so
  // that the raw raster can be opened as a DEM.
  root.Write("c/temp/kelmio.hdr", common::FormatGeneral(columns) + "\r\n" + common::FormatGeneral(rows) +
                                      "\r\n" + common::FormatGeneral(tin.TinDemMinX + 0.998) + "\r\n" +
                                      common::FormatGeneral(tin.TinDemMinY + 0.999) +
                                      "\r\n1\r\n0\r\nc:\\temp\\kelmio.raw\r\n");
  LoadRasterDem(root.Path() / "c/temp/kelmio.hdr");
  for (const scene::TruthPoint& p : truth_.vector_points) {
    // Stops at the first of the outside points by comparing addresses, which works only while p is
    // a reference into the vector.
    if (&p == &truth_.vector_points[truth_.vector_points.size() - truth_.vector_points_outside]) break;
    SCOPED_TRACE(p.X);
    EXPECT_NEAR(heightmodels::GetRasterDemZ(session().height_models, p.X, p.Y), p.Z,
                truth_.tin_dem_bound + ChangeAcrossACell(p.X, p.Y) + 1e-4);
  }
}

TEST_F(SceneTinEndToEndTest, VarnoRasterFromTheTinLoadsBackAsTheTerrain) {
  // The bins in c:\data\Tris belong to dem_tin: for Varno's squares they name other triangles,
  // and the lookups fall through to the full search.
  LoadTin("Add_Tin", truth_.varno_tin_nodes, truth_.varno_tin_triangles);
  // The answer must be waiting before the trigger, since the question comes up while the action
  // runs.
  ui->answers.push_back(common::MessageAnswer::Yes);
  form().MenuAction("Create_raster_DEM_from_TIN_DEM")->trigger();
  EXPECT_EQ(ui->MessageTexts().back(), "Written 160 by 140 elevations");
  LoadRasterDem(common::MapPath(heightmodels::kTinDemRasterGrid.header_file));
  const heightmodels::TinSampleGrid& grid = heightmodels::kTinDemRasterGrid;
  // The uneven steps make the samples fall at varying places within the cells: x runs through
  // offsets 0.2, 7.5, 14.8 and so on. The limit of columns - 1 keeps them short of the last
  // column.
  for (double x = grid.x0 + 0.2; x < grid.x0 + grid.columns - 1; x += 7.3) {
    for (double y = grid.y0 + 0.3; y < grid.y0 + grid.rows - 1; y += 6.1) {
      const double z = heightmodels::GetRasterDemZ(session().height_models, x, y);
      ASSERT_NEAR(z, terrain_.Height(x, y), truth_.tin_dem_bound + ChangeAcrossACell(x, y) + 1e-4)
          << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace quorv::shell
