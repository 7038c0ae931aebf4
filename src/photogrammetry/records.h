#pragma once

#include <cmath>
#include <cstdint>

namespace quorv::photogrammetry {

// A plane position: ground X, Y in metres, image-plane x, y, or a pixel (column, upward row),
// depending on where it is used.
struct XyRecord {
  double X = 0.0;
  double Y = 0.0;

  friend bool operator==(const XyRecord&, const XyRecord&) = default;
};

// A point or vector in three dimensions.
struct XyzRecord {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;

  friend bool operator==(const XyzRecord&, const XyzRecord&) = default;
};

// True when all three coordinates are finite.
inline bool Finite(const XyzRecord& v) {
  return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// An RGB colour of a status line, a label's text or a mark.
struct StatusColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const StatusColour&, const StatusColour&) = default;
};
using RgbColour = StatusColour;

// A tone the program sounds, played to its end.
struct Beep {
  std::int32_t frequency_hz = 0;
  std::int32_t duration_ms = 0;
  friend bool operator==(const Beep&, const Beep&) = default;
};

}  // namespace quorv::photogrammetry
