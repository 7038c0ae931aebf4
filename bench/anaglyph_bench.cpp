// One recompose of the stereo window's anaglyph (1048 x 758 canvas, the window at the size it
// opens at) from a full-size colour pair (normalised images of 11500 x 11500 pixels): "Retrieve"
// in the window (offscreen) — the library composes the bitmap from the two rasters, the window
// loads it and shows it — beside the floor: the same canvas composed in memory from the two
// rasters memory-mapped, one memcpy per eye and canvas row and the channels interleaved. Both
// are checked equal before timing. A mouse move (the cursor and the status line) is timed too.
//
// The rasters are sparse files of full size with the rows the canvas shows written; their pages
// are in the page cache after the first composition, for both sides alike.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "products/stereo_pair_file.h"
#include "products/stereo_window.h"
#include "session/session.h"
#include "silent_ui.h"
#include "ui/products/form5.h"
#include "ui/shell/application.h"
#include "ui/shell/form1.h"

namespace {

namespace fs = std::filesystem;
using quorv::bench::SilentUi;
using quorv::products::StereoPair;

constexpr std::int32_t kSize = 11500;  // normalised images, pixels each way
constexpr std::int64_t kRowBytes = 3 * std::int64_t{kSize};

// The grey-level pattern of a raster's pixel byte (column, row from the top, byte of the pixel).
std::uint8_t Pattern(int eye, std::int64_t column, std::int64_t row, int byte) {
  return static_cast<std::uint8_t>((column * (3 + eye) + row * 7 + byte * 31) & 0xff);
}

// A level pair (cameras 1024 m up, 20 m apart, f = 0.125 m, pixels of 1/8192 m: one ground metre
// at Z = 0): ground (X, Y, 0) lies at left column X + 5750, right column X + 5730, row 5750 - Y.
StereoPair Pair() {
  StereoPair pair;
  pair.LeftRawPath = "c:\\data\\bench_left.raw";
  pair.RightRawPath = "c:\\data\\bench_right.raw";
  pair.PairColourMode = 1;
  pair.NormalPixelSize = 1.0 / 8192;
  pair.NormalXmin = -5750.0 / 8192;
  pair.NormalYmax = 5750.0 / 8192;
  pair.NormalWidth = pair.NormalHeight = kSize;
  pair.LeftCentre = {0.0, 0.0, 1024.0};
  pair.RightCentre = {20.0, 0.0, 1024.0};
  const quorv::products::RotationMatrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  pair.LeftRotation = pair.RightRotation = pair.LeftNormalMatrix = pair.RightNormalMatrix = identity;
  pair.LeftFocal = pair.RightFocal = 0.125;
  pair.LeftAffine = pair.RightAffine = {8192, 0, 5749.5, 0, 8192, 5749.5};
  pair.PairStartXYZ = {0.0, 0.0, 165.0};
  return pair;
}

// A sparse raster of full size (stored bottom row first) with rows `first` to `last` (from the
// top) written.
bool WriteRaster(const fs::path& file, int eye, std::int64_t first, std::int64_t last) {
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
  }
  fs::resize_file(file, static_cast<std::uintmax_t>(kRowBytes * kSize));
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  std::vector<char> row(static_cast<std::size_t>(kRowBytes));
  for (std::int64_t r = first; r <= last; ++r) {
    for (std::int64_t c = 0; c < kSize; ++c) {
      for (int b = 0; b < 3; ++b)
        row[static_cast<std::size_t>(3 * c + b)] = static_cast<char>(Pattern(eye, c, r, b));
    }
    out.seekp(static_cast<std::streamoff>(kRowBytes * (kSize - 1 - r)));
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

// A raster mapped read-only.
struct Mapped {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  explicit Mapped(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    size = static_cast<std::size_t>(fs::file_size(file));
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED) bytes = static_cast<const std::uint8_t*>(map);
  }
  ~Mapped() {
    if (bytes) ::munmap(const_cast<std::uint8_t*>(bytes), size);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
};

// The floor: the canvas (blue, green, red per pixel, rows from the top) of the window record,
// one memcpy of each eye's row, then the library's colour rule (the right pixel's mean in blue
// and green, the left one's in red). Rows and columns outside the rasters are black.
void ComposeFloor(const Mapped& left, const Mapped& right, const quorv::products::AnaglyphWindowRecord& w,
                  int width, int height, std::vector<std::uint8_t>& canvas, std::vector<std::uint8_t>& rows) {
  const auto bytes = static_cast<std::size_t>(3 * width);
  canvas.assign(bytes * static_cast<std::size_t>(height), 0);
  rows.resize(2 * bytes);
  for (int k = 0; k < height; ++k) {
    const std::int64_t lr = std::int64_t{w.LeftFirstRow} + k, rr = std::int64_t{w.RightFirstRow} + k;
    if (lr < 0 || lr >= kSize || rr < 0 || rr >= kSize || w.LeftFirstColumn < 0 || w.RightFirstColumn < 0 ||
        w.LeftFirstColumn + width > kSize || w.RightFirstColumn + width > kSize) {
      continue;  // the bench keeps its windows inside the rasters
    }
    std::memcpy(rows.data(), left.bytes + kRowBytes * (kSize - 1 - lr) + 3 * w.LeftFirstColumn, bytes);
    std::memcpy(rows.data() + bytes, right.bytes + kRowBytes * (kSize - 1 - rr) + 3 * w.RightFirstColumn,
                bytes);
    std::uint8_t* out = canvas.data() + bytes * static_cast<std::size_t>(k);
    const std::uint8_t* l = rows.data();
    const std::uint8_t* r = rows.data() + bytes;
    for (int j = 0; j < width; ++j, l += 3, r += 3, out += 3) {
      const auto cyan = static_cast<std::uint8_t>((r[0] + r[1] + r[2]) / 3);
      out[0] = cyan;
      out[1] = cyan;
      out[2] = static_cast<std::uint8_t>((l[0] + l[1] + l[2]) / 3);
    }
  }
}

struct Program {
  fs::path root;
  SilentUi* ui = nullptr;
  std::unique_ptr<quorv::shell::Application> app;
  quorv::ui::products::Form5* window = nullptr;
};
Program* g_program = nullptr;

void Drain() {
  for (int k = 0; k < 2; ++k) QCoreApplication::processEvents();
}

quorv::session::Session& Session() { return g_program->app->session(); }

void Retrieve() {
  g_program->window->Retrieve_Click();
  Drain();
}

void BM_Recompose(benchmark::State& state) {
  quorv::session::Session& session = Session();
  session.solution.SolutionXYZ = {0.0, 0.0, 0.0};
  session.solution.SolutionValid = true;
  Retrieve();
  const quorv::products::Stereo& stereo = session.stereo;
  const Mapped left(quorv::common::MapPath(stereo.pair.LeftRawPath));
  const Mapped right(quorv::common::MapPath(stereo.pair.RightRawPath));
  std::vector<std::uint8_t> floor, rows;
  ComposeFloor(left, right, stereo.view.window, stereo.AnaglyphCanvasWidth, stereo.AnaglyphCanvasHeight,
               floor, rows);
  // The bitmap the window shows against the floor's canvas.
  std::ifstream bmp(quorv::common::MapPath(quorv::products::kAnaglyphBmpFile), std::ios::binary);
  std::vector<char> bitmap((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
  if (bitmap.size() != 54 + floor.size() ||
      std::memcmp(bitmap.data() + 54, floor.data(), floor.size()) != 0 || g_program->ui->messages != 0) {
    state.SkipWithError("the window's anaglyph differs from the floor's canvas");
    return;
  }
  const bool window = state.range(0) == 0;
  for (auto _ : state) {
    if (window) {
      Retrieve();
    } else {
      ComposeFloor(left, right, stereo.view.window, stereo.AnaglyphCanvasWidth, stereo.AnaglyphCanvasHeight,
                   floor, rows);
      benchmark::DoNotOptimize(floor.data());
    }
  }
  state.counters["canvas_width"] = stereo.AnaglyphCanvasWidth;
  state.counters["canvas_height"] = stereo.AnaglyphCanvasHeight;
  state.counters["raster_side"] = kSize;
}

void BM_MouseMove(benchmark::State& state) {
  int k = 0;
  for (auto _ : state) {
    g_program->window->Picture1_MouseMove(0, 0, 100.0 + (k++ % 800), 300.0);
  }
  Drain();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Program program;
  program.root = fs::temp_directory_path() / ("quorv-anaglyph-bench-" + std::to_string(::getpid()));
  fs::create_directories(program.root / "c" / "data");
  ::setenv("QUORVELT_ROOT", program.root.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);

  const StereoPair pair = Pair();
  // The canvas around the centre: rows 5750 - 378 to 5750 + 379; a margin each way.
  if (!WriteRaster(quorv::common::MapPath(pair.LeftRawPath), 0, 5300, 6200) ||
      !WriteRaster(quorv::common::MapPath(pair.RightRawPath), 1, 5300, 6200) ||
      quorv::common::WriteProgramLines("c:\\data\\PAIR.TXT", quorv::products::StereoPairFileLines(pair))) {
    std::fprintf(stderr, "the bench's pair could not be written\n");
    return 1;
  }
  auto ui = std::make_unique<SilentUi>();
  program.ui = ui.get();
  program.app = std::make_unique<quorv::shell::Application>(std::move(ui));
  program.app->Main();
  quorv::shell::Form1& form = program.app->MainWindow();
  form.Open_Stereo_window_Click();
  Drain();
  program.window = form.StereoWindow();
  quorv::products::Stereo& stereo = program.app->session().stereo;
  if (quorv::products::OpenStereoPair(stereo, quorv::common::MapPath("c:\\data\\PAIR.TXT"),
                                      program.window->Inner()->width(), program.window->Inner()->height())) {
    std::fprintf(stderr, "the bench's pair could not be opened\n");
    return 1;
  }
  g_program = &program;

  benchmark::RegisterBenchmark("recompose (0 window: library, bitmap, picture; 1 floor: memcpy rows)",
                               BM_Recompose)
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("mouse move (cursor and status line)", BM_MouseMove)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  g_program = nullptr;
  program.app.reset();
  std::error_code ignored;
  fs::remove_all(program.root, ignored);
  return 0;
}
