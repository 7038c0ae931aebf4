#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/text_items.h"

namespace quorv::common {

// List files: text files of one record a line (the tree list, the tie points, a polygon's
// vertices, the point-data file). Every line end counts (CR LF, LF or a lone CR); blank lines
// are passed over; a line that gives no row is skipped and counted, and the first of them is
// remembered for the report.

// One line of a list file, as a row parser gets it.
class ListLine {
 public:
  ListLine(int number, std::string_view text) : number_(number), text_(text) {}

  // 1-based line number in the file.
  int Number() const { return number_; }
  // The line without its line end.
  std::string_view Text() const { return text_; }
  // A reader of the line's items (see TextItemReader); its reads throw InputError.
  TextItemReader Items() const;
  // Exactly N number items and nothing after them; an empty item after a last comma is an
  // item too. No value otherwise.
  template <std::size_t N>
  std::optional<std::array<double, N>> Numbers() const;

 private:
  // True when the line, read up to `items`, holds nothing more: not even an empty item after
  // a comma that closed the last item.
  bool Finished(const TextItemReader& items) const;

  int number_;
  std::string_view text_;
};

// The rows of a list file and the lines that gave none.
template <typename Row>
struct ListRows {
  std::vector<Row> rows;  // in file order
  std::size_t skipped_lines = 0;
  int first_skipped_line = 0;  // 1-based; 0 when no line was skipped

  // "3 line(s) of <file> could not be read and were skipped (the first is line 7)", or empty
  // when no line was skipped.
  std::string SkippedMessage(std::string_view file_name) const {
    if (skipped_lines == 0) return {};
    return SkippedLinesMessage(skipped_lines, file_name, first_skipped_line);
  }
};

// The rows of a list file's content. `parse(const ListLine&)` is called for every line that is
// not blank and returns std::optional<Row>; no value, or an InputError thrown, skips and counts
// the line.
template <typename Row, typename Parse>
ListRows<Row> ParseListRows(std::string_view content, Parse parse) {
  ListRows<Row> list;
  ForEachLine(content, [&](int number, std::string_view text) {
    if (IsBlankLine(text)) return;
    std::optional<Row> row;
    try {
      row = parse(ListLine(number, text));
    } catch (const InputError&) {
      row.reset();
    }
    if (row) {
      list.rows.push_back(std::move(*row));
    } else if (list.skipped_lines++ == 0) {
      list.first_skipped_line = number;
    }
  });
  return list;
}

// A list file a program path names, read whole (see ReadProgramFile) and then row by row.
template <typename Row>
struct ListFile : ListRows<Row> {
  bool readable = true;
  // When the file cannot be read, why, worded to follow its name ("the file cannot be opened:
  // <reason>"); nothing is read then.
  std::string problem;
};

template <typename Row, typename Parse>
ListFile<Row> ReadListFile(std::string_view program_path, Parse parse) {
  ListFile<Row> file;
  ProgramFileText text = ReadProgramFile(program_path);
  if (!text.content) {
    file.readable = false;
    file.problem = std::move(text.problem);
    return file;
  }
  static_cast<ListRows<Row>&>(file) = ParseListRows<Row>(*text.content, std::move(parse));
  return file;
}

template <std::size_t N>
std::optional<std::array<double, N>> ListLine::Numbers() const {
  TextItemReader items = Items();
  std::array<double, N> values{};
  try {
    for (double& value : values) value = items.NextNumber();
  } catch (const InputError&) {
    return std::nullopt;
  }
  if (!Finished(items)) return std::nullopt;
  return values;
}

}  // namespace quorv::common
