// The text-item reader and the line splitter. Invariants: the reader only moves forward and
// stays within the text, counts lines as the splitter does, fails only with its own error; the
// splitter hands out every line once, numbered in order, without line-end characters; items
// written by the program (numbers in general form, plain texts) read back as written.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "fuzz_support.h"

namespace {

using namespace quorv::common;

// Line ends as every reader counts them: CR LF, LF or a lone CR.
int LineEnds(std::string_view text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++count;
  }
  return count;
}

void CheckLines(std::string_view content) {
  int expected_number = 0;
  ForEachLine(content, [&](int number, std::string_view line) {
    QUORV_FUZZ_CHECK(number == ++expected_number, "lines are numbered 1, 2, 3 ...");
    QUORV_FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos, "a line holds no line end");
  });
  const bool open_last_line = !content.empty() && content.back() != '\n' && content.back() != '\r';
  QUORV_FUZZ_CHECK(expected_number == LineEnds(content) + (open_last_line ? 1 : 0),
                   "every line end ends one line, and a last line without one still counts");
}

void ReadItems(FuzzedDataProvider& provider, const std::string& content) {
  TextItemReader reader(content, "fuzz.txt");
  std::size_t position = 0;
  int line = 1;
  const int last_line = LineEnds(content) + 1;
  try {
    for (int step = 0; step < 64 && provider.remaining_bytes() > 0; ++step) {
      switch (provider.ConsumeIntegralInRange(0, 6)) {
        case 0:
          (void)reader.NextText();
          break;
        case 1:
          (void)reader.NextNumber();
          break;
        case 2:
          (void)reader.NextInt32();
          break;
        case 3:
          (void)reader.NextInt16();
          break;
        case 4:
          (void)reader.NextByte();
          break;
        case 5:
          reader.SkipLine();
          break;
        default:
          if (reader.AtEnd()) return;
          break;
      }
      QUORV_FUZZ_CHECK(reader.Position() >= position && reader.Position() <= content.size(),
                       "the reader moves forward within the text");
      QUORV_FUZZ_CHECK(reader.Line() >= line && reader.Line() <= last_line,
                       "the reader's line only grows and stays within the text's lines");
      position = reader.Position();
      line = reader.Line();
    }
  } catch (const InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == "fuzz.txt", "a reader error names the file");
  }
}

// Items as the program writes them read back as written.
void RoundTrip(FuzzedDataProvider& provider) {
  std::vector<double> numbers;
  std::string text;
  for (int k = 0; k < 4; ++k) {
    numbers.push_back(provider.ConsumeFloatingPoint<double>());
    AppendField(text, FormatGeneral(numbers.back()));
  }
  std::string plain = provider.ConsumeRandomLengthString(32);
  std::erase_if(plain, [](char c) { return c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20; });
  while (!plain.empty() && (plain.front() == ' ' || plain.front() == '\t')) plain.erase(0, 1);
  while (!plain.empty() && (plain.back() == ' ' || plain.back() == '\t')) plain.pop_back();
  text += "\"" + plain + "\"\r\n" + plain + "\r";
  TextItemReader reader(text, "written.txt");
  for (double number : numbers) {
    if (!std::isfinite(number)) {
      (void)reader.NextText();
      continue;
    }
    QUORV_FUZZ_CHECK(FormatGeneral(reader.NextNumber()) == FormatGeneral(number),
                     "a written number reads back to its text");
  }
  QUORV_FUZZ_CHECK(reader.NextText() == plain, "a written quoted text reads back");
  if (!plain.empty()) QUORV_FUZZ_CHECK(reader.NextText() == plain, "a written bare text reads back");
  QUORV_FUZZ_CHECK(reader.AtEnd(), "nothing follows the last written item");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input is the text; the reading steps and the written items are taken from it too.
  const std::string content(reinterpret_cast<const char*>(data), size);
  FuzzedDataProvider provider(data, size);
  CheckLines(content);
  ReadItems(provider, content);
  RoundTrip(provider);
  return 0;
}
