// The library's exported entries, one for each entry of quorvcalc_exports.def: thin C
// wrappers over the kernels. Each checks its pointer arguments (a null pointer gives 0 and
// touches nothing) and converts between the C argument kinds and the kernels' types.
#include <quorvcalc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/file_reading.h"
#include "common/paths.h"

#include "kernels/anaglyph.h"
#include "kernels/back_projection.h"
#include "kernels/clustering.h"
#include "kernels/correlation.h"
#include "kernels/correlation_image.h"
#include "kernels/elementary.h"
#include "kernels/files.h"
#include "kernels/fourier_transform.h"
#include "kernels/least_squares.h"
#include "kernels/message.h"
#include "kernels/normalized_image.h"
#include "kernels/raw_images.h"
#include "kernels/strip_tiling.h"
#include "kernels/tiff_header.h"
#include "kernels/triangulation.h"

namespace numlib = quorv::numlib;

// The TIFF readers copy tile offsets into the caller's array without being told its length, so a
// caller that sizes it by the public constant depends on the two limits being equal.
static_assert(numlib::kMaxTileOffsets == QUORVCALC_MAX_TILE_OFFSETS, "the header states the kernels' limit");

namespace {

// Runs an export's body; no exception leaves the library (one that gets here gives `failure`).
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
  // Result is deduced from `failure` alone, so the literal sets the type: 0.0 for the exports that
  // return a double, 0 for the integer ones. The function is noexcept, so without the catch-all an
  // exception would end the program.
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
  // The reader callback holds `opened` by reference, so the source must not outlive this
  // function's file object.
  const numlib::TiffSource source{opened.Size(),
                                  [&opened](std::uint64_t offset, std::span<std::uint8_t> out) {
                                    return opened.ReadAt(out.data(), out.size(), offset);
                                  }};
  const numlib::TiffHeaderResult result = numlib::ReadTiffHeader(source, reader, name);
  // Messages are shown before the result is tested, so a header that fails to read still tells the
  // user why.
  for (const numlib::TiffMessage& message : result.messages)
    numlib::ShowMessage(message.text, message.caption.c_str());
  if (!result.ok) return 0;
  // This order must match the `fields` arrays built by both exports: length, width, offset,
  // planar, compression, samples. A swap on one side would store values under the wrong pointer
  // without any compile error, as all are int32_t.
  const int32_t values[] = {result.length, result.width,       result.offset,
                            result.planar, result.compression, result.samples};
  for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = values[i];
  // Only the offsets that were found are copied; later elements of the caller's array keep what
  // they held.
  std::copy(result.tile_offsets.begin(), result.tile_offsets.end(), tile_offsets);
  return 1;
}

// The pointers are only compared, never read, so arguments of different types can share one list
// as const void*.
bool AnyNull(std::initializer_list<const void*> pointers) {
  return std::find(pointers.begin(), pointers.end(), nullptr) != pointers.end();
}

// An "Integer" argument: the low 16 bits of its 32-bit slot, as a signed 16-bit number.
int IntegerArgument(int32_t slot) { return static_cast<int16_t>(static_cast<uint16_t>(slot & 0xFFFF)); }

// A side below 1 gives 0 and thus an empty span. Cast directly, a width of -1 would become a huge
// unsigned length.
std::size_t Area(int width, int height) {
  return width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
}

constexpr const char* kLibraryCaption = "Msgbox from withn quorvcalc.DLL";
constexpr const char* kVertexFilterFile = "C:\\temp\\tolmark\\sd_demo\\Vertices.txt";

// Replaces the vertex filter's file with `text`. The folder is not created; a name the data
// root refuses counts as a file that cannot be created.
bool WriteVertexFilterFile(const std::string& text, bool& opened) {
  // `opened` lets the caller tell a file that could not be opened from one that could not be
  // written; it is cleared first so that each early return reports the former.
  opened = false;
  const std::optional<std::filesystem::path> file = numlib::MapFileName(kVertexFilterFile);
  if (!file) return false;
  std::optional<numlib::OutputFile> out = numlib::OutputFile::Open(*file);
  if (!out) return false;
  opened = true;
  // Keep is called only after Append has succeeded, so a failed append returns false without it.
  return out->Append(text) && out->Keep();
}

// Pixel count of a window w x h, or nothing when a side is below 1 or the count does not fit
// 32 bits (the size of any window the program passes).
std::optional<std::size_t> WindowCount(std::int64_t w, std::int64_t h) {
  // The sides are tested before they are multiplied, since -3 x -3 would otherwise pass as 9
  // pixels.
  if (w < 1 || h < 1) return std::nullopt;
  const std::int64_t count = w * h;
  // The callers' sides come from 32-bit values, so the 64-bit product cannot overflow. A window of
  // 50000 x 50000 gives 2500000000, above 2147483647, and is refused.
  if (count > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(count);
}

// Writes a correlation kernel's answer into r: the value and 1.0, or -2.0 and 0.0.
double StoreCorrelation(std::optional<double> value, double* r) {
  *r = value.value_or(numlib::kNoCorrelation);
  return value ? 1.0 : 0.0;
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

// ---- Template statistics and correlation ----

double MYFUNC_TEMPMEANSTD(uint8_t* template_bytes, int32_t cu, int32_t ru, double* mean, double* sd) {
  // Both outputs must exist before anything else is judged, because a bad template is answered by
  // writing zeros through them.
  if (mean == nullptr || sd == nullptr) return 0.0;
  // cu and ru are the last column and row counted from 0, hence the added 1: cu = 10 and ru = 10
  // describe 121 bytes. They are widened first so that the largest 32-bit value does not overflow.
  const std::optional<std::size_t> count = WindowCount(std::int64_t{cu} + 1, std::int64_t{ru} + 1);
  if (template_bytes == nullptr || !count) {
    *mean = 0.0;
    *sd = 0.0;
    return 0.0;
  }
  const numlib::MeanStd stats = numlib::TemplateMeanStd({template_bytes, *count});
  *mean = stats.mean;
  *sd = stats.sd;
  return 1.0;
}

double MYFUNC_CCORA(uint8_t* a, uint8_t* b, double* r, double* mean_a, int32_t* n) {
  // r is tested alone and first: every other bad argument is reported by storing the
  // no-correlation value through it.
  if (r == nullptr) return 0.0;
  // One side length serves both ways, so *n = 11 compares 121 bytes of each window. A null n takes
  // the same path as a side below 1.
  const std::optional<std::size_t> count = n != nullptr ? WindowCount(*n, *n) : std::nullopt;
  if (a == nullptr || b == nullptr || mean_a == nullptr || !count) return StoreCorrelation(std::nullopt, r);
  return StoreCorrelation(numlib::CorrelateWindows({a, *count}, {b, *count}, *mean_a), r);
}

double MYFUNC_CCORB(uint8_t* a, uint8_t* b, double* r, double* mean_a, int32_t* w, int32_t* h) {
  if (r == nullptr) return 0.0;
  // Here the sides may differ: *w = 11 and *h = 7 give 77 bytes. Both pointers are tested before
  // either is read.
  const std::optional<std::size_t> count = w != nullptr && h != nullptr ? WindowCount(*w, *h) : std::nullopt;
  if (a == nullptr || b == nullptr || mean_a == nullptr || !count) return StoreCorrelation(std::nullopt, r);
  return StoreCorrelation(numlib::CorrelateMasked({a, *count}, {b, *count}, *mean_a), r);
}

double MYFUNC_CCOR(uint8_t* image1, int32_t w1, int32_t h1, uint8_t* image2, int32_t w2, int32_t h2,
                   int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t p, int32_t q) {
  // Integer arguments: only the low 16 bits count, as a signed 16-bit value.
  const auto low = [](int32_t v) -> std::int64_t { return static_cast<std::int16_t>(v); };
  // 0.0 is an ordinary correlation, so an exception gives the no-correlation value instead. The
  // sizes and positions are cut to 16 bits first: 70000 arrives as 4464 and 65535 as -1.
  return Guarded(numlib::kNoCorrelation, [&] {
    return numlib::CorrelateImageWindows({image1, low(w1), low(h1)}, {image2, low(w2), low(h2)}, low(x1),
                                         low(y1), low(x2), low(y2), low(p), low(q));
  });
}

int32_t MYFUNC_MKTIME(int32_t* record_of_nine) {
  if (record_of_nine == nullptr) return 0;
  // The span views the caller's own array, so the normalised fields land there. The array must
  // hold kCalendarFields values, as no length is passed in to check.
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
  // A 0 has two meanings: a null pointer, with *out untouched, or a byte the kernel did not shift,
  // with *out still written.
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
    // The fixed sizes of the geometry's arrays decide how much is read, so g, a and m must each
    // hold at least that many doubles.
    std::copy(g, g + geometry.g.size(), geometry.g.begin());
    std::copy(a, a + geometry.a.size(), geometry.a.begin());
    std::copy(m, m + geometry.m.size(), geometry.m.begin());
    return numlib::CreateNormalizedImage(geometry, out_width, out_height, in_width, in_height, input, output);
  });
}

// The unnamed parameters are not used but hold their places: the C signature fixes the position of
// each argument, so removing one would shift all that follow for existing callers.
double MYFUNC_CREATEBMP(const char* left, const char* right, const char* bitmap, int32_t, int32_t a,
                        int32_t b, int32_t c, int32_t d, int32_t e, int32_t, int32_t, int32_t, double, double,
                        int32_t W, int32_t H, int32_t h, int32_t l, int32_t mode) {
  if (AnyNull({left, right, bitmap})) return 0.0;
  // The request is filled by position, so this list must follow the member order of
  // AnaglyphRequest. W and H are separate values from h and l.
  const numlib::AnaglyphRequest request{a, b, c, d, e, W, H, h, l, mode};
  return Guarded(0.0, [&] { return numlib::CreateAnaglyph(left, right, bitmap, request); });
}

// The output names come as red, blue, green, not the usual red, green, blue, and are handed to the
// kernel in that same order.
int32_t MYFUNCSPLITTORGB(int32_t rows, int32_t width, const char* input, const char* red, const char* blue,
                         const char* green) {
  if (AnyNull({input, red, blue, green})) return 0;
  return Guarded(0, [&] { return numlib::SplitToRgb(rows, width, input, red, blue, green); });
}

double MYFUNC_READBINARYFILES(uint8_t* out, int32_t a, int32_t, int32_t b, int32_t, int32_t c, int32_t d) {
  if (out == nullptr) return 0.0;
  return Guarded(0.0, [&] {
    // The span has a fixed length that the caller cannot state, so `out` must have room for
    // kTestRows x kTestRowBytes bytes whatever the other arguments are.
    return numlib::ReadBinaryFiles(std::span<uint8_t, numlib::kTestRows * numlib::kTestRowBytes>(
                                       out, numlib::kTestRows * numlib::kTestRowBytes),
                                   a, b, c, d);
  });
}

int32_t MYFUNCREADTIFFHEADER(int32_t* length, int32_t* width, int32_t* strip_offset, int32_t* planar,
                             int32_t* compression, int32_t* samples, const char* name,
                             int32_t* tile_offsets) {
  if (AnyNull({length, width, strip_offset, planar, compression, samples, name, tile_offsets})) return 0;
  // This notice appears on each call that passes the null check, before the file is looked for, so
  // it shows even when the file cannot be opened.
  numlib::ShowMessage("Harmiton ilmoitus Dll:n sis\u00e4lt\u00e4\n", "Tageja");
  int32_t* const fields[] = {length, width, strip_offset, planar, compression, samples};
  return Guarded(0, [&] { return ReadTiffHeaderInto(numlib::TiffReader::Tags, fields, name, tile_offsets); });
}

int32_t MYFUNCREADTIFFHEADERZUMVEL(int32_t* length, int32_t* width, int32_t* data_offset, int32_t* planar,
                                   int32_t* compression, int32_t* samples, const char* name,
                                   int32_t* tile_offsets) {
  if (AnyNull({length, width, data_offset, planar, compression, samples, name, tile_offsets})) return 0;
  // The third place takes the data offset where the other entry has the strip offset; the
  // remaining order is the same, as ReadTiffHeaderInto requires.
  int32_t* const fields[] = {length, width, data_offset, planar, compression, samples};
  return Guarded(
      0, [&] { return ReadTiffHeaderInto(numlib::TiffReader::DataOffset, fields, name, tile_offsets); });
}

// The argument of this and the next three entries is unnamed and never read: the choice of entry
// alone selects the run, and an exception in it gives 0.0.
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

// ---- Correlation images, Fourier transform and tree image ---------------------------------

double MYFUNC_CORIMA(const uint8_t* image, int32_t W, int32_t H, const uint8_t* templ, int32_t tw, int32_t th,
                     int32_t xoff, int32_t yoff, double* result) {
  if (image == nullptr || templ == nullptr || result == nullptr) return 0.0;
  // IntegerArgument keeps the low 16 bits, so a width of 65535 becomes -1 and Area then gives an
  // empty image. Width and height are each at most 32767, so their product stays well within
  // range.
  const int width = IntegerArgument(W), height = IntegerArgument(H);
  const int t_width = IntegerArgument(tw), t_height = IntegerArgument(th);
  // The template must have at least one pixel; an empty image is let through and reaches the
  // kernel as empty spans.
  if (t_width < 1 || t_height < 1) return 0.0;
  const std::size_t area = Area(width, height);
  // Its work rows are allocated: without memory nothing is written and 0.0 comes back.
  return Guarded(0.0, [&] {
    // `result` is sized by the image, not the template, so the caller must provide one double per
    // image pixel.
    const bool any_flat =
        numlib::CorrelateTemplate({std::span(image, area), width, height},
                                  {std::span(templ, Area(t_width, t_height)), t_width, t_height},
                                  IntegerArgument(xoff), IntegerArgument(yoff), std::span(result, area));
    // The flat case is known only after the kernel has run, so -1.0 does not mean that `result`
    // was left untouched.
    if (!any_flat) return 1.0;
    numlib::ShowMessage("Trying to divide by zero in Myfunc_corima", "MyFunc_corima");
    return -1.0;
  });
}

double MYFUNC_FOURN(double* data, const int32_t* nn, int32_t ndim, int32_t isign) {
  if (data == nullptr || nn == nullptr || ndim < 1) return 0.0;
  // Both arrays count from 1, so element 0 is skipped: the sizes are nn[1] to nn[ndim].
  const std::span<const int32_t> sizes(nn + 1, static_cast<std::size_t>(ndim));
  // The count must be accepted before the data span is formed, as it gives that span's length.
  const std::optional<std::size_t> count = numlib::FourierValueCount(sizes);
  if (!count) return 0.0;
  // Each complex value takes two doubles, so a count of 32 covers data[1] to data[64]. The
  // transform is done in place.
  numlib::FourierTransform(std::span(data + 1, 2 * *count), sizes, isign);
  // A completed transform gives -1.0 here, not 1.0 as in many other entries; 0.0 means the
  // arguments were refused.
  return -1.0;
}

double MYFUNC_CORIMA_FOURIER(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 1.0; }

double MYFUNC_COMPUTETREEIMAGE(uint8_t* raster, int32_t W, int32_t H, double Xc, double Yc, double width,
                               double height, double pixel, int32_t n, const double* trees) {
  // A null `trees` is accepted when n is 0 or less, as no tree is then read.
  if (raster == nullptr || (n > 0 && trees == nullptr)) return 0.0;
  // Each tree takes three doubles, so n = 5 reads 15. The test on n keeps a negative count from
  // turning into a huge unsigned length.
  const std::size_t tree_doubles = n > 0 ? 3 * static_cast<std::size_t>(n) : 0;
  // W and H are used at their full 32 bits here, unlike in MYFUNC_CORIMA, which cuts its sizes to
  // 16.
  numlib::RenderTreeImage(std::span(raster, Area(W, H)), W, H, {Xc, Yc, width, height, pixel},
                          std::span(trees, tree_doubles));
  return 1.0;
}

// ---- Index sort and clustering -------------------------------------------------------------

double MYFUNC_INDEXX(int32_t n, const float* value, int32_t* index) {
  if (value == nullptr || index == nullptr || n < 0) return 0.0;
  const auto count = static_cast<std::size_t>(n);
  // Callers' arrays count from 1, so index[0] and value[0] are skipped and n + 1 elements are
  // needed in each.
  const std::span<int32_t> table(index + 1, count);
  // The stack of pending ranges is allocated: without memory the call gives 0.0.
  return Guarded(0.0, [&] {
    // The kernel writes positions from 0 into the caller's own table, and the loop after it raises
    // each by one, so position 0 leaves as 1.
    numlib::IndexSort(std::span(value + 1, count), table);
    for (int32_t& entry : table) ++entry;  // positions from 1
    return 1.0;
  });
}

double MYFUNC_FINDCLUSTERS(int32_t n, double R, double wmin, const void* /*parameters*/, const int32_t* index,
                           const float* weight, void* /*scratch*/, const double* points, double* weight_sums,
                           double* coordinate_sums, float* member_counts, const char* /*name1*/,
                           const char* /*name2*/) {
  if (index == nullptr || weight == nullptr || points == nullptr || weight_sums == nullptr ||
      coordinate_sums == nullptr || member_counts == nullptr || n < 0) {
    return 0.0;
  }
  return Guarded(0.0, [&] {
    const auto count = static_cast<std::size_t>(n);
    std::vector<int32_t> ascending(count);
    for (std::size_t k = 0; k < count; ++k) {
      // Entries count from 1, as MYFUNC_INDEXX leaves them, and become positions from 0: with n =
      // 3, entry 3 becomes 2. An entry of 0 or 4 ends the call before any output is written.
      const int32_t p = index[k + 1];
      if (p < 1 || p > n) return 0.0;  // not a point of this run
      ascending[k] = p - 1;
    }
    // The outputs count clusters from 1, so cluster 1 has its weight sum at [1] and its coordinate
    // sums at [3] to [5]. `points` has no such gap and starts at element 0. The output arrays need
    // room for kMaxClusters clusters plus the skipped one, whatever n is.
    const numlib::ClusterOutcome outcome =
        numlib::FindClusters(ascending, std::span(weight + 1, count), std::span(points, 3 * count), R, wmin,
                             {std::span(weight_sums + 1, numlib::kMaxClusters),
                              std::span(coordinate_sums + 3, 3 * numlib::kMaxClusters),
                              std::span(member_counts + 1, numlib::kMaxClusters)});
    // The cast is needed: all returns of the lambda must have the same type for it to be deduced.
    // A result of 0.0 can mean either no clusters or refused input.
    if (!outcome.overflow) return static_cast<double>(outcome.count);
    numlib::ShowMessage("Virhe, liikaa kandeja!  \n", "MyFuncMatlabCall");
    return -1.0;
  });
}

// ---- Back-projection and point grids --------------------------------------------------------

int32_t MYFUNC_COMPUTEBKPROJ(int32_t band, int32_t n, const double* io, const double* eo, const double* ip,
                             float* out, const double* points, const double* raster) {
  if (io == nullptr || eo == nullptr || ip == nullptr || out == nullptr || points == nullptr ||
      raster == nullptr || band < 0 || band >= static_cast<int32_t>(numlib::kRasterBands) || n < 0) {
    return 0;
  }
  // The window is read first because its rows and columns give the length of the raster span
  // below.
  const std::optional<numlib::RasterWindow> window =
      numlib::ReadRasterWindow(std::span<const double, 4>(ip, 4));
  if (!window) return 0;
  const auto count = static_cast<std::size_t>(n);
  // The raster must hold kRasterBands doubles for each cell of the window, the points three
  // doubles each, and `out` one float per point. With n = 0 nothing is projected and the call
  // still gives 1.
  numlib::BackProject(static_cast<std::size_t>(band), std::span<const double, 6>(io, 6),
                      std::span<const double, 7>(eo, 7), *window,
                      std::span(raster, window->rows * window->columns * numlib::kRasterBands),
                      std::span(points, 3 * count), std::span(out, count));
  return 1;
}

int32_t MYFUNC_MAKE3DPOINTS(double Xc, double Yc, double Zc, double size_x, double size_y, double size_z,
                            double step_x, double step_y, double step_z, double degrees, const char* name,
                            int32_t /*unused*/) {
  const std::optional<std::filesystem::path> file = numlib::MapFileName(name);
  if (!file) return 0;
  numlib::PointGrid grid;
  grid.centre[0] = Xc, grid.centre[1] = Yc, grid.centre[2] = Zc;
  grid.size[0] = size_x, grid.size[1] = size_y, grid.size[2] = size_z;
  grid.step[0] = step_x, grid.step[1] = step_y, grid.step[2] = step_z;
  grid.angle_degrees = degrees;
  // The file name was resolved before this point, so a 0 from here means that the grid could not
  // be written or that an exception was caught.
  return Guarded(0, [&] { return numlib::WritePointGrid(*file, grid) ? 1 : 0; });
}

int32_t MYFUNC_TRIANGULATE(int32_t n, double* vertices, int32_t* triangles, int32_t* count) {
  if (n <= 0 || vertices == nullptr || triangles == nullptr || count == nullptr) {
    // With no points the count is set to 0 so that a caller looping over it does nothing. When n
    // is positive but a pointer is null, *count keeps its old value.
    if (n <= 0 && count != nullptr) *count = 0;
    return QUORVCALC_TRIANGULATE_NO_TRIANGLE;
  }
  const auto points = static_cast<std::size_t>(n);
  std::int32_t triangle_count = 0;
  // The triangle array must have room for four triangles per point, three indexes each: n = 100
  // needs 1200 elements. The vertex span is not const, so the kernel is free to change the
  // caller's coordinates.
  const numlib::TriangulationStatus status =
      numlib::Triangulate(std::span<double>(vertices, 3 * points),
                          std::span<std::int32_t>(triangles, 3 * 4 * points), triangle_count);
  *count = triangle_count;
  // *count has been stored by now whatever the status is, so the caller can read it after any
  // outcome of the kernel.
  return static_cast<int32_t>(status);
}

int32_t MYFUNC_FINDPEAKS(int32_t n, double* vertices, int32_t* triangles, int32_t t, double slope_limit) {
  const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
  const std::size_t corners = t > 0 ? 3 * static_cast<std::size_t>(t) : 0;
  // A null array is refused only when its count says that something should be in it.
  if ((points > 0 && vertices == nullptr) || (corners > 0 && triangles == nullptr)) return 0;
  try {
    const std::span<const double> vertex_span(vertices, 3 * points);
    const std::span<const std::int32_t> triangle_span(triangles, corners);
    // The corner indexes are checked against n before the filter follows them into the vertex
    // array. A negative result means that every triangle names existing vertices.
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
    // Success returns the caller's own triangle count, not the number of vertices kept; those are
    // found only in the file.
    return t;
  } catch (const std::exception&) {
    // Failure here needs a message as well as a value, which Guarded cannot give, so this entry
    // has its own handler.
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
// The method name plays no part in the table, so it is dropped and both macros yield the same kind
// of entry.
#define QUORVCALC_EXPORT(method, ret, name, params, args) QUORVCALC_HOST_EXPORT(ret, name, params, args)
// The list is included inside the braces, where each export expands to one address and a comma.
// The attribute keeps the compiler from dropping the unread array, and with it the references the
// linker has to resolve.
[[gnu::used]] const void* const kExportTable[] = {
#include "quorvcalc_exports.def"
};

}  // namespace
