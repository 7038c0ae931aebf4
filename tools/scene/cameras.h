#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"
#include "scene/scene.h"
#include "scene/world.h"

// The aerial cameras of the sample scene: the geometry of each scene size, the exposures, the
// cameras' orientation and crops, and the rendering of their raw crops.
namespace quorv::scene {

// The centre of the common forest area all images see.
inline constexpr double kCentreX = kSceneCentreX;
inline constexpr double kCentreY = kSceneCentreY;
inline constexpr double kMeanGround = 150.0;
inline constexpr double kCameraConstant = 0.15;
inline constexpr double kFramePhysical = 0.23;  // metres of film, both ways
inline constexpr double kSunAzimuth = 2.79;     // radians, clockwise from north (south-south-east)
inline constexpr double kSunElevation = 0.75;   // radians (43 degrees)

// The geometry of one scene size.
struct Layout {
  double pixel_size;     // metres on the film
  double flying_height;  // above the mean ground
  int crop_width;
  int crop_height;
  int marker_rows;  // markers on a marker_rows x marker_rows pattern
  double marker_spacing;
  double marker_jitter;
  double raster_cell;  // cell edge of the elevation and canopy models, metres
  double pond_dx;      // the pond's centre from the scene centre, metres
  double pond_dy;
  // Full-image pixels each way: the whole frame of film.
  int Frame() const { return static_cast<int>(std::lround(kFramePhysical / pixel_size)); }
  double GroundPixel() const { return pixel_size * flying_height / kCameraConstant; }
};

inline constexpr Layout kFullLayout{20e-6, 1000.0, 4000, 3800, 3, 100.0, 12.0, 1.0, 50.0, -50.0};
inline constexpr Layout kSmallLayout{100e-6, 300.0, 520, 520, 2, 22.0, 2.0, 0.5, 0.0, 0.0};
inline constexpr Layout kMediumLayout{100e-6, 300.0, 1100, 1100, 2, 22.0, 2.0, 0.5, 5.0, -5.0};

// The six exposures: two strips flown in opposite directions, three images each. Offsets of
// the projection centre from the scene centre are given for a flying height of 1000 m and
// scale with the layout's height.
struct Exposure {
  std::int32_t id;
  double dx, dy, dz;
  double omega, phi, kappa;
  bool colour;
};
inline constexpr std::array<Exposure, 6> kExposures{{
    {1101, -400.0, 180.0, 3.0, 0.021, -0.034, 0.043, true},
    {1102, 0.0, 185.0, -2.0, -0.027, 0.018, -0.031, false},
    {1103, 400.0, 176.0, 5.0, 0.035, 0.026, 0.058, true},
    {1201, 405.0, -180.0, -4.0, -0.018, -0.041, 3.112, false},
    {1202, 2.0, -178.0, 1.0, 0.031, 0.022, 3.187, true},
    {1203, -398.0, -183.0, 6.0, -0.024, 0.037, 3.095, false},
}};

struct Camera {
  std::string name;  // file name stem, img<id>
  photogrammetry::ImageRecord record;
  photogrammetry::RotationMatrix rotation{};
  Vec3 centre;
};

// Full-image pixel (column, row counted from the top) of a ground point.
std::optional<photogrammetry::XyRecord> PixelFromTop(const Camera& camera, const Vec3& point);

// True when the ground point lies in the camera's raw crop at least `margin` pixels from its edge.
bool InCrop(const Camera& camera, const Vec3& point, double margin);

// The exterior orientation of every exposure, with the raw crop centred on where the scene
// centre appears in the full image.
std::vector<Camera> MakeCameras(const Layout& layout, const Terrain& terrain,
                                std::span<const Exposure> exposures = kExposures,
                                const std::string& folder = "c:\\data\\scene\\");

// Ground position seen at a full-image pixel (column, row from the top) at height z.
std::optional<photogrammetry::XyRecord> GroundAt(const Camera& camera, double col, double row_from_top,
                                                 double z);

// Full-image pixel (column, row from the top) of camera coordinates, and back.
photogrammetry::XyRecord PixelOfCamera(const photogrammetry::ImageRecord& r,
                                       const photogrammetry::XyRecord& camera);
photogrammetry::XyRecord CameraOfPixel(const photogrammetry::ImageRecord& r, double col, double row_from_top);

// The polygon of the full-image pixel rectangle (c0, r0) .. (c1, r1) in camera coordinates,
// clockwise from the upper left, one "#.000000" line per vertex.
std::vector<std::string> PolygonLines(const photogrammetry::ImageRecord& r, double c0, double r0, double c1,
                                      double r1);

// Renders `rows` rows of the raw crop of one image from `first_row` into `raster` (which holds
// them): every pixel is the mean of `side` x `side` rays spread evenly over it (one ray through
// its centre when `side` is 1). Each pixel depends on nothing else, so the threads that share the
// rows give the same bytes in any order.
void RenderRows(const World& world, const Camera& camera, std::size_t first_row, std::size_t rows, int side,
                std::span<std::uint8_t> raster);

// Renders the raw crop of one image: every pixel is the ray through its centre.
std::vector<std::uint8_t> Render(const World& world, const Camera& camera);

}  // namespace quorv::scene
