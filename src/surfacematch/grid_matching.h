#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/random.h"
#include "common/refusal.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"
#include "surfacematch/image_polygon.h"
#include "surfacematch/vertical_search.h"
#include "viewer/image_store.h"
#include "viewer/jet_color_map.h"

// Surface matching over a grid of nodes inside a polygon digitised in the master image: at
// every node inside it a search along the vertical. The polygon grid (master image 0, search
// image 1) follows the surface from node to node; the triplet grid (master image 1, search
// images 0 and 2) searches every node around one height.
namespace quorv::surfacematch {

enum class GridMode { kPolygon, kTriplet };

// A node of a walk: camera x, y of the master image.
struct GridNode {
  double x = 0.0;
  double y = 0.0;
};

// The grid of a run in camera metres of the master image, from the scale s = (Z0 - H) / c of
// the master image at the start height H.
struct GridGeometry {
  double scale = 0.0;
  double half_x = 0.0;  // hx
  double half_y = 0.0;  // hy
  double step = 0.0;    // d, the same in x and y
};

// The master image: 0 for the polygon grid, 1 for the triplet grid.
int GridMasterImage(GridMode mode);
// The images a mode needs: 2 or 3.
int GridImagesNeeded(GridMode mode);

// The geometry of a mode's grid; nothing when the scale is not above 0 or not finite (a start
// height at or above the master's projection centre, a camera constant of 0).
std::optional<GridGeometry> GridGeometryOf(GridMode mode, const photogrammetry::ImageRecord& master,
                                           double start_height);

// The polygon grid's walk from the start (xs, ys): columns from xs rightward while x <= xs + 2 hx,
// x by repeated addition of d; the 1st, 3rd, ... column from ys down while y >= ys - 2 hy, the
// 2nd, 4th, ... from ys - 2 hy up while y <= ys.
std::vector<GridNode> PolygonGridWalk(double xs, double ys, const GridGeometry& grid);
// The triplet grid's walk around (xs, ys): columns from xs - hx while x <= xs + hx, each from
// ys - hy up while y <= ys + hy. `column_ends` receives the index after each column's last node.
std::vector<GridNode> TripletGridWalk(double xs, double ys, const GridGeometry& grid,
                                      std::vector<std::size_t>* column_ends = nullptr);

// The ramp entry (1 .. 64) of a polygon-grid mark at height z over 400 .. 490 m: v = z clamped
// to 0 .. 489.5 (above 490 it is 489.5), q = (v - 400) 255 / 90 not rounded, raised to 4 below
// 4 and set to 253 above 254, entry = nearest(q / 4), halves to even.
int PolygonMarkEntry(double z);

// The search of a node: the mode's parameters around `centre`.
SearchParameters GridSearchParameters(GridMode mode, double centre);

// What the window shows of a run's nodes; the stop box and the window's events go through the
// run's common::Progress beside them.
struct GridHooks {
  // A node inside the polygon, as its texts ("x", "y" in the general format) go into the master's
  // observation boxes.
  std::function<void(const std::string& x, const std::string& y)> node_entered;
  // A node with a result, whatever its score, and its ground height.
  std::function<void(const SearchResult& result, float dtm_z)> matched;
  // The marks of an accepted node.
  std::function<void(const overlay::DrawOps& ops)> draw;
};

// The search of one node with the master observation (x, y).
using NodeSearch = std::function<SearchOutcome(const SearchParameters& parameters, double x, double y)>;
// The ground height under X, Y.
using GroundHeight = std::function<double(double X, double Y)>;

struct GridRunInput {
  GridMode mode = GridMode::kPolygon;
  ImagePolygon polygon;
  double start_x = 0.0;  // the master observation
  double start_y = 0.0;
  double offset_x = 0.0;  // the random draws u, u' in [0, 1)
  double offset_y = 0.0;
  double start_height = 0.0;
  viewer::JetColorMap ramp{};  // polygon grid only
};

// A run laid out once: its input, the grid of the master image at the start height and the walk
// from the master observation moved by the random draws (start + u * 0.00001).
struct GridPlan {
  GridRunInput input;
  GridGeometry geometry;
  std::vector<GridNode> walk;
  std::vector<std::size_t> column_ends;  // triplet grid: as TripletGridWalk gives them
};

// The plan of `input` over `geometry` (the master image's grid at the start height, as
// GridGeometryOf gives it).
GridPlan PlanGrid(GridRunInput input, const GridGeometry& geometry);

// The files of a run: program paths (or native ones), mapped as the run is prepared.
struct GridFiles {
  std::string polygon = kCameraPolygonFile;
  std::string ramp = std::string(viewer::kJetColorMapFile);  // polygon grid only
  std::string output = kSurfacePointFile;
};

// What a grid command starts from: the master observation as its boxes hold it (no value for a
// box without a number) and the 3D solution whose height the run starts at.
struct GridRequest {
  GridMode mode = GridMode::kPolygon;
  std::optional<double> start_x;
  std::optional<double> start_y;
  bool solution_valid = false;
  double start_height = 0.0;
  GridFiles files;
};

// A run ready to go: its plan, the store of the images (a colour master's rows of the walk
// inside the polygon read ahead) and the mapped output file.
struct GridRun {
  GridPlan plan;
  viewer::ImageStore store;
  std::filesystem::path output;
};

// Prepares a grid command. Refuses, before anything changes and in this order: too few images,
// no number in the master's observation boxes, no valid solution, no grid at the solution's
// height, no folder for the output, a polygon that cannot be mapped (then read; unreadable, it
// throws common::InputError), for the polygon grid a ramp that cannot be mapped (likewise), images
// that cannot be matched (GridImageRefusal). Then draws the two offsets from `random`, lays the
// plan and reads ahead the rows the run will cut (PrepareGridStore); a row that cannot be read
// refuses too.
common::OrRefusal<GridRun> PrepareGridRun(const GridRequest& request, const photogrammetry::ImageSet& images,
                                          common::RandomSource& random);

// The box shown before a triplet run whose search image 1 is a colour image: "Read <bytes> bytes",
// the bytes its store's kept rows hold; nothing for other runs.
std::optional<std::string> GridReadNotice(const GridRun& run, const photogrammetry::ImageSet& images);

struct GridRunReport {
  bool stopped = false;  // the stop box ended the run
  int no_texture = 0;    // nodes skipped for too little texture
  int no_result = 0;     // nodes whose search could not complete
  int matched = 0;       // nodes with a result
  int accepted = 0;      // nodes written and marked
  std::string failure;   // a file write that failed (the run ended there)
};

// Keeps the file's content as its backup ("maa.nod.bak" beside it, when the file exists) and
// empties it. Refused when either cannot be done.
std::optional<common::Refusal> StartGridOutput(const std::filesystem::path& file);

// The line of an accepted node: "X,Y,Z" (polygon grid) or "X,Y,Z,DtmZ" (triplet grid, DtmZ with 7
// digits).
std::string GridNodeLine(GridMode mode, const SearchResult& result, float dtm_z);

// The marks of an accepted node in views 0 and 1 (those the point projects into).
overlay::DrawOps GridMarks(GridMode mode, const SearchResult& result, const viewer::JetColorMap& ramp,
                           const photogrammetry::ImageSet& images,
                           std::span<const overlay::TileRecord> tiles);

// Runs a planned grid over `output` (already emptied): each node's search, the node lines, the
// shared state and the marks through the hooks. Before every node the progress is asked whether
// to stop (a yes ends the run at once); it lets window events through where a node is entered
// (polygon grid), and after an accepted node and at each column's end (triplet grid). The polygon
// grid holds the file open for the run; the triplet grid opens it for each node with a result.
GridRunReport RunGrid(const GridPlan& plan, const NodeSearch& search, const GroundHeight& ground,
                      const photogrammetry::ImageSet& images, std::span<const overlay::TileRecord> tiles,
                      const std::filesystem::path& output, const common::Progress& progress,
                      const GridHooks& hooks);

// The rows (first, last) of each image's raster that the windows of a run at heights lo .. hi
// over `nodes` take, for the images `used`; the master's windows at `centre`. Rows outside a
// raster are cut off; an image no window reaches gets nothing.
struct RowSpan {
  int image = 0;
  std::int64_t first = 0;
  std::int64_t last = -1;
};
std::vector<RowSpan> GridRows(GridMode mode, const photogrammetry::ImageSet& images,
                              std::span<const GridNode> nodes, double centre, double lo, double hi);

// The nodes of a walk inside the polygon.
std::vector<GridNode> InsideNodes(std::span<const GridNode> walk, const ImagePolygon& polygon);

// The correlation the grid commands score with: MYFUNC_CCORA with r set to 0 before each call.
WindowCorrelator GridCorrelator(calc::CalcLibrary& library);
// The texture test's statistics of the grid commands: MYFUNC_TEMPMEANSTD.
TemplateStatistics GridStatistics(calc::CalcLibrary& library);

// Why the images of a mode cannot be matched, or nothing: a colour flag other than 0 and 1, a
// grey master with a colour search image, a raw raster that cannot be read.
std::optional<common::Refusal> GridImageRefusal(GridMode mode, const viewer::ImageStore& store,
                                                const photogrammetry::ImageSet& images);

// Makes the store keep the rows of the mode's colour images when the master image is a colour
// image, and reads ahead the rows the windows of `inside` take around `centre`. Refused when a row
// cannot be read.
std::optional<common::Refusal> PrepareGridStore(GridMode mode, const photogrammetry::ImageSet& images,
                                                viewer::ImageStore& store, std::span<const GridNode> inside,
                                                double centre);

// The search of a node through the store and the library.
NodeSearch LibraryNodeSearch(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                             calc::CalcLibrary& library);

}  // namespace quorv::surfacematch
