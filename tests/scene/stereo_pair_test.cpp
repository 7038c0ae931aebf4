// Two overlapping scene images rectified to one common orientation by the library, through the
// run-time loader, and composed into an anaglyph: every ground marker lies on one row of both
// normalised images, at the column the geometry predicts, and shows in red and in cyan.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "scene/scene.h"
#include "support/temp_root.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;
using photogrammetry::ImageRecord;
using photogrammetry::RotationMatrix;

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct V3 {
  double x, y, z;
};
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Unit(const V3& v) {
  const double n = std::sqrt(Dot(v, v));
  return {v.x / n, v.y / n, v.z / n};
}

// A scene image as the program reads it: its header and rotation (camera to ground).
struct SceneImage {
  ImageRecord record;
  RotationMatrix rotation{};
  V3 centre{};
};

SceneImage Load(const fs::path& header) {
  common::TextItemReader reader = common::TextItemReader::FromFile(header);
  SceneImage image;
  image.record = photogrammetry::ReadImageHeader(reader);
  image.rotation = photogrammetry::ComputeRotationMatrix(image.record);
  image.centre = {image.record.X0, image.record.Y0, image.record.Z0};
  return image;
}

// The common orientation of a pair: x along the base, z up as far as the base allows.
struct Normal {
  V3 e1, e2, e3;  // columns of the normal rotation (camera to ground)
};

Normal NormalOf(const SceneImage& left, const SceneImage& right) {
  const V3 e1 =
      Unit({right.centre.x - left.centre.x, right.centre.y - left.centre.y, right.centre.z - left.centre.z});
  const V3 e3 = Unit({-e1.z * e1.x, -e1.z * e1.y, 1.0 - e1.z * e1.z});
  const V3 e2{e3.y * e1.z - e3.z * e1.y, e3.z * e1.x - e3.x * e1.z, e3.x * e1.y - e3.y * e1.x};
  return {e1, e2, e3};
}

// The normalised image-plane point of a ground point seen from a projection centre.
std::array<double, 2> NormalPoint(const Normal& n, const V3& centre, const TruthPoint& p, double f) {
  const V3 d{p.X - centre.x, p.Y - centre.y, p.Z - centre.z};
  return {-f * Dot(n.e1, d) / Dot(n.e3, d), -f * Dot(n.e2, d) / Dot(n.e3, d)};
}

// Where a ground point's content lands in a normalised image of window (g0, g1, s), found from the
// image's own camera model: each output pixel shows the raw pixel its position falls in, so the
// content of raw position p shows where the position is p + 1/2 (column, and row from the top).
std::array<double, 2> PredictedOutput(const SceneImage& image, const Normal& n, const TruthPoint& p,
                                      double g0, double g1, double s) {
  const ImageRecord& r = image.record;
  const auto pixel = photogrammetry::ProjectToPixel(r, image.rotation, p.X, p.Y, p.Z);
  EXPECT_TRUE(pixel.has_value());
  const auto xy = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera,
                                                   pixel->X + 0.5, pixel->Y - 0.5);
  EXPECT_TRUE(xy.has_value());
  const photogrammetry::XyzRecord ray = photogrammetry::CameraRay(r, image.rotation, xy->X, xy->Y);
  const V3 d{ray.X, ray.Y, ray.Z};
  const double f = r.CameraConstant;
  const double x = -f * Dot(n.e1, d) / Dot(n.e3, d);
  const double y = -f * Dot(n.e2, d) / Dot(n.e3, d);
  // Output pixel (c, r) holds the point (g0 + (c + 0.5) s, g1 - r s + s / 2).
  return {(x - g0) / s - 0.5, (g1 + 0.5 * s - y) / s};
}

// M = R^T N, read row by row: normalised camera directions into the image's camera directions.
std::array<double, 9> MatrixOf(const SceneImage& image, const Normal& n) {
  const std::array<V3, 3> columns = {n.e1, n.e2, n.e3};
  std::array<double, 9> m{};
  for (int r = 0; r < 3; ++r) {
    const V3 image_axis{photogrammetry::RotationElement(image.rotation, 1, r + 1),
                        photogrammetry::RotationElement(image.rotation, 2, r + 1),
                        photogrammetry::RotationElement(image.rotation, 3, r + 1)};
    for (std::size_t c = 0; c < 3; ++c) m[static_cast<std::size_t>(3 * r) + c] = Dot(image_axis, columns[c]);
  }
  return m;
}

// The image affine taken to the raw raster: crop offsets folded in, rows counted upward from the
// raw raster's bottom row.
std::array<double, 6> RawAffine(const ImageRecord& r) {
  return {r.A1, r.A2, r.A0 - r.ColumnOffset, r.B1, r.B2, r.B0 + r.RawHeight - r.FullHeight + r.RowOffset};
}

// The middle of the dark dot near (column, row) in an image of kWidth x kHeight: the centroid of
// the darkness below 128 within three pixels, and the darkest value there. One byte of `stride`
// per pixel is read, at `channel`; rows are stored bottom first unless `top_first`.
struct DarkDot {
  double column = 0.0;
  double row = 0.0;
  int darkest = 255;
};
DarkDot DotNear(const std::string& bytes, double column, double row, int stride = 1, int channel = 0,
                bool top_first = false) {
  DarkDot dot;
  double weight = 0.0;
  const int c0 = static_cast<int>(std::lround(column));
  const int r0 = static_cast<int>(std::lround(row));
  for (int r = r0 - 3; r <= r0 + 3; ++r) {
    for (int c = c0 - 3; c <= c0 + 3; ++c) {
      if (r < 0 || r >= kHeight || c < 0 || c >= kWidth) continue;
      const int stored_row = top_first ? r : kHeight - 1 - r;
      const int grey = static_cast<unsigned char>(
          bytes[static_cast<std::size_t>((stored_row * kWidth + c) * stride + channel)]);
      dot.darkest = std::min(dot.darkest, grey);
      if (grey >= 128) continue;
      weight += 128 - grey;
      dot.column += (128 - grey) * c;
      dot.row += (128 - grey) * r;
    }
  }
  if (weight > 0) {
    dot.column /= weight;
    dot.row /= weight;
  }
  return dot;
}

TEST(SceneStereoPairTest, NormalisedPairPutsEveryMarkerOnOneRowAndTheAnaglyphShowsItTwice) {
  test::TempRoot root;
  const SceneTruth truth = MakeScene({.small = true, .seed = 5, .root = root.Path()});
  // Two grey images of the second strip.
  std::vector<SceneImage> images;
  for (const fs::path& header : truth.header_files) images.push_back(Load(header));
  const SceneImage* left = nullptr;
  const SceneImage* right = nullptr;
  for (const SceneImage& image : images) {
    if (image.record.ImageId == 1203) left = &image;
    if (image.record.ImageId == 1201) right = &image;
  }
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  ASSERT_EQ(left->record.ColourFlag, 0);
  ASSERT_EQ(right->record.ColourFlag, 0);
  const double f = left->record.CameraConstant;
  const double s = 1.0 / left->record.A1;  // one raw pixel on the image plane
  const Normal normal = NormalOf(*left, *right);

  calc::CalcLibrary library;
  std::vector<std::string> messages;
  library.SetMessageHandler([](const char* text, const char*,
                               void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                            &messages);

  // One window for both: the markers' mean in the middle; rows shared, columns each its own.
  std::array<std::array<double, 2>, 2> mean{};
  for (const TruthPoint& marker : truth.ground_points) {
    for (std::size_t i = 0; i < 2; ++i) {
      const auto point = NormalPoint(normal, (i == 0 ? left : right)->centre, marker, f);
      mean[i][0] += point[0] / static_cast<double>(truth.ground_points.size());
      mean[i][1] += point[1] / static_cast<double>(truth.ground_points.size());
    }
  }
  const double g1 = 0.5 * (mean[0][1] + mean[1][1]) + 0.5 * kHeight * s;
  const std::array<const char*, 2> outputs = {"c:\\data\\left_norm.raw", "c:\\data\\right_norm.raw"};
  std::array<double, 2> g0{};
  std::array<std::string, 2> normalised;
  for (std::size_t i = 0; i < 2; ++i) {
    const SceneImage& image = i == 0 ? *left : *right;
    g0[i] = mean[i][0] - 0.5 * kWidth * s;
    const std::array<double, 4> g = {g0[i], g1, s, 0.0};
    const std::array<double, 6> a = RawAffine(image.record);
    const std::array<double, 9> m = MatrixOf(image, normal);
    ASSERT_EQ(QUORVCALC_ENTRY(library, MYFUNC_CREATENORMALIZEDIMAGE)(
                  f, kWidth, kHeight, static_cast<std::int32_t>(image.record.RawWidth),
                  static_cast<std::int32_t>(image.record.RawHeight), image.record.RawImagePath.c_str(),
                  outputs[i], g.data(), a.data(), m.data()),
              1.0);
    normalised[i] = test::TempRoot::Read(common::MapPath(outputs[i], root.Path()));
    ASSERT_EQ(normalised[i].size(), static_cast<std::size_t>(kWidth * kHeight));
  }

  const double bitmap = QUORVCALC_ENTRY(library, MYFUNC_CREATEBMP)(
      outputs[0], outputs[1], "c:\\data\\pic_left.bmp", 1, 0, 0, 1, 1, kWidth, 0, 0, 0, 1.0, 1.0, kWidth,
      kHeight, kHeight, kWidth, 0);
  ASSERT_EQ(bitmap, 1.0);
  const std::string bmp = test::TempRoot::Read(root.Path() / "c/data/pic_left.bmp").substr(54);
  EXPECT_TRUE(messages.empty());

  ASSERT_FALSE(truth.ground_points.empty());
  for (std::size_t k = 0; k < truth.ground_points.size(); ++k) {
    SCOPED_TRACE("marker " + std::to_string(k + 1));
    std::array<DarkDot, 2> dots;
    for (std::size_t i = 0; i < 2; ++i) {
      const auto predicted =
          PredictedOutput(i == 0 ? *left : *right, normal, truth.ground_points[k], g0[i], g1, s);
      dots[i] = DotNear(normalised[i], predicted[0], predicted[1]);
      EXPECT_LT(dots[i].darkest, 70) << "no marker dot near " << predicted[0] << ", " << predicted[1];
      EXPECT_NEAR(dots[i].column, predicted[0], 1.0);
      EXPECT_NEAR(dots[i].row, predicted[1], 1.0);
      // In the anaglyph the left image's dot is dark in red, the right one's in green and blue.
      const DarkDot shown = DotNear(bmp, predicted[0], predicted[1], 3, i == 0 ? 2 : 1, true);
      EXPECT_EQ(shown.darkest, dots[i].darkest);
      EXPECT_NEAR(shown.column, dots[i].column, 1e-9);
      EXPECT_NEAR(shown.row, dots[i].row, 1e-9);
    }
    EXPECT_NEAR(dots[0].row, dots[1].row, 1.0) << "the marker is not on one row";
  }
}

}  // namespace
}  // namespace quorv::scene
