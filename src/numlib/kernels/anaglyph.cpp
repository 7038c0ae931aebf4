/*
 * Composes two raw images into one red-cyan 24-bit bitmap, row by row. CreateAnaglyph checks the
 * request, opens both inputs and then the output, and appends the header. For each bitmap row,
 * ReadImageRow fills a left and a right buffer, whose pixels are merged into a third buffer that
 * is appended. Every failure leaves through one helper that shows a message and gives 0.0; success
 * needs the final Keep.
 */
#include "kernels/anaglyph.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bmp.h"
#include "common/file_reading.h"
#include "kernels/files.h"
#include "kernels/message.h"

namespace quorv::numlib {
namespace {

constexpr const char* kCaption = "Msgbox from withn quorvcalc.DLL";
constexpr const char* kRightRowCaption = "Msgbox from within quorvcalc.DLL";

// A name that cannot be mapped gives a default-constructed file, so the caller has just ok() to
// test for both kinds of failure.
common::ReadOnlyFile OpenImage(const char* program_path) {
  const std::optional<std::filesystem::path> file = MapFileName(program_path);
  return file ? common::ReadOnlyFile::Open(*file) : common::ReadOnlyFile();
}

// Reads the `count` pixels of image row `file_row` (counted in the file, bottom row first) from
// image column `first` on into `row`; columns outside the image, rows outside it and bytes past
// the file's end stay 0.
bool ReadImageRow(common::ReadOnlyFile& image, const AnaglyphRequest& r, std::int64_t bpp,
                  std::int64_t file_row, std::int64_t first, std::span<std::uint8_t> row) {
  std::fill(row.begin(), row.end(), std::uint8_t{0});
  if (file_row < 0 || file_row >= r.height) return true;
  const std::int64_t count = static_cast<std::int64_t>(row.size()) / bpp;
  // Pixels k0 up to but not including k1 of the buffer lie inside the image. With first = -2, a
  // width of 100 and 10 pixels wanted, k0 is 2 and k1 is 10, so 8 pixels are read from image
  // column 0 and the first two stay black.
  const std::int64_t k0 = std::max<std::int64_t>(0, -first);
  const std::int64_t k1 = std::min<std::int64_t>(count, std::int64_t{r.width} - first);
  if (k1 <= k0) return true;
  const auto start = static_cast<std::uint64_t>(bpp * (std::int64_t{r.width} * file_row + first + k0));
  const std::uint64_t wanted = static_cast<std::uint64_t>(bpp * (k1 - k0));
  if (start >= image.Size()) return true;
  // The unsigned subtraction cannot wrap, because a start at or past the end has already returned.
  // A file that ends within the row yields its remaining bytes.
  const std::uint64_t available = std::min(wanted, image.Size() - start);
  return image.ReadAt(row.data() + bpp * k0, static_cast<std::size_t>(available), start);
}

}  // namespace

double CreateAnaglyph(const char* left, const char* right, const char* bitmap, const AnaglyphRequest& r) {
  const auto fail = [](const std::string& text, const char* caption = kCaption) {
    ShowMessage(text, caption);
    return 0.0;
  };
  if (r.width < 1 || r.height < 1 || r.rows < 1 || r.columns < 1) {
    return fail("CreateBmp: image and bitmap sizes must be at least 1, \n");
  }
  if (r.mode != 0 && r.mode != 1) return fail("CreateBmp: the mode must be 0 or 1, \n");
  const std::int64_t bpp = r.mode == 1 ? 3 : 1;
  // Dividing the limit instead of multiplying the size keeps the test itself from overflowing;
  // ReadImageRow's byte offsets rely on this bound.
  if (std::int64_t{r.width} * r.height > std::numeric_limits<std::int64_t>::max() / bpp) {
    return fail("CreateBmp: the images are too large, \n");
  }
  // The outer % 4 turns a padding of 4 into 0. Five columns take 15 bytes plus 1, four columns
  // take 12 plus 0.
  const std::int64_t padding = (4 - (3 * std::int64_t{r.columns}) % 4) % 4;
  const std::int64_t row_bytes = 3 * std::int64_t{r.columns} + padding;
  const std::int64_t file_size =
      static_cast<std::int64_t>(common::kBmpHeaderBytes) + std::int64_t{r.rows} * row_bytes;
  if (file_size > std::numeric_limits<std::uint32_t>::max()) {
    return fail("CreateBmp: the bitmap would be larger than its 32-bit size field, \n");
  }

  common::ReadOnlyFile left_image = OpenImage(left);
  if (!left_image.ok()) return fail("Opening the RAW input file failed, \n");
  common::ReadOnlyFile right_image = OpenImage(right);
  if (!right_image.ok()) return fail("Opening the RAW input file failed, \n");
  // The output is opened after both inputs, so a missing image returns before the bitmap's path is
  // touched.
  const std::optional<std::filesystem::path> bitmap_file = MapFileName(bitmap);
  std::optional<OutputFile> out = bitmap_file ? OutputFile::Open(*bitmap_file) : std::nullopt;
  if (!out) return fail("Opening the BMP output file failed\n");
  // A negative height: the rows are stored top row first.
  if (!out->Append(common::Bmp24Header(static_cast<std::uint32_t>(file_size), r.columns, -r.rows))) {
    return fail("Writing the BMP output file failed\n");
  }

  // Subtracting in 64 bits avoids overflow for extreme columns. When e is not above a the result
  // is 0, and an all-black bitmap is still written.
  const std::int64_t composed = std::clamp<std::int64_t>(std::int64_t{r.e} - r.a, 0, r.columns);
  std::vector<std::uint8_t> bitmap_row, left_row, right_row;
  try {
    // The new bytes are zero and the loop below writes just the composed pixels, so the padding
    // and the columns to their right stay 0 in every row without being cleared again.
    bitmap_row.resize(static_cast<std::size_t>(row_bytes));
  } catch (const std::bad_alloc&) {
    return fail("Normalized: Could not allocate memory, row: p_bkuva \n");
  }
  try {
    left_row.resize(static_cast<std::size_t>(bpp * composed));
  } catch (const std::bad_alloc&) {
    return fail("Normalized: Could not allocate memory, row: p_lrow \n");
  }
  try {
    right_row.resize(static_cast<std::size_t>(bpp * composed));
  } catch (const std::bad_alloc&) {
    return fail("Normalized: Could not allocate memory, row: p_rrow \n", kRightRowCaption);
  }
  for (std::int64_t i = 0; i < r.rows; ++i) {
    // Image row c + i - 1 from the top is file row H - i - c.
    if (!ReadImageRow(left_image, r, bpp, std::int64_t{r.height} - i - r.c, r.a, left_row) ||
        !ReadImageRow(right_image, r, bpp, std::int64_t{r.height} - i - r.d, r.b, right_row)) {
      return fail("Reading the RAW input file failed, \n");
    }
    for (std::int64_t k = 0; k < composed; ++k) {
      std::uint8_t red = 0, cyan = 0;
      const auto at = static_cast<std::size_t>(bpp * k);
      if (r.mode == 0) {
        red = left_row[at];
        cyan = right_row[at];
      } else {
        // The sum is formed as int, so it can reach 765 without wrapping, and the division rounds
        // down: 10, 20 and 25 give 18.
        red = static_cast<std::uint8_t>((left_row[at] + left_row[at + 1] + left_row[at + 2]) / 3);
        cyan = static_cast<std::uint8_t>((right_row[at] + right_row[at + 1] + right_row[at + 2]) / 3);
      }
      const auto pixel = static_cast<std::size_t>(3 * k);
      bitmap_row[pixel] = cyan;      // blue
      bitmap_row[pixel + 1] = cyan;  // green
      bitmap_row[pixel + 2] = red;
    }
    if (!out->Append(bitmap_row)) return fail("Writing the BMP output file failed\n");
  }
  // This must come last: an output destroyed without being kept is removed, which is how the
  // earlier returns leave no partial bitmap.
  if (!out->Keep()) return fail("Writing the BMP output file failed\n");
  return 1.0;
}

}  // namespace quorv::numlib
