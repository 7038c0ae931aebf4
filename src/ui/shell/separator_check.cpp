/*
 * Tests the number format by a round trip through a small text file: one line holds a formatted
 * decimal number, the next a comma-separated list. The two are judged separately, so one run can
 * return both warnings, the decimal one first.
 */
#include "ui/shell/separator_check.h"

#include <filesystem>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::shell {

std::vector<std::string> RunSeparatorCheck() {
  const auto file = common::MapPath(kSeparatorTestFile);
  const std::string skipped = "The data folder " + file.parent_path().string() +
                              " cannot be written: the number format check at start-up was skipped.";
  if (!common::EnsureFolder(file.parent_path())) return {skipped};

  common::TextFileWriter writer(file, common::TextFileWriter::Mode::Truncate);
  writer.WriteLine(common::FormatPattern(1.0, "#.0"));
  writer.WriteLine(std::string("1,") + "2,3");
  if (!writer.Close()) {
    // The error_code overload keeps a failed removal from throwing, so the skip warning is still
    // returned.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return {skipped};
  }

  std::vector<std::string> warnings;
  try {
    auto reader = common::TextItemReader::FromFile(file);
    const std::string first = reader.NextText();
    // "1.0" passes because its second character is a point; the length test must come first to
    // keep the index in range.
    if (first.size() < 2 || first[1] != '.') warnings.emplace_back(kDecimalSeparatorMessage);
    bool list_ok = true;
    for (std::int32_t expected = 1; expected <= 3 && list_ok; ++expected) {
      list_ok = reader.NextInt32() == expected;
    }
    if (!list_ok) warnings.emplace_back(kListSeparatorMessage);
  } catch (const common::InputError&) {
    // A decimal warning added before the exception stays in the result.
    warnings.emplace_back(kListSeparatorMessage);
  }
  std::error_code ec;
  std::filesystem::remove(common::MapPath("c:\\data\\pilkkutesti.txt"), ec);
  return warnings;
}

}  // namespace quorv::shell
