/*
 * Encodes the picture as BMP in memory before handing the bytes to the file writer, so a null
 * picture or a failed encoding is refused before any write is attempted.
 */
#include "ui/shell/picture_file.h"

#include <string_view>

#include <QBuffer>
#include <QByteArray>

namespace quorv::shell {

common::WriteResult SavePictureAsBmp(const QImage& picture, const std::filesystem::path& file) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP")) {
    return common::Refusal{"Cannot write " + file.string() + ": the picture cannot be encoded"};
  }
  return common::WriteFile(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace quorv::shell
