#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/ui_services.h"
#include "products/ortho_raster.h"

namespace quorv::ui::products {

// The questions the orthoimage and mosaic commands share, all in input boxes titled
// "Orthoimage computation". Each gives no value when the operator cancels, and after a message
// naming the answer when it is not a number.

// One number; `default_text` fills the answer field.
std::optional<double> AskOrthoNumber(common::UiServices& ui, std::string_view prompt,
                                     std::string_view default_text = {});

// The image of a set of `image_count` images (at least 1): asked until the answer is one of
// 0 .. image_count - 1, with the count message after any other answer.
std::optional<int> AskOrthoImage(common::UiServices& ui, int image_count);

// The south-west corner, the two extents and the pixel size, in that order.
std::optional<quorv::products::OrthoArea> AskOrthoArea(common::UiServices& ui);

// The raster of the area: "Columns: ...  Rows: ..." shown, or the reason it cannot be made.
std::optional<quorv::products::OrthoSize> ShowOrthoSize(common::UiServices& ui,
                                                        const quorv::products::OrthoArea& area);

// The output file's name ("Give filename for the raw-file"); no value for a cancel or an empty
// answer.
std::optional<std::string> AskOrthoFileName(common::UiServices& ui);

// Writes the raster under the name and words how it went: the name and " written", or why not.
std::string WriteOrthoAndReport(const std::string& name, const quorv::products::OrthoRaster& raster);

}  // namespace quorv::ui::products
