#pragma once

#include <filesystem>
#include <string>

namespace quorv::test {

// A fresh folder under the system temp directory, removed again at the end of the test.
// It also points QUORVELT_ROOT at itself for its lifetime, so the program's fixed drive
// paths land inside it.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& Path() const { return root_; }
  // Writes a file below the root (folders created) with exactly the given bytes.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
  static std::string Read(const std::filesystem::path& file);

 private:
  std::filesystem::path root_;
  std::string old_root_;
  bool had_old_root_ = false;
};

}  // namespace quorv::test
