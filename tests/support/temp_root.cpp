/*
 * Gives a test its own folder and undoes every trace of it afterwards. The constructor creates the
 * folder and points QUORVELT_ROOT at it. The destructor restores the saved value of the variable,
 * then deletes the folder.
 */
#include "support/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/test_app.h"

namespace quorv::test {

__attribute__((weak)) void BeforeTests(int&, char**) {}

TempRoot::TempRoot() {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        std::filesystem::temp_directory_path() / ("quorv-test-" + std::to_string(gen() % 100000000000ULL));
    // False means the name is already taken; another number is tried, so two runs do not share a
    // folder.
    if (std::filesystem::create_directory(candidate)) {
      root_ = candidate;
      break;
    }
  }
  if (root_.empty()) throw std::runtime_error("cannot create a temporary test folder");
  if (const char* old = std::getenv("QUORVELT_ROOT")) {
    // Copied before setenv, which may invalidate the pointer from getenv.
    old_root_ = old;
    had_old_root_ = true;
  }
  setenv("QUORVELT_ROOT", root_.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (had_old_root_) {
    setenv("QUORVELT_ROOT", old_root_.c_str(), 1);
  } else {
    unsetenv("QUORVELT_ROOT");
  }
  // With an error code a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempRoot::Write(const std::string& relative, const std::string& bytes) const {
  auto file = root_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + file.string());
  return file;
}

std::string TempRoot::Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quorv::test
