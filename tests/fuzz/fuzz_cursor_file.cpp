// The cursor file. Invariants: a loaded cursor's hot spot lies on its image, and the hot spot
// read from the bytes is the one the cursor gets.

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "ui/shell/cursor_file.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<QPoint> hot_spot = shell::CursorHotSpot(bytes);
  const std::filesystem::path file = fuzz::WriteProgramFile("c:\\data\\cross04.CUR", bytes);
  if (const std::optional<QCursor> cursor = shell::LoadCursorFile(file)) {
    QUORV_FUZZ_CHECK(hot_spot.has_value() && cursor->hotSpot() == *hot_spot,
                     "a cursor has the file's hot spot");
    QUORV_FUZZ_CHECK(cursor->pixmap().rect().contains(cursor->hotSpot()),
                     "a cursor's hot spot lies on its image");
  }
  return 0;
}
