#include "ui/shell/cursor_file.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <optional>
#include <string>

#include "common/file_reading.h"
#include "common/paths.h"

namespace quorv::shell {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint16_t kCursorType = 2;
// Cursor files are small; anything far larger is not one.
constexpr std::uint64_t kLargestCursorFile = 1 << 20;

std::uint16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

std::optional<QPoint> CursorHotSpot(std::string_view bytes) {
  if (bytes.size() < kDirectorySize + kEntrySize) return std::nullopt;
  if (Word(bytes, 0) != 0 || Word(bytes, 2) != kCursorType || Word(bytes, 4) == 0) return std::nullopt;
  // The first directory entry: width, height, colours, reserved, then the hot spot.
  return QPoint(Word(bytes, kDirectorySize + 4), Word(bytes, kDirectorySize + 6));
}

std::optional<QCursor> LoadCursorFile(const std::filesystem::path& file) {
  // Only a regular file is read (a FIFO there would block the first hover).
  common::ReadOnlyFile in = common::ReadOnlyFile::Open(file, kLargestCursorFile);
  std::string content;
  if (!in.ReadAll(content)) return std::nullopt;
  const std::optional<QPoint> hot_spot = CursorHotSpot(content);
  if (!hot_spot) return std::nullopt;
  const QByteArray bytes(content.data(), static_cast<qsizetype>(content.size()));
  const QImage image = QImage::fromData(bytes, "CUR");
  // A hot spot off the image is no point of the pointer: not a cursor to use.
  if (image.isNull() || !image.rect().contains(*hot_spot)) return std::nullopt;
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
