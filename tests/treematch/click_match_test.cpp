// Click-driven matching of a tree top along the ray of the click.
#include "treematch/click_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "support/image_files.h"
#include "support/temp_root.h"
#include "treematch/masked_correlation.h"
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

// Two score tables agree to the bit.
void ExpectSameTable(const ScoreTable& a, const ScoreTable& b) {
  EXPECT_EQ(a.candidates, b.candidates);
  EXPECT_EQ(a.counts, b.counts);
  ASSERT_EQ(a.sums.size(), b.sums.size());
  for (std::size_t e = 0; e < a.sums.size(); ++e) {
    if (std::bit_cast<std::uint64_t>(a.sums[e]) != std::bit_cast<std::uint64_t>(b.sums[e]))
      ADD_FAILURE() << "entry " << e << ": " << a.sums[e] << " against " << b.sums[e];
  }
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
          // A faint texture keeps the background from being flat.
          const auto v =
              static_cast<char>(std::lround(40.0 + 180.0 * std::exp(-d2 / 18.0)) + (c * 7 + r * 3) % 5);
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
        const common::OrRefusal<std::vector<TemplateRaster>> scaled = ScaleTemplate(0, t);
        ASSERT_TRUE(scaled) << scaled.reason();
        scales_ = *scaled;
        ASSERT_EQ(scales_.size(), 11u);
      }
    }
  }

  // The candidates of a click on the top's pixel in image 0 at Z0.
  std::vector<photogrammetry::XyzRecord> Candidates(double Z0) const {
    const auto xy = photogrammetry::ProjectToCamera(images_.ImageRecords[0], images_.RotationMatrices[0],
                                                    kTop.X, kTop.Y, kTop.Z);
    return CandidatesOnRay(images_, 0, Z0, xy->X, xy->Y).value_or(std::vector<photogrammetry::XyzRecord>{});
  }

  // The click's own scores, checked against the one-window correlation window by window.
  ScoreTable Scores(std::span<const photogrammetry::XyzRecord> candidates,
                    std::span<const MatchImage> images) {
    const viewer::ImageStore store(std::span(images_.ImageRecords.data(), 2));
    const ScoreTable table = ScoreCandidates(images_, store, images, candidates);
    ExpectSameTable(table, ScoreEachWindow(images_, store, images, candidates, MaskedTemplateMean,
                                           MaskedWindowCorrelation));
    return table;
  }

  std::optional<ClickMatch> Click(double Z0, const std::vector<int>& selected) {
    const std::vector<photogrammetry::XyzRecord> candidates = Candidates(Z0);
    if (candidates.empty()) return std::nullopt;
    std::vector<MatchImage> images;
    for (const int i : selected) images.push_back({i, scales_});
    return BestMatch(Scores(candidates, images), candidates);
  }

  test::TempRoot root_;
  photogrammetry::ImageSet images_;
  std::vector<TemplateRaster> scales_;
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

TEST_F(ClickMatchFixture, TheTrueTopBeatsADarkerCopyOfIt) {
  // A third photograph 65 m beside the first sees the click's candidates spread along a row.
  // Its raster is grey 120 with the template pasted where candidate 45 puts it (the true top)
  // and a darker copy (91 % of each value, less 12) where candidate 3 does.
  test::TestImage side;
  side.id = 13;
  side.X0 = 1065.0;
  const auto header = test::WriteTestImage(root_.Path(), side, "side");
  common::TextItemReader reader = common::TextItemReader::FromFile(header);
  std::vector<std::int16_t> kinds(photogrammetry::kImageEntries, 0);
  ASSERT_TRUE(photogrammetry::AppendImageFromHeader(images_, reader, kinds));
  const TemplateRaster& t = scales_[0];
  const std::vector<photogrammetry::XyzRecord> candidates = Candidates(170.0);
  ASSERT_EQ(candidates.size(), 46u);
  const photogrammetry::ImageRecord& record = images_.ImageRecords[2];
  const auto origin = [&](std::size_t k) {
    const auto px = photogrammetry::ProjectToPixel(record, images_.RotationMatrices[2], candidates[k].X,
                                                   candidates[k].Y, candidates[k].Z);
    return std::pair{std::lround(px->X - record.ColumnOffset) - t.ref_col,
                     std::lround(record.FullHeight - 1 - px->Y - record.RowOffset) - t.ref_row};
  };
  constexpr std::size_t kTrue = 44;
  constexpr std::size_t kDarker = 2;
  const auto [true_col, true_row] = origin(kTrue);
  const auto [dark_col, dark_row] = origin(kDarker);
  ASSERT_GT(std::abs(true_col - dark_col), t.width + 2) << "the two copies lie apart";
  for (const long at : {true_col, dark_col}) ASSERT_TRUE(at >= 0 && at + t.width <= 600);
  for (const long at : {true_row, dark_row}) ASSERT_TRUE(at >= 0 && at + t.height <= 560);
  std::string raster(600 * 560, static_cast<char>(120));
  for (int r = 0; r < t.height; ++r) {
    for (int c = 0; c < t.width; ++c) {
      const std::uint8_t v = t.bytes[static_cast<std::size_t>(r * t.width + c)];
      if (v == 0) continue;
      raster[static_cast<std::size_t>((true_row + r) * 600 + true_col + c)] = static_cast<char>(v);
      raster[static_cast<std::size_t>((dark_row + r) * 600 + dark_col + c)] =
          static_cast<char>(std::lround(0.91 * v) - 12);
    }
  }
  root_.Write("c/data/scene/side.raw", raster);
  const viewer::ImageStore store(std::span(images_.ImageRecords.data(), 3));
  const std::vector<MatchImage> selected = {{2, std::vector<TemplateRaster>(11, t)}};
  const ScoreTable table = ScoreCandidates(images_, store, selected, candidates);
  ExpectSameTable(table, ScoreEachWindow(images_, store, selected, candidates, MaskedTemplateMean,
                                         MaskedWindowCorrelation));
  EXPECT_NEAR(table.sums[kTrue], 1.0, 1e-12) << "the exact copy";
  EXPECT_LT(table.sums[kDarker], table.sums[kTrue]);
  EXPECT_GT(table.sums[kDarker], 0.99) << "the darker copy is still the same shape";
  const std::optional<ClickMatch> match = BestMatch(table, candidates);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->candidate, static_cast<int>(kTrue) + 1);
  EXPECT_NEAR(match->r, 1.0, 1e-12);
}

TEST_F(ClickMatchFixture, TheClickScoresEqualTheOneWindowCorrelationWindowByWindow) {
  // Each case changes image 1; the table must equal the one-window correlation's, with
  // image 1's r in the entries the case expects.
  enum class Image1Adds { kEverywhere, kSomewhere, kNowhere, kAllButScale4 };
  struct Case {
    const char* what;
    double Z0;
    std::size_t rows;    // rows of image 1's raster kept in its file (0: all)
    bool scale4_short;   // image 1's scale 4 one byte short of its size
    double right, down;  // image 1's windows moved by its crop offsets (raw pixels)
    Image1Adds adds;
  };
  const std::vector<Case> cases = {
      {"both images whole", 170.0, 0, false, 0.0, 0.0, Image1Adds::kEverywhere},
      {"image 1's file ends in the windows' rows", 170.0, 305, false, 0.0, 0.0, Image1Adds::kSomewhere},
      {"image 1's file ends above every window", 170.0, 200, false, 0.0, 0.0, Image1Adds::kNowhere},
      {"a scale that does not fill its size", 168.0, 0, true, 0.0, 0.0, Image1Adds::kAllButScale4},
      // Windows about raw pixel (595, 555) of the 600 x 560 raster, instead of (139, 299).
      {"image 1's windows reach past its right and bottom edges", 170.0, 0, false, 456.0, 256.0,
       Image1Adds::kSomewhere},
  };
  const std::filesystem::path raw1 = root_.Path() / "c" / "data" / "scene" / "img1.raw";
  const std::string whole = test::TempRoot::Read(raw1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root_.Write("c/data/scene/img1.raw", c.rows == 0 ? whole : whole.substr(0, 1800 * c.rows));
    photogrammetry::ImageRecord& record = images_.ImageRecords[1];
    const photogrammetry::ImageRecord kept = record;
    record.ColumnOffset -= c.right;
    record.RowOffset -= c.down;
    std::vector<MatchImage> images = {{0, scales_}, {1, scales_}};
    if (c.scale4_short) images[1].scales[3].bytes.pop_back();
    const std::vector<photogrammetry::XyzRecord> candidates = Candidates(c.Z0);
    const ScoreTable table = Scores(candidates, images);
    record = kept;
    // Entries with image 1's r (image 0 adds to every entry), all and of scale 4.
    int with_image1 = 0, scale4_with_image1 = 0;
    for (std::size_t e = 0; e < table.counts.size(); ++e) {
      if (table.counts[e] != 2) continue;
      ++with_image1;
      if (e / candidates.size() == 3) ++scale4_with_image1;
    }
    const auto entries = static_cast<int>(table.counts.size());
    const auto per_scale = static_cast<int>(candidates.size());
    switch (c.adds) {
      case Image1Adds::kEverywhere:
        EXPECT_EQ(with_image1, entries);
        break;
      case Image1Adds::kSomewhere:
        EXPECT_GT(with_image1, 0);
        EXPECT_LT(with_image1, entries);
        break;
      case Image1Adds::kNowhere:
        EXPECT_EQ(with_image1, 0);
        break;
      case Image1Adds::kAllButScale4:
        EXPECT_EQ(scale4_with_image1, 0);
        EXPECT_EQ(with_image1, entries - per_scale);
        break;
    }
    EXPECT_GE(*std::min_element(table.counts.begin(), table.counts.end()), 1) << "image 0 adds everywhere";
  }
}

}  // namespace
}  // namespace quorv::treematch
