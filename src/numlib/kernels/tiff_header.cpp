/*
 * Reads the header and first image directory of a TIFF through a caller-supplied read function and
 * returns the image's sizes, layout values and data offset. The byte-order mark sets up the
 * decoder first, since the later numbers depend on it; then the directory is loaded whole, its
 * entries are decoded in turn, and tile offsets are fetched when an entry calls for them. One
 * reader mode collects texts to show, another derives the data offset from the directory's
 * position. A refusal ends the run with ok false, so callers must test that before using other
 * fields.
 */
#include "kernels/tiff_header.h"

#include <array>
#include <limits>
#include <optional>

#include "kernels/message.h"

namespace quorv::numlib {
namespace {

constexpr const char* kTagsCaption = "Tageja";
constexpr const char* kValuesCaption = "rajat";

// Bytes of one value of a TIFF field type; 0 for a type this reader does not know.
std::uint32_t TypeSize(std::uint16_t type) {
  switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
      return 1;
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
      return 8;
    // With 0, DecodeEntry keeps the raw field as the value, and tile offsets of such a type are
    // refused.
    default:
      return 0;
  }
}

class Decoder {
 public:
  explicit Decoder(bool big_endian) : big_endian_(big_endian) {}
  // Builds the number from its most significant byte down, whichever end that lies at: the bytes
  // 12 34 (hex) give 1234 in big-endian order and 3412 in little-endian. A size above 4 would push
  // the leading bytes out, and the caller must make sure that at + size stays within the span.
  std::uint32_t Unsigned(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t index = big_endian_ ? at + i : at + size - 1 - i;
      value = (value << 8) | bytes[index];
    }
    return value;
  }

 private:
  bool big_endian_;
};

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint32_t field = 0;  // the value field as a 32-bit number (an offset when the values do not fit)
  std::uint32_t value = 0;  // the first value when it fits in the field, else the field
};

Entry DecodeEntry(std::span<const std::uint8_t> bytes, const Decoder& decode) {
  Entry entry;
  entry.tag = static_cast<std::uint16_t>(decode.Unsigned(bytes, 0, 2));
  entry.type = static_cast<std::uint16_t>(decode.Unsigned(bytes, 2, 2));
  entry.count = decode.Unsigned(bytes, 4, 4);
  entry.field = decode.Unsigned(bytes, 8, 4);
  const std::uint32_t size = TypeSize(entry.type);
  // Multiplied in 64 bits, as count can be any 32-bit number. Two SHORTs fit in the four bytes;
  // three do not, and the field is then an offset.
  const bool fits = size != 0 && size <= 4 && std::uint64_t{size} * entry.count <= 4;
  // A short value sits at the start of the field and must be read with its own size: a big-endian
  // SHORT 256 is stored as 01 00 00 00 (hex), which read as four bytes would give 16777216.
  entry.value = fits && entry.count > 0 ? decode.Unsigned(bytes, 8, size) : entry.field;
  return entry;
}

// Shown as a signed number: 4294967295 appears as -1.
std::string Int(std::uint32_t value) { return IntText(static_cast<std::int32_t>(value)); }

}  // namespace

TiffHeaderResult ReadTiffHeader(const TiffSource& source, TiffReader reader, const std::string& name) {
  TiffHeaderResult result;
  const bool talk = reader == TiffReader::Tags;
  // Outside Tags mode the texts are dropped, so a refusal shows only as ok false.
  const auto say = [&](std::string text, const char* caption) {
    if (talk) result.messages.push_back({std::move(text), caption});
  };
  // Returns a copy of the result as filled so far, so a late refusal can still carry tile offsets.
  const auto refuse = [&](const std::string& why) {
    say(name + ": " + why + " \n", kTagsCaption);
    result.ok = false;
    return result;
  };

  std::array<std::uint8_t, 8> header{};
  if (source.size < header.size() || !source.read(0, header)) return refuse("the TIFF header cannot be read");
  const bool big_endian = header[0] == 'M' && header[1] == 'M';
  if (!big_endian && !(header[0] == 'I' && header[1] == 'I')) return refuse("no TIFF byte-order mark");
  const Decoder decode(big_endian);
  const std::uint32_t directory = decode.Unsigned(header, 4, 4);
  say("Rajat   " + Int(directory) + "  \n", kTagsCaption);

  std::array<std::uint8_t, 2> count_bytes{};
  // Added in 64 bits, so an offset close to the 32-bit limit cannot wrap round and pass the test.
  if (std::uint64_t{directory} + 2 > source.size || !source.read(directory, count_bytes)) {
    return refuse("the image directory lies past the end of the file");
  }
  const std::uint32_t entry_count = decode.Unsigned(count_bytes, 0, 2);
  say("Rajat   " + Int(entry_count) + "  \n", kTagsCaption);
  // The 16-bit count bounds this buffer to 65535 entries of 12 bytes, 786420 in all.
  std::vector<std::uint8_t> entries(12 * std::size_t{entry_count});
  if (std::uint64_t{directory} + 2 + entries.size() > source.size || !source.read(directory + 2, entries)) {
    return refuse("the image directory ends past the end of the file");
  }

  // A tag absent from the directory leaves its value at 0; a repeated one overwrites the earlier
  // value.
  std::uint32_t width = 0, length = 0, compression = 0, photometric = 0, strip_offset = 0, samples = 0;
  std::uint32_t rows_per_strip = 0, planar = 0;
  // Tells a missing tag from a stored 0, which the data offset calculation treats differently.
  bool has_rows_per_strip = false;
  std::optional<Entry> tiles;
  for (std::uint32_t k = 0; k < entry_count; ++k) {
    const Entry e =
        DecodeEntry(std::span<const std::uint8_t>(entries).subspan(12 * std::size_t{k}, 12), decode);
    switch (e.tag) {
      case 256:
        width = e.value;
        break;
      case 257:
        length = e.value;
        break;
      case 259:
        // Here and for the other masked tags only the low 16 bits are kept, whatever type the
        // entry has.
        compression = e.value & 0xFFFFU;
        break;
      case 262:
        photometric = e.value;
        break;
      case 273:
        strip_offset = e.value;
        break;
      case 277:
        samples = e.value & 0xFFFFU;
        break;
      case 278:
        rows_per_strip = e.value & 0xFFFFU;
        has_rows_per_strip = true;
        break;
      case 284:
        planar = e.value & 0xFFFFU;
        break;
      case 322:
        say("Tiilitetty: TileWidth=  " + Int(e.value) + " \n", kTagsCaption);
        if (!talk) tiles = e;
        break;
      case 323:
        say("Tiilitetty: TileHeight=  " + Int(e.value) + " \n", kTagsCaption);
        if (!talk) tiles = e;
        break;
      case 324:
        say("Tiilitetty: TileOffsets and Tiles=  " + Int(e.value) + " " + Int(e.count) + "\n", kTagsCaption);
        tiles = e;
        break;
      case 325:
        say("Tiilitetty: TileByteCounts=  " + Int(e.value) + " \n", kTagsCaption);
        break;
      default:
        break;
    }
    say("Luettu Tagi   " + Int(e.tag) + "  " + Int(e.type) + "  " + Int(e.count & 0xFFFFU) + "  " +
            Int(e.value) + "  \n",
        kValuesCaption);
  }

  if (tiles) {
    const std::uint32_t size = TypeSize(tiles->type);
    if (size != 2 && size != 4) return refuse("the tile offsets are neither SHORT nor LONG values");
    // Checked before the buffer is allocated, since the count comes straight from the file.
    if (tiles->count > kMaxTileOffsets) {
      return refuse("more than " + IntText(kMaxTileOffsets) + " tile offsets");
    }
    std::vector<std::uint8_t> bytes(std::size_t{size} * tiles->count);
    // Up to four bytes of values lie in the field itself. They are rebuilt in file order from the
    // decoded number, so the loop below serves both cases: little-endian SHORTs 10 and 20 give the
    // field 0014000A (hex), which turns back into 0A 00 14 00.
    if (bytes.size() <= 4) {
      std::array<std::uint8_t, 4> field{};
      for (std::size_t i = 0; i < 4; ++i)
        field[i] = static_cast<std::uint8_t>(tiles->field >> (big_endian ? 24 - 8 * i : 8 * i));
      std::copy(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(bytes.size()), bytes.begin());
    } else if (std::uint64_t{tiles->field} + bytes.size() > source.size ||
               !source.read(tiles->field, bytes)) {
      return refuse("the tile offsets lie past the end of the file");
    }
    for (std::size_t i = 0; i < tiles->count; ++i) {
      result.tile_offsets.push_back(static_cast<std::int32_t>(decode.Unsigned(bytes, size * i, size)));
    }
  }

  std::uint32_t offset = strip_offset;
  if (reader == TiffReader::DataOffset) {
    // Strips stored directly in front of the directory: whole strips of R rows of W bytes.
    const std::uint64_t r = has_rows_per_strip ? rows_per_strip : length;
    // Without the rows-per-strip tag the whole image is one strip, so a length of 0 is refused
    // here as well.
    if (r == 0) return refuse("rows per strip of 0");
    // Rounds the rows up to whole strips: length 100 with r = 32 gives 131 / 32 = 4 strips, or 128
    // rows. At width 50 that is 6400 bytes, so a directory at 6408 puts the data at 8.
    const std::uint64_t strip_rows = (std::uint64_t{length} + r - 1) / r * r;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Dividing the limit avoids forming a product that could overflow. Width 0 skips the division
    // and puts the data offset at the directory itself.
    if (width != 0 && strip_rows > limit / width) return refuse("the image data is too large");
    const std::int64_t data = std::int64_t{directory} - static_cast<std::int64_t>(strip_rows * width);
    if (data < std::numeric_limits<std::int32_t>::min() || data > std::numeric_limits<std::int32_t>::max()) {
      return refuse("the image data offset lies outside 32 bits");
    }
    // Carried as a bit pattern; the cast back to signed below restores a negative offset
    // unchanged.
    offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(data));
  }

  // Only Tags mode records these texts, and there strip_offset equals the returned offset.
  say("Rajat   " + Int(width) + "  " + Int(length) + "  " + Int(compression) + "  " + Int(strip_offset) +
          "  " + Int(samples) + " " + Int(planar) + "\n",
      kValuesCaption);
  say("Rajat   " + Int(rows_per_strip) + "  " + Int(photometric) + " \n", kValuesCaption);
  result.ok = true;
  result.length = static_cast<std::int32_t>(length);
  result.width = static_cast<std::int32_t>(width);
  result.offset = static_cast<std::int32_t>(offset);
  result.planar = static_cast<std::int32_t>(planar);
  result.compression = static_cast<std::int32_t>(compression);
  result.samples = static_cast<std::int32_t>(samples);
  return result;
}

}  // namespace quorv::numlib
