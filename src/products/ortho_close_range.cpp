#include "products/ortho_close_range.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/file_reading.h"
#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "products/ortho_block.h"
#include "products/ortho_source.h"

namespace quorv::products {
namespace {

// An eligible camera of the table with what the run learns of it.
struct Candidate {
  photogrammetry::CameraRecord camera;
  photogrammetry::RotationMatrix rotation{};
  std::string failure;  // why its blocks cannot be made; empty while they can
  bool opened = false;
};

// "Camera record 3 of c:\data\cam.csv": a camera as the operator finds it in the table.
std::string CameraLabel(const photogrammetry::CameraRecord& camera, const CloseRangeSite& site) {
  return "Camera record " + std::to_string(camera.Record) + " of " + site.CameraTable;
}

// The header of a camera's image, read whole; the error's text when it cannot be read.
std::optional<photogrammetry::ImageRecord> ReadCameraImage(const photogrammetry::CameraRecord& camera,
                                                           std::string& failure) {
  try {
    common::TextItemReader reader = common::TextItemReader::FromFile(common::MapPath(camera.HeaderPath));
    return photogrammetry::ReadImageHeader(reader);
  } catch (const common::InputError& error) {
    failure = error.what();
    return std::nullopt;
  }
}

// The centres of the blocks along the site: origin, origin + block, ... while they do not pass
// origin + extent, each the one before plus the block size.
std::vector<double> BlockCentres(double origin, double extent, double block) {
  std::vector<double> centres;
  for (double centre = origin; centre <= origin + extent; centre += block) centres.push_back(centre);
  return centres;
}

// The mosaic column (or row) that takes a block's first pixel, from that pixel's position in
// mosaic pixels (a whole number where the half block is a whole number of pixels): the nearest,
// a half going up. The block's pixels then go to the columns after it one by one, so blocks
// whose half is not whole meet as the others do, and no column is left out.
std::int64_t FirstTarget(double position) {
  constexpr double kTie = 1e-6;  // a half within this is taken for a half
  return static_cast<std::int64_t>(std::floor(position + 0.5 + kTie));
}

// The cameras the run may use: those of the table whose constant the terrestrial frame test
// covers, in table order, with the headers of their images (entry k of `records` is camera k's;
// an empty record where the header cannot be read). Refused when the table cannot be read, or
// such a camera's names cannot make a point header file or its image is not colour.
struct SiteCameras {
  std::vector<Candidate> candidates;
  std::vector<photogrammetry::ImageRecord> records;
};
common::OrRefusal<SiteCameras> ReadSiteCameras(const CloseRangeSite& site) {
  std::vector<photogrammetry::CameraRecord> table;
  try {
    table = photogrammetry::ReadCameraDataFile(common::MapPath(site.CameraTable));
  } catch (const common::InputError& error) {
    return common::Refusal{error.what()};
  }
  SiteCameras cameras;
  for (const photogrammetry::CameraRecord& camera : table) {
    if (!photogrammetry::TerrestrialFrameTested(camera.CameraConstant)) continue;
    if (!photogrammetry::CameraNamesUsable(camera)) {
      return common::Refusal{CameraLabel(camera, site) + ": its names cannot make a point header file"};
    }
    Candidate candidate{camera, photogrammetry::ComputeRotationMatrix(camera.Omega, camera.Phi, camera.Kappa),
                        "", false};
    const std::optional<photogrammetry::ImageRecord> record = ReadCameraImage(camera, candidate.failure);
    if (record && record->ColourFlag != 1) {
      return common::Refusal{
          ColourMismatchText(CameraLabel(camera, site) + " (id " + std::to_string(record->ImageId) + ")",
                             record->ColourFlag, true)};
    }
    cameras.records.push_back(record.value_or(photogrammetry::ImageRecord{}));
    cameras.candidates.push_back(std::move(candidate));
  }
  return cameras;
}

// The blocks of one run, made one at a time into the mosaic.
class BlockMaker {
 public:
  BlockMaker(const CloseRangeSite& site, const heightmodels::RasterHeightModels& models, int side,
             SiteCameras& cameras)
      : site_(site),
        models_(models),
        side_(side),
        cameras_(cameras),
        source_(cameras.records),
        block_(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3),
        fallback_(site.StartFallback) {}

  // The block centred on (Xb, Yb): the point header of the block before it deleted, then, when a
  // camera sees the block, its point header written and the block filled from its image into
  // `made`; a block that cannot be made is counted as failed and stays empty.
  void Make(double Xb, double Yb, CloseRangeMosaic& made) {
    if (!made.point_header.empty()) {
      std::error_code ignored;
      std::filesystem::remove(common::MapPath(made.point_header), ignored);
      made.point_header.clear();
    }
    BlockTest test;
    const std::optional<std::size_t> k = ChooseCamera(Xb, Yb, test);
    if (!k) return;
    const Candidate& chosen = cameras_.candidates[*k];
    const std::string header =
        site_.PointHeaderFolder + "\\" + photogrammetry::PointHeaderFileName(chosen.camera);
    if (common::WriteProgramLines(header,
                                  {photogrammetry::PointHeaderLine(chosen.camera, test.last_point)})) {
      return Fail(made, "cannot write " + header);
    }
    made.point_header = header;
    if (const std::optional<std::string> failure = Resample(*k, Xb, Yb)) return Fail(made, *failure);
    Paste(Xb, Yb, made.mosaic);
    ++made.filled;
  }

 private:
  // The first camera that sees the block's nine test points (`test` is its test), or none.
  std::optional<std::size_t> ChooseCamera(double Xb, double Yb, BlockTest& test) {
    const double half = site_.BlockSize / 2.0;
    for (std::size_t k = 0; k < cameras_.candidates.size(); ++k) {
      const Candidate& candidate = cameras_.candidates[k];
      test = TestBlockCamera(candidate.camera, candidate.rotation, Xb, Yb, half, models_, fallback_);
      if (test.passed) return k;
    }
    return std::nullopt;
  }

  // Fills the block buffer from camera k's image over the elevation model: the pixel each ground
  // point projects to, black where it falls outside the image. Why it cannot, when it cannot.
  std::optional<std::string> Resample(std::size_t k, double Xb, double Yb) {
    Candidate& chosen = cameras_.candidates[k];
    const int image = static_cast<int>(k);
    if (chosen.failure.empty() && !chosen.opened) {
      if (std::optional<common::Refusal> refused = source_.Open(image, true))
        chosen.failure = refused->reason;
      chosen.opened = true;
    }
    if (!chosen.failure.empty()) return chosen.failure;
    const photogrammetry::ImageRecord& record = cameras_.records[k];
    const photogrammetry::RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(record);
    const double half = site_.BlockSize / 2.0;
    const double half_pixel = site_.PixelSize / 2.0;
    std::fill(block_.begin(), block_.end(), std::uint8_t{0});
    try {
      for (int a = 0; a < side_; ++a) {
        const double X = (Xb - half) + a * site_.PixelSize + half_pixel;
        for (int b = 0; b < side_; ++b) {
          const double Y = (Yb - half) + b * site_.PixelSize + half_pixel;
          const double Z = GroundHeight(models_, X, Y, fallback_);
          const std::optional<photogrammetry::XyRecord> at =
              photogrammetry::ProjectToPixel(record, rotation, X, Y, Z);
          const std::optional<RawPixel> pixel = at ? NearestRawPixel(record, at->X, at->Y) : std::nullopt;
          const std::uint8_t* from = pixel ? source_.At(image, *pixel) : nullptr;
          if (from != nullptr) std::copy_n(from, 3, BlockPixel(a, b));
        }
      }
    } catch (const common::InputError& error) {
      return std::string(error.what());
    }
    return std::nullopt;
  }

  // Copies the block buffer into the mosaic where the block centred on (Xb, Yb) lies, the pixels
  // outside the mosaic left out.
  void Paste(double Xb, double Yb, OrthoRaster& raster) {
    const double half = site_.BlockSize / 2.0;
    const std::int64_t first_column = FirstTarget((Xb - half - site_.X0) / site_.PixelSize);
    const std::int64_t first_row = FirstTarget((Yb - half - site_.Y0) / site_.PixelSize);
    for (int a = 0; a < side_; ++a) {
      for (int b = 0; b < side_; ++b) {
        const std::int64_t i = first_column + a;
        const std::int64_t j = first_row + b;
        if (i < 0 || j < 0 || i >= raster.Columns() || j >= raster.Rows()) continue;
        std::copy_n(BlockPixel(a, b), 3, raster.Pixel(static_cast<int>(i), static_cast<int>(j)));
      }
    }
  }

  std::uint8_t* BlockPixel(int a, int b) {
    const auto side = static_cast<std::size_t>(side_);
    return block_.data() + (static_cast<std::size_t>(b) * side + static_cast<std::size_t>(a)) * 3;
  }

  static void Fail(CloseRangeMosaic& made, const std::string& why) {
    ++made.failed;
    if (made.first_failure.empty()) made.first_failure = why;
  }

  const CloseRangeSite& site_;
  const heightmodels::RasterHeightModels& models_;
  int side_;
  SiteCameras& cameras_;
  SourcePixels source_;
  std::vector<std::uint8_t> block_;
  double fallback_;
};

}  // namespace

BlockTest TestBlockCamera(const photogrammetry::CameraRecord& camera,
                          const photogrammetry::RotationMatrix& rotation, double Xb, double Yb, double half,
                          const heightmodels::RasterHeightModels& models, double& fallback) {
  BlockTest test;
  for (const double dX : {-half, 0.0, half}) {
    for (const double dY : {-half, 0.0, half}) {
      photogrammetry::XyzRecord point{Xb + dX, Yb + dY, fallback};
      if (const std::optional<double> model = heightmodels::RasterDemHeight(models, point.X, point.Y)) {
        point.Z = *model;
        if (point.Z > kNewFallbackAbove) fallback = point.Z;
      }
      test.last_point = point;
      const photogrammetry::CameraProjection p = photogrammetry::ProjectWithCamera(camera, rotation, point);
      if (!(p.q < 0.0) || !photogrammetry::InsideTerrestrialFrame(p.x, p.y)) return test;
    }
  }
  test.passed = true;
  return test;
}

common::OrRefusal<OrthoSize> CloseRangeSize(const CloseRangeSite& site) {
  return OrthoSizeOf({site.X0, site.Y0, site.XExtent, site.YExtent, site.PixelSize});
}

common::OrRefusal<CloseRangeMosaic> MakeCloseRangeBlock(const CloseRangeSite& site,
                                                        const heightmodels::RasterHeightModels& models,
                                                        const common::Progress& progress) {
  const common::OrRefusal<OrthoSize> size = CloseRangeSize(site);
  if (!size) return size.refusal();
  const std::optional<int> side = OrthoCount(site.BlockSize, site.PixelSize);
  if (!(site.BlockSize > 0.0) || !side) return common::Refusal{"The block size must be above 0 m."};
  common::OrRefusal<SiteCameras> cameras = ReadSiteCameras(site);
  if (!cameras) return cameras.refusal();
  common::OrRefusal<OrthoRaster> mosaic = OrthoRaster::Allocate(*size, 3);
  if (!mosaic) return mosaic.refusal();

  CloseRangeMosaic made{std::move(*mosaic), 0, 0, 0, "", ""};
  BlockMaker maker{site, models, *side, *cameras};
  const std::vector<double> columns = BlockCentres(site.X0, site.XExtent, site.BlockSize);
  const std::vector<double> rows = BlockCentres(site.Y0, site.YExtent, site.BlockSize);
  const auto total = static_cast<std::int64_t>(columns.size() * rows.size());
  for (const double Xb : columns) {
    for (const double Yb : rows) {
      progress.Status(OrthoBlockProgress(made.blocks, total));
      progress.Advanced(made.blocks, total);
      progress.LetEventsThrough();
      ++made.blocks;
      maker.Make(Xb, Yb, made);
    }
  }
  return made;
}

std::string CloseRangeEndMessage(std::string_view name, const CloseRangeMosaic& made) {
  std::string text = WrittenMessage(name);
  if (made.failed > 0) {
    text += "\n" + std::to_string(made.failed) + " of " + std::to_string(made.blocks) +
            " blocks could not be made and stay empty; the first: " + made.first_failure;
  }
  return text;
}

}  // namespace quorv::products
