#pragma once

#include <filesystem>

#include <QImage>

#include "common/file_writing.h"

namespace quorv::shell {

// Saves the picture as a bitmap file through the program's one writer (the file replaced whole,
// what is not a regular file refused).
common::WriteResult SavePictureAsBmp(const QImage& picture, const std::filesystem::path& file);

}  // namespace quorv::shell
