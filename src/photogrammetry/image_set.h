#pragma once

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "photogrammetry/image_header.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"

namespace quorv::common {
class TextItemReader;
}

namespace quorv::photogrammetry {

// Entries of the record and matrix arrays (0 to 700). The image set shown in the tiles uses
// the first nine; batch features may read headers into entries beyond them.
inline constexpr int kImageEntries = 701;

inline constexpr std::string_view kSetFullMessage =
    "At the moment cannot allow more than 9 images (three rows of Picture-boxes to hold the images!)";

// The images of the set: entries 0 to ImageCount - 1 are in use, entry i shown in tile i.
// Entries at and beyond ImageCount may hold stale records; loops are bounded by ImageCount.
// RotationMatrices[i] always belongs to the angles of ImageRecords[i] once that entry has
// been filled.
struct ImageSet {
  std::vector<ImageRecord> ImageRecords = std::vector<ImageRecord>(kImageEntries);
  std::int16_t ImageCount = 0;
  std::vector<RotationMatrix> RotationMatrices = std::vector<RotationMatrix>(kImageEntries);
};

// What a tile shows (its ImageKind entry): its aerial image, or a correlation image.
inline constexpr std::int16_t kAerialImageKind = 1;
inline constexpr std::int16_t kCorrelationImageKind = 2;

// True when the set already holds kMaxViews images.
bool SetIsFull(const ImageSet& set);

// Fills entry `index` (0 to kImageEntries - 1, beyond the tiles as well) from `reader`, which
// stands at the header's first item and is left just after its last item: the record, its
// rotation matrix, and image_kind[index] := kAerialImageKind. ImageCount is left alone; the
// caller counts the entry when it joins the set. A malformed header throws
// common::InputError and leaves the entry, its matrix and its kind as they were; an index
// outside the arrays (or `image_kind`) throws std::out_of_range.
void ReadImageHeader(ImageSet& set, int index, common::TextItemReader& reader,
                     std::span<std::int16_t> image_kind);

// Rebuilds the rotation matrix of entry `index` from its angles; an index outside the arrays
// throws std::out_of_range.
void ComputeRotationMatrix(ImageSet& set, int index);

// The one way an image joins the set: appends a record that has been read whole as entry
// ImageCount, builds its rotation matrix and counts it, all in one step. Returns the new
// entry's index; no value (and nothing changed) when the set is full.
std::optional<int> AppendImage(ImageSet& set, ImageRecord record);

// Adds the image whose header `reader` stands at: the header is read whole into a new record,
// which AppendImage then appends, and image_kind of its entry becomes kAerialImageKind; a
// header that fails to read leaves the set and `image_kind` as they were (the error
// propagates). Returns the new entry's index; no value, with nothing read, when the set is
// full. An `image_kind` too short for the new entry throws std::out_of_range.
std::optional<int> AppendImageFromHeader(ImageSet& set, common::TextItemReader& reader,
                                         std::span<std::int16_t> image_kind);

// Removes image `index` (0 to ImageCount - 1): the images after it move down by one with
// their records, their rotation matrices are rebuilt, and the count drops by one. An index
// outside the set changes nothing.
void RemoveImage(ImageSet& set, int index);

// Empties the set; the records stay behind as stale entries.
void RemoveAllImages(ImageSet& set);

// Removes entry `index` of a per-image array of which the first `count` entries are in use:
// entries index + 1 to count - 1 move down by one, so whatever a tile holds for its image
// stays with that image. The entries are copied, so the entry freed at count - 1 keeps its
// old value. An index outside 0 .. count - 1 (or a count beyond the array) changes nothing.
template <typename Entries>
void RemovePerImageEntry(Entries& entries, int index, int count) {
  if (index < 0 || index >= count || static_cast<std::size_t>(count) > std::size(entries)) return;
  for (int j = index; j < count - 1; ++j) {
    entries[static_cast<std::size_t>(j)] = entries[static_cast<std::size_t>(j + 1)];
  }
}

// What the answer to the removal prompt asks for.
struct RemovalChoice {
  enum class Kind {
    All,         // 100: every image
    One,         // the image at `index`
    OutOfRange,  // a whole number that names no image of the set
    Invalid,     // not a number, or outside the 16-bit range
  };
  Kind kind = Kind::Invalid;
  int index = -1;
};

// The removal prompt for a set of `image_count` images.
std::string RemovalPrompt(int image_count);

// Reads a non-empty answer to the removal prompt: a number taken to the nearest whole number
// (halves to the even neighbour, so 2.5 is 2), 100 for all images.
RemovalChoice ParseRemovalAnswer(std::string_view answer, int image_count);

// A point header file: one image that sees a ground point.
struct PointHeader {
  std::int16_t id = 0;      // the image id of the camera table, kept as the point's id
  std::string header_path;  // the image's header file, as the file names it
  XyzRecord point;
};

// Reads the five items of a point header file (id, header path, X, Y, Z) and checks them all
// before returning. Throws common::InputError naming the file, the line and the item when
// the file cannot be read, an item is missing or not a number, the id does not fit 16 bits
// (it is taken to the nearest whole number, halves to the even neighbour) or the header path
// is empty (or blank).
PointHeader ReadPointHeaderFile(const std::filesystem::path& file);

// The start point of the intersection and the pan centre after an image was added while no
// 3D solution exists: 5 m east and 2 m north of the first image's projection centre, at 200 m.
XyzRecord InitialApproximation(const ImageRecord& first_image);

}  // namespace quorv::photogrammetry
