/*
 * Computes a ground point from its measured positions in two or more images by iterative least
 * squares on the collinearity equations. Intersect parses the ticked observations, packs them
 * without gaps and passes them to SolveIntersection, which linearizes at the current point, solves
 * for a correction and repeats until the stop limits are met or the steps run out.
 * ReportIntersection turns the fit into messages, labels, beeps and a status text. The failure
 * code of the report, not that of the fit, decides what StoreIntersection writes to the record.
 */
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

// Most images one intersection can use: one per view.
constexpr std::size_t kMaxImages = static_cast<std::size_t>(kMaxViews);
// Each image contributes two equations, one for x and one for y, so nine images need 18 rows.
constexpr std::size_t kMaxRows = 2 * kMaxImages;

// Leaves out q, which SolveIntersection compares with zero separately so that a point in the
// camera plane gets its own failure code.
bool Finite(const CollinearityPartials& p) {
  return std::isfinite(p.a1) && std::isfinite(p.a2) && std::isfinite(p.a3) && std::isfinite(p.a4) &&
         std::isfinite(p.a5) && std::isfinite(p.a6) && std::isfinite(p.lx) && std::isfinite(p.ly);
}

// True when the value survives the trip to single precision as a finite number.
bool FitsSingle(double value) {
  // A double such as 1e39 is finite but beyond FLT_MAX, and converting it to float would be
  // undefined behaviour. Values are therefore tested here before they are narrowed.
  return std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX);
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

// Works on a copy of the fit, so the caller still receives the point, step count and pixels
// reached before the failure.
IntersectionFit Fail(IntersectionFit fit, IntersectionFailure failure) {
  fit.failure = failure;
  return fit;
}

// Ends a run that changes nothing: one message and the general failure status.
IntersectionReport Refuse(IntersectionFailure failure, std::string message) {
  IntersectionReport report;
  report.failure = failure;
  report.messages = {std::move(message)};
  report.status_text = std::string(kFailedStatus);
  return report;
}

std::string RefusalMessage(IntersectionFailure failure) {
  // TooFewImages and SingularNormalMatrix have their own branches in ReportIntersection and do not
  // come through here. InputMismatch takes the default text.
  switch (failure) {
    case IntersectionFailure::PointInCameraPlane:
      return std::string(kPointInCameraPlaneMessage);
    case IntersectionFailure::NonFinite:
      return std::string(kNonFiniteMessage);
    case IntersectionFailure::ProductRefused:
      return std::string(kMmulDimensionMessage);
    case IntersectionFailure::MatrixVectorRefused:
      return std::string(kMatVecDimensionMessage);
    case IntersectionFailure::NotConverged:
      return std::string(kNotConvergedMessage);
    default:
      return std::string(kInputMismatchMessage);
  }
}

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
  // The columns of R multiply the offset from the projection centre, which applies R transposed
  // and turns the offset into camera axes: rr along x, s along y and q along the viewing axis.
  const double rr = r(1, 1) * dx + r(2, 1) * dy + r(3, 1) * dz;
  const double s = r(1, 2) * dx + r(2, 2) * dy + r(3, 2) * dz;
  const double q = r(1, 3) * dx + r(2, 3) * dy + r(3, 3) * dz;
  CollinearityPartials p;
  // q is a divisor below. Returning before p.q is assigned lets SolveIntersection recognise this
  // case by testing p.q against zero.
  if (q == 0.0) return p;
  p.q = q;
  const double f = c / (q * q);
  // These are the negated derivatives of x and y with respect to ground coordinate k, by the
  // quotient rule on -c * rr / q and -c * s / q. Because of that sign, A times the correction
  // equals computed minus observed, and the solution is added to the point, not subtracted.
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

IntersectionFit SolveIntersection(const IntersectionProblem& problem) {
  IntersectionFit fit;
  fit.point = problem.start;
  const std::size_t n = problem.observations.size();
  // Input errors are reported ahead of TooFewImages, so a single observation with a bad image
  // index counts as a mismatch. An empty list passes this test and the loop below and ends as
  // TooFewImages.
  if (n > kMaxImages || problem.max_steps < 1) {
    return Fail(fit, IntersectionFailure::InputMismatch);
  }
  for (const ImageObservation& observation : problem.observations) {
    if (observation.image >= problem.images.size() || observation.image >= problem.rotations.size()) {
      return Fail(fit, IntersectionFailure::InputMismatch);
    }
  }
  if (n < 2) return Fail(fit, IntersectionFailure::TooFewImages);

  const int rows = static_cast<int>(2 * n);
  const std::size_t row_count = 2 * n;
  Workspace w;
  // An alias of fit.point: every update goes straight into the fit, and each Fail below returns
  // the latest estimate.
  XyzRecord& point = fit.point;
  double s = 0.0;
  double qxx = 0.0;
  double qyy = 0.0;
  double qzz = 0.0;
  while (fit.steps < problem.max_steps) {
    ++fit.steps;
    // The sum of squares starts afresh in each step, so after the loop it holds the residuals at
    // the point before the last correction.
    s = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const ImageObservation& observation = problem.observations[j];
      const ImageRecord& image = problem.images[observation.image];
      const CollinearityPartials p = ComputeCollinearityPartials(image, problem.rotations[observation.image],
                                                                 point, observation.x, observation.y);
      if (p.q == 0.0) return Fail(fit, IntersectionFailure::PointInCameraPlane);
      // The pixel position comes from the observation and not from the estimated point, so it is
      // the same in every step. It is filled in before the normal matrix is tested, which is why a
      // singular run still has pixels to store.
      const std::optional<XyRecord> pixel =
          ApplyImageAffine(image, AffineMode::CameraToPixel, observation.x, observation.y);
      if (!Finite(p) || !pixel || !FitsSingle(pixel->X) || !FitsSingle(pixel->Y)) {
        return Fail(fit, IntersectionFailure::NonFinite);
      }
      fit.column[j] = static_cast<float>(pixel->X);
      fit.row_up[j] = static_cast<float>(pixel->Y);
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
    // Element (m, r) of A, counted from 0, moves from m + row_count * r to r + 3 * m. With two
    // images (four rows), row 2 of column 1 goes from position 6 to position 7.
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t m = 0; m < row_count; ++m) w.at[r + 3 * m] = w.a[m + row_count * r];
    }
    // The second matrix argument is the left factor: this forms A transposed times A, a 3 x 3
    // result. The later call likewise forms N inverse times A transposed, 3 x 2n.
    if (!MMUL_D(w.a, rows, 3, w.at, 3, rows, w.n)) return Fail(fit, IntersectionFailure::ProductRefused);
    const double det = Det3x3(w.n);
    // Must come before the threshold test, because a NaN determinant compares false with any limit
    // and would pass as regular.
    if (!std::isfinite(det)) return Fail(fit, IntersectionFailure::NonFinite);
    if (std::fabs(det) < kSingularDeterminant) return Fail(fit, IntersectionFailure::SingularNormalMatrix);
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
        // Row and column are swapped on storing, since the inverse is the transposed cofactor
        // matrix over the determinant. For i = 2, j = 1 the minor is N12 * N33 - N32 * N13, its
        // sign flips because 3 is odd, and it lands at position 3, which is element (1, 2).
        w.n_inverse[static_cast<std::size_t>((j - 1) + 3 * (i - 1))] = value;
      }
    }
    // The diagonal of the inverse gives the variance factors of X, Y and Z. They are kept outside
    // the loop because the standard deviations are formed from the last step's values.
    qxx = RotationElement(w.n_inverse, 1, 1);
    qyy = RotationElement(w.n_inverse, 2, 2);
    qzz = RotationElement(w.n_inverse, 3, 3);
    if (!MMUL_D(w.at, 3, rows, w.n_inverse, 3, 3, w.n_inverse_at)) {
      return Fail(fit, IntersectionFailure::ProductRefused);
    }
    w.d = {0.0, 0.0, 0.0};
    if (!MATVECMULT_D(w.l, rows, w.n_inverse_at, 3, rows, w.d)) {
      return Fail(fit, IntersectionFailure::MatrixVectorRefused);
    }
    const double dx = w.d[0];
    const double dy = w.d[1];
    const double dz = w.d[2];
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) {
      return Fail(fit, IntersectionFailure::NonFinite);
    }
    fit.correction = {dx, dy, dz};
    // All three limits must be undercut strictly, so a limit of zero can never be met and the run
    // uses every step. A dx of exactly 0 does not count as converged either; ReportIntersection
    // compares the last correction with the limits again without that condition.
    fit.converged = std::fabs(dx) < problem.stop_dx && std::fabs(dy) < problem.stop_dy &&
                    std::fabs(dz) < problem.stop_dz && dx != 0.0;
    // Built apart from the point, so an overflow returns the last finite estimate.
    const XyzRecord corrected{point.X + dx, point.Y + dy, point.Z + dz};
    if (!Finite(corrected)) return Fail(fit, IntersectionFailure::NonFinite);
    point = corrected;
    if (fit.converged) break;
  }

  // Redundancy is 2n equations less three unknowns: two images leave 4 - 3 = 1, and the earlier
  // check for n < 2 keeps the divisor positive. The factor 1e6 turns metres in the image plane
  // into micrometres, and 1e-6 below undoes it for the standard deviations.
  const double rmse = std::sqrt(s / static_cast<double>(2 * n - 3)) * 1e6;
  const double sx = rmse * 1e-6 * std::sqrt(qxx);
  const double sy = rmse * 1e-6 * std::sqrt(qyy);
  const double sz = rmse * 1e-6 * std::sqrt(qzz);
  // The RMSE must also fit single precision because StoreIntersection narrows it to float.
  if (!FitsSingle(rmse) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sz)) {
    return Fail(fit, IntersectionFailure::NonFinite);
  }
  fit.rmse_um = rmse;
  fit.sx = sx;
  fit.sy = sy;
  fit.sz = sz;
  return fit;
}

IntersectionReport ReportIntersection(const IntersectionFit& fit, const Options& options,
                                      const XyzRecord& initial_approx) {
  IntersectionReport report;
  switch (fit.failure) {
    case IntersectionFailure::None:
      break;
    case IntersectionFailure::TooFewImages:
      report.failure = fit.failure;
      report.messages = {std::string(kTooFewImagesMessage)};
      report.status_text = std::string(kTooFewImagesStatus);
      // No step has run at this point, so the view is centred on the start point. The report sets
      // no solution here, unlike the singular case below, which sets a zero solution and marks it
      // invalid.
      report.centring = fit.point;
      return report;
    case IntersectionFailure::SingularNormalMatrix:
      report.failure = fit.failure;
      report.messages = {std::string(kSingularMessage), std::string(kSingularSecondMessage)};
      report.solution_labels = std::array<std::string, 3>{common::FormatGeneral(initial_approx.X),
                                                          common::FormatGeneral(initial_approx.Y),
                                                          common::FormatGeneral(initial_approx.Z)};
      report.status_text = std::string(kFailedStatus);
      report.centring = fit.point;
      report.solution = XyzRecord{0.0, 0.0, 0.0};
      report.solution_valid = false;
      return report;
    default:
      return Refuse(fit.failure, RefusalMessage(fit.failure));
  }

  const XyzRecord& point = fit.point;
  if (!fit.converged) {
    const XyzRecord& d = fit.correction;
    // Accepts a run that used all its steps with a last correction inside the limits, as happens
    // when dx is exactly 0. Such a result is reported without any warning.
    const bool within =
        std::fabs(d.X) < options.StopDX && std::fabs(d.Y) < options.StopDY && std::fabs(d.Z) < options.StopDZ;
    if (!within) {
      // With every limit positive, missing them refuses the result. If one is zero or negative,
      // convergence was impossible from the start, so the point is accepted with a message
      // instead.
      const bool limits_positive = options.StopDX > 0.0 && options.StopDY > 0.0 && options.StopDZ > 0.0;
      if (limits_positive) {
        return Refuse(IntersectionFailure::NotConverged, RefusalMessage(IntersectionFailure::NotConverged));
      }
      report.messages.emplace_back(kNotConvergedAcceptedMessage);
    }
  }

  const double rmse = fit.rmse_um;
  report.solution_labels = std::array<std::string, 3>{common::FormatPattern(point.X, "#.000"),
                                                      common::FormatPattern(point.Y, "#.000"),
                                                      common::FormatPattern(point.Z, "#.000")};
  report.status_colour = kStatusGreen;
  if (rmse > options.RmseBeepLevel1) {
    report.status_colour = kStatusRed;
    // The second level is looked at only once the first is exceeded. With levels 10 and 20, an
    // RMSE of 25 queues the level 2 beep and then the level 1 beep, while 15 queues just the level
    // 1 beep.
    if (rmse > options.RmseBeepLevel2) {
      report.beeps.push_back({options.RmseBeepFrequency2, options.RmseBeepDuration2});
    }
    report.beeps.push_back({options.RmseBeepFrequency1, options.RmseBeepDuration1});
  }
  report.status_text = "RMSE: " + common::FormatPattern(rmse, "#.0") + " um" +
                       " STDs: " + common::FormatPattern(fit.sx, "#.00 m") + ", " +
                       common::FormatPattern(fit.sy, "#.00 m") + ", " +
                       common::FormatPattern(fit.sz, "#.00 m");
  // On this path the list is non-empty only when an unconverged result was accepted above.
  if (!report.messages.empty()) report.status_text += kNotConvergedStatusSuffix;
  report.centring = point;
  report.solution = point;
  report.solution_valid = true;
  return report;
}

IntersectionResult Intersect(const IntersectionInput& input, const Options& options) {
  IntersectionResult result;
  const std::size_t count = input.observations.size();
  // There may be more images than observations but not fewer, since observation i belongs to image
  // i and rotation i.
  if (count > kMaxImages || input.images.size() < count || input.rotations.size() < count) {
    result.report = Refuse(IntersectionFailure::InputMismatch, std::string(kInputMismatchMessage));
    return result;
  }

  // Every ticked observation is read before anything else happens.
  std::array<ImageObservation, kMaxImages> used{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const IntersectionObservation& observation = input.observations[i];
    if (!observation.ticked) continue;
    const std::optional<double> xo = common::ParseNumber(observation.x_text);
    const std::optional<double> yo = common::ParseNumber(observation.y_text);
    if (!xo || !yo) {
      // One unreadable ticked text refuses the whole run before any computation; the entries and
      // the fit keep their defaults. Texts of unticked images are not parsed.
      result.report =
          Refuse(IntersectionFailure::InvalidObservation, InvalidObservationMessage(input.images[i].ImageId));
      return result;
    }
    // Packs the ticked observations while remembering their image. With images 0 and 3 ticked,
    // used[1].image is 3, and the second pixel pair of the fit belongs to image 3.
    used[n++] = {i, *xo, *yo};
  }

  IntersectionImageEntries& entries = result.entries;
  entries.selected = n;
  entries.image_count = input.images.size();
  for (std::size_t j = 0; j < n; ++j) {
    entries.image_index[j] = static_cast<std::uint8_t>(used[j].image);
    entries.image_id[j] = input.images[used[j].image].ImageId;
  }

  IntersectionProblem problem;
  problem.images = input.images;
  problem.rotations = input.rotations;
  // The span points into the local array `used`, so the problem must not outlive this function.
  problem.observations = std::span(used.data(), n);
  // The iteration starts below the previous solution by kIntersectionStartDrop; X and Y are taken
  // over unchanged.
  problem.start = {input.solution.X, input.solution.Y, input.solution.Z - kIntersectionStartDrop};
  problem.max_steps = kMaxIntersectionSteps;
  problem.stop_dx = options.StopDX;
  problem.stop_dy = options.StopDY;
  problem.stop_dz = options.StopDZ;
  result.fit = SolveIntersection(problem);
  result.report = ReportIntersection(result.fit, options, input.initial_approx);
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
    // Clears the index slots beyond the images of the set. With three images and two selected,
    // slots 0 and 1 are written, slot 2 keeps its old index and the slots from 3 on become 0.
    // Image ids are not cleared.
    for (std::size_t k = entries.image_count; k < kPointDataImageSlots; ++k) record.ImageIndex[k] = 0;
  };
  const auto store_pixels = [&] {
    record.ImagesUsed = static_cast<std::uint8_t>(entries.selected);
    record.Column = result.fit.column;
    record.RowUp = result.fit.row_up;
  };
  switch (result.report.failure) {
    case IntersectionFailure::None:
      store_selection();
      store_pixels();
      record.Rmse = static_cast<float>(result.fit.rmse_um);
      record.X = result.fit.point.X;
      record.Y = result.fit.point.Y;
      record.Z = result.fit.point.Z;
      record.ObservationNumber = measurement_number;
      record.DtmZ = dtm_z;
      return;
    // The selection and pixels are known although no point was found, so the record's coordinates,
    // RMSE and observation number stay as they were.
    case IntersectionFailure::SingularNormalMatrix:
      store_selection();
      store_pixels();
      return;
    case IntersectionFailure::TooFewImages:
      store_selection();
      return;
    // Every other failure, including a refused unconverged run, leaves the record untouched.
    default:
      return;
  }
}

}  // namespace quorv::photogrammetry
