#pragma once

#include <QCursor>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quorv::shell {

// The hot spot (x, y) of the first image of a Windows cursor file's bytes; no value when the
// bytes do not start with a cursor directory holding at least one image.
std::optional<QPoint> CursorHotSpot(std::string_view bytes);

// A mouse pointer from a Windows cursor file (.cur): its image through Qt's image readers, its
// hot spot from the file. No value when the file is missing, cannot be read as a cursor or
// puts the hot spot outside the image.
std::optional<QCursor> LoadCursorFile(const std::filesystem::path& file);

// The pointer of a fixed cursor file of the program (such as "c:\data\cross04.CUR"): the
// file's cursor when it can be loaded, else the system's cross.
QCursor ProgramCursor(std::string_view program_path);

}  // namespace quorv::shell
