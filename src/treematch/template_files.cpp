/*
 * Keeps elliptic templates on disk as pairs of files: a text header with the size and reference
 * pixel, and a raw raster with one byte per pixel. The raster holds no size of its own, so reading
 * starts with the header and checks the raster's length against it. Writing makes the folders
 * first and then replaces both files together, so that a header does not end up beside a raster of
 * another size.
 */
#include "treematch/template_files.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "common/errors.h"
#include "common/file_reading.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/record_files.h"
#include "common/text_items.h"

namespace quorv::treematch {

std::string TemplateHeaderPath(int image) { return "c:\\data\\temp" + std::to_string(image) + ".img"; }
std::string TemplateRasterPath(int image) { return "c:\\data\\temp" + std::to_string(image) + ".raw"; }

std::string ScaledTemplateHeaderPath(int image, int scale) {
  return "c:\\data\\test_" + std::to_string(image) + "_" + std::to_string(scale) + ".img";
}
std::string ScaledTemplateRasterPath(int image, int scale) {
  return "c:\\data\\test_" + std::to_string(image) + "_" + std::to_string(scale) + ".raw";
}

// The order width, height, ref_col, ref_row is the order ReadTemplate takes the items in; a change
// here needs the same change there.
std::string TemplateHeaderText(const TemplateRaster& raster) {
  std::string text;
  for (const int v : {raster.width, raster.height, raster.ref_col, raster.ref_row}) {
    text += common::PrintLine().Number(v).str() + "\r\n";
  }
  return text;
}

// Same four numbers in the same order, but on one line. ReadTemplate takes both layouts because it
// reads item by item, not line by line.
std::string ScaledTemplateHeaderText(const TemplateRaster& raster) {
  common::PrintLine line;
  line.Number(raster.width)
      .NextZone()
      .Number(raster.height)
      .NextZone()
      .Number(raster.ref_col)
      .NextZone()
      .Number(raster.ref_row);
  return line.str() + "\r\n";
}

common::OrRefusal<TemplateRaster> ReadTemplate(std::string_view header_path, std::string_view raster_path) {
  const common::ProgramFileText header = common::ReadProgramFile(header_path);
  if (!header.content) {
    return common::Refusal{std::string(header_path) + ": " + header.problem};
  }
  TemplateRaster raster;
  try {
    common::TextItemReader reader(*header.content, std::string(header_path));
    raster.width = reader.NextInt32();
    raster.height = reader.NextInt32();
    raster.ref_col = reader.NextInt32();
    raster.ref_row = reader.NextInt32();
  } catch (const common::InputError& error) {
    return common::Refusal{error.what()};
  }
  // The sides are checked before they are multiplied: a negative one would turn into a huge
  // unsigned number. Past this point the raster has between 1 and 1024 x 1024 = 1048576 bytes,
  // which also bounds the resize below.
  if (raster.width < 1 || raster.width > kMaxTemplateSide || raster.height < 1 ||
      raster.height > kMaxTemplateSide) {
    return common::Refusal{std::string(header_path) + ": the template size " + std::to_string(raster.width) +
                           " x " + std::to_string(raster.height) + " is not from 1 to " +
                           std::to_string(kMaxTemplateSide)};
  }
  const std::optional<std::filesystem::path> file = common::TryMapPath(raster_path);
  const std::uint64_t expected =
      static_cast<std::uint64_t>(raster.width) * static_cast<std::uint64_t>(raster.height);
  if (!file) {
    return common::Refusal{std::string(raster_path) + ": the path cannot be used"};
  }
  common::ReadOnlyFile raw = common::ReadOnlyFile::Open(*file, expected);
  if (!raw.ok()) {
    return common::Refusal{std::string(raster_path) + ": " + raw.Problem()};
  }
  // A 21 x 15 header needs exactly 315 bytes; a longer raster is refused just like a shorter one.
  if (raw.Size() != expected) {
    return common::Refusal{std::string(raster_path) + ": " + std::to_string(raw.Size()) + " bytes, not " +
                           std::to_string(expected) + " (" + std::to_string(raster.width) + " x " +
                           std::to_string(raster.height) + ")"};
  }
  raster.bytes.resize(static_cast<std::size_t>(expected));
  if (!raw.ReadAt(raster.bytes.data(), raster.bytes.size(), 0)) {
    return common::Refusal{std::string(raster_path) + ": " + raw.Problem()};
  }
  return raster;
}

// Stops at the first folder that fails; folders made before it stay.
bool MakeFoldersOf(std::span<const common::PendingFile> files) {
  for (const common::PendingFile& file : files) {
    const std::optional<std::filesystem::path> path = common::TryMapPath(file.program_path);
    if (!path || !common::EnsureFolder(path->parent_path())) return false;
  }
  return true;
}

bool WriteTemplate(std::string_view header_path, std::string_view header_text, std::string_view raster_path,
                   const TemplateRaster& raster) {
  const std::string_view bytes(reinterpret_cast<const char*>(raster.bytes.data()), raster.bytes.size());
  const std::array<common::PendingFile, 2> files{
      {{header_path, std::string(header_text)}, {raster_path, std::string(bytes)}}};
  // The folders come first, since the files are written into them. RewriteFiles gives a value when
  // it fails, hence the negation.
  return MakeFoldersOf(files) && !common::RewriteFiles(files);
}

void RemoveTemplate(std::string_view header_path, std::string_view raster_path) {
  for (const std::string_view path : {header_path, raster_path}) {
    if (const std::optional<std::filesystem::path> file = common::TryMapPath(path)) {
      // The error code overload keeps a missing or locked file from throwing, so the second file
      // is still tried after the first fails.
      std::error_code ignored;
      std::filesystem::remove(*file, ignored);
    }
  }
}

}  // namespace quorv::treematch
