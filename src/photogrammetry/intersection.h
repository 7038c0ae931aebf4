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
// squares on the collinearity equations.

// Most images one intersection can use.
inline constexpr std::size_t kMaxIntersectionImages = 9;
// Most correction steps of one run.
inline constexpr int kMaxIntersectionSteps = 100;
// The run starts this far below the current solution.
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

enum class IntersectionFailure {
  None,
  InputMismatch,         // more than nine observations, or fewer records; nothing changes
  InvalidObservation,    // a ticked image's boxes do not parse; nothing changes
  TooFewImages,          // fewer than two ticked: the start point and the image entries are kept
  PointInCameraPlane,    // q = 0 for an image in some step; nothing changes
  NonFinite,             // a value of some step is not finite; nothing changes
  SingularNormalMatrix,  // the solution becomes (0, 0, 0), not valid; the step's entries are kept
  NotConverged,          // 100 steps, last correction beyond positive stop limits; nothing changes
};

inline constexpr StatusColour kStatusGreen{10, 150, 20};
inline constexpr StatusColour kStatusRed{255, 50, 30};

// The image entries of the point record that a run writes.
struct IntersectionImageEntries {
  std::size_t selected = 0;     // ticked images: entries 0 .. selected - 1 of ImageIndex and ImageId
  std::size_t image_count = 0;  // ImageIndex entries from here to 8 are set to 0
  std::array<std::uint8_t, kPointDataImageSlots> image_index{};
  std::array<std::int32_t, kPointDataImageSlots> image_id{};
  // Pixel position of each used observation (entries from `selected` on are 0).
  std::array<float, kPointDataImageSlots> column{};
  std::array<float, kPointDataImageSlots> row_up{};
};

// Everything one run decides. The caller applies it: messages (modal, in order), the solution
// labels, the status label's text and colour, the beeps (in order, each to its end), the
// centring point, the 3D solution and, through StoreIntersection, the point record.
struct IntersectionResult {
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

  // The point of the last step with its quality: set by an accepted run and by the
  // not-converged failure; the singular-matrix failure sets only the point and the step count.
  XyzRecord point;
  double rmse_um = 0.0;  // from the residuals of the last step, before its correction
  double sx = 0.0;       // standard deviations, metres
  double sy = 0.0;
  double sz = 0.0;
  int steps = 0;           // correction steps computed
  bool converged = false;  // left by the stop limits rather than by the step count

  IntersectionImageEntries entries;
};

// Runs the whole intersection and returns what it decides; it changes nothing itself. Nothing
// else runs meanwhile, so the options, observations and solution are those of the call. The
// ticked observations are all read before anything else is done.
IntersectionResult Intersect(const IntersectionInput& input, const Options& options);

// Writes into the point record the fields the run gives it: after an accepted run the image
// entries, ImagesUsed, Rmse, X, Y, Z, ObservationNumber (= measurement_number) and DtmZ
// (= dtm_z, the elevation model's height at the point); after the singular-matrix failure the
// image entries, columns, rows and ImagesUsed; after too few images the ImageIndex and ImageId
// entries; after any other failure nothing.
void StoreIntersection(const IntersectionResult& result, std::int16_t measurement_number, float dtm_z,
                       PointDataRecord& record);

}  // namespace quorv::photogrammetry
