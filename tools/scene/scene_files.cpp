/*
 * Turns scene data into the text and bytes of its files and rounds numbers for them. Each writer
 * throws SceneError on failure and appends the path to the caller's list on success. HeaderLines
 * is the one source of header text: WriteHeader sends it to disk, and HeaderRecord parses the same
 * text in memory, so callers can go on with the values as printed.
 */
#include "scene/scene_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "common/errors.h"
#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/image_header.h"
#include "scene/scene.h"

namespace quorv::scene {

namespace fs = std::filesystem;
using photogrammetry::ImageRecord;

// Rounds to the nearest multiple of `step`, halves away from zero; `step` must not be zero. With
// 12.346 and 0.01, per_unit is 100 and the result is 1235 / 100 = 12.35.
double RoundTo(double value, double step) {
  // Steps of a whole fraction (0.01) divide by a whole number, so the result is the double
  // nearest the decimal number and reads back from its shortest text unchanged.
  const double per_unit = std::round(1.0 / step);
  if (per_unit >= 1.0 && std::abs(per_unit * step - 1.0) < 1e-12)
    return std::round(value * per_unit) / per_unit;
  // Other steps land here: for 5, 1 / 5 rounds to 0, so 12 becomes round(2.4) * 5 = 10.
  return std::round(value / step) * step;
}

std::string Number(double value) { return common::FormatGeneral(value); }

void MakeFolder(const fs::path& folder) {
  if (!common::EnsureFolder(folder)) throw SceneError("cannot create the folder " + folder.string());
}

void WriteText(const fs::path& file, const std::vector<std::string>& lines, std::vector<fs::path>& written) {
  if (const common::WriteResult refused = common::WriteTextLines(file, lines))
    throw SceneError(refused->reason);
  // Reached only after a successful write, so the list never names a file that failed.
  written.push_back(file);
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes,
                std::vector<fs::path>& written) {
  if (const common::WriteResult refused = common::WriteFile(file, bytes)) throw SceneError(refused->reason);
  written.push_back(file);
}

// The order of lines and fields must match what ReadImageHeader expects, since HeaderRecord feeds
// it this text. The constant terms A0 and B0 come last in their lines, and CarriedParameters needs
// at least eight entries.
std::vector<std::string> HeaderLines(const ImageRecord& r) {
  const auto join = [](std::initializer_list<std::string> items) {
    std::string line;
    for (const std::string& item : items) {
      if (!line.empty()) line += ",";
      line += item;
    }
    return line;
  };
  const auto& p = r.CarriedParameters;
  return {
      join({std::to_string(r.ImageId), Number(r.RawWidth), Number(r.RawHeight), "\"" + r.RawImagePath + "\"",
            std::to_string(r.ColourFlag), std::to_string(r.DefaultCentreColumn),
            std::to_string(r.DefaultCentreRow), Number(r.ColumnOffset), Number(r.RowOffset),
            std::to_string(r.FullWidth), std::to_string(r.FullHeight)}),
      join({Number(r.CameraConstant), Number(p[0]), Number(p[1])}),
      join({Number(p[2]), Number(p[3]), Number(p[4])}),
      join({Number(p[5]), Number(p[6]), Number(p[7])}),
      join({Number(r.A1), Number(r.A2), Number(r.A0)}),
      join({Number(r.B1), Number(r.B2), Number(r.B0)}),
      join({Number(r.Omega), Number(r.Phi), Number(r.Kappa)}),
      join({Number(r.X0), Number(r.Y0), Number(r.Z0)}),
      join({Number(r.SunAzimuth), Number(r.SunElevation)}),
      "\"" + r.HeaderText + "\"",
      std::to_string(r.AuxCount),
  };
}

// Touches no disk, so it also works before the header file exists; MakeSceneWorld relies on this
// to set up its cameras.
ImageRecord HeaderRecord(const ImageRecord& record, const fs::path& header) {
  std::string text;
  for (const std::string& line : HeaderLines(record)) text += line + "\r\n";
  try {
    common::TextItemReader reader(std::move(text), header.string());
    return photogrammetry::ReadImageHeader(reader);
  } catch (const common::InputError& error) {
    throw SceneError("the header just written does not read back: " + std::string(error.what()));
  }
}

ImageRecord WriteHeader(const fs::path& header, const ImageRecord& record, std::vector<fs::path>& written) {
  WriteText(header, HeaderLines(record), written);
  return HeaderRecord(record, header);
}

// Numbers pass through Number as in HeaderLines, so the same record gives the same digits in both
// places.
std::string CameraTableLine(std::int32_t id, const ImageRecord& r, const std::string& name,
                            const std::string& header, const std::string& prefix) {
  return std::to_string(id) + ",0," + Number(r.CameraConstant) + "," + Number(r.Omega) + "," + Number(r.Phi) +
         "," + Number(r.Kappa) + "," + Number(r.X0) + "," + Number(r.Y0) + "," + Number(r.Z0) + ",\"" + name +
         "\",\"" + header + "\",\"" + prefix + "\"";
}

// Each channel is a clamped tent of x = k / 63, centred at 4x = 3, 2 and 1 for red, green and
// blue. Entry 0 gives blue 0.5, hence "0,0,128"; entry 63 gives "128,0,0".
std::vector<std::string> JetRampLines() {
  std::vector<std::string> lines;
  for (int k = 0; k < 64; ++k) {
    const double x = k / 63.0;
    const auto channel = [x](double centre) {
      const double v = std::clamp(1.5 - std::abs(4.0 * x - centre), 0.0, 1.0);
      return std::to_string(static_cast<int>(std::lround(255.0 * v)));
    };
    lines.push_back(channel(3.0) + "," + channel(2.0) + "," + channel(1.0));
  }
  return lines;
}

}  // namespace quorv::scene
