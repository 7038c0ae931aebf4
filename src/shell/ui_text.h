#pragma once

// Small text helpers shared by the window handlers.

#include <QString>
#include <string>
#include <string_view>

#include "common/number_format.h"

namespace quorv::shell {

// A text of the cores (UTF-8) as the windows show it.
inline QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A whole number as the program writes it everywhere, whatever the locale.
inline std::string Decimal(int value) { return common::FormatGeneral(static_cast<double>(value)); }

}  // namespace quorv::shell
