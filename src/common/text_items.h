#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/file_writing.h"
#include "common/refusal.h"

namespace quorv::common {

// Reads a comma-separated text file item by item:
// - blanks and tabs around items are skipped;
// - a number item ends at a comma, a blank or the line end;
// - a bare text item ends at a comma or the line end (blanks at its end are dropped);
// - a quoted text ("...") may hold commas and blanks and comes back without its quotes;
//   one without its closing quote runs to the line end;
// - after an item, blanks are skipped and one comma or one line end (CR LF, LF or CR)
//   is taken as its separator, so an item can continue on the next line;
// - an empty item (between two commas, or a comma and the line end) is an empty text and
//   is not a number;
// - empty lines between items are skipped.
// Every failure throws InputError naming the file and the line of the item.
class TextItemReader {
 public:
  TextItemReader(std::string content, std::string file_name_for_messages);
  // The whole file (see ReadTextFile); throws InputError when it is not a regular file, is
  // larger than kMaxTextFileBytes, or cannot be opened or read.
  static TextItemReader FromFile(const std::filesystem::path& file);

  std::string NextText();
  // A text item that names a file: NextText, but an item holding a NUL or another control
  // character (bytes below 0x20 and 0x7f) throws InputError, so no such path ever reaches the
  // path mapping or a file system call.
  std::string NextPath();
  double NextNumber();
  // A number taken to the nearest whole number, halves to the even neighbour; throws when
  // the result is outside the type's range.
  std::int32_t NextInt32();
  std::int16_t NextInt16();
  std::uint8_t NextByte();

  // True when only blanks and line ends remain.
  bool AtEnd() const;
  // Discards the rest of the current line, up to and including its line end. When the
  // last item read already took its line end, that line is finished and nothing is
  // discarded; otherwise (before the first item, after an item that ended at a comma or
  // blank, or after an earlier SkipLine) the line at the read position is discarded.
  void SkipLine();
  // 1-based line of the next character to read.
  int Line() const { return line_; }
  // 1-based line of the last item read; 0 before the first.
  int ItemLine() const { return item_line_; }
  // Byte offset of the next character to read.
  std::size_t Position() const { return pos_; }
  // The file name the reader's messages use.
  const std::string& FileName() const { return file_; }

 private:
  enum class Kind { Text, Number };
  struct Item {
    std::string text;
    bool quoted = false;
    int line = 0;
  };
  Item NextItem(Kind kind);
  // The next item as a number; `line` receives the item's line for messages.
  double NextNumberAt(int& line);
  bool AtLineEnd() const;
  void TakeLineEnd();
  void SkipBlanks();
  void EndItem();
  [[noreturn]] void Fail(int line, const std::string& message) const;

  std::string content_;
  std::string file_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int item_line_ = 0;
  bool after_comma_ = false;  // the last item ended at a comma: the next one is on this line
  bool line_ended_ = false;   // the last item took its line end
};

// Runs one read of a TextItemReader and puts the item's name in front of the message of the
// InputError it may throw ("item 3 (X): ..."); the file and the line stay those of the error.
template <typename Read>
auto NamedItem(std::string_view item, Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const InputError& error) {
    throw InputError(error.file(), error.line(), std::string(item) + ": " + error.message());
  }
}

// Where a file ended at one moment, so that lines appended after it can be taken back and
// the file only ever holds whole lines.
class FileEnd {
 public:
  // Where `file` ends now; a file that does not exist yet is remembered as missing. For a link,
  // the file it names (see FileNamedBy), even one not made yet: that file is cut back or
  // removed, never the link.
  static FileEnd Of(const std::filesystem::path& file);
  // Cuts the file back to that length, or removes it when it was missing. Does nothing for
  // what cannot be cut back (a device, a file whose state could not be read). Never throws.
  void CutBack() const;

 private:
  std::filesystem::path file_;
  bool known_ = false;    // the file's state could be read and it can be cut back
  bool existed_ = false;  // it was a regular file (else it was missing)
  std::uintmax_t size_ = 0;
};

// Writes a text file line by line, every line ending with CR LF. Open failures and write
// failures are remembered; Close reports them, so a failed write is never taken as saved.
// What stands at the path and is not a regular file (a FIFO, a device, a folder) is never
// opened, and the open never waits.
// In Truncate mode the lines go to a new file beside the target, renamed over it by a Close that
// succeeds: a failed or abandoned write (a writer destroyed while an exception passes) leaves the
// old file as it was, where its folder can be written (see Replacement).
// In Append mode the writer remembers where the file ended when it was opened, and a close
// that fails cuts the file back there (a file it created is removed again), so a line that
// was only partly written never stays behind. A file whose last line has no line end (one
// edited outside the program) gets CR LF before the first line written, so the new line
// never joins it.
class TextFileWriter {
 public:
  enum class Mode { Truncate, Append };
  TextFileWriter(const std::filesystem::path& file, Mode mode);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  // Writes the text and CR LF. Does nothing once the writer has failed or was closed.
  void WriteLine(std::string_view text);
  // Writes many lines at once: `lines` holds whole lines, each ending with CR LF already.
  void WriteLines(std::string_view lines);
  // False once opening or any write (or the close) failed.
  bool ok() const { return ok_; }
  // Closes the file; true only when opening, every write and the close succeeded. When it
  // fails in Append mode, the file is cut back to where it ended when it was opened.
  // Calling it again returns the same answer.
  bool Close();
  // Close, with the refusal naming the file when it fails.
  WriteResult Finish();

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool ok_ = false;
  std::optional<Refusal> problem_;     // why the writer failed, once it did
  std::optional<Replacement> fresh_;   // Truncate mode: the new file beside the target
  std::optional<FileEnd> opened_end_;  // Append mode: where the file ended when opened
  bool line_end_first_ = false;        // Append mode: the file's last line has no line end
  int unwinding_ = 0;                  // exceptions in flight when the writer was made

  // True when a write may go ahead (the line end the file lacked written first).
  bool ReadyToWrite();
  void Failed(int error_number);
};

// The whole file a program path names (see MapPath), or why it cannot be had.
struct ProgramFileText {
  // No value when the path names no file or one outside the data root, or the file is missing,
  // not a regular file, larger than kMaxTextFileBytes or cannot be read.
  std::optional<std::string> content;
  // Then why, to follow the file's name: "the file cannot be opened: <reason>", "the file is
  // not a regular file", "the file lies outside the data root", ...
  std::string problem;
};
// Never throws InputError.
ProgramFileText ReadProgramFile(std::string_view program_path);

// Calls `visit(line_number, line)` for every line of the text, numbered from 1, without its
// line end. Every line end counts as one: CR LF, LF and a lone CR. A text that ends with a line
// end has no empty line after it.
template <typename Visit>
void ForEachLine(std::string_view content, Visit visit) {
  int line_number = 0;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      visit(++line_number, content.substr(start));
      return;
    }
    const std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
    visit(++line_number, line);
  }
}

// True when the line holds nothing but blanks and tabs.
bool IsBlankLine(std::string_view line);

// The report on lines of a list file that could not be read:
// "3 line(s) of <file> could not be read and were skipped (the first is line 7)".
std::string SkippedLinesMessage(std::size_t count, std::string_view file_name, int first_line);

}  // namespace quorv::common
