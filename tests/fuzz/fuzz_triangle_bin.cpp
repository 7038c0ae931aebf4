// A triangle bin file of the TIN DEM and the binned lookup that reads it. Input: one byte whose
// lowest bit writes the file's name in upper case, then the bytes of c:\data\Tris\000000.bin,
// the bin of the first 100 m square of a fixed TIN whose triangles overlap. Invariants: the bin
// holds no more entries than its count and its length allow, each the 32-bit value at its place;
// the load reads the file as the parser does; the binned lookup answers from the first enclosing
// triangle the bin names, else from the first in storage order.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "heightmodels/tin_lookup.h"
#include "heightmodels/tin_model.h"

namespace {

using namespace quorv;
using heightmodels::TinHeightModels;
using heightmodels::TinTriangleRecord;
using heightmodels::XyRecord;

// Five nodes in the square [0, 100) x [0, 100) and five triangles that overlap each other, so
// that the order the triangles are tried in decides the height.
constexpr std::string_view kNodes = "1,1,10\r\n90,1,20\r\n1,90,30\r\n90,90,40\r\n50,50,50\r\n";
constexpr std::string_view kTriangles = "0,1,2\r\n1,3,2\r\n0,1,3\r\n0,4,3\r\n0,1,4\r\n";
constexpr XyRecord kQueries[] = {{10, 10}, {50, 30}, {70, 60}, {30, 70},
                                 {89, 89}, {50, 50}, {95, 50}, {1.5, 1.2}};

std::int32_t EntryAt(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + k])) << (8 * k);
  }
  return static_cast<std::int32_t>(value);
}

const TinTriangleRecord* FirstEnclosing(const TinHeightModels& models, const std::vector<std::int32_t>& bin,
                                        const XyRecord& p) {
  const auto encloses = [&](const TinTriangleRecord& t) {
    return t.HasPlane && heightmodels::InsidePolygon(t.Corners, 3, p) == 1;
  };
  for (const std::int32_t t : bin) {
    if (t >= 0 && t < models.TinDemTriangleCount() &&
        encloses(models.TinDemTriangles[static_cast<std::size_t>(t)])) {
      return &models.TinDemTriangles[static_cast<std::size_t>(t)];
    }
  }
  for (const TinTriangleRecord& t : models.TinDemTriangles) {
    if (encloses(t)) return &t;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  if (size < 1) return 0;
  const bool upper_case = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<std::int32_t> entries = heightmodels::ParseTriangleBin(bytes);
  const std::size_t held = bytes.size() < 4 ? 0 : (bytes.size() - 4) / 4;
  const std::int32_t count = bytes.size() < 4 ? 0 : EntryAt(bytes, 0);
  QUORV_FUZZ_CHECK(
      entries.size() <= held &&
          (count <= 0 ? entries.empty()
                      : entries.size() == std::min<std::size_t>(held, static_cast<std::size_t>(count))),
      "a bin holds as many entries as its count and its length allow");
  for (std::size_t k = 0; k < entries.size(); ++k) {
    QUORV_FUZZ_CHECK(entries[k] == EntryAt(bytes, 4 * (k + 1)), "every entry is the value at its place");
  }

  const std::filesystem::path folder = fuzz::Root() / "c/Data/Tris";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  fuzz::WriteProgramFile(upper_case ? "c:\\data\\Tris\\000000.BIN" : "c:\\data\\Tris\\000000.bin", bytes);
  const std::filesystem::path nodes = fuzz::WriteProgramFile("c:\\data\\Scene\\bins.nod", kNodes);
  const std::filesystem::path triangles = fuzz::WriteProgramFile("c:\\data\\Scene\\bins.tri", kTriangles);
  TinHeightModels models;
  heightmodels::LoadTinDem(models, nodes, triangles, folder);
  QUORV_FUZZ_CHECK(models.TinDemMinX == 0.0 && models.TinDemMinY == 0.0,
                   "the fixed TIN's extent starts at 0");
  const auto bin = models.TinDemBins.find("000000.bin");
  QUORV_FUZZ_CHECK(bin != models.TinDemBins.end() && bin->second == entries,
                   "the load reads the bin as parsed");

  for (const XyRecord& p : kQueries) {
    const TinTriangleRecord* expected = FirstEnclosing(models, entries, p);
    const double z = heightmodels::GetTinDemZBinned(models, p.X, p.Y, 0);
    QUORV_FUZZ_CHECK(expected == nullptr ? z == -99.0 : z == expected->HeightAt(p.X, p.Y),
                     "the binned lookup answers from the bin's first enclosing triangle, else storage order");
  }
  return 0;
}
