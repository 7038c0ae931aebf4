// The laser strip the calculation library cuts into tiles. Input: the strip's bytes.
// Invariants: a strip is refused whole or every pulse it counts lands, converted, in the tile
// of its first echo; the cut, run on the strip's file, writes exactly those pulses behind each
// tile's count, and a refused strip touches no tile.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "fuzz_support.h"
#include "kernels/message.h"
#include "kernels/strip_tiling.h"

namespace {

using namespace quorv;

// Strips cut into more tiles than this are split but not written (each tile is a file).
constexpr std::size_t kMaxWrittenTiles = 32;

void CountMessage(const char*, const char*, void* user) { ++*static_cast<int*>(user); }

std::int32_t CountOf(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& root = fuzz::Root();
  const std::span<const std::uint8_t> strip(data, size);
  const numlib::StripTiles split = numlib::SplitStrip(strip, "c:\\data\\Scene\\strip.bin");
  if (!split.problem.empty()) {
    QUORV_FUZZ_CHECK(split.tiles.empty(), "a refused strip gives no tile");
  } else {
    std::size_t pulses = 0;
    for (const auto& [key, bytes] : split.tiles) {
      QUORV_FUZZ_CHECK(!bytes.empty() && bytes.size() % numlib::kPulseBytes == 0, "tiles hold whole pulses");
      for (std::size_t at = 0; at < bytes.size(); at += numlib::kPulseBytes) {
        const auto pulse = std::span<const std::uint8_t>(bytes).subspan(at).first<numlib::kPulseBytes>();
        QUORV_FUZZ_CHECK(numlib::TileOf(pulse) == key, "a pulse lies in the tile of its first echo");
      }
      pulses += bytes.size() / numlib::kPulseBytes;
    }
    QUORV_FUZZ_CHECK(size >= 8 && pulses == static_cast<std::size_t>(CountOf(strip, 4)),
                     "every counted pulse lands");
  }
  if (split.tiles.size() > kMaxWrittenTiles) return 0;

  // The whole cut, into a tile folder emptied for every input.
  const std::filesystem::path tiles = root / "f" / "als2006" / "bin";
  std::error_code ec;
  std::filesystem::remove_all(tiles, ec);
  std::filesystem::create_directories(tiles, ec);
  fuzz::WriteProgramFile("c:\\data\\Scene\\strip.bin",
                         std::string_view(reinterpret_cast<const char*>(data), size));
  int messages = 0;
  numlib::SetMessageHandler(&CountMessage, &messages);
  const std::int32_t status = numlib::DivideStrip("c:\\data\\scene\\STRIP.bin");
  numlib::SetMessageHandler(nullptr, nullptr);
  QUORV_FUZZ_CHECK((status == 1) == split.problem.empty(), "the cut takes exactly the sound strips");
  QUORV_FUZZ_CHECK((status == 1) == (messages == 0), "a refusal is told, a cut is not");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tiles)) {
    (void)entry;
    ++files;
  }
  QUORV_FUZZ_CHECK(files == (status == 1 ? split.tiles.size() : 0),
                   "one file per tile, none after a refusal");
  if (status != 1) return 0;
  for (const auto& [key, bytes] : split.tiles) {
    const std::string name = numlib::TileFileName(key);
    const std::string file = fuzz::ReadFile(tiles / name.substr(name.rfind('\\') + 1));
    const std::span<const std::uint8_t> written(reinterpret_cast<const std::uint8_t*>(file.data()),
                                                file.size());
    QUORV_FUZZ_CHECK(
        written.size() == 4 + bytes.size() &&
            CountOf(written, 0) == static_cast<std::int32_t>(bytes.size() / numlib::kPulseBytes) &&
            std::memcmp(written.data() + 4, bytes.data(), bytes.size()) == 0,
        "a tile holds its count and its pulses");
  }
  return 0;
}
