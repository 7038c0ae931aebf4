#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/record_files.h"
#include "common/refusal.h"

namespace quorv::treematch {

// A template raster with its reference pixel: width x height bytes, column index fastest, top
// row first; 0 is a pixel outside the template's ellipse. The reference pixel (the tree top)
// may lie outside the raster.
struct TemplateRaster {
  int width = 0;
  int height = 0;
  int ref_col = 0;
  int ref_row = 0;
  std::vector<std::uint8_t> bytes;

  friend bool operator==(const TemplateRaster&, const TemplateRaster&) = default;
};

// The template of image i: "c:\data\temp<i>.img" (four lines: width, height, refCol, refRow)
// and "c:\data\temp<i>.raw" (the bytes).
std::string TemplateHeaderPath(int image);
std::string TemplateRasterPath(int image);
// The template of image i at scale s (1 .. 11): "c:\data\test_<i>_<s>.img" (one line of the
// four numbers in print zones) and "c:\data\test_<i>_<s>.raw".
std::string ScaledTemplateHeaderPath(int image, int scale);
std::string ScaledTemplateRasterPath(int image, int scale);

// The header texts of the two kinds of template file.
std::string TemplateHeaderText(const TemplateRaster& raster);
std::string ScaledTemplateHeaderText(const TemplateRaster& raster);

// The largest side a template file may give: a template is cut from a window of 101 pixels and
// scaled up by at most 1.2.
inline constexpr int kMaxTemplateSide = 1024;

// Reads a header of four whole numbers (width, height, refCol, refRow, separated by blanks,
// commas or line ends) and the raster of width x height bytes. Refused ("<file>: <reason>"): a
// missing or unreadable file, an item that is not a whole number of 32 bits, a side below 1 or
// above kMaxTemplateSide, a raster whose size is not width x height.
common::OrRefusal<TemplateRaster> ReadTemplate(std::string_view header_path, std::string_view raster_path);

// Writes both files of a template all or nothing; false (the old files left) when either
// cannot be written.
bool WriteTemplate(std::string_view header_path, std::string_view header_text, std::string_view raster_path,
                   const TemplateRaster& raster);

// Makes the folder of every file (its parent folders too); false when one cannot be made.
bool MakeFoldersOf(std::span<const common::PendingFile> files);

// Removes both files; nothing when they do not exist.
void RemoveTemplate(std::string_view header_path, std::string_view raster_path);

}  // namespace quorv::treematch
