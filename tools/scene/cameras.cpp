/*
 * Turns a layout and its exposures into oriented cameras, converts points between ground, film and
 * pixels, and ray-casts the raw crops. MakeCameras comes first, since the other functions read the
 * record, rotation and centre it fills in. Rows are counted from the top here but from the bottom
 * in the photogrammetry calls, so a row is flipped with FullHeight - 1 - row on its way in or out.
 * Pixels are full-image ones until ColumnOffset and RowOffset relate them to the crop.
 */
#include "scene/cameras.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "photogrammetry/camera_model.h"
#include "scene/scene_files.h"
#include "viewer/click_modes.h"

namespace quorv::scene {

using photogrammetry::ImageRecord;
using photogrammetry::XyRecord;

std::optional<XyRecord> PixelFromTop(const Camera& camera, const Vec3& point) {
  const auto pixel =
      photogrammetry::ProjectToPixel(camera.record, camera.rotation, point.x, point.y, point.z);
  if (!pixel) return std::nullopt;
  // With a frame of 2300 pixels, row 0 from the bottom becomes row 2299 from the top.
  return XyRecord{pixel->X, camera.record.FullHeight - 1 - pixel->Y};
}

// Both edges are inclusive: a crop 520 wide with margin 10 accepts columns 10 to 509. A point that
// does not project counts as outside.
bool InCrop(const Camera& camera, const Vec3& point, double margin) {
  const auto pixel = PixelFromTop(camera, point);
  if (!pixel) return false;
  const ImageRecord& r = camera.record;
  const double col = pixel->X - r.ColumnOffset;
  const double row = pixel->Y - r.RowOffset;
  return col >= margin && row >= margin && col <= r.RawWidth - 1 - margin && row <= r.RawHeight - 1 - margin;
}

std::vector<Camera> MakeCameras(const Layout& layout, const Terrain& terrain,
                                std::span<const Exposure> exposures, const std::string& folder) {
  // Exposure offsets are given for 1000 m, so at 300 m the scale is 0.3 and a dx of -400 becomes
  // -120 m.
  const double scale = layout.flying_height / 1000.0;
  // Pixels per metre of film, rounded to drop the floating-point error of the division: 20e-6
  // gives 50000.
  const double affine = std::round(1.0 / layout.pixel_size);
  // Middle of a pixel grid counted from 0: 1149.5 for 2300 pixels.
  const double principal = (layout.Frame() - 1) / 2.0;
  const Vec3 centre{kCentreX, kCentreY, terrain.Height(kCentreX, kCentreY)};
  std::vector<Camera> cameras;
  for (const Exposure& e : exposures) {
    Camera camera;
    camera.name = "img" + std::to_string(e.id);
    ImageRecord& r = camera.record;
    r.ImageId = e.id;
    r.RawImagePath = folder + camera.name + ".raw";
    r.ColourFlag = e.colour ? 1 : 0;
    // The 16-bit field limits Frame() to 32767; kFullLayout reaches 11500.
    r.FullWidth = static_cast<std::int16_t>(layout.Frame());
    r.FullHeight = static_cast<std::int16_t>(layout.Frame());
    r.RawWidth = layout.crop_width;
    r.RawHeight = layout.crop_height;
    r.DefaultCentreColumn = static_cast<std::int16_t>(layout.crop_width / 2);
    r.DefaultCentreRow = static_cast<std::int16_t>(layout.crop_height / 2);
    r.CameraConstant = kCameraConstant;
    r.A1 = affine;
    r.A2 = 0.0;
    r.A0 = principal;
    r.B1 = 0.0;
    r.B2 = affine;
    r.B0 = principal;
    r.Omega = e.omega;
    r.Phi = e.phi;
    r.Kappa = e.kappa;
    r.X0 = RoundTo(kCentreX + scale * e.dx, 0.01);
    r.Y0 = RoundTo(kCentreY + scale * e.dy, 0.01);
    r.Z0 = RoundTo(kMeanGround + layout.flying_height + scale * e.dz, 0.01);
    r.SunAzimuth = kSunAzimuth;
    r.SunElevation = kSunElevation;
    r.HeaderText = "synthetic scene";
    camera.rotation = photogrammetry::ComputeRotationMatrix(r);
    // Copied from the rounded record, so that rays start at the same position the projection uses.
    camera.centre = {r.X0, r.Y0, r.Z0};

    // Needs the orientation, affine and frame size set above, but not the crop offsets, which are
    // derived from its result.
    const auto pixel = PixelFromTop(camera, centre);
    if (!pixel) throw SceneError("the scene centre does not project into image " + camera.name);
    // The crop must not be larger than the frame, or the upper limit of the clamp falls below 0.
    const double max_col = layout.Frame() - layout.crop_width;
    const double max_row = layout.Frame() - layout.crop_height;
    // The clamp keeps the whole crop inside the frame. For a 520 crop in a 2300 frame, centre
    // column 1200 gives offset 940, and the offset can reach at most 1780.
    r.ColumnOffset = std::clamp(std::round(pixel->X) - layout.crop_width / 2, 0.0, max_col);
    r.RowOffset = std::clamp(std::round(pixel->Y) - layout.crop_height / 2, 0.0, max_row);
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

// Goes back from pixel to film to ground, undoing PixelFromTop for a point at height z. The result
// is empty if either step fails.
std::optional<XyRecord> GroundAt(const Camera& camera, double col, double row_from_top, double z) {
  const ImageRecord& r = camera.record;
  const auto xy = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera, col,
                                                   r.FullHeight - 1 - row_from_top);
  if (!xy) return std::nullopt;
  return photogrammetry::MonoplotXY(r, camera.rotation, z, xy->X, xy->Y);
}

XyRecord PixelOfCamera(const ImageRecord& r, const XyRecord& camera) {
  const auto up =
      photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::CameraToPixel, camera.X, camera.Y);
  if (!up) throw SceneError("the camera affine of image " + std::to_string(r.ImageId) + " is singular");
  return {up->X, r.FullHeight - 1 - up->Y};
}
XyRecord CameraOfPixel(const ImageRecord& r, double col, double row_from_top) {
  const auto xy = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera, col,
                                                   r.FullHeight - 1 - row_from_top);
  if (!xy) throw SceneError("the camera affine of image " + std::to_string(r.ImageId) + " is singular");
  return *xy;
}

// Four corners are written, and the first is not repeated to close the ring.
std::vector<std::string> PolygonLines(const ImageRecord& r, double c0, double r0, double c1, double r1) {
  std::vector<std::string> lines;
  for (const auto& [col, row] :
       std::array<std::pair<double, double>, 4>{{{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}}}) {
    const XyRecord xy = CameraOfPixel(r, col, row);
    lines.push_back(viewer::FormatCameraPolygonLine(xy.X, xy.Y));
  }
  return lines;
}

// Returns only when the whole band is done. `side` must be at least 1, because the ray count is a
// divisor, and `raster` needs rows * RawWidth * channels bytes.
void RenderRows(const World& world, const Camera& camera, std::size_t first_row, std::size_t rows, int side,
                std::span<std::uint8_t> raster) {
  const ImageRecord& r = camera.record;
  const auto width = static_cast<std::size_t>(r.RawWidth);
  const std::size_t channels = r.ColourFlag == 1 ? 3 : 1;
  const auto rays = static_cast<unsigned>(side * side);
  const auto e = [&camera](int row, int col) {
    return photogrammetry::RotationElement(camera.rotation, row, col);
  };
  const double c = r.CameraConstant;
  // Mixing in the image id gives each image its own grain, while the same world seed repeats it
  // exactly.
  const auto grain_seed = world.seed ^ static_cast<std::uint64_t>(r.ImageId);

  std::atomic<std::size_t> next_row{0};
  const auto work = [&]() {
    // The atomic counter hands each row to one thread, so writes to the raster never overlap and
    // need no lock.
    for (std::size_t band_row = next_row++; band_row < rows; band_row = next_row++) {
      // The crop row drives the geometry and the grain, while band_row only places the bytes; a
      // band therefore matches the same rows of a full render.
      const std::size_t row = first_row + band_row;
      for (std::size_t col = 0; col < width; ++col) {
        std::array<unsigned, 3> sum{0, 0, 0};
        // Stays true only if every ray hits the pond, so a mixed shore pixel still gets grain.
        bool on_pond = true;
        for (int k = 0; k < side * side; ++k) {
          // Offsets from the pixel centre: side 2 gives -0.25 and 0.25, side 1 gives 0.
          const double du = ((k % side) + 0.5) / side - 0.5;
          const double dv = ((k / side) + 0.5) / side - 0.5;
          const double row_up = r.FullHeight - 1 - (r.RowOffset + static_cast<double>(row) + dv);
          const double full_col = r.ColumnOffset + static_cast<double>(col) + du;
          const auto xy = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera,
                                                           full_col, row_up);
          std::array<std::uint8_t, 3> ray{0, 0, 0};
          bool ray_on_pond = false;
          // Without a film position the ray stays black and off the pond, yet still counts in the
          // mean.
          if (xy) {
            // The image vector (x, y, -c) rotated into ground axes; it is not scaled to unit
            // length.
            const Vec3 dir{e(1, 1) * xy->X + e(1, 2) * xy->Y - c * e(1, 3),
                           e(2, 1) * xy->X + e(2, 2) * xy->Y - c * e(2, 3),
                           e(3, 1) * xy->X + e(3, 2) * xy->Y - c * e(3, 3)};
            ray = ShadeRay(world, camera.centre, dir, &ray_on_pond);
          }
          on_pond = on_pond && ray_on_pond;
          for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += ray[ch];
        }
        std::array<std::uint8_t, 3> rgb{};
        // Adding half the divisor rounds to nearest: a sum of 10 over 4 rays gives 3.
        for (std::size_t ch = 0; ch < 3; ++ch)
          rgb[ch] = static_cast<std::uint8_t>((sum[ch] + rays / 2) / rays);
        // A little film grain, the same for every channel; none on the pond.
        const auto grain = on_pond ? 0 : static_cast<int>(Hash(grain_seed, row, col) % 5) - 2;
        // Grain runs from -2 to 2, so the clamp stops 254 + 2 from wrapping round to 0.
        const auto add = [grain](std::uint8_t v) {
          return static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255));
        };
        const std::size_t at = (band_row * width + col) * channels;
        if (channels == 3) {
          raster[at] = add(rgb[0]);
          raster[at + 1] = add(rgb[1]);
          raster[at + 2] = add(rgb[2]);
        } else {
          // The weights add up to 256, so the shift divides by their sum and white stays 255; 128
          // rounds. Grain is added after the mix.
          raster[at] = add(static_cast<std::uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8));
        }
      }
    }
  };
  // hardware_concurrency may return 0, which the clamp raises to 1.
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread also does a share.
  for (unsigned k = 1; k < count; ++k) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads already running and this one share the rows
    }
  }
  work();
  // The workers hold references to locals of this function, so they must finish before it returns.
  for (std::thread& t : threads) t.join();
}

std::vector<std::uint8_t> Render(const World& world, const Camera& camera) {
  const ImageRecord& r = camera.record;
  const auto height = static_cast<std::size_t>(r.RawHeight);
  std::vector<std::uint8_t> raster(static_cast<std::size_t>(r.RawWidth) * height *
                                   (r.ColourFlag == 1 ? 3u : 1u));
  // One band covers the whole crop, so raster row 0 is crop row 0.
  RenderRows(world, camera, 0, height, 1, raster);
  return raster;
}

}  // namespace quorv::scene
