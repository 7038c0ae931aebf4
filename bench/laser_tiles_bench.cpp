// Laser tiles of the 2006 and 2007 campaigns.
//  - LoadAlsTile of a tile of 200,000 pulses (41 MB), beside a peer that maps the file and
//    decodes every pulse into the same list (every field). The peer's list must equal the
//    program's. Reports pulses/s and the resident memory a loaded pulse takes.
//  - The ASCII export of the 180 tiles of the 2007 block at 25,000 pulses each (931 MB of tiles),
//    beside a peer doing the same work: it reads each tile in blocks of records (the fields its
//    lines use), looks up each echo's ground in the elevation grid, formats the lines and writes
//    them. The text is also formatted here on its own (coordinates on a quarter-metre grid, so
//    two decimals are exact) and both files must equal it. One fwrite() of that text, nothing
//    formatted, is timed as well, for information. Reports the lines per second and the peak
//    resident memory of the export.
// "SideBySide" rows take ours and the peer in turn (see in_turn.h). Everything is made once in a
// temporary data root and removed at the end.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "in_turn.h"
#include "laser/als_records.h"
#include "laser/als_tiles.h"
#include "laser/ascii_export.h"
#include "pulse_records.h"
#include "resident_memory.h"

namespace {

namespace fs = std::filesystem;
namespace laser = quorv::laser;

constexpr int kTilePulses = 200000;
constexpr int kBlockPulses = 25000;
constexpr double kGround = 120.0;
// The flat elevation model over the block and its edges, as its header states it: 10 m cells,
// column 0 centred at X 2516405, row 0 edged at Y 6856700.
constexpr int kDemColumns = 122;
constexpr int kDemRows = 152;
constexpr double kDemX0 = 2516405.0;
constexpr double kDemY0 = 6856700.0;
constexpr double kDemCell = 10.0;
constexpr float kDemNoData = -9999.0f;

// A deterministic stream of numbers (xorshift64).
class Numbers {
 public:
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // A whole number of quarters in [0, quarters).
  double Quarters(std::uint64_t quarters) { return static_cast<double>(Next() % quarters) * 0.25; }

 private:
  std::uint64_t state_ = 88172645463325252ULL;
};

// A pulse of one to four echoes within the tile whose south-west corner is (x0, y0): every
// value on a quarter-metre grid, ranges above 0, echoes stacked downwards from the first.
laser::AlsPulseRecord Pulse(Numbers& numbers, double x0, double y0) {
  laser::AlsPulseRecord p;
  const std::uint64_t roll = numbers.Next() % 100;
  p.EchoCount = roll < 60 ? 1 : roll < 90 ? 2 : roll < 98 ? 3 : 4;
  const double x = x0 + numbers.Quarters(400);
  const double y = y0 + numbers.Quarters(400);
  double z = kGround + numbers.Quarters(100);
  for (int m = 1; m <= p.EchoCount; ++m) {
    const auto slot = static_cast<std::size_t>(laser::EchoSlot(m));
    p.Echoes[slot] = {x + 0.25 * m, y, z};
    p.Intensities[slot] = static_cast<std::int16_t>(numbers.Next() % 300);
    p.Ranges[slot] = 1500.0 - z;
    z = std::max(kGround, z - numbers.Quarters(40));
  }
  p.SensorXYZ = {x, y, 1600.0};
  p.AuxInteger = static_cast<std::int16_t>(numbers.Next() % 1000);
  p.Gain = static_cast<std::uint8_t>(numbers.Next() % 256);
  return p;
}

bool WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

// The line of the export for one echo, formatted here on its own.
void AppendLine(std::string& text, const laser::AlsPulseRecord& p, std::size_t slot, int code) {
  char line[160];
  const quorv::photogrammetry::XyzRecord& e = p.Echoes[slot];
  const int n = std::snprintf(line, sizeof line, "%.2f %.2f %.2f %.2f %03d %d %d 1 \r\n", e.X, e.Y, e.Z,
                              e.Z - kGround, p.Intensities[slot], code, p.AuxInteger);
  text.append(line, static_cast<std::size_t>(n));
}

struct Data {
  fs::path root;
  fs::path tile_file;      // the 200,000-pulse tile
  std::string block_text;  // the export of the block, formatted here
  std::int64_t block_lines = 0;
  std::vector<fs::path> block_tiles;  // in the order the export reads them
  std::vector<float> dem_cells;
  quorv::heightmodels::RasterHeightModels dem;

  Data() {
    root = fs::temp_directory_path() / ("quorv_laser_tiles_bench_" + std::to_string(::getpid()));
    ::setenv("QUORVELT_ROOT", root.c_str(), 1);
    Numbers numbers;

    std::vector<laser::AlsPulseRecord> pulses;
    pulses.reserve(kTilePulses);
    for (int k = 0; k < kTilePulses; ++k) pulses.push_back(Pulse(numbers, 2516400.0, 6856700.0));
    tile_file = quorv::common::MapPath("d:\\l2006\\064_067.bin");
    if (!WriteBytes(tile_file, laser::EncodeAlsTile(pulses))) std::abort();

    // The block: tiles 064 .. 075 by 067 .. 081, X outer as the export reads them.
    if (!WriteBytes(quorv::common::MapPath("c:\\data\\als2007_path.hdr"), "\"d:\\l2007\\\"\r\n"))
      std::abort();
    pulses.resize(kBlockPulses);
    for (int i = 64; i <= 75; ++i) {
      for (int j = 67; j <= 81; ++j) {
        const double x0 = laser::kAlsOriginX + 100.0 * i;
        const double y0 = laser::kAlsOriginY + 100.0 * j;
        for (laser::AlsPulseRecord& p : pulses) {
          p = Pulse(numbers, x0, y0);
          for (int m = 1; m <= p.EchoCount; ++m) {
            AppendLine(block_text, p, static_cast<std::size_t>(laser::EchoSlot(m)),
                       m == 1             ? (p.EchoCount == 1 ? 0 : 1)
                       : m == p.EchoCount ? 3
                                          : 2);
            ++block_lines;
          }
        }
        char name[32];
        std::snprintf(name, sizeof name, "d:\\l2007\\%03d_%03d.bin", i, j);
        block_tiles.push_back(quorv::common::MapPath(name));
        if (!WriteBytes(block_tiles.back(), laser::EncodeAlsTile(pulses))) std::abort();
      }
    }
    dem_cells.assign(static_cast<std::size_t>(kDemColumns) * kDemRows, static_cast<float>(kGround));
    std::string grid(dem_cells.size() * 4, '\0');
    std::memcpy(grid.data(), dem_cells.data(), grid.size());
    if (!WriteBytes(quorv::common::MapPath("c:\\data\\dem.raw"), grid) ||
        !WriteBytes(quorv::common::MapPath("c:\\data\\dem.hdr"),
                    "122\r\n152\r\n2516405\r\n6856700\r\n10\r\n-9999\r\nc:\\data\\dem.raw\r\n")) {
      std::abort();
    }
    quorv::heightmodels::InstallRasterDem(
        dem, quorv::heightmodels::ReadRasterModel(quorv::common::MapPath("c:\\data\\dem.hdr"), 0.0f));
  }
  ~Data() { fs::remove_all(root); }
};

Data& TheData() {
  static Data data;
  return data;
}

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- LoadAlsTile beside a mapped decode ----

void ReadOnce(const fs::path& file, std::vector<char>& buffer) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) std::abort();
  ::close(fd);
}

// Every field of a record into the pulse: the runs of fields that lie together both in the record
// and in memory copied at once.
void DecodeRecord(const std::uint8_t* record, laser::AlsPulseRecord& p) {
  namespace b = quorv::bench;
  static_assert(sizeof p.Echoes == 96 && sizeof p.Intensities == 8 && sizeof p.Ranges == 32 &&
                sizeof p.SensorXYZ == 24);
  std::memcpy(p.LeadingValue.data(), record, sizeof p.LeadingValue);
  p.EchoCount = record[b::kEchoCountAt];
  std::memcpy(p.Echoes.data(), record + b::kEchoesAt, sizeof p.Echoes);
  std::memcpy(p.Intensities.data(), record + b::kIntensitiesAt, sizeof p.Intensities);
  std::memcpy(p.Ranges.data(), record + b::kRangesAt, sizeof p.Ranges);
  std::memcpy(&p.AuxValue, record + b::kAuxValueAt, sizeof p.AuxValue);
  std::memcpy(p.SpareValues.data(), record + b::kSpareValuesAt, sizeof p.SpareValues);
  std::memcpy(&p.SensorXYZ, record + b::kSensorAt, sizeof p.SensorXYZ);
  std::memcpy(&p.AuxInteger, record + b::kAuxIntegerAt, sizeof p.AuxInteger);
  p.AuxByte1 = record[b::kAuxBytesAt];
  p.Gain = record[b::kAuxBytesAt + 1];
  p.AuxByte3 = record[b::kAuxBytesAt + 2];
  p.AuxByte4 = record[b::kAuxBytesAt + 3];
}

// The peer of the load: the file mapped whole (its pages brought in at once), its count read and
// every pulse decoded from the mapping into the list, whose memory is used again as the
// program's tile uses its own.
void MappedLoad(const fs::path& file, std::vector<laser::AlsPulseRecord>& pulses) {
  namespace b = quorv::bench;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat about {};
  if (fd < 0 || ::fstat(fd, &about) != 0) std::abort();
  const auto size = static_cast<std::size_t>(about.st_size);
  void* const mapped = size >= b::kTileCountBytes
                           ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0)
                           : MAP_FAILED;
  ::close(fd);
  if (mapped == MAP_FAILED) {
    pulses.clear();
    return;
  }
  const auto* const bytes = static_cast<const std::uint8_t*>(mapped);
  const auto count = static_cast<std::size_t>(std::max(b::Field<std::int32_t>(bytes, 0), 0));
  pulses.resize(std::min(count, (size - b::kTileCountBytes) / b::kPulseBytes));
  const std::uint8_t* record = bytes + b::kTileCountBytes;
  for (laser::AlsPulseRecord& p : pulses) {
    DecodeRecord(record, p);
    record += b::kPulseBytes;
  }
  ::munmap(mapped, size);
}

void LoadAlsTile(benchmark::State& state) {
  const Data& data = TheData();
  std::vector<char> bytes(fs::file_size(data.tile_file));
  ReadOnce(data.tile_file, bytes);
  // The check's load also brings the pulse list's memory in.
  laser::AlsTile tile;
  laser::LoadAlsTile(data.tile_file, tile);
  if (laser::EncodeAlsTile(tile.pulses) != std::string(bytes.begin(), bytes.end())) {
    state.SkipWithError("the loaded pulses differ from the tile's bytes");
    return;
  }
  for (auto _ : state) {
    laser::LoadAlsTile(data.tile_file, tile);
    benchmark::DoNotOptimize(tile.pulses.data());
  }
  // The resident memory a loaded tile takes, and the most the load takes on its way.
  const double before = quorv::bench::StatusKilobytes("VmRSS");
  quorv::bench::ResetPeak();
  const laser::AlsTile held = laser::LoadAlsTile(data.tile_file);
  const double after = quorv::bench::StatusKilobytes("VmRSS");
  const double peak = quorv::bench::StatusKilobytes("VmHWM");
  state.counters["pulses/s"] = benchmark::Counter(kTilePulses, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["resident_B/pulse"] = (after - before) * 1024.0 / static_cast<double>(held.pulses.size());
  state.counters["peak_B/pulse"] = (peak - before) * 1024.0 / static_cast<double>(held.pulses.size());
  state.counters["tile_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void MappedDecode(benchmark::State& state) {
  const Data& data = TheData();
  std::vector<laser::AlsPulseRecord> pulses;
  MappedLoad(data.tile_file, pulses);
  for (auto _ : state) {
    MappedLoad(data.tile_file, pulses);
    benchmark::DoNotOptimize(pulses.data());
  }
  state.counters["pulses/s"] = benchmark::Counter(kTilePulses, benchmark::Counter::kIsIterationInvariantRate);
}

void LoadSideBySide(benchmark::State& state) {
  const Data& data = TheData();
  laser::AlsTile tile;
  laser::LoadAlsTile(data.tile_file, tile);
  std::vector<laser::AlsPulseRecord> pulses;
  MappedLoad(data.tile_file, pulses);
  if (tile.pulses.size() != static_cast<std::size_t>(kTilePulses) || pulses != tile.pulses) {
    state.SkipWithError("the peer's pulses differ from the loaded tile's");
    return;
  }
  quorv::bench::TakeInTurn(
      state,
      [&] {
        laser::LoadAlsTile(data.tile_file, tile);
        benchmark::DoNotOptimize(tile.pulses.data());
      },
      [&] {
        MappedLoad(data.tile_file, pulses);
        benchmark::DoNotOptimize(pulses.data());
      });
}

// ---- The ASCII export beside a peer, and beside one fwrite ----

const fs::path& ExportFile() {
  static const fs::path file = quorv::common::MapPath(laser::kAlsAsciiExportFile);
  return file;
}

void PrintAlsInAscii(benchmark::State& state) {
  Data& data = TheData();
  // The most memory the export takes beyond what the program held before it.
  const double before = quorv::bench::StatusKilobytes("VmRSS");
  quorv::bench::ResetPeak();
  const auto first = laser::PrintAlsInAscii(data.dem, {});
  const double peak = quorv::bench::StatusKilobytes("VmHWM");
  const std::string text = ReadWhole(ExportFile());
  if (!first || first->lines != data.block_lines || text != data.block_text) {
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(text.begin(), text.end(), data.block_text.begin(), data.block_text.end()).first -
        text.begin());
    std::fprintf(stderr, "lines %lld of %lld; first difference at byte %zu:\n%s\n%s\n",
                 static_cast<long long>(first ? first->lines : -1), static_cast<long long>(data.block_lines),
                 at, text.substr(at > 60 ? at - 60 : 0, 120).c_str(),
                 data.block_text.substr(at > 60 ? at - 60 : 0, 120).c_str());
    state.SkipWithError("the export differs from the text formatted beside it");
    return;
  }
  for (auto _ : state) {
    const auto report = laser::PrintAlsInAscii(data.dem, {});
    if (!report || !report->write_problem.empty()) state.SkipWithError("the export was not written");
  }
  state.counters["peak_MB"] = (peak - before) / 1024.0;
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(data.block_lines),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["text_MB"] = static_cast<double>(data.block_text.size()) / 1e6;
}

void FwriteFormatted(benchmark::State& state) {
  const Data& data = TheData();
  for (auto _ : state) {
    std::FILE* out = std::fopen(ExportFile().c_str(), "wb");
    if (out == nullptr ||
        std::fwrite(data.block_text.data(), 1, data.block_text.size(), out) != data.block_text.size()) {
      state.SkipWithError("the text was not written");
    }
    if (out != nullptr) std::fclose(out);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(data.block_lines),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// What the export counts besides its lines (see laser::AsciiExportReport).
struct ExportCounts {
  std::int64_t lines = 0, empty_slots = 0, same_x_pairs = 0, outside_model = 0, unusable = 0;
  friend bool operator==(const ExportCounts&, const ExportCounts&) = default;
};

// The peer of the export: the block's tiles read in turn, each in blocks of records of which it
// takes the fields its lines use; each echo's ground is the nearest cell of the elevation grid
// (columns rounded half to even, rows by the floor, as the header places them), each line
// formatted with std::to_chars into a buffer written with write() a megabyte at a time. The
// block's values lie on a quarter-metre grid, so two decimals are exact and no rounding rule
// decides them.
class ExportPeer {
 public:
  explicit ExportPeer(const Data& data)
      : data_(data), block_(1024 * quorv::bench::kPulseBytes), text_(kWriteBlock + 256) {}

  ExportCounts Run() {
    counts_ = {};
    fd_ = ::open(ExportFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) std::abort();
    for (const fs::path& tile : data_.block_tiles)
      quorv::bench::ForEachPulseRecord(tile, block_, [this](const std::uint8_t* record) { Pulse(record); });
    Flush();
    if (::close(fd_) != 0) std::abort();
    return counts_;
  }

 private:
  static constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

  void Pulse(const std::uint8_t* record) {
    namespace b = quorv::bench;
    const int n = record[b::kEchoCountAt];
    if (n < 1 || n > 4) return;
    std::array<double, 4> x{};
    const auto aux = b::Field<std::int16_t>(record, b::kAuxIntegerAt);
    for (int m = 1; m <= n; ++m) {
      const auto slot = static_cast<std::size_t>(4 - m);
      const double ex = b::Field<double>(record, b::kEchoesAt + 24 * slot);
      x[slot] = ex;
      Echo(ex, b::Field<double>(record, b::kEchoesAt + 24 * slot + 8),
           b::Field<double>(record, b::kEchoesAt + 24 * slot + 16),
           b::Field<double>(record, b::kRangesAt + 8 * slot),
           b::Field<std::int16_t>(record, b::kIntensitiesAt + 2 * slot),
           m == 1   ? (n == 1 ? '0' : '1')
           : m == n ? '3'
                    : '2',
           aux);
      // The slots checked for a position: the first echo's, the first two of three, all of four.
      if ((m == 1 || (n == 3 && m == 2) || n == 4) && ex < 10.0) ++counts_.empty_slots;
    }
    if (n == 2 || n == 4) {
      for (std::size_t a = 3; a > 4 - static_cast<std::size_t>(n); --a) {
        for (std::size_t c = a; c-- > 4 - static_cast<std::size_t>(n);)
          if (std::abs(x[a] - x[c]) < 0.0000001) ++counts_.same_x_pairs;
      }
    }
  }

  void Echo(double x, double y, double z, double range, int intensity, char code, int aux) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(range) ||
        !(range > 0.0)) {
      ++counts_.unusable;
      return;
    }
    const double column = std::nearbyint((x - kDemX0) / kDemCell);
    const double row = -std::floor((kDemY0 - y) / kDemCell);
    if (!(column >= 0.0 && column <= kDemColumns - 1.0 && row >= 0.0 && row <= kDemRows - 1.0)) {
      ++counts_.outside_model;
      return;
    }
    const float ground =
        data_.dem_cells[static_cast<std::size_t>(row) * kDemColumns + static_cast<std::size_t>(column)];
    const double h = z - static_cast<double>(ground);
    if (ground == kDemNoData || !std::isfinite(h)) {
      ++counts_.outside_model;
      return;
    }
    char* out = text_.data() + used_;
    for (const double value : {x, y, z, h}) {
      out = std::to_chars(out, out + 40, value, std::chars_format::fixed, 2).ptr;
      *out++ = ' ';
    }
    if (intensity >= 0 && intensity < 100) {
      *out++ = '0';
      if (intensity < 10) *out++ = '0';
    }
    out = std::to_chars(out, out + 8, intensity).ptr;
    *out++ = ' ';
    *out++ = code;
    *out++ = ' ';
    out = std::to_chars(out, out + 8, aux).ptr;
    std::memcpy(out, " 1 \r\n", 5);
    used_ = static_cast<std::size_t>(out + 5 - text_.data());
    ++counts_.lines;
    if (used_ >= kWriteBlock) Flush();
  }

  void Flush() {
    for (std::size_t done = 0; done < used_;) {
      const ssize_t wrote = ::write(fd_, text_.data() + done, used_ - done);
      if (wrote <= 0) std::abort();
      done += static_cast<std::size_t>(wrote);
    }
    used_ = 0;
  }

  const Data& data_;
  std::vector<std::uint8_t> block_;
  std::vector<char> text_;
  std::size_t used_ = 0;
  int fd_ = -1;
  ExportCounts counts_;
};

void ExportSideBySide(benchmark::State& state) {
  const Data& data = TheData();
  const auto report = laser::PrintAlsInAscii(data.dem, {});
  const bool ours_equal = report && ReadWhole(ExportFile()) == data.block_text;
  ExportPeer peer(data);
  const ExportCounts counts = peer.Run();
  if (!ours_equal || ReadWhole(ExportFile()) != data.block_text ||
      counts != ExportCounts{report->lines, report->empty_slots, report->same_x_pairs, report->outside_model,
                             report->unusable}) {
    state.SkipWithError("the export and its peer differ");
    return;
  }
  quorv::bench::TakeInTurn(
      state,
      [&] {
        const auto again = laser::PrintAlsInAscii(data.dem, {});
        if (!again || !again->write_problem.empty()) state.SkipWithError("the export was not written");
      },
      [&] { benchmark::DoNotOptimize(peer.Run().lines); });
  state.counters["lines"] = static_cast<double>(data.block_lines);
}

BENCHMARK(LoadAlsTile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MappedDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadSideBySide)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(PrintAlsInAscii)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FwriteFormatted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ExportSideBySide)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
