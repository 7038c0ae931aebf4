#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorv::common {
class TextItemReader;
}

namespace quorv::products {

// "Image 2 (id 1103)": how the product commands name an image in their messages, by its number
// as the command counts its images and by its id.
std::string ImageLabel(int number, std::int32_t image_id);

// The next item of `reader` as a finite number. Throws common::InputError naming the file, the
// line and `item` when it is missing, not a number, or not finite.
double NextFiniteNumber(common::TextItemReader& reader, std::string_view item);

}  // namespace quorv::products
