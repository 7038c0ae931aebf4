#include "scene/scene.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/raster_writer.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "photogrammetry/sun_angles.h"
#include "scene/close_range.h"
#include "scene/tins.h"
#include "scene/world.h"
#include "viewer/click_modes.h"
#include "viewer/field_plot.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;
using photogrammetry::ImageRecord;
using photogrammetry::RotationMatrix;
using photogrammetry::XyRecord;

// The centre of the common forest area all images see.
constexpr double kCentreX = kSceneCentreX;
constexpr double kCentreY = kSceneCentreY;
constexpr double kMeanGround = 150.0;
constexpr double kCameraConstant = 0.15;
constexpr double kFramePhysical = 0.23;  // metres of film, both ways
constexpr double kSunAzimuth = 2.79;     // radians, clockwise from north (south-south-east)
constexpr double kSunElevation = 0.75;   // radians (43 degrees)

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

constexpr Layout kFullLayout{20e-6, 1000.0, 4000, 3800, 3, 100.0, 12.0, 1.0, 50.0, -50.0};
constexpr Layout kSmallLayout{100e-6, 300.0, 520, 520, 2, 22.0, 2.0, 0.5, 0.0, 0.0};
constexpr Layout kMediumLayout{100e-6, 300.0, 1100, 1100, 2, 22.0, 2.0, 0.5, 5.0, -5.0};

// The open pond: some 8 m across.
constexpr double kPondRadius = 4.0;

// Open meadows of the medium scene, whose pair grid would else lie almost wholly in forest: ground
// that both images of the pair see beside the forest's crowns and gaps. Centres from the scene
// centre and radii in metres; every tree whose stem stands inside is gone.
struct Meadow {
  double dx, dy, radius;
};
constexpr std::array<Meadow, 2> kMediumMeadows{{{-50.0, -45.0, 45.0}, {50.0, 55.0, 45.0}}};

// The six exposures: two strips flown in opposite directions, three images each. Offsets of
// the projection centre from the scene centre are given for a flying height of 1000 m and
// scale with the layout's height.
struct Exposure {
  std::int32_t id;
  double dx, dy, dz;
  double omega, phi, kappa;
  bool colour;
};
constexpr std::array<Exposure, 6> kExposures{{
    {1101, -400.0, 180.0, 3.0, 0.021, -0.034, 0.043, true},
    {1102, 0.0, 185.0, -2.0, -0.027, 0.018, -0.031, false},
    {1103, 400.0, 176.0, 5.0, 0.035, 0.026, 0.058, true},
    {1201, 405.0, -180.0, -4.0, -0.018, -0.041, 3.112, false},
    {1202, 2.0, -178.0, 1.0, 0.031, 0.022, 3.187, true},
    {1203, -398.0, -183.0, 6.0, -0.024, 0.037, 3.095, false},
}};

double RoundTo(double value, double step) { return std::round(value / step) * step; }

std::string Number(double value) { return common::FormatGeneral(value); }

void MakeFolder(const fs::path& folder) {
  if (!common::EnsureFolder(folder)) throw SceneError("cannot create the folder " + folder.string());
}

void WriteText(const fs::path& file, const std::vector<std::string>& lines, std::vector<fs::path>& written) {
  if (!common::WriteTextFile(file, lines)) {
    throw SceneError("cannot write " + file.string() + " (disk full or no permission?)");
  }
  written.push_back(file);
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes,
                std::vector<fs::path>& written) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) throw SceneError("cannot create " + file.string() + ": " + common::SystemText(errno));
  const std::size_t count = std::fwrite(bytes.data(), 1, bytes.size(), out);
  const int write_error = count == bytes.size() ? 0 : errno;
  const bool closed = std::fclose(out) == 0;
  if (count != bytes.size() || !closed) {
    std::error_code ec;
    fs::remove(file, ec);
    throw SceneError("cannot write " + file.string() + ": " +
                     common::SystemText(write_error != 0 ? write_error : errno));
  }
  written.push_back(file);
}

// ---- Cameras ----

struct Camera {
  std::string name;  // file name stem, img<id>
  ImageRecord record;
  RotationMatrix rotation{};
  Vec3 centre;
};

// Full-image pixel (column, row counted from the top) of a ground point.
std::optional<XyRecord> PixelFromTop(const Camera& camera, const Vec3& point) {
  const auto pixel =
      photogrammetry::ProjectToPixel(camera.record, camera.rotation, point.x, point.y, point.z);
  if (!pixel) return std::nullopt;
  return XyRecord{pixel->X, camera.record.FullHeight - 1 - pixel->Y};
}

// True when the ground point lies in the camera's raw crop at least `margin` pixels from its edge.
bool InCrop(const Camera& camera, const Vec3& point, double margin) {
  const auto pixel = PixelFromTop(camera, point);
  if (!pixel) return false;
  const ImageRecord& r = camera.record;
  const double col = pixel->X - r.ColumnOffset;
  const double row = pixel->Y - r.RowOffset;
  return col >= margin && row >= margin && col <= r.RawWidth - 1 - margin && row <= r.RawHeight - 1 - margin;
}

// The exterior orientation of every exposure, with the raw crop centred on where the scene
// centre appears in the full image.
std::vector<Camera> MakeCameras(const Layout& layout, const Terrain& terrain,
                                std::span<const Exposure> exposures = kExposures,
                                const std::string& folder = "c:\\data\\scene\\") {
  const double scale = layout.flying_height / 1000.0;
  const double affine = std::round(1.0 / layout.pixel_size);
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
    camera.centre = {r.X0, r.Y0, r.Z0};

    const auto pixel = PixelFromTop(camera, centre);
    if (!pixel) throw SceneError("the scene centre does not project into image " + camera.name);
    const double max_col = layout.Frame() - layout.crop_width;
    const double max_row = layout.Frame() - layout.crop_height;
    r.ColumnOffset = std::clamp(std::round(pixel->X) - layout.crop_width / 2, 0.0, max_col);
    r.RowOffset = std::clamp(std::round(pixel->Y) - layout.crop_height / 2, 0.0, max_row);
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

// Ground position seen at a full-image pixel (column, row from the top) at height z.
std::optional<XyRecord> GroundAt(const Camera& camera, double col, double row_from_top, double z) {
  const ImageRecord& r = camera.record;
  const auto xy = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera, col,
                                                   r.FullHeight - 1 - row_from_top);
  if (!xy) return std::nullopt;
  return photogrammetry::MonoplotXY(r, camera.rotation, z, xy->X, xy->Y);
}

// ---- The forest ----

struct Area {
  double x_min, y_min, x_max, y_max;
};

// The ground rectangle that holds every crop's view, with room for relief and crowns.
Area ViewedArea(const std::vector<Camera>& cameras) {
  Area area{kCentreX, kCentreY, kCentreX, kCentreY};
  for (const Camera& camera : cameras) {
    const ImageRecord& r = camera.record;
    for (int k = 0; k < 9; ++k) {
      const double col = r.ColumnOffset + (k % 3) * (r.RawWidth - 1) / 2.0;
      const double row = r.RowOffset + (k / 3) * (r.RawHeight - 1) / 2.0;
      const auto ground = GroundAt(camera, col, row, kMeanGround);
      if (!ground) continue;
      area.x_min = std::min(area.x_min, ground->X);
      area.y_min = std::min(area.y_min, ground->Y);
      area.x_max = std::max(area.x_max, ground->X);
      area.y_max = std::max(area.y_max, ground->Y);
    }
  }
  constexpr double kMargin = 35.0;
  return {area.x_min - kMargin, area.y_min - kMargin, area.x_max + kMargin, area.y_max + kMargin};
}

// Trees on a jittered grid, in stands of mixed species with open clearings.
std::vector<Tree> PlantTrees(const Area& area, const Terrain& terrain, std::uint64_t seed) {
  constexpr double kSpacing = 4.2;
  constexpr double kJitter = 1.3;
  constexpr double kStocking = 0.85;
  Random random(seed ^ 0x666F72657374ULL);

  struct Clearing {
    double x, y, radius;
  };
  std::vector<Clearing> clearings;
  const double area_m2 = (area.x_max - area.x_min) * (area.y_max - area.y_min);
  const auto clearing_count = static_cast<int>(area_m2 / 80000.0);
  for (int k = 0; k < clearing_count; ++k) {
    clearings.push_back({random.Uniform(area.x_min, area.x_max), random.Uniform(area.y_min, area.y_max),
                         random.Uniform(12.0, 35.0)});
  }

  std::vector<Tree> trees;
  for (double gy = area.y_min + kSpacing / 2; gy < area.y_max; gy += kSpacing) {
    for (double gx = area.x_min + kSpacing / 2; gx < area.x_max; gx += kSpacing) {
      const double x = RoundTo(gx + random.Uniform(-kJitter, kJitter), 0.01);
      const double y = RoundTo(gy + random.Uniform(-kJitter, kJitter), 0.01);
      const double stocked = random.Uniform(0.0, 1.0);
      const double species_draw = random.Uniform(0.0, 1.0);
      const double height_draw = random.Uniform(-1.0, 1.0);
      const double length_draw = random.Uniform(0.0, 1.0);
      const double radius_draw = random.Uniform(0.0, 1.0);
      if (stocked > kStocking) continue;
      const bool in_clearing = std::any_of(clearings.begin(), clearings.end(), [&](const Clearing& c) {
        return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) < c.radius * c.radius;
      });
      if (in_clearing) continue;

      // Stands: the species mix and the heights change slowly over the area.
      const double stand = ValueNoise(x / 70.0, y / 70.0, seed + 31);
      const double site = ValueNoise(x / 90.0, y / 90.0, seed + 32);
      const double pick = std::clamp(stand + 0.5 * (species_draw - 0.5), 0.0, 1.0);
      Tree tree;
      tree.x = x;
      tree.y = y;
      if (pick < 0.45) {
        tree.species = Species::Pine;
        tree.height = 13.0 + 9.0 * site + 2.0 * height_draw;
        tree.crown_length = tree.height * (0.35 + 0.15 * length_draw);
        tree.crown_radius = tree.height * (0.085 + 0.03 * radius_draw);
      } else if (pick < 0.75) {
        tree.species = Species::Spruce;
        tree.height = 11.0 + 11.0 * site + 2.5 * height_draw;
        tree.crown_length = tree.height * (0.55 + 0.2 * length_draw);
        tree.crown_radius = tree.height * (0.075 + 0.02 * radius_draw);
      } else {
        tree.species = Species::Birch;
        tree.height = 10.0 + 8.0 * site + 2.0 * height_draw;
        tree.crown_length = tree.height * (0.45 + 0.15 * length_draw);
        tree.crown_radius = tree.height * (0.11 + 0.04 * radius_draw);
      }
      tree.height = RoundTo(tree.height, 0.01);
      tree.crown_length = RoundTo(tree.crown_length, 0.01);
      tree.crown_radius = RoundTo(tree.crown_radius, 0.01);
      tree.ground_z = terrain.Height(x, y);
      trees.push_back(tree);
    }
  }
  return trees;
}

// Removes every tree that stands between one of the points and one of the cameras, or
// between the point and the sun.
void ClearViews(Forest& forest, const std::vector<Vec3>& points, const std::vector<Camera>& cameras,
                const Vec3& sun) {
  for (const Vec3& point : points) {
    for (const Camera& camera : cameras) {
      const Vec3 dir = camera.centre - point;
      while (const auto hit = forest.FirstHit(point, dir, 1e-9, 1.0)) forest.Remove(hit->tree);
    }
    const double t_top = (forest.TopZ() - point.z) / sun.z;
    while (const auto hit = forest.FirstHit(point, sun, 1e-9, t_top)) forest.Remove(hit->tree);
  }
}

// Removes every tree whose stem stands in one of the meadows.
void ClearMeadows(Forest& forest, std::span<const Meadow> meadows) {
  for (std::size_t k = 0; k < forest.Trees().size(); ++k) {
    const Tree& tree = forest.Trees()[k];
    const bool in_meadow = std::any_of(meadows.begin(), meadows.end(), [&tree](const Meadow& m) {
      return std::hypot(tree.x - kCentreX - m.dx, tree.y - kCentreY - m.dy) < m.radius;
    });
    if (in_meadow && !forest.Removed(k)) forest.Remove(k);
  }
}

// Ground markers on a small pattern around the scene centre, each pulled in until it lies
// well inside every crop.
std::vector<Marker> PlaceMarkers(const Layout& layout, const Terrain& terrain,
                                 const std::vector<Camera>& cameras, std::uint64_t seed) {
  const double pixel = layout.GroundPixel();
  const double half_side = 3.5 * pixel;
  const double margin_px = 12.0;
  Random random(seed ^ 0x6D61726B6572ULL);
  std::vector<Marker> markers;
  const double first = -(layout.marker_rows - 1) / 2.0;
  for (int j = 0; j < layout.marker_rows; ++j) {
    for (int i = 0; i < layout.marker_rows; ++i) {
      double dx =
          (first + i) * layout.marker_spacing + random.Uniform(-layout.marker_jitter, layout.marker_jitter);
      double dy =
          (first + j) * layout.marker_spacing + random.Uniform(-layout.marker_jitter, layout.marker_jitter);
      for (int attempt = 0;; ++attempt) {
        const double x = RoundTo(kCentreX + dx, 0.01);
        const double y = RoundTo(kCentreY + dy, 0.01);
        const Vec3 point{x, y, terrain.Height(x, y)};
        const bool inside = std::all_of(cameras.begin(), cameras.end(),
                                        [&](const Camera& c) { return InCrop(c, point, margin_px); });
        if (inside) {
          markers.push_back({x, y, half_side, 1.1 * pixel});
          break;
        }
        if (attempt == 40) throw SceneError("no place for a ground marker inside every image");
        dx *= 0.85;
        dy *= 0.85;
      }
    }
  }
  return markers;
}

// Removes trees whose top is hidden by another tree in any image whose crop shows it, so that
// every listed tree top can be seen (and clicked) wherever it lies in a crop.
void RemoveHiddenTops(Forest& forest, const std::vector<Camera>& cameras) {
  const std::vector<Tree>& trees = forest.Trees();
  const double r = 0.7 * forest.KnobRadius();
  std::vector<std::size_t> hidden;
  for (std::size_t k = 0; k < trees.size(); ++k) {
    if (forest.Removed(k)) continue;
    const Vec3 top{trees[k].x, trees[k].y, trees[k].TopZ()};
    const std::array<Vec3, 5> samples{top, top + Vec3{r, 0, 0}, top + Vec3{-r, 0, 0}, top + Vec3{0, r, 0},
                                      top + Vec3{0, -r, 0}};
    bool seen = true;
    for (const Camera& camera : cameras) {
      if (!InCrop(camera, top, -2.0)) continue;
      for (const Vec3& sample : samples) {
        if (forest.FirstHit(sample, camera.centre - sample, 1e-9, 1.0, k)) {
          seen = false;
          break;
        }
      }
      if (!seen) break;
    }
    if (!seen) hidden.push_back(k);
  }
  for (std::size_t k : hidden) forest.Remove(k);
}

// Removes trees whose top has another tree's crown above it within `reach` metres across, so
// that the canopy model's highest surface in the cell of every listed top is that top.
void RemoveOvertoppedTops(Forest& forest, double reach) {
  const std::vector<Tree>& trees = forest.Trees();
  std::vector<std::size_t> overtopped;
  for (std::size_t k = 0; k < trees.size(); ++k) {
    if (forest.Removed(k)) continue;
    for (const double dx : {-reach, 0.0, reach}) {
      for (const double dy : {-reach, 0.0, reach}) {
        const Vec3 from{trees[k].x + dx, trees[k].y + dy, trees[k].TopZ()};
        if (forest.FirstHit(from, Vec3{0, 0, 1}, 1e-9, 1000.0, k)) {
          overtopped.push_back(k);
        }
      }
    }
  }
  for (std::size_t k : overtopped) {
    if (!forest.Removed(k)) forest.Remove(k);
  }
}

// ---- Files ----

std::vector<std::string> HeaderLines(const ImageRecord& r) {
  const auto join = [](std::initializer_list<std::string> items) {
    std::string line;
    for (const std::string& item : items) {
      if (!line.empty()) line += ",";
      line += item;
    }
    return line;
  };
  const auto& p = r.CarriedParameters;
  return {
      join({std::to_string(r.ImageId), Number(r.RawWidth), Number(r.RawHeight), "\"" + r.RawImagePath + "\"",
            std::to_string(r.ColourFlag), std::to_string(r.DefaultCentreColumn),
            std::to_string(r.DefaultCentreRow), Number(r.ColumnOffset), Number(r.RowOffset),
            std::to_string(r.FullWidth), std::to_string(r.FullHeight)}),
      join({Number(r.CameraConstant), Number(p[0]), Number(p[1])}),
      join({Number(p[2]), Number(p[3]), Number(p[4])}),
      join({Number(p[5]), Number(p[6]), Number(p[7])}),
      join({Number(r.A1), Number(r.A2), Number(r.A0)}),
      join({Number(r.B1), Number(r.B2), Number(r.B0)}),
      join({Number(r.Omega), Number(r.Phi), Number(r.Kappa)}),
      join({Number(r.X0), Number(r.Y0), Number(r.Z0)}),
      join({Number(r.SunAzimuth), Number(r.SunElevation)}),
      "\"" + r.HeaderText + "\"",
      std::to_string(r.AuxCount),
  };
}

// Writes the record's header and returns the record as it reads back.
ImageRecord WriteHeader(const fs::path& header, const ImageRecord& record, std::vector<fs::path>& written) {
  WriteText(header, HeaderLines(record), written);
  try {
    common::TextItemReader reader = common::TextItemReader::FromFile(header);
    return photogrammetry::ReadImageHeader(reader);
  } catch (const common::InputError& error) {
    throw SceneError("the header just written does not read back: " + std::string(error.what()));
  }
}

// ---- Height models ----

// A raster model's grid: column c centred on x0 + c * cell, row r the band
// y0 + (r - 1) * cell < Y <= y0 + r * cell, rows counted northwards from row 0.
struct RasterGeometry {
  int columns = 0;
  int rows = 0;
  double x0 = 0.0;
  double y0 = 0.0;
  double cell = 1.0;
  double CentreX(int column) const { return x0 + column * cell; }
  double CentreY(int row) const { return y0 + (row - 0.5) * cell; }
  std::size_t At(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column);
  }
};

// The grid of whole cells that covers the area.
RasterGeometry RasterOver(const Area& area, double cell) {
  RasterGeometry g;
  g.cell = cell;
  g.x0 = std::floor(area.x_min / cell) * cell;
  g.y0 = std::floor(area.y_min / cell) * cell + cell;  // row 0 holds the area's southern edge
  g.columns = static_cast<int>(std::ceil((area.x_max - g.x0) / cell)) + 1;
  g.rows = static_cast<int>(std::ceil((area.y_max - (g.y0 - cell)) / cell));
  return g;
}

// The ground under every cell centre.
std::vector<float> DemCells(const RasterGeometry& g, const Terrain& terrain) {
  std::vector<float> cells(static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows));
  for (int row = 0; row < g.rows; ++row) {
    for (int column = 0; column < g.columns; ++column) {
      cells[g.At(column, row)] = static_cast<float>(terrain.Height(g.CentreX(column), g.CentreY(row)));
    }
  }
  return cells;
}

// The highest canopy surface within every cell: a crown's surface falls with the distance from
// its stem, so within a cell it is highest at the cell's point nearest to the stem. Where no
// crown reaches, the ground of the DEM.
std::vector<float> ChmCells(const RasterGeometry& g, const std::vector<float>& dem, const Forest& forest) {
  std::vector<float> cells = dem;
  for (const Tree& tree : forest.Trees()) {
    const double reach = tree.crown_radius + g.cell;
    const int c0 = std::max(0, static_cast<int>(std::floor((tree.x - reach - g.x0) / g.cell)));
    const int c1 = std::min(g.columns - 1, static_cast<int>(std::ceil((tree.x + reach - g.x0) / g.cell)));
    const int r0 = std::max(0, static_cast<int>(std::floor((tree.y - reach - g.y0) / g.cell)));
    const int r1 = std::min(g.rows - 1, static_cast<int>(std::ceil((tree.y + reach - g.y0) / g.cell)));
    for (int row = r0; row <= r1; ++row) {
      const double north = g.y0 + row * g.cell;
      const double ny = std::clamp(tree.y, north - g.cell, north);
      for (int column = c0; column <= c1; ++column) {
        const double nx =
            std::clamp(tree.x, g.CentreX(column) - 0.5 * g.cell, g.CentreX(column) + 0.5 * g.cell);
        const std::optional<double> z = CrownSurfaceZ(tree, std::hypot(nx - tree.x, ny - tree.y));
        float& cell = cells[g.At(column, row)];
        if (z && *z > cell) cell = static_cast<float>(*z);
      }
    }
  }
  return cells;
}

// Writes <name>.raw (little-endian 4-byte floats, row 0 first) and its header <name>.hdr in
// the scene folder, as the program's laser rasters are written; returns the header's path.
fs::path WriteRasterModel(const fs::path& folder, const std::string& name, const RasterGeometry& g,
                          const std::vector<float>& cells, std::vector<fs::path>& written) {
  const fs::path grid = folder / (name + ".raw");
  const fs::path header = folder / (name + ".hdr");
  const heightmodels::RasterToWrite raster{g.columns, g.rows, g.x0, g.y0, g.cell, cells};
  const std::string problem = heightmodels::WriteRasterModel(
      grid, header, raster, "c:\\data\\scene\\" + name + ".raw", heightmodels::RasterHeaderForm::kFromLaser);
  if (!problem.empty()) throw SceneError(problem);
  written.push_back(grid);
  written.push_back(header);
  return header;
}

// The jet colour ramp in 64 entries, dark blue through cyan, yellow and red to dark red: one
// line of red, green and blue bytes per entry, the low end first.
std::vector<std::string> JetRampLines() {
  std::vector<std::string> lines;
  for (int k = 0; k < 64; ++k) {
    const double x = k / 63.0;
    const auto channel = [x](double centre) {
      const double v = std::clamp(1.5 - std::abs(4.0 * x - centre), 0.0, 1.0);
      return std::to_string(static_cast<int>(std::lround(255.0 * v)));
    };
    lines.push_back(channel(3.0) + "," + channel(2.0) + "," + channel(1.0));
  }
  return lines;
}

// Renders `rows` rows of the raw crop of one image from `first_row` into `raster` (which holds
// them): every pixel is the mean of `side` x `side` rays spread evenly over it (one ray through
// its centre when `side` is 1). Each pixel depends on nothing else, so the threads that share the
// rows give the same bytes in any order.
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
  const auto grain_seed = world.seed ^ static_cast<std::uint64_t>(r.ImageId);

  std::atomic<std::size_t> next_row{0};
  const auto work = [&]() {
    for (std::size_t band_row = next_row++; band_row < rows; band_row = next_row++) {
      const std::size_t row = first_row + band_row;
      for (std::size_t col = 0; col < width; ++col) {
        std::array<unsigned, 3> sum{0, 0, 0};
        bool on_pond = true;
        for (int k = 0; k < side * side; ++k) {
          const double du = ((k % side) + 0.5) / side - 0.5;
          const double dv = ((k / side) + 0.5) / side - 0.5;
          const double row_up = r.FullHeight - 1 - (r.RowOffset + static_cast<double>(row) + dv);
          const double full_col = r.ColumnOffset + static_cast<double>(col) + du;
          const auto xy = photogrammetry::ApplyImageAffine(r, photogrammetry::AffineMode::PixelToCamera,
                                                           full_col, row_up);
          std::array<std::uint8_t, 3> ray{0, 0, 0};
          bool ray_on_pond = false;
          if (xy) {
            const Vec3 dir{e(1, 1) * xy->X + e(1, 2) * xy->Y - c * e(1, 3),
                           e(2, 1) * xy->X + e(2, 2) * xy->Y - c * e(2, 3),
                           e(3, 1) * xy->X + e(3, 2) * xy->Y - c * e(3, 3)};
            ray = ShadeRay(world, camera.centre, dir, &ray_on_pond);
          }
          on_pond = on_pond && ray_on_pond;
          for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += ray[ch];
        }
        std::array<std::uint8_t, 3> rgb{};
        for (std::size_t ch = 0; ch < 3; ++ch)
          rgb[ch] = static_cast<std::uint8_t>((sum[ch] + rays / 2) / rays);
        // A little film grain, the same for every channel; none on the pond.
        const auto grain = on_pond ? 0 : static_cast<int>(Hash(grain_seed, row, col) % 5) - 2;
        const auto add = [grain](std::uint8_t v) {
          return static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255));
        };
        const std::size_t at = (band_row * width + col) * channels;
        if (channels == 3) {
          raster[at] = add(rgb[0]);
          raster[at + 1] = add(rgb[1]);
          raster[at + 2] = add(rgb[2]);
        } else {
          raster[at] = add(static_cast<std::uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8));
        }
      }
    }
  };
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
  std::vector<std::thread> threads;
  for (unsigned k = 1; k < count; ++k) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads already running and this one share the rows
    }
  }
  work();
  for (std::thread& t : threads) t.join();
}

// Renders the raw crop of one image: every pixel is the ray through its centre.
std::vector<std::uint8_t> Render(const World& world, const Camera& camera) {
  const ImageRecord& r = camera.record;
  const auto height = static_cast<std::size_t>(r.RawHeight);
  std::vector<std::uint8_t> raster(static_cast<std::size_t>(r.RawWidth) * height *
                                   (r.ColourFlag == 1 ? 3u : 1u));
  RenderRows(world, camera, 0, height, 1, raster);
  return raster;
}

std::string SpeciesName(Species species) {
  switch (species) {
    case Species::Pine:
      return "pine";
    case Species::Spruce:
      return "spruce";
    case Species::Birch:
      return "birch";
  }
  return "";
}

// One camera of a camera table: the record's orientation, its image name, header path and the
// prefix of its point header files.
std::string CameraTableLine(std::int32_t id, const ImageRecord& r, const std::string& name,
                            const std::string& header, const std::string& prefix = "scene") {
  return std::to_string(id) + ",0," + Number(r.CameraConstant) + "," + Number(r.Omega) + "," + Number(r.Phi) +
         "," + Number(r.Kappa) + "," + Number(r.X0) + "," + Number(r.Y0) + "," + Number(r.Z0) + ",\"" + name +
         "\",\"" + header + "\",\"" + prefix + "\"";
}

// The aerial camera table: the six cameras, one far away and one looking up.
void WriteCameraTable(const fs::path& root, const std::vector<Camera>& cameras, SceneTruth& truth) {
  std::vector<std::string> table;
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    table.push_back(CameraTableLine(cameras[k].record.ImageId, cameras[k].record, cameras[k].name,
                                    truth.header_program_paths[k]));
  }
  ImageRecord far = cameras[0].record;
  far.X0 += 20000.0;
  table.push_back(CameraTableLine(9001, far, "far", truth.header_program_paths[0]));
  ImageRecord up = cameras[0].record;
  up.Omega = 3.14159265358979;
  table.push_back(CameraTableLine(9002, up, "up", truth.header_program_paths[0]));
  truth.camera_table_file = common::MapPath("c:\\data\\cam_data_j.csv", root);
  WriteText(truth.camera_table_file, table, truth.files_written);
}

// The close-range cameras about the stem of `tree`: each header in c:\data\G6 and its raster
// rendered from the header as read back, the camera table, and the stem point's solution
// point file.
void WriteCloseRange(const fs::path& root, const Tree& tree, const SceneOptions& options, SceneTruth& truth) {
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
  truth.stem_point.X = tree.x;
  truth.stem_point.Y = tree.y;
  truth.stem_point.Z = tree.ground_z + kBreastHeight;
  truth.stem_point_file = folder / "stem_point.txt";
  WriteText(truth.stem_point_file,
            {"1," + Number(truth.stem_point.X) + "," + Number(truth.stem_point.Y) + "," +
             Number(truth.stem_point.Z)},
            truth.files_written);
}

// The field plot: every tree within the reach of the plot about the scene centre, in a local
// system turned by 30 degrees; the ground heights carry a few centimetres of noise, the
// heights are measured from them, so base plus height is the true top.
void WriteFieldPlot(const fs::path& root, const Forest& forest, const Terrain& terrain, SceneTruth& truth) {
  viewer::PlotTransform transform;
  transform.angle = 30.0 * viewer::kDegreesToRadians;
  transform.X1 = kCentreX;
  transform.Y1 = kCentreY;
  transform.Z1 = terrain.Height(kCentreX, kCentreY);
  transform.X2 = 0.5;
  transform.Y2 = -0.25;
  transform.Z2 = 0.1;
  const double c = std::cos(transform.angle);
  const double s = std::sin(transform.angle);
  const auto local = [&](double X, double Y, double Zbase, double h, std::int32_t number,
                         std::int32_t species, std::int32_t code) {
    const double dx = X - transform.X1 - transform.X2;
    const double dy = Y - transform.Y1 - transform.Y2;
    return viewer::FieldPlotTree{dx * c + dy * s,
                                 -dx * s + dy * c,
                                 Zbase - transform.Z1 - transform.Z2,
                                 10.0 + 14.0 * h,
                                 h,
                                 number,
                                 species,
                                 code};
  };
  std::vector<viewer::FieldPlotTree> trees;
  std::vector<std::string> measured;
  for (const Tree& tree : forest.Trees()) {
    if (std::hypot(tree.x - kCentreX, tree.y - kCentreY) > kFieldPlotReach * kFieldPlotRadius) continue;
    const auto number = static_cast<std::int32_t>(trees.size() + 1);
    const double noise = 0.04 * std::sin(12.9898 * number + 78.233);
    const double base = tree.ground_z + noise;
    trees.push_back(
        local(tree.x, tree.y, base, tree.TopZ() - base, number, static_cast<std::int32_t>(tree.species), 0));
    measured.push_back(Number(tree.x) + "," + Number(tree.y) + ",0,0," + Number(tree.height) + ",0," +
                       (number == 1 ? "0" : "1"));
  }
  // A sapling near the centre and a tree kept out of the plot.
  const double sx = kCentreX + 3.0;
  const double sy = kCentreY - 2.0;
  const auto next = static_cast<std::int32_t>(trees.size() + 1);
  trees.push_back(local(sx, sy, terrain.Height(sx, sy), 1.2, next, 2, 0));
  trees.push_back(local(sx - 6.0, sy, terrain.Height(sx - 6.0, sy), 15.0, next + 1, 1, -1));

  std::vector<std::string> lines{Number(30.0) + "," + Number(transform.X1) + "," + Number(transform.Y1) +
                                 "," + Number(transform.Z1) + "," + Number(transform.X2) + "," +
                                 Number(transform.Y2) + "," + Number(transform.Z2)};
  viewer::BinaryTreeData binary;
  binary.transform = transform;
  for (const viewer::FieldPlotTree& t : trees) {
    lines.push_back(Number(t.x) + "," + Number(t.y) + "," + Number(t.z) + "," + Number(t.d) + "," +
                    Number(t.h) + "," + std::to_string(t.c1) + "," + std::to_string(t.c2) + "," +
                    std::to_string(t.c3));
    const viewer::MapTree map = viewer::PlotToMap(transform, t);
    binary.records.push_back(viewer::MakeFieldTreeRecord(transform, t, terrain.Height(map.X, map.Y)));
  }
  truth.field_plot_file = common::MapPath("c:\\data\\scene\\fieldplot.txt", root);
  WriteText(truth.field_plot_file, lines, truth.files_written);
  const fs::path binary_file = common::MapPath("c:\\data\\scene\\fieldplot.bin", root);
  if (!viewer::WriteBinaryTreeFile(binary_file, binary))
    throw SceneError("cannot write " + binary_file.string());
  truth.files_written.push_back(binary_file);
  truth.measured_tree_file = common::MapPath("c:\\data\\scene\\measured_trees.txt", root);
  WriteText(truth.measured_tree_file, measured, truth.files_written);
  const double r = kFieldPlotRadius;
  const double corners[5][2] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}, {-r, -r}};
  std::vector<std::string> border;
  for (int k = 0; k < 4; ++k) {
    border.push_back(std::to_string(k + 1) + "," + Number(kCentreX + corners[k][0]) + "," +
                     Number(kCentreY + corners[k][1]) + "," + Number(kCentreX + corners[k + 1][0]) + "," +
                     Number(kCentreY + corners[k + 1][1]));
  }
  truth.plot_border_file = common::MapPath("c:\\data\\scene\\plot_border.txt", root);
  WriteText(truth.plot_border_file, border, truth.files_written);
}

// The batch tools' inputs: header copies in e:\lk, the exact image-plane observations of every
// marker and tree top in every crop showing it (ids: markers first, then trees, up to 4000), the
// points as ground points, their observations per image, and the overlapping pairs of each strip.
void WriteBatchFiles(const fs::path& root, const std::vector<Camera>& cameras, SceneTruth& truth) {
  MakeFolder(common::MapPath("e:\\lk", root));
  MakeFolder(common::MapPath("d:\\", root));
  MakeFolder(common::MapPath("f:\\", root));
  for (const Camera& camera : cameras) {
    WriteText(common::MapPath("e:\\lk\\" + camera.name + ".hdr", root), HeaderLines(camera.record),
              truth.files_written);
  }
  std::vector<const TruthPoint*> points;
  for (const auto* list : {&truth.ground_points, &truth.tree_tops}) {
    for (const TruthPoint& p : *list) {
      if (points.size() < 4000) points.push_back(&p);
    }
  }
  std::vector<std::string> lines, ground, observations;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const TruthPoint& p = *points[k];
    const std::string id = std::to_string(k + 1);
    ground.push_back(id + ",0," + Number(p.X) + "," + Number(p.Y) + "," + Number(p.Z));
    for (const Camera& camera : cameras) {
      if (!InCrop(camera, {p.X, p.Y, p.Z}, 0.0)) continue;
      const auto xy = photogrammetry::ProjectToCamera(camera.record, camera.rotation, p.X, p.Y, p.Z);
      if (!xy) continue;
      lines.push_back(camera.name + ",0," + id + "," + Number(xy->X) + "," + Number(xy->Y));
      observations.push_back(std::to_string(camera.record.ImageId) + "," + id + "," + Number(xy->X) + "," +
                             Number(xy->Y));
    }
  }
  std::vector<std::string> pairs;
  for (std::size_t k = 0; k + 1 < cameras.size(); ++k) {
    if (k == 2) continue;  // the two strips are not paired across
    pairs.push_back(std::to_string(cameras[k].record.ImageId) + "," +
                    std::to_string(cameras[k + 1].record.ImageId) + ",e:\\lk\\" + cameras[k].name +
                    ".hdr,e:\\lk\\" + cameras[k + 1].name + ".hdr");
  }
  truth.line_observation_file = common::MapPath("f:\\lines.txt", root);
  WriteText(truth.line_observation_file, lines, truth.files_written);
  WriteText(common::MapPath("d:\\Ground_points_nothing.txt", root), ground, truth.files_written);
  WriteText(common::MapPath("d:\\ima_obs_4.CSV", root), observations, truth.files_written);
  WriteText(common::MapPath("d:\\Stereo_parit.csv", root), pairs, truth.files_written);
}

}  // namespace

// ---- Grid matching inputs ----

// Full-image pixel (column, row from the top) of camera coordinates, and back.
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

// The polygon of the full-image pixel rectangle (c0, r0) .. (c1, r1) in camera coordinates,
// clockwise from the upper left, one "#.000000" line per vertex.
std::vector<std::string> PolygonLines(const ImageRecord& r, double c0, double r0, double c1, double r1) {
  std::vector<std::string> lines;
  for (const auto& [col, row] :
       std::array<std::pair<double, double>, 4>{{{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}}}) {
    const XyRecord xy = CameraOfPixel(r, col, row);
    lines.push_back(viewer::FormatCameraPolygonLine(xy.X, xy.Y));
  }
  return lines;
}

// The pair grid's polygon and start pixel in img1101 (a node `nodes` steps right of and below
// the start lies on the pond's centre at the pond's ground height), the triplet's around the
// centre of img1202's crop (the middle of the second strip, a colour image between two grey ones:
// the first strip's middle image is grey between colour images, which the triplet refuses).
void WriteGridPolygons(const fs::path& root, const std::vector<Camera>& cameras, const Layout& layout,
                       int nodes, const Terrain& terrain, const Pond& pond, SceneTruth& truth) {
  const Camera& master = cameras.at(0);
  const ImageRecord& r = master.record;
  truth.grid_start_height = terrain.Height(pond.x, pond.y);
  const double step = 20.0 * r.CameraConstant / (r.Z0 - truth.grid_start_height);
  const auto pond_camera =
      photogrammetry::ProjectToCamera(r, master.rotation, pond.x, pond.y, truth.grid_start_height);
  if (!pond_camera) throw SceneError("the pond does not project into " + master.name);
  const XyRecord start = PixelOfCamera(r, {pond_camera->X - nodes * step, pond_camera->Y + nodes * step});
  truth.pair_start_column = std::round(start.X);
  truth.pair_start_row = std::round(start.Y);
  // Room at the right and bottom edges for the windows and the parallax of the trial heights.
  const double margin = 20.0;
  const std::vector<std::string> pair =
      PolygonLines(r, truth.pair_start_column - 3.0, truth.pair_start_row - 3.0,
                   r.ColumnOffset + r.RawWidth - 1.0 - margin, r.RowOffset + r.RawHeight - 1.0 - margin);
  WriteText(common::MapPath("c:\\data\\IMA_polyline.txt", root), pair, truth.files_written);
  truth.pair_polygon_file = truth.scene_folder / "IMA_polyline_pair.txt";
  WriteText(truth.pair_polygon_file, pair, truth.files_written);

  const ImageRecord& middle = cameras.at(4).record;
  truth.triplet_start_column = middle.ColumnOffset + std::floor(middle.RawWidth / 2.0);
  truth.triplet_start_row = middle.RowOffset + std::floor(middle.RawHeight / 2.0);
  const double half = (layout.crop_width > 400 ? 25.0 : 20.0) / layout.GroundPixel();
  truth.triplet_polygon_file = truth.scene_folder / "IMA_polyline_triplet.txt";
  WriteText(truth.triplet_polygon_file,
            PolygonLines(middle, truth.triplet_start_column - half, truth.triplet_start_row - half,
                         truth.triplet_start_column + half, truth.triplet_start_row + half),
            truth.files_written);
}

// The visible surface of the scene: the highest crown over a position, else the ground.
std::function<double(double, double)> VisibleSurface(std::shared_ptr<const Terrain> terrain,
                                                     std::shared_ptr<const std::vector<Tree>> trees) {
  return [terrain, trees](double x, double y) {
    double z = terrain->Height(x, y);
    for (const Tree& tree : *trees) {
      if (std::abs(tree.x - x) > tree.crown_radius || std::abs(tree.y - y) > tree.crown_radius) continue;
      if (const std::optional<double> crown = CrownSurfaceZ(tree, std::hypot(tree.x - x, tree.y - y))) {
        z = std::max(z, *crown);
      }
    }
    return z;
  };
}

SceneTruth MakeScene(const SceneOptions& options) {
  const Layout& layout = options.small ? kSmallLayout : options.medium ? kMediumLayout : kFullLayout;
  // Unit vector from the ground toward the sun, as the program's sun angles take it.
  const photogrammetry::XyzRecord sun_record = photogrammetry::SunDirection(kSunAzimuth, kSunElevation);
  const Vec3 sun{sun_record.X, sun_record.Y, sun_record.Z};
  const fs::path root = options.root.empty() ? common::DataRoot() : options.root;
  SceneTruth truth;
  truth.sun_azimuth = kSunAzimuth;
  truth.sun_elevation = kSunElevation;

  // Folders: the scene's own and those the program writes into.
  truth.scene_folder = common::MapPath("c:\\data\\scene", root);
  const fs::path point_folder = common::MapPath("c:\\data\\scene\\markers", root);
  for (const fs::path& folder :
       {truth.scene_folder, point_folder, common::MapPath("c:\\data\\ImaFiles", root),
        common::MapPath("c:\\data\\G6\\ImaFiles", root),
        common::MapPath("c:\\data\\Sarvelun\\Pistedata", root), common::MapPath("e:\\", root),
        common::MapPath("c:\\apu", root), common::MapPath("c:\\temp", root),
        common::MapPath("d:\\data\\laser", root), common::MapPath("f:\\als2006\\bin", root)}) {
    MakeFolder(folder);
  }

  const auto shared_terrain = std::make_shared<const Terrain>(options.seed, kCentreX, kCentreY);
  const Terrain& terrain = *shared_terrain;
  std::vector<Camera> cameras = MakeCameras(layout, terrain);

  // The forest, cleared where markers must be seen and where tree tops would hide.
  const std::vector<Marker> markers = PlaceMarkers(layout, terrain, cameras, options.seed);
  const double knob_radius = 1.5 * layout.GroundPixel();
  Forest planted(PlantTrees(ViewedArea(cameras), terrain, options.seed), knob_radius, 4.0);
  for (const Marker& m : markers) {
    const double reach = m.half_side + layout.GroundPixel();
    std::vector<Vec3> samples;
    for (int k = 0; k < 9; ++k) {
      const double x = m.x + (k % 3 - 1) * reach;
      const double y = m.y + (k / 3 - 1) * reach;
      samples.push_back({x, y, terrain.Height(x, y)});
    }
    ClearViews(planted, samples, cameras, sun);
  }
  if (options.medium && !options.small) ClearMeadows(planted, kMediumMeadows);
  // The pond, seen by every image, with nothing over it and no shadow on it.
  const Pond pond{RoundTo(kCentreX + layout.pond_dx, 0.01), RoundTo(kCentreY + layout.pond_dy, 0.01),
                  kPondRadius};
  {
    const Vec3 centre{pond.x, pond.y, terrain.Height(pond.x, pond.y)};
    const double margin_px = 12.0 + pond.radius / layout.GroundPixel();
    if (!std::all_of(cameras.begin(), cameras.end(),
                     [&](const Camera& c) { return InCrop(c, centre, margin_px); })) {
      throw SceneError("the pond does not lie inside every image");
    }
    std::vector<Vec3> samples;
    const double reach = pond.radius + layout.GroundPixel();
    for (int j = -4; j <= 4; ++j) {
      for (int i = -4; i <= 4; ++i) {
        const double x = pond.x + i * reach / 4.0;
        const double y = pond.y + j * reach / 4.0;
        samples.push_back({x, y, terrain.Height(x, y)});
      }
    }
    ClearViews(planted, samples, cameras, sun);
  }
  RemoveHiddenTops(planted, cameras);
  RemoveOvertoppedTops(planted, 0.75 * layout.raster_cell);
  std::vector<Tree> standing;
  for (std::size_t k = 0; k < planted.Trees().size(); ++k) {
    if (!planted.Removed(k)) standing.push_back(planted.Trees()[k]);
  }
  const Forest forest(std::move(standing), knob_radius, 4.0);

  World world;
  world.terrain = &terrain;
  world.forest = &forest;
  world.markers = markers;
  world.pond = pond;
  world.sun = sun;
  world.seed = options.seed;

  // Headers first; each image is rendered from its header as read back, so the pixels and
  // the program's camera model agree to the last digit written.
  for (Camera& camera : cameras) {
    const fs::path header = truth.scene_folder / (camera.name + ".hdr");
    camera.record = WriteHeader(header, camera.record, truth.files_written);
    camera.rotation = photogrammetry::ComputeRotationMatrix(camera.record);
    camera.centre = {camera.record.X0, camera.record.Y0, camera.record.Z0};
    truth.header_files.push_back(header);
    truth.header_program_paths.push_back("c:\\data\\scene\\" + camera.name + ".hdr");

    WriteBytes(truth.scene_folder / (camera.name + ".raw"), Render(world, camera), truth.files_written);
  }

  WriteGridPolygons(root, cameras, layout, options.small ? 1 : 5, terrain, pond, truth);
  truth.visible_surface =
      VisibleSurface(shared_terrain, std::make_shared<const std::vector<Tree>>(forest.Trees()));
  truth.ground_height = [shared_terrain](double x, double y) { return shared_terrain->Height(x, y); };

  // The truth.
  for (const Marker& m : markers) {
    truth.ground_points.push_back({m.x, m.y, terrain.Height(m.x, m.y), TruthKind::GroundMarker, 0, 0.0, 0.0});
  }
  for (const Tree& tree : forest.Trees()) {
    truth.tree_tops.push_back({tree.x, tree.y, tree.TopZ(), TruthKind::TreeTop,
                               static_cast<int>(tree.species), tree.height, tree.crown_radius});
  }
  truth.pond = {pond.x, pond.y, terrain.Height(pond.x, pond.y), TruthKind::Pond, 0, 0.0, 0.0};
  truth.pond_radius = pond.radius;
  std::vector<TruthPoint> pond_line{truth.pond};
  std::vector<std::string> lines{
      "X,Y,Z,Kind(1=ground marker 2=tree top 3=pond centre),Species(1=pine 2=spruce 3=birch "
      "0=none),TreeHeight,CrownRadius"};
  for (const auto* list : {&truth.ground_points, &truth.tree_tops, &pond_line}) {
    for (const TruthPoint& p : *list) {
      lines.push_back(Number(p.X) + "," + Number(p.Y) + "," + Number(p.Z) + "," +
                      std::to_string(static_cast<int>(p.kind)) + "," + std::to_string(p.species) + "," +
                      Number(p.tree_height) + "," + Number(p.crown_radius));
    }
  }
  truth.truth_file = truth.scene_folder / "truth.txt";
  WriteText(truth.truth_file, lines, truth.files_written);

  // One point header per marker, each naming one of the images in turn.
  for (std::size_t k = 0; k < truth.ground_points.size(); ++k) {
    const TruthPoint& p = truth.ground_points[k];
    const std::size_t image = k % cameras.size();
    const fs::path file = point_folder / ("marker" + std::to_string(k + 1) + ".txt");
    WriteText(file,
              {std::to_string(cameras[image].record.ImageId) + "," + truth.header_program_paths[image] + "," +
               Number(p.X) + "," + Number(p.Y) + "," + Number(p.Z)},
              truth.files_written);
    truth.point_header_files.push_back(file);
  }

  // Elevation and canopy models over the whole forest area, and the colour ramp.
  // The models reach a little beyond the planted area, so the trees jittered across its edge
  // stand on them too.
  const Area viewed = ViewedArea(cameras);
  const RasterGeometry grid = RasterOver(
      {viewed.x_min - 2.0, viewed.y_min - 2.0, viewed.x_max + 2.0, viewed.y_max + 2.0}, layout.raster_cell);
  const std::vector<float> dem = DemCells(grid, terrain);
  truth.dem_header = WriteRasterModel(truth.scene_folder, "dem", grid, dem, truth.files_written);
  truth.chm_header =
      WriteRasterModel(truth.scene_folder, "chm", grid, ChmCells(grid, dem, forest), truth.files_written);
  // TIN models over the same area, their bins and the point files.
  const GroundRect dem_area{grid.x0 - 0.5 * grid.cell, grid.y0 - grid.cell,
                            grid.x0 + (grid.columns - 0.5) * grid.cell,
                            grid.y0 + (grid.rows - 1) * grid.cell};
  MakeSceneTins(root, terrain, forest, dem_area, options.small, options.seed, truth);
  // The laser strip over the forest around the scene centre, across several 100 m tiles.
  const double strip_half_x = options.small ? 55.0 : 150.0;
  const double strip_half_y = options.small ? 25.0 : 150.0;
  truth.strip_pulses =
      StripPulses(terrain, forest, kCentreX, kCentreY, strip_half_x, strip_half_y, options.small ? 2.5 : 1.5);
  truth.strip_file = truth.scene_folder / "strip.bin";
  WriteBytes(truth.strip_file, StripBytes(truth.strip_pulses), truth.files_written);
  // The 2004 laser tiles over a block about the markers, and the header naming their folder.
  truth.als_block = options.small ? AlsBlock{kCentreX - 20.0, kCentreY + 20.0, 80.0, 50.0, 1.0}
                                  : AlsBlock{kCentreX - 150.0, kCentreY + 150.0, 300.0, 300.0, 1.0};
  truth.als_tiles = WriteAls2004Tiles(Als2004Pulses(terrain, forest, truth.als_block, 0.5, options.seed),
                                      common::MapPath("d:\\data\\laser", root));
  truth.files_written.insert(truth.files_written.end(), truth.als_tiles.begin(), truth.als_tiles.end());
  truth.als_path_header = common::MapPath("c:\\data\\als2004_path.hdr", root);
  WriteText(truth.als_path_header, {"\"D:\\data\\laser\\\""}, truth.files_written);
  truth.colour_ramp_file = common::MapPath("c:\\data\\JetColorMAP.csv", root);
  WriteText(truth.colour_ramp_file, JetRampLines(), truth.files_written);

  // A solution point file on the tree top nearest the scene centre that every image sees at
  // least 60 pixels inside its crop, inside the field plot, with no other top within 3 m (the
  // tree templates are captured there), and a plot location file on the first ground marker.
  const TruthPoint* chosen = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const TruthPoint& top : truth.tree_tops) {
    const double distance = std::hypot(top.X - kCentreX, top.Y - kCentreY);
    const bool everywhere = std::all_of(cameras.begin(), cameras.end(), [&](const Camera& c) {
      return InCrop(c, {top.X, top.Y, top.Z}, 60.0);
    });
    const bool alone =
        std::none_of(truth.tree_tops.begin(), truth.tree_tops.end(), [&](const TruthPoint& other) {
          return &other != &top && std::hypot(other.X - top.X, other.Y - top.Y) < 3.0;
        });
    if (everywhere && alone && distance < kFieldPlotRadius && distance < best) {
      best = distance;
      chosen = &top;
    }
  }
  if (chosen == nullptr) throw SceneError("no tree top is seen by every image");
  truth.solution_point = *chosen;
  truth.solution_point_id = 1;
  truth.solution_point_file = truth.scene_folder / "solution.txt";
  WriteText(truth.solution_point_file,
            {std::to_string(truth.solution_point_id) + "," + Number(chosen->X) + "," + Number(chosen->Y) +
             "," + Number(chosen->Z)},
            truth.files_written);
  // The plot centre of the tree-top chain: the scene centre on the ground, as a solution point.
  truth.plot_centre = {kCentreX, kCentreY, terrain.Height(kCentreX, kCentreY)};
  truth.plot_centre_file = truth.scene_folder / "plotcentre.txt";
  WriteText(truth.plot_centre_file,
            {"2," + Number(truth.plot_centre.X) + "," + Number(truth.plot_centre.Y) + "," +
             Number(truth.plot_centre.Z)},
            truth.files_written);
  truth.plot_number = 1;
  truth.plot_x = truth.ground_points.at(0).X;
  truth.plot_y = truth.ground_points.at(0).Y;
  truth.plot_height = 1.3;
  truth.plot_location_file = truth.scene_folder / "plot.txt";
  WriteText(truth.plot_location_file,
            {std::to_string(truth.plot_number) + "," + Number(truth.plot_x) + "," + Number(truth.plot_y) +
             ",0,0,0," + Number(truth.plot_height) + ",0"},
            truth.files_written);

  WriteCameraTable(root, cameras, truth);
  WriteCloseRange(root, forest.Trees()[static_cast<std::size_t>(chosen - truth.tree_tops.data())], options,
                  truth);
  WriteBatchFiles(root, cameras, truth);
  WriteFieldPlot(root, forest, terrain, truth);

  // A note for the user.
  std::array<int, 4> per_species{};
  for (const Tree& tree : forest.Trees()) ++per_species[static_cast<std::size_t>(tree.species)];
  std::vector<std::string> readme{
      "Synthetic forest scene with known truth (" +
          std::string(options.small    ? "small"
                      : options.medium ? "medium"
                                       : "full size") +
          ", seed " + std::to_string(options.seed) + ")",
      "",
      "Open the images with File > Opening images > Add an image to set (*.hdr), once per image:",
  };
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    readme.push_back("  " + truth.header_program_paths[k] +
                     (cameras[k].record.ColourFlag == 1 ? "  (colour)" : "  (grey)"));
  }
  readme.insert(
      readme.end(),
      {
          "",
          "All six images overlap on the forest around the ground markers (white squares",
          "with a black centre dot). To centre every view on a marker, choose",
          "File > Opening images > Add Image Center to XYZ and one of the files",
          "c:\\data\\scene\\markers\\marker1.txt .. marker" + std::to_string(markers.size()) +
              ".txt (each adds one image and takes the marker as the 3D point).",
          "",
          "Tree tops carry a small bright knob. c:\\data\\scene\\truth.txt lists the markers and",
          "every tree top, and last the centre of the pond: X, Y, Z (metres), kind (1 = ground",
          "marker, 2 = tree top, 3 = pond centre), species",
          "(1 = " + SpeciesName(Species::Pine) + " with rounded crown, 2 = " + SpeciesName(Species::Spruce) +
              " with conical crown, 3 = " + SpeciesName(Species::Birch) + " with ellipsoidal crown),",
          "tree height and crown radius (metres).",
          "",
          "Surface matching: add img1101, img1102 and img1103 in this order (one strip: image 1",
          "lies between images 0 and 2), load the DEM, choose 3D > Intersection > Reset (X,Y,Z) -",
          "solution, tick State > Measure surface points (pair) or (triplet) and click a marker in",
          "view 0 (pair) or view 1 (triplet): the 3D solution moves to the matched height and the",
          "views show the score and the ground height. The open",
          "pond (" + Number(2 * pond.radius) + " m across, kind 3 in truth.txt) has no texture:",
          "a click on it changes nothing.",
          "",
          "Grid matching: c:\\data\\IMA_polyline.txt (a copy: IMA_polyline_pair.txt) covers img1101",
          "right of and below the start pixel column " + Number(truth.pair_start_column) + ", row " +
              Number(truth.pair_start_row) + " (full image, rows from the top). Click it in view 0,",
          "set the 3D solution to a height near " + Number(RoundTo(truth.grid_start_height, 0.01)) +
              " (the pond's ground) and choose Surface matching > Get surface",
          "in a polygon: a node of the 20 m grid lies on the pond, which is counted as without",
          "texture. Triple image matching needs a colour middle image: add img1201, img1202 and img1203,",
          "copy IMA_polyline_triplet.txt to c:\\data\\IMA_polyline.txt and click the centre of img1202,",
          "column " + Number(truth.triplet_start_column) + ", row " + Number(truth.triplet_start_row) +
              ", in view 1. Both write c:\\temp\\maa.nod; the triplet's lines add the DEM height",
          "as a fourth field, so they do not load as TIN nodes.",
          "",
          "Height models: File > Add Tin or Raster Height Models > Add Raster elevation (DEM)",
          "model with c:\\data\\scene\\dem.hdr (ground under each cell centre), and Add Raster canopy",
          "height (CHM) model with c:\\data\\scene\\chm.hdr (highest crown surface in each cell, as",
          "absolute heights); cells of " + Number(layout.raster_cell) + " m.",
          "3D > Intersection > Set 3D-solution to a given XYZ (File) with c:\\data\\scene\\solution.txt",
          "takes the 3D solution to a tree top that every image sees; plot.txt is a plot location",
          "(plot 1 on the first ground marker, 1.3 m above the ground).",
          "TIN models: Add TIN elevation (DEM) model with c:\\data\\scene\\dem_tin.nod and dem_tin.tri",
          "(within " + Number(truth.tin_dem_bound) +
              " m of the terrain; its triangle bins in c:\\data\\Tris), Add TIN canopy",
          "Height (CHM) Model with chm_tin.nod and chm_tin.tri (the canopy surface, every tree top a",
          "node). varno_tin and espoo_chm (with the raster espoo_dem.hdr) cover the rectangles of",
          "3D > DEM > Create raster DEM from TIN-DEM and Create raster CHM from TIN-CHM. The point",
          "files c:\\data\\vektorit\\1926.txt (three points outside the TIN last) and",
          "c:\\data\\scene\\ground_points.txt hold markers and ground points at their truth heights.",
          "Tree tops by matching (menu Image matching), in this order:",
          "1. Set 3D-solution from c:\\data\\scene\\plotcentre.txt (the scene centre on the ground);",
          "   Read data for plotcenter.",
          "2. Set 3D-solution from solution.txt (the template tree) and click its top in every view",
          "   (an observation per view); Capture templates around XYZ sol with Tw 1.5, Zd 3, EZA 0.",
          "3. Resize_templates; then with State > Measure tree tops (Multi TM Matching) a click on",
          "   another tree top finds its height along the ray, and Point Intersection marks its",
          "   point in yellow.",
          "4. Set 3D-solution from plotcentre.txt again; Compute correlation images with r = 23:",
          "   the views show the correlation (" + std::string(options.small ? "501" : "larger") +
              "-pixel patches), brightest at the template tree.",
          "5. Create XYZ-point set; Compute Back-projections; Find clusters with Rl = 1.3 (the default",
          "   0.3 clusters almost every mesh point), choosing c:\\data\\scene\\fieldplot.bin; then",
          "   Show Results Window > Show Results.",
          "Laser strip: c:\\data\\scene\\strip.bin holds " + std::to_string(truth.strip_pulses.size()) +
              " vertical pulses over the forest in the strip's own coordinates;",
          "the library's strip tiling cuts it into 100 m tiles in f:\\als2006\\bin (each run appends).",
          "Laser tiles of 2004: d:\\data\\laser holds " + std::to_string(truth.als_tiles.size()) +
              " tiles (4 pulses per m2) over the " + Number(truth.als_block.width) + " x " +
              Number(truth.als_block.height) + " m block whose north-west corner is",
          "X " + Number(truth.als_block.x0) + ", Y " + Number(truth.als_block.y0) +
              " (c:\\data\\als2004_path.hdr names the folder). 3D > DEM > Create CHM from ALS (greyed in",
          "the menu) makes DEM and CHM rasters there from them.",
          "Camera table: c:\\data\\cam_data_j.csv holds the six cameras and two that see nothing",
          "(3D > Find > Find Aerial images in which point is Visible writes c:\\data\\ImaFiles).",
          "Close-range cameras: c:\\data\\cam_data_G6_j.csv, " +
              std::to_string(truth.close_range_header_paths.size()) +
              " cameras 3 to 5 m around the stem of the tree of",
          "solution.txt (headers and images in c:\\data\\G6). Set the 3D solution from",
          "c:\\data\\G6\\stem_point.txt (the stem 1.3 m above the ground) and choose 3D > Find > Find Terr",
          "images in which point is Visible: the " + std::to_string(truth.close_range_seeing_ids.size()) +
              " cameras facing the stem are added, the ring about it drawn.",
          "Field plot (radius " + Number(kFieldPlotRadius) + " m about the scene centre, and a ring to " +
              Number(kFieldPlotReach * kFieldPlotRadius) + " m): fieldplot.txt in a local system, its",
          "binary form fieldplot.bin, measured_trees.txt (one tree not to be drawn) and",
          "plot_border.txt (the plot's square border). Diameter d (mm) = 10 + 14 h (m).",
          "Batch tools: f:\\lines.txt and d:\\ima_obs_4.CSV hold the exact observations of every marker",
          "and tree top (ids: markers first) in every image showing it, d:\\Ground_points_nothing.txt",
          "the points, d:\\Stereo_parit.csv the overlapping pairs, e:\\lk the header copies.",
          "Trees: " + std::to_string(forest.Trees().size()) + " (" + std::to_string(per_species[1]) +
              " pine, " + std::to_string(per_species[2]) + " spruce, " + std::to_string(per_species[3]) +
              " birch).",
      });
  WriteText(truth.scene_folder / "README.txt", readme, truth.files_written);
  return truth;
}

bool SceneIsMade(const std::filesystem::path& root) {
  std::error_code ec;
  return fs::is_regular_file(
      common::MapPath("c:\\data\\scene\\README.txt", root.empty() ? common::DataRoot() : root), ec);
}

}  // namespace quorv::scene

// ---- The grid block ----

namespace quorv::scene {
namespace {

// Two colour exposures 600 m apart (the offsets scale with the 2000 m flying height); the first,
// the master, lies straight above the mean ground so that its scale there is 2000 m / c.
constexpr std::array<Exposure, 2> kBlockExposures{{
    {2101, -150.0, 0.0, 0.0, 0.004, -0.006, 0.008, true},
    {2102, 150.0, 2.0, 1.5, -0.005, 0.003, -0.006, true},
}};
constexpr Layout kBlockLayout{20e-6, 2000.0, 8000, 8000, 0, 0.0, 0.0, 1.0, 0.0, 0.0};
constexpr const char* kBlockFolder = "c:\\data\\gridblock\\";
// The grid: 100 steps of 20 m each way from the start, right of and below it in image 0.
constexpr double kBlockGridSide = 2000.0;
constexpr double kBlockGridStep = 20.0;
// Rays per pixel each way: the ground's finest texture is about one pixel across.
constexpr int kBlockRaysPerSide = 2;
// Rows rendered and written at a time.
constexpr std::size_t kBlockBand = 64;

// Renders the camera's raw crop band by band into `file`.
void WriteRendered(const fs::path& file, const World& world, const Camera& camera,
                   std::vector<fs::path>& written) {
  const ImageRecord& r = camera.record;
  const std::size_t row_bytes = static_cast<std::size_t>(r.RawWidth) * (r.ColourFlag == 1 ? 3u : 1u);
  const auto height = static_cast<std::size_t>(r.RawHeight);
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) throw SceneError("cannot create " + file.string() + ": " + common::SystemText(errno));
  std::vector<std::uint8_t> band(row_bytes * kBlockBand);
  int write_error = 0;
  for (std::size_t first = 0; first < height && write_error == 0; first += kBlockBand) {
    const std::size_t rows = std::min(kBlockBand, height - first);
    RenderRows(world, camera, first, rows, kBlockRaysPerSide, std::span(band.data(), rows * row_bytes));
    if (std::fwrite(band.data(), 1, rows * row_bytes, out) != rows * row_bytes) write_error = errno;
  }
  const bool closed = std::fclose(out) == 0;
  if (write_error != 0 || !closed) {
    std::error_code ec;
    fs::remove(file, ec);
    throw SceneError("cannot write " + file.string() + ": " +
                     common::SystemText(write_error != 0 ? write_error : errno));
  }
  written.push_back(file);
}

GridBlock BuildGridBlock(const GridBlockOptions& options, bool write) {
  const fs::path root = options.root.empty() ? common::DataRoot() : options.root;
  GridBlock block;
  block.folder = common::MapPath(kBlockFolder, root);
  const auto terrain = std::make_shared<const Terrain>(options.seed, kCentreX, kCentreY);
  std::vector<Camera> cameras = MakeCameras(kBlockLayout, *terrain, kBlockExposures, kBlockFolder);
  const Camera& master = cameras[0];
  // The walk steps by repeated addition of 20 m / s to the start and stops at the grid's edge,
  // computed as 2000 m / s: at exactly 2000 m below the master's projection centre the sums fall
  // just beyond the edge and each column and row loses its last node. One
  // centimetre higher they end within it (101 nodes each way), and the step is still 75 pixels.
  block.start_height = kMeanGround + 0.01;

  // The start pixel: the grid's north-west corner on the mean ground, the grid centred on the
  // scene centre.
  const double half = kBlockGridSide / 2.0;
  const auto start = PixelFromTop(master, {kCentreX - half, kCentreY + half, block.start_height});
  if (!start) throw SceneError("the grid block's start does not project into image 0");
  block.start_column = std::round(start->X);
  block.start_row = std::round(start->Y);
  const double reach = kBlockGridSide / kBlockGridStep *
                       std::round(kBlockGridStep * master.record.CameraConstant /
                                  (master.record.Z0 - block.start_height) / kBlockLayout.pixel_size);
  // Every node's windows, in both images, over the heights a search may try.
  constexpr double kWindowMargin = 40.0;
  for (const double z : {kMeanGround - 50.0, kMeanGround + 90.0}) {
    for (const double col :
         {block.start_column - kWindowMargin, block.start_column + reach + kWindowMargin}) {
      for (const double row : {block.start_row - kWindowMargin, block.start_row + reach + kWindowMargin}) {
        const auto ground = GroundAt(master, col, row, z);
        if (!ground || !std::all_of(cameras.begin(), cameras.end(), [&](const Camera& c) {
              return InCrop(c, {ground->X, ground->Y, z}, 0.0);
            })) {
          throw SceneError("the grid block's crops do not hold the whole grid");
        }
      }
    }
  }

  // The full-size scene's forest where that scene has it.
  std::vector<Tree> trees =
      PlantTrees(ViewedArea(MakeCameras(kFullLayout, *terrain)), *terrain, options.seed);
  const auto shared_trees = std::make_shared<const std::vector<Tree>>(trees);
  block.visible_surface = VisibleSurface(terrain, shared_trees);

  for (const Camera& camera : cameras) {
    block.header_files.push_back(block.folder / (camera.name + ".hdr"));
    block.images.push_back(camera.record);
  }
  block.polygon_file = block.folder / "IMA_polyline.txt";
  if (!write) return block;

  MakeFolder(block.folder);
  MakeFolder(common::MapPath("c:\\temp", root));
  const photogrammetry::XyzRecord sun_record = photogrammetry::SunDirection(kSunAzimuth, kSunElevation);
  const Forest forest(std::move(trees), 1.5 * kBlockLayout.GroundPixel(), 4.0);
  World world;
  world.terrain = terrain.get();
  world.forest = &forest;
  world.sun = {sun_record.X, sun_record.Y, sun_record.Z};
  world.seed = options.seed;
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    Camera& camera = cameras[k];
    camera.record = WriteHeader(block.header_files[k], camera.record, block.files_written);
    camera.rotation = photogrammetry::ComputeRotationMatrix(camera.record);
    camera.centre = {camera.record.X0, camera.record.Y0, camera.record.Z0};
    WriteRendered(block.folder / (camera.name + ".raw"), world, camera, block.files_written);
  }

  // The polygon holds every node with a few pixels to spare.
  const std::vector<std::string> polygon =
      PolygonLines(master.record, block.start_column - 3.0, block.start_row - 3.0,
                   block.start_column + reach + 3.0, block.start_row + reach + 3.0);
  WriteText(block.polygon_file, polygon, block.files_written);
  WriteText(common::MapPath("c:\\data\\IMA_polyline.txt", root), polygon, block.files_written);
  WriteText(common::MapPath("c:\\data\\JetColorMAP.csv", root), JetRampLines(), block.files_written);

  const std::vector<std::string> readme{
      "Grid block (seed " + std::to_string(options.seed) + "): two colour images of a 2 km x 2 km grid,",
      "c = 0.15 m, 20 um pixels, projection centres about 2000 m above the ground, base about 600 m.",
      "Start the program with QUORVELT_ROOT naming the folder that holds c, add",
      "c:\\data\\gridblock\\img2101.hdr (image 0) and then img2102.hdr (image 1), click the start pixel",
      "column " + Number(block.start_column) + ", row " + Number(block.start_row) +
          " (full image, rows from the top) in view 0, set the 3D solution to",
      "height " + Number(block.start_height) +
          " and choose Surface matching > Get surface in a polygon: the 20 m grid's",
      "101 x 101 nodes (75 pixels apart) all lie inside c:\\data\\IMA_polyline.txt (a copy is in this "
      "folder).",
      "start_column,start_row,start_height",
      Number(block.start_column) + "," + Number(block.start_row) + "," + Number(block.start_height),
  };
  WriteText(block.folder / "README.txt", readme, block.files_written);
  return block;
}

}  // namespace

GridBlock MakeGridBlock(const GridBlockOptions& options) { return BuildGridBlock(options, true); }

GridBlock DescribeGridBlock(const GridBlockOptions& options) { return BuildGridBlock(options, false); }

bool GridBlockIsMade(const std::filesystem::path& root) {
  std::error_code ec;
  return fs::is_regular_file(
      common::MapPath("c:\\data\\gridblock\\README.txt", root.empty() ? common::DataRoot() : root), ec);
}

}  // namespace quorv::scene
