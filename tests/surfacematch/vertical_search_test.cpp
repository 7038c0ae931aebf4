#include "surfacematch/vertical_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "photogrammetry/camera_model.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::surfacematch {
namespace {

using photogrammetry::ImageRecord;
using Bytes = std::vector<std::uint8_t>;

// A vertical camera over (x0, 0, z0) looking at a w x h raster "c:\data\<name>.raw": camera
// constant 0.01 m, 100 um pixels, principal point at the raster's centre pixel. From 50 m
// above the ground a pixel is 0.5 m.
ImageRecord Camera(const std::string& name, double x0, double z0, int w, int h) {
  return test::RasterCamera(name, x0, z0, 0.01, w, h);
}

class VerticalSearchTest : public ::testing::Test {
 protected:
  // Image i of the set, its raster written with `bytes` (rows top first).
  void Add(ImageRecord record, const Bytes& bytes) {
    root_.Write("c/data/" + record.RawImagePath.substr(8), std::string(bytes.begin(), bytes.end()));
    const auto i = static_cast<std::size_t>(images_.ImageCount++);
    images_.ImageRecords[i] = std::move(record);
    photogrammetry::ComputeRotationMatrix(images_, static_cast<int>(i));
  }

  SearchOutcome Search(const SearchParameters& p, double x = 0.0, double y = 0.0) {
    const viewer::ImageStore store(
        std::span(images_.ImageRecords.data(), static_cast<std::size_t>(images_.ImageCount)));
    return VerticalLineSearch(images_, store, library_, p, x, y);
  }

  test::TempRoot root_;
  photogrammetry::ImageSet images_;
  calc::CalcLibrary library_;
};

// A 9 x 9 raster whose 3 x 3 window at column 2, row 2 is `centre` and everything else `rest`:
// the master window around the principal point (4, 4) starts at 2.5, rounded to 2.
Bytes Centred(const Bytes& centre, std::uint8_t rest) {
  Bytes raster(81, rest);
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j)
      raster[static_cast<std::size_t>((2 + k) * 9 + 2 + j)] = centre[static_cast<std::size_t>(k * 3 + j)];
  }
  return raster;
}

// A 9 x 9 raster with a textured centre window, 5 elsewhere.
Bytes Textured() { return Centred({10, 200, 30, 90, 60, 120, 250, 0, 77}, 5); }

SearchParameters Small(std::vector<int> search) {
  SearchParameters p;
  p.MasterImage = 0;
  p.SearchImages = std::move(search);
  p.TemplateSize = 3;
  p.StartHeight = 0.0;
  p.HeightHalfRange = 30.0;
  p.HeightStep = 0.5;
  return p;
}

TEST_F(VerticalSearchTest, TextureRatioAtTheLimitPassesAndBelowItEndsTheSearch) {
  struct Case {
    const char* name;
    Bytes centre;
    SearchEnd end;
  };
  const Case cases[] = {
      // mean 100, sample sd exactly 2: ratio 0.02
      {"sd 2 at mean 100", {98, 102, 98, 102, 100, 102, 98, 102, 98}, SearchEnd::kFound},
      {"alternating 100 and 101", {100, 101, 100, 101, 100, 101, 100, 101, 100}, SearchEnd::kNoTexture},
      {"all zero", Bytes(9, 0), SearchEnd::kNoTexture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    images_ = {};
    const Bytes raster = Centred(c.centre, 0);
    Add(Camera("m", 0, 1000, 9, 9), raster);
    Add(Camera("s", 0, 1000, 9, 9), raster);
    EXPECT_EQ(Search(Small({1})).End, c.end);
  }
}

TEST_F(VerticalSearchTest, TrialsRunByRepeatedAdditionAndTiesKeepTheLowest) {
  // The search camera is the master camera: every trial cuts the same window, so all tie.
  const Bytes raster = Textured();
  Add(Camera("m", 0, 1000, 9, 9), raster);
  Add(Camera("s", 0, 1000, 9, 9), raster);
  SearchParameters p = Small({1});
  p.StartHeight = 160.0;
  const SearchOutcome outcome = Search(p);
  ASSERT_EQ(outcome.End, SearchEnd::kFound) << outcome.Why;
  const SearchResult& r = outcome.Result;
  ASSERT_EQ(r.TrialCount, 121);
  ASSERT_EQ(r.MatchProfile.size(), 121u);
  EXPECT_EQ(r.MatchProfile.front().Z, 130.0);
  EXPECT_EQ(r.MatchProfile.back().Z, 190.0);
  EXPECT_EQ(r.BestTrial, 1);
  EXPECT_EQ(r.Z, 130.0);
  EXPECT_NEAR(r.BestScore, 1.0, 1e-12);
  // The profile file: 121 lines of "Score,,X,Y,Z".
  const std::vector<std::string> lines = MatchProfileLines(r.MatchProfile);
  ASSERT_EQ(lines.size(), 121u);
  for (const std::string& line : lines) {
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4);
    EXPECT_NE(line.find(",,"), std::string::npos);
  }
  EXPECT_EQ(lines.front().substr(lines.front().find(",,")), ",,0,0,130");
  EXPECT_EQ(MatchProfileLines({{0.8734, 512.25, 7.5, 181.5}}).front(), "0.8734,,512.25,7.5,181.5");
}

TEST_F(VerticalSearchTest, TwoSearchImagesScoreTheMeanOfBothWithNoCorrelationIncluded) {
  const Bytes raster = Textured();
  Add(Camera("m", 0, 1000, 9, 9), raster);
  Add(Camera("a", 0, 1000, 9, 9), raster);        // r = 1
  Add(Camera("f", 0, 1000, 9, 9), Bytes(81, 7));  // flat: r = -2
  SearchOutcome outcome = Search(Small({1, 2}));
  ASSERT_EQ(outcome.End, SearchEnd::kFound) << outcome.Why;
  EXPECT_NEAR(outcome.Result.BestScore, -0.5, 1e-12);
  // Only flat search windows: no trial correlated, no result.
  outcome = Search(Small({2}));
  EXPECT_EQ(outcome.End, SearchEnd::kNoResult);
  EXPECT_EQ(outcome.Why, "No trial height correlated");
}

TEST_F(VerticalSearchTest, RefusedWindowsSkipTrialsAndARefusedMasterGivesNoResult) {
  const Bytes raster = Textured();
  Add(Camera("m", 0, 1000, 9, 9), raster);
  // The master point (0, 0, Z) lies at column 4 - 2000 / (1000 - Z) of a search camera 20 m
  // east: inside its 9-pixel raster for the lower trial heights, outside for the upper ones.
  Add(Camera("s", 20, 1000, 9, 9), raster);
  SearchParameters p = Small({1});
  p.StartHeight = 0.0;
  p.HeightHalfRange = 800.0;
  p.HeightStep = 10.0;
  const SearchOutcome outcome = Search(p);
  ASSERT_EQ(outcome.End, SearchEnd::kFound) << outcome.Why;
  EXPECT_EQ(outcome.Result.TrialCount, 161);
  EXPECT_LT(outcome.Result.MatchProfile.size(), 161u);
  EXPECT_GT(outcome.Result.MatchProfile.size(), 0u);

  // The master window leaves its raster: no result, with the store's reason.
  const SearchOutcome off = Search(Small({1}), 0.0035, 0.0);
  EXPECT_EQ(off.End, SearchEnd::kNoResult);
  EXPECT_NE(off.Why.find("outside the raster"), std::string::npos) << off.Why;
}

TEST_F(VerticalSearchTest, ASearchImageRefusedAtEveryTrialGivesNoResultInEitherOrder) {
  // Image 1 sees the master point; image 2 stands 5 km away, so its windows always leave its
  // raster. A trial correlates only when every search image gave a window.
  const Bytes raster = Textured();
  Add(Camera("m", 0, 1000, 9, 9), raster);
  Add(Camera("s", 0, 1000, 9, 9), raster);
  Add(Camera("far", 5000, 1000, 9, 9), raster);
  struct Case {
    const char* name;
    std::vector<int> search;
    SearchEnd end;
  };
  const Case cases[] = {
      {"refused image second", {1, 2}, SearchEnd::kNoResult},
      {"refused image first", {2, 1}, SearchEnd::kNoResult},
      {"both seen", {1, 1}, SearchEnd::kFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchOutcome outcome = Search(Small(c.search));
    EXPECT_EQ(outcome.End, c.end) << outcome.Result.BestScore << " at " << outcome.Result.Z;
    if (c.end == SearchEnd::kNoResult) {
      EXPECT_EQ(outcome.Why, "No trial height correlated");
    }
  }
}

TEST_F(VerticalSearchTest, ParametersThatGiveNoTrialHeightsAreRefused) {
  const Bytes raster = Textured();
  Add(Camera("m", 0, 1000, 9, 9), raster);
  Add(Camera("s", 0, 1000, 9, 9), raster);
  struct Case {
    const char* name;
    double start, step;
    std::vector<int> search;
  };
  const Case cases[] = {
      {"step 0", 0.0, 0.0, {1}},
      {"negative step", 0.0, -0.5, {1}},
      {"start not finite", std::nan(""), 0.5, {1}},
      {"heights that do not advance", 1e20, 0.5, {1}},
      {"search image not loaded", 0.0, 0.5, {2}},
      {"three search images", 0.0, 0.5, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchParameters p = Small(c.search);
    p.StartHeight = c.start;
    p.HeightStep = c.step;
    EXPECT_EQ(Search(p).End, SearchEnd::kNoResult);
  }
}

// Grey value of the ground at (X, Y): smooth texture with a wavelength of a few metres.
std::uint8_t Ground(double x, double y) {
  const double v = 128 + 50 * std::sin(1.7 * x) * std::cos(1.1 * y) + 40 * std::sin(0.9 * x + 2.3 * y) +
                   20 * std::cos(3.1 * x - 0.7 * y);
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

TEST_F(VerticalSearchTest, FindsTheHeightOfFlatGroundSeenFromTwoCameras) {
  // Cameras 50 m above ground at 0 and 25 m east: 1 pixel of parallax per metre of height.
  constexpr double kTrue = 10.0;
  constexpr int kSize = 128;
  for (const double x0 : {0.0, 25.0}) {
    ImageRecord camera = Camera(x0 == 0.0 ? "m" : "s", x0, 50.0 + kTrue, kSize, kSize);
    Bytes raster(kSize * kSize);
    photogrammetry::RotationMatrix identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int row = 0; row < kSize; ++row) {
      for (int col = 0; col < kSize; ++col) {
        const auto xy = photogrammetry::ApplyImageAffine(camera, photogrammetry::AffineMode::PixelToCamera,
                                                         col, kSize - 1.0 - row);
        const auto ground = photogrammetry::MonoplotXY(camera, identity, kTrue, xy->X, xy->Y);
        raster[static_cast<std::size_t>(row * kSize + col)] = Ground(ground->X, ground->Y);
      }
    }
    Add(camera, raster);
  }
  // The master observes the ground point (12.5, 1.0): camera x = 0.01 * 12.5 / 50.
  SearchParameters p = Small({1});
  p.TemplateSize = 17;
  p.StartHeight = 12.0;
  p.HeightHalfRange = 5.0;
  p.HeightStep = 0.5;
  const SearchOutcome outcome = Search(p, 0.01 * 12.5 / 50.0, 0.01 * 1.0 / 50.0);
  ASSERT_EQ(outcome.End, SearchEnd::kFound) << outcome.Why;
  EXPECT_GT(outcome.Result.BestScore, 0.9);
  EXPECT_NEAR(outcome.Result.Z, kTrue, 0.5 + 1.0);  // one step plus one pixel of parallax
  EXPECT_NEAR(outcome.Result.X, 12.5, 0.5);
}

}  // namespace
}  // namespace quorv::surfacematch
