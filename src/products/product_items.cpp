/*
 * Builds the image label used in messages and reads numbers that must be finite; the finiteness
 * check runs inside NamedItem's callback, so its error is raised there like the reader's own.
 */
#include "products/product_items.h"

#include <cmath>

#include "common/errors.h"
#include "common/text_items.h"

namespace quorv::products {

std::string ImageLabel(int number, std::int32_t image_id) {
  return "Image " + std::to_string(number) + " (id " + std::to_string(image_id) + ")";
}

double NextFiniteNumber(common::TextItemReader& reader, std::string_view item) {
  return common::NamedItem(item, [&reader] {
    const double value = reader.NextNumber();
    if (!std::isfinite(value))
      throw common::InputError(reader.FileName(), reader.ItemLine(), "not a finite number");
    return value;
  });
}

}  // namespace quorv::products
