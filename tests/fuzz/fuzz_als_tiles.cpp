// A laser tile of the 2006 and 2007 campaigns, also read as a 2004 tile. Input: the bytes of
// e:\l2007\064_067.bin. Invariants: no read passes the file's end; every reading (whole,
// pulse by pulse, by count, by pulse number) gives the records the file holds up to its count,
// each record written back byte for byte; a tile whose count is negative or whose file is
// shorter than its count needs is damaged, and the export names it; the export writes a line for
// an echo only where the echo has a finite position and a positive range, inside the model.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/paths.h"
#include "fuzz_support.h"
#include "heightmodels/raster_model.h"
#include "laser/als_records.h"
#include "laser/als_tiles.h"
#include "laser/ascii_export.h"
#include "laser/echo_overlays.h"

namespace {

using namespace quorv;

// The records the file holds up to its count, and whether it is damaged.
struct Expected {
  std::int64_t records = 0;
  bool damaged = false;
};

Expected ExpectedOf(std::size_t size, const std::uint8_t* data, std::size_t record_bytes) {
  if (size < laser::kAlsTileCountBytes) return {0, true};
  const std::int32_t count = laser::DecodeTileCount(std::span<const std::uint8_t, 4>(data, 4));
  if (count < 0) return {0, true};
  const auto held = static_cast<std::int64_t>((size - laser::kAlsTileCountBytes) / record_bytes);
  return {std::min<std::int64_t>(held, count), held < count};
}

const heightmodels::RasterHeightModels& Dem() {
  static const heightmodels::RasterHeightModels models = [] {
    fuzz::WriteProgramFile("c:\\data\\fuzz_dem.raw", std::string(4 * 4 * 4, '\0'));
    fuzz::WriteProgramFile("c:\\data\\fuzz_dem.hdr",
                           "4\r\n4\r\n2516405\r\n6856710\r\n10\r\n-9999\r\nc:\\data\\fuzz_dem.raw\r\n");
    heightmodels::RasterHeightModels m;
    heightmodels::InstallRasterDem(
        m, heightmodels::ReadRasterModel(common::MapPath("c:\\data\\fuzz_dem.hdr"), 100.0f));
    return m;
  }();
  return models;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool made = [] {
    fuzz::WriteProgramFile("c:\\data\\als2007_path.hdr", "\"e:\\l2007\\\"\r\n");
    fuzz::WriteProgramFile("c:\\data\\als2006_path.hdr", "\"e:\\l2007\\\"\r\n");
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += std::to_string(k) + ",0,0\r\n";
    fuzz::WriteProgramFile("c:\\data\\JetColorMAP.csv", ramp);
    return true;
  }();
  (void)made;
  const std::filesystem::path file = fuzz::WriteProgramFile(
      "e:\\l2007\\064_067.bin", std::string_view(reinterpret_cast<const char*>(data), size));

  const Expected expected = ExpectedOf(size, data, laser::kAlsPulseRecordBytes);
  const laser::AlsTile tile = laser::LoadAlsTile(file);
  QUORV_FUZZ_CHECK(tile.exists, "a tile that is there exists");
  QUORV_FUZZ_CHECK(static_cast<std::int64_t>(tile.pulses.size()) == expected.records,
                   "a load gives the records the file holds up to its count");
  QUORV_FUZZ_CHECK(tile.damaged == expected.damaged,
                   "a tile is damaged exactly when it does not hold its count");
  const std::string written = laser::EncodeAlsTile(tile.pulses);
  QUORV_FUZZ_CHECK(std::memcmp(written.data() + 4, data + 4, written.size() - 4) == 0,
                   "every record is read field by field and written back byte for byte");

  const laser::AlsTileCount count = laser::ReadAlsTileCount(file);
  QUORV_FUZZ_CHECK(count.pulses == expected.records && count.damaged == expected.damaged,
                   "the count alone says what the load found");
  laser::AlsPulseReader reader(file);
  std::size_t k = 0;
  std::string read;
  while (const std::optional<laser::AlsPulseRecord> pulse = reader.Next()) {
    read += laser::EncodeAlsTile(std::span<const laser::AlsPulseRecord>(&*pulse, 1)).substr(4);
    ++k;
  }
  QUORV_FUZZ_CHECK(read == written.substr(4), "pulse by pulse gives the same pulses");
  QUORV_FUZZ_CHECK(k == tile.pulses.size(), "pulse by pulse reads every pulse");

  const Expected expected_2004 = ExpectedOf(size, data, laser::kAls2004PulseRecordBytes);
  laser::Als2004Tile old(file);
  QUORV_FUZZ_CHECK(old.Count() == expected_2004.records && old.Damaged() == expected_2004.damaged,
                   "a 2004 tile holds the records its file holds up to its count");
  for (const std::int64_t i : {std::int64_t{0}, std::int64_t{1}, old.Count(), old.Count() + 1}) {
    const std::optional<laser::Als2004PulseRecord> pulse = old.ReadAls2004Pulse(i);
    QUORV_FUZZ_CHECK(pulse.has_value() == (i >= 1 && i <= old.Count()), "only pulses 1 .. count are read");
    if (pulse) {
      std::uint8_t again[laser::kAls2004PulseRecordBytes];
      laser::EncodeAls2004Pulse(*pulse, again);
      QUORV_FUZZ_CHECK(std::memcmp(again, data + 4 + 100 * (i - 1), sizeof again) == 0,
                       "2004 pulse i is the record at byte 4 + 100 (i - 1)");
    }
  }

  // The commands that read this tile: the 2007 overlay and the export (both over a flat model).
  photogrammetry::ImageSet images;
  const std::array<overlay::TileRecord, 9> tiles{};
  const common::OrRefusal<laser::EchoOverlay> overlay =
      laser::PlotAlsEchoes(laser::Campaign::k2007, {2516450.0, 6856750.0, 0.0}, Dem(), images, tiles);
  QUORV_FUZZ_CHECK(overlay.has_value() && overlay->damaged_tiles.size() == (expected.damaged ? 1u : 0u),
                   "the overlay names a damaged tile");
  const common::OrRefusal<laser::AsciiExportReport> report = laser::PrintAlsInAscii(Dem(), {});
  QUORV_FUZZ_CHECK(report.has_value() && report->damaged_tiles.size() == (expected.damaged ? 1u : 0u),
                   "the export names a damaged tile");
  std::int64_t lines = 0;
  for (const laser::AlsPulseRecord& pulse : tile.pulses) {
    if (pulse.EchoCount < 1 || pulse.EchoCount > 4) continue;
    for (int m = 1; m <= pulse.EchoCount; ++m) {
      const auto slot = static_cast<std::size_t>(laser::EchoSlot(m));
      const photogrammetry::XyzRecord& echo = pulse.Echoes[slot];
      const double range = pulse.Ranges[slot];
      const bool usable = photogrammetry::Finite(echo) && range > 0.0 && std::isfinite(range);
      const bool inside =
          echo.X >= 2516400.0 && echo.X < 2516440.0 && echo.Y > 6856700.0 && echo.Y <= 6856740.0;
      if (usable && inside) ++lines;
    }
  }
  QUORV_FUZZ_CHECK(report->lines == lines, "a line for each usable echo inside the model");
  return 0;
}
