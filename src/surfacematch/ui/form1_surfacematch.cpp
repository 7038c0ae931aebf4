// The point surface-matching commands of the main window: the height of the point observed in
// image 0 (pair) or image 1 (triplet) by matching along its vertical.
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "common/number_format.h"
#include "heightmodels/raster_model.h"
#include "shell/form1.h"
#include "surfacematch/point_commands.h"
#include "surfacematch/vertical_search.h"
#include "viewer/image_store.h"

namespace quorv::shell {
namespace {

using surfacematch::PointMode;

constexpr const char* kPairNeedsImages = "At least 2 images are needed (0 and 1)!";
constexpr const char* kTripletNeedsImages = "At least 3 images are needed (0, 1 and 2)!";

}  // namespace

void Form1::ConnectSurfaceMatchHandlers() {
  Connect("Get_Surface_Height", &Form1::Get_Surface_Height_Click);
  Connect("Get_surface_single_point_triplet", &Form1::Get_surface_single_point_triplet_Click);
}

void Form1::Get_Surface_Height_Click() { MatchSurfacePoint(PointMode::kPair); }

void Form1::Get_surface_single_point_triplet_Click() { MatchSurfacePoint(PointMode::kTriplet); }

// Builds the image store anew for this search from the session's records. MatchSurfacePoint calls
// it when surface_search holds no replacement search.
surfacematch::SearchOutcome Form1::SearchSurfacePoint(const surfacematch::SearchParameters& parameters,
                                                      double master_x, double master_y) {
  const photogrammetry::ImageSet& images = session_.images;
  // A negative ImageCount is raised to 0 before the cast, which would otherwise turn it into an
  // enormous span length.
  const viewer::ImageStore store(
      std::span(images.ImageRecords.data(), static_cast<std::size_t>(std::max<int>(images.ImageCount, 0))));
  return surfacematch::VerticalLineSearch(images, store, calc_, parameters, master_x, master_y);
}

void Form1::MatchSurfacePoint(PointMode mode) {
  // Every precondition is checked before anything changes.
  if (session_.images.ImageCount < surfacematch::ImagesNeeded(mode)) {
    ui_.Message(mode == PointMode::kPair ? kPairNeedsImages : kTripletNeedsImages);
    return;
  }
  const int master = surfacematch::MasterImage(mode);
  // Text1 holds two boxes per image, x at 2 * image and y at 2 * image + 1: the pair (master 0)
  // reads boxes 0 and 1, the triplet (master 1) boxes 2 and 3.
  const std::optional<double> x = common::ParseNumber(Text1[2 * master]->text().toStdString());
  const std::optional<double> y = common::ParseNumber(Text1[2 * master + 1]->text().toStdString());
  if (!x || !y) {
    ui_.Message("Image " + common::FormatGeneral(master) +
                " has no observation to match: measure the point in it first.");
    return;
  }
  if (const std::optional<std::string> file = surfacematch::MissingOutputFolder(mode)) {
    ui_.Message("The folder of " + *file + " does not exist.");
    return;
  }

  const photogrammetry::Solution& solution = session_.solution;
  const surfacematch::SearchParameters parameters =
      surfacematch::PointSearchParameters(mode, solution.SolutionValid, solution.SolutionXYZ.Z);
  // Declared outside the block so that it outlives LongWork, whose scope covers the search alone
  // and has ended before a label or message is set.
  surfacematch::SearchOutcome outcome;
  {
    LongWork work(runner_);
    outcome = surface_search ? surface_search(parameters, *x, *y) : SearchSurfacePoint(parameters, *x, *y);
  }
  // Too little texture ends the command silently: no message, and the labels, files, record and
  // solution keep what they had.
  if (outcome.End == surfacematch::SearchEnd::kNoTexture) return;
  if (outcome.End == surfacematch::SearchEnd::kNoResult) {
    Label10->setText(QString::fromStdString("No surface height: " + outcome.Why));
    return;
  }
  const surfacematch::SearchResult& result = outcome.Result;
  // The ground height is read at the matched X, Y, not at the starting solution. It is narrowed to
  // float once, so the files, the record and the marks below get the same value.
  const auto dtm_z =
      static_cast<float>(heightmodels::GetRasterDemZ(session_.height_models, result.X, result.Y));
  // The files first: a file that cannot be written ends the command before anything changed.
  std::string why;
  if (!surfacematch::WritePointFiles(mode, result, dtm_z, why)) {
    ui_.Message(why);
    return;
  }
  session_.solution.SolutionXYZ = photogrammetry::XyzRecord{result.X, result.Y, result.Z};
  const double xyz[3] = {result.X, result.Y, result.Z};
  // The loop runs over the labels while xyz has three entries, so Label4 must not hold more than
  // three.
  for (std::size_t k = 0; k < Label4.size(); ++k) {
    Label4[k]->setText(QString::fromStdString(common::FormatPattern(xyz[k], "#.00")));
  }
  surfacematch::FillPointData(session_.records.PointData, session_.records.MeasurementNumber, result, dtm_z);
  Center_to_xyz_Click();
  // The marks belong to the views as they are after centring, so TileRecords is read here and not
  // before Center_to_xyz_Click.
  DrawOnTiles(surfacematch::PointMarks(mode, result, dtm_z, session_.images, session_.view.TileRecords));
}

}  // namespace quorv::shell
