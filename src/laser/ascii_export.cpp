/*
 * Writes the echoes of a block of 2007 tiles as text lines with their heights above the raster
 * elevation model. PrintAlsInAscii walks the tiles, loads each into one reused AlsTile and hands
 * its pulses to Export, which picks the echo slots, formats the lines into a buffer and passes
 * full blocks to the file writer. Export only refers to the models, the writer and the report, so
 * these must outlive it, and its last Flush must come before the writer is closed. The counts
 * gathered in the report are turned into a message by AsciiExportMessage.
 */
#include "laser/ascii_export.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/dem_test_plot.h"
#include "laser/als_tiles.h"

namespace quorv::laser {
namespace {

// The probe points of the block, 5 m inside each tile's south-west corner.
constexpr double kFirstProbeX = 2516405.0;
// The first probe falls in column floor(64.05) = 64 and row floor(67.05) = 67; 12 columns and 15
// rows then end at 75 and 81. The 5 m keep each probe clear of the tile edges, where a small
// change would name the neighbouring tile.
constexpr double kFirstProbeY = 6856705.0;
constexpr int kProbeColumns = 12;
constexpr int kProbeRows = 15;
// An X below this holds no position (real ones are about 2.5 million).
constexpr double kNoPositionBelow = 10.0;
// Doubles near 2.5 million lie about 5e-10 apart, so this allows for rounding noise only: echoes
// that print the same X with two decimals can still count as different.
constexpr double kSameX = 0.0000001;
// Lines are gathered and written in blocks of about this many bytes.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
constexpr std::string_view kLineEnd = " 1 \r\n";
// Four decimal fields and two whole numbers, each with its blank, then the code with its blank and
// the line end. A new field in Echo has to be added here too, or a line could run past the buffer.
constexpr std::size_t kLongestLine =
    4 * (common::kMaxFixedChars + 1) + 2 * (common::kMaxWholeChars + 1) + 2 + kLineEnd.size();

// The lines of a pulse of each echo count: the slot and the echo code of each line, first echo
// first.
struct EchoLine {
  std::size_t slot;
  char code;
};
// Slots run down from 3, as EchoSlot gives them. The last of several echoes has code 3 whatever
// their number, so the second of two is 3 while the second of three is 2.
constexpr std::array<EchoLine, 1> kOneEcho{{{3, '0'}}};
constexpr std::array<EchoLine, 2> kTwoEchoes{{{3, '1'}, {2, '3'}}};
constexpr std::array<EchoLine, 3> kThreeEchoes{{{3, '1'}, {2, '2'}, {1, '3'}}};
constexpr std::array<EchoLine, 4> kFourEchoes{{{3, '1'}, {2, '2'}, {1, '2'}, {0, '3'}}};

std::span<const EchoLine> LinesOf(std::uint8_t echo_count) {
  switch (echo_count) {
    case 1:
      return kOneEcho;
    case 2:
      return kTwoEchoes;
    case 3:
      return kThreeEchoes;
    case 4:
      return kFourEchoes;
    // An empty span makes the loop in Pulse do nothing, which is how pulses with other echo counts
    // are passed over.
    default:
      return {};
  }
}

// The slots whose X is checked for a position after their line, and the pairs checked for the
// same X after the last line, per echo count.
bool ChecksPosition(std::uint8_t echo_count, std::size_t line) {
  // With two or three echoes the last echo's slot is not checked, so empty_slots does not cover
  // it.
  switch (echo_count) {
    case 1:
    case 2:
      return line == 0;
    case 3:
      return line <= 1;
    case 4:
      return true;
    default:
      return false;
  }
}

constexpr std::array<std::pair<std::size_t, std::size_t>, 1> kTwoEchoPairs{{{3, 2}}};
constexpr std::array<std::pair<std::size_t, std::size_t>, 6> kFourEchoPairs{
    {{3, 2}, {3, 1}, {3, 0}, {2, 1}, {2, 0}, {1, 0}}};

// A pulse of four echoes is compared in all six pairs, so four equal X values add 6 to
// same_x_pairs. Pulses of one or three echoes are not compared.
std::span<const std::pair<std::size_t, std::size_t>> PairsOf(std::uint8_t echo_count) {
  if (echo_count == 2) return kTwoEchoPairs;
  if (echo_count == 4) return kFourEchoPairs;
  return {};
}

class Export {
 public:
  Export(const heightmodels::RasterHeightModels& models, common::TextFileWriter& writer,
         AsciiExportReport& report)
      : models_(models), writer_(writer), report_(report) {
    // Sized once and never grown. Echo flushes as soon as used_ reaches kWriteBlock, so each line
    // starts below that mark and has kLongestLine bytes to spare.
    text_.resize(kWriteBlock + kLongestLine);
  }

  // Writes the lines not yet written.
  void Flush() {
    writer_.WriteLines(std::string_view(text_.data(), used_));
    used_ = 0;
  }

  void Pulse(const AlsPulseRecord& pulse) {
    const std::span<const EchoLine> lines = LinesOf(pulse.EchoCount);
    for (std::size_t line = 0; line < lines.size(); ++line) {
      const std::size_t slot = lines[line].slot;
      Echo(pulse, slot, lines[line].code);
      // Checked whether or not Echo wrote a line, so one echo can be counted twice: a slot of
      // zeros has range 0 and adds to unusable as well as to empty_slots.
      if (ChecksPosition(pulse.EchoCount, line) && pulse.Echoes[slot].X < kNoPositionBelow)
        ++report_.empty_slots;
    }
    for (const auto& [a, b] : PairsOf(pulse.EchoCount)) {
      if (std::abs(pulse.Echoes[a].X - pulse.Echoes[b].X) < kSameX) ++report_.same_x_pairs;
    }
  }

 private:
  void Echo(const AlsPulseRecord& pulse, std::size_t slot, char code) {
    const photogrammetry::XyzRecord& echo = pulse.Echoes[slot];
    const double range = pulse.Ranges[slot];
    // Tested before the model is asked, so the height lookup never gets a coordinate that is NaN
    // or infinite.
    if (!photogrammetry::Finite(echo) || !std::isfinite(range) || !(range > 0.0)) {
      ++report_.unusable;
      return;
    }
    const std::optional<double> ground = heightmodels::RasterDemHeight(models_, echo.X, echo.Y);
    // The 0.0 is only a filler for an echo without ground height; the next test returns before it
    // could be written.
    const double h = ground ? echo.Z - *ground : 0.0;
    if (!ground || !std::isfinite(h)) {
      ++report_.outside_model;
      return;
    }
    // Written straight into the buffer. An only echo at 2516405.5, 6856705.25, 152.4 over ground
    // at 140.1, with intensity 45 and AuxInteger 7, gives "2516405.50 6856705.25 152.40 12.30 045
    // 0 7 1 ".
    char* out = text_.data() + used_;
    out = common::WriteFixed(out, echo.X, 2);
    *out++ = ' ';
    out = common::WriteFixed(out, echo.Y, 2);
    *out++ = ' ';
    out = common::WriteFixed(out, echo.Z, 2);
    *out++ = ' ';
    out = common::WriteFixed(out, h, 2);
    *out++ = ' ';
    out = common::WriteWhole(out, pulse.Intensities[slot], 3);
    *out++ = ' ';
    *out++ = code;
    *out++ = ' ';
    out = common::WriteWhole(out, pulse.AuxInteger, 1);
    std::memcpy(out, kLineEnd.data(), kLineEnd.size());
    // used_ moves on only once the line is complete, so Flush never sees part of a line.
    used_ = static_cast<std::size_t>(out + kLineEnd.size() - text_.data());
    ++report_.lines;
    if (used_ >= kWriteBlock) Flush();
  }

  const heightmodels::RasterHeightModels& models_;
  common::TextFileWriter& writer_;
  AsciiExportReport& report_;
  std::string text_;  // lines waiting to be written: the first used_ bytes
  std::size_t used_ = 0;
};

std::string Counted(std::int64_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what);
}

}  // namespace

common::OrRefusal<AsciiExportReport> PrintAlsInAscii(const heightmodels::RasterHeightModels& height_models,
                                                     const common::Progress& progress) {
  if (!height_models.RasterDemLoaded) return common::Refusal{std::string(heightmodels::kReadRasterDemFirst)};
  // This may throw, so it stands before the writer is made: an unreadable path header leaves an
  // earlier export untouched.
  const std::string prefix = GetAlsTileDirectory(Campaign::k2007);
  AsciiExportReport report;
  const std::filesystem::path file = common::MapPath(kAlsAsciiExportFile);
  if (common::WriteResult refused = common::MakeFolderOf(file, kAlsAsciiExportFile)) {
    report.write_problem = std::move(refused->reason);
    return report;
  }
  common::TextFileWriter writer(file, common::TextFileWriter::Mode::Truncate);
  Export pulses(height_models, writer, report);
  AlsTile tile;  // one tile at a time, its memory used again
  // The writer's state is looked at between tiles, so after a failed write the current tile is
  // still worked through before both loops end.
  for (int i = 0; i < kProbeColumns && writer.ok(); ++i) {
    for (int j = 0; j < kProbeRows && writer.ok(); ++j) {
      const std::string path = AlsTileProgramPath(
          prefix, AlsTileName(kFirstProbeX + 100.0 * i, kFirstProbeY + 100.0 * j, kAlsOriginX, kAlsOriginY));
      const std::filesystem::path tile_file = AlsTileFile(path);
      if (!TileFileExists(tile_file)) continue;
      progress.Status(path);
      progress.LetEventsThrough();
      LoadAlsTile(tile_file, tile);
      ++report.tiles_read;
      // The tile's readable pulses are exported all the same; the path is only noted for the
      // message.
      if (tile.damaged) report.damaged_tiles.push_back(path);
      for (const AlsPulseRecord& pulse : tile.pulses) pulses.Pulse(pulse);
    }
  }
  // Writes the lines still in the buffer, which are fewer than a full block and would otherwise be
  // lost.
  pulses.Flush();
  if (!writer.Close()) report.write_problem = "Cannot write " + std::string(kAlsAsciiExportFile) + " whole.";
  return report;
}

std::string AsciiExportMessage(const AsciiExportReport& report) {
  std::vector<std::string> checks;
  if (report.empty_slots > 0)
    checks.push_back(Counted(report.empty_slots, "echo slot(s) without a position (X below 10)"));
  if (report.same_x_pairs > 0)
    checks.push_back(Counted(report.same_x_pairs, "pair(s) of echoes of one pulse at the same X"));
  if (report.outside_model > 0) {
    checks.push_back(Counted(report.outside_model, "echo(es) outside the elevation model, not written"));
  }
  if (report.unusable > 0) {
    checks.push_back(Counted(report.unusable, "echo(es) without a usable position or range, not written"));
  }
  std::string text;
  // Joins the parts with line breaks and skips empty ones, so no blank line appears when a part
  // has nothing to tell.
  const auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += "\n";
    text += part;
  };
  if (!checks.empty()) {
    std::string line = "The laser export found";
    // The findings share one sentence, as in "The laser export found 3 echo slot(s) without a
    // position (X below 10); 2 pair(s) of echoes of one pulse at the same X."
    for (std::size_t k = 0; k < checks.size(); ++k) line += (k == 0 ? " " : "; ") + checks[k];
    add(line + ".");
  }
  add(DamagedTilesMessage(report.damaged_tiles));
  add(report.write_problem);
  return text;
}

}  // namespace quorv::laser
