// A laser campaign's path header. Input: the bytes of c:\data\als2006_path.hdr. Invariants: the
// folder prefix is the header's first item or the read fails with an error naming the file; the
// prefix holds no control character; a tile path made from it either maps below the data root
// (or is a native path) or fails with an error, and looking for the tile never makes a file.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/paths.h"
#include "fuzz_support.h"
#include "laser/als_tiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::WriteProgramFile("c:\\data\\als2006_path.hdr",
                         std::string_view(reinterpret_cast<const char*>(data), size));
  std::string prefix;
  try {
    prefix = laser::GetAlsTileDirectory(laser::Campaign::k2006);
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(std::string(error.what()).find("als2006_path.hdr") != std::string::npos,
                     "a header that gives no folder is named");
    return 0;
  }
  QUORV_FUZZ_CHECK(std::none_of(prefix.begin(), prefix.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
                   "a folder prefix holds no control character");
  const std::string path = laser::AlsTileProgramPath(prefix, "064_067");
  QUORV_FUZZ_CHECK(path.size() >= prefix.size() && path.compare(0, prefix.size(), prefix) == 0,
                   "the prefix is used as it stands");
  std::filesystem::path file;
  try {
    file = laser::AlsTileFile(path);
  } catch (const common::InputError&) {
    return 0;
  }
  QUORV_FUZZ_CHECK(path.front() == '/' || fuzz::InsideRoot(file), "a program path maps below the data root");
  if (path.front() == '/') return 0;  // a native folder: nothing of this run's to look at
  const bool existed = std::filesystem::exists(file);
  laser::ReadAlsTileCount(file);
  laser::LoadAlsTile(file);
  QUORV_FUZZ_CHECK(std::filesystem::exists(file) == existed, "looking for a tile makes no file");
  return 0;
}
