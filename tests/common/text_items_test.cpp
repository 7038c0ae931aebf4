/*
 * Checks the reading of comma-separated text items and numbers, the writing of CR LF lines, and
 * the helpers that load a whole file or split it into lines. The reader tests walk one reader
 * through a string, since each read moves the position that the next read, the line number and the
 * end test depend on. The writer tests close a writer before reading its file back, because only
 * Close() tells whether the lines were saved. Failed writes are forced with a process-wide
 * file-size limit, which has to be put back before the test goes on.
 */
#include "common/text_items.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/errors.h"
#include "support/temp_root.h"

namespace quorv::common {
namespace {

using Expected = std::variant<std::string, double>;  // a text item or a number item

// The type held by an expected item chooses the read: a string calls for NextText, a double for
// NextNumber. So the same characters can be expected either way, such as "12.5" as text in one
// row.
struct ItemCase {
  const char* name;
  std::string content;
  std::vector<Expected> items;
};

void ReadAll(const ItemCase& c) {
  SCOPED_TRACE(c.name);
  TextItemReader reader(c.content, "test.txt");
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i + 1));
    if (const auto* text = std::get_if<std::string>(&c.items[i])) {
      EXPECT_EQ(reader.NextText(), *text);
    } else {
      // Compared without tolerance: the reader must give the very double the compiler makes from
      // the literal, as for 6800456.12.
      EXPECT_EQ(reader.NextNumber(), std::get<double>(c.items[i]));
    }
  }
  // Catches items left over: without it a row listing too few items would still pass.
  EXPECT_TRUE(reader.AtEnd());
}

// The decimal point does not split an item, so "1.0" comes back whole as text. Items on the next
// line follow without any call to change lines.
TEST(TextItemReaderTest, SeparatorTestFileWithPointAndComma) {
  TextItemReader reader("1.0\r\n1,2,3\r\n", "PILKKUTESTI.TXT");
  EXPECT_EQ(reader.NextText(), "1.0");
  EXPECT_EQ(reader.NextInt32(), 1);
  EXPECT_EQ(reader.NextInt32(), 2);
  EXPECT_EQ(reader.NextInt32(), 3);
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextItemReaderTest, SeparatorTestFileWithDecimalComma) {
  // Written on a decimal-comma machine, line 1 reads 1,0: the first item is "1" and the
  // integers that follow are 0, 1 and 2.
  TextItemReader reader("1,0\r\n1,2,3\r\n", "PILKKUTESTI.TXT");
  EXPECT_EQ(reader.NextText(), "1");
  EXPECT_EQ(reader.NextInt32(), 0);
  EXPECT_EQ(reader.NextInt32(), 1);
  EXPECT_EQ(reader.NextInt32(), 2);
  // Four items were read but the decimal comma made five, so the final 3 is still waiting.
  EXPECT_FALSE(reader.AtEnd());
}

TEST(TextItemReaderTest, ItemsAndTheirSeparators) {
  using namespace std::string_literals;
  // Text and numbers end differently. Text runs to the comma or line end and keeps its inner
  // blanks ("a b" is one item), while a blank or tab already ends a number, so "1 2" is two. Blank
  // lines are skipped, but a comma with nothing beside it stands for an empty item: "1,,3" has
  // three.
  const ItemCase cases[] = {
      {"bare text keeps inner blanks", "a b,c", {"a b"s, "c"s}},
      {"blanks around items", "  name  ,  7  \r\n", {"name"s, 7.0}},
      {"tabs around items", "\tname\t,\t7\t", {"name"s, 7.0}},
      {"quoted text holds commas", "  \"x, y\" , 5\n", {"x, y"s, 5.0}},
      {"quoted text keeps its blanks", "\" a \"", {" a "s}},
      {"quoted number", "\"5\",6", {5.0, 6.0}},
      {"blank ends a number", "1 2\t3\n4", {1.0, 2.0, 3.0, 4.0}},
      {"blank and comma", "1 ,2 , 3", {1.0, 2.0, 3.0}},
      {"number continues on the next line", "1\n2\r\n3", {1.0, 2.0, 3.0}},
      {"lone CR ends a line", "1\r2", {1.0, 2.0}},
      {"empty item between commas", "1,,3", {1.0, ""s, 3.0}},
      {"empty item before the line end", "1,\n2", {1.0, ""s, 2.0}},
      {"empty item at line start", ",5", {""s, 5.0}},
      {"empty lines are skipped", "\n\n  5\r\n\r\n \r\n6\r\n", {5.0, 6.0}},
      {"unterminated quote ends at the line end", "\"open, text\n5", {"open, text"s, 5.0}},
      {"text read at a number", "12.5,x", {"12.5"s, "x"s}},
      {"colour ramp lines", "0,0,143\r\n0,0,159\r\n", {0.0, 0.0, 143.0, 0.0, 0.0, 159.0}},
      {"point file line", "5,Mänty,1,-.25,6800456.12\r\n", {5.0, "Mänty"s, 1.0, -0.25, 6800456.12}},
      {"print-zone line read back", " 7             2500123.25    140.6 \r\n", {7.0, 2500123.25, 140.6}},
  };
  for (const auto& c : cases) ReadAll(c);
}

// A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. The range is
// checked on the rounded value, so 32767.4 still fits 16 bits.
TEST(TextItemReaderTest, WholeNumbersRoundHalfToEven) {
  TextItemReader reader("2.5,3.5,-1.5,32767.4,255", "t.txt");
  EXPECT_EQ(reader.NextInt32(), 2);
  EXPECT_EQ(reader.NextInt32(), 4);
  EXPECT_EQ(reader.NextInt16(), -2);
  EXPECT_EQ(reader.NextInt16(), 32767);
  EXPECT_EQ(reader.NextByte(), 255);
}

TEST(TextItemReaderTest, FailuresNameTheFileAndTheLine) {
  struct Case {
    const char* name;
    std::string content;
    int numbers_before;  // numbers read successfully before the failing one
    int line;
    const char* message_part;
  };
  const Case cases[] = {
      {"not a number", "1,2\r\nx,4", 2, 2, "\"x\" is not a number"},
      {"trailing garbage", "1.5m", 0, 1, "\"1.5m\" is not a number"},
      {"empty item", "1,,3", 1, 1, "missing"},
      {"empty item at the line end", "1,\r\n3", 1, 1, "missing"},
      {"end of data", "1\r\n2\r\n", 2, 3, "ends"},
      {"empty file", "", 0, 1, "ends"},
      {"only blanks", " \r\n \r\n", 0, 3, "ends"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextItemReader reader(c.content, "c:\\data\\obs.txt");
    // These reads stand outside the try block, so an error that comes too early fails the test
    // instead of passing for the expected one.
    for (int i = 0; i < c.numbers_before; ++i) reader.NextNumber();
    try {
      reader.NextNumber();
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.file(), "c:\\data\\obs.txt");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(TextItemReaderTest, WholeNumbersOutOfRangeFail) {
  struct Case {
    const char* text;
    int bits;
  };
  // The halves sit just past the limits because of rounding: 2147483647.5 becomes 2147483648,
  // 32767.5 becomes 32768 and 255.5 becomes 256, each one too large. Negative numbers do not fit a
  // byte at all.
  const Case cases[] = {
      {"2147483647.5", 32}, {"-2147483649", 32}, {"1e300", 32}, {"32767.5", 16},
      {"-32769", 16},       {"256", 8},          {"-1", 8},     {"255.5", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextItemReader reader(std::string("\r\n") + c.text, "t.txt");
    try {
      if (c.bits == 32) reader.NextInt32();
      if (c.bits == 16) reader.NextInt16();
      if (c.bits == 8) reader.NextByte();
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.line(), 2);
      EXPECT_NE(std::string(e.what()).find("range"), std::string::npos) << e.what();
    }
  }
}

TEST(TextItemReaderTest, TextAtTheEndOfDataFails) {
  TextItemReader reader("a\r\n", "t.txt");
  EXPECT_EQ(reader.NextText(), "a");
  // Reading "a" took its CR LF as well, so nothing is left; a further read throws and does not
  // return an empty text.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_THROW(reader.NextText(), InputError);
}

TEST(TextItemReaderTest, SkipLineDiscardsTheRestOfTheCurrentLine) {
  // An item takes the separator after it, comma or line end. SkipLine therefore has something to
  // discard after 1, which took only its comma, but nothing after 3, which finished its line.
  TextItemReader reader("header, with comma\r\n1,2\r\n3\r\n4\r\nskipped\r\nskipped too\r\n5", "t.txt");
  reader.SkipLine();  // the header
  EXPECT_EQ(reader.NextNumber(), 1.0);
  reader.SkipLine();  // ",2"
  EXPECT_EQ(reader.NextNumber(), 3.0);
  reader.SkipLine();  // 3 took its line end already: nothing to discard
  EXPECT_EQ(reader.NextNumber(), 4.0);
  // Three calls discard only two lines: 4 has already taken its line end, so the first call merely
  // settles that line and the next two drop one line each.
  reader.SkipLine();  // finishes the line of 4
  reader.SkipLine();  // "skipped"
  reader.SkipLine();  // "skipped too"
  EXPECT_EQ(reader.NextNumber(), 5.0);
  reader.SkipLine();  // at the end of data: no effect
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextItemReaderTest, LineAndPositionFollowTheReading) {
  TextItemReader reader("12,345\r\n\r\n6\n7", "t.txt");
  EXPECT_EQ(reader.Line(), 1);
  EXPECT_EQ(reader.Position(), 0u);
  reader.NextNumber();
  // "12" and its comma make three characters. The next read takes "345" and CR LF up to position
  // 8; the one after skips the empty line to 10 and takes "6" and LF, ending at 12.
  EXPECT_EQ(reader.Position(), 3u);
  EXPECT_EQ(reader.Line(), 1);
  reader.NextNumber();  // takes its CR LF
  EXPECT_EQ(reader.Line(), 2);
  reader.NextNumber();  // skips the empty line, reads 6 on line 3
  EXPECT_EQ(reader.Line(), 4);
  EXPECT_EQ(reader.Position(), 12u);
}

TEST(TextItemReaderTest, BinaryContentGivesAnErrorNotACrash) {
  std::string junk;
  // 37 is odd, so the bytes run through all 256 values in every 256 steps, and control characters,
  // quotes, commas and line ends all occur.
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 37 + 11) % 256));
  junk[5] = '\0';
  TextItemReader reader(junk, "image.raw");
  int errors = 0;
  // The bound of 200 ends the loop even if a failed read did not move the position.
  for (int i = 0; i < 200 && !reader.AtEnd(); ++i) {
    try {
      reader.NextNumber();
    } catch (const InputError& e) {
      ++errors;
      // The message shows no raw control bytes of the file.
      for (char ch : std::string(e.what())) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
    }
  }
  EXPECT_GT(errors, 0);
  // There is no bound and no try block here: the loop ends only if NextText keeps moving forward,
  // and any exception fails the test.
  TextItemReader texts(junk, "image.raw");
  while (!texts.AtEnd()) texts.NextText();  // every byte is taken as text
}

TEST(TextItemReaderTest, VeryLongLines) {
  // A million ones is about 1.1e999999, far above the largest double, near 1.8e308. The reader
  // must report that and not return infinity.
  const std::string digits(1'000'000, '1');
  TextItemReader overflow(digits, "long.txt");
  EXPECT_THROW(overflow.NextNumber(), InputError);  // 1e999999 is out of range

  std::string commas(200'000, ',');
  TextItemReader empties(commas + "5", "long.txt");
  // Each comma closes one empty item, so 200,000 reads come before the 5. ASSERT stops at the
  // first mismatch instead of reporting thousands.
  for (int i = 0; i < 200'000; ++i) ASSERT_EQ(empties.NextText(), "");
  EXPECT_EQ(empties.NextNumber(), 5.0);
}

TEST(TextItemReaderTest, ReadsFilesByteForByte) {
  test::TempRoot root;
  // One line ends with CR LF and the next with LF alone; both must separate items in the same
  // file.
  const auto file = root.Write("c/data/JetColorMAP.csv", "0,0,143\r\n0,0,159\n\"a,b\"");
  auto reader = TextItemReader::FromFile(file);
  EXPECT_EQ(reader.NextByte(), 0);
  EXPECT_EQ(reader.NextByte(), 0);
  EXPECT_EQ(reader.NextByte(), 143);
  EXPECT_EQ(reader.NextInt16(), 0);
  EXPECT_EQ(reader.NextInt16(), 0);
  EXPECT_EQ(reader.NextInt16(), 159);
  EXPECT_EQ(reader.NextText(), "a,b");
  EXPECT_TRUE(reader.AtEnd());
  try {
    reader.NextText();
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    // A reader made from a file names that file in its errors, although no name was passed in.
    EXPECT_EQ(e.file(), file.string());
  }
}

TEST(TextItemReaderTest, UnreadableFilesThrow) {
  test::TempRoot root;
  const auto missing = root.Path() / "c" / "data" / "missing.txt";
  try {
    TextItemReader::FromFile(missing);
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(e.file(), missing.string());
    EXPECT_EQ(e.line(), 0);
  }
  // Opening a folder for reading can succeed on Linux and fail only at the first read, so a check
  // of the open alone would not be enough.
  EXPECT_THROW(TextItemReader::FromFile(root.Path()), InputError);  // a folder
}

class TextFileWriterTest : public ::testing::Test {
 protected:
  // Joins the name straight to the root, without the drive and case rules of program paths.
  std::filesystem::path File(const std::string& name) const { return root_.Path() / name; }
  test::TempRoot root_;
};

TEST_F(TextFileWriterTest, EveryLineEndsWithCrLf) {
  TextFileWriter writer(File("out.txt"), TextFileWriter::Mode::Truncate);
  writer.WriteLine("1.0");
  // An empty line is still a line: it adds a bare CR LF.
  writer.WriteLine("");
  writer.WriteLine("1,2,3");
  EXPECT_TRUE(writer.ok());
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(test::TempRoot::Read(File("out.txt")), "1.0\r\n\r\n1,2,3\r\n");
}

TEST_F(TextFileWriterTest, TruncateReplacesAndAppendAdds) {
  root_.Write("out.txt", "old line\r\n");
  {
    TextFileWriter writer(File("out.txt"), TextFileWriter::Mode::Append);
    writer.WriteLine("appended");
    EXPECT_TRUE(writer.Close());
  }
  EXPECT_EQ(test::TempRoot::Read(File("out.txt")), "old line\r\nappended\r\n");
  {
    TextFileWriter writer(File("out.txt"), TextFileWriter::Mode::Truncate);
    writer.WriteLine("new");
    EXPECT_TRUE(writer.Close());
  }
  EXPECT_EQ(test::TempRoot::Read(File("out.txt")), "new\r\n");
  {
    TextFileWriter writer(File("created.txt"), TextFileWriter::Mode::Append);  // created when missing
    writer.WriteLine("first");
    EXPECT_TRUE(writer.Close());
  }
  EXPECT_EQ(test::TempRoot::Read(File("created.txt")), "first\r\n");
}

// A file edited outside the program may end without a line end: the appended line must start
// a line of its own, never join the last one (a vertex "7" after "1,2" must not read "1,27").
TEST_F(TextFileWriterTest, AppendStartsALineOfItsOwn) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"no line end", "1,2", "1,2\r\n7\r\n"},
      {"CR LF", "1,2\r\n", "1,2\r\n7\r\n"},
      {"LF", "1,2\n", "1,2\n7\r\n"},
      {"lone CR", "1,2\r", "1,2\r7\r\n"},
      {"empty file", "", "7\r\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    root_.Write("list.txt", test.before);
    TextFileWriter writer(File("list.txt"), TextFileWriter::Mode::Append);
    writer.WriteLine("7");
    // The writer stays in scope to the end of the loop body. It has to be closed here, before the
    // file is written afresh for the block check, and its destructor must then leave the new
    // content alone.
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(test::TempRoot::Read(File("list.txt")), test.after);
    // The same for lines written at once with their own line ends.
    root_.Write("list.txt", test.before);
    TextFileWriter block(File("list.txt"), TextFileWriter::Mode::Append);
    // WriteLines adds no line end after the text, so the block brings its own; the one missing
    // before it is still supplied.
    block.WriteLines("7\r\n");
    EXPECT_TRUE(block.Close());
    EXPECT_EQ(test::TempRoot::Read(File("list.txt")), test.after);
  }
  // A writer that writes nothing leaves the file alone.
  root_.Write("list.txt", "1,2");
  // Opening for append must not add the missing line end by itself; that waits for the first
  // write.
  EXPECT_TRUE(TextFileWriter(File("list.txt"), TextFileWriter::Mode::Append).Close());
  EXPECT_EQ(test::TempRoot::Read(File("list.txt")), "1,2");
}

TEST_F(TextFileWriterTest, DestructorClosesAndFlushes) {
  {
    TextFileWriter writer(File("out.txt"), TextFileWriter::Mode::Truncate);
    writer.WriteLine("kept");
  }
  EXPECT_EQ(test::TempRoot::Read(File("out.txt")), "kept\r\n");
}

TEST_F(TextFileWriterTest, FileThatCannotBeOpenedIsNeverSaved) {
  TextFileWriter writer(File("no/such/folder/out.txt"), TextFileWriter::Mode::Append);
  EXPECT_FALSE(writer.ok());
  // Writing to a writer that never opened does nothing and does not throw. The loss shows only in
  // ok() and Close(), so callers have to check one of them.
  writer.WriteLine("lost");
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(std::filesystem::exists(File("no/such/folder/out.txt")));
}

TEST_F(TextFileWriterTest, LineAfterCloseIsNotReportedAsSaved) {
  TextFileWriter writer(File("out.txt"), TextFileWriter::Mode::Truncate);
  writer.WriteLine("saved");
  EXPECT_TRUE(writer.Close());
  writer.WriteLine("too late");
  // The late line turns a writer that had closed well into a failed one, and a second Close()
  // repeats the failure. What was saved before stays in the file.
  EXPECT_FALSE(writer.ok());
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(test::TempRoot::Read(File("out.txt")), "saved\r\n");
}

TEST_F(TextFileWriterTest, WriteTextLinesWritesAllLines) {
  // The result tests as false when the lines were written and as true on failure, the reverse of
  // Close().
  EXPECT_FALSE(WriteTextLines(File("lines.txt"), {"a", "b,c"}));
  EXPECT_EQ(test::TempRoot::Read(File("lines.txt")), "a\r\nb,c\r\n");
  EXPECT_TRUE(WriteTextLines(File("missing/lines.txt"), {"a"}));
}

// Appending under a file-size limit: a write that runs into the limit fails part-way, as on
// a full disk, and must leave the file as it was before the writer opened it.
TEST_F(TextFileWriterTest, AppendKeepsWholeLinesOnly) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // no value: the file does not exist yet
    std::vector<std::string> lines;
    std::optional<rlim_t> room;  // bytes the limit lets through past the old end
    bool saved;
    std::optional<std::string> after;  // no value: the file does not exist afterwards
  };
  const std::vector<Case> cases = {
      {"good write appends whole lines", "old\r\n", {"a", "b,c"}, std::nullopt, true, "old\r\na\r\nb,c\r\n"},
      {"good write creates a missing file", std::nullopt, {"first"}, std::nullopt, true, "first\r\n"},
      {"partly written line is cut off", "old\r\n", {"a line longer than the room"}, 10, false, "old\r\n"},
      {"whole first line goes with the failed second",
       "old\r\n",
       {"short", "the second line is long"},
       10,
       false,
       "old\r\n"},
      {"file the writer created is removed again",
       std::nullopt,
       {"a line longer than the room"},
       5,
       false,
       std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::filesystem::path file = File("records.txt");
    // All cases use the same name, so what the previous one left has to go first; a case without
    // old content needs the file to be absent.
    std::filesystem::remove(file);
    if (test.before) root_.Write("records.txt", *test.before);

    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the writer can report, so this has to come before the limit is
    // lowered.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    if (test.room) {
      // Only the soft limit is lowered. The hard limit stays, since an ordinary process could not
      // raise it again afterwards.
      rlimit limit = old_limit;
      // The limit is an absolute file size: 5 bytes of "old\r\n" plus a room of 10 makes 15. In
      // the two-line case "short\r\n" reaches 12 and fits, the second line does not, and both must
      // go.
      limit.rlim_cur = test.before.value_or("").size() + *test.room;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    bool saved = false;
    {
      TextFileWriter writer(file, TextFileWriter::Mode::Append);
      for (const std::string& line : test.lines) writer.WriteLine(line);
      // One result covers the whole run of lines: a failure in any of them gives false here.
      saved = writer.Close();
    }
    // The limit goes back before the signal handler, so no write can meet the low limit while the
    // signal is deadly again. Both come before the checks, because the limit would also hold for
    // test output sent to a file.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(saved, test.saved);
    EXPECT_EQ(std::filesystem::exists(file), test.after.has_value());
    // A file expected to be absent is not read; both sides are then empty, and the existence check
    // above decides.
    EXPECT_EQ(test.after ? test::TempRoot::Read(file) : "", test.after.value_or(""));
  }
}

TEST_F(TextFileWriterTest, FileEndCutsBackFilesAlreadyClosed) {
  root_.Write("old.txt", "old\r\n");
  // Both ends are taken before anything is written. The first remembers a length of 5 bytes; the
  // second remembers that there was no file, so cutting back removes it.
  const FileEnd old_end = FileEnd::Of(File("old.txt"));
  const FileEnd new_end = FileEnd::Of(File("new.txt"));
  EXPECT_FALSE(WriteTextLines(File("new.txt"), {"new"}));
  {
    TextFileWriter writer(File("old.txt"), TextFileWriter::Mode::Append);
    writer.WriteLine("appended");
    ASSERT_TRUE(writer.Close());
  }
  old_end.CutBack();
  new_end.CutBack();
  EXPECT_EQ(test::TempRoot::Read(File("old.txt")), "old\r\n");
  EXPECT_FALSE(std::filesystem::exists(File("new.txt")));
}

using ProgramFileTest = TextFileWriterTest;  // the same temporary data root

TEST_F(ProgramFileTest, ReadProgramFileGivesTheWholeFileOrWhyNot) {
  root_.Write("c/data/list.txt", "1,2\r\n\r\nlast");
  std::filesystem::create_directories(File("c/data/folder.txt"));
  struct Case {
    const char* program_path;
    std::optional<std::string> expected;
    std::string problem_start;
  };
  // A result holds either content or a problem. A path that cannot be mapped and an empty name are
  // reported as problems too, not thrown.
  const Case cases[] = {
      {"c:\\data\\list.txt", "1,2\r\n\r\nlast", ""},
      {"C:\\DATA\\LIST.TXT", "1,2\r\n\r\nlast", ""},
      {"c:\\data\\missing.txt", std::nullopt, "the file cannot be opened: "},
      {"c:\\data\\folder.txt", std::nullopt, "the file is a folder, not a regular file"},
      {"c:\\..\\..\\list.txt", std::nullopt, "the file lies outside the data root"},
      {"", std::nullopt, "no file is named"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.program_path);
    const ProgramFileText file = ReadProgramFile(test.program_path);
    EXPECT_EQ(file.content, test.expected);
    // Only the start is compared, since the reason that follows "cannot be opened: " is not fixed
    // here.
    EXPECT_EQ(file.problem.substr(0, test.problem_start.size()), test.problem_start);
    // An empty expected start matches any text, so this check is what makes a successful read
    // require an empty problem.
    EXPECT_EQ(file.problem.empty(), test.problem_start.empty()) << file.problem;
  }
}

TEST(ForEachLineTest, LinesAreNumberedWithoutTheirLineEnds) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::pair<int, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"empty text", "", {}},
      {"CR LF and LF", "a\r\nb\nc", {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"last line end adds no line", "a\r\n", {{1, "a"}}},
      {"empty lines are counted", "\r\n\nx\n", {{1, ""}, {2, ""}, {3, "x"}}},
      {"a lone CR ends a line", "a\rb\n", {{1, "a"}, {2, "b"}}},
      {"CR then CR LF are two line ends", "a\r\r\n b \n", {{1, "a"}, {2, ""}, {3, " b "}}},
      {"three CR-ended lines", "1\r2\r3\r", {{1, "1"}, {2, "2"}, {3, "3"}}},
      {"LF CR is LF then a lone CR", "a\n\rb", {{1, "a"}, {2, ""}, {3, "b"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::pair<int, std::string>> seen;
    // The line comes as a string_view, so it is copied into a string before it is kept for the
    // comparison.
    ForEachLine(test.content, [&](int number, std::string_view line) { seen.emplace_back(number, line); });
    EXPECT_EQ(seen, test.expected);
  }
  EXPECT_TRUE(IsBlankLine(" \t "));
  EXPECT_TRUE(IsBlankLine(""));
  EXPECT_FALSE(IsBlankLine(" x"));
  // The first argument is the number of skipped lines and the last is the line number of the first
  // one, so 3 and 7 must not change places.
  EXPECT_EQ(SkippedLinesMessage(3, "c:\\data\\trees.txt", 7),
            "3 line(s) of c:\\data\\trees.txt could not be read and were skipped (the first is line 7)");
}

}  // namespace
}  // namespace quorv::common
