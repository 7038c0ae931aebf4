/*
 * Loads a mouse cursor from a cursor file, reading the hot spot from the raw bytes and the picture
 * through Qt. ProgramCursor falls back to a cross when the path cannot be mapped or LoadCursorFile
 * gives no value, so its callers get a cursor either way.
 */
#include "shell/cursor_file.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <optional>

#include "common/paths.h"

namespace quorv::shell {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint16_t kCursorType = 2;
// Cursor files are small; anything far larger is not one.
constexpr qint64 kLargestCursorFile = 1 << 20;

// Reads a little-endian word; the caller must ensure that at + 1 is inside the bytes. The unsigned
// casts stop a byte such as 0xFF from being sign-extended.
std::uint16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

std::optional<QPoint> CursorHotSpot(std::string_view bytes) {
  // With 6 + 16 = 22 bytes present, the reads below, the last at offsets 12 and 13, stay in range.
  if (bytes.size() < kDirectorySize + kEntrySize) return std::nullopt;
  if (Word(bytes, 0) != 0 || Word(bytes, 2) != kCursorType || Word(bytes, 4) == 0) return std::nullopt;
  // The first directory entry: width, height, colours, reserved, then the hot spot.
  return QPoint(Word(bytes, kDirectorySize + 4), Word(bytes, kDirectorySize + 6));
}

std::optional<QCursor> LoadCursorFile(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly) || in.size() > kLargestCursorFile) return std::nullopt;
  const QByteArray bytes = in.readAll();
  const std::optional<QPoint> hot_spot =
      CursorHotSpot(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!hot_spot) return std::nullopt;
  const QImage image = QImage::fromData(bytes, "CUR");
  if (image.isNull()) return std::nullopt;
  return QCursor(QPixmap::fromImage(image), hot_spot->x(), hot_spot->y());
}

QCursor ProgramCursor(std::string_view program_path) {
  // A path outside the data root has no cursor file.
  if (const std::optional<std::filesystem::path> file = common::TryMapPath(program_path)) {
    if (std::optional<QCursor> cursor = LoadCursorFile(*file)) return *cursor;
  }
  return QCursor(Qt::CrossCursor);
}

}  // namespace quorv::shell
