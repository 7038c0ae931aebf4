#include "photogrammetry/intersection.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/number_format.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/matrix.h"

namespace quorv::photogrammetry {

namespace {

constexpr std::size_t kMaxRows = 2 * kMaxIntersectionImages;

bool Finite(const CollinearityPartials& p) {
  return std::isfinite(p.a1) && std::isfinite(p.a2) && std::isfinite(p.a3) && std::isfinite(p.a4) &&
         std::isfinite(p.a5) && std::isfinite(p.a6) && std::isfinite(p.lx) && std::isfinite(p.ly);
}

// True when the value survives the trip to single precision as a finite number.
bool FitsSingle(double value) {
  return std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX);
}

// Ends a run that changes nothing: one message and the general failure status.
IntersectionResult Refuse(IntersectionResult result, IntersectionFailure failure, std::string message) {
  result.failure = failure;
  result.messages = {std::move(message)};
  result.status_text = std::string(kFailedStatus);
  result.solution_labels.reset();
  result.status_colour.reset();
  result.beeps.clear();
  result.centring.reset();
  result.solution.reset();
  result.solution_valid.reset();
  return result;
}

// The working storage of one run, made once and reused by every step. Matrices are stored
// column by column with as many rows as the step uses (2n for A).
struct Workspace {
  std::array<double, kMaxRows * 3> a{};   // A, 2n x 3
  std::array<double, 3 * kMaxRows> at{};  // A transposed, 3 x 2n
  std::array<double, kMaxRows> l{};       // computed minus observed
  std::array<double, 9> n{};              // normal matrix
  std::array<double, 9> n_inverse{};
  std::array<double, 3 * kMaxRows> n_inverse_at{};  // N inverse times A transposed, 3 x 2n
  std::array<double, 3> d{};
};

}  // namespace

std::string InvalidObservationMessage(std::int32_t image_id) {
  return "The observation boxes of image " + std::to_string(image_id) +
         " do not hold numbers (use \".\" as decimal point); intersection not computed.";
}

CollinearityPartials ComputeCollinearityPartials(const ImageRecord& image, const RotationMatrix& rotation,
                                                 const XyzRecord& point, double xo, double yo) {
  const auto r = [&rotation](int row, int col) { return RotationElement(rotation, row, col); };
  const double c = image.CameraConstant;
  const double dx = point.X - image.X0;
  const double dy = point.Y - image.Y0;
  const double dz = point.Z - image.Z0;
  const double rr = r(1, 1) * dx + r(2, 1) * dy + r(3, 1) * dz;
  const double s = r(1, 2) * dx + r(2, 2) * dy + r(3, 2) * dz;
  const double q = r(1, 3) * dx + r(2, 3) * dy + r(3, 3) * dz;
  CollinearityPartials p;
  if (q == 0.0) return p;
  p.q = q;
  const double f = c / (q * q);
  const auto x_coefficient = [&](int k) { return f * (q * r(k, 1) - rr * r(k, 3)); };
  const auto y_coefficient = [&](int k) { return f * (q * r(k, 2) - s * r(k, 3)); };
  p.a1 = x_coefficient(1);
  p.a2 = y_coefficient(1);
  p.a3 = x_coefficient(2);
  p.a4 = y_coefficient(2);
  p.a5 = x_coefficient(3);
  p.a6 = y_coefficient(3);
  const double x = -c * rr / q;
  const double y = -c * s / q;
  p.lx = x - xo;
  p.ly = y - yo;
  return p;
}

IntersectionResult Intersect(const IntersectionInput& input, const Options& options) {
  IntersectionResult result;
  const std::size_t count = input.observations.size();
  if (count > kMaxIntersectionImages || input.images.size() < count || input.rotations.size() < count) {
    return Refuse(std::move(result), IntersectionFailure::InputMismatch, std::string(kInputMismatchMessage));
  }

  // Every ticked observation is read before anything else happens.
  struct Used {
    std::size_t image = 0;
    double xo = 0.0;
    double yo = 0.0;
  };
  std::array<Used, kMaxIntersectionImages> used{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const IntersectionObservation& observation = input.observations[i];
    if (!observation.ticked) continue;
    const std::optional<double> xo = common::ParseNumber(observation.x_text);
    const std::optional<double> yo = common::ParseNumber(observation.y_text);
    if (!xo || !yo) {
      return Refuse(std::move(result), IntersectionFailure::InvalidObservation,
                    InvalidObservationMessage(input.images[i].ImageId));
    }
    used[n++] = {i, *xo, *yo};
  }

  // Start point and selection.
  XyzRecord centring{input.solution.X, input.solution.Y, input.solution.Z - kIntersectionStartDrop};
  IntersectionImageEntries& entries = result.entries;
  entries.selected = n;
  entries.image_count = input.images.size();
  for (std::size_t j = 0; j < n; ++j) {
    entries.image_index[j] = static_cast<std::uint8_t>(used[j].image);
    entries.image_id[j] = input.images[used[j].image].ImageId;
  }
  if (n < 2) {
    result.failure = IntersectionFailure::TooFewImages;
    result.messages = {std::string(kTooFewImagesMessage)};
    result.status_text = std::string(kTooFewImagesStatus);
    result.centring = centring;
    return result;
  }

  const int rows = static_cast<int>(2 * n);
  const std::size_t row_count = 2 * n;
  Workspace w;
  double s = 0.0;
  double qxx = 0.0;
  double qyy = 0.0;
  double qzz = 0.0;
  bool converged = false;
  int step = 0;
  while (step < kMaxIntersectionSteps) {
    ++step;
    s = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t i = used[j].image;
      const ImageRecord& image = input.images[i];
      const CollinearityPartials p =
          ComputeCollinearityPartials(image, input.rotations[i], centring, used[j].xo, used[j].yo);
      if (p.q == 0.0) {
        return Refuse(std::move(result), IntersectionFailure::PointInCameraPlane,
                      std::string(kPointInCameraPlaneMessage));
      }
      const std::optional<XyRecord> pixel =
          ApplyImageAffine(image, AffineMode::CameraToPixel, used[j].xo, used[j].yo);
      if (!Finite(p) || !pixel || !FitsSingle(pixel->X) || !FitsSingle(pixel->Y)) {
        return Refuse(std::move(result), IntersectionFailure::NonFinite, std::string(kNonFiniteMessage));
      }
      entries.column[j] = static_cast<float>(pixel->X);
      entries.row_up[j] = static_cast<float>(pixel->Y);
      w.l[2 * j] = p.lx;
      w.l[2 * j + 1] = p.ly;
      s = s + p.lx * p.lx + p.ly * p.ly;
      // A(2j - 1, 1..3) and A(2j, 1..3), counted from 1, in storage with 2n rows.
      w.a[2 * j] = p.a1;
      w.a[2 * j + row_count] = p.a3;
      w.a[2 * j + 2 * row_count] = p.a5;
      w.a[2 * j + 1] = p.a2;
      w.a[2 * j + 1 + row_count] = p.a4;
      w.a[2 * j + 1 + 2 * row_count] = p.a6;
    }
    for (std::size_t k = n; k < kPointDataImageSlots; ++k) {
      entries.column[k] = 0.0f;
      entries.row_up[k] = 0.0f;
    }
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t m = 0; m < row_count; ++m) w.at[r + 3 * m] = w.a[m + row_count * r];
    }
    // The dimensions always agree here, so the products cannot be refused.
    (void)MMUL_D(w.a, rows, 3, w.at, 3, rows, w.n);
    const double det = Det3x3(w.n);
    if (!std::isfinite(det)) {
      return Refuse(std::move(result), IntersectionFailure::NonFinite, std::string(kNonFiniteMessage));
    }
    if (std::fabs(det) < kSingularDeterminant) {
      result.failure = IntersectionFailure::SingularNormalMatrix;
      result.messages = {std::string(kSingularMessage), std::string(kSingularSecondMessage)};
      result.solution_labels = std::array<std::string, 3>{common::FormatGeneral(input.initial_approx.X),
                                                          common::FormatGeneral(input.initial_approx.Y),
                                                          common::FormatGeneral(input.initial_approx.Z)};
      result.status_text = std::string(kFailedStatus);
      result.centring = centring;
      result.solution = XyzRecord{0.0, 0.0, 0.0};
      result.solution_valid = false;
      result.point = centring;
      result.steps = step;
      return result;
    }
    // Inverse by cofactors: the minor of (i, j) is the 2 x 2 determinant of N without row i
    // and column j, whose rows are r1 < r2 and columns k1 < k2.
    const auto element = [&w](int r, int k) { return RotationElement(w.n, r, k); };
    for (int i = 1; i <= 3; ++i) {
      const int r1 = i == 1 ? 2 : 1;
      const int r2 = i == 3 ? 2 : 3;
      for (int j = 1; j <= 3; ++j) {
        const int k1 = j == 1 ? 2 : 1;
        const int k2 = j == 3 ? 2 : 3;
        const double minor = element(r1, k1) * element(r2, k2) - element(r2, k1) * element(r1, k2);
        double value = (1.0 / det) * minor;
        if ((i + j) % 2 != 0) value = -value;
        w.n_inverse[static_cast<std::size_t>((j - 1) + 3 * (i - 1))] = value;
      }
    }
    qxx = RotationElement(w.n_inverse, 1, 1);
    qyy = RotationElement(w.n_inverse, 2, 2);
    qzz = RotationElement(w.n_inverse, 3, 3);
    (void)MMUL_D(w.at, 3, rows, w.n_inverse, 3, 3, w.n_inverse_at);
    w.d = {0.0, 0.0, 0.0};
    (void)MATVECMULT_D(w.l, rows, w.n_inverse_at, 3, rows, w.d);
    const double dx = w.d[0];
    const double dy = w.d[1];
    const double dz = w.d[2];
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) {
      return Refuse(std::move(result), IntersectionFailure::NonFinite, std::string(kNonFiniteMessage));
    }
    converged = std::fabs(dx) < options.StopDX && std::fabs(dy) < options.StopDY &&
                std::fabs(dz) < options.StopDZ && dx != 0.0;
    // Not converged: the correction is applied and the next step starts. Converged: the last
    // correction is applied after the loop; either way each correction is applied once.
    centring = {centring.X + dx, centring.Y + dy, centring.Z + dz};
    if (!Finite(centring)) {
      return Refuse(std::move(result), IntersectionFailure::NonFinite, std::string(kNonFiniteMessage));
    }
    if (converged) break;
  }

  const double rmse = std::sqrt(s / static_cast<double>(2 * n - 3)) * 1e6;
  const double sx = rmse * 1e-6 * std::sqrt(qxx);
  const double sy = rmse * 1e-6 * std::sqrt(qyy);
  const double sz = rmse * 1e-6 * std::sqrt(qzz);
  if (!FitsSingle(rmse) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sz)) {
    return Refuse(std::move(result), IntersectionFailure::NonFinite, std::string(kNonFiniteMessage));
  }
  result.point = centring;
  result.rmse_um = rmse;
  result.sx = sx;
  result.sy = sy;
  result.sz = sz;
  result.steps = step;
  result.converged = converged;

  if (!converged) {
    const double dx = w.d[0];
    const double dy = w.d[1];
    const double dz = w.d[2];
    const bool within =
        std::fabs(dx) < options.StopDX && std::fabs(dy) < options.StopDY && std::fabs(dz) < options.StopDZ;
    if (!within) {
      const bool limits_positive = options.StopDX > 0.0 && options.StopDY > 0.0 && options.StopDZ > 0.0;
      if (limits_positive) {
        return Refuse(std::move(result), IntersectionFailure::NotConverged,
                      std::string(kNotConvergedMessage));
      }
      result.messages.emplace_back(kNotConvergedAcceptedMessage);
    }
  }

  result.solution_labels = std::array<std::string, 3>{common::FormatPattern(centring.X, "#.000"),
                                                      common::FormatPattern(centring.Y, "#.000"),
                                                      common::FormatPattern(centring.Z, "#.000")};
  result.status_colour = kStatusGreen;
  if (rmse > options.RmseBeepLevel1) {
    result.status_colour = kStatusRed;
    if (rmse > options.RmseBeepLevel2) {
      result.beeps.push_back({options.RmseBeepFrequency2, options.RmseBeepDuration2});
    }
    result.beeps.push_back({options.RmseBeepFrequency1, options.RmseBeepDuration1});
  }
  result.status_text = "RMSE: " + common::FormatPattern(rmse, "#.0") + " um" +
                       " STDs: " + common::FormatPattern(sx, "#.00 m") + ", " +
                       common::FormatPattern(sy, "#.00 m") + ", " + common::FormatPattern(sz, "#.00 m");
  if (!converged && !result.messages.empty()) result.status_text += kNotConvergedStatusSuffix;
  result.centring = centring;
  result.solution = centring;
  result.solution_valid = true;
  return result;
}

void StoreIntersection(const IntersectionResult& result, std::int16_t measurement_number, float dtm_z,
                       PointDataRecord& record) {
  const IntersectionImageEntries& entries = result.entries;
  const auto store_selection = [&] {
    for (std::size_t k = 0; k < entries.selected && k < kPointDataImageSlots; ++k) {
      record.ImageIndex[k] = entries.image_index[k];
      record.ImageId[k] = entries.image_id[k];
    }
    for (std::size_t k = entries.image_count; k < kPointDataImageSlots; ++k) record.ImageIndex[k] = 0;
  };
  const auto store_pixels = [&] {
    record.ImagesUsed = static_cast<std::uint8_t>(entries.selected);
    record.Column = entries.column;
    record.RowUp = entries.row_up;
  };
  switch (result.failure) {
    case IntersectionFailure::None:
      store_selection();
      store_pixels();
      record.Rmse = static_cast<float>(result.rmse_um);
      record.X = result.point.X;
      record.Y = result.point.Y;
      record.Z = result.point.Z;
      record.ObservationNumber = measurement_number;
      record.DtmZ = dtm_z;
      return;
    case IntersectionFailure::SingularNormalMatrix:
      store_selection();
      store_pixels();
      return;
    case IntersectionFailure::TooFewImages:
      store_selection();
      return;
    default:
      return;
  }
}

}  // namespace quorv::photogrammetry
