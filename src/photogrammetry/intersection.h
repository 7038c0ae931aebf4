#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "photogrammetry/image_record.h"
#include "photogrammetry/options.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/records.h"

namespace quorv::photogrammetry {

// Space intersection: the ground point seen in two to nine images, found by iterative least
// squares on the collinearity equations. SolveIntersection is the arithmetic alone (numbers in,
// numbers out); ReportIntersection turns its outcome into what the main window shows; Intersect
// is the main window's run of both on the observation boxes.

// Most correction steps of the main window's run.
inline constexpr int kMaxIntersectionSteps = 100;
// The main window's run starts this far below the current solution.
inline constexpr double kIntersectionStartDrop = 0.03;
// A normal matrix whose determinant is smaller than this in magnitude counts as singular.
inline constexpr double kSingularDeterminant = 1e-200;

// The program's texts of the intersection.
inline constexpr std::string_view kTooFewImagesMessage =
    "At least two images are needed for stereo restitution!";
inline constexpr std::string_view kTooFewImagesStatus = "Could not compute ray intersection for < 2 images";
inline constexpr std::string_view kSingularMessage =
    "Iteration failed, determinant of Normal Matrix is too close to zero !";
inline constexpr std::string_view kSingularSecondMessage =
    "An error occurred in sub Calculate_Space_intersection_Click() ";
inline constexpr std::string_view kFailedStatus = "Could not compute ray intersection";
inline constexpr std::string_view kPointInCameraPlaneMessage =
    "Intersection failed: the point lies level with the projection centre of an image (in the plane "
    "parallel to its image plane).";
inline constexpr std::string_view kNonFiniteMessage =
    "Intersection failed: the computation ran out of the range of numbers.";
inline constexpr std::string_view kNotConvergedMessage =
    "The intersection did not converge in 100 steps; the point is not accepted.";
inline constexpr std::string_view kNotConvergedAcceptedMessage =
    "The intersection did not converge in 100 steps (a stop limit is 0 or less); the point of the "
    "last step is used.";
// Added to the status text of a point taken without convergence.
inline constexpr std::string_view kNotConvergedStatusSuffix = " (not converged in 100 steps)";
inline constexpr std::string_view kInputMismatchMessage =
    "Intersection not computed: the image records, rotation matrices and observations do not match.";

// Text of a ticked image whose observation boxes do not hold numbers.
std::string InvalidObservationMessage(std::int32_t image_id);

// The two linearised collinearity equations of one image at the ground point (X, Y, Z).
// a1, a3, a5 are the coefficients of X, Y, Z in the x equation, a2, a4, a6 those in the y
// equation: the derivatives of the computed camera coordinates with the sign reversed. lx and
// ly are computed minus observed camera coordinates (xo, yo). q is the depth term of the
// collinearity; when it is 0 every other member is 0 and the equations do not exist.
struct CollinearityPartials {
  double a1 = 0.0;
  double a2 = 0.0;
  double a3 = 0.0;
  double a4 = 0.0;
  double a5 = 0.0;
  double a6 = 0.0;
  double lx = 0.0;
  double ly = 0.0;
  double q = 0.0;
};

CollinearityPartials ComputeCollinearityPartials(const ImageRecord& image, const RotationMatrix& rotation,
                                                 const XyzRecord& point, double xo, double yo);

enum class IntersectionFailure {
  None,
  // Found by SolveIntersection:
  InputMismatch,         // more than nine observations, an image without record or rotation, no step
  TooFewImages,          // fewer than two observations
  PointInCameraPlane,    // q = 0 for an image in some step
  NonFinite,             // a value of some step, or the RMSE or a deviation, is not finite
  SingularNormalMatrix,  // |det N| below kSingularDeterminant in some step
  ProductRefused,        // MMUL_D refused the dimensions it was given
  MatrixVectorRefused,   // MATVECMULT_D refused the dimensions it was given
  // Found by Intersect and ReportIntersection:
  InvalidObservation,  // a ticked image's boxes do not parse
  NotConverged,        // all steps used, last correction beyond positive stop limits
};

// ---- The solver ----

// One observed image: its index into the image records and rotation matrices, and the
// observed camera coordinates of the target in metres.
struct ImageObservation {
  std::size_t image = 0;
  double x = 0.0;
  double y = 0.0;
};

struct IntersectionProblem {
  std::span<const ImageRecord> images;
  std::span<const RotationMatrix> rotations;
  // Two to nine observations; their order is the order of the equations.
  std::span<const ImageObservation> observations;
  XyzRecord start;                        // the first estimate
  int max_steps = kMaxIntersectionSteps;  // at least 1
  // A step ends the iteration when |dX|, |dY|, |dZ| are below these and dX is not exactly 0.
  double stop_dx = 0.03;
  double stop_dy = 0.03;
  double stop_dz = 0.03;
};

// The outcome of SolveIntersection.
struct IntersectionFit {
  IntersectionFailure failure = IntersectionFailure::None;
  bool solved() const { return failure == IntersectionFailure::None; }

  // The estimate after the last correction applied: the start point when the run failed in
  // its first step or had too few observations, the estimate the failing step started from
  // when a later step failed.
  XyzRecord point;
  // RMSE of the image residuals in micrometres, from the residuals of the last step (before
  // its correction), and the standard deviations of the coordinates in metres. Set when solved.
  double rmse_um = 0.0;
  double sx = 0.0;
  double sy = 0.0;
  double sz = 0.0;
  int steps = 0;           // steps computed, the failing one included
  bool converged = false;  // left by the stop limits rather than by the step count
  XyzRecord correction;    // dX, dY, dZ of the last step that got that far
  // Pixel column and upward row of each observation, as single precision (entries from the
  // number of observations on are 0). Written by every step that got past its equations.
  std::array<float, kPointDataImageSlots> column{};
  std::array<float, kPointDataImageSlots> row_up{};
};

// Gauss-Newton on the collinearity equations of the observations, from the start point, for at
// most max_steps steps. Each correction is applied exactly once, so the point is the estimate
// after the correction of the step that met the stop limits or of the last step. Shows nothing
// and changes nothing.
IntersectionFit SolveIntersection(const IntersectionProblem& problem);

// ---- The main window's run ----

inline constexpr StatusColour kStatusGreen{10, 150, 20};
inline constexpr StatusColour kStatusRed{255, 50, 30};

// What the main window shows and sets after a run. The caller applies it: messages (modal, in
// order), the solution labels, the status label's text and colour, the beeps (in order, each
// to its end), the centring point and the 3D solution.
struct IntersectionReport {
  IntersectionFailure failure = IntersectionFailure::None;
  bool accepted() const { return failure == IntersectionFailure::None; }

  std::vector<std::string> messages;
  std::optional<std::array<std::string, 3>> solution_labels;  // Label4 0 .. 2
  std::string status_text;                                    // Label10 caption
  std::optional<StatusColour> status_colour;                  // Label10 text colour
  std::vector<Beep> beeps;

  std::optional<XyzRecord> centring;   // new CentringXYZ
  std::optional<XyzRecord> solution;   // new SolutionXYZ
  std::optional<bool> solution_valid;  // new SolutionValid
};

// Makes the messages, labels, status text and colour, beeps and new state of a solver outcome,
// with the warning levels, tones and stop limits of the options. A run that used all its steps
// with the last correction beyond positive stop limits is refused (NotConverged); with a stop
// limit of 0 or less the point is taken with a warning. initial_approx (InitialApproxXYZ) fills
// the solution labels after a singular normal matrix.
IntersectionReport ReportIntersection(const IntersectionFit& fit, const Options& options,
                                      const XyzRecord& initial_approx);

// The observation of one image as the main window holds it: the check box and the texts of
// the two observation boxes (camera x and y in metres, "." as decimal point).
struct IntersectionObservation {
  bool ticked = false;  // only a box ticked with value 1 counts; a grayed one does not
  std::string x_text;
  std::string y_text;
};

struct IntersectionInput {
  // Entries 0 .. ImageCount - 1 of the image set and the observation of each image tile
  // (at most nine). Images beyond the tiles take no part; fewer records or rotation
  // matrices than observations is refused.
  std::span<const ImageRecord> images;
  std::span<const RotationMatrix> rotations;
  std::span<const IntersectionObservation> observations;
  XyzRecord solution;        // SolutionXYZ: the run starts 0.03 m below it, valid or not
  XyzRecord initial_approx;  // InitialApproxXYZ: shown in the solution labels when the run fails
};

// The ticked images of a run, as the point record takes them.
struct IntersectionImageEntries {
  std::size_t selected = 0;     // ticked images: entries 0 .. selected - 1 of ImageIndex and ImageId
  std::size_t image_count = 0;  // ImageIndex entries from here to 8 are set to 0
  std::array<std::uint8_t, kPointDataImageSlots> image_index{};
  std::array<std::int32_t, kPointDataImageSlots> image_id{};
};

struct IntersectionResult {
  IntersectionFit fit;
  IntersectionReport report;
  IntersectionImageEntries entries;
  bool accepted() const { return report.accepted(); }
};

// The main window's run: reads every ticked observation (before anything else is done), then
// solves from 0.03 m below the solution in at most 100 steps with the options' stop limits and
// reports the outcome. It changes nothing itself; nothing else runs meanwhile.
IntersectionResult Intersect(const IntersectionInput& input, const Options& options);

// Writes into the point record the fields the run gives it: after an accepted run the image
// entries, ImagesUsed, Rmse, X, Y, Z, ObservationNumber (= measurement_number) and DtmZ
// (= dtm_z, the elevation model's height at the point); after the singular-matrix failure the
// image entries, columns, rows and ImagesUsed; after too few images the ImageIndex and ImageId
// entries; after any other failure nothing.
void StoreIntersection(const IntersectionResult& result, std::int16_t measurement_number, float dtm_z,
                       PointDataRecord& record);

}  // namespace quorv::photogrammetry
