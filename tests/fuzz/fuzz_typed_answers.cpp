// The typed answers of the dialogs and prompts. Input: texts separated by NUL bytes. Invariants:
// the Options window's boxes, once accepted, are shown again and accepted again unchanged; an
// accepted answer is within the range it promises.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/options.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/solution_setters.h"
#include "viewer/click_modes.h"

namespace {

using namespace quorv;

// Gives one text more than there are NUL bytes, empty ones included: "a", NUL gives "a" and "".
// Even an empty input gives one empty text, so the caller can take a remainder by the count.
std::vector<std::string> Split(std::string_view input) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start <= input.size()) {
    // Without a further NUL, find returns npos and min turns it into the input's length; start
    // then passes that length and the loop ends.
    const std::size_t end = std::min(input.find('\0', start), input.size());
    texts.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> texts = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  // Wraps round, so a short input still reaches every parser: with 3 texts, text(7) is texts[1].
  const auto text = [&texts](std::size_t k) -> const std::string& { return texts[k % texts.size()]; };

  // The Options window: whatever OK accepted is shown again and accepted again as it stands.
  photogrammetry::Options options;
  photogrammetry::OptionTexts boxes = photogrammetry::FormatOptionTexts(options);
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    // No wrapping here: boxes beyond the given texts keep the default options' text, so one text
    // alone changes only the first box.
    if (k < texts.size()) boxes[k] = texts[k];
  }
  if (photogrammetry::ApplyOptionTexts(options, boxes, photogrammetry::OptionCheckStates(options))) {
    const photogrammetry::OptionTexts shown = photogrammetry::FormatOptionTexts(options);
    // The second round works on a copy, starting from the accepted options.
    photogrammetry::Options again = options;
    QUORV_FUZZ_CHECK(
        photogrammetry::ApplyOptionTexts(again, shown, photogrammetry::OptionCheckStates(options)),
        "the Options boxes as shown are accepted again");
    // Compares shown text with shown text, not with what was typed, so the first acceptance may
    // still change how an entry is written.
    QUORV_FUZZ_CHECK(photogrammetry::FormatOptionTexts(again) == shown,
                     "the Options boxes are shown unchanged");
  }

  const photogrammetry::RemovalChoice removal = photogrammetry::ParseRemovalAnswer(text(0), 5);
  // Other kinds of answer carry no promise about index, so only One is checked; with 5 passed
  // above it must be 0 to 4.
  if (removal.kind == photogrammetry::RemovalChoice::Kind::One) {
    QUORV_FUZZ_CHECK(removal.index >= 0 && removal.index < 5, "a removal names an image of the set");
  }
  (void)photogrammetry::ParseSolutionAnswer(text(1));
  // The condition asks whether a value is present, not whether it is nonzero, so an offset of 0 is
  // checked too.
  if (const std::optional<float> offset = heightmodels::ParseHeightOffset(text(2))) {
    QUORV_FUZZ_CHECK(std::isfinite(*offset), "a height offset is finite");
  }
  photogrammetry::PointDataRecord record;
  (void)photogrammetry::StorePointDialogNumbers(record, text(3), text(4), text(5));
  // A false result from CheckComment means the comment is accepted; only then is the padded length
  // checked.
  if (!photogrammetry::CheckComment(text(6))) {
    const std::string padded = photogrammetry::PadComment(text(6));
    // Counted with CharacterCount because size() would count bytes.
    QUORV_FUZZ_CHECK(photogrammetry::CharacterCount(padded) == photogrammetry::kCommentLength,
                     "an accepted comment is padded to its field");
  }
  const viewer::PointIdReply reply = viewer::InterpretPointIdReply(text(7));
  if (reply.kind == viewer::PointIdReply::Kind::Record) {
    // The empty id needs its own test, since find_first_not_of also returns npos for an empty
    // string. A sign or a space fails: "-5" is no recorded id.
    QUORV_FUZZ_CHECK(!reply.id.empty() && reply.id.find_first_not_of("0123456789") == std::string::npos,
                     "a recorded point id is a whole number");
  }
  (void)photogrammetry::SinglePhotoPrompt(static_cast<int>(size) - 1);
  return 0;
}
