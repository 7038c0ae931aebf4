// The TIFF header readers of the calculation library, both of them, over the input's bytes.
// Invariants: no read is asked for past the file's end; a refusal keeps no result and the
// reader that shows its tags says why last; the silent reader shows nothing; at most
// kMaxTileOffsets tile offsets are copied; where both readers take a file they agree on every
// field but the data offset.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "kernels/tiff_header.h"

namespace {

using namespace quorv;

numlib::TiffHeaderResult Read(std::span<const std::uint8_t> file, numlib::TiffReader reader) {
  const numlib::TiffSource source{file.size(), [file](std::uint64_t offset, std::span<std::uint8_t> out) {
                                    QUORV_FUZZ_CHECK(
                                        offset <= file.size() && out.size() <= file.size() - offset,
                                        "no read past the end of the file");
                                    if (!out.empty())
                                      std::memcpy(out.data(), file.data() + offset, out.size());
                                    return true;
                                  }};
  numlib::TiffHeaderResult result = numlib::ReadTiffHeader(source, reader, "c:\\data\\fuzz.tif");
  QUORV_FUZZ_CHECK(result.tile_offsets.size() <= numlib::kMaxTileOffsets, "at most the stated tile offsets");
  if (!result.ok) {
    QUORV_FUZZ_CHECK(result.tile_offsets.empty() || reader == numlib::TiffReader::DataOffset,
                     "a refused file hands over no tile offsets");
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const numlib::TiffHeaderResult tags = Read(file, numlib::TiffReader::Tags);
  const numlib::TiffHeaderResult silent = Read(file, numlib::TiffReader::DataOffset);
  QUORV_FUZZ_CHECK(silent.messages.empty(), "the silent reader shows nothing");
  if (!tags.ok) {
    QUORV_FUZZ_CHECK(!tags.messages.empty() && tags.messages.back().caption == "Tageja",
                     "a refusal is told last");
  }
  if (tags.ok && silent.ok) {
    QUORV_FUZZ_CHECK(tags.width == silent.width && tags.length == silent.length &&
                         tags.planar == silent.planar && tags.compression == silent.compression &&
                         tags.samples == silent.samples,
                     "both readers read the same fields");
  }
  return 0;
}
