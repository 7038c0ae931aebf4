// The run-time loader against the real library built beside the test program, a missing
// file and files that are not libraries.
#include "calcclient/calc_client.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/library_messages.h"
#include "support/temp_root.h"

namespace quorv::calc {
namespace {

using ::testing::HasSubstr;

// Whether the process has the library mapped, asked of the dynamic loader itself.
bool IsMapped(const std::filesystem::path& file) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// The stand-in library built beside the tests (tests/calcclient/stand_in).
std::filesystem::path StandInPath() {
  return DefaultLibraryPath().parent_path() / "libquorvcalc_stand_in.so";
}

std::string ErrorOf(CalcLibrary& library, const char* name) {
  try {
    library.Entry<double(double)>(name);
  } catch (const CalcError& error) {
    return error.what();
  }
  return "no error";
}

TEST(CalcLibraryTest, DefaultPathIsTheLibraryBesideTheProgram) {
  const std::filesystem::path file = DefaultLibraryPath();
  EXPECT_EQ(file.filename(), "libquorvcalc.so");
  EXPECT_TRUE(file.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
}

TEST(CalcLibraryTest, WithoutTheProgramsFolderTheLibraryIsLookedForInTheWorkingFolder) {
  test::TempRoot root;
  std::filesystem::create_directories(root.Path() / "bin");
  std::filesystem::create_symlink(root.Path() / "bin" / "quorvelt", root.Path() / "program_link");
  std::filesystem::create_symlink("quorvelt", root.Path() / "bare_link");
  std::filesystem::create_directories(root.Path() / "folder");
  struct Case {
    const char* name;
    std::filesystem::path link;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"link to the program", root.Path() / "program_link", root.Path() / "bin" / "libquorvcalc.so"},
      {"missing link", root.Path() / "missing", "libquorvcalc.so"},
      {"not a link", root.Path() / "folder", "libquorvcalc.so"},
      {"link without a folder", root.Path() / "bare_link", "libquorvcalc.so"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(LibraryPathBeside(test.link), test.expected);
  }

  // The bare name is the library in the working folder: a first call there reports that it
  // cannot be loaded, naming it.
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(root.Path());
  CalcLibrary library(LibraryPathBeside(root.Path() / "missing"));
  EXPECT_THAT(ErrorOf(library, "MYFUNC_FLOOR"),
              HasSubstr("Cannot load the calculation library libquorvcalc.so: "));
  std::filesystem::current_path(working);
}

TEST(CalcLibraryTest, LoadsOnTheFirstCallAndUnloadsWhenDestroyed) {
  const std::filesystem::path file = DefaultLibraryPath();
  ASSERT_FALSE(IsMapped(file));
  {
    CalcLibrary library(file);
    EXPECT_FALSE(IsMapped(file));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.Floor(-2.5), -3.0);
    EXPECT_TRUE(IsMapped(file));
    EXPECT_TRUE(library.IsLoaded());
  }
  EXPECT_FALSE(IsMapped(file));
}

TEST(CalcLibraryTest, EachEntryIsLookedUpOnceAndKept) {
  CalcLibrary library;
  auto* atan2 = library.Entry<MYFUNC_ATAN2_fn>("MYFUNC_ATAN2");
  EXPECT_EQ(library.ResolvedEntries(), 1U);
  EXPECT_EQ(library.Entry<MYFUNC_ATAN2_fn>("MYFUNC_ATAN2"), atan2);
  EXPECT_EQ(library.Atan2(1.0, 0.0), atan2(1.0, 0.0));
  EXPECT_EQ(library.ResolvedEntries(), 1U);  // the wrapper used the kept address

  // The kept address is the library's own entry, as the dynamic loader finds it.
  void* handle = dlopen(DefaultLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(atan2), dlsym(handle, "MYFUNC_ATAN2"));
  dlclose(handle);

  library.Floor(0.5);
  library.Floor(1.5);
  EXPECT_EQ(library.ResolvedEntries(), 2U);
}

TEST(CalcLibraryTest, MissingEntryNamesTheEntryAndTheLibrary) {
  CalcLibrary library;
  const std::string path = library.File().string();
  // Exported names are used as written, with or without an underscore after MYFUNC.
  for (const char* name : {"MYFUNC_NO_SUCH_ENTRY", "MYFUNC_SPLITTORGB", "myfunc_atan2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf(library, name),
              "The calculation library " + path + " has no entry " + std::string(name));
  }
  // A failed lookup leaves the library usable and keeps nothing.
  EXPECT_EQ(library.Ceil(-2.5), -2.0);
  EXPECT_EQ(library.ResolvedEntries(), 1U);
}

// Function types of the stand-in's entries, as quorvcalc.h gives them for the real ones.
using MYFUNCSPLITTORGB_fn = std::int32_t(std::int32_t);
using MYFUNCREADTIFFHEADER_fn = std::int32_t(std::int32_t);
using MYFUNCREADTIFFHEADERZUMVEL_fn = std::int32_t(std::int32_t);
using MYFUNC_SPLITTORGB_fn = std::int32_t(std::int32_t);
using quorvcalc_stand_in_message_fn = std::int32_t(const char*, const char*);

TEST(CalcLibraryTest, NamesWithoutAnUnderscoreAfterMyfuncBindAsWritten) {
  CalcLibrary library(StandInPath());
  // Each name reaches its own entry; the spelling with an underscore is another entry.
  EXPECT_EQ(QUORVCALC_ENTRY(library, MYFUNCSPLITTORGB)(10), 11);
  EXPECT_EQ(QUORVCALC_ENTRY(library, MYFUNCREADTIFFHEADER)(10), 12);
  EXPECT_EQ(QUORVCALC_ENTRY(library, MYFUNCREADTIFFHEADERZUMVEL)(10), 13);
  EXPECT_EQ(QUORVCALC_ENTRY(library, MYFUNC_SPLITTORGB)(10), 14);
  EXPECT_EQ(library.ResolvedEntries(), 4U);
  EXPECT_EQ(QUORVCALC_ENTRY(library, MYFUNCREADTIFFHEADER)(20), 22);
  EXPECT_EQ(library.ResolvedEntries(), 4U);
}

TEST(CalcLibraryTest, MessagesOfTheLibraryReachTheHandlerTheHostInstalled) {
  std::vector<std::string> messages;
  CalcLibrary library(StandInPath());
  library.SetMessageHandler(&test::KeepMessage, &messages);  // installed when the library loads
  auto* report = QUORVCALC_ENTRY(library, quorvcalc_stand_in_message);
  EXPECT_EQ(report("Opening the input file failed, \n", "Msgbox from quorvcalc.DLL"), 1);
  EXPECT_EQ(messages,
            std::vector<std::string>{"Msgbox from quorvcalc.DLL|Opening the input file failed, \n"});

  // Without a handler the text goes to stderr instead.
  library.SetMessageHandler(nullptr, nullptr);
  ::testing::internal::CaptureStderr();
  report("Trying to divide by zero", "MyFunc_corima");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MyFunc_corima: Trying to divide by zero\n");
  EXPECT_EQ(messages.size(), 1U);
}

TEST(CalcLibraryTest, UnloadingRemovesTheHandlerFromALibraryThatStaysMapped) {
  // Another user keeps the library mapped; the host's handler must not stay behind in it.
  void* other_user = dlopen(StandInPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(other_user, nullptr);
  std::vector<std::string> messages;
  {
    CalcLibrary library(StandInPath());
    library.SetMessageHandler(&test::KeepMessage, &messages);
    QUORVCALC_ENTRY(library, quorvcalc_stand_in_message)("while loaded", "A");
  }
  auto* report =
      reinterpret_cast<quorvcalc_stand_in_message_fn*>(dlsym(other_user, "quorvcalc_stand_in_message"));
  ASSERT_NE(report, nullptr);
  ::testing::internal::CaptureStderr();
  report("after unloading", "B");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "B: after unloading\n");
  EXPECT_EQ(messages, std::vector<std::string>{"A|while loaded"});
  dlclose(other_user);
}

TEST(CalcLibraryTest, MissingFileIsAnErrorOnEveryCallNotOnConstruction) {
  test::TempRoot root;
  const std::filesystem::path file = root.Path() / "no" / "libquorvcalc.so";
  CalcLibrary library(file);  // nothing happens yet
  const std::string prefix = "Cannot load the calculation library " + file.string() + ": ";
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    try {
      library.Atan(1.0);
      ADD_FAILURE() << "no error";
    } catch (const CalcError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(prefix, 0), 0U) << message;
      EXPECT_GT(message.size(), prefix.size());  // the loader's own reason follows
    }
  }
  EXPECT_FALSE(library.IsLoaded());
}

TEST(CalcLibraryTest, FilesThatAreNotLibrariesGiveAnErrorNamingTheFile) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"text", "not a library\r\n"},
      {"truncated ELF header", std::string("\x7f"
                                           "ELF\x02\x01\x01",
                                           7)},
      {"ELF header then zeros", std::string("\x7f"
                                            "ELF\x02\x01\x01") +
                                    std::string(200, '\0')},
  };
  test::TempRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = root.Write(std::string(c.what) + ".so", c.bytes);
    CalcLibrary library(file);
    const std::string message = ErrorOf(library, "MYFUNC_ATAN");
    EXPECT_EQ(message.rfind("Cannot load the calculation library " + file.string() + ": ", 0), 0U) << message;
    EXPECT_FALSE(library.IsLoaded());
  }
}

// A library without the handler entry cannot take the host's handler: it is not used.
TEST(CalcLibraryTest, LibraryWithoutTheHandlerEntryIsRejectedWhenAHandlerIsSet) {
  // The C library of the process is a real shared library without that entry.
  int (*const c_abs)(int) = &::abs;
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(c_abs), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  const std::filesystem::path file = info.dli_fname;

  CalcLibrary plain(file);
  EXPECT_NO_THROW(plain.Entry<int(int)>("abs"));  // any library's entries resolve by name

  CalcLibrary with_handler(file);
  with_handler.SetMessageHandler([](const char*, const char*, void*) {}, nullptr);
  EXPECT_EQ(ErrorOf(with_handler, "abs"),
            "The calculation library " + file.string() + " has no entry quorvcalc_set_message_handler");
  EXPECT_FALSE(with_handler.IsLoaded());
}

}  // namespace
}  // namespace quorv::calc
