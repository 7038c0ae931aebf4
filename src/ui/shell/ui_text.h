#pragma once

// Small text helpers shared by the window handlers.

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <string>
#include <string_view>

#include "common/number_format.h"
#include "photogrammetry/records.h"

namespace quorv::shell {

// A text of the cores (UTF-8) as the windows show it: every conversion from core text to QString
// goes through here.
inline QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A whole number as the program writes it everywhere, whatever the locale.
inline std::string Decimal(int value) { return common::FormatGeneral(static_cast<double>(value)); }

// Shows the label's text in the colour.
inline void SetTextColour(QLabel* label, const photogrammetry::RgbColour& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
  label->setPalette(palette);
}

}  // namespace quorv::shell
