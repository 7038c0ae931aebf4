/*
 * Turns a fixed table of placements into camera records around one tree, then ray-casts a small
 * colour photograph for each. The writer asks for the cameras, writes each record as a header, and
 * passes the record that comes back from that step to the renderer. The renderer follows one ray
 * per pixel to the stem cylinder, the flat ground or the sky. Paths, ids and the stem point gather
 * in the shared truth record as the files are written, so the order of the placements fixes names,
 * ids and table lines alike.
 */
#include "scene/close_range.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "common/paths.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

using photogrammetry::ImageRecord;
namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr double kStemCameraConstant = 0.007;
constexpr int kFrameColumns = 320;
constexpr int kFrameRows = 240;
constexpr double kPixelsPerMetre = 44580.0;  // at scale 1: 320 pixels make 7.178 mm, 240 make 5.384 mm

// kStem applies the placement's own turn, kAway adds half a circle to it, and kEdge ignores it and
// uses the turn computed from the frame width.
enum class Aim { kStem, kAway, kEdge };

// Where a camera stands and where it looks: the bearing from the stem to the camera (degrees,
// counter-clockwise from east), its horizontal distance, its height above the stem point, and
// how far (degrees, to the left) its axis passes the stem.
struct Placement {
  double bearing;
  double distance;
  double dz;
  double turn;
  Aim aim;
};
// The turns of the kStem rows must stay well below the frame's half angle of about 27 degrees. The
// largest, 12 degrees, moves the stem about 66 of the 160 pixels between centre and edge at scale
// 1.
constexpr std::array<Placement, 6> kPlacements{{
    {20.0, 3.2, 0.25, 0.0, Aim::kStem},
    {85.0, 4.1, 0.10, 8.0, Aim::kStem},
    {150.0, 3.6, 0.35, -12.0, Aim::kStem},
    {215.0, 4.8, -0.15, 4.0, Aim::kStem},
    {270.0, 3.9, 0.20, 0.0, Aim::kAway},
    {320.0, 4.4, 0.05, 0.0, Aim::kEdge},
}};

// Takes a colour share of 0 to 1 to a whole grey value, so 0.80 gives 204; brighter or negative
// input is held at the ends.
double Channel(double value) { return std::clamp(std::round(255.0 * value), 0.0, 255.0); }

// Ray parameter where origin + t dir meets the stem's mantle from outside, t > 0.
std::optional<double> StemHit(const Tree& tree, const Vec3& origin, const Vec3& dir) {
  const double ox = origin.x - tree.x;
  const double oy = origin.y - tree.y;
  // Zero for a vertical ray, which never crosses the mantle; the test below returns before the
  // division by it.
  const double a = dir.x * dir.x + dir.y * dir.y;
  const double b = 2.0 * (ox * dir.x + oy * dir.y);
  const double c = ox * ox + oy * oy - kStemRadius * kStemRadius;
  const double discriminant = b * b - 4.0 * a * c;
  if (a <= 0.0 || discriminant < 0.0) return std::nullopt;
  // The smaller root is the near side of the cylinder. It is negative when the origin is inside or
  // the stem lies behind the camera, and both count as a miss.
  const double t = (-b - std::sqrt(discriminant)) / (2.0 * a);
  if (t <= 0.0) return std::nullopt;
  const double z = origin.z + t * dir.z;
  if (z < tree.ground_z || z > tree.TopZ()) return std::nullopt;
  return t;
}

}  // namespace

std::vector<CloseRangeCamera> CloseRangeCameras(const Tree& tree, int scale) {
  const Vec3 stem{tree.x, tree.y, tree.ground_z + kBreastHeight};
  // The turn that puts the stem's axis three pixels (of scale 1) inside the frame's right edge.
  const double edge_turn =
      std::atan((kFrameColumns / 2.0 - 3.0) / kPixelsPerMetre / kStemCameraConstant) * 180.0 / kPi;
  std::vector<CloseRangeCamera> cameras;
  for (std::size_t k = 0; k < kPlacements.size(); ++k) {
    const Placement& p = kPlacements[k];
    CloseRangeCamera camera;
    camera.name = "stem" + std::to_string(k + 1);
    camera.sees_stem = p.aim == Aim::kStem;
    ImageRecord& r = camera.record;
    r.ImageId = static_cast<std::int32_t>(601 + k);
    r.RawImagePath = "c:\\data\\G6\\" + camera.name + ".raw";
    r.ColourFlag = 1;
    // Frame size and pixels per metre grow by the same factor, so the view stays the same and only
    // gets finer: scale 4 gives 1280 x 960 pixels. The 16-bit fields below hold widths up to scale
    // 102.
    const int columns = kFrameColumns * scale;
    const int rows = kFrameRows * scale;
    r.FullWidth = static_cast<std::int16_t>(columns);
    r.FullHeight = static_cast<std::int16_t>(rows);
    r.RawWidth = columns;
    r.RawHeight = rows;
    r.DefaultCentreColumn = static_cast<std::int16_t>(columns / 2);
    r.DefaultCentreRow = static_cast<std::int16_t>(rows / 2);
    r.CameraConstant = kStemCameraConstant;
    r.A1 = kPixelsPerMetre * scale;
    // Pixel centres have whole numbers, so the middle of columns 0 to 319 is 159.5, not 160.
    r.A0 = (columns - 1) / 2.0;
    r.B2 = kPixelsPerMetre * scale;
    r.B0 = (rows - 1) / 2.0;
    const double bearing = p.bearing * kPi / 180.0;
    // Rounded to a millimetre before the heading is taken from it, so the aim fits the position
    // that the record holds.
    r.X0 = RoundTo(stem.x + p.distance * std::cos(bearing), 0.001);
    r.Y0 = RoundTo(stem.y + p.distance * std::sin(bearing), 0.001);
    r.Z0 = RoundTo(stem.z + p.dz, 0.001);
    // The axis looks horizontally from the camera toward the stem, turned to the left; the
    // image's x runs to the right and y up (omega a quarter turn, phi the heading).
    double heading = std::atan2(stem.y - r.Y0, stem.x - r.X0);
    if (p.aim == Aim::kAway) heading += kPi;
    // A positive turn swings the axis left and so moves the stem right in the image. The edge turn
    // is about 26.7 degrees; the stem is wider than the three pixels left beside its axis, so the
    // frame cuts it.
    heading += (p.aim == Aim::kEdge ? edge_turn : p.turn) * kPi / 180.0;
    r.Omega = kPi / 2.0;
    // Only the sine and cosine of the heading enter, so it need not be brought back into one
    // circle. Heading north gives 0, heading east minus a quarter turn.
    r.Phi = std::atan2(-std::cos(heading), std::sin(heading));
    r.Kappa = 0.0;
    r.HeaderText = "close-range camera";
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

std::vector<std::uint8_t> RenderStemImage(const ImageRecord& r, const Tree& tree, std::uint64_t seed) {
  const photogrammetry::RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(r);
  const auto e = [&rotation](int row, int col) {
    return photogrammetry::RotationElement(rotation, row, col);
  };
  const Vec3 origin{r.X0, r.Y0, r.Z0};
  const Vec3 light{0.45, -0.35, 0.82};
  const double light_length = std::sqrt(Dot(light, light));
  const auto width = static_cast<std::size_t>(r.RawWidth);
  const auto height = static_cast<std::size_t>(r.RawHeight);
  // Grain differs from image to image, while bark and litter take the plain seed and map
  // positions, so all cameras see the same texture on the same spot.
  const std::uint64_t grain_seed = seed ^ static_cast<std::uint64_t>(r.ImageId);
  std::vector<std::uint8_t> raster(width * height * 3);
  for (std::size_t row = 0; row < height; ++row) {
    // The raster runs from the top row down but the camera's y runs up: in a 240-row frame without
    // offset, row 0 becomes 239.
    const double row_up = r.FullHeight - 1 - (r.RowOffset + static_cast<double>(row));
    for (std::size_t col = 0; col < width; ++col) {
      const auto xy = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera,
                                                       r.ColumnOffset + static_cast<double>(col), row_up);
      Colour colour{0.80, 0.85, 0.90};  // the sky
      if (xy) {
        const double c = r.CameraConstant;
        // The camera looks along its negative third axis, hence the minus c. The ray is not of
        // unit length, so t counts multiples of it, not metres.
        const Vec3 dir{e(1, 1) * xy->X + e(1, 2) * xy->Y - c * e(1, 3),
                       e(2, 1) * xy->X + e(2, 2) * xy->Y - c * e(2, 3),
                       e(3, 1) * xy->X + e(3, 2) * xy->Y - c * e(3, 3)};
        if (const std::optional<double> t = StemHit(tree, origin, dir)) {
          // Bark: dark brown in vertical streaks, lit from one side.
          const Vec3 point = origin + *t * dir;
          const Vec3 normal{(point.x - tree.x) / kStemRadius, (point.y - tree.y) / kStemRadius, 0.0};
          const double around = std::atan2(normal.y, normal.x) / (2.0 * kPi) * 24.0;
          // One noise unit is about 2.5 cm round the stem but 12.5 cm up it, which draws the
          // pattern out into vertical streaks.
          const double streak = 0.75 + 0.5 * ValueNoise(around, 8.0 * point.z, seed + 41);
          // The side turned from the light keeps 0.35. The normal is horizontal and the light
          // comes steeply from above, so the brightest bark reaches only about 0.72.
          const double lit = 0.35 + 0.65 * std::max(0.0, Dot(normal, light) / light_length);
          colour = {0.34 * streak * lit, 0.25 * streak * lit, 0.17 * streak * lit};
        } else if (dir.z < 0.0) {
          // Level ground with litter and moss, fading into the haze with distance.
          const Vec3 point = origin + ((tree.ground_z - origin.z) / dir.z) * dir;
          const double litter = 0.7 + 0.6 * ValueNoise(4.0 * point.x, 4.0 * point.y, seed + 42);
          const double haze = 1.0 - std::exp(-std::hypot(point.x - origin.x, point.y - origin.y) / 60.0);
          // The colour still holds the sky here, and the ground blends towards it: at 60 m the
          // haze share is about 0.63.
          colour = {0.30 * litter + haze * (colour.r - 0.30 * litter),
                    0.32 * litter + haze * (colour.g - 0.32 * litter),
                    0.17 * litter + haze * (colour.b - 0.17 * litter)};
        }
      }
      const double grain = static_cast<double>(Hash(grain_seed, row, col) % 5) - 2.0;
      const std::size_t at = (row * width + col) * 3;
      // Grain is added after rounding and can pass 0 or 255, so it is clamped again before the
      // narrowing cast. All three channels get the same offset, which changes brightness rather
      // than tint.
      raster[at] = static_cast<std::uint8_t>(std::clamp(Channel(colour.r) + grain, 0.0, 255.0));
      raster[at + 1] = static_cast<std::uint8_t>(std::clamp(Channel(colour.g) + grain, 0.0, 255.0));
      raster[at + 2] = static_cast<std::uint8_t>(std::clamp(Channel(colour.b) + grain, 0.0, 255.0));
    }
  }
  return raster;
}

// Each header in c:\data\G6 and its raster rendered from the header as read back, the camera
// table, and the stem point's solution point file.
void WriteCloseRangeScene(const SceneWorld& world, SceneTruth& truth) {
  const fs::path& root = world.root;
  const Tree& tree = world.forest->Trees().at(world.solution_tree);
  const SceneOptions& options = world.options;
  const fs::path folder = common::MapPath("c:\\data\\G6", root);
  std::vector<std::string> table;
  for (const CloseRangeCamera& camera : CloseRangeCameras(tree, options.small ? 1 : 4)) {
    const ImageRecord record =
        WriteHeader(folder / (camera.name + ".hdr"), camera.record, truth.files_written);
    WriteBytes(folder / (camera.name + ".raw"), RenderStemImage(record, tree, options.seed),
               truth.files_written);
    const std::string header = "c:\\data\\G6\\" + camera.name + ".hdr";
    table.push_back(CameraTableLine(record.ImageId, record, camera.name, header, "G6"));
    truth.close_range_header_paths.push_back(header);
    if (camera.sees_stem) truth.close_range_seeing_ids.push_back(record.ImageId);
  }
  truth.close_range_table_file = common::MapPath("c:\\data\\cam_data_G6_j.csv", root);
  WriteText(truth.close_range_table_file, table, truth.files_written);
  // The same point on the stem's axis that the cameras were placed around, kept unrounded in the
  // truth.
  truth.stem_point.X = tree.x;
  truth.stem_point.Y = tree.y;
  truth.stem_point.Z = tree.ground_z + kBreastHeight;
  truth.stem_point_file = folder / "stem_point.txt";
  WriteText(truth.stem_point_file,
            {"1," + Number(truth.stem_point.X) + "," + Number(truth.stem_point.Y) + "," +
             Number(truth.stem_point.Z)},
            truth.files_written);
}

}  // namespace quorv::scene
