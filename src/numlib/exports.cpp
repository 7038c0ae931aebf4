// The library's exported entries, one for each entry of quorvcalc_exports.def: thin C
// wrappers over the kernels. Each checks its pointer arguments (a null pointer gives 0 and
// touches nothing) and converts between the C argument kinds and the kernels' types.
#include <quorvcalc.h>

#include <span>

#include "kernels/elementary.h"
#include "kernels/least_squares.h"
#include "kernels/message.h"
#include "kernels/strip_tiling.h"

namespace numlib = quorv::numlib;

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
