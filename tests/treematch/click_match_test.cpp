// Click-driven matching of a tree top along the ray of the click.
#include "treematch/click_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "support/image_files.h"
#include "support/temp_root.h"
#include "treematch/scaled_templates.h"

namespace quorv::treematch {
namespace {

TEST(ClickMatchTest, CandidateHeightsAreARunningSum) {
  const std::vector<double> at150 = CandidateHeights(150.0);
  ASSERT_EQ(at150.size(), 46u);
  EXPECT_EQ(at150.front(), 145.5);
  EXPECT_NEAR(at150[1], 145.7, 1e-12);
  EXPECT_NEAR(at150.back(), 154.5, 1e-9);
  const std::vector<double> at100 = CandidateHeights(100.0);
  ASSERT_EQ(at100.size(), 45u);
  EXPECT_EQ(at100.front(), 95.5);
  EXPECT_NEAR(at100.back(), 104.3, 1e-9);
}

TEST(ClickMatchTest, TheBestSumTakesTheLowestScaleThenCandidateOnTies) {
  struct Case {
    const char* what;
    std::vector<double> sums;  // two scales of three candidates
    std::vector<int> counts;
    std::optional<std::pair<std::size_t, std::size_t>> best;  // scale, candidate
  };
  const std::vector<Case> cases = {
      {"largest",
       {0.1, 0.9, 0.2, 0.3, 1.6, 0.0},
       {2, 2, 2, 2, 2, 2},
       std::pair<std::size_t, std::size_t>{1, 1}},
      {"tie across scales",
       {0.2, 0.7, 0.7, 0.7, 0.1, 0.0},
       {1, 1, 1, 1, 1, 1},
       std::pair<std::size_t, std::size_t>{0, 1}},
      {"all below -1",
       {-1.5, -1.2, -1.9, -2.0, -1.2, -3.0},
       {2, 2, 2, 2, 2, 2},
       std::pair<std::size_t, std::size_t>{0, 1}},
      {"only counted sums",
       {0.0, 0.0, 0.0, -0.4, 0.0, 0.0},
       {0, 0, 0, 1, 0, 0},
       std::pair<std::size_t, std::size_t>{1, 0}},
      {"nothing counted", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, {0, 0, 0, 0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<BestSum> best = FindBestSum(c.sums, c.counts, 3);
    ASSERT_EQ(best.has_value(), c.best.has_value());
    if (best) {
      EXPECT_EQ(best->scale, c.best->first);
      EXPECT_EQ(best->candidate, c.best->second);
    }
  }
}

TEST(ClickMatchTest, TheTemplateMeanIsTheMeanInsideItsEllipse) {
  const std::vector<std::uint8_t> templ = {0, 10, 0, 20, 60, 0};
  EXPECT_EQ(MaskedTemplateMean(templ, 3, 2), 30.0);
  EXPECT_EQ(MaskedTemplateMean(std::vector<std::uint8_t>(4, 0), 2, 2), 0.0);
}

TEST(ClickMatchTest, StatusTextAndMarks) {
  EXPECT_EQ(MatchStatus("", 21.456, 0.4), " H: 21.46 m r = 0.40");
  EXPECT_EQ(MatchStatus("2", -3.0, 0.875), "2 H: -3.00 m r = 0.88");
}

// Two vertical photographs 50 m apart, 300 m above ground height 150 (the support files' test
// image), each showing one round tree top at (1020, 2000, 170): a bright blob on a grey
// background.
class ClickMatchFixture : public ::testing::Test {
 protected:
  static constexpr photogrammetry::XyzRecord kTop{1020.0, 2000.0, 170.0};

  void SetUp() override {
    for (int k = 0; k < 2; ++k) {
      test::TestImage image;
      image.id = 11 + k;
      image.X0 = 1000.0 + 50.0 * k;
      image.colour_flag = k;  // the second image is a colour raster
      const std::string name = "img" + std::to_string(k);
      const auto header = test::WriteTestImage(root_.Path(), image, name);
      common::TextItemReader reader = common::TextItemReader::FromFile(header);
      std::vector<std::int16_t> kinds(photogrammetry::kImageEntries, 0);
      ASSERT_TRUE(photogrammetry::AppendImageFromHeader(images_, reader, kinds));
      // The blob about the top's raw pixel.
      const double col = 300.0 + 1500.0 * (kTop.X - image.X0) / 280.0;
      const double row = 299.0;
      std::string raster;
      for (int r = 0; r < 560; ++r) {
        for (int c = 0; c < 600; ++c) {
          const double d2 = (c - col) * (c - col) + (r - row) * (r - row);
          const auto v = static_cast<char>(std::lround(40.0 + 180.0 * std::exp(-d2 / 18.0)));
          raster.append(k == 1 ? 3 : 1, v);
        }
      }
      root_.Write("c/data/scene/" + name + ".raw", raster);
      // The template: the blob of image 0 inside a radius of 7 pixels.
      if (k == 0) {
        TemplateRaster t{15, 15, 7, 7, {}};
        for (int r = 0; r < 15; ++r) {
          for (int c = 0; c < 15; ++c) {
            const double d2 = (c - 7 + 407 - col) * (c - 7 + 407 - col) + (r - 7) * (r - 7);
            const bool inside = (c - 7) * (c - 7) + (r - 7) * (r - 7) < 50;
            t.bytes.push_back(
                inside ? static_cast<std::uint8_t>(std::lround(40.0 + 180.0 * std::exp(-d2 / 18.0))) : 0);
          }
        }
        scales_ = ScaleTemplate(0, t).scales;
        ASSERT_EQ(scales_.size(), 11u);
      }
    }
  }

  std::optional<ClickMatch> Click(double Z0, const std::vector<int>& selected) {
    const auto xy = photogrammetry::ProjectToCamera(images_.ImageRecords[0], images_.RotationMatrices[0],
                                                    kTop.X, kTop.Y, kTop.Z);
    const auto candidates = CandidatesOnRay(images_, 0, Z0, xy->X, xy->Y);
    if (!candidates) return std::nullopt;
    std::vector<MatchImage> images;
    for (const int i : selected) images.push_back({i, scales_});
    const viewer::ImageStore store(std::span(images_.ImageRecords.data(), 2));
    return MatchCandidates(images_, store, images, *candidates, MaskedTemplateMean,
                           LibraryCorrelation(library_));
  }

  test::TempRoot root_;
  photogrammetry::ImageSet images_;
  std::vector<TemplateRaster> scales_;
  calc::CalcLibrary library_;
};

TEST_F(ClickMatchFixture, TheTopIsFoundOnTheRayFromASolutionMetresOff) {
  for (const double Z0 : {167.0, 170.0, 173.5}) {
    SCOPED_TRACE(Z0);
    const std::optional<ClickMatch> match = Click(Z0, {0, 1});
    ASSERT_TRUE(match);
    EXPECT_NEAR(match->point.Z, kTop.Z, 0.5);
    EXPECT_NEAR(match->point.X, kTop.X, 0.1);
    EXPECT_NEAR(match->point.Y, kTop.Y, 0.1);
    EXPECT_GT(match->r, 0.8);
    EXPECT_LE(match->r, 1.0 + 1e-9);
  }
}

TEST_F(ClickMatchFixture, WindowsOutsideTheRasterAddNothing) {
  // 130 m above the top the ray leaves image 1's raster: only image 0 can be scored, and its
  // windows all sit on the same pixel, so the first candidate stands.
  std::optional<ClickMatch> match = Click(300.0, {1});
  EXPECT_FALSE(match);
  match = Click(300.0, {0, 1});
  ASSERT_TRUE(match);
  EXPECT_EQ(match->candidate, 1);
}

}  // namespace
}  // namespace quorv::treematch
