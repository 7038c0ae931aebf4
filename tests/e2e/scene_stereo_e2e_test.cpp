// End to end on the small sample scene: the pair of a strip's two end images is built from the main
// window and opened in the stereo window; a marker taken as the 3D solution shows without
// parallax in the middle of the anaglyph, and raising the cursor parts the eyes by the parallax
// of the normal case. The marker is found in each eye by its look (a white square with a dark
// centre dot), to a fraction of a pixel, not through the program's projections; these only say
// where it should be.
#include <gtest/gtest.h>
#include <QAction>
#include <QImage>

#include <cmath>
#include <optional>
#include <string>

#include "common/number_format.h"
#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "products/stereo_window.h"
#include "scene/scene.h"
#include "ui/products/form5.h"

namespace quorv::shell {
namespace {

// The position within `reach` pixels of (u0, v0) where one channel of the picture (0 red: the
// left eye, 1 green: the right eye) correlates best with a marker: a bright square of 7 pixels
// with a dark dot of radius 1 at its centre, on darker ground. The best pixel is refined to a
// fraction of a pixel by a parabola through its neighbours' correlations along each axis.
QPointF FindMarker(const QImage& picture, int channel, int u0, int v0, int reach) {
  constexpr int kHalf = 4;
  double tmpl[2 * kHalf + 1][2 * kHalf + 1];
  double t_mean = 0.0;
  for (int dy = -kHalf; dy <= kHalf; ++dy) {
    for (int dx = -kHalf; dx <= kHalf; ++dx) {
      const bool square = std::abs(dx) <= 3 && std::abs(dy) <= 3;
      const bool dot = dx * dx + dy * dy <= 1;
      tmpl[dy + kHalf][dx + kHalf] = dot ? 0.0 : square ? 1.0 : 0.3;
      t_mean += tmpl[dy + kHalf][dx + kHalf];
    }
  }
  t_mean /= (2 * kHalf + 1) * (2 * kHalf + 1);
  const auto value = [&](int u, int v) {
    const QRgb rgb = picture.pixel(u, v);
    return static_cast<double>(channel == 0 ? qRed(rgb) : qGreen(rgb));
  };
  const auto correlation = [&](int u, int v) {
    double mean = 0.0;
    for (int dy = -kHalf; dy <= kHalf; ++dy) {
      for (int dx = -kHalf; dx <= kHalf; ++dx) mean += value(u + dx, v + dy);
    }
    mean /= (2 * kHalf + 1) * (2 * kHalf + 1);
    double st = 0.0, ss = 0.0, tt = 0.0;
    for (int dy = -kHalf; dy <= kHalf; ++dy) {
      for (int dx = -kHalf; dx <= kHalf; ++dx) {
        const double s = value(u + dx, v + dy) - mean, t = tmpl[dy + kHalf][dx + kHalf] - t_mean;
        st += s * t;
        ss += s * s;
        tt += t * t;
      }
    }
    return ss > 0.0 ? st / std::sqrt(ss * tt) : -1.0;
  };
  double best = -2.0;
  QPoint at(-1, -1);
  for (int v = v0 - reach; v <= v0 + reach; ++v) {
    for (int u = u0 - reach; u <= u0 + reach; ++u) {
      const double r = correlation(u, v);
      if (r > best) {
        best = r;
        at = QPoint(u, v);
      }
    }
  }
  EXPECT_GT(best, 0.7) << "no marker near " << u0 << ", " << v0;
  // The vertex of the parabola through (-1, before), (0, best), (1, after).
  const auto vertex = [best](double before, double after) {
    const double curvature = before - 2.0 * best + after;
    return curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
  };
  return {at.x() + vertex(correlation(at.x() - 1, at.y()), correlation(at.x() + 1, at.y())),
          at.y() + vertex(correlation(at.x(), at.y() - 1), correlation(at.x(), at.y() + 1))};
}

class SceneStereoTest : public test::SceneFixture {};

TEST_F(SceneStereoTest, AMarkerRetrievedIntoTheAnaglyphFloatsAtTheCursor) {
  const scene::SceneTruth truth = MakeSmallScene();
  // img1101 and img1103: the ends of one strip, both colour.
  AddImagesFromMenu(std::vector<std::filesystem::path>{truth.header_files[0], truth.header_files[2]});
  ASSERT_EQ(ImageCount(), 2);
  ui->messages.clear();

  // The images' own pixel size, the default folder and pair file.
  ui->inputs = {"100", "c:\\data\\", "c:\\data\\PAIR.TXT"};
  form().MenuAction("Create_anaglyph_pair")->trigger();
  ASSERT_EQ(ui->MessageTexts().back(), "Normalized images computed!");

  form().Open_Stereo_window_Click();
  Settle();
  ui::products::Form5& stereo_window = *form().StereoWindow();
  ui->files.push_back(common::MapPath("c:\\data\\PAIR.TXT"));
  stereo_window.MenuAction("Open_Pair")->trigger();
  ASSERT_TRUE(session().stereo.PairOpen);
  ASSERT_EQ(stereo_window.Picture1->size(), QSize(1048, 758));

  const scene::TruthPoint& marker = truth.ground_points.front();
  SetSolution(marker.X, marker.Y, marker.Z);
  ui->messages.clear();
  stereo_window.MenuAction("Retrieve")->trigger();
  ASSERT_EQ(ui->MessageTexts(), std::vector<std::string>{});
  // hx - 1 = 523, hy - 1 = 378: the cursor's pixel in both eyes, the one nearest to where the
  // marker falls. Found by its look, the marker lies within a pixel of that place in each eye,
  // and the two eyes show it within a pixel of each other: no parallax.
  const QImage centred = stereo_window.Picture1->Image();
  const QPointF left = FindMarker(centred, 0, 523, 378, 6);
  const QPointF right = FindMarker(centred, 1, 523, 378, 6);
  const std::optional<products::CanvasPoints> falls =
      products::ProjectPointToCanvas(session().stereo, {marker.X, marker.Y, marker.Z});
  ASSERT_TRUE(falls.has_value());
  struct Eye {
    const char* name;
    QPointF found;
    double u, v;
  };
  for (const Eye& eye :
       {Eye{"left", left, falls->uL, falls->vL}, Eye{"right", right, falls->uR, falls->vR}}) {
    SCOPED_TRACE(eye.name);
    EXPECT_LE(std::fabs(eye.u - 523.0), 0.5);
    EXPECT_LE(std::fabs(eye.v - 378.0), 0.5);
    EXPECT_LE(std::hypot(eye.found.x() - eye.u, eye.found.y() - eye.v), 1.0)
        << "found at " << eye.found.x() << ", " << eye.found.y() << "; falls at " << eye.u << ", " << eye.v;
  }
  EXPECT_LE(std::hypot(left.x() - right.x(), left.y() - right.y()), 1.0);

  // Save point writes the marker.
  const std::filesystem::path point_file = truth.scene_folder / "saved_point.txt";
  ui->files.push_back(point_file);
  stereo_window.MenuAction("Save_point_File")->trigger();
  EXPECT_EQ(test::TempRoot::Read(point_file), "1," + common::FormatPattern(marker.X, "#.00") + "," +
                                                  common::FormatPattern(marker.Y, "#.00") + "," +
                                                  common::FormatPattern(marker.Z, "#.00") + "\r\n");

  // Ten metres up (a thousand presses of U) and recentred there, the marker on the ground
  // parts the eyes by the change of the normal case's parallax f B / (H - Z) over 10 m.
  for (int k = 0; k < 1000; ++k) stereo_window.Picture1_KeyDown('U', 0);
  stereo_window.Picture1_DblClick();
  const QImage raised = stereo_window.Picture1->Image();
  const QPointF left_raised = FindMarker(raised, 0, 523, 378, 30);
  const QPointF right_raised = FindMarker(raised, 1, 523, 378, 30);
  const photogrammetry::ImageRecord& a = session().images.ImageRecords[0];
  const photogrammetry::ImageRecord& b = session().images.ImageRecords[1];
  const double base = std::hypot(b.X0 - a.X0, b.Y0 - a.Y0, b.Z0 - a.Z0);
  const double height = (a.Z0 + b.Z0) / 2 - marker.Z;
  const double fbp = a.CameraConstant * base / 100e-6;
  const double expected = fbp * (1.0 / height - 1.0 / (height - 10.0));
  EXPECT_NEAR(left_raised.x() - right_raised.x(), expected, 1.5);
  EXPECT_NEAR(left_raised.y(), right_raised.y(), 1.0) << "the marker stays on one row";

  // The main window takes the cursor as its 3D solution.
  session().solution.SolutionValid = false;
  form().MenuAction("Set_3D_solution_To_Stereo_Sol")->trigger();
  EXPECT_TRUE(session().solution.SolutionValid);
  EXPECT_NEAR(session().solution.SolutionXYZ.Z, marker.Z + 10.0, 1e-6);
  EXPECT_NEAR(session().solution.SolutionXYZ.X, marker.X, 1e-6);
}

}  // namespace
}  // namespace quorv::shell
