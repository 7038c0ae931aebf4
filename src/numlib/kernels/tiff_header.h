#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The first image directory of a TIFF file, read as far as the two header exports need it.
// The byte order comes from the file's mark ("II" or "MM"); a value that fits in its entry is
// taken by its type (a SHORT from the field's first two bytes, in the file's byte order).
namespace quorv::numlib {

// The most tile offsets the readers copy into the caller's array.
inline constexpr std::uint32_t kMaxTileOffsets = 65536;

// Random access to the file's bytes: true when all of `out` was read at the offset.
struct TiffSource {
  std::uint64_t size = 0;
  std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)> read;
};

enum class TiffReader {
  Tags,        // the reader that shows the tags it finds; tile offsets from tag 324
  DataOffset,  // the silent reader: the image data's offset in front of the directory; tile
               // offsets from the last of tags 322, 323, 324
};

struct TiffMessage {
  std::string text;
  std::string caption;
};

// What the caller receives, in the order of the export's arguments.
struct TiffHeaderResult {
  bool ok = false;
  std::int32_t length = 0;
  std::int32_t width = 0;
  std::int32_t offset = 0;  // strip offset, or the computed data offset
  std::int32_t planar = 0;
  std::int32_t compression = 0;
  std::int32_t samples = 0;
  std::vector<std::int32_t> tile_offsets;
  // The messages to show in order (none for the silent reader), the last one telling why the
  // file was refused when !ok.
  std::vector<TiffMessage> messages;
};

// Reads the directory and the tile offsets. Every entry, offset and count is checked against the
// file: a file that is no TIFF, a directory or tile offsets past its end, tile offsets of a type
// other than SHORT or LONG, more than kMaxTileOffsets of them, or (for the silent reader) rows per
// strip of 0 or a data offset outside 32 bits give !ok.
TiffHeaderResult ReadTiffHeader(const TiffSource& source, TiffReader reader, const std::string& name);

}  // namespace quorv::numlib
