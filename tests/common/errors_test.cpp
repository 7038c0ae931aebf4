/*
 * Checks how InputError joins file, line and message into what(), leaving out the file or line
 * that is not given, and that it can be caught as std::runtime_error.
 */
#include "common/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace quorv::common {
namespace {

TEST(InputErrorTest, MessageNamesFileAndLine) {
  struct Case {
    std::string file;
    int line;
    std::string message;
    std::string what;
    int stored_line;
  };
  // A line of 0 or below means no line: it is left out of the text, and -3 is stored as 0.
  const Case cases[] = {
      {"c:\\data\\lines.txt", 12, "\"x\" is not a number",
       "c:\\data\\lines.txt, line 12: \"x\" is not a number", 12},
      {"/tmp/a.txt", 0, "cannot open the file", "/tmp/a.txt: cannot open the file", 0},
      {"/tmp/a.txt", -3, "bad", "/tmp/a.txt: bad", 0},
      {"", 4, "bad", "line 4: bad", 4},
      {"", 0, "bad", "bad", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const InputError e(c.file, c.line, c.message);
    EXPECT_EQ(e.what(), c.what);
    EXPECT_EQ(e.file(), c.file);
    EXPECT_EQ(e.line(), c.stored_line);
    EXPECT_EQ(e.message(), c.message);
  }
}

TEST(InputErrorTest, IsCaughtAsRuntimeError) {
  try {
    throw InputError("f.txt", "path leaves the data root");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "f.txt: path leaves the data root");
    // The return keeps a caught error from reaching FAIL below.
    return;
  }
  FAIL() << "not caught as std::runtime_error";
}

}  // namespace
}  // namespace quorv::common
