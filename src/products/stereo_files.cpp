/*
 * Parses the stereo window's text files into records and builds the names and captions of saved
 * frames. The parsers share ReadXyz for coordinates, and those that take a whole file loop through
 * ReadRecords until the reader is at its end. Line files need a second step: StereoPolylines
 * splits their flat record list at the markers.
 */
#include "products/stereo_files.h"

#include <utility>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_items.h"

namespace quorv::products {
namespace {

XyzRecord ReadXyz(common::TextItemReader& reader) {
  XyzRecord point;
  // Three separate statements fix the reading order X, Y, Z; as arguments of one function call
  // they could be evaluated in any order.
  point.X = common::NamedItem("X", [&] { return reader.NextNumber(); });
  point.Y = common::NamedItem("Y", [&] { return reader.NextNumber(); });
  point.Z = common::NamedItem("Z", [&] { return reader.NextNumber(); });
  return point;
}

// Reads records with `read` until only blanks and line ends remain.
template <typename Record, typename Read>
std::vector<Record> ReadRecords(std::string content, const std::string& file_name, Read read) {
  common::TextItemReader reader(std::move(content), file_name);
  std::vector<Record> records;
  while (!reader.AtEnd()) records.push_back(read(reader));
  return records;
}

}  // namespace

std::vector<XyzRecord> ParseStereoLineFile(std::string content, const std::string& file_name) {
  return ReadRecords<XyzRecord>(std::move(content), file_name, ReadXyz);
}

std::vector<std::vector<XyzRecord>> StereoPolylines(std::span<const XyzRecord> records) {
  std::vector<std::vector<XyzRecord>> polylines;
  std::vector<XyzRecord> current;
  for (const XyzRecord& record : records) {
    // X values 5, 6, 0, 0, 7 give two polylines, {5, 6} and {7}. The marker's Y and Z are ignored,
    // and a real point with X exactly 0 cannot be told from a marker.
    if (record.X == 0.0) {
      if (!current.empty()) polylines.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(record);
    }
  }
  if (!current.empty()) polylines.push_back(std::move(current));
  return polylines;
}

FloatingText ParseFloatingTextFile(std::string content, const std::string& file_name) {
  common::TextItemReader reader(std::move(content), file_name);
  // Only the first record is read, so an empty file is an error here, while the parsers built on
  // ReadRecords return an empty list.
  FloatingText first;
  first.point = ReadXyz(reader);
  first.text = common::NamedItem("text", [&] { return reader.NextText(); });
  return first;
}

std::vector<XyzRecord> ParseStereoPointFile(std::string content, const std::string& file_name) {
  // The id has to be consumed even though it is dropped, or it would be taken as X and shift every
  // later item.
  return ReadRecords<XyzRecord>(std::move(content), file_name, [](common::TextItemReader& reader) {
    (void)common::NamedItem("id", [&] { return reader.NextNumber(); });
    return ReadXyz(reader);
  });
}

std::vector<FlightPoint> ParseFlightPointsFile(std::string content, const std::string& file_name) {
  return ReadRecords<FlightPoint>(std::move(content), file_name, [](common::TextItemReader& reader) {
    FlightPoint point;
    point.id = common::NamedItem("id", [&] { return reader.NextInt32(); });
    point.point = ReadXyz(reader);
    point.text = common::NamedItem("text", [&] { return reader.NextText(); });
    return point;
  });
}

std::string FrameFileName(std::int32_t id) {
  return std::string(kFrameFolder) + common::FormatPattern(id, "0000") + ".bmp";
}

std::string FrameCaption(std::string_view caption, std::int32_t id) {
  return std::string(caption) + " , image: " + std::to_string(id);
}

}  // namespace quorv::products
