#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/refusal.h"

namespace quorv::treematch {

// The nine parameter boxes of the main window, in the order they stand.
enum class Parameter { r, Tw, Zd, EZA, fHDOM, Hlow, XYt, Rl, Mesh };

struct ParameterBox {
  Parameter parameter;
  std::string_view box;           // the text box
  std::string_view caption;       // its label's caption
  std::string_view default_text;  // what the box holds at start
  std::string_view range;         // the values taken, as the refusal names them
};

inline constexpr std::array<ParameterBox, 9> kParameterBoxes{{
    {Parameter::r, "Text4", "r", "23", "above 0"},
    {Parameter::Tw, "Text5", "Tw", "1.5", "above 0"},
    {Parameter::Zd, "Text6", "Zd", "3", "0 or more"},
    {Parameter::EZA, "Text7", "EZA", "0", "any finite number"},
    {Parameter::fHDOM, "Text8", "fHDOM", "1.15", "above 0"},
    {Parameter::Hlow, "Text9", "Hlow", "0.6", "from 0 to 1"},
    {Parameter::XYt, "Text2", "XYt", "1.5", "above 0"},
    {Parameter::Rl, "Text3", "Rl", "0.3", "above 0"},
    {Parameter::Mesh, "Text10", "Mesh", "0.5", "0.05 or more"},
}};

const ParameterBox& BoxOf(Parameter parameter);

// The value of a parameter box's text, or a refusal naming the box when the text is not a
// number in the parameter's range.
common::OrRefusal<double> ReadParameter(Parameter parameter, std::string_view text);

}  // namespace quorv::treematch
