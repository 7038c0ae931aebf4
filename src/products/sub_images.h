#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/refusal.h"
#include "photogrammetry/image_set.h"

namespace quorv::products {

// Sub-images: the pixels that show one ground box, cut out of every image of the set as a grey
// and a colour raw raster, each with an image header that places it in its full image, so a
// cut-out loads into the image set like any image.

inline constexpr std::string_view kSubImageDialogTitle = "File with X,Y,Z,BUFF EW, BUFF NS, Filename";
inline constexpr std::string_view kTextFileFilter = "TXT files (*.txt)|*.txt";

// The first record of a sub-image request file: the box centre and its height, the half width
// east-west and half height north-south (metres), and a file name that nothing uses.
struct SubImageRequest {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  double BuffEW = 0.0;
  double BuffNS = 0.0;
  std::string FileName;
};

// Reads the first record (six items). Throws common::InputError naming the file, the line and the
// item when the file cannot be read, an item is missing or a number is not a number (or not
// finite), or a half size is negative.
SubImageRequest ReadSubImageRequest(const std::filesystem::path& file);

// The cut-out of one image: its first column and first row (counted from the top) in the full
// image, and its size.
struct SubImageBox {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const SubImageBox&, const SubImageBox&) = default;
};

// The box's four corners at height Z projected into the image, and the pixels between them; a
// box that reaches past an edge of the raw raster is shifted back inside with its size kept (at
// the left and bottom first, then at the right and top). Refused, naming the image (its index in
// the set), when a corner cannot be projected or the box is larger than the raw raster.
common::OrRefusal<SubImageBox> SubImageBoxOf(int index, const photogrammetry::ImageRecord& image,
                                             const photogrammetry::RotationMatrix& rotation,
                                             const SubImageRequest& request);

// "c:\data\B4_<id>.hdr" and "c:\data\B4_<id>.raw", or with "B4_color_" for the colour cut-out.
std::string SubImageHeaderPath(std::int32_t image_id, bool colour);
std::string SubImageRawPath(std::int32_t image_id, bool colour);

// The lines of an image header: one item a line in the header's order, numbers in general form,
// the raw path and the text quoted, then the auxiliary count and entries.
std::vector<std::string> ImageHeaderLines(const photogrammetry::ImageRecord& record);

// The record of a cut-out of `source`: its own raw path, colour flag, size and place in the full
// image (the offsets), default centre (300, 300), the source's full size, orientation and sun, an
// empty text and no auxiliary rasters.
photogrammetry::ImageRecord SubImageRecord(const photogrammetry::ImageRecord& source, const SubImageBox& box,
                                           bool colour);

// The warning before commands whose output files are named by the image id alone: which images
// share an id with an earlier one, whose files theirs replace. Empty when every id is its own.
std::string SharedIdWarning(const photogrammetry::ImageSet& set);

// Cuts the box out of every image of the set and writes, per image, the grey header and raster,
// then the colour header and raster. Refused before anything is written when an image is grey
// (the cut-outs are made from colour pixels), its box is refused or its raster cannot be read
// whole; refused with the cause when a file cannot be written or a row read (the files of the
// images before it stay written).
std::optional<common::Refusal> WriteSubImages(const photogrammetry::ImageSet& set,
                                              const SubImageRequest& request);

}  // namespace quorv::products
