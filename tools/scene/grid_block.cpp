#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "common/errors.h"
#include "common/file_writing.h"
#include "common/paths.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/sun_angles.h"
#include "scene/cameras.h"
#include "scene/planting.h"
#include "scene/scene.h"
#include "scene/scene_files.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;
using photogrammetry::ImageRecord;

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
  common::OrRefusal<common::Replacement> out = common::Replacement::Begin(file);
  if (!out) throw SceneError(out.reason());
  std::vector<std::uint8_t> band(row_bytes * kBlockBand);
  for (std::size_t first = 0; first < height; first += kBlockBand) {
    const std::size_t rows = std::min(kBlockBand, height - first);
    RenderRows(world, camera, first, rows, kBlockRaysPerSide, std::span(band.data(), rows * row_bytes));
    if (const common::WriteResult refused = out->Write(std::span(band.data(), rows * row_bytes))) {
      throw SceneError(refused->reason);
    }
  }
  if (const common::WriteResult refused = out->Commit()) throw SceneError(refused->reason);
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
