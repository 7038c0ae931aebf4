#include "ui/shell/drawing_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace quorv::shell {
namespace {

using overlay::DrawOp;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr overlay::RgbColour kRed{255, 0, 0};
constexpr overlay::RgbColour kBlue{0, 0, 255};

// Dots and circles on a picture of 31 x 31 pixels, centred on pixel (15, 15), on both kinds of
// surface: one drawing on a white picture it is given, with positions as they are, and one
// making its own transparent drawing, with positions in whole pixels. Each pixel's rule
// (from its distance d to the centre and its offsets): 1 it has the colour, 0 it has not,
// -1 either (the edge of a circle).
TEST(DrawingSurfaceTest, DotsAndCircles) {
  struct Case {
    const char* what;
    overlay::DrawOps ops;
    QColor colour;
    std::function<int(double d, int dx, int dy)> rule;
    bool ring = false;  // an outline that must show in each quarter round the centre
  };
  const QColor red(255, 0, 0), blue(0, 0, 255);
  const auto band = [](double inner, double outer) {
    return [=](double d, int, int) { return d < inner || d > outer ? 0 : -1; };
  };
  const Case cases[] = {
      {"a dot of five, whatever the draw width",
       {DrawOp::Width(0, 9), DrawOp::DotAt(0, 15.4, 14.6, 5, kRed)},
       red,
       [](double, int dx, int dy) { return std::abs(dx) <= 2 && std::abs(dy) <= 2 ? 1 : 0; }},
      {"a dot of one",
       {DrawOp::DotAt(0, 15, 15, 1, kRed)},
       red,
       [](double d, int, int) { return d == 0 ? 1 : 0; }},
      {"an open circle", {DrawOp::CircleAt(0, 15, 15, 8, kRed, false)}, red, band(6.5, 9.5), true},
      {"an open circle of draw width 3",
       {DrawOp::Width(0, 3), DrawOp::CircleAt(0, 15, 15, 8, kRed, false)},
       red,
       [](double d, int, int) { return d < 5.5 || d > 10.5       ? 0
                                       : std::abs(d - 8.0) < 0.6 ? 1
                                                                 : -1; },
       true},
      {"a filled circle in the fore colour",
       {DrawOp::Fore(0, kBlue), DrawOp::CircleAt(0, 15, 15, 8, std::nullopt, true)},
       blue,
       [](double d, int, int) { return d <= 7.0  ? 1
                                       : d > 9.5 ? 0
                                                 : -1; }},
      {"a filled circle far larger than the picture",
       {DrawOp::CircleAt(0, 15, 15, 1e12, kRed, true)},
       red,
       [](double, int, int) { return 1; }},
      {"an open circle far larger than the picture",
       {DrawOp::CircleAt(0, 15, 15, 1e12, kRed, false)},
       red,
       [](double, int, int) { return 0; }},
      {"no circle of a negative radius or none that is a number",
       {DrawOp::CircleAt(0, 15, 15, -3, kRed, true), DrawOp::CircleAt(0, 15, 15, kNaN, kRed, true),
        DrawOp::CircleAt(0, kNaN, 15, 3, kRed, true)},
       red,
       [](double, int, int) { return 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawingSurface given(DrawingSurface::Positions::kAsGiven);
    QImage white(31, 31, QImage::Format_RGB32);
    white.fill(Qt::white);
    given.SetDrawing(white);
    DrawingSurface own(DrawingSurface::Positions::kWholePixels, [] { return QSize(31, 31); });
    DrawingSurface* const pictures[] = {&given, &own};
    for (DrawingSurface* picture : pictures) {
      SCOPED_TRACE(picture == &given ? "positions as given" : "whole pixels");
      ApplyDrawOps(c.ops, std::span(&picture, 1));
      // A surface of its own makes its drawing only once something is drawn.
      const QImage& drawn = picture->Drawing();
      if (!drawn.isNull()) {
        ASSERT_EQ(drawn.size(), QSize(31, 31));
      }
      int wrong = 0;
      bool on_each_side[4] = {};  // coloured pixels in each quarter
      for (int y = 0; y < 31; ++y) {
        for (int x = 0; x < 31; ++x) {
          const int dx = x - 15, dy = y - 15;
          const int rule = c.rule(std::hypot(dx, dy), dx, dy);
          const bool coloured = !drawn.isNull() && drawn.pixelColor(x, y) == c.colour;
          if (rule >= 0 && coloured != (rule == 1)) ++wrong;
          if (coloured) on_each_side[(dx > 0 ? 1 : 0) + (dy > 0 ? 2 : 0)] = true;
        }
      }
      EXPECT_EQ(wrong, 0);
      if (c.ring) {
        for (const bool side : on_each_side) EXPECT_TRUE(side);
      }
    }
  }
}

// Points in batches of one colour, and points each of its own colour in one step, give the
// very pixels of the same squares drawn one by one as dots (a painter each) in the same order,
// on pictures of every kind, at even and odd draw widths and with both kinds of positions: dots
// overlapping in three colours, reaching over each edge of the picture, lying wholly outside it,
// between pixels, on halves, far out and not numbers.
TEST(DrawingSurfaceTest, PointsInBatchesAreTheDotsOneByOne) {
  struct Case {
    const char* what;
    QImage::Format format;
    QColor picture;
    double pixel_ratio = 1.0;
  };
  const Case cases[] = {
      {"transparent drawing", QImage::Format_ARGB32_Premultiplied, Qt::transparent},
      {"white picture", QImage::Format_RGB32, Qt::white},
      {"picture of straight alpha", QImage::Format_ARGB32, QColor(10, 20, 30, 128)},
      {"picture of 24-bit pixels", QImage::Format_RGB888, Qt::white},
      {"picture of two device pixels a pixel", QImage::Format_ARGB32_Premultiplied, Qt::transparent, 2.0},
  };
  const overlay::RgbColour colours[] = {kRed, kBlue, {0, 160, 40}};
  std::vector<photogrammetry::XyRecord> batches[3];
  overlay::DrawOps one_by_one;
  std::vector<overlay::ColouredPoint> in_order;
  int k = 0;
  for (int y = -8; y <= 24; y += 2) {
    for (int x = -8; x <= 30; x += 3, ++k) {
      const photogrammetry::XyRecord at{x + 0.13 * (k % 4), y - 0.21 * (k % 3)};
      batches[k % 3].push_back(at);
      one_by_one.push_back(DrawOp::DotAt(0, at.X, at.Y, 0, colours[k % 3]));
      in_order.push_back({static_cast<float>(at.X), static_cast<float>(at.Y), colours[k % 3]});
    }
  }
  // Halves, which go up, on and off the picture's edges.
  for (const photogrammetry::XyRecord at : {photogrammetry::XyRecord{2.5, 7.5}, {-0.5, 16.5}, {22.5, -1.5}}) {
    batches[k % 3].push_back(at);
    one_by_one.push_back(DrawOp::DotAt(0, at.X, at.Y, 0, colours[k % 3]));
    in_order.push_back({static_cast<float>(at.X), static_cast<float>(at.Y), colours[k % 3]});
    ++k;
  }
  batches[0].push_back({kNaN, 3.0});
  batches[1].push_back({4.0, 1e7});
  in_order.push_back({static_cast<float>(kNaN), 3.0f, kRed});
  in_order.push_back({4.0f, 1e7f, kBlue});
  for (const int width : {1, 2, 3, 4, 5, 12}) {
    SCOPED_TRACE(width);
    overlay::DrawOps batched = {DrawOp::Width(0, width)};
    for (int c = 0; c < 3; ++c) batched.push_back(DrawOp::PointsAt(0, batches[c], colours[c]));
    // The dots one by one, colour after colour as the batches draw them.
    overlay::DrawOps dots;
    for (int c = 0; c < 3; ++c) {
      for (std::size_t i = static_cast<std::size_t>(c); i < one_by_one.size(); i += 3) {
        dots.push_back(one_by_one[i]);
        dots.back().size = width;
      }
    }
    const overlay::DrawOps coloured = {DrawOp::Width(0, width), DrawOp::ColouredPointsAt(0, in_order)};
    overlay::DrawOps dots_in_order;
    for (const overlay::ColouredPoint& point : in_order)
      dots_in_order.push_back(DrawOp::DotAt(0, point.x, point.y, width, point.colour));
    for (const Case& c : cases) {
      for (const auto positions :
           {DrawingSurface::Positions::kWholePixels, DrawingSurface::Positions::kAsGiven}) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(positions == DrawingSurface::Positions::kAsGiven ? "positions as given"
                                                                      : "whole pixels");
        QImage picture(23, 17, c.format);
        picture.fill(c.picture);
        picture.setDevicePixelRatio(c.pixel_ratio);
        // How many pixels differ between the two sets of steps carried out on the picture.
        const auto differing = [&](const overlay::DrawOps& steps, const overlay::DrawOps& reference) {
          DrawingSurface drawn(positions), expected(positions);
          drawn.SetDrawing(picture);
          expected.SetDrawing(picture);
          DrawingSurface* const drawn_picture[] = {&drawn};
          DrawingSurface* const expected_picture[] = {&expected};
          ApplyDrawOps(steps, drawn_picture);
          ApplyDrawOps(reference, expected_picture);
          EXPECT_NE(drawn.Drawing(), picture);
          int count = 0;
          for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
              if (drawn.Drawing().pixel(x, y) != expected.Drawing().pixel(x, y)) ++count;
            }
          }
          return count;
        };
        EXPECT_EQ(differing(batched, dots), 0);
        EXPECT_EQ(differing(coloured, dots_in_order), 0);
      }
    }
  }
}

// Each step goes to the picture of its tile; steps for a tile without one are skipped.
TEST(DrawingSurfaceTest, StepsGoToThePictureOfTheirTile) {
  DrawingSurface first(DrawingSurface::Positions::kWholePixels, [] { return QSize(8, 8); });
  DrawingSurface third(DrawingSurface::Positions::kWholePixels, [] { return QSize(8, 8); });
  DrawingSurface* const pictures[] = {&first, nullptr, &third};
  ApplyDrawOps(
      {DrawOp::DotAt(0, 1, 1, 1, kRed), DrawOp::DotAt(1, 2, 2, 1, kRed), DrawOp::DotAt(2, 3, 3, 1, kBlue),
       DrawOp::DotAt(3, 4, 4, 1, kRed), DrawOp::DotAt(-1, 5, 5, 1, kRed)},
      pictures);
  const auto coloured = [](const DrawingSurface& picture) {
    std::vector<QPoint> pixels;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (picture.Drawing().pixelColor(x, y).alpha() != 0) pixels.emplace_back(x, y);
      }
    }
    return pixels;
  };
  EXPECT_EQ(coloured(first), std::vector{QPoint(1, 1)});
  EXPECT_EQ(coloured(third), std::vector{QPoint(3, 3)});
  EXPECT_EQ(third.Drawing().pixelColor(3, 3), QColor(0, 0, 255));
}

// With the not-mask pen each channel of a line's pixels becomes 255 - (pen AND picture): once
// it inverts the channels the pen holds and fills the others, twice it fills the channels the
// pen lacks and leaves the others as they were. Text combines the same way; the copy pen comes
// back with its step.
TEST(DrawingSurfaceTest, TheNotMaskPenCombinesEachChannelWithThePicture) {
  const QColor picture(200, 90, 30);
  struct Case {
    const char* what;
    overlay::DrawOps ops;
    QColor expected;
  };
  const overlay::RgbColour cyan{0, 255, 255};
  const auto line = [](overlay::RgbColour colour) { return DrawOp::LineBetween(0, 1, 4, 9, 4, colour); };
  const Case cases[] = {
      {"copy pen", {DrawOp::Width(0, 2), line(cyan)}, QColor(0, 255, 255)},
      {"once", {DrawOp::Mode(0, overlay::PenMode::kNotMask), line(cyan)}, QColor(255, 255 - 90, 255 - 30)},
      {"twice, left eye",
       {DrawOp::Mode(0, overlay::PenMode::kNotMask), line(cyan), line(cyan)},
       QColor(255, 90, 30)},
      {"twice, right eye",
       {DrawOp::Mode(0, overlay::PenMode::kNotMask), line(kRed), line(kRed)},
       QColor(200, 255, 255)},
      {"back to the copy pen",
       {DrawOp::Mode(0, overlay::PenMode::kNotMask), DrawOp::Mode(0, overlay::PenMode::kCopy), line(kRed)},
       QColor(255, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawingSurface surface(DrawingSurface::Positions::kWholePixels);
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(picture);
    surface.SetDrawing(image);
    DrawingSurface* const pictures[] = {&surface};
    ApplyDrawOps(c.ops, pictures);
    EXPECT_EQ(surface.Drawing().pixelColor(5, 4), c.expected);
    EXPECT_EQ(surface.Drawing().pixelColor(5, 7), picture) << "off the line";
  }

  // Text printed twice in the left eye's colour: its pixels full red, green and blue kept.
  DrawingSurface surface(DrawingSurface::Positions::kWholePixels);
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(picture);
  surface.SetDrawing(image);
  DrawingSurface* const pictures[] = {&surface};
  ApplyDrawOps({DrawOp::Font(0, 14), DrawOp::Bold(0, true), DrawOp::Mode(0, overlay::PenMode::kNotMask),
                DrawOp::Fore(0, cyan), DrawOp::MoveTo(0, 2, 2), DrawOp::PrintText(0, "H"),
                DrawOp::MoveTo(0, 2, 2), DrawOp::PrintText(0, "H")},
               pictures);
  int text = 0, other = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const QColor now = surface.Drawing().pixelColor(x, y);
      if (now == QColor(255, 90, 30)) {
        ++text;
      } else if (now != picture) {
        ++other;
      }
    }
  }
  EXPECT_GT(text, 10);
  EXPECT_EQ(other, 0);
}

TEST(DrawingPixel, PositionsAreSinglePrecisionAndNearTheTile) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double x;
    double y;
    std::optional<QPoint> expected;
  };
  const Case cases[] = {
      {"in the tile", 0.1, 100.0, QPoint(0, 100)},
      // Just below a half in double, exactly a half in single: the single rounds up, each way.
      {"half a pixel in single precision", 2.49999999, 7.49999999, QPoint(3, 8)},
      {"negative", -2.6, -0.4, QPoint(-3, 0)},
      {"just inside the limit", 1.0e6, -1.0e6, QPoint(1000000, -1000000)},
      {"beyond the limit", 1.0e6 + 1.0, 0.0, std::nullopt},
      {"far above", 0.0, -1.0e9, std::nullopt},
      {"beyond the single range", 1.0e300, 0.0, std::nullopt},
      {"not a number", kNaN, 0.0, std::nullopt},
      {"infinite", 0.0, -kInf, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(DrawingPixel(test.x, test.y), test.expected);
  }
}

}  // namespace
}  // namespace quorv::shell
