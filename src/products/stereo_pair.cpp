#include "products/stereo_pair.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/conversions.h"
#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/tin_lookup.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "photogrammetry/matrix.h"
#include "products/stereo_pair_file.h"

namespace quorv::products {
namespace {

using photogrammetry::ImageRecord;

// Beyond this |atan(bZ / bX)| the base climbs too steeply for the angle form of the normal
// rotation, and the rotation is built from the base and the mean optical axis instead.
constexpr double kSteepBaseAngle = 0.1;

struct Vector3 {
  double x = 0.0, y = 0.0, z = 0.0;
};
double Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
std::optional<Vector3> Unit(const Vector3& v) {
  const double length = std::sqrt(Dot(v, v));
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return Vector3{v.x / length, v.y / length, v.z / length};
}

// The matrix whose rows are the three vectors, stored column by column.
RotationMatrix FromRows(const Vector3& r1, const Vector3& r2, const Vector3& r3) {
  return {r1.x, r2.x, r3.x, r1.y, r2.y, r3.y, r1.z, r2.z, r3.z};
}

// Column 3 of a rotation: the camera's z axis (away from the ground) in ground coordinates.
Vector3 CameraAxis(const RotationMatrix& r) { return {r[6], r[7], r[8]}; }

// The normal rotation of a base (bX, bY, bZ). Its first row is the base's direction, from image 0
// to image 1, whichever way the base runs: image 0 is then the left-hand view, and the anaglyph
// shows depth the right way round. A gentle base takes the angle form, the transpose of
// Ry(alpha) Rz(beta) Rx(gamma) with gamma the mean omega, worked out for the base's east-going
// direction; for a west-going base that rotation is turned half round about its third row (its
// first two rows negated), which keeps the viewing axis and turns the x axis along the base.
// A steep base makes the mean optical axis square to the base the third row.
std::optional<RotationMatrix> NormalRotationOf(calc::CalcLibrary& calc, const Vector3& base,
                                               double mean_omega, const Vector3& mean_axis) {
  if (base.x != 0.0) {
    const double alpha = -calc.Atan(base.z / base.x);
    if (std::fabs(alpha) <= kSteepBaseAngle) {
      const double east = base.x < 0.0 ? -1.0 : 1.0;
      const double beta = calc.Atan(east * base.y / std::sqrt(base.x * base.x + base.z * base.z));
      const double ca = std::cos(alpha), sa = std::sin(alpha);
      const double cb = std::cos(beta), sb = std::sin(beta);
      const double cg = std::cos(mean_omega), sg = std::sin(mean_omega);
      return FromRows({east * ca * cb, east * sb, -east * cb * sa},
                      {east * (sa * sg - ca * sb * cg), east * cb * cg, east * (ca * sg + sa * sb * cg)},
                      {sa * cg + ca * sb * sg, -cb * sg, ca * cg - sa * sb * sg});
    }
  }
  const std::optional<Vector3> e1 = Unit(base);
  if (!e1) return std::nullopt;
  const double along = Dot(mean_axis, *e1);
  const std::optional<Vector3> e3 =
      Unit({mean_axis.x - along * e1->x, mean_axis.y - along * e1->y, mean_axis.z - along * e1->z});
  if (!e3) return std::nullopt;
  return FromRows(*e1, Cross(*e3, *e1), *e3);
}

RotationMatrix Product(const RotationMatrix& left, const RotationMatrix& right) {
  RotationMatrix product{};
  // MMUL_D gives M2 x M1; the dimensions always agree here.
  [[maybe_unused]] const bool multiplied = photogrammetry::MMUL_D(right, 3, 3, left, 3, 3, product);
  return product;
}

// The four corners of the image's raw raster as full-image pixels (column, upward row), in the
// order bottom left, top left, top right, bottom right.
std::array<XyRecord, 4> RawCorners(const ImageRecord& image) {
  const double left = image.ColumnOffset;
  const double right = image.ColumnOffset + image.RawWidth - 1.0;
  const double top = static_cast<double>(image.FullHeight) - 1.0 - image.RowOffset;
  const double bottom = static_cast<double>(image.FullHeight) - image.RowOffset - image.RawHeight;
  return {{{left, bottom}, {left, top}, {right, top}, {right, bottom}}};
}

// The affine of the image as the library takes it to the image's raw raster: columns from the
// raw raster's first column, rows upward from its bottom row, and half a pixel added to the
// column and taken from the row. The library takes the pixel a position falls in, cutting
// toward zero, while the program's pixels are centred on whole positions; with the half pixel
// folded in, every output pixel shows the input pixel nearest to its position.
std::array<double, 6> RawAffine(const ImageRecord& image) {
  return {image.A1,
          image.A2,
          image.A0 - image.ColumnOffset + 0.5,
          image.B1,
          image.B2,
          image.B0 + image.RawHeight - static_cast<double>(image.FullHeight) + image.RowOffset - 0.5};
}

// Where the rays of the raw raster's four corner pixels meet the horizontal plane at height z, in
// the order of RawCorners: the ground the raster shows at that height. No value when a corner's
// ray does not meet the plane in front of the camera.
std::optional<std::array<XyRecord, 4>> GroundFootprint(const ImageRecord& image,
                                                       const RotationMatrix& rotation, double z) {
  std::array<XyRecord, 4> footprint{};
  const std::array<XyRecord, 4> corners = RawCorners(image);
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const std::optional<XyRecord> camera = photogrammetry::ApplyImageAffine(
        image, photogrammetry::AffineMode::PixelToCamera, corners[k].X, corners[k].Y);
    if (!camera) return std::nullopt;
    const XyzRecord ray = photogrammetry::CameraRay(image, rotation, camera->X, camera->Y);
    const double t = (z - image.Z0) / ray.Z;
    if (!(t > 0.0) || !std::isfinite(t)) return std::nullopt;
    footprint[k] = {image.X0 + t * ray.X, image.Y0 + t * ray.Y};
    if (!std::isfinite(footprint[k].X) || !std::isfinite(footprint[k].Y)) return std::nullopt;
  }
  return footprint;
}

// Twice the signed area of the polygon: positive when it turns anticlockwise.
double DoubleArea(std::span<const XyRecord> polygon) {
  double sum = 0.0;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const XyRecord& a = polygon[k];
    const XyRecord& b = polygon[(k + 1) % polygon.size()];
    sum += a.X * b.Y - b.X * a.Y;
  }
  return sum;
}

// The part of the convex polygon `subject` that lies in the convex polygon `clip` (either way
// round): the subject cut by each edge of the clip in turn.
std::vector<XyRecord> ConvexIntersection(std::vector<XyRecord> subject, std::span<const XyRecord> clip) {
  const double turn = DoubleArea(clip) < 0.0 ? -1.0 : 1.0;
  for (std::size_t e = 0; e < clip.size() && !subject.empty(); ++e) {
    const XyRecord& a = clip[e];
    const XyRecord& b = clip[(e + 1) % clip.size()];
    // Positive on the clip's inner side of the edge.
    const auto side = [&](const XyRecord& p) {
      return turn * ((b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X));
    };
    std::vector<XyRecord> kept;
    for (std::size_t k = 0; k < subject.size(); ++k) {
      const XyRecord& p = subject[k];
      const XyRecord& q = subject[(k + 1) % subject.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0.0) kept.push_back(p);
      if ((sp < 0.0) != (sq < 0.0)) {
        const double t = sp / (sp - sq);
        kept.push_back({p.X + t * (q.X - p.X), p.Y + t * (q.Y - p.Y)});
      }
    }
    subject = std::move(kept);
  }
  return subject;
}

// The centre of gravity of the polygon's area; no value when it has none. Worked out from its
// first corner, so that map coordinates of millions of metres keep their centimetres.
std::optional<XyRecord> AreaCentre(std::span<const XyRecord> polygon) {
  if (polygon.empty()) return std::nullopt;
  const XyRecord origin = polygon[0];
  double area2 = 0.0, cx = 0.0, cy = 0.0;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const XyRecord a{polygon[k].X - origin.X, polygon[k].Y - origin.Y};
    const XyRecord& next = polygon[(k + 1) % polygon.size()];
    const XyRecord b{next.X - origin.X, next.Y - origin.Y};
    const double cross = a.X * b.Y - b.X * a.Y;
    area2 += cross;
    cx += (a.X + b.X) * cross;
    cy += (a.Y + b.Y) * cross;
  }
  if (area2 == 0.0 || !std::isfinite(area2)) return std::nullopt;
  return XyRecord{origin.X + cx / (3.0 * area2), origin.Y + cy / (3.0 * area2)};
}

// Where the floating cursor starts: above the right image's projection centre at
// kPairStartHeight when both raw rasters show that point, so that both eyes open on imagery.
// Otherwise (cropped rasters need not hold it) at the middle of the ground both rasters show at
// that height; where they show none in common, above the right image's centre all the same.
XyzRecord PairStartPoint(const NormalPairGeometry& geometry, const ImageRecord& left,
                         const ImageRecord& right) {
  const XyzRecord above_right{right.X0, right.Y0, kPairStartHeight};
  const std::optional<std::array<XyRecord, 4>> left_ground =
      GroundFootprint(left, geometry.LeftRotation, kPairStartHeight);
  const std::optional<std::array<XyRecord, 4>> right_ground =
      GroundFootprint(right, geometry.RightRotation, kPairStartHeight);
  if (!left_ground || !right_ground) return above_right;
  const XyRecord centre{right.X0, right.Y0};
  if (heightmodels::InsidePolygon(*left_ground, 4, centre) == 1 &&
      heightmodels::InsidePolygon(*right_ground, 4, centre) == 1) {
    return above_right;
  }
  const std::vector<XyRecord> common =
      ConvexIntersection({left_ground->begin(), left_ground->end()}, *right_ground);
  const std::optional<XyRecord> middle = AreaCentre(common);
  if (!middle) return above_right;
  return {middle->X, middle->Y, kPairStartHeight};
}

}  // namespace

std::optional<XyRecord> ProjectToNormalPlane(double x, double y, double c, double cn,
                                             const RotationMatrix& M) {
  const auto m = [&M](int r, int col) { return photogrammetry::RotationElement(M, r, col); };
  const double p1 = m(1, 1) * x + m(1, 2) * y - m(1, 3) * c;
  const double p2 = m(2, 1) * x + m(2, 2) * y - m(2, 3) * c;
  const double p3 = m(3, 1) * x + m(3, 2) * y - m(3, 3) * c;
  if (p3 == 0.0) return std::nullopt;
  const double xn = -cn * p1 / p3;
  const double yn = -cn * p2 / p3;
  if (!std::isfinite(xn) || !std::isfinite(yn)) return std::nullopt;
  return XyRecord{xn, yn};
}

common::OrRefusal<NormalPairGeometry> NormalPairOf(calc::CalcLibrary& calc, const ImageRecord& left,
                                                   const ImageRecord& right) {
  const common::Refusal failed{std::string(kPairGeometryFailedMessage)};
  NormalPairGeometry g;
  g.LeftRotation = photogrammetry::ComputeRotationMatrix(left);
  g.RightRotation = photogrammetry::ComputeRotationMatrix(right);
  const Vector3 base{right.X0 - left.X0, right.Y0 - left.Y0, right.Z0 - left.Z0};
  const Vector3 left_axis = CameraAxis(g.LeftRotation), right_axis = CameraAxis(g.RightRotation);
  const Vector3 mean_axis{(left_axis.x + right_axis.x) / 2, (left_axis.y + right_axis.y) / 2,
                          (left_axis.z + right_axis.z) / 2};
  std::optional<RotationMatrix> normal;
  try {
    normal = NormalRotationOf(calc, base, (left.Omega + right.Omega) / 2, mean_axis);
  } catch (const calc::CalcError&) {
    return failed;
  }
  if (!normal) return failed;
  g.NormalRotation = *normal;
  g.LeftNormalMatrix = Product(g.NormalRotation, g.LeftRotation);
  g.RightNormalMatrix = Product(g.NormalRotation, g.RightRotation);
  g.Focal = left.CameraConstant;

  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  g.Xmin = kInfinity;
  g.Ymin = kInfinity;
  g.Xmax = -kInfinity;
  g.Ymax = -kInfinity;
  for (const auto& [image, matrix] :
       {std::pair{&left, &g.LeftNormalMatrix}, std::pair{&right, &g.RightNormalMatrix}}) {
    for (const XyRecord& corner : RawCorners(*image)) {
      const std::optional<XyRecord> camera = photogrammetry::ApplyImageAffine(
          *image, photogrammetry::AffineMode::PixelToCamera, corner.X, corner.Y);
      if (!camera) return failed;
      const std::optional<XyRecord> n =
          ProjectToNormalPlane(camera->X, camera->Y, image->CameraConstant, g.Focal, *matrix);
      if (!n) return failed;
      g.Xmax = std::max(g.Xmax, n->X);
      g.Xmin = std::min(g.Xmin, n->X);
      g.Ymax = std::max(g.Ymax, n->Y);
      g.Ymin = std::min(g.Ymin, n->Y);
    }
  }
  return g;
}

std::optional<common::Refusal> CheckPairColours(const ImageRecord& left, const ImageRecord& right) {
  if ((left.ColourFlag != 0) == (right.ColourFlag != 0)) return std::nullopt;
  const auto kind = [](const ImageRecord& image) { return image.ColourFlag != 0 ? "colour" : "grey"; };
  return common::Refusal{std::string("Image 0 is ") + kind(left) + " and image 1 is " + kind(right) +
                         ": the two images of a stereo pair must both be grey or both be colour."};
}

std::optional<PixelSizeEstimate> EstimatePixelSize(const ImageRecord& right) {
  const double det = right.A1 * right.B2 - right.A2 * right.B1;
  if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
  const photogrammetry::SafeSqrtResult root = photogrammetry::SafeSqrt(1.0 / det);
  return PixelSizeEstimate{root.value * 1e6, root.refused};
}

std::string PixelSizePrompt(double estimate_micrometres) {
  return "Give pixel size in um, eg. 42  Original is apprx: " +
         common::FormatPattern(estimate_micrometres, "#.0");
}

std::optional<double> ParsePixelSize(std::string_view answer) {
  const std::optional<double> micrometres = common::ParseNumber(answer);
  if (!micrometres || !(*micrometres > 0.0)) return std::nullopt;
  const double metres = *micrometres / 1e6;
  if (!(metres > 0.0)) return std::nullopt;
  return metres;
}

std::optional<NormalImageSize> NormalImageSizeOf(const NormalPairGeometry& geometry, double pixel_size) {
  if (!(pixel_size > 0.0)) return std::nullopt;
  const std::optional<std::int32_t> width = common::ToInt32((geometry.Xmax - geometry.Xmin) / pixel_size);
  const std::optional<std::int32_t> height = common::ToInt32((geometry.Ymax - geometry.Ymin) / pixel_size);
  const auto fits = [](const std::optional<std::int32_t>& n) { return n && *n >= 1 && *n <= kMaxNormalSize; };
  if (!fits(width) || !fits(height)) return std::nullopt;
  return NormalImageSize{*width, *height};
}

std::string ConfirmSizeText(const NormalImageSize& size) {
  return "Creating Images (2) with width :" + std::to_string(size.width) +
         " Image height: " + std::to_string(size.height) + " OK ?";
}

std::string OutputFolder(std::string_view typed) {
  std::string folder(typed);
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
  folder += folder.front() == '/' ? '/' : '\\';
  return folder;
}

std::string DefaultPairFileName(std::string_view folder) { return std::string(folder) + "PAIR.TXT"; }

StereoPair DescribePair(const NormalPairGeometry& geometry, const ImageRecord& left, const ImageRecord& right,
                        double pixel_size, const NormalImageSize& size, std::string_view folder) {
  StereoPair pair;
  pair.LeftRawPath = std::string(folder) + std::to_string(left.ImageId) + "test_left.raw";
  pair.RightRawPath = std::string(folder) + std::to_string(right.ImageId) + "test_right.raw";
  pair.PairColourMode = left.ColourFlag != 0 ? 1 : 0;
  pair.NormalXmin = geometry.Xmin;
  pair.NormalYmax = geometry.Ymax;
  pair.NormalPixelSize = pixel_size;
  pair.NormalWidth = size.width;
  pair.NormalHeight = size.height;
  pair.LeftCentre = {left.X0, left.Y0, left.Z0};
  pair.RightCentre = {right.X0, right.Y0, right.Z0};
  pair.LeftRotation = geometry.LeftRotation;
  pair.RightRotation = geometry.RightRotation;
  pair.LeftNormalMatrix = geometry.LeftNormalMatrix;
  pair.RightNormalMatrix = geometry.RightNormalMatrix;
  pair.LeftFocal = geometry.Focal;
  pair.RightFocal = geometry.Focal;
  pair.LeftAffine = {left.A1, left.A2, left.A0, left.B1, left.B2, left.B0};
  pair.RightAffine = {right.A1, right.A2, right.A0, right.B1, right.B2, right.B0};
  pair.PairStartXYZ = PairStartPoint(geometry, left, right);
  return pair;
}

namespace {

// Removes what a failed run made; never throws.
void RemoveQuietly(std::string_view program_path) {
  const std::optional<std::filesystem::path> file = common::TryMapPath(program_path);
  std::error_code ignored;
  if (file) std::filesystem::remove(*file, ignored);
}

// Normalises one image of the pair into its raster. The library takes the camera constant f of
// the image it reads as the principal distance of its normal plane too, so the pair's plane
// (principal distance `focal`) goes to it scaled by f / focal; and its output pixel (k, r) shows
// the plane point (x0 + (k + 1/2) s, y0 - (r - 1/2) s), so the origin goes half a pixel up and
// left of the pair's edges, which puts pixel (k, r) at (Xmin + k p, Ymax - r p): a point's
// nearest pixel is then the one its rounded column and row name.
double Normalise(calc::CalcLibrary& calc, const StereoPair& pair, const ImageRecord& image,
                 const RotationMatrix& normal_matrix, double focal, const std::string& output) {
  const double f = image.CameraConstant;
  const double scale = f / focal;
  const double p = pair.NormalPixelSize;
  const std::array<double, 4> g = {(pair.NormalXmin - p / 2) * scale, (pair.NormalYmax - p / 2) * scale,
                                   p * scale, static_cast<double>(pair.PairColourMode)};
  const std::array<double, 6> a = RawAffine(image);
  const std::optional<std::int32_t> raw_width = common::ToInt32(image.RawWidth);
  const std::optional<std::int32_t> raw_height = common::ToInt32(image.RawHeight);
  if (!raw_width || !raw_height || !std::isfinite(scale) || !(scale > 0.0)) return 0.0;
  return calc.CreateNormalizedImage(f, pair.NormalWidth, pair.NormalHeight, *raw_width, *raw_height,
                                    image.RawImagePath.c_str(), output.c_str(), g.data(), a.data(),
                                    normal_matrix.data());
}

}  // namespace

std::optional<PairBuildProblem> BuildStereoPair(calc::CalcLibrary& calc, const StereoPair& pair,
                                                const ImageRecord& left, const ImageRecord& right,
                                                std::string_view pair_file) {
  // The pair file carries each raster's path between double quotes, so a path with one of its
  // own could not be read back.
  for (const std::string* path : {&pair.LeftRawPath, &pair.RightRawPath}) {
    if (path->find('"') != std::string::npos) {
      return PairBuildProblem{"The path " + *path +
                                  " holds a double quote, which the stereo pair file cannot carry; choose "
                                  "an output folder without one. Nothing was written.",
                              false};
    }
  }
  if (common::WriteProgramLines(pair_file, StereoPairFileLines(pair))) {
    return PairBuildProblem{"The stereo pair file " + std::string(pair_file) + " cannot be written.", true};
  }
  const double focal = pair.LeftFocal;
  struct Eye {
    const ImageRecord* image;
    const RotationMatrix* matrix;
    const std::string* output;
  };
  const std::array<Eye, 2> eyes = {Eye{&left, &pair.LeftNormalMatrix, &pair.LeftRawPath},
                                   Eye{&right, &pair.RightNormalMatrix, &pair.RightRawPath}};
  for (std::size_t k = 0; k < eyes.size(); ++k) {
    const Eye& eye = eyes[k];
    double done = 0.0;
    try {
      // The library writes into the folder; one it cannot find ends the run here.
      if (const std::optional<std::filesystem::path> out = common::TryMapPath(*eye.output)) {
        common::EnsureFolder(out->parent_path());
      }
      done = Normalise(calc, pair, *eye.image, *eye.matrix, focal, *eye.output);
    } catch (const calc::CalcError& error) {
      RemoveQuietly(pair_file);
      return PairBuildProblem{error.what(), true};
    }
    if (done != 1.0) {
      for (std::size_t made = 0; made <= k; ++made) RemoveQuietly(*eyes[made].output);
      RemoveQuietly(pair_file);
      return PairBuildProblem{"The normalised image of image " + std::to_string(k) + " (id " +
                                  std::to_string(eye.image->ImageId) + ", " + eye.image->RawImagePath +
                                  ") could not be made; no stereo pair was written.",
                              false};
    }
  }
  return std::nullopt;
}

}  // namespace quorv::products
