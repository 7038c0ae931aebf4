// The library's exported entries, one for each entry of quorvcalc_exports.def: thin C
// wrappers over the kernels. Each checks its pointer arguments (a null pointer gives 0 and
// touches nothing) and converts between the C argument kinds and the kernels' types.
#include <quorvcalc.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/file_reading.h"
#include "common/paths.h"

#include "kernels/anaglyph.h"
#include "kernels/elementary.h"
#include "kernels/files.h"
#include "kernels/least_squares.h"
#include "kernels/message.h"
#include "kernels/normalized_image.h"
#include "kernels/raw_images.h"
#include "kernels/strip_tiling.h"
#include "kernels/tiff_header.h"
#include "kernels/triangulation.h"

namespace numlib = quorv::numlib;

static_assert(numlib::kMaxTileOffsets == QUORVCALC_MAX_TILE_OFFSETS, "the header states the kernels' limit");

namespace {

// Runs an export's body; no exception leaves the library (one that gets here gives `failure`).
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// Both TIFF header readers: the file opened (no message when it cannot be), read, its messages
// shown, and the results stored only when all was read.
int32_t ReadTiffHeaderInto(numlib::TiffReader reader, std::span<int32_t* const, 6> fields, const char* name,
                           int32_t* tile_offsets) {
  const std::optional<std::filesystem::path> file = numlib::MapFileName(name);
  if (!file) return 0;
  quorv::common::ReadOnlyFile opened = quorv::common::ReadOnlyFile::Open(*file);
  if (!opened.ok()) return 0;
  const numlib::TiffSource source{opened.Size(),
                                  [&opened](std::uint64_t offset, std::span<std::uint8_t> out) {
                                    return opened.ReadAt(out.data(), out.size(), offset);
                                  }};
  const numlib::TiffHeaderResult result = numlib::ReadTiffHeader(source, reader, name);
  for (const numlib::TiffMessage& message : result.messages)
    numlib::ShowMessage(message.text, message.caption.c_str());
  if (!result.ok) return 0;
  const int32_t values[] = {result.length, result.width,       result.offset,
                            result.planar, result.compression, result.samples};
  for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = values[i];
  std::copy(result.tile_offsets.begin(), result.tile_offsets.end(), tile_offsets);
  return 1;
}

bool AnyNull(std::initializer_list<const void*> pointers) {
  return std::find(pointers.begin(), pointers.end(), nullptr) != pointers.end();
}

constexpr const char* kLibraryCaption = "Msgbox from withn quorvcalc.DLL";
constexpr const char* kVertexFilterFile = "C:\\temp\\tolmark\\sd_demo\\Vertices.txt";

// Replaces the vertex filter's file with `text`. The folder is not created; a name the data
// root refuses counts as a file that cannot be created.
bool WriteVertexFilterFile(const std::string& text, bool& opened) {
  opened = false;
  std::string file;
  try {
    file = quorv::common::MapPath(kVertexFilterFile).string();
  } catch (const std::exception&) {
    return false;
  }
  std::FILE* stream = std::fopen(file.c_str(), "wb");
  if (stream == nullptr) return false;
  opened = true;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fclose(stream) == 0 && written;
}

}  // namespace

extern "C" {

void quorvcalc_set_message_handler(QuorvcalcMessageHandler handler, void* user) {
  numlib::SetMessageHandler(handler, user);
}

double MYFUNC_ATAN2(double y, double x) { return numlib::Atan2(y, x); }
double MYFUNC_ATAN(double v) { return numlib::Atan(v); }
double MYFUNC_FLOOR(double v) { return numlib::Floor(v); }
double MYFUNC_CEIL(double v) { return numlib::Ceil(v); }
double MYFUNC_ASIN(double v) { return numlib::Asin(v); }
double MYFUNC_ACOS(double v) { return numlib::Acos(v); }

int32_t MYFUNC_MKTIME(int32_t* record_of_nine) {
  if (record_of_nine == nullptr) return 0;
  numlib::NormaliseCalendarTime(
      std::span<std::int32_t, numlib::kCalendarFields>(record_of_nine, numlib::kCalendarFields));
  return 1;
}

int32_t MYFUNC_MASKING(uint8_t* a, uint8_t* b, uint8_t* out) {
  if (a == nullptr || b == nullptr || out == nullptr) return 0;
  *out = numlib::MaskBytes(*a, *b);
  return 1;
}

int32_t MYFUNC_BYTESHIFT(uint8_t* a, uint8_t* direction, uint8_t* n, uint8_t* out) {
  if (a == nullptr || direction == nullptr || n == nullptr || out == nullptr) return 0;
  const numlib::ByteShift result = numlib::ShiftByte(*a, *direction, *n);
  *out = result.value;
  return result.shifted ? 1 : 0;
}

int32_t MYFUNC_BYTECONC(uint8_t* a, uint8_t* b, uint8_t* n, int16_t* out) {
  if (a == nullptr || b == nullptr || n == nullptr || out == nullptr) return 0;
  *out = numlib::ConcatenateBytes(*a, *b, *n);
  return 1;
}

double MYFUNC_CREATENORMALIZEDIMAGE(double f, int32_t out_width, int32_t out_height, int32_t in_width,
                                    int32_t in_height, const char* input, const char* output, const double* g,
                                    const double* a, const double* m) {
  if (AnyNull({input, output, g, a, m})) return 0.0;
  return Guarded(0.0, [&] {
    numlib::NormalizingGeometry geometry;
    geometry.f = f;
    std::copy(g, g + geometry.g.size(), geometry.g.begin());
    std::copy(a, a + geometry.a.size(), geometry.a.begin());
    std::copy(m, m + geometry.m.size(), geometry.m.begin());
    return numlib::CreateNormalizedImage(geometry, out_width, out_height, in_width, in_height, input, output);
  });
}

double MYFUNC_CREATEBMP(const char* left, const char* right, const char* bitmap, int32_t, int32_t a,
                        int32_t b, int32_t c, int32_t d, int32_t e, int32_t, int32_t, int32_t, double, double,
                        int32_t W, int32_t H, int32_t h, int32_t l, int32_t mode) {
  if (AnyNull({left, right, bitmap})) return 0.0;
  const numlib::AnaglyphRequest request{a, b, c, d, e, W, H, h, l, mode};
  return Guarded(0.0, [&] { return numlib::CreateAnaglyph(left, right, bitmap, request); });
}

int32_t MYFUNCSPLITTORGB(int32_t rows, int32_t width, const char* input, const char* red, const char* blue,
                         const char* green) {
  if (AnyNull({input, red, blue, green})) return 0;
  return Guarded(0, [&] { return numlib::SplitToRgb(rows, width, input, red, blue, green); });
}

double MYFUNC_READBINARYFILES(uint8_t* out, int32_t a, int32_t, int32_t b, int32_t, int32_t c, int32_t d) {
  if (out == nullptr) return 0.0;
  return Guarded(0.0, [&] {
    return numlib::ReadBinaryFiles(std::span<uint8_t, numlib::kTestRows * numlib::kTestRowBytes>(
                                       out, numlib::kTestRows * numlib::kTestRowBytes),
                                   a, b, c, d);
  });
}

int32_t MYFUNCREADTIFFHEADER(int32_t* length, int32_t* width, int32_t* strip_offset, int32_t* planar,
                             int32_t* compression, int32_t* samples, const char* name,
                             int32_t* tile_offsets) {
  if (AnyNull({length, width, strip_offset, planar, compression, samples, name, tile_offsets})) return 0;
  numlib::ShowMessage("Harmiton ilmoitus Dll:n sis\u00e4lt\u00e4\n", "Tageja");
  int32_t* const fields[] = {length, width, strip_offset, planar, compression, samples};
  return Guarded(0, [&] { return ReadTiffHeaderInto(numlib::TiffReader::Tags, fields, name, tile_offsets); });
}

int32_t MYFUNCREADTIFFHEADERZUMVEL(int32_t* length, int32_t* width, int32_t* data_offset, int32_t* planar,
                                   int32_t* compression, int32_t* samples, const char* name,
                                   int32_t* tile_offsets) {
  if (AnyNull({length, width, data_offset, planar, compression, samples, name, tile_offsets})) return 0;
  int32_t* const fields[] = {length, width, data_offset, planar, compression, samples};
  return Guarded(
      0, [&] { return ReadTiffHeaderInto(numlib::TiffReader::DataOffset, fields, name, tile_offsets); });
}

double MYFUNC_MATLABCALLNOMSGS(double) {
  return Guarded(0.0, [] { return numlib::RunLeastSquares(numlib::LsRun::Silent); });
}
double MYFUNC_MATLABCALL(double) {
  return Guarded(0.0, [] { return numlib::RunLeastSquares(numlib::LsRun::WithMessages); });
}
double MYFUNC_MATLABCALLRESECTION(double) {
  return Guarded(0.0, [] { return numlib::RunLeastSquares(numlib::LsRun::WithReport); });
}
double MYFUNC_MATLABSVD(double) {
  return Guarded(0.0, [] { return numlib::RunCovarianceTest(); });
}

int32_t MYFUNC_LIDARDIVISION(const char* strip_name) {
  return Guarded(0, [strip_name] { return numlib::DivideStrip(strip_name); });
}

int32_t MYFUNC_TRIANGULATE(int32_t n, double* vertices, int32_t* triangles, int32_t* count) {
  if (n <= 0 || vertices == nullptr || triangles == nullptr || count == nullptr) {
    if (n <= 0 && count != nullptr) *count = 0;
    return QUORVCALC_TRIANGULATE_NO_TRIANGLE;
  }
  const auto points = static_cast<std::size_t>(n);
  std::int32_t triangle_count = 0;
  const numlib::TriangulationStatus status =
      numlib::Triangulate(std::span<double>(vertices, 3 * points),
                          std::span<std::int32_t>(triangles, 3 * 4 * points), triangle_count);
  *count = triangle_count;
  return static_cast<int32_t>(status);
}

int32_t MYFUNC_FINDPEAKS(int32_t n, double* vertices, int32_t* triangles, int32_t t, double slope_limit) {
  const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
  const std::size_t corners = t > 0 ? 3 * static_cast<std::size_t>(t) : 0;
  if ((points > 0 && vertices == nullptr) || (corners > 0 && triangles == nullptr)) return 0;
  try {
    const std::span<const double> vertex_span(vertices, 3 * points);
    const std::span<const std::int32_t> triangle_span(triangles, corners);
    const std::int64_t missing = numlib::FirstTriangleWithMissingVertex(triangle_span, n);
    if (missing >= 0) {
      const std::string text = "FindPeaks: triangle " + std::to_string(missing) + " names a missing vertex\n";
      numlib::ShowMessage(text.c_str(), kLibraryCaption);
      return -1;
    }
    const std::vector<std::int32_t> kept = numlib::FilteredVertices(vertex_span, triangle_span, slope_limit);
    bool opened = false;
    if (!WriteVertexFilterFile(numlib::VertexFilterText(vertex_span, kept), opened)) {
      numlib::ShowMessage(opened ? "FindPeaks: Writing the output file failed\n"
                                 : "FindPeaks: Opening the output file failed\n",
                          kLibraryCaption);
      return -1;
    }
    return t;
  } catch (const std::exception&) {
    numlib::ShowMessage("FindPeaks: Not enough memory\n", kLibraryCaption);
    return -1;
  }
}

}  // extern "C"

namespace {

// The export table: the address of every entry of quorvcalc_exports.def. Kept in the library
// although nothing reads it, so an export that is listed but has no wrapper above fails the
// link (-Wl,--no-undefined) instead of being missing at run time.
#define QUORVCALC_HOST_EXPORT(ret, name, params, args) reinterpret_cast<const void*>(&name),
#define QUORVCALC_EXPORT(method, ret, name, params, args) QUORVCALC_HOST_EXPORT(ret, name, params, args)
[[gnu::used]] const void* const kExportTable[] = {
#include "quorvcalc_exports.def"
};

}  // namespace
