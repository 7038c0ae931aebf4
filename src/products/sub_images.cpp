/*
 * Cuts the box around one ground point out of every image of a set and writes each cut twice, grey
 * and colour, as a raster with a text header. WriteSubImages works in two passes: SubImageBoxOf
 * first finds the pixel box in each image, then the rows are read and the files written.
 * SubImageRecord turns the source image's record into that of the cut, and ImageHeaderLines gives
 * its text. File names tell images apart by id alone, so images sharing an id overwrite each
 * other, which SharedIdWarning reports.
 */
#include "products/sub_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "products/ortho_raster.h"
#include "products/ortho_source.h"
#include "products/product_items.h"

namespace quorv::products {
namespace {

// Pixel positions beyond this lie far outside any raster; the bound keeps them exact.
constexpr double kMaxBoxPosition = 9007199254740992.0;  // 2^53

double RoundEven(double value) { return common::RoundHalfEven(value); }

std::string Number(double value) { return common::FormatGeneral(value); }

}  // namespace

SubImageRequest ReadSubImageRequest(const std::filesystem::path& file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(file);
  SubImageRequest request;
  // The items are read by position, so these calls must stay in the order of the file.
  request.X = NextFiniteNumber(reader, "item 1 (X)");
  request.Y = NextFiniteNumber(reader, "item 2 (Y)");
  request.Z = NextFiniteNumber(reader, "item 3 (Z)");
  request.BuffEW = NextFiniteNumber(reader, "item 4 (BuffEW)");
  request.BuffNS = NextFiniteNumber(reader, "item 5 (BuffNS)");
  request.FileName = common::NamedItem("item 6 (file name)", [&reader] { return reader.NextText(); });
  // Half sizes of 0 pass: the four corners then coincide and the box is a single pixel.
  if (request.BuffEW < 0.0 || request.BuffNS < 0.0) {
    throw common::InputError(reader.FileName(), reader.ItemLine(), "a half size of the box is negative");
  }
  return request;
}

common::OrRefusal<SubImageBox> SubImageBoxOf(int index, const photogrammetry::ImageRecord& image,
                                             const photogrammetry::RotationMatrix& rotation,
                                             const SubImageRequest& request) {
  double col_min = 30000.0;
  double col_max = -30000.0;
  double row_min = 30000.0;
  double row_max = -30000.0;
  // All four corners are projected at the one height Z, since in a turned or tilted image the
  // extreme column or row can fall at any of them.
  const std::array<std::pair<double, double>, 4> corners{
      {{request.X - request.BuffEW, request.Y - request.BuffNS},
       {request.X - request.BuffEW, request.Y + request.BuffNS},
       {request.X + request.BuffEW, request.Y + request.BuffNS},
       {request.X + request.BuffEW, request.Y - request.BuffNS}}};
  for (const auto& [X, Y] : corners) {
    const std::optional<photogrammetry::XyRecord> at =
        photogrammetry::ProjectToPixel(image, rotation, X, Y, request.Z);
    // Written as a negated less-than so that a NaN position is refused as well.
    if (!at || !(std::fabs(at->X) < kMaxBoxPosition) || !(std::fabs(at->Y) < kMaxBoxPosition)) {
      return common::Refusal{ImageLabel(index, image.ImageId) + ": the box does not project into the image"};
    }
    col_min = std::min(col_min, at->X);
    col_max = std::max(col_max, at->X);
    row_min = std::min(row_min, at->Y);
    row_max = std::max(row_max, at->Y);
  }
  // The raw raster's pixels in full-image columns and upward rows.
  const double column_offset = RoundEven(image.ColumnOffset);
  const double row_offset = RoundEven(image.RowOffset);
  const double left_edge = column_offset;
  const double right_edge = column_offset + image.RawWidth - 1.0;
  // Rows count upwards from the bottom of the full image here: a FullHeight of 1000, a RowOffset
  // of 100 and a RawHeight of 300 give rows 600 to 899.
  const double bottom_edge = image.FullHeight - row_offset - image.RawHeight;
  const double top_edge = image.FullHeight - 1.0 - row_offset;
  // A box that hangs over an edge is shifted inwards, not cut: with the left edge at 0, columns
  // -20 to 80 become 0 to 100.
  if (RoundEven(col_min) < left_edge) {
    col_max += left_edge - RoundEven(col_min);
    col_min = left_edge;
  }
  // Rows are compared unrounded but shifted by whole pixels, so an overhang of 0.3 sets this edge
  // and leaves the opposite one alone.
  if (row_min < bottom_edge) {
    row_max += RoundEven(bottom_edge - row_min);
    row_min = bottom_edge;
  }
  // A box that is too wide is pushed back out on the left, where the last test refuses it: -20 to
  // 100 in columns 0 to 99 ends as -21 to 99.
  if (RoundEven(col_max) > right_edge) {
    col_min -= RoundEven(col_max) - right_edge;
    col_max = right_edge;
  }
  if (row_max > top_edge) {
    row_min -= RoundEven(row_max - top_edge);
    row_max = top_edge;
  }
  SubImageBox box;
  box.width = static_cast<std::int64_t>(RoundEven(col_max - column_offset) -
                                        RoundEven(col_min - column_offset) + 1.0);
  // Upward rows become downward rows of the raw raster. With FullHeight 1000 and RowOffset 100,
  // rows 700 and 799 are raw rows 199 and 100, so the height is 199 - 100 + 1 = 100.
  box.height = static_cast<std::int64_t>(RoundEven(image.FullHeight - 1.0 - row_offset - row_min) -
                                         RoundEven(image.FullHeight - 1.0 - row_offset - row_max) + 1.0);
  box.left = static_cast<std::int64_t>(RoundEven(col_min));
  // Counted down from the top of the full image, not of the raw raster: a row_max of 799 with
  // FullHeight 1000 gives 200.
  box.top = static_cast<std::int64_t>((image.FullHeight - 1.0) - RoundEven(row_max));
  const auto real = [](std::int64_t value) { return static_cast<double>(value); };
  if (box.width < 1 || box.height < 1 || real(box.left) < left_edge ||
      real(box.left + box.width - 1) > right_edge || real(box.top) < row_offset ||
      real(box.top + box.height - 1) > row_offset + image.RawHeight - 1.0) {
    return common::Refusal{ImageLabel(index, image.ImageId) + ": the box of " +
                           Number(static_cast<double>(box.width)) + " x " +
                           Number(static_cast<double>(box.height)) + " pixels is larger than the image"};
  }
  return box;
}

std::string SubImageHeaderPath(std::int32_t image_id, bool colour) {
  return std::string(colour ? "c:\\data\\B4_color_" : "c:\\data\\B4_") + std::to_string(image_id) + ".hdr";
}

std::string SubImageRawPath(std::int32_t image_id, bool colour) {
  return std::string(colour ? "c:\\data\\B4_color_" : "c:\\data\\B4_") + std::to_string(image_id) + ".raw";
}

std::vector<std::string> ImageHeaderLines(const photogrammetry::ImageRecord& record) {
  // The lines bear no labels, so an item is known by its position alone and the order must not
  // change.
  std::vector<std::string> lines = {std::to_string(record.ImageId),
                                    Number(record.RawWidth),
                                    Number(record.RawHeight),
                                    "\"" + record.RawImagePath + "\"",
                                    std::to_string(record.ColourFlag),
                                    std::to_string(record.DefaultCentreColumn),
                                    std::to_string(record.DefaultCentreRow),
                                    Number(record.ColumnOffset),
                                    Number(record.RowOffset),
                                    std::to_string(record.FullWidth),
                                    std::to_string(record.FullHeight),
                                    Number(record.CameraConstant)};
  for (const double value : record.CarriedParameters) lines.push_back(Number(value));
  for (const double value :
       {record.A1, record.A2, record.A0, record.B1, record.B2, record.B0, record.Omega, record.Phi,
        record.Kappa, record.X0, record.Y0, record.Z0, record.SunAzimuth, record.SunElevation}) {
    lines.push_back(Number(value));
  }
  lines.push_back("\"" + record.HeaderText + "\"");
  lines.push_back(std::to_string(record.AuxCount));
  // The count is held to kMaxAuxEntries before it limits the index; a negative count adds no
  // entries. Each entry adds four lines.
  for (int k = 0; k < std::clamp(record.AuxCount, 0, photogrammetry::kMaxAuxEntries); ++k) {
    const auto entry = static_cast<std::size_t>(k);
    lines.push_back(std::to_string(record.AuxCode[entry]));
    lines.push_back("\"" + record.AuxName[entry] + "\"");
    lines.push_back(std::to_string(record.AuxColumns[entry]));
    lines.push_back(std::to_string(record.AuxRows[entry]));
  }
  return lines;
}

photogrammetry::ImageRecord SubImageRecord(const photogrammetry::ImageRecord& source, const SubImageBox& box,
                                           bool colour) {
  // Orientation, camera values and the full image's size are carried over, so ground points
  // project as in the source; the new offsets and sizes say where the cut lies in the full image.
  photogrammetry::ImageRecord record = source;
  record.RawWidth = static_cast<double>(box.width);
  record.RawHeight = static_cast<double>(box.height);
  record.RawImagePath = SubImageRawPath(source.ImageId, colour);
  record.ColourFlag = colour ? 1 : 0;
  record.DefaultCentreColumn = 300;
  record.DefaultCentreRow = 300;
  record.ColumnOffset = static_cast<double>(box.left);
  record.RowOffset = static_cast<double>(box.top);
  record.HeaderText.clear();
  record.AuxCount = 0;
  return record;
}

std::string SharedIdWarning(const photogrammetry::ImageSet& set) {
  std::string warning;
  for (int k = 1; k < set.ImageCount; ++k) {
    const std::int32_t id = set.ImageRecords[static_cast<std::size_t>(k)].ImageId;
    // The search stops at the first earlier match: with one id on images 0, 1 and 2, the lines
    // name 0 and 1, then 0 and 2.
    for (int j = 0; j < k; ++j) {
      if (set.ImageRecords[static_cast<std::size_t>(j)].ImageId != id) continue;
      if (!warning.empty()) warning += "\n";
      warning += "Images " + std::to_string(j) + " and " + std::to_string(k) + " have the same id " +
                 std::to_string(id) + ": the files of image " + std::to_string(k) +
                 " replace those of image " + std::to_string(j) + ".";
      break;
    }
  }
  return warning;
}

std::optional<common::Refusal> WriteSubImages(const photogrammetry::ImageSet& set,
                                              const SubImageRequest& request) {
  // A negative count becomes 0 before the conversion to an unsigned type could make it huge; an
  // empty set then writes nothing and is not refused.
  const auto count = static_cast<std::size_t>(std::max<int>(set.ImageCount, 0));
  const std::span<const photogrammetry::ImageRecord> records(set.ImageRecords.data(), count);
  SourcePixels source(records);
  std::vector<SubImageBox> boxes;
  // Boxes are found for the whole set before the first write, so an image that cannot be opened or
  // cannot hold the box leaves the earlier files as they were.
  for (std::size_t k = 0; k < count; ++k) {
    const int index = static_cast<int>(k);
    if (std::optional<common::Refusal> refused = source.Open(index, true)) return refused;
    const common::OrRefusal<SubImageBox> box =
        SubImageBoxOf(index, records[k], set.RotationMatrices[k], request);
    if (!box) return box.refusal();
    boxes.push_back(*box);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const photogrammetry::ImageRecord& image = records[k];
    const SubImageBox& box = boxes[k];
    const auto width = static_cast<std::size_t>(box.width);
    std::vector<std::uint8_t> grey;
    std::vector<std::uint8_t> colour;
    grey.reserve(width * static_cast<std::size_t>(box.height));
    colour.reserve(3 * width * static_cast<std::size_t>(box.height));
    try {
      for (std::int64_t r = 0; r < box.height; ++r) {
        // The source is addressed in raw raster rows and columns, so the rounded offsets come off
        // again: a box.top of 200 with a RowOffset of 100 starts at raw row 100.
        const std::span<const std::uint8_t> row = source.ReadOnce(
            static_cast<int>(k), box.top - static_cast<std::int64_t>(RoundEven(image.RowOffset)) + r,
            box.left - static_cast<std::int64_t>(RoundEven(image.ColumnOffset)), box.width);
        // Grey is the first of the pixel's three bytes, with no weighting; colour keeps all three
        // in order.
        for (std::size_t c = 0; c < width; ++c) grey.push_back(row[3 * c]);
        colour.insert(colour.end(), row.begin(), row.end());
      }
    } catch (const common::InputError& error) {
      return common::Refusal{error.what()};
    }
    // Each raster before its header, so that no header names a raster that was not written; a
    // header that cannot be written is removed, so that no old one describes the new raster.
    for (const bool in_colour : {false, true}) {
      const std::string problem =
          WriteProductFile(SubImageRawPath(image.ImageId, in_colour), in_colour ? colour : grey);
      if (!problem.empty()) return common::Refusal{problem};
      const std::string header = SubImageHeaderPath(image.ImageId, in_colour);
      if (common::WriteResult refused =
              common::WriteProgramLines(header, ImageHeaderLines(SubImageRecord(image, box, in_colour)))) {
        std::error_code ignored;
        const std::optional<std::filesystem::path> file = common::TryMapPath(header);
        // symlink_status does not follow a link, so a link or a folder at the header's path is
        // left alone. Errors here are ignored because the caller gets the refusal of the write
        // itself.
        if (file && std::filesystem::is_regular_file(std::filesystem::symlink_status(*file, ignored))) {
          std::filesystem::remove(*file, ignored);
        }
        return refused;
      }
    }
  }
  return std::nullopt;
}

}  // namespace quorv::products
