#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/refusal.h"
#include "photogrammetry/image_record.h"
#include "products/state.h"
#include "products/stereo_pair_file.h"

namespace quorv::calc {
class CalcLibrary;
}

namespace quorv::products {

// The normal-case stereo pair of images 0 (left) and 1 (right) of the set: both images turned
// to one common orientation whose x axis runs along the air base, so that a ground point lies
// on the same row of both normalised images and its height shows only as a shift along the row.

// Texts of the pair builder.
inline constexpr std::string_view kTooFewPairImagesMessage = "At least 2 images are needed (0 and 1)!";
inline constexpr std::string_view kFirstTwoImagesNotice =
    "Creating pair assuming image 0 (left) image 1 is right";
inline constexpr std::string_view kPairGeometryFailedMessage = "An error occurred, resuming";
inline constexpr std::string_view kPixelSizeTitle = "Creating normalized image pair";
inline constexpr std::string_view kPixelSizeDefault = "21";
inline constexpr std::string_view kPixelSizeRefusedMessage = "Give a numeric value for pixel size!";
inline constexpr std::string_view kPixelSizeRefusedTitle = "Creating normalized images for stereo";
inline constexpr std::string_view kOutputFolderPrompt = "Give output path:";
inline constexpr std::string_view kOutputFolderTitle = "Normalizing images";
inline constexpr std::string_view kOutputFolderDefault = "c:\\data\\";
inline constexpr std::string_view kPairFilePrompt = "Alter / OK the filename for the stereodata (*.txt):";
inline constexpr std::string_view kPairFileTitle = "Creating normalized image pair";
inline constexpr std::string_view kPairDoneMessage = "Normalized images computed!";
// The height the floating cursor starts at.
inline constexpr double kPairStartHeight = 165.0;

// The image-plane point (x, y) of an image with camera constant c, turned by the normal matrix M
// onto the normal image plane at principal distance cn. No value when the ray runs parallel to
// that plane (or the result is not finite).
std::optional<XyRecord> ProjectToNormalPlane(double x, double y, double c, double cn,
                                             const RotationMatrix& M);

// The common orientation of a pair and where the two images fall on its normal image plane.
struct NormalPairGeometry {
  // Ground direction -> normal-frame direction; its first row is the air base's direction, from
  // image 0 to image 1, so image 0 is always the left-hand view.
  RotationMatrix NormalRotation{};
  RotationMatrix LeftRotation{};
  RotationMatrix RightRotation{};
  RotationMatrix LeftNormalMatrix{};   // NormalRotation x LeftRotation
  RotationMatrix RightNormalMatrix{};  // NormalRotation x RightRotation
  // The principal distance of the normal image plane, shared by both images: the left image's
  // camera constant.
  double Focal = 0.0;
  // The extent of the two raw rasters' corners on the normal image plane.
  double Xmin = 0.0;
  double Xmax = 0.0;
  double Ymin = 0.0;
  double Ymax = 0.0;
};

// The pair geometry of two images. Refused with kPairGeometryFailedMessage when it has no finite
// answer: both projection centres at one place, a singular affine, a corner whose ray runs
// parallel to the normal plane, or a calculation library that cannot be loaded.
common::OrRefusal<NormalPairGeometry> NormalPairOf(calc::CalcLibrary& calc,
                                                   const photogrammetry::ImageRecord& left,
                                                   const photogrammetry::ImageRecord& right);

// Two images whose pixels are of different kinds (one grey, one colour) cannot be shown as one
// anaglyph: the refusal says so.
std::optional<common::Refusal> CheckPairColours(const photogrammetry::ImageRecord& left,
                                                const photogrammetry::ImageRecord& right);

// The right image's pixel size in micrometres from its affine, sqrt(1 / (a1 b2 - a2 b1)) 10^6.
struct PixelSizeEstimate {
  double micrometres = 0.0;
  // The determinant was negative: the estimate is SafeSqrt's stand-in, and the caller shows
  // its message first.
  bool sqrt_refused = false;
};
// No value for a singular affine.
std::optional<PixelSizeEstimate> EstimatePixelSize(const photogrammetry::ImageRecord& right);
// "Give pixel size in um, eg. 42  Original is apprx: 21.0".
std::string PixelSizePrompt(double estimate_micrometres);
// A typed pixel size in micrometres as metres; no value unless it is a finite number above 0.
std::optional<double> ParsePixelSize(std::string_view answer);

struct NormalImageSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
// The extent divided by the pixel size, each to the nearest whole number (halves to even); no
// value unless both lie in 1 to kMaxNormalSize.
std::optional<NormalImageSize> NormalImageSizeOf(const NormalPairGeometry& geometry, double pixel_size);
// "Creating Images (2) with width :812 Image height: 600 OK ?".
std::string ConfirmSizeText(const NormalImageSize& size);

// The output folder as typed, with a separator added when it has none at its end (a slash for a
// native path, a backslash otherwise); an empty answer stays empty (the data folder).
std::string OutputFolder(std::string_view typed);
// folder & "PAIR.TXT".
std::string DefaultPairFileName(std::string_view folder);

// The pair as its file describes it: the two rasters in the folder (folder & id &
// "test_left.raw" / "test_right.raw"), the extent's left and top edge, the pixel size and
// size, and per image its centre, rotation, normal matrix, the common principal distance and
// its affine. The cursor starts at kPairStartHeight above the right image's centre where both
// raw rasters show that point, else above the middle of the ground both show at that height.
StereoPair DescribePair(const NormalPairGeometry& geometry, const photogrammetry::ImageRecord& left,
                        const photogrammetry::ImageRecord& right, double pixel_size,
                        const NormalImageSize& size, std::string_view folder);

// Why a pair could not be made, and whether the operator is asked for the pixel size again
// (the pair file could not be written, the library could not be loaded) or the command ends
// (an image could not be normalised; the pair file and rasters of this run are removed then).
struct PairBuildProblem {
  std::string message;
  bool ask_again = false;
};

// Writes the pair file (program path) and then has the library normalise the left and the right
// image into the pair's rasters; refuses first, writing nothing, a raster path that holds a
// double quote (the pair file could not be read back). The library reads each raw raster at its own size, the
// crop offsets folded into the affine, and at its own camera constant, the normal plane scaled to match, so
// both rasters lie on the one normal plane of the pair.
std::optional<PairBuildProblem> BuildStereoPair(calc::CalcLibrary& calc, const StereoPair& pair,
                                                const photogrammetry::ImageRecord& left,
                                                const photogrammetry::ImageRecord& right,
                                                std::string_view pair_file);

}  // namespace quorv::products
