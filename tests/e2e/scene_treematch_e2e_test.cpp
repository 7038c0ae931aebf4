// End to end on the small sample scene: templates captured at the template tree, resized, a
// click on another tree top matched along its ray, and the correlation views around the plot.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

#include <cmath>
#include <filesystem>
#include <string>

#include "common/number_format.h"
#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene.h"
#include "treematch/template_files.h"

namespace quorv::shell {
namespace {

class SceneTreeMatchTest : public test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    truth = MakeSmallScene();
    AddImagesFromMenu(truth.header_files);
    ASSERT_EQ(ImageCount(), 6);
    SetClientSize(1200, 800);
    LoadDemFromMenu(truth.dem_header);
    ASSERT_TRUE(session().height_models.RasterDemLoaded);
    ui->messages.clear();
  }

  const photogrammetry::ImageRecord& Record(int i) {
    return session().images.ImageRecords[static_cast<std::size_t>(i)];
  }
  std::optional<photogrammetry::XyRecord> Pixel(int i, const scene::TruthPoint& p) {
    return photogrammetry::ProjectToPixel(
        Record(i), session().images.RotationMatrices[static_cast<std::size_t>(i)], p.X, p.Y, p.Z);
  }
  // The raw pixel (column, row from the top) nearest to where the point appears in image i.
  std::pair<int, int> RawPixel(int i, const scene::TruthPoint& p) {
    const auto px = Pixel(i, p);
    return {static_cast<int>(std::lround(px->X - Record(i).ColumnOffset)),
            static_cast<int>(std::lround((Record(i).FullHeight - 1 - px->Y) - Record(i).RowOffset))};
  }
  // The grey byte of raw pixel (c, r): the middle byte of a colour pixel.
  int RawGrey(int i, int c, int r) {
    if (raw_.size() <= static_cast<std::size_t>(i)) raw_.resize(6);
    std::string& raw = raw_[static_cast<std::size_t>(i)];
    if (raw.empty()) raw = test::TempRoot::Read(common::MapPath(Record(i).RawImagePath));
    const auto w = static_cast<std::size_t>(Record(i).RawWidth);
    const std::size_t at = static_cast<std::size_t>(c) + w * static_cast<std::size_t>(r);
    return static_cast<unsigned char>(Record(i).ColourFlag == 1 ? raw[3 * at + 1] : raw[at]);
  }
  // The true top's image-plane coordinates in every view's observation boxes.
  void ObserveEverywhere(const scene::TruthPoint& p) {
    for (int i = 0; i < ImageCount(); ++i) {
      const auto xy = photogrammetry::ProjectToCamera(
          Record(i), session().images.RotationMatrices[static_cast<std::size_t>(i)], p.X, p.Y, p.Z);
      form().Text1[2 * i]->setText(QString::fromStdString(common::FormatGeneral(xy->X)));
      form().Text1[2 * i + 1]->setText(QString::fromStdString(common::FormatGeneral(xy->Y)));
    }
  }

  scene::SceneTruth truth;
  std::vector<std::string> raw_;
};

TEST_F(SceneTreeMatchTest, TemplatesClickMatchingAndCorrelationViews) {
  const scene::TruthPoint& tree = truth.solution_point;
  SetSolution(tree.X, tree.Y, tree.Z);
  ObserveEverywhere(tree);
  form().MenuAction("Capture_templates")->trigger();
  EXPECT_TRUE(ui->messages.empty()) << ui->messages.front().text;

  // Each template, laid by its reference pixel on the tree's true top pixel, is the raw image
  // inside its ellipse (0 stored as 1).
  for (int i = 0; i < ImageCount(); ++i) {
    SCOPED_TRACE(i);
    const common::OrRefusal<treematch::TemplateRaster> t =
        treematch::ReadTemplate(treematch::TemplateHeaderPath(i), treematch::TemplateRasterPath(i));
    ASSERT_TRUE(t) << t.reason();
    const auto [top_col, top_row] = RawPixel(i, tree);
    int inside = 0;
    for (int r = 0; r < t->height; ++r) {
      for (int c = 0; c < t->width; ++c) {
        const int v = t->bytes[static_cast<std::size_t>(c + r * t->width)];
        if (v == 0) continue;
        ++inside;
        const int raw = RawGrey(i, top_col - t->ref_col + c, top_row - t->ref_row + r);
        ASSERT_EQ(v, raw == 0 ? 1 : raw) << c << "," << r;
      }
    }
    EXPECT_GT(inside, 100);
  }

  // Resized, an intersection marks its point in yellow.
  form().MenuAction("Resize_templates")->trigger();
  EXPECT_TRUE(ui->messages.empty());
  form().MenuAction("Point_Intersection")->trigger();
  const auto at = overlay::TilePositionOfGround(session().images, session().view.TileRecords, 1,
                                                session().solution.SolutionXYZ);
  ASSERT_TRUE(at);
  const std::optional<QPoint> mark = DrawingPixel(at->X - 1.0, at->Y - 1.0);
  ASSERT_TRUE(mark);
  EXPECT_EQ(form().Picture1[1]->Image().pixelColor(*mark), QColor(255, 255, 0));

  // The click mode: other tree tops seen by every image, each clicked at its true pixel in
  // view 0 from a solution 3 m below it, are found within 1 m in height.
  std::vector<const scene::TruthPoint*> others;
  for (const scene::TruthPoint& t : truth.tree_tops) {
    if (std::hypot(t.X - tree.X, t.Y - tree.Y) < 5.0 ||
        std::hypot(t.X - scene::kSceneCentreX, t.Y - scene::kSceneCentreY) > 20.0) {
      continue;
    }
    bool seen = true;
    for (int i = 0; i < ImageCount(); ++i) {
      const auto [c, r] = RawPixel(i, t);
      seen = seen && c >= 60 && r >= 60 && c < 460 && r < 460;
    }
    bool alone = true;
    for (const scene::TruthPoint& u : truth.tree_tops) {
      if (&u != &t && std::hypot(u.X - t.X, u.Y - t.Y) < 3.0) alone = false;
    }
    if (seen && alone && t.tree_height > 8.0 && others.size() < 6) others.push_back(&t);
  }
  ASSERT_FALSE(others.empty());
  form().MenuAction("Measure_tree_tops_By_Matching")->trigger();
  ASSERT_TRUE(form().ItemChecked("Measure_tree_tops_By_Matching"));
  for (const scene::TruthPoint* other : others) {
    session().solution.SolutionXYZ = {other->X + 1.0, other->Y - 1.0, other->Z - 3.0};
    form().MenuAction("Center_to_xyz_click")->trigger();
    const auto px = Pixel(0, *other);
    const photogrammetry::XyRecord click =
        overlay::TilePositionOfPixel(session().view.TileRecords[0], Record(0), px->X, px->Y);
    ui->messages.clear();
    form().Picture1_MouseDown(0, 1, 0, click.X, click.Y);
    EXPECT_TRUE(ui->messages.empty());
    const photogrammetry::XyzRecord found = session().solution.SolutionXYZ;
    EXPECT_NEAR(found.Z, other->Z, 1.0);
    std::printf("click match: species %d, height %.2f, truth Z %.3f, found Z %.3f (error %+.3f m), \"%s\"\n",
                other->species, other->tree_height, other->Z, found.Z, found.Z - other->Z, Status().c_str());
    EXPECT_TRUE(session().modes.trees.MultiSizeMatchDone);
  }
  form().MenuAction("Measure_tree_tops_By_Matching")->trigger();

  // The correlation views around the plot centre: each image's correlation is at least 0.99 at
  // the template tree's top and highest there within the template's radius (7 pixels).
  SetSolution(truth.plot_centre.X, truth.plot_centre.Y, truth.plot_centre.Z);
  form().MenuAction("Read_plot_center_data")->trigger();
  ui->messages.clear();
  form().MenuAction("Compute_Correlation_Images")->trigger();
  // The pond's windows are flat: the library says so once per image, and the status names them.
  for (const auto& m : ui->messages) EXPECT_EQ(m.text, "Trying to divide by zero in Myfunc_corima");
  if (!ui->messages.empty()) {
    EXPECT_NE(Status().find("flat windows (correlation 0) in image(s) "), std::string::npos) << Status();
  }
  const treematch::CorrStore& store = session().tree_match.corr_store;
  for (int i = 0; i < ImageCount(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(session().view.ImageKind[static_cast<std::size_t>(i)], photogrammetry::kCorrelationImageKind);
    const treematch::CorrSlot& slot = store.Slot(i);
    EXPECT_EQ(slot.Width, 501);
    const auto [top_col, top_row] = RawPixel(i, tree);
    const int c = top_col - static_cast<int>(slot.ColumnOffset - Record(i).ColumnOffset);
    const int r = top_row - static_cast<int>(slot.RowOffset - Record(i).RowOffset);
    const double rho = store.At(i, c, r);
    EXPECT_GE(rho, 0.99);
    for (int dr = -7; dr <= 7; ++dr) {
      for (int dc = -7; dc <= 7; ++dc) {
        if (dc * dc + dr * dr <= 49) {
          EXPECT_LE(store.At(i, c + dc, r + dr), rho);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorv::shell
