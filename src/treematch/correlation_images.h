#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/refusal.h"
#include "photogrammetry/image_set.h"
#include "treematch/state.h"
#include "treematch/template_files.h"
#include "viewer/image_store.h"
#include "viewer/pan_window.h"
#include "viewer/view_state.h"

namespace quorv::treematch {

// The correlation image of one image: its template slid over a square patch of the raw image
// around the plot centre, the patch about 3.5 plot radii of ground wide.

inline constexpr std::string_view kNoSolutionForCorrelation = "Solution X;Y;Z does not exist!";

std::string CorrelationPatchHeaderPath(int image);  // "c:\data\ccor_ima<i>.img"
std::string CorrelationPatchRasterPath(int image);  // "c:\data\ccor_ima<i>.raw"
std::string CorrelationRawPath(int image);          // "c:\data\corimage<i>.raw"
std::string CorrelationBmpPath(int image);          // "c:\data\rkuva<i>.bmp"

// The patch side for a wanted side of n pixels: the first of 1, 101, 201, ... 10001 not below n
// (1 for n up to 1); n itself above 10001.
std::int64_t PatchSide(std::int64_t n);

// A correlation coefficient as a grey byte: (rho + 1) 128 limited to 0 .. 255, to the nearest
// whole number.
std::uint8_t CorrelationByte(double rho);

// The bytes of an 8-bit grey bitmap of width x height pixels (column index fastest, top row
// first), rows stored bottom row first and padded to four bytes, with a grey colour table.
// Empty, no bitmap, when `pixels` holds fewer than width x height bytes.
std::vector<std::uint8_t> GreyBmpBytes(int width, int height, std::span<const std::uint8_t> pixels);
// Writes them as the file a program path names, replacing it; false when it cannot be written
// (or there is no bitmap).
bool WriteGreyBmp(int width, int height, std::span<const std::uint8_t> pixels, std::string_view path);

// One image's correlation image, ready to be stored and shown.
struct CorrelationImage {
  int image = 0;
  viewer::PanWindow window;       // the patch in the raw raster, rows from the top
  bool window_too_large = false;  // the patch is the whole raw raster ("Pan window is too large")
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> patch;   // width x height grey bytes
  std::vector<double> coefficients;  // width x height, 0 where the template was not placed
  std::vector<std::uint8_t> bytes;   // CorrelationByte of every coefficient
  bool flat = false;                 // some window under the template was flat
  // The record that describes the patch as an image of its own (the view's saved record).
  photogrammetry::ImageRecord saved_record;
};

// The correlation image of image i of the set around the plot centre. Refused when the affine
// is singular, the ground sample distance at the plot centre is not
// positive, the patch side exceeds CorrStore::kSide ("There's a problem defining the size of
// the corr-image-patch: " & i), the patch or the template cannot be read.
common::OrRefusal<CorrelationImage> ComputeCorrelationImage(int i, const photogrammetry::ImageSet& images,
                                                            const viewer::ImageStore& store,
                                                            const PlotCentreRecord& centre,
                                                            double patch_extent, calc::CalcLibrary& library);

// Writes the patch (raster, then header), the correlation bytes and the bitmap. Refused, naming
// the first file that cannot be written ("<file> cannot be written."); correlation bytes too
// few for the image's size make no bitmap, and are refused so before any file is written.
std::optional<common::Refusal> WriteCorrelationFiles(const CorrelationImage& image);

// Makes image i's view a correlation view of `image` (its files written): the coefficients kept
// in the state's store, the view's tile at the patch's first column and row, the patch's record
// and a tile record at zoom 1 saved for the view's clicks and read-outs, its kind the
// correlation image's.
void EnterCorrelationView(State& state, viewer::View& view, const photogrammetry::ImageRecord& source,
                          const CorrelationImage& image);

}  // namespace quorv::treematch
