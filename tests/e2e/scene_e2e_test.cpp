// End to end on the small sample scene: its images are added through the file dialog, the
// views are centred on a ground marker of the truth listing, and every view shows that
// marker's dark centre dot at its middle pixel.
#include <gtest/gtest.h>
#include <QAction>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/conversions.h"
#include "e2e/scene_fixture.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene.h"

namespace quorv::shell {
namespace {

// The raw-raster pixel nearest to where a ground point appears in image i.
struct RawPixel {
  int column = 0;
  int row = 0;
};

class SceneEndToEndTest : public test::SceneFixture {
 protected:
  RawPixel KnownPixel(int i, const scene::TruthPoint& point) {
    const auto slot = static_cast<std::size_t>(i);
    const photogrammetry::ImageRecord& record = session().images.ImageRecords[slot];
    const auto pixel = photogrammetry::ProjectToPixel(record, session().images.RotationMatrices[slot],
                                                      point.X, point.Y, point.Z);
    EXPECT_TRUE(pixel.has_value());
    if (!pixel) return {};
    const double row_from_top = record.FullHeight - 1 - pixel->Y;
    return {static_cast<int>(std::lround(pixel->X - record.ColumnOffset)),
            static_cast<int>(std::lround(row_from_top - record.RowOffset))};
  }

  // Half the largest even window that can stand centred on the point in every image.
  int CentredHalfWindow(const scene::TruthPoint& point) {
    int half = 1 << 20;
    for (int i = 0; i < ImageCount(); ++i) {
      const photogrammetry::ImageRecord& record = session().images.ImageRecords[static_cast<std::size_t>(i)];
      const RawPixel p = KnownPixel(i, point);
      const int width = static_cast<int>(record.RawWidth);
      const int height = static_cast<int>(record.RawHeight);
      half = std::min({half, p.column + 1, width - 1 - p.column, p.row + 1, height - 1 - p.row});
    }
    return half;
  }
};

TEST_F(SceneEndToEndTest, CentringOnAGroundMarkerShowsItAtTheMiddleOfEveryView) {
  const scene::SceneTruth truth = MakeSmallScene();
  ASSERT_FALSE(truth.ground_points.empty());

  AddImagesFromMenu(truth.header_files);
  ASSERT_EQ(ImageCount(), static_cast<int>(truth.header_files.size()));
  ASSERT_GE(ImageCount(), 4);
  ASSERT_LE(ImageCount(), 6);
  // (Single images in the large start window ask for more than the small rasters hold and
  // are shown whole, with "Pan window is too large"; that is not what is checked here.)
  // The dialog opened in the scene folder.
  EXPECT_EQ(ui->dialog_folders.front(), truth.scene_folder);

  // The marker that lies furthest from the raster edges in all images.
  const scene::TruthPoint* marker = &truth.ground_points.front();
  for (const scene::TruthPoint& point : truth.ground_points) {
    if (CentredHalfWindow(point) > CentredHalfWindow(*marker)) marker = &point;
  }
  // A tile edge (a multiple of 4) whose window fits about the marker in every image.
  const int edge = std::min(CentredHalfWindow(*marker) * 2 / 4 * 4, 200);
  ASSERT_GE(edge, 120) << "the scene's markers lie too near the raster edges";
  // Four to six images stand in two rows of three: the width gives the edge, the height
  // leaves room for the controls above the tiles.
  SetClientSize(3 * edge + 140, 2 * edge + 240);
  ASSERT_EQ(session().view.TileSize, edge);
  ui->messages.clear();

  session().solution.SolutionXYZ = {marker->X, marker->Y, marker->Z};
  session().solution.SolutionValid = true;
  form().MenuAction("Center_to_xyz_click")->trigger();
  EXPECT_EQ(Status(), "Images centered to given XYZ");
  EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;

  const int middle = edge / 2 - 1;  // the window's centre column and row in the tile
  for (int i = 0; i < ImageCount(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const RawPixel known = KnownPixel(i, *marker);
    EXPECT_EQ(Tile(i).FirstColumn, known.column - middle);
    EXPECT_EQ(Tile(i).FirstRow, known.row - middle);

    // The picture itself, without the program's mark: the dark dot at the middle, inside the
    // marker's bright square three pixels out on every side.
    const QImage picture = Picture(i);
    ASSERT_EQ(picture.size(), QSize(edge, edge));
    const auto brightness = [&picture](int x, int y) { return qGray(picture.pixel(x, y)); };
    const int dot = brightness(middle, middle);
    EXPECT_LT(dot, 60);
    for (const QPoint step : {QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3)}) {
      EXPECT_GT(brightness(middle + step.x(), middle + step.y()), dot + 80) << step.x() << "," << step.y();
    }
    // The program marks the point in white over it.
    EXPECT_EQ(form().Picture1[static_cast<std::size_t>(i)]->Image().pixelColor(middle, middle),
              QColor(Qt::white));
  }
}

}  // namespace
}  // namespace quorv::shell
