/*
 * Turns text into polygon vertices, two numbers at a time. Content in memory and a file differ
 * only in how the reader is made; one loop reads both.
 */
#include "surfacematch/image_polygon.h"

#include <utility>

#include "common/errors.h"
#include "common/text_items.h"

namespace quorv::surfacematch {
namespace {

ImagePolygon ReadVertices(common::TextItemReader& reader) {
  ImagePolygon polygon;
  while (!reader.AtEnd()) {
    const double x = reader.NextNumber();
    // With five numbers the fifth is an x without a y, so the read throws instead of dropping it;
    // no numbers at all give an empty polygon.
    if (reader.AtEnd()) {
      throw common::InputError(reader.FileName(), reader.ItemLine(),
                               "the polygon's last vertex has an x but no y (an odd count of numbers)");
    }
    const double y = reader.NextNumber();
    polygon.push_back({x, y});
  }
  return polygon;
}

}  // namespace

ImagePolygon ParseImagePolygon(std::string content, const std::string& file_name) {
  common::TextItemReader reader(std::move(content), file_name);
  return ReadVertices(reader);
}

ImagePolygon ReadImagePolygon(const std::filesystem::path& file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(file);
  return ReadVertices(reader);
}

}  // namespace quorv::surfacematch
