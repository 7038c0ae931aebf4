#include <string>
#include <vector>

#include "common/paths.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

std::string Xyz(const TruthPoint& p) { return Number(p.X) + "," + Number(p.Y) + "," + Number(p.Z); }

}  // namespace

// The stereo window's files: a line file of two polylines on the ground (one from marker to
// marker, one square about the scene centre, each closed by a 0,0,0 record), a point file of
// the markers, a floating text at the solution point's tree top, and the frame sequence's flight
// points (c:\data\flightpoints.txt: the markers and that tree top, five at most).
void WriteStereoScene(const SceneWorld& world, SceneTruth& truth) {
  const std::filesystem::path folder = truth.scene_folder / "stereo";
  MakeFolder(folder);
  std::vector<std::string> lines;
  for (const TruthPoint& marker : truth.ground_points) lines.push_back(Xyz(marker));
  lines.push_back("0,0,0");
  constexpr double kHalf = 8.0;
  const double corners[][2] = {
      {-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}, {-kHalf, -kHalf}};
  for (const auto& corner : corners) {
    TruthPoint p;
    p.X = kSceneCentreX + corner[0];
    p.Y = kSceneCentreY + corner[1];
    p.Z = truth.ground_height(p.X, p.Y);
    lines.push_back(Xyz(p));
  }
  lines.push_back("0,0,0");
  truth.stereo_line_file = folder / "lines.txt";
  WriteText(truth.stereo_line_file, lines, truth.files_written);

  std::vector<std::string> points;
  for (std::size_t k = 0; k < truth.ground_points.size(); ++k) {
    points.push_back(std::to_string(k + 1) + "," + Xyz(truth.ground_points[k]));
  }
  truth.stereo_point_file = folder / "markers.txt";
  WriteText(truth.stereo_point_file, points, truth.files_written);

  truth.stereo_text_file = folder / "text.txt";
  WriteText(truth.stereo_text_file, {Xyz(truth.solution_point) + ",\"tree top\""}, truth.files_written);

  std::vector<std::string> flight;
  for (std::size_t k = 0; k < truth.ground_points.size() && flight.size() < 4; ++k) {
    flight.push_back(std::to_string(k + 1) + "," + Xyz(truth.ground_points[k]) + ",\"marker " +
                     std::to_string(k + 1) + "\"");
  }
  flight.push_back(std::to_string(flight.size() + 1) + "," + Xyz(truth.solution_point) + ",\"tree top\"");
  truth.flight_points_file = common::MapPath("c:\\data\\flightpoints.txt", world.root);
  WriteText(truth.flight_points_file, flight, truth.files_written);
}

}  // namespace quorv::scene
