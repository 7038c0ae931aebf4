// End to end on the small sample scene: the orthoimage of every image over the DEM, the ortho
// block and index mosaics, the close-range block, the extracts and the map window. Markers are
// found in the outputs by correlation with their known shape, and compared with where the truth
// puts them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAction>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "products/ortho_close_range.h"
#include "scene/scene.h"
#include "ui/products/form8.h"
#include "ui/shell/seams.h"
#include "ui/shell/tile_view.h"

namespace quorv::shell {
namespace {

// The scene's markers: white squares 1.4 m across (7 ground pixels of 0.2 m) on darker ground.
constexpr double kMarkerHalfSide = 0.7;

// An output raster as grey levels (colour by the scene's own luminance weights), pixel (i, j)
// with j from the south.
struct GreyRaster {
  int columns = 0;
  int rows = 0;
  std::vector<double> grey;
  double At(int i, int j) const { return grey[static_cast<std::size_t>(j * columns + i)]; }
};

GreyRaster ReadGrey(const std::string& program_path, int columns, int rows, bool colour) {
  std::ifstream in(common::MapPath(program_path), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t channels = colour ? 3 : 1;
  GreyRaster raster{columns, rows, {}};
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(columns * rows) * channels) << program_path;
  if (bytes.size() != static_cast<std::size_t>(columns * rows) * channels) return raster;
  for (std::size_t k = 0; k < bytes.size(); k += channels) {
    const auto byte = [&bytes, k](std::size_t c) {
      return static_cast<double>(static_cast<std::uint8_t>(bytes[k + c]));
    };
    raster.grey.push_back(colour ? (77.0 * byte(0) + 150.0 * byte(1) + 29.0 * byte(2)) / 256.0 : byte(0));
  }
  return raster;
}

// Where the marker whose centre should lie at pixel (ti, tj) (fractional, pixel centres whole) is
// found: the best normalised correlation with a white square of the marker's size on a dark
// surround with its dark centre dot, searched within 6 pixels. No value when nothing correlates well or the
// window leaves the raster or touches black (no image data).
std::optional<std::pair<int, int>> FindMarker(const GreyRaster& raster, double ti, double tj, double pixel) {
  const int half = static_cast<int>(std::ceil(kMarkerHalfSide / pixel)) + 2;
  std::vector<double> pattern;
  for (int v = -half; v <= half; ++v) {
    for (int u = -half; u <= half; ++u) {
      pattern.push_back(
          std::abs(u * pixel) <= kMarkerHalfSide && std::abs(v * pixel) <= kMarkerHalfSide ? 1.0 : 0.0);
    }
  }
  double best = 0.6;
  std::optional<std::pair<int, int>> found;
  const int ci = static_cast<int>(std::lround(ti));
  const int cj = static_cast<int>(std::lround(tj));
  for (int j = cj - 6; j <= cj + 6; ++j) {
    for (int i = ci - 6; i <= ci + 6; ++i) {
      if (i - half < 0 || j - half < 0 || i + half >= raster.columns || j + half >= raster.rows)
        return std::nullopt;
      double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
      std::size_t k = 0;
      bool black = false;
      for (int v = -half; v <= half; ++v) {
        for (int u = -half; u <= half; ++u, ++k) {
          const double g = raster.At(i + u, j + v);
          black = black || g == 0.0;
          sx += g;
          sy += pattern[k];
          sxx += g * g;
          syy += pattern[k] * pattern[k];
          sxy += g * pattern[k];
        }
      }
      if (black) return std::nullopt;
      const double n = static_cast<double>(pattern.size());
      const double r = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
      if (r > best) {
        best = r;
        found = {i, j};
      }
    }
  }
  return found;
}

class SceneProductsTest : public test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    truth_ = MakeSmallScene();
    SetClientSize(900, 600);
  }
  void Answer(const std::vector<std::string>& answers) {
    for (const std::string& answer : answers) ui->inputs.push_back(answer);
  }
  // The camera centre of header k of the scene, read back as the program holds it.
  photogrammetry::XyzRecord Centre(int k) {
    const photogrammetry::ImageRecord& r = session().images.ImageRecords[static_cast<std::size_t>(k)];
    return {r.X0, r.Y0, r.Z0};
  }
  // Where the ray from a camera centre through a ground point meets the 160 m plane.
  static photogrammetry::XyRecord OnPlane(const photogrammetry::XyzRecord& c, const scene::TruthPoint& p) {
    const double t = (c.Z - 160.0) / (c.Z - p.Z);
    return {c.X + t * (p.X - c.X), c.Y + t * (p.Y - c.Y)};
  }

  scene::SceneTruth truth_;
};

// Every marker in each image's orthoimage over the DEM lies within one output pixel of its true
// X, Y; where two orthoimages overlap away from trees they agree.
TEST_F(SceneProductsTest, OrthoimagesPutTheMarkersWhereTheGroundIs) {
  AddImagesFromMenu(truth_.header_files);
  ASSERT_EQ(ImageCount(), 6);
  LoadDemFromMenu(truth_.dem_header);
  ASSERT_TRUE(session().height_models.RasterDemLoaded);
  constexpr double kPixel = 0.2;
  const double x0 = scene::kSceneCentreX - 20.0;
  const double y0 = scene::kSceneCentreY - 20.0;
  std::vector<GreyRaster> orthos;
  int found = 0;
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("image " + std::to_string(k));
    ui->messages.clear();
    const std::string name = "c:\\temp\\ortho" + std::to_string(k) + ".raw";
    Answer({std::to_string(k), common::FormatGeneral(x0), common::FormatGeneral(y0), "40", "40", "0.2", "150",
            name});
    form().MenuAction("Orto")->trigger();
    ASSERT_THAT(ui->MessageTexts(), ::testing::ElementsAre("Columns: 201  Rows: 201", name + " written"));
    orthos.push_back(
        ReadGrey(name, 201, 201, session().images.ImageRecords[static_cast<std::size_t>(k)].ColourFlag == 1));
    for (const scene::TruthPoint& marker : truth_.ground_points) {
      const double ti = (marker.X - x0) / kPixel - 0.5;
      const double tj = (marker.Y - y0) / kPixel - 0.5;
      const auto at = FindMarker(orthos.back(), ti, tj, kPixel);
      if (!at) continue;
      ++found;
      EXPECT_LE(std::abs(at->first - ti), 1.0) << marker.X << ", " << marker.Y;
      EXPECT_LE(std::abs(at->second - tj), 1.0) << marker.X << ", " << marker.Y;
    }
  }
  EXPECT_GE(found, 16);  // of 24: a marker near a crop edge touches black

  // Ground at least 0.6 h + crown radius + 1 m from every tree of height h (its lean in any of
  // the images), and not black in either.
  const auto open = [this](double X, double Y) {
    for (const scene::TruthPoint& tree : truth_.tree_tops) {
      if (std::hypot(tree.X - X, tree.Y - Y) < 0.6 * tree.tree_height + tree.crown_radius + 1.0) return false;
    }
    return true;
  };
  for (int k = 1; k < 6; ++k) {
    SCOPED_TRACE("images 0 and " + std::to_string(k));
    std::vector<double> differences;
    for (int j = 0; j < 201; ++j) {
      for (int i = 0; i < 201; ++i) {
        const double a = orthos[0].At(i, j);
        const double b = orthos[static_cast<std::size_t>(k)].At(i, j);
        if (a == 0.0 || b == 0.0 || !open(x0 + (i + 0.5) * kPixel, y0 + (j + 0.5) * kPixel)) continue;
        differences.push_back(std::abs(a - b));
      }
    }
    ASSERT_GE(differences.size(), 200u);
    std::nth_element(differences.begin(),
                     differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2),
                     differences.end());
    EXPECT_LT(differences[differences.size() / 2], 10.0);
  }
}

// The block mosaic of one colour image and the index of the grey images put each marker within
// one pixel of where the image's ray through it meets the 160 m plane.
TEST_F(SceneProductsTest, MosaicsPutTheMarkersOnThePlane) {
  constexpr double kPixel = 0.2;
  const double x0 = scene::kSceneCentreX - 30.0;
  const double y0 = scene::kSceneCentreY - 30.0;
  std::size_t colour = 0;
  while (colour < truth_.header_files.size()) {
    ui->files.push_back(truth_.header_files[colour]);
    form().MenuAction("Add_images_to_set")->trigger();
    if (session().images.ImageRecords[0].ColourFlag == 1) break;
    form().RemoveAllImages();
    ++colour;
  }
  ASSERT_EQ(ImageCount(), 1);
  ui->messages.clear();
  Answer({common::FormatGeneral(x0), common::FormatGeneral(y0), "60", "60", "0.2", "c:\\temp\\block.raw"});
  form().MenuAction("OrthoBlock")->trigger();
  ASSERT_THAT(ui->MessageTexts(),
              ::testing::ElementsAre("Columns: 301  Rows: 301", "c:\\temp\\block.raw written"));
  const GreyRaster block = ReadGrey("c:\\temp\\block.raw", 301, 301, true);
  int found = 0;
  for (const scene::TruthPoint& marker : truth_.ground_points) {
    const photogrammetry::XyRecord at = OnPlane(Centre(0), marker);
    const double ti = (at.X - x0) / kPixel - 0.5;
    const double tj = (at.Y - y0) / kPixel - 0.5;
    const auto seen = FindMarker(block, ti, tj, kPixel);
    if (!seen) continue;
    ++found;
    EXPECT_LE(std::abs(seen->first - ti), 1.0);
    EXPECT_LE(std::abs(seen->second - tj), 1.0);
  }
  EXPECT_GE(found, 3);
}

// The ortho index of the grey images at 1 m: each marker, where the image whose centre is nearest
// to its point on the 160 m plane puts it, is the brightest cell within one pixel of that point.
TEST_F(SceneProductsTest, IndexPutsTheMarkersOnThePlaneOfTheNearestImage) {
  AddImagesFromMenu(truth_.header_files);
  ASSERT_EQ(ImageCount(), 6);
  std::vector<photogrammetry::XyzRecord> centres;
  for (int k = 0; k < 6; ++k) {
    if (session().images.ImageRecords[static_cast<std::size_t>(k)].ColourFlag == 0)
      centres.push_back(Centre(k));
  }
  ui->messages.clear();
  Answer({"1", "0"});
  form().MenuAction("Create_An_OrthoIndex")->trigger();
  ASSERT_EQ(ui->messages.size(), 2u);
  const std::string written = ui->messages[1].text;
  ASSERT_THAT(written, ::testing::EndsWith(".raw written"));
  // C:\temp\533_<columns>_<rows>_<Xs>_<Ys>_<Xext>_<Yext>_1.raw
  std::vector<double> fields;
  std::string rest = written.substr(written.find("533_") + 4);
  for (int k = 0; k < 6; ++k) {
    fields.push_back(std::stod(rest.substr(0, rest.find('_'))));
    rest = rest.substr(rest.find('_') + 1);
  }
  const int columns = static_cast<int>(fields[0]);
  const int rows = static_cast<int>(fields[1]);
  const GreyRaster index = ReadGrey(written.substr(0, written.size() - 8), columns, rows, false);
  ASSERT_FALSE(index.grey.empty());
  int checked = 0;
  for (const scene::TruthPoint& marker : truth_.ground_points) {
    for (const photogrammetry::XyzRecord& c : centres) {
      const photogrammetry::XyRecord at = OnPlane(c, marker);
      const auto distance = [&at](const photogrammetry::XyzRecord& o) {
        return std::hypot(at.X - o.X, at.Y - o.Y, 160.0 - o.Z);
      };
      if (std::any_of(centres.begin(), centres.end(),
                      [&](const photogrammetry::XyzRecord& o) { return distance(o) < distance(c); }))
        continue;
      const double ti = at.X - fields[2] - 0.5;
      const double tj = at.Y - fields[3] - 0.5;
      int bi = 0, bj = 0;
      double brightest = -1.0;
      for (int j = static_cast<int>(std::lround(tj)) - 3; j <= std::lround(tj) + 3; ++j) {
        for (int i = static_cast<int>(std::lround(ti)) - 3; i <= std::lround(ti) + 3; ++i) {
          if (index.At(i, j) > brightest) {
            brightest = index.At(i, j);
            bi = i;
            bj = j;
          }
        }
      }
      ++checked;
      EXPECT_LE(std::abs(bi - ti), 1.0) << marker.X << ", " << marker.Y;
      EXPECT_LE(std::abs(bj - tj), 1.0) << marker.X << ", " << marker.Y;
    }
  }
  EXPECT_GE(checked, 2);
  EXPECT_EQ(ImageCount(), 6);
}

// The close-range block on the scene's own site, over the DEM: every block finds a camera.
TEST_F(SceneProductsTest, CloseRangeBlockFillsTheScenesSite) {
  LoadDemFromMenu(truth_.dem_header);
  const scene::CloseRangeSiteTruth& site = truth_.close_range_site;
  app->seams().close_range_site = products::CloseRangeSite{site.X0,
                                                           site.Y0,
                                                           site.extent,
                                                           site.extent,
                                                           site.pixel_size,
                                                           site.block_size,
                                                           140.5,
                                                           "c:\\data\\cam_data_G6_j.csv",
                                                           "c:\\data\\G6\\ImaFiles"};
  ui->messages.clear();
  Answer({"c:\\temp\\close.raw"});
  form().MenuAction("Create_an_Ortho_Block_2")->trigger();
  app->seams().close_range_site.reset();
  ASSERT_THAT(ui->MessageTexts(),
              ::testing::ElementsAre("Columns: 201  Rows: 201", "c:\\temp\\close.raw written"));
  const GreyRaster mosaic = ReadGrey("c:\\temp\\close.raw", 201, 201, true);
  const auto black = std::count(mosaic.grey.begin(), mosaic.grey.end(), 0.0);
  EXPECT_LT(black, 201 * 201 / 10);
}

// The map window shows the map pixel under the pointer, and the pointer's ground position is the
// header's mapping of it: each marker's white pixel reads the marker's position.
TEST_F(SceneProductsTest, MapWindowReadsTheGroundUnderThePointer) {
  form().MenuAction("Open_Map_Window")->trigger();
  ui::products::Form8* map = form().MapWindow();
  ASSERT_NE(map, nullptr);
  ui->files.push_back(truth_.map_header);
  map->findChild<QAction*>("Open_a_Map")->trigger();
  ASSERT_TRUE(ui->messages.empty());
  const products::MapHeaderRecord& header = *session().map.header;
  for (const scene::TruthPoint& marker : truth_.ground_points) {
    const int c = static_cast<int>(std::floor((marker.X - header.OriginEast) / header.PixelSizeEast));
    const int r = header.RowCount - 1 -
                  static_cast<int>(std::floor((marker.Y - header.OriginNorth) / header.PixelSizeNorth));
    // The first view starts at map column and row 0, one to one.
    ASSERT_EQ(map->Picture1->Picture().pixelColor(c, r), QColor(255, 255, 255));
    emit map->Picture1->MouseMove(0, 0, 0, c, r);
    const std::string text = map->Label1->text().toStdString();
    const std::string ground = text.substr(text.find("    ") + 4);
    const double east = std::stod(ground.substr(0, ground.find(" , ")));
    const double north = std::stod(ground.substr(ground.find(" , ") + 3));
    EXPECT_LE(east, marker.X);
    EXPECT_GT(east + header.PixelSizeEast, marker.X);
    EXPECT_GE(north, marker.Y);
    EXPECT_LT(north - header.PixelSizeNorth, marker.Y);
  }
}

}  // namespace
}  // namespace quorv::shell
