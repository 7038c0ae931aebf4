#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "products/state.h"

namespace quorv::products {

// The text files the stereo window draws from and the frames it saves. Every reader takes the
// file's items one after the other (commas and line ends separate them, a text may stand in
// double quotes), reads the file whole or throws common::InputError naming the file, the line
// and the item, and changes nothing else.

inline constexpr std::string_view kLineFileDialogTitle = "TXT file for line segments";
inline constexpr std::string_view kFloatingTextDialogTitle = "TXT file for X,Y,Z, text";
inline constexpr std::string_view kPointFileDialogTitle = "File with rows of id, X, Y, Z";
inline constexpr std::string_view kSavePointDialogTitle = "File with id, X, Y, Z";
inline constexpr std::string_view kFlightPointsFile = "c:\\data\\flightpoints.txt";
inline constexpr std::string_view kFrameFolder = "f:\\temp\\AVI\\";

// Line files: records X, Y, Z; a record whose X is exactly 0 closes the polyline before it.
std::vector<XyzRecord> ParseStereoLineFile(std::string content, const std::string& file_name);

// The polylines of a line file's records: each group of records between two closing records (or
// from the file's start, or up to its end), markers left out; two markers in a row close
// nothing. Groups of one record are kept; they draw nothing.
std::vector<std::vector<XyzRecord>> StereoPolylines(std::span<const XyzRecord> records);

// Floating-text files: records X, Y, Z, text, of which the first is used.
struct FloatingText {
  XyzRecord point;
  std::string text;
};
FloatingText ParseFloatingTextFile(std::string content, const std::string& file_name);

// Point files: records id, X, Y, Z; the id is read and not used.
std::vector<XyzRecord> ParseStereoPointFile(std::string content, const std::string& file_name);

// The flight points of the frame sequence: records id (a whole number), X, Y, Z, text.
struct FlightPoint {
  std::int32_t id = 0;
  XyzRecord point;
  std::string text;
};
std::vector<FlightPoint> ParseFlightPointsFile(std::string content, const std::string& file_name);

// The frame of a flight point: kFrameFolder & the id with at least four digits & ".bmp"
// ("f:\temp\AVI\0007.bmp").
std::string FrameFileName(std::int32_t id);
// The window caption while the sequence goes on after the frame of `id`.
std::string FrameCaption(std::string_view caption, std::int32_t id);

}  // namespace quorv::products
