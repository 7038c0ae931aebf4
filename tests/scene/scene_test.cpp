/*
 * Builds small synthetic scenes in temporary data roots, reads the written files back with the
 * program's own readers, and compares them with the truth that MakeScene returns. Most tests share
 * one scene, made before the first of them runs, and treat it as read-only, while tests that need
 * another seed or prepared folders make their own. Image joins a header, its rotation matrix and
 * its raster, so a truth point can be projected to a raw pixel and the grey values there examined.
 * The lists returned by MakeScene are parallel to the loaded images, and several tests pair them
 * by index. The later tests follow the height models, camera tables, field plot and close-range
 * images back to the same trees and markers.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_data.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "photogrammetry/solution_setters.h"
#include "scene/world.h"
#include "support/temp_root.h"
#include "viewer/field_plot.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;
using photogrammetry::ImageRecord;

// One image of the scene as the program sees it: its header read back and its raw raster.
struct Image {
  ImageRecord record;
  // Computed once from the record when the image is loaded; it must belong to the same record,
  // because Find passes both to the projection.
  photogrammetry::RotationMatrix rotation{};
  // Row after row from the top, one byte per pixel for grey and three for colour, without a
  // header.
  std::string raster;

  int Width() const { return static_cast<int>(record.RawWidth); }
  int Height() const { return static_cast<int>(record.RawHeight); }

  // Grey value of a raw pixel (the luminance of a colour pixel, bytes red, green, blue).
  int Grey(int col, int row) const {
    // The index counts pixels, not bytes. In a raster 520 wide, column 3 of row 2 is pixel 1043;
    // in a colour image its bytes are 3129 to 3131. There is no bounds check, so callers first
    // establish through Find that the pixel lies inside.
    const auto at =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(Width()) + static_cast<std::size_t>(col);
    // The cast to unsigned char matters: where char is signed, a grey value above 127 would
    // otherwise come out negative.
    if (record.ColourFlag == 0) return static_cast<unsigned char>(raster[at]);
    const auto r = static_cast<unsigned char>(raster[3 * at]);
    const auto g = static_cast<unsigned char>(raster[3 * at + 1]);
    const auto b = static_cast<unsigned char>(raster[3 * at + 2]);
    // The weights add up to 256, so the shift by 8 divides them out again, and 128 makes it round
    // to nearest. White (255, 255, 255) gives 65408 >> 8 = 255 and pure red gives 77.
    return (77 * r + 150 * g + 29 * b + 128) >> 8;
  }

  // The raw pixel nearest to where the ground point appears, and whether it lies at least
  // `margin` pixels inside the raw crop.
  struct Spot {
    int col;
    int row;
    bool inside;
  };
  // Projects the point with the image's own orientation, then moves from full-image to raw-crop
  // coordinates. A failed projection is recorded as a test failure and returned as not inside, so
  // a caller that checks `inside` never uses the placeholder pixel 0, 0.
  Spot Find(const TruthPoint& p, int margin) const {
    const auto pixel = photogrammetry::ProjectToPixel(record, rotation, p.X, p.Y, p.Z);
    EXPECT_TRUE(pixel.has_value());
    if (!pixel) return {0, 0, false};
    const double col = pixel->X - record.ColumnOffset;
    // The projection counts rows upward from the bottom while the raster starts at the top, hence
    // the flip before the crop offset is taken off. With 2300 rows, a projected Y of 2000 is row
    // 299 from the top, and row 49 of a crop that starts at row 250.
    const double row = (record.FullHeight - 1 - pixel->Y) - record.RowOffset;
    const int c = static_cast<int>(std::lround(col));
    const int r = static_cast<int>(std::lround(row));
    // With a margin of 4 in a crop 520 wide, columns 4 to 515 pass. A caller may therefore read
    // pixels up to `margin` away from the spot without leaving the raster.
    return {c, r, c >= margin && r >= margin && c < Width() - margin && r < Height() - margin};
  }
};

// The raster is found through the path stored in the header, as the program finds it, so a wrong
// path in the header shows up here.
Image LoadImage(const fs::path& header) {
  Image image;
  common::TextItemReader reader = common::TextItemReader::FromFile(header);
  image.record = photogrammetry::ReadImageHeader(reader);
  image.rotation = photogrammetry::ComputeRotationMatrix(image.record);
  image.raster = test::TempRoot::Read(common::MapPath(image.record.RawImagePath));
  return image;
}

// Every file below a folder with its bytes, keyed by the path relative to the folder.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  // Keys relative to the folder let the contents of two different roots be compared name by name.
  // Folders themselves are not listed, so an empty one goes unnoticed.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = test::TempRoot::Read(entry.path());
    }
  }
  return files;
}

// The small scene, made once for the whole suite in its own data root.
class SmallSceneTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kSeed = 7;

  // The order matters: the root has to exist before the scene is written into it, and the headers
  // are known once MakeScene has returned. Images are loaded in the order of header_files, which
  // keeps index k the same image in both lists.
  static void SetUpTestSuite() {
    root_ = std::make_unique<test::TempRoot>();
    SceneOptions options;
    options.small = true;
    options.seed = kSeed;
    options.root = root_->Path();
    truth_ = std::make_unique<SceneTruth>(MakeScene(options));
    images_ = std::make_unique<std::vector<Image>>();
    for (const fs::path& header : truth_->header_files) images_->push_back(LoadImage(header));
  }
  static void TearDownTestSuite() {
    // Released in the reverse order of creation, so the data root goes last.
    images_.reset();
    truth_.reset();
    root_.reset();
  }

  // The accessors dereference pointers that are set between suite set-up and tear-down, so they
  // must not be used outside a test of this suite. They return const references to keep one test
  // from changing what the next one sees.
  static const SceneTruth& Truth() { return *truth_; }
  static const std::vector<Image>& Images() { return *images_; }
  static const fs::path& Root() { return root_->Path(); }

 private:
  // Static because the test framework constructs a new fixture object for each test, while the
  // scene has to outlive them all.
  static inline std::unique_ptr<test::TempRoot> root_;
  static inline std::unique_ptr<SceneTruth> truth_;
  static inline std::unique_ptr<std::vector<Image>> images_;
};

TEST_F(SmallSceneTest, SameSeedGivesTheSameBytesAndAnotherSeedAnotherForest) {
  const auto first = Contents(Root());
  ASSERT_FALSE(first.empty());

  test::TempRoot again;
  MakeScene({.small = true, .seed = kSeed, .root = again.Path()});
  const auto second = Contents(again.Path());
  // Equal counts together with finding each name of the first root in the second prove that both
  // roots hold the same set of files.
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    SCOPED_TRACE(name);
    const auto other = second.find(name);
    ASSERT_NE(other, second.end());
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing the complete bytes of
    // both files, as EXPECT_EQ would.
    EXPECT_TRUE(other->second == bytes) << "the files differ";
  }

  // The exposures are fixed; the terrain, the forest and so the images follow the seed.
  test::TempRoot other_seed;
  const SceneTruth other = MakeScene({.small = true, .seed = kSeed + 1, .root = other_seed.Path()});
  const Image other_image = LoadImage(other.header_files.at(0));
  const ImageRecord& a = Images().at(0).record;
  const ImageRecord& b = other_image.record;
  // Compared exactly, without a tolerance: the seed must not influence these values at all.
  EXPECT_EQ(std::vector({a.X0, a.Y0, a.Z0, a.Omega, a.Phi, a.Kappa}),
            std::vector({b.X0, b.Y0, b.Z0, b.Omega, b.Phi, b.Kappa}));
  const auto third = Contents(other_seed.Path());
  // The keys carry the drive letter as the top folder, and at() throws if a file is missing, which
  // also fails the test.
  EXPECT_NE(third.at("c/data/scene/img1101.raw"), first.at("c/data/scene/img1101.raw"));
  EXPECT_NE(third.at("c/data/scene/truth.txt"), first.at("c/data/scene/truth.txt"));
}

TEST_F(SmallSceneTest, HeadersReadBackWithTheSceneGeometry) {
  ASSERT_EQ(Images().size(), 6u);
  ASSERT_EQ(Truth().header_program_paths.size(), 6u);
  std::set<std::int32_t> ids;
  std::set<double> column_offsets;
  std::set<double> kappas;
  int colour = 0;
  int grey = 0;
  // The mean marker height stands in for the ground level when the flying height is checked below.
  double mean_ground = 0.0;
  for (const TruthPoint& p : Truth().ground_points)
    mean_ground += p.Z / static_cast<double>(Truth().ground_points.size());

  for (std::size_t k = 0; k < Images().size(); ++k) {
    const ImageRecord& r = Images()[k].record;
    SCOPED_TRACE(Truth().header_program_paths[k]);
    ids.insert(r.ImageId);
    // Program paths keep the drive letter and backslashes the program expects; MapPath turns them
    // into the real files under the data root, and both forms must name the same header.
    EXPECT_EQ(Truth().header_program_paths[k], "c:\\data\\scene\\img" + std::to_string(r.ImageId) + ".hdr");
    EXPECT_EQ(common::MapPath(Truth().header_program_paths[k]), Truth().header_files[k]);
    EXPECT_EQ(r.RawImagePath, "c:\\data\\scene\\img" + std::to_string(r.ImageId) + ".raw");
    const std::string header_text = test::TempRoot::Read(Truth().header_files[k]);
    EXPECT_NE(header_text.find("\"" + r.RawImagePath + "\""), std::string::npos) << "raw path not quoted";
    // An empty result means the program's own check found nothing to report for this header.
    EXPECT_TRUE(photogrammetry::CheckImageHeader(static_cast<int>(k), r).empty());

    // 230 mm of film at 100 um pixels; rows counted upward from the bottom row.
    EXPECT_EQ(r.FullWidth, 2300);
    EXPECT_EQ(r.FullHeight, 2300);
    EXPECT_DOUBLE_EQ(r.CameraConstant, 0.15);
    EXPECT_DOUBLE_EQ(r.A1, 10000.0);
    EXPECT_DOUBLE_EQ(r.B2, 10000.0);
    EXPECT_DOUBLE_EQ(r.A2, 0.0);
    EXPECT_DOUBLE_EQ(r.B1, 0.0);
    // 1149.5 is half of 2299, the last index along a side of 2300 pixels counted from 0.
    EXPECT_DOUBLE_EQ(r.A0, 1149.5);
    EXPECT_DOUBLE_EQ(r.B0, 1149.5);
    for (double carried : r.CarriedParameters) EXPECT_EQ(carried, 0.0);

    EXPECT_EQ(r.RawWidth, 520.0);
    EXPECT_EQ(r.RawHeight, 520.0);
    EXPECT_EQ(r.DefaultCentreColumn, 260);
    EXPECT_EQ(r.DefaultCentreRow, 260);
    // Equal to its own rounding means a whole number. A fractional offset would shift the raster
    // against the projected pixels in Find.
    EXPECT_EQ(r.ColumnOffset, std::round(r.ColumnOffset));
    EXPECT_EQ(r.RowOffset, std::round(r.RowOffset));
    EXPECT_GE(r.ColumnOffset, 0.0);
    EXPECT_GE(r.RowOffset, 0.0);
    // The crop must end within the full image: with 520 of 2300 columns, the offset can be 1780 at
    // most.
    EXPECT_LE(r.ColumnOffset + r.RawWidth, r.FullWidth);
    EXPECT_LE(r.RowOffset + r.RawHeight, r.FullHeight);
    column_offsets.insert(r.ColumnOffset);

    // Oriented, not vertical: tilts of a few hundredths of a radian, kappa near 0 or pi.
    EXPECT_GT(std::abs(r.Omega), 0.005);
    EXPECT_LT(std::abs(r.Omega), 0.1);
    EXPECT_GT(std::abs(r.Phi), 0.005);
    EXPECT_LT(std::abs(r.Phi), 0.1);
    kappas.insert(r.Kappa);
    EXPECT_NEAR(r.X0, 2.53e6, 1e4);
    EXPECT_NEAR(r.Y0, 6.86e6, 1e4);
    // Flying height is taken above the mean marker height, so anything from 270 to 330 m passes.
    EXPECT_NEAR(r.Z0 - mean_ground, 300.0, 30.0);  // the small scene's flying height

    EXPECT_DOUBLE_EQ(r.SunAzimuth, Truth().sun_azimuth);
    EXPECT_DOUBLE_EQ(r.SunElevation, Truth().sun_elevation);
    EXPECT_EQ(r.HeaderText, "synthetic scene");
    EXPECT_EQ(r.AuxCount, 0);
    (r.ColourFlag == 1 ? colour : grey) += 1;
  }
  // Sets drop duplicates, so a size of six proves that the ids, and likewise the kappas below, all
  // differ between the images. The column offsets need just two different values.
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_GT(column_offsets.size(), 1u);
  EXPECT_EQ(kappas.size(), 6u);
  EXPECT_GE(colour, 1);
  EXPECT_GE(grey, 1);
}

TEST_F(SmallSceneTest, RawFilesHoldExactlyTheRasterTheHeaderDescribes) {
  for (const Image& image : Images()) {
    SCOPED_TRACE(image.record.RawImagePath);
    // A crop of 520 by 520 takes 270400 bytes in grey and 811200 in colour. Comparing for equality
    // catches both a truncated file and extra bytes such as a file header.
    const std::size_t per_pixel = image.record.ColourFlag == 1 ? 3 : 1;
    EXPECT_EQ(
        fs::file_size(common::MapPath(image.record.RawImagePath)),
        static_cast<std::uintmax_t>(image.Width()) * static_cast<std::uintmax_t>(image.Height()) * per_pixel);
  }
}

TEST_F(SmallSceneTest, ColourRastersHoldRedGreenBlueInThatOrder) {
  // Foliage and forest floor reflect far less blue than red or green, so a colour raster
  // stored red, green, blue has its smallest mean in the third byte of each pixel.
  int colour_images = 0;
  for (const Image& image : Images()) {
    if (image.record.ColourFlag != 1) continue;
    ++colour_images;
    SCOPED_TRACE(image.record.RawImagePath);
    std::array<double, 3> mean{};
    // The remainder of the byte index by 3 is the channel, because the raster has no padding
    // between rows.
    for (std::size_t k = 0; k < image.raster.size(); ++k)
      mean[k % 3] += static_cast<unsigned char>(image.raster[k]);
    for (double& m : mean) m /= static_cast<double>(image.raster.size() / 3);
    EXPECT_GT(mean[1], mean[2] + 10.0);
    EXPECT_GT(mean[0], mean[2] + 5.0);
  }
  // Without this the test would pass vacuously on a scene that holds nothing but grey images.
  EXPECT_GE(colour_images, 1);
}

TEST_F(SmallSceneTest, EveryGroundMarkerShowsItsDotAtItsProjectedPixelInEveryImage) {
  ASSERT_GE(Truth().ground_points.size(), 3u);
  for (std::size_t m = 0; m < Truth().ground_points.size(); ++m) {
    const TruthPoint& marker = Truth().ground_points[m];
    EXPECT_EQ(marker.kind, TruthKind::GroundMarker);
    EXPECT_GE(marker.Z, 120.0);
    EXPECT_LE(marker.Z, 180.0);
    for (const Image& image : Images()) {
      SCOPED_TRACE("marker " + std::to_string(m + 1) + " in image " + std::to_string(image.record.ImageId));
      // The margin of 4 covers the neighbours read two pixels away. The assertion has to come
      // before Grey, which does not check its index.
      const Image::Spot spot = image.Find(marker, 4);
      ASSERT_TRUE(spot.inside) << "outside the raw crop at " << spot.col << ", " << spot.row;
      EXPECT_LT(image.Grey(spot.col, spot.row), 70) << "no black dot";
      // The white square two pixels off the dot on every side.
      for (const auto& [dc, dr] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
        EXPECT_GT(image.Grey(spot.col + dc, spot.row + dr), 150) << "no white square at " << dc << ", " << dr;
      }
    }
  }
}

TEST_F(SmallSceneTest, TreeTopsAreBrightSpotsAtTheirProjectedPixels) {
  ASSERT_FALSE(Truth().tree_tops.empty());
  for (const Image& image : Images()) {
    SCOPED_TRACE("image " + std::to_string(image.record.ImageId));
    int seen = 0;
    for (const TruthPoint& top : Truth().tree_tops) {
      // The margin of 8 leaves room for the ring at five pixels. Trees outside the crop are
      // skipped rather than failed, since an image covers part of the forest.
      const Image::Spot spot = image.Find(top, 8);
      if (!spot.inside) continue;
      ++seen;
      int peak = 0;
      // The brightest of the 3 by 3 pixels counts, because rounding the projection to a whole
      // pixel can land beside the brightest one.
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) peak = std::max(peak, image.Grey(spot.col + dc, spot.row + dr));
      }
      // The ring five pixels out (a metre on the ground) around the top.
      double ring = 0.0;
      int ring_count = 0;
      for (int dr = -5; dr <= 5; ++dr) {
        for (int dc = -5; dc <= 5; ++dc) {
          // Keeps the border of the 11 by 11 square and drops the 9 by 9 interior, which leaves
          // 121 - 81 = 40 pixels. The count is thus never zero in the division below.
          if (std::max(std::abs(dc), std::abs(dr)) != 5) continue;
          ring += image.Grey(spot.col + dc, spot.row + dr);
          ++ring_count;
        }
      }
      ring /= ring_count;
      EXPECT_GE(peak, 225) << "tree top at " << top.X << ", " << top.Y << " is not bright";
      EXPECT_GT(peak, ring + 50.0) << "tree top at " << top.X << ", " << top.Y << " does not stand out";
    }
    // Guards against a pass in which nearly all tops were skipped as outside the crop.
    EXPECT_GE(seen, 20) << "too few trees in the image";
  }
}

TEST_F(SmallSceneTest, ImagesOverlapOnTheForest) {
  // Trees near the markers are seen by every image.
  int in_all = 0;
  // A top counts when Find places it inside all the crops; a margin of 0 is enough because no
  // neighbouring pixel is read here.
  for (const TruthPoint& top : Truth().tree_tops) {
    const bool everywhere = std::all_of(Images().begin(), Images().end(),
                                        [&](const Image& image) { return image.Find(top, 0).inside; });
    in_all += everywhere ? 1 : 0;
  }
  EXPECT_GE(in_all, 20);
}

TEST_F(SmallSceneTest, TruthFileListsMarkersThenTreesThenThePondAsReturned) {
  common::TextItemReader reader = common::TextItemReader::FromFile(Truth().truth_file);
  reader.SkipLine();  // the column names
  // Joined in the order in which the file must list them, so one loop can walk both in step.
  std::vector<TruthPoint> all = Truth().ground_points;
  all.insert(all.end(), Truth().tree_tops.begin(), Truth().tree_tops.end());
  all.push_back(Truth().pond);
  EXPECT_EQ(Truth().pond.kind, TruthKind::Pond);
  EXPECT_EQ(Truth().pond_radius, 4.0);
  for (std::size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE("line " + std::to_string(k + 2));
    const TruthPoint& p = all[k];
    // The reader moves on with each call, so these lines must stay in the column order of the
    // file. A missing or extra column would shift all the values after it.
    EXPECT_NEAR(reader.NextNumber(), p.X, 1e-6);
    EXPECT_NEAR(reader.NextNumber(), p.Y, 1e-6);
    EXPECT_NEAR(reader.NextNumber(), p.Z, 1e-9);
    EXPECT_EQ(reader.NextInt32(), static_cast<int>(p.kind));
    EXPECT_EQ(reader.NextInt32(), p.species);
    EXPECT_NEAR(reader.NextNumber(), p.tree_height, 1e-9);
    EXPECT_NEAR(reader.NextNumber(), p.crown_radius, 1e-9);
    EXPECT_NEAR(reader.NextNumber(), p.crown_a, 1e-9);
    EXPECT_NEAR(reader.NextNumber(), p.crown_b, 1e-9);
    EXPECT_NEAR(reader.NextNumber(), p.crown_c, 1e-9);
    EXPECT_NEAR(reader.NextNumber(), p.crown_length, 1e-9);
  }
  // Nothing may follow the pond, so surplus entries are caught as well as missing ones.
  EXPECT_TRUE(reader.AtEnd());

  std::set<int> species;
  for (const TruthPoint& tree : Truth().tree_tops) {
    EXPECT_EQ(tree.kind, TruthKind::TreeTop);
    species.insert(tree.species);
    EXPECT_GT(tree.tree_height, 4.0);
    EXPECT_LT(tree.tree_height, 35.0);
    EXPECT_GT(tree.crown_radius, 0.3);
    EXPECT_LT(tree.crown_radius, 5.0);
    // Crowns of the crown model, concave and reaching at least 0.4 of the height down.
    EXPECT_GT(tree.crown_b, 0.0);
    EXPECT_LE(tree.crown_b, 1.0);
    EXPECT_GT(tree.crown_c, 0.0);
    // The allowance of 0.01 m absorbs rounding: a tree 20 m high needs a crown length of at least
    // 7.99 m.
    EXPECT_GE(tree.crown_length, 0.4 * tree.tree_height - 0.01);
    // Top height minus tree height is the level of the tree's foot; the limits leave 5 m beyond
    // the terrain range on both sides.
    EXPECT_GT(tree.Z - tree.tree_height, 115.0);  // standing on ground between 120 and 180 m
    EXPECT_LT(tree.Z - tree.tree_height, 185.0);
  }
  // Equality demands that each of the three species occurs and that no other number does.
  EXPECT_EQ(species, (std::set<int>{1, 2, 3}));
}

TEST_F(SmallSceneTest, PointHeaderPerMarkerNamesAnImageThatSeesIt) {
  ASSERT_EQ(Truth().point_header_files.size(), Truth().ground_points.size());
  for (std::size_t m = 0; m < Truth().point_header_files.size(); ++m) {
    SCOPED_TRACE(Truth().point_header_files[m].string());
    EXPECT_EQ(Truth().point_header_files[m].parent_path(), common::MapPath("c:\\data\\scene\\markers"));
    common::TextItemReader reader = common::TextItemReader::FromFile(Truth().point_header_files[m]);
    // The file is read in its own order: image id, header path, then the three coordinates.
    const std::int32_t id = reader.NextInt32();
    const std::string header = reader.NextText();
    const TruthPoint& marker = Truth().ground_points[m];
    EXPECT_DOUBLE_EQ(reader.NextNumber(), marker.X);
    EXPECT_DOUBLE_EQ(reader.NextNumber(), marker.Y);
    EXPECT_NEAR(reader.NextNumber(), marker.Z, 1e-9);
    const auto named =
        std::find(Truth().header_program_paths.begin(), Truth().header_program_paths.end(), header);
    // Must stop the test here, since the position of the match becomes an index into Images() and
    // an unmatched path would point one past the end.
    ASSERT_NE(named, Truth().header_program_paths.end()) << header;
    const Image& image = Images()[static_cast<std::size_t>(named - Truth().header_program_paths.begin())];
    EXPECT_EQ(id, image.record.ImageId);
    // The named image must really show the marker, not merely exist.
    EXPECT_TRUE(image.Find(marker, 0).inside);
  }
}

TEST_F(SmallSceneTest, CreatesTheFoldersTheProgramWritesInto) {
  for (const char* folder : {"c:\\data\\Sarvelun\\Pistedata", "e:\\", "c:\\apu", "c:\\temp"}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(fs::is_directory(common::MapPath(folder)));
  }
  // This file also marks the scene as complete for SceneIsMade, tested further down.
  EXPECT_TRUE(fs::is_regular_file(Truth().scene_folder / "README.txt"));
}

// The models read with the program's own reader and lookups: the DEM holds the terrain at the
// centre of every cell, and the CHM holds every tree's top in the cell of its stem, so the
// canopy height above the DEM there is the tree's height.
TEST_F(SmallSceneTest, HeightModelsFollowTheTerrainAndTheTrees) {
  heightmodels::RasterHeightModels models;
  // Both rasters go into one RasterHeightModels, which the lookups below take as a whole; each
  // must be installed before it is queried.
  heightmodels::InstallRasterDem(models, heightmodels::ReadRasterModel(Truth().dem_header, 0.0f));
  heightmodels::InstallRasterChm(models, heightmodels::ReadRasterModel(Truth().chm_header, 0.0f));
  const heightmodels::RasterHeaderRecord& h = models.RasterDemHeader;
  EXPECT_EQ(h.CellSize, 0.5);
  EXPECT_EQ(h.RawPath, "c:\\data\\scene\\dem.raw");
  EXPECT_EQ(models.RasterChmHeader.RawPath, "c:\\data\\scene\\chm.raw");
  // The canopy height is a difference of two lookups at one position, so the two rasters are
  // expected to lie on the same grid.
  EXPECT_EQ(models.RasterChmHeader.X0, h.X0);
  EXPECT_EQ(models.RasterChmHeader.Nrows, h.Nrows);

  // Rebuilt from the suite's seed and centre, this terrain must reproduce the one MakeScene used.
  // Changing the seed in one place alone would break the comparison.
  const Terrain terrain(kSeed, kSceneCentreX, kSceneCentreY);
  // Steps of 37 rows and 41 columns sample the whole raster without visiting all its cells.
  for (int row = 0; row < static_cast<int>(h.Nrows); row += 37) {
    for (int column = 0; column < static_cast<int>(h.Ncols); column += 41) {
      SCOPED_TRACE(testing::Message() << "cell " << column << ", " << row);
      const double x = h.X0 + column * h.CellSize;
      // With cells of 0.5 m, row 0 is tested 0.25 m below h.Y0 and row 1 as far above it, whereas
      // the columns start at h.X0 itself.
      const double y = h.Y0 + (row - 0.5) * h.CellSize;
      // The expected height is narrowed to float and widened again, so it loses the same digits as
      // a height stored in a float raster and can be compared exactly.
      EXPECT_EQ(heightmodels::GetRasterDemZ(models, x, y),
                static_cast<double>(static_cast<float>(terrain.Height(x, y))));
    }
  }

  // The models cover every tree and marker.
  for (const TruthPoint& marker : Truth().ground_points) {
    // A marker need not stand at a cell centre, so the terrain's slope within the cell accounts
    // for a small difference.
    EXPECT_NEAR(heightmodels::GetRasterDemZ(models, marker.X, marker.Y), marker.Z, 0.2);
  }
  int canopy_cells = 0;
  for (const TruthPoint& top : Truth().tree_tops) {
    SCOPED_TRACE(testing::Message() << "tree at " << top.X << ", " << top.Y);
    const double canopy = heightmodels::GetRasterChmZ(models, top.X, top.Y);
    // Floats near 150 are about 0.000015 apart, so the tolerance covers the rounding to float but
    // no real difference in height.
    EXPECT_NEAR(canopy, top.Z, 1e-4);
    EXPECT_NEAR(canopy - heightmodels::GetRasterDemZ(models, top.X, top.Y), top.tree_height, 0.2);
    // Half a crown radius from the stem the crown is lower than the top, above the ground.
    const double side = heightmodels::GetRasterChmZ(models, top.X + 0.5 * top.crown_radius, top.Y);
    // Counts the sample when it lies strictly between the tree's foot and its top.
    canopy_cells += side < top.Z && side > top.Z - top.tree_height ? 1 : 0;
  }
  // Half the trees are enough. For a crown radius of 0.8 m the sample is 0.4 m from the stem and
  // may fall into the same 0.5 m cell, which returns the top itself, and a taller neighbour may
  // also cover it.
  EXPECT_GT(canopy_cells, static_cast<int>(Truth().tree_tops.size()) / 2);
  // Open ground: the canopy model is the ground.
  int open = 0;
  // Equality is exact here, so a crown reaching over a marker's cell would be noticed.
  for (const TruthPoint& marker : Truth().ground_points) {
    open += heightmodels::GetRasterChmZ(models, marker.X, marker.Y) ==
                    heightmodels::GetRasterDemZ(models, marker.X, marker.Y)
                ? 1
                : 0;
  }
  EXPECT_EQ(open, static_cast<int>(Truth().ground_points.size()));
}

TEST_F(SmallSceneTest, ColourRampHoldsTheJetRamp) {
  EXPECT_EQ(Truth().colour_ramp_file, common::MapPath("C:\\data\\JetColorMAP.csv"));
  const std::string text = test::TempRoot::Read(Truth().colour_ramp_file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 64);
  common::TextItemReader reader = common::TextItemReader::FromFile(Truth().colour_ramp_file);
  std::vector<std::array<int, 3>> ramp;
  // Calls inside a braced list are evaluated from left to right, which guarantees red, green,
  // blue. In ordinary function arguments the order would be unspecified.
  for (int k = 0; k < 64; ++k) ramp.push_back({reader.NextByte(), reader.NextByte(), reader.NextByte()});
  EXPECT_TRUE(reader.AtEnd());
  // Dark blue, through cyan, green-yellow and yellow, to dark red.
  EXPECT_EQ(ramp.front(), (std::array<int, 3>{0, 0, 128}));
  EXPECT_EQ(ramp.back(), (std::array<int, 3>{128, 0, 0}));
  const std::array<int, 3> middle = ramp[31];
  EXPECT_GT(middle[1], 200);
  EXPECT_EQ(ramp[8], (std::array<int, 3>{0, 2, 255}));
  EXPECT_EQ(ramp[16], (std::array<int, 3>{0, 132, 255}));
  // Between entries 8 and 16 green climbs from 2 to 132, that is 16.25 per entry on average, so 17
  // is the smallest whole number that admits such a step. A larger jump would mean a missing or
  // misplaced entry.
  for (std::size_t k = 1; k < ramp.size(); ++k) {
    SCOPED_TRACE(k);
    // Each channel changes by at most one step of the ramp between neighbouring entries.
    for (std::size_t c = 0; c < 3; ++c) EXPECT_LE(std::abs(ramp[k][c] - ramp[k - 1][c]), 17);
  }
}

TEST_F(SmallSceneTest, SolutionPointAndPlotLocationFilesReadBack) {
  const photogrammetry::SolutionPoint point =
      photogrammetry::ReadSolutionPointFile(Truth().solution_point_file);
  EXPECT_EQ(point.id, Truth().solution_point_id);
  const TruthPoint& top = Truth().solution_point;
  EXPECT_EQ(top.kind, TruthKind::TreeTop);
  EXPECT_NEAR(point.point.X, top.X, 1e-9);
  EXPECT_NEAR(point.point.Y, top.Y, 1e-9);
  EXPECT_NEAR(point.point.Z, top.Z, 1e-9);
  // Exact equality is intended: the solution point has to be one of the listed tops, not a point
  // close to one.
  const bool listed =
      std::any_of(Truth().tree_tops.begin(), Truth().tree_tops.end(),
                  [&](const TruthPoint& t) { return t.X == top.X && t.Y == top.Y && t.Z == top.Z; });
  EXPECT_TRUE(listed);
  // The template tree: 60 pixels inside every crop, in the field plot, no other top within 3 m.
  for (const Image& image : Images()) EXPECT_TRUE(image.Find(top, 60).inside) << image.record.ImageId;
  EXPECT_LT(std::hypot(top.X - kSceneCentreX, top.Y - kSceneCentreY), kFieldPlotRadius);
  for (const TruthPoint& other : Truth().tree_tops) {
    // The list contains the template tree itself, whose distance of 0 would fail the check.
    if (other.X == top.X && other.Y == top.Y) continue;
    EXPECT_GE(std::hypot(other.X - top.X, other.Y - top.Y), 3.0);
  }

  const photogrammetry::PlotLocationFile plot =
      photogrammetry::ReadPlotLocationFile(Truth().plot_location_file);
  EXPECT_EQ(plot.PlotNumber, Truth().plot_number);
  // The plot location is that of the first marker, so the two files must agree.
  EXPECT_NEAR(plot.PlotX, Truth().ground_points.at(0).X, 1e-6);
  EXPECT_NEAR(plot.PlotY, Truth().ground_points.at(0).Y, 1e-6);
  EXPECT_EQ(plot.PlotHeight, 1.3);
  EXPECT_EQ(Truth().solution_point_file.parent_path(), Truth().scene_folder);
  EXPECT_EQ(Truth().plot_location_file.parent_path(), Truth().scene_folder);
}

// The tree-top chain around the plot centre with the default parameters (r = 23 m, fHDOM 1.15):
// the correlation patch of every image (3.5 r of ground at 0.2 m, a side of 501 pixels, moved
// inside the crop) holds every point of the search mesh (a square of side nearest(0.65 3.5 r) =
// 52 m up to 1.15 times the canopy height) with a template's radius (20 pixels) to spare.
TEST_F(SmallSceneTest, EveryMeshPointLiesInEveryCorrelationPatch) {
  const photogrammetry::SolutionPoint centre =
      photogrammetry::ReadSolutionPointFile(Truth().plot_centre_file);
  EXPECT_EQ(centre.point.X, kSceneCentreX);
  EXPECT_EQ(centre.point.Y, kSceneCentreY);
  EXPECT_NEAR(centre.point.Z, Truth().plot_centre.Z, 1e-9);
  heightmodels::RasterHeightModels models;
  heightmodels::InstallRasterDem(models, heightmodels::ReadRasterModel(Truth().dem_header, 0.0f));
  heightmodels::InstallRasterChm(models, heightmodels::ReadRasterModel(Truth().chm_header, 0.0f));
  constexpr int kSide = 501;
  constexpr double kMargin = 20.0;
  for (const Image& image : Images()) {
    SCOPED_TRACE(image.record.ImageId);
    const TruthPoint c{centre.point.X, centre.point.Y, centre.point.Z};
    const Image::Spot spot = image.Find(c, 0);
    // Centres the patch on the spot, then moves it inside the crop. For a crop 520 wide the first
    // column can run from 0 to 19, and a spot at column 260 gives 10. The crop must be at least
    // 501 pixels on each side, because std::clamp requires a lower bound no greater than the
    // upper.
    const int first_col = std::clamp(spot.col - kSide / 2, 0, image.Width() - kSide);
    const int first_row = std::clamp(spot.row - kSide / 2, 0, image.Height() - kSide);
    int outside = 0;
    // Half of the 52 m side each way in steps of 2 m makes 27 positions per axis. The values are
    // exact in binary, so the end point 26 is reached.
    for (double dx = -26.0; dx <= 26.0; dx += 2.0) {
      for (double dy = -26.0; dy <= 26.0; dy += 2.0) {
        const double x = kSceneCentreX + dx;
        const double y = kSceneCentreY + dy;
        const double ground = heightmodels::GetRasterDemZ(models, x, y);
        // The factor applies to the height above ground, not to the elevation: ground at 150 m
        // under a canopy at 170 m gives 173 m.
        const double top = ground + 1.15 * (heightmodels::GetRasterChmZ(models, x, y) - ground);
        // The lowest and highest mesh points above a position are tested as the extremes of its
        // column.
        for (const double z : {ground, top}) {
          const auto pixel = photogrammetry::ProjectToPixel(image.record, image.rotation, x, y, z);
          const double col = pixel->X - image.record.ColumnOffset - first_col;
          const double row = (image.record.FullHeight - 1 - pixel->Y) - image.record.RowOffset - first_row;
          // Columns and rows from 20 to 480 pass, which leaves room for the template's radius on
          // all sides of the patch.
          if (col < kMargin || row < kMargin || col > kSide - 1 - kMargin || row > kSide - 1 - kMargin)
            ++outside;
        }
      }
    }
    EXPECT_EQ(outside, 0);
  }
}

TEST_F(SmallSceneTest, CameraTableAndFieldPlotAgreeWithTheTruth) {
  const std::vector<photogrammetry::CameraRecord> cameras =
      photogrammetry::ReadCameraDataFile(Truth().camera_table_file);
  ASSERT_EQ(cameras.size(), 8u);
  const TruthPoint& marker = Truth().ground_points.at(0);
  int seeing = 0;
  for (const photogrammetry::CameraRecord& camera : cameras) {
    seeing += photogrammetry::AerialCameraSees(camera, {marker.X, marker.Y, marker.Z}) ? 1 : 0;
  }
  // The table holds eight cameras, and exactly six may see the first marker; more would be as
  // wrong as fewer.
  EXPECT_EQ(seeing, 6);

  const viewer::FieldPlotTreeData plot = viewer::ReadFieldPlotTreeFile(Truth().field_plot_file);
  const viewer::BinaryTreeData binary =
      viewer::ReadBinaryTreeFile(Truth().field_plot_file.parent_path() / "fieldplot.bin");
  // The loop below uses one index for both lists, so a difference in length must end the test.
  ASSERT_EQ(binary.records.size(), plot.trees.size());
  int tops = 0;
  for (std::size_t k = 0; k < plot.trees.size(); ++k) {
    // The text file holds plot coordinates and the binary file the resulting top heights.
    // Transforming the former must give the latter and land on the tops of the truth.
    const viewer::MapTree map = viewer::PlotToMap(plot.transform, plot.trees[k]);
    EXPECT_NEAR(binary.records[k].Ztop, map.Ztop, 1e-9);
    for (const TruthPoint& top : Truth().tree_tops) {
      if (std::hypot(top.X - map.X, top.Y - map.Y) < 1e-6) {
        EXPECT_NEAR(map.Ztop, top.Z, 1e-6);
        ++tops;
      }
    }
  }
  // Two trees of the plot have no counterpart among the truth's tops, and the checks below expect
  // them as the last two entries.
  EXPECT_EQ(tops + 2, static_cast<int>(plot.trees.size()));  // all but the sapling and the one left out
  EXPECT_EQ(plot.trees[plot.trees.size() - 2].h, 1.2);
  EXPECT_EQ(plot.trees.back().c3, -1);
}

// The close-range cameras as their images show them: every header reads back with the table's
// orientation; where a camera faces the stem, the row through the stem point holds a run of
// bark exactly as wide as the 0.19 m stem seen from there (its edges are the projections of
// the stem's tangent points), and the cameras whose run lies wholly inside the image are
// those the scene names. One camera shows no bark at all and one has the stem cut by the edge.
TEST_F(SmallSceneTest, CloseRangeImagesShowTheStemWhereTheCamerasSeeIt) {
  const std::vector<photogrammetry::CameraRecord> cameras =
      photogrammetry::ReadCameraDataFile(Truth().close_range_table_file);
  ASSERT_EQ(cameras.size(), Truth().close_range_header_paths.size());
  const TruthPoint& stem = Truth().stem_point;
  const photogrammetry::SolutionPoint point = photogrammetry::ReadSolutionPointFile(Truth().stem_point_file);
  EXPECT_EQ(point.point.X, stem.X);
  EXPECT_EQ(point.point.Y, stem.Y);
  EXPECT_NEAR(point.point.Z, stem.Z, 1e-9);
  const TruthPoint& tree = Truth().solution_point;
  EXPECT_EQ(stem.X, tree.X);
  EXPECT_EQ(stem.Y, tree.Y);
  // Top minus height is the foot of the template tree, and the stem point lies 1.3 m above it on
  // the same vertical.
  EXPECT_NEAR(stem.Z, tree.Z - tree.tree_height + 1.3, 1e-9);

  std::vector<std::int32_t> seeing;
  int without_bark = 0;
  int cut = 0;
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    const photogrammetry::CameraRecord& camera = cameras[k];
    SCOPED_TRACE(camera.ImageName);
    EXPECT_EQ(camera.HeaderPath, Truth().close_range_header_paths[k]);
    EXPECT_EQ(camera.Prefix, "G6");
    const Image image = LoadImage(common::MapPath(camera.HeaderPath, Root()));
    const ImageRecord& r = image.record;
    EXPECT_EQ(r.ImageId, camera.ImageId);
    EXPECT_EQ(r.CameraConstant, 0.007);
    EXPECT_EQ(r.ColourFlag, 1);
    // Table and header must carry identical numbers, so the tuples are compared without a
    // tolerance.
    EXPECT_EQ(std::make_tuple(r.Omega, r.Phi, r.Kappa, r.X0, r.Y0, r.Z0),
              std::make_tuple(camera.Omega, camera.Phi, camera.Kappa, camera.X0, camera.Y0, camera.Z0));
    // The lambda below indexes the raster unchecked, so a raster of the wrong size has to stop the
    // test first.
    ASSERT_EQ(image.raster.size(), static_cast<std::size_t>(image.Width() * image.Height() * 3));
    const double distance = std::hypot(r.X0 - stem.X, r.Y0 - stem.Y);
    EXPECT_GE(distance, 3.0);
    EXPECT_LE(distance, 5.0);

    // Takes a pixel for bark when its red byte exceeds its green one. This relies on the rest of
    // the picture never being redder than green, so a change to the background colours could break
    // the test.
    const auto bark = [&image](int col, int row) {
      const auto at = 3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(image.Width()) +
                           static_cast<std::size_t>(col));
      return static_cast<unsigned char>(image.raster[at]) > static_cast<unsigned char>(image.raster[at + 1]);
    };
    bool any_bark = false;
    for (int row = 0; row < image.Height(); ++row) {
      for (int col = 0; col < image.Width(); ++col) any_bark = any_bark || bark(col, row);
    }
    // With no bark there is no run to measure; such cameras are counted and must amount to exactly
    // one at the end.
    if (!any_bark) {
      ++without_bark;
      continue;
    }
    // The tangent points of the stem's circle at the stem point's height, seen from the camera.
    const double side = std::acos(0.095 / distance);
    const double toward = std::atan2(r.Y0 - stem.Y, r.X0 - stem.X);
    std::array<double, 2> edges{};
    for (int e = 0; e < 2; ++e) {
      const double a = toward + (e == 0 ? side : -side);
      const auto pixel = photogrammetry::ProjectToPixel(r, image.rotation, stem.X + 0.095 * std::cos(a),
                                                        stem.Y + 0.095 * std::sin(a), stem.Z);
      ASSERT_TRUE(pixel);
      // Which edge is left depends on the camera's orientation, so the two are sorted further
      // down.
      edges[static_cast<std::size_t>(e)] = pixel->X;
    }
    const Image::Spot spot = image.Find(stem, 0);
    ASSERT_TRUE(spot.row >= 0 && spot.row < image.Height());
    // The stem's centre may project beyond the side of an image that still shows part of the bark.
    // Clamping the column then starts the search at the border pixel, which must itself be bark.
    ASSERT_TRUE(bark(std::clamp(spot.col, 0, image.Width() - 1), spot.row));
    int left = std::clamp(spot.col, 0, image.Width() - 1);
    int right = left;
    while (left > 0 && bark(left - 1, spot.row)) --left;
    while (right + 1 < image.Width() && bark(right + 1, spot.row)) ++right;
    const double first = std::min(edges[0], edges[1]);
    const double last = std::max(edges[0], edges[1]);
    // A run that touches the border may continue outside the image, so its width cannot be
    // compared. Instead, at least one projected edge has to lie beyond the border.
    if (left == 0 || right == image.Width() - 1) {
      ++cut;
      EXPECT_TRUE(first < 0.0 || last > image.Width() - 1.0) << first << " " << last;
      continue;
    }
    // Pixel centres inside the silhouette are bark.
    EXPECT_NEAR(left, std::ceil(first), 1.0);
    EXPECT_NEAR(right, std::floor(last), 1.0);
    // A difference above 8 means at least ten pixels of bark, so the width check is not met by a
    // mere sliver.
    EXPECT_GT(right - left, 8);
    seeing.push_back(camera.ImageId);
  }
  // The ids were collected in table order, and comparing vectors makes that order count too.
  EXPECT_EQ(seeing, Truth().close_range_seeing_ids);
  EXPECT_GE(seeing.size(), 3u);
  EXPECT_EQ(without_bark, 1);
  EXPECT_EQ(cut, 1);
}

TEST(SceneFolders, ExistingFoldersAreReusedWhateverTheirLetterCase) {
  test::TempRoot root;
  // The folders are created beforehand in a different letter case from the one the scene's paths
  // use, so MakeScene has to find and reuse them.
  fs::create_directories(root.Path() / "c" / "Data" / "IMAFILES");
  fs::create_directories(root.Path() / "c" / "Data" / "Scene" / "MARKERS");
  const SceneTruth truth = MakeScene({.small = true, .seed = 3, .root = root.Path()});
  EXPECT_EQ(truth.scene_folder, root.Path() / "c" / "Data" / "Scene");
  ASSERT_FALSE(truth.point_header_files.empty());
  EXPECT_EQ(truth.point_header_files[0].parent_path(), root.Path() / "c" / "Data" / "Scene" / "MARKERS");
  // These two checks need a file system that tells letter cases apart; there, a second folder
  // beside the existing one would show that the search had failed.
  EXPECT_FALSE(fs::exists(root.Path() / "c" / "Data" / "ImaFiles"));
  EXPECT_FALSE(fs::exists(root.Path() / "c" / "data"));
  EXPECT_TRUE(SceneIsMade(root.Path()));
}

// A scene counts as made once its README.txt is there, in folders of any letter case, below
// a root whatever characters its name holds.
TEST(SceneIsMadeTest, TheReadmeIsWhatCounts) {
  test::TempRoot temp;
  // Brackets and an asterisk have a special meaning in search patterns, so a lookup that took the
  // root's name as a pattern would miss the folder.
  const fs::path root = temp.Path() / "a [b] *";
  EXPECT_FALSE(SceneIsMade(root));
  fs::create_directories(root / "C" / "DATA" / "Scene");
  EXPECT_FALSE(SceneIsMade(root));
  fs::create_directories(root / "C" / "DATA" / "Scene" / "readme.txt");
  EXPECT_FALSE(SceneIsMade(root));  // a folder, not the file
  // Removed so that the final result can come from nothing but the regular file written next.
  fs::remove(root / "C" / "DATA" / "Scene" / "readme.txt");
  temp.Write("a [b] */C/DATA/Scene/readme.TXT", "x");
  EXPECT_TRUE(SceneIsMade(root));
}

TEST(SceneFailures, ARootThatIsAFileIsReportedNotIgnored) {
  test::TempRoot root;
  const fs::path file = root.Write("not_a_folder", "x");
  try {
    MakeScene({.small = true, .seed = 1, .root = file});
    // Reached when MakeScene returns normally, which would mean the unusable root had been passed
    // over in silence.
    FAIL() << "no error";
  } catch (const SceneError& error) {
    // The message has to name the offending path so that the user can tell which root was meant.
    EXPECT_NE(std::string(error.what()).find("not_a_folder"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace quorv::scene
