#include "common/list_file.h"

namespace quorv::common {

TextItemReader ListLine::Items() const { return TextItemReader(std::string(text_), std::string()); }

bool ListLine::Finished(const TextItemReader& items) const {
  if (!items.AtEnd()) return false;
  // Only blanks follow the read position; a comma just before them closed the last item and
  // opens an empty one.
  const std::size_t last = text_.find_last_not_of(" \t");
  return last == std::string_view::npos || text_[last] != ',';
}

}  // namespace quorv::common
