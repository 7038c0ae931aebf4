/*
 * Puts the questions of an orthoimage run to the operator through the given UiServices, keeping no
 * state between calls. A question hands back an empty optional when there is nothing to go on
 * with, and the caller decides what to do then. AskOrthoArea gathers its numbers through
 * AskOrthoNumber, and ShowOrthoSize turns such an area into columns and rows.
 */
#include "ui/products/ortho_prompts.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/number_format.h"
#include "products/ortho_image.h"

namespace quorv::ui::products {

std::optional<double> AskOrthoNumber(common::UiServices& ui, std::string_view prompt,
                                     std::string_view default_text) {
  const std::optional<std::string> answer = ui.Input(prompt, quorv::products::kOrthoTitle, default_text);
  if (!answer) return std::nullopt;
  const std::optional<double> value = common::ParseNumber(*answer);
  // The caller gets the same empty result as for a cancel, so the reason is told here.
  if (!value) ui.Message("\"" + *answer + "\" is not a number; nothing was made.");
  return value;
}

std::optional<int> AskOrthoImage(common::UiServices& ui, int image_count) {
  for (;;) {
    const std::optional<std::string> answer =
        ui.Input(quorv::products::kImageIndexPrompt, quorv::products::kOrthoTitle);
    if (!answer) return std::nullopt;
    const std::optional<std::int16_t> index = common::ParseInt16(*answer);
    // With 3 images, 0 to 2 pass; 3, -1 or an answer that does not parse brings the message and
    // the question again.
    if (index && *index >= 0 && *index < image_count) return *index;
    ui.Message(quorv::products::ImageCountMessage(image_count));
  }
}

std::optional<quorv::products::OrthoArea> AskOrthoArea(common::UiServices& ui) {
  // The order must match the OrthoArea built below, which takes the answers by position.
  constexpr std::array<std::string_view, 5> kPrompts = {
      quorv::products::kOriginXPrompt, quorv::products::kOriginYPrompt, quorv::products::kExtentXPrompt,
      quorv::products::kExtentYPrompt, quorv::products::kPixelSizePrompt};
  std::array<double, 5> values{};
  for (std::size_t k = 0; k < kPrompts.size(); ++k) {
    const std::optional<double> value = AskOrthoNumber(ui, kPrompts[k]);
    // One cancel or bad number drops the answers already given.
    if (!value) return std::nullopt;
    values[k] = *value;
  }
  return quorv::products::OrthoArea{values[0], values[1], values[2], values[3], values[4]};
}

std::optional<quorv::products::OrthoSize> ShowOrthoSize(common::UiServices& ui,
                                                        const quorv::products::OrthoArea& area) {
  const common::OrRefusal<quorv::products::OrthoSize> size = quorv::products::OrthoSizeOf(area);
  if (!size) {
    ui.Message(size.reason());
    return std::nullopt;
  }
  ui.Message(quorv::products::ColumnsRowsMessage(*size));
  return *size;
}

std::optional<std::string> AskOrthoFileName(common::UiServices& ui) {
  std::optional<std::string> name = ui.Input(quorv::products::kFileNamePrompt, quorv::products::kOrthoTitle);
  if (!name || name->empty()) return std::nullopt;
  return name;
}

std::string WriteOrthoAndReport(const std::string& name, const quorv::products::OrthoRaster& raster) {
  // An empty string from the writer means success; the text is returned, not shown.
  const std::string problem = quorv::products::WriteOrthoImageFile(name, raster);
  return problem.empty() ? quorv::products::WrittenMessage(name) : problem;
}

}  // namespace quorv::ui::products
