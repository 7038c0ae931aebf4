#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "photogrammetry/image_record.h"

// How the sample scene writes its files: each file written is listed, and any failure to
// write one is a SceneError.
namespace quorv::scene {

double RoundTo(double value, double step);
// A number as the program writes it (general format, 15 significant digits).
std::string Number(double value);

void MakeFolder(const std::filesystem::path& folder);
void WriteText(const std::filesystem::path& file, const std::vector<std::string>& lines,
               std::vector<std::filesystem::path>& written);
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
                std::vector<std::filesystem::path>& written);

// The lines of an image header file that holds the record.
std::vector<std::string> HeaderLines(const photogrammetry::ImageRecord& r);
// The record as its header file holds it (every number to the digits written), read back from
// the header's lines; `header` names the file in messages.
photogrammetry::ImageRecord HeaderRecord(const photogrammetry::ImageRecord& record,
                                         const std::filesystem::path& header);
// Writes the record's header and returns the record as it reads back.
photogrammetry::ImageRecord WriteHeader(const std::filesystem::path& header,
                                        const photogrammetry::ImageRecord& record,
                                        std::vector<std::filesystem::path>& written);

// One camera of a camera table: the record's orientation, its image name, header path and the
// prefix of its point header files.
std::string CameraTableLine(std::int32_t id, const photogrammetry::ImageRecord& r, const std::string& name,
                            const std::string& header, const std::string& prefix = "scene");

// The jet colour ramp in 64 entries, dark blue through cyan, yellow and red to dark red: one
// line of red, green and blue bytes per entry, the low end first.
std::vector<std::string> JetRampLines();

}  // namespace quorv::scene
