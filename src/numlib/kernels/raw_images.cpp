/*
 * Converts raw image files byte by byte: one routine deinterleaves three-byte pixels into three
 * files, the other combines two fixed test images into pixels in the caller's buffer. Both turn
 * program path strings into host paths through small open helpers, check the wanted range against
 * the file size before reading a pixel, and answer failures with a message and a zero result. The
 * splitter works in chunks and has to keep its outputs explicitly at the end. The combiner reads
 * the rows of both images into memory before it writes to the buffer, so a failed run leaves that
 * unchanged.
 */
#include "kernels/raw_images.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/file_reading.h"
#include "kernels/files.h"
#include "kernels/message.h"

namespace quorv::numlib {
namespace {

constexpr const char* kSplitCaption = "Slpit";
constexpr const char* kRawCaption = "Msgbox from withn quorvcalc.DLL";
constexpr const char* kLeftFile = "d:\\test_left.raw";
constexpr const char* kRightFile = "d:\\test_right.raw";

// Pixels split per step, so no row needs to fit in memory whole.
constexpr std::uint64_t kSplitChunkPixels = 1 << 16;

// A name that cannot be mapped yields a default-constructed file, which lets callers handle both
// failures with the one ok() test.
common::ReadOnlyFile OpenInput(const char* program_path) {
  const std::optional<std::filesystem::path> file = MapFileName(program_path);
  return file ? common::ReadOnlyFile::Open(*file) : common::ReadOnlyFile();
}

// Empty when the name cannot be mapped or the open fails. The caller owns the file and has to call
// Keep() for the output to stay.
std::optional<OutputFile> CreateOutput(const char* program_path) {
  const std::optional<std::filesystem::path> file = MapFileName(program_path);
  return file ? OutputFile::Open(*file) : std::nullopt;
}

}  // namespace

// Blue comes before green in the parameters, though files and bands are handled red, green, blue.
// All four names are plain strings, so a swap at a call still compiles.
std::int32_t SplitToRgb(std::int32_t rows, std::int32_t width, const char* input, const char* red,
                        const char* blue, const char* green) {
  ShowMessage("Split: arvo kork " + IntText(rows) + " \n", kSplitCaption);
  ShowMessage("Split: arvo lev " + IntText(width) + " \n", kSplitCaption);
  if (rows < 0 || width < 0) {
    ShowMessage("Split: the row count and the width must not be negative \n", kSplitCaption);
    return 0;
  }
  common::ReadOnlyFile in = OpenInput(input);
  if (!in.ok()) {
    ShowMessage("Split: luettavan tiedoston avaus ei onnistunut! \n", kSplitCaption);
    return 0;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(width);
  // Compares in whole pixels: a 10-byte file holds 3, so 3 are accepted and 4 refused. Bytes after
  // the wanted pixels are ignored.
  if (in.Size() / 3 < pixels) {
    ShowMessage("Split: the input file holds fewer than " + IntText(rows) + " rows of " + IntText(width) +
                    " pixels \n",
                kSplitCaption);
    return 0;
  }
  std::optional<OutputFile> red_out = CreateOutput(red);
  if (!red_out) {
    ShowMessage("Split:kirjoitettavan (Red) tiedoston avaus ei onnistunut! \n", kSplitCaption);
    return 0;
  }
  std::optional<OutputFile> green_out = CreateOutput(green);
  if (!green_out) {
    ShowMessage("Split:kirjoitettavan (Green) tiedoston avaus ei onnistunut! \n", "Split");
    return 0;
  }
  std::optional<OutputFile> blue_out = CreateOutput(blue);
  if (!blue_out) {
    ShowMessage("Split:kirjoitettavan (Blue) tiedoston avaus ei onnistunut! \n", kSplitCaption);
    return 0;
  }
  std::vector<std::uint8_t> interleaved;
  std::array<std::vector<std::uint8_t>, 3> bands;
  // The last chunk may be shorter: 70000 pixels go as 65536 and then 4464, the second read
  // starting at byte 196608. With 0 rows or width 0 the loop is skipped and the outputs are kept
  // with nothing appended.
  for (std::uint64_t first = 0; first < pixels; first += kSplitChunkPixels) {
    const std::size_t count = static_cast<std::size_t>(std::min(kSplitChunkPixels, pixels - first));
    interleaved.resize(3 * count);
    if (!in.ReadAt(interleaved.data(), interleaved.size(), 3 * first)) {
      ShowMessage("Split: reading the input file failed: " + in.Problem() + " \n", kSplitCaption);
      return 0;
    }
    for (std::size_t band = 0; band < 3; ++band) {
      bands[band].resize(count);
      // Band 1, for example, takes bytes 1, 4, 7, ... of the chunk.
      for (std::size_t i = 0; i < count; ++i) bands[band][i] = interleaved[3 * i + band];
    }
    if (!red_out->Append(bands[0]) || !green_out->Append(bands[1]) || !blue_out->Append(bands[2])) {
      ShowMessage("Split: writing the output files failed \n", kSplitCaption);
      return 0;
    }
  }
  // Reached only once all chunks are appended; the returns above leave the outputs unkept, which
  // is what removes them.
  if (!red_out->Keep() || !green_out->Keep() || !blue_out->Keep()) {
    ShowMessage("Split: writing the output files failed \n", kSplitCaption);
    return 0;
  }
  return 1;
}

// The cap is first needed at 183: 182 gives 2548 / 10 = 254, while 183 gives 256, which would
// become 0 in a byte.
std::uint8_t BrightenedLeft(std::uint8_t v) {
  // In whole numbers, so no product lands just below its whole value (45 gives 63).
  return static_cast<std::uint8_t>(std::min(255, v * 14 / 10));
}

double ReadBinaryFiles(std::span<std::uint8_t, kTestRows * kTestRowBytes> out, std::int32_t a, std::int32_t b,
                       std::int32_t c, std::int32_t d) {
  ShowMessage(kLeftFile, kRawCaption);
  ShowMessage(kRightFile, kRawCaption);
  common::ReadOnlyFile left = OpenInput(kLeftFile);
  if (!left.ok()) {
    ShowMessage("Normalized: Opening the RAW input file failed left, \n", kRawCaption);
    return 0.0;
  }
  common::ReadOnlyFile right = OpenInput(kRightFile);
  if (!right.ok()) {
    ShowMessage("Normalized: Opening the RAW input file failed right, \n", kRawCaption);
    return 0.0;
  }
  // Pixels 0, 2, ... up to c - b: each gives three bytes of the output row and reads byte i.
  const std::int64_t last = std::int64_t{c} - b;
  // With b = 10 and c = 15, last is 5 and pixels 0, 2, 4 are used: 5 / 2 + 1 = 3. When c is below
  // b there are 0 pixels; the files are still checked and read, and the buffer stays as it was.
  const std::size_t pixels = last < 0 ? 0 : static_cast<std::size_t>(last / 2 + 1);
  // Allows 1200 pixels, reached at c - b = 2399. This also keeps the source index 2 * j at 2398 or
  // less, inside the 2400 bytes read per row.
  if (3 * pixels > kTestRowBytes) {
    ShowMessage("ReadBinaryFiles: columns " + IntText(b) + " to " + IntText(c) +
                    " do not fit the output rows of 3600 bytes, \n",
                kRawCaption);
    return 0.0;
  }
  // The read positions fall with k, so the first and the last row bound them all.
  const auto position = [&](std::int64_t k) { return std::int64_t{d} * (11736 - 2 * k - a) + b; };
  const std::int64_t first = position(0);
  const std::int64_t final_row = position(kTestRows - 1);
  // Minimum and maximum cover a negative d too, where the positions rise instead. With a = 0, b =
  // 0 and d = 1 the rows start at 11736 down to 9338, so bytes 9338 to 14135 must exist.
  const std::int64_t lowest = std::min(first, final_row);
  const std::int64_t highest = std::max(first, final_row) + static_cast<std::int64_t>(kTestReadBytes);
  for (const auto& [file, name] : {std::pair{&left, kLeftFile}, std::pair{&right, kRightFile}}) {
    // The negative test has to come first: only then does the cast of highest to unsigned keep its
    // value.
    if (lowest < 0 || static_cast<std::uint64_t>(highest) > file->Size()) {
      ShowMessage("ReadBinaryFiles: the rows asked for lie outside " + std::string(name) + ", \n",
                  kRawCaption);
      return 0.0;
    }
  }
  std::vector<std::uint8_t> left_rows(kTestRows * kTestReadBytes);
  std::vector<std::uint8_t> right_rows(kTestRows * kTestReadBytes);
  for (std::size_t k = 0; k < kTestRows; ++k) {
    const auto at = static_cast<std::uint64_t>(position(static_cast<std::int64_t>(k)));
    if (!left.ReadAt(left_rows.data() + k * kTestReadBytes, kTestReadBytes, at) ||
        !right.ReadAt(right_rows.data() + k * kTestReadBytes, kTestReadBytes, at)) {
      ShowMessage("ReadBinaryFiles: reading the test images failed, \n", kRawCaption);
      return 0.0;
    }
  }
  for (std::size_t k = 0; k < kTestRows; ++k) {
    const std::uint8_t* const l = left_rows.data() + k * kTestReadBytes;
    const std::uint8_t* const r = right_rows.data() + k * kTestReadBytes;
    std::uint8_t* row = out.data() + k * kTestRowBytes;
    for (std::size_t j = 0; j < pixels; ++j) {
      // Bytes of the row from 3 * pixels on keep what the caller had there.
      row[3 * j] = r[2 * j];
      row[3 * j + 1] = BrightenedLeft(l[2 * j]);
      row[3 * j + 2] = 0;
    }
  }
  return 1.0;
}

}  // namespace quorv::numlib
