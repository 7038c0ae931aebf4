/*
 * Keeps the images shown in the tiles as parallel arrays of records and rotation matrices, and
 * reads the texts that go with them. ImageCount bounds the entries in use, and a function that
 * changes a record also brings the matrix of that entry up to date. Additions go through
 * AppendImage, which raises the count last; removal shifts later records down before lowering it.
 * Indexes are checked before anything is read or written.
 */
#include "photogrammetry/image_set.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "photogrammetry/image_header.h"

namespace quorv::photogrammetry {
namespace {

constexpr int kRemoveAll = 100;

std::size_t Slot(int index) { return static_cast<std::size_t>(index); }

// Entry `index` of the set's arrays and of a per-entry array of `others` entries.
std::size_t Entry(const ImageSet& set, int index, std::size_t others, const char* routine) {
  // The shortest array sets the limit: with 701 records and matrices but nine kinds, index 9
  // throws. Negative indexes are tested first because the cast to std::size_t would wrap them to
  // huge values.
  const std::size_t entries = std::min({set.ImageRecords.size(), set.RotationMatrices.size(), others});
  if (index < 0 || Slot(index) >= entries) {
    throw std::out_of_range(std::string(routine) + ": no image entry " + std::to_string(index));
  }
  return Slot(index);
}

}  // namespace

bool SetIsFull(const ImageSet& set) { return set.ImageCount >= kMaxViews; }

void ReadImageHeader(ImageSet& set, int index, common::TextItemReader& reader,
                     std::span<std::int16_t> image_kind) {
  const std::size_t slot = Entry(set, index, image_kind.size(), "ReadImageHeader");
  // The one-argument overload returns a complete new record or throws, so the entry is assigned
  // only after the whole header has been read.
  set.ImageRecords[slot] = ReadImageHeader(reader);
  set.RotationMatrices[slot] = ComputeRotationMatrix(set.ImageRecords[slot]);
  image_kind[slot] = kAerialImageKind;
}

void ComputeRotationMatrix(ImageSet& set, int index) {
  const std::size_t slot = Entry(set, index, set.ImageRecords.size(), "ComputeRotationMatrix");
  set.RotationMatrices[slot] = ComputeRotationMatrix(set.ImageRecords[slot]);
}

std::optional<int> AppendImage(ImageSet& set, ImageRecord record) {
  if (SetIsFull(set) || set.ImageCount < 0) return std::nullopt;
  const int index = set.ImageCount;
  // The matrix is built while `record` is still whole, before it is moved into the array.
  set.RotationMatrices[Slot(index)] = ComputeRotationMatrix(record);
  set.ImageRecords[Slot(index)] = std::move(record);
  set.ImageCount = static_cast<std::int16_t>(index + 1);
  return index;
}

std::optional<int> AppendImageFromHeader(ImageSet& set, common::TextItemReader& reader,
                                         std::span<std::int16_t> image_kind) {
  if (SetIsFull(set) || set.ImageCount < 0) return std::nullopt;
  // Checked before the header is read, so a short `image_kind` throws with the reader and the set
  // untouched. The slot is the same entry AppendImage fills next.
  const std::size_t slot = Entry(set, set.ImageCount, image_kind.size(), "AppendImageFromHeader");
  const std::optional<int> index = AppendImage(set, ReadImageHeader(reader));
  image_kind[slot] = kAerialImageKind;
  return index;
}

void RemoveImage(ImageSet& set, int index) {
  const int count = set.ImageCount;
  if (index < 0 || index >= count) return;
  RemovePerImageEntry(set.ImageRecords, index, count);
  // With five images and index 1, records 2 to 4 now sit at 1 to 3, so just those three matrices
  // are rebuilt.
  for (int j = index; j < count - 1; ++j) ComputeRotationMatrix(set, j);
  set.ImageCount = static_cast<std::int16_t>(count - 1);
}

void RemoveAllImages(ImageSet& set) { set.ImageCount = 0; }

std::string RemovalPrompt(int image_count) {
  return "Which image (one at a time or all) do you wish to remove from the set: 0-" +
         common::FormatGeneral(static_cast<double>(image_count - 1)) + " ? (100 = all images)";
}

RemovalChoice ParseRemovalAnswer(std::string_view answer, int image_count) {
  RemovalChoice choice;
  const std::optional<std::int16_t> whole = common::ParseInt16(answer);
  if (!whole) return choice;
  // Tested before the range check, which would otherwise report 100 as OutOfRange. In a set of
  // three images, 2 gives One with index 2, and 3 gives OutOfRange.
  if (*whole == kRemoveAll) {
    choice.kind = RemovalChoice::Kind::All;
  } else if (*whole < 0 || *whole > image_count - 1) {
    choice.kind = RemovalChoice::Kind::OutOfRange;
  } else {
    choice.kind = RemovalChoice::Kind::One;
    choice.index = *whole;
  }
  return choice;
}

PointHeader ReadPointHeaderFile(const std::filesystem::path& file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(file);
  PointHeader header;
  header.id = common::NamedItem("item 1 (id)", [&reader] { return reader.NextInt16(); });
  header.header_path = common::NamedItem("item 2 (header path)", [&reader] { return reader.NextPath(); });
  if (header.header_path.find_first_not_of(" \t") == std::string::npos) {
    throw common::InputError(reader.FileName(), reader.ItemLine(), "item 2 (header path): the path is empty");
  }
  header.point.X = common::NamedItem("item 3 (X)", [&reader] { return reader.NextNumber(); });
  header.point.Y = common::NamedItem("item 4 (Y)", [&reader] { return reader.NextNumber(); });
  header.point.Z = common::NamedItem("item 5 (Z)", [&reader] { return reader.NextNumber(); });
  return header;
}

XyzRecord InitialApproximation(const ImageRecord& first_image) {
  return {first_image.X0 + 5.0, first_image.Y0 + 2.0, 200.0};
}

}  // namespace quorv::photogrammetry
