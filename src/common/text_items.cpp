/*
 * Reads comma-separated items from text held in memory, and writes files in a way that lets a
 * failed write be undone. Typed reads go through NextItem, and the flags left by the last item
 * tell the next call whether a comma or a line end came before it. A writer either appends, with
 * the old end of the file recorded, or fills a Replacement; Finish then keeps the result, cuts it
 * back or discards it. After a failure later writes do nothing, so callers may check once, at
 * Close or Finish.
 */
#include "common/text_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/file_reading.h"
#include "common/number_format.h"
#include "common/paths.h"

namespace quorv::common {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsControlChar(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// An item as it may appear in a message: short, and without control or non-ASCII bytes
// (the file may be anything).
std::string Quote(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    out += byte >= 0x20 && byte < 0x7f ? text[i] : '?';
  }
  if (text.size() > kLongest) out += "...";
  return out + "\"";
}

// True when the file is a regular file whose last byte is neither CR nor LF.
bool LastLineLacksLineEnd(const std::filesystem::path& file) {
  ReadOnlyFile in = ReadOnlyFile::Open(file);
  char last = '\n';
  return in.ok() && in.Size() > 0 && in.ReadAt(&last, 1, in.Size() - 1) && !IsLineEnd(last);
}

}  // namespace

TextItemReader::TextItemReader(std::string content, std::string file_name_for_messages)
    : content_(std::move(content)), file_(std::move(file_name_for_messages)) {}

TextItemReader TextItemReader::FromFile(const std::filesystem::path& file) {
  return TextItemReader(ReadTextFile(file), file.string());
}

bool TextItemReader::AtLineEnd() const { return pos_ < content_.size() && IsLineEnd(content_[pos_]); }

// CR LF counts as one line end, and so does a lone CR or LF, so "\n\r" makes two lines. line_ must
// go up once for each, as error messages are built from it.
void TextItemReader::TakeLineEnd() {
  if (pos_ >= content_.size()) return;
  if (content_[pos_] == '\r') {
    ++pos_;
    if (pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
  } else if (content_[pos_] == '\n') {
    ++pos_;
  } else {
    return;
  }
  ++line_;
}

void TextItemReader::SkipBlanks() {
  while (pos_ < content_.size() && IsBlank(content_[pos_])) ++pos_;
}

void TextItemReader::Fail(int line, const std::string& message) const {
  throw InputError(file_, line, message);
}

// Takes at most one separator after an item. In "1 2,3" read as numbers, the 1 ends at a blank and
// sets neither flag, while the 2 takes the comma and sets after_comma_.
void TextItemReader::EndItem() {
  SkipBlanks();
  after_comma_ = false;
  line_ended_ = false;
  if (pos_ < content_.size() && content_[pos_] == ',') {
    ++pos_;
    after_comma_ = true;
  } else if (AtLineEnd()) {
    TakeLineEnd();
    line_ended_ = true;
  }
}

TextItemReader::Item TextItemReader::NextItem(Kind kind) {
  SkipBlanks();
  // Blank lines are passed over unless a comma is pending: "5," followed by a line end and "7"
  // gives 5, an empty item and 7. A comma that is the last byte of the text gives no empty item
  // but the failure below.
  if (!after_comma_) {
    while (AtLineEnd()) {
      TakeLineEnd();
      SkipBlanks();
    }
  }
  if (pos_ >= content_.size()) Fail(line_, "the data ends before all items were read");

  Item item;
  item.line = line_;
  item_line_ = line_;
  const char first = content_[pos_];
  if (IsLineEnd(first)) {  // a comma followed by the line end: an empty item
    TakeLineEnd();
    after_comma_ = false;
    line_ended_ = true;
    return item;
  }
  if (first == ',') {  // an empty item between two commas (or at the start of a line)
    ++pos_;
    after_comma_ = true;
    line_ended_ = false;
    return item;
  }
  if (first == '"') {
    item.quoted = true;
    // Quoted text keeps its commas and outer blanks. It ends at the next quote or at the line end,
    // so a missing closing quote cannot swallow the lines after it. A doubled quote is not an
    // escape.
    const std::size_t start = ++pos_;
    while (pos_ < content_.size() && content_[pos_] != '"' && !IsLineEnd(content_[pos_])) ++pos_;
    item.text = content_.substr(start, pos_ - start);
    if (pos_ < content_.size() && content_[pos_] == '"') ++pos_;
    EndItem();
    return item;
  }
  const std::size_t start = pos_;
  while (pos_ < content_.size()) {
    const char c = content_[pos_];
    // Blanks end a number but belong to a text: "12 34" is two numbers or one text.
    if (c == ',' || IsLineEnd(c) || (kind == Kind::Number && IsBlank(c))) break;
    ++pos_;
  }
  std::size_t end = pos_;
  while (end > start && IsBlank(content_[end - 1])) --end;
  item.text = content_.substr(start, end - start);
  EndItem();
  return item;
}

std::string TextItemReader::NextText() { return NextItem(Kind::Text).text; }

std::string TextItemReader::NextPath() {
  Item item = NextItem(Kind::Text);
  const auto control = std::find_if(item.text.begin(), item.text.end(), IsControlChar);
  if (control != item.text.end()) {
    Fail(item.line, Quote(item.text) + " holds a control character (byte " +
                        FormatGeneral(static_cast<unsigned char>(*control)) + " at position " +
                        FormatGeneral(static_cast<double>(control - item.text.begin() + 1)) +
                        "), which no path may hold");
  }
  return std::move(item.text);
}

// Hands back the line on which the item began, because EndItem may already have moved line_ on to
// the next one; the range checks in the callers need it for their messages.
double TextItemReader::NextNumberAt(int& line) {
  const Item item = NextItem(Kind::Number);
  line = item.line;
  if (item.text.empty() && !item.quoted) Fail(line, "a number is missing (empty item)");
  const auto value = ParseNumber(item.text);
  if (!value) Fail(line, Quote(item.text) + " is not a number");
  return *value;
}

double TextItemReader::NextNumber() {
  int line = 0;
  return NextNumberAt(line);
}

std::int32_t TextItemReader::NextInt32() {
  int line = 0;
  const double value = NextNumberAt(line);
  const auto whole = ToInt32(value);
  if (!whole) Fail(line, FormatGeneral(value) + " is outside the range of a 32-bit integer");
  return *whole;
}

std::int16_t TextItemReader::NextInt16() {
  int line = 0;
  const double value = NextNumberAt(line);
  // Rounding comes before the range test, so 32767.4 reads as 32767, while 32767.5 rounds to 32768
  // and is refused.
  const auto whole = ToInt16(value);
  if (!whole) Fail(line, FormatGeneral(value) + " is outside the range of a 16-bit integer");
  return *whole;
}

std::uint8_t TextItemReader::NextByte() {
  int line = 0;
  const double value = NextNumberAt(line);
  const auto whole = ToByte(value);
  if (!whole) Fail(line, FormatGeneral(value) + " is outside the byte range 0..255");
  return *whole;
}

bool TextItemReader::AtEnd() const {
  for (std::size_t i = pos_; i < content_.size(); ++i) {
    if (!IsBlank(content_[i]) && !IsLineEnd(content_[i])) return false;
  }
  return true;
}

void TextItemReader::SkipLine() {
  after_comma_ = false;
  // An item that ended its line has already taken the line end, so going on would lose the next
  // line. Clearing the flag lets a second call skip that next line.
  if (line_ended_) {
    line_ended_ = false;
    return;
  }
  while (pos_ < content_.size() && !IsLineEnd(content_[pos_])) ++pos_;
  TakeLineEnd();
}

FileEnd FileEnd::Of(const std::filesystem::path& file) {
  FileEnd end;
  end.file_ = FileNamedBy(file);  // a link's file is cut back, and the link left as it is
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(end.file_, error);
  // Asked before error is looked at, since status may set error as well for a missing file. Such
  // an end is known without existed_ being set, which makes CutBack remove the file.
  if (status.type() == std::filesystem::file_type::not_found) {
    end.known_ = true;
  } else if (!error && std::filesystem::is_regular_file(status)) {
    end.size_ = std::filesystem::file_size(end.file_, error);
    end.existed_ = true;
    end.known_ = !error;
  }
  return end;
}

void FileEnd::CutBack() const {
  if (!known_) return;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file_, error)) return;
  if (existed_) {
    std::filesystem::resize_file(file_, size_, error);
  } else {
    std::filesystem::remove(file_, error);
  }
}

// unwinding_ holds the number of exceptions in flight at construction, so the destructor reacts
// only to a new one: a writer made during unwinding can still save its file.
TextFileWriter::TextFileWriter(const std::filesystem::path& file, Mode mode)
    : path_(file), unwinding_(std::uncaught_exceptions()) {
  int fd = -1;
  if (mode == Mode::Append) {
    // The end and the last byte are read before the file is opened: an open that creates it would
    // make it look like an existing empty file, which CutBack would then leave in place.
    opened_end_ = FileEnd::Of(file);
    line_end_first_ = LastLineLacksLineEnd(file);
    OrRefusal<int> opened = OpenToAppend(file);
    if (!opened) {
      problem_ = opened.refusal();
      return;
    }
    fd = *opened;
  } else {
    OrRefusal<Replacement> fresh = Replacement::Begin(file);
    if (!fresh) {
      problem_ = fresh.refusal();
      return;
    }
    fresh_.emplace(std::move(*fresh));
    // The stream's fclose closes the descriptor it was given, so it gets a duplicate and fresh_
    // can still commit afterwards.
    fd = fresh_->DuplicateFd();
    if (fd < 0) {
      Failed(errno);
      return;
    }
  }
  file_ = ::fdopen(fd, mode == Mode::Append ? "ab" : "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    Failed(error);
    return;
  }
  ok_ = true;
}

TextFileWriter::~TextFileWriter() {
  // A write cut short by an exception is not saved: the new file is dropped, appended lines cut back.
  if (std::uncaught_exceptions() > unwinding_ && file_ != nullptr) ok_ = false;
  Close();
}

void TextFileWriter::Failed(int error_number) {
  ok_ = false;
  // The first reason is kept and later ones are dropped. An error number of 0 would name no
  // failure, so EIO takes its place.
  if (!problem_) problem_ = CannotWrite(path_, error_number != 0 ? error_number : EIO);
}

bool TextFileWriter::ReadyToWrite() {
  if (file_ == nullptr) {  // never opened, or already closed: the line is not saved
    ok_ = false;
    if (!problem_) problem_ = CannotWrite(path_, EBADF);
    return false;
  }
  if (!ok_) return false;
  // An old last line without an end gets one before the first new text: "a" with "b" appended
  // becomes two lines rather than "ab". A writer that writes nothing adds nothing.
  if (line_end_first_) {
    line_end_first_ = false;
    if (std::fwrite("\r\n", 1, 2, file_) != 2) Failed(errno);
  }
  return ok_;
}

void TextFileWriter::WriteLine(std::string_view text) {
  if (!ReadyToWrite()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
      std::fwrite("\r\n", 1, 2, file_) != 2) {
    Failed(errno);
  }
}

void TextFileWriter::WriteLines(std::string_view lines) {
  if (ReadyToWrite() && std::fwrite(lines.data(), 1, lines.size(), file_) != lines.size()) Failed(errno);
}

bool TextFileWriter::Close() { return !Finish(); }

WriteResult TextFileWriter::Finish() {
  if (file_ != nullptr) {
    // Buffered text may reach the file only here, so a full disk can show up as late as the flush
    // or fclose. The stream is closed before Commit and CutBack, as its bytes must not arrive
    // after either. A later call finds file_ null and returns the stored outcome.
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) Failed(errno);
    if (std::fclose(file_) != 0) Failed(errno);
    file_ = nullptr;
    if (fresh_) {
      if (ok_) {
        if (WriteResult refused = fresh_->Commit()) {
          ok_ = false;
          problem_ = std::move(refused);
        }
      } else {
        fresh_->Discard();
      }
      fresh_.reset();
    }
    if (!ok_ && opened_end_) opened_end_->CutBack();
  }
  if (!ok_ && !problem_) problem_ = CannotWrite(path_, EIO);
  return ok_ ? std::nullopt : problem_;
}

ProgramFileText ReadProgramFile(std::string_view program_path) {
  ProgramFileText text;
  std::filesystem::path file;
  try {
    // MapPath is called rather than TryMapPath so that an empty name can get a message of its own.
    file = MapPath(program_path);
  } catch (const InputError&) {
    text.problem = "the file lies outside the data root";
    return text;
  }
  if (file.empty()) {
    text.problem = "no file is named";
    return text;
  }
  ReadOnlyFile opened = ReadOnlyFile::Open(file, kMaxTextFileBytes);
  // Read into a local first, so a read that fails part way leaves text.content untouched.
  std::string content;
  if (!opened.ReadAll(content)) {
    text.problem = "the file " + opened.Problem();
    return text;
  }
  text.content = std::move(content);
  return text;
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

std::string SkippedLinesMessage(std::size_t count, std::string_view file_name, int first_line) {
  return FormatGeneral(static_cast<double>(count)) + " line(s) of " + std::string(file_name) +
         " could not be read and were skipped (the first is line " + FormatGeneral(first_line) + ")";
}

}  // namespace quorv::common
