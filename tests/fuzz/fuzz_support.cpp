/*
 * Sets up a temporary data root on disk and reads and writes files below it for the fuzz targets.
 * Root() builds the tree on its first call, and the write helpers reach it through
 * common::MapPath, so a first write triggers the set-up too. Files stay between inputs of one
 * process; a target has to write its file again before each read that depends on it.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::fuzz {
namespace {

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  // Truncating drops what an earlier input left under the same name, and the stream closes on
  // return, before a caller reads the file.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path MakeRoot() {
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorv_fuzz_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  // Resolves symbolic links, giving InsideRoot one spelling of the root to compare with.
  const std::filesystem::path root = std::filesystem::canonical(pattern);
  ::setenv("QUORVELT_ROOT", root.c_str(), 1);
  for (const char* folder : {"c/Data/Scene", "c/Data/Imafiles", "c/Data/Sarvelun/Pistedata", "c/apu", "e"}) {
    std::filesystem::create_directories(root / folder);
  }
  std::string raster(64 * 48, '\0');
  for (std::size_t i = 0; i < raster.size(); ++i) {
    // The sum wraps modulo 256: column 63 of row 47 gives 315 + 141 = 456, stored as 200.
    auto value = static_cast<unsigned char>((i % 64) * 5 + (i / 64) * 3);
    if (value == 0xbe) value = 0xbd;  // the byte that stands for memory never written (raw_raster)
    raster[i] = static_cast<char>(value);
  }
  WriteFile(root / "c/Data/r.raw", raster);
  // The image the sample scene's point files name, showing the test raster.
  WriteFile(root / "c/Data/Scene/img1101.hdr",
            "1101,64,48,\"c:\\data\\r.raw\",0,32,24,0,0,64,48\r\n0.15,0,0\r\n0,0,0\r\n0,0,0\r\n"
            "10000,0,31.5\r\n0,10000,23.5\r\n0.021,-0.034,0.043\r\n2531630,6861474,450.9\r\n"
            "2.79,0.75\r\n\"test raster\"\r\n0\r\n");
  return root;
}

}  // namespace

const std::filesystem::path& Root() {
  static const std::filesystem::path root = MakeRoot();
  return root;
}

std::filesystem::path WriteProgramFile(std::string_view program_path, std::string_view bytes) {
  const std::filesystem::path file = common::MapPath(program_path, Root());
  WriteFile(file, bytes);
  return file;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string AppendedFile(std::string_view program_path, std::string_view before, std::string_view line) {
  const std::filesystem::path file = WriteProgramFile(program_path, before);
  common::TextFileWriter writer(file, common::TextFileWriter::Mode::Append);
  writer.WriteLine(line);
  QUORV_FUZZ_CHECK(writer.Close(), "a line is appended to a file of the data root");
  return ReadFile(file);
}

bool InsideRoot(const std::filesystem::path& path) {
  const std::filesystem::path normal = path.lexically_normal();
  auto p = normal.begin();
  // Comparing whole components keeps a sibling such as /tmp/ab from passing as inside /tmp/a.
  for (auto r = Root().begin(); r != Root().end(); ++r, ++p) {
    if (p == normal.end() || *p != *r) return false;
  }
  for (; p != normal.end(); ++p) {
    if (*p == "..") return false;
  }
  return true;
}

}  // namespace quorv::fuzz
