/*
 * Checks how program paths with drive letters and backslashes become real paths below a data root
 * taken from the environment. The environment is changed through a scoped object that puts it back
 * afterwards. The mapping tests share a fixture with a temporary root: they create the files whose
 * spelling matters, then compare the mapped path with one built from that root. The order counts,
 * because the result depends on what exists on disk at the moment of the call.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/errors.h"
#include "support/temp_root.h"

namespace quorv::common {
namespace {

namespace fs = std::filesystem;

// Sets or removes an environment variable for its lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, because setenv may overwrite or free the text
    // getenv points to. A variable that was not set leaves old_ without a value, which differs
    // from one set to an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  // A copy would restore the variable a second time, possibly over a later change.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

TEST(DataRootTest, EnvironmentChoosesTheRoot) {
  {
    ScopedEnv root("QUORVELT_ROOT", "/srv/quorv");
    EXPECT_EQ(DataRoot(), fs::path("/srv/quorv"));
  }
  {
    // An empty QUORVELT_ROOT counts as not set, so the root falls back to the folder "quorvelt"
    // below HOME.
    ScopedEnv root("QUORVELT_ROOT", "");
    ScopedEnv home("HOME", "/home/tester");
    EXPECT_EQ(DataRoot(), fs::path("/home/tester/quorvelt"));
  }
  {
    ScopedEnv root("QUORVELT_ROOT", nullptr);
    ScopedEnv home("HOME", "/home/tester");
    EXPECT_EQ(DataRoot(), fs::path("/home/tester/quorvelt"));
  }
}

class MapPathTest : public ::testing::Test {
 protected:
  fs::path Root() const { return root_.Path(); }
  test::TempRoot root_;
};

// No file is created here, so names keep their spelling and just the drive letter becomes lower
// case. A relative path starts in c/data: "..\text2.txt" goes up from there to c and gives
// c/text2.txt.
TEST_F(MapPathTest, ProgramPathsLandBelowTheRoot) {
  struct Case {
    const char* program_path;
    const char* below_root;
  };
  const Case cases[] = {
      {"c:\\data\\x.txt", "c/data/x.txt"},
      {"C:\\Data\\PILKKUTESTI.TXT", "c/Data/PILKKUTESTI.TXT"},  // nothing exists: kept as written
      {"e:\\MA2_2002_Widths.txt", "e/MA2_2002_Widths.txt"},
      {"c:/data/x.txt", "c/data/x.txt"},
      {"D:\\data\\laser\\", "d/data/laser"},
      {"f:\\temp\\AVI\\0007.bmp", "f/temp/AVI/0007.bmp"},
      {"c:\\data\\Sarvelun\\Pistedata\\PointData.txt", "c/data/Sarvelun/Pistedata/PointData.txt"},
      {"c:\\data\\x.txt      ", "c/data/x.txt"},  // a fixed-length field's padding
      {"c:\\data\\\\x.txt", "c/data/x.txt"},
      {"c:\\data\\.\\x.txt", "c/data/x.txt"},
      {"c:\\data\\sub\\..\\x.txt", "c/data/x.txt"},
      {"c:\\temp\\maa.nod", "c/temp/maa.nod"},
      {"\\temp\\maa.nod", "c/temp/maa.nod"},  // no drive: drive c
      {"x.txt", "c/data/x.txt"},              // relative: the data folder
      {"sub\\x.txt", "c/data/sub/x.txt"},
      {"..\\text2.txt", "c/text2.txt"},
      {"c:", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program_path);
    // fs::path compares element by element, and a trailing separator counts as an empty last
    // element, so the row ending in "laser\" passes only if that separator is dropped.
    EXPECT_EQ(MapPath(c.program_path), Root() / c.below_root);
  }
}

// A leading forward slash marks a native path, while a leading backslash means drive c. Trailing
// blanks are cut but inner ones stay, and a blank path gives an empty path, not the data folder.
TEST_F(MapPathTest, NativePathsPassThrough) {
  EXPECT_EQ(MapPath("/home/user/images/a b.hdr"), fs::path("/home/user/images/a b.hdr"));
  EXPECT_EQ(MapPath("/home/user/x.txt   "), fs::path("/home/user/x.txt"));
  EXPECT_EQ(MapPath(""), fs::path());
  EXPECT_EQ(MapPath("   "), fs::path());
}

TEST_F(MapPathTest, ExistingComponentsMatchWithoutRegardToCase) {
  root_.Write("c/data/pilkkutesti.txt", "x");
  root_.Write("c/data/ImaFiles/a.hdr", "x");
  root_.Write("c/data/Sarvelun/readme.txt", "x");
  struct Case {
    const char* program_path;
    const char* below_root;
  };
  const Case cases[] = {
      {"C:\\Data\\PILKKUTESTI.TXT", "c/data/pilkkutesti.txt"},
      {"c:\\data\\pilkkutesti.txt", "c/data/pilkkutesti.txt"},
      {"c:\\data\\Imafiles\\A.HDR", "c/data/ImaFiles/a.hdr"},  // one folder, however written
      {"c:\\data\\ImaFiles\\new.hdr", "c/data/ImaFiles/new.hdr"},
      // The first missing component and everything after it stay as written.
      {"C:\\DATA\\SARVELUN\\Pistedata\\PointData.txt", "c/data/Sarvelun/Pistedata/PointData.txt"},
      {"C:\\DATA\\New\\IMAFILES\\x.txt", "c/data/New/IMAFILES/x.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program_path);
    EXPECT_EQ(MapPath(c.program_path), Root() / c.below_root);
  }
}

TEST_F(MapPathTest, ExactNamePreferredWhenSeveralMatch) {
  // Two names differing only in case need a case-sensitive file system; elsewhere the second write
  // would replace the first.
  root_.Write("c/data/Trees.txt", "upper");
  root_.Write("c/data/trees.txt", "lower");
  EXPECT_EQ(MapPath("c:\\data\\Trees.txt"), Root() / "c/data/Trees.txt");
  EXPECT_EQ(MapPath("c:\\data\\trees.txt"), Root() / "c/data/trees.txt");
  // Neither name matches exactly; 'T' (0x54) sorts before 't' (0x74), so the choice does not
  // depend on directory order.
  EXPECT_EQ(MapPath("c:\\data\\TREES.txt"), Root() / "c/data/Trees.txt");  // first in name order
}

TEST_F(MapPathTest, DriveFolderExistingInUpperCaseIsFound) {
  root_.Write("E/lk/InitApprx.txt", "x");
  EXPECT_EQ(MapPath("e:\\lk\\initapprx.txt"), Root() / "E/lk/InitApprx.txt");
}

TEST_F(MapPathTest, DriveFolderIsTheFolderOfTheDriveLetter) {
  EXPECT_EQ(DriveFolder("e:\\MA2_2002_Widths.txt"), std::optional<fs::path>(Root() / "e"));
  EXPECT_EQ(DriveFolder("Q:\\deep\\er\\x.txt"), std::optional<fs::path>(Root() / "q"));
  // Once "E" exists, the same drive letter gives "E" instead of "e": the folder is looked up anew,
  // not remembered. A missing folder, as for Q above, still gives a value.
  root_.Write("E/lk/InitApprx.txt", "x");
  EXPECT_EQ(DriveFolder("e:\\x.txt"), std::optional<fs::path>(Root() / "E"));
  for (const char* path : {"\\data\\x.txt", "x.txt", "/tmp/x.txt", "", "e"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DriveFolder(path).has_value());
  }
}

// A tool writing for another root maps below that root, by the same rules; the program's own
// root is not looked at.
TEST_F(MapPathTest, AnotherRootIsMappedTheSameWay) {
  // The blank, brackets and star must be taken as plain characters of a folder name, not as a
  // pattern.
  const fs::path other = Root() / "odd [root] *";
  root_.Write("odd [root] */c/Data/Trees.TXT", "x");
  EXPECT_EQ(MapPath("c:\\data\\trees.txt", other), other / "c/Data/Trees.TXT");
  EXPECT_EQ(MapPath("C:\\DATA\\new\\x.txt", other), other / "c/Data/new/x.txt");
  EXPECT_EQ(MapPath("c:\\data\\trees.txt"), Root() / "c/data/trees.txt");
  EXPECT_EQ(MapPath("/native/a.txt", other), fs::path("/native/a.txt"));
  EXPECT_THROW(MapPath("c:\\..\\x", other), InputError);
}

TEST_F(MapPathTest, DialogsStartInTheSampleSceneWhenItIsThere) {
  EXPECT_EQ(DialogStartFolder(), root_.Path() / "c" / "data");
  std::filesystem::create_directories(root_.Path() / "c" / "Data" / "Scene");
  EXPECT_EQ(DialogStartFolder(), root_.Path() / "c" / "Data" / "Scene");
}

// The limit is the drive folder, not just the root: "c:\..\x.txt" would end directly below the
// root and is still refused.
TEST_F(MapPathTest, PathsLeavingTheRootAreRefused) {
  const char* paths[] = {"c:\\..\\x.txt", "c:\\data\\..\\..\\x.txt", "..\\..\\x.txt", "\\..\\etc\\passwd",
                         "d:/../../../etc/passwd"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    try {
      MapPath(path);
      ADD_FAILURE() << "not refused";
    } catch (const InputError& e) {
      EXPECT_EQ(e.file(), path);
      EXPECT_NE(std::string(e.what()).find("path leaves the data root"), std::string::npos);
    }
  }
}

// A control character inside a path is refused outright: "..\0." must not pass as a name.
TEST_F(MapPathTest, PathsHoldingControlCharactersAreRefused) {
  // The length 18 is given because the text holds a NUL; made from the bare literal, the string
  // would stop after "c:\data\..".
  const std::string paths[] = {std::string("c:\\data\\..\0.\\x.txt", 18), "c:\\data\\a\tb.txt",
                               "c:\\data\\a\rb.txt", "e:\\\x7f"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    try {
      MapPath(path);
      ADD_FAILURE() << "not refused";
    } catch (const InputError& e) {
      std::string shown = path;
      // The error shows '?' for each control character. The cast keeps bytes from 0x80 up,
      // negative where char is signed, from counting as below 0x20.
      for (char& c : shown) c = static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
      EXPECT_EQ(e.file(), shown);
      EXPECT_NE(std::string(e.what()).find("control character"), std::string::npos) << e.what();
    }
  }
  // Eight characters and two NULs: at the end of a path NULs are trimmed, so only those inside it
  // are refused.
  EXPECT_EQ(MapPath(std::string("c:\\x.txt\0\0", 10)), root_.Path() / "c" / "x.txt");  // NUL padding
}

TEST_F(MapPathTest, TryMapPathHasNoValueWhereThereIsNoFile) {
  struct Case {
    const char* program_path;
    std::optional<const char*> below_root;
  };
  const Case cases[] = {
      {"c:\\data\\x.txt", "c/data/x.txt"},
      {"x.txt   ", "c/data/x.txt"},
      {"", std::nullopt},
      {"     ", std::nullopt},  // a blank fixed-length field
      {"c:\\..\\x.txt", std::nullopt},
      {"d:/../../../etc/passwd", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.program_path);
    // Both MapPath's empty path for blank input and its InputError become no value here. The file
    // itself need not exist, as x.txt shows.
    const std::optional<fs::path> mapped = TryMapPath(test.program_path);
    // An ASSERT, so a mismatch ends the test before *test.below_root is read without a value.
    ASSERT_EQ(mapped.has_value(), test.below_root.has_value());
    if (mapped) {
      EXPECT_EQ(*mapped, Root() / *test.below_root);
    }
  }
}

TEST_F(MapPathTest, EnsureFolderThenMapFindsIt) {
  // Nothing exists yet, so "G6" and "ImaFiles" stay as written. EnsureFolder creates the missing
  // parents too, and the later lookup follows the spelling on disk.
  const fs::path folder = MapPath("c:\\data\\G6\\ImaFiles");
  EXPECT_TRUE(EnsureFolder(folder));
  EXPECT_TRUE(fs::is_directory(Root() / "c/data/G6/ImaFiles"));
  EXPECT_TRUE(EnsureFolder(folder));  // already there
  EXPECT_EQ(MapPath("C:\\DATA\\g6\\imafiles\\p.hdr"), Root() / "c/data/G6/ImaFiles/p.hdr");
}

TEST_F(MapPathTest, EnsureFolderReportsAFileInTheWay) {
  root_.Write("c/data", "a file where the folder should be");
  EXPECT_FALSE(EnsureFolder(Root() / "c/data"));
  // A file cannot serve as a parent folder; this failure also comes back as false, not as an
  // exception.
  EXPECT_FALSE(EnsureFolder(Root() / "c/data/sub"));
}

}  // namespace
}  // namespace quorv::common
