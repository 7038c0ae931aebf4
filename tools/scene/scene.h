#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "photogrammetry/image_record.h"
#include "scene/laser_strip.h"
#include "scene/laser_tiles.h"

// The synthetic sample scene: a forest with known truth, photographed by six overlapping
// oriented aerial images, written in the program's own formats below a data root.
namespace quorv::scene {

// The centre of the forest area that every image sees; the terrain is built around it.
inline constexpr double kSceneCentreX = 2531750.0;
inline constexpr double kSceneCentreY = 6861420.0;

// The field plot about the scene centre: its radius, and how far beyond it its trees reach.
inline constexpr double kFieldPlotRadius = 23.0;
inline constexpr double kFieldPlotReach = 1.3;

// How the README's tree-top chain (templates at the tree of solution.txt with Tw 1.5, Zd 3,
// EZA 0; correlation images with r = 23; XYt 1.5) fares on the small scene of seed 1 at a few
// score limits Rl. A tree top of the field plot is found when a cluster centroid lies within
// kTreeTopFoundDistance of it horizontally; a cluster inside the plot with no tree top that near
// is a false one. The medians are over the found trees, from the top to its nearest centroid:
// horizontal, and vertical (the centroids lie below the tops). Measured figures, written into
// the README; the tree-top end-to-end test holds the scene to them.
inline constexpr double kTreeTopFoundDistance = 1.5;
inline constexpr int kSmallSceneFieldPlotTrees = 34;  // tree tops inside the plot
struct ScoreLimitFigures {
  double score_limit = 0.0;
  int trees_found = 0;
  int false_clusters = 0;
  double median_horizontal = 0.0;  // metres
  double median_vertical = 0.0;    // metres
};
inline constexpr std::array<ScoreLimitFigures, 6> kSmallSceneScoreLimits{{
    {0.3, 34, 414, 0.24, 2.87},
    {1.1, 34, 199, 0.38, 2.53},
    {1.2, 34, 110, 0.35, 1.94},
    {1.25, 34, 76, 0.33, 1.43},
    {1.3, 33, 50, 0.31, 0.83},
    {1.35, 25, 33, 0.17, 0.47},
}};
// The score limit of the README's steps: the table's highest that finds every tree of the plot.
inline constexpr double kReadmeScoreLimit = 1.25;

struct SceneOptions {
  // The small scene for tests (raw crops of 520 x 520 pixels, made in about a second)
  // instead of the full-size demonstration scene (crops of 4000 x 3800 pixels).
  bool small = false;
  // The medium scene (crops of 1100 x 1100 pixels of the small scene's ground pixel, whose
  // overlap holds a 10 x 10 grid of 20 m, with two open meadows in the forest there) instead of
  // the full-size one; `small` wins over it.
  bool medium = false;
  // Terrain, trees, markers and image grain follow from the seed; the camera geometry is
  // fixed per size.
  std::uint64_t seed = 1;
  // Folder standing for the program's drives; empty means common::DataRoot().
  std::filesystem::path root;
};

// What a truth line is about.
enum class TruthKind : int { GroundMarker = 1, TreeTop = 2, Pond = 3 };

// One line of the truth file. For a ground marker, species, tree height and crown are 0; for a
// tree, (X, Y, Z) is its top point, crown_a, crown_b, crown_c the crown model its crown is made
// of (r(d) = a L sin(4 d / L)^b + c, L the tree height, d the depth below the top) down to
// crown_length below the top, and crown_radius the widest radius.
struct TruthPoint {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  TruthKind kind = TruthKind::GroundMarker;
  int species = 0;  // 1 pine, 2 spruce, 3 birch
  double tree_height = 0.0;
  double crown_radius = 0.0;
  double crown_a = 0.0;
  double crown_b = 0.0;
  double crown_c = 0.0;
  double crown_length = 0.0;
};

// The close-range ortho block's site on the scene: its south-west corner, its extent each way,
// its pixel and block sizes (metres).
struct CloseRangeSiteTruth {
  double X0 = 0.0;
  double Y0 = 0.0;
  double extent = 0.0;
  double pixel_size = 0.0;
  double block_size = 0.0;
};

struct SceneTruth {
  std::filesystem::path scene_folder;               // <root>/c/data/scene
  std::vector<std::filesystem::path> header_files;  // one ImageHeaderFile per image, native paths
  std::vector<std::string> header_program_paths;    // the same as the program names them (c:\data\scene\...)
  std::vector<std::filesystem::path> point_header_files;  // one per ground marker
  std::filesystem::path truth_file;
  std::vector<TruthPoint> ground_points;  // the markers, in truth-file order
  std::vector<TruthPoint> tree_tops;      // every tree, in truth-file order
  // The open pond: its centre on the ground (the truth file's last line) and its radius. Its
  // image is of one brightness without grain: windows inside it have no texture.
  TruthPoint pond;
  double pond_radius = 0.0;
  // A square of open forest south of the field plot (its centre on the ground, X, Y and Z),
  // open_square_half_width each way, wholly inside one 2006 laser tile and the elevation model:
  // the only trees whose crowns reach into it are a few free-standing pines, all but one taller
  // than 10 m (the allometry run's square).
  TruthPoint open_square;
  double open_square_half_width = 0.0;
  // The exotics list c:\data\exotics\Exotics.csv: trees of the scene (their tops, crown bases,
  // species as the code, widest crown diameters), in list order; exotic_missing_tile is the one
  // over a 2006 tile that does not exist.
  std::filesystem::path exotics_file;
  std::vector<TruthPoint> exotic_trees;
  std::size_t exotic_missing_tile = 0;
  // Raster elevation and canopy models (header files, native paths): 4-byte float grids, column
  // 0 centred on X0, row 0 the southern band whose northern edge is Y0. The DEM holds the
  // ground under each cell centre; the CHM the highest canopy surface (crowns, or the ground
  // where no crown reaches) within each cell, as absolute heights like the DEM.
  std::filesystem::path dem_header;
  std::filesystem::path chm_header;
  std::filesystem::path colour_ramp_file;  // the 64-entry jet ramp, c:\data\JetColorMAP.csv
  // A solution point file naming one tree top that every image sees (id, X, Y, Z).
  std::filesystem::path solution_point_file;
  std::int16_t solution_point_id = 0;
  TruthPoint solution_point;
  // A solution point file (id 2) on the scene centre on the ground: the tree-top chain's plot
  // centre.
  std::filesystem::path plot_centre_file;
  TruthPoint plot_centre;
  // A plot location file: plot centre on the first ground marker, 1.3 m above the ground.
  std::filesystem::path plot_location_file;
  std::int32_t plot_number = 0;
  double plot_x = 0.0;
  double plot_y = 0.0;
  double plot_height = 0.0;
  // The aerial camera table (c:\data\cam_data_j.csv): the six cameras and two that see nothing.
  std::filesystem::path camera_table_file;
  // The close-range camera table (c:\data\cam_data_G6_j.csv): cameras 3 to 5 m around the stem
  // of the solution point's tree, their headers and rasters in c:\data\G6 (program paths, in
  // table order); the ids of those that face the stem with its whole breast height in frame, in
  // table order; the stem point (on the stem's axis 1.3 m above the ground) and its solution
  // point file. Their frames have 320 x 240 pixels in the small scene, 1280 x 960 in the full.
  std::filesystem::path close_range_table_file;
  std::vector<std::string> close_range_header_paths;
  std::vector<std::int32_t> close_range_seeing_ids;
  TruthPoint stem_point;  // X, Y and Z only
  std::filesystem::path stem_point_file;
  // The field plot (fieldplot.txt, with fieldplot.bin beside it), its measured trees and its border.
  std::filesystem::path field_plot_file;
  std::filesystem::path measured_tree_file;
  std::filesystem::path plot_border_file;
  // The batch tools' line observations (f:\lines.txt); the other batch files sit on d: and e:.
  std::filesystem::path line_observation_file;
  double sun_azimuth = 0.0;    // radians, clockwise from north
  double sun_elevation = 0.0;  // radians
  // The laser strip c:\data\scene\strip.bin (returns in the strip's own frame, across tile
  // edges of the 100 m grid) and its pulses in the map grid, in file order.
  std::filesystem::path strip_file;
  std::vector<StripPulseTruth> strip_pulses;
  // The 2004 laser tiles over the block (d:\data\laser\LLL_MMM.bin, a few pulses per m²) and
  // c:\data\als2004_path.hdr naming their folder; the block covers the markers (in the small
  // scene across a tile corner).
  AlsBlock als_block;
  std::vector<std::filesystem::path> als_tiles;
  std::filesystem::path als_path_header;
  // The 2006 and 2007 laser tiles (d:\data\als2006\LLL_MMM.bin, d:\data\als2007\...): whole
  // tiles of their grid about the markers and the field plot, scanned from above 1000 m, with
  // c:\data\als2006_path.hdr and c:\data\als2007_path.hdr naming their folders.
  std::vector<AlsTileTruth> als2006_tiles;
  std::vector<AlsTileTruth> als2007_tiles;
  // The grid matching's inputs: the polygon in img1101's camera coordinates
  // (c:\data\IMA_polyline.txt, with a copy in the scene folder) over its crop right of and below
  // the start pixel, and one in img1202's (a colour image between two grey ones) around the centre
  // of its crop. Start pixels are full-image columns and rows from the top. With the 3D solution
  // at grid_start_height (the pond's ground), a node of the pair grid from the start pixel lies on
  // the pond's centre.
  std::filesystem::path pair_polygon_file;     // c:\data\scene\IMA_polyline_pair.txt
  std::filesystem::path triplet_polygon_file;  // c:\data\scene\IMA_polyline_triplet.txt
  double pair_start_column = 0.0;
  double pair_start_row = 0.0;
  double triplet_start_column = 0.0;
  double triplet_start_row = 0.0;
  double grid_start_height = 0.0;
  // The height of the visible surface at X, Y: the highest crown covering it, else the ground.
  std::function<double(double X, double Y)> visible_surface;
  // The height of the ground at X, Y, under any crown.
  std::function<double(double X, double Y)> ground_height;
  // TIN models: node and triangle files (native paths). dem_tin lies within tin_dem_bound
  // metres of the terrain wherever it has a triangle; chm_tin holds the canopy surface with every
  // tree top a node; varno_tin (ground) and espoo_chm (canopy, over the raster espoo_dem) cover
  // the fixed rectangles of the rasters made from TINs. Bins of dem_tin in c:\data\Tris.
  std::filesystem::path dem_tin_nodes;
  std::filesystem::path dem_tin_triangles;
  std::filesystem::path chm_tin_nodes;
  std::filesystem::path chm_tin_triangles;
  std::filesystem::path varno_tin_nodes;
  std::filesystem::path varno_tin_triangles;
  std::filesystem::path espoo_chm_nodes;
  std::filesystem::path espoo_chm_triangles;
  std::filesystem::path espoo_dem_header;
  double tin_dem_bound = 0.0;
  // Points "X,Y,Z" at truth heights: c:\data\vektorit\1926.txt (markers, ground points and
  // vector_points_outside points outside dem_tin, last) and c:\data\scene\ground_points.txt
  // (markers and ground points).
  std::filesystem::path vector_point_file;
  std::filesystem::path ground_point_file;
  std::vector<TruthPoint> vector_points;
  std::size_t vector_points_outside = 0;
  // The stereo window's files (c:\data\scene\stereo): a line file of two polylines on the
  // ground, the markers as a point file (id, X, Y, Z), a floating text at the solution point's
  // tree top; and c:\data\flightpoints.txt, five points for the frame sequence.
  std::filesystem::path stereo_line_file;
  std::filesystem::path stereo_point_file;
  std::filesystem::path stereo_text_file;
  std::filesystem::path flight_points_file;
  // The product commands' inputs: the map window's map (c:\data\scene\map.hdr, the terrain
  // shaded, 2 m a pixel, the pixel under each marker white), the sub-image request about the
  // first marker, the zonal plots (the field plot, id 1, and the first marker, id 2), the ortho
  // index's camera table c:\data\Cam_Data_j_533.csv (the grey images) and the close-range site,
  // a square beyond the stem that the first close-range camera sees.
  std::filesystem::path map_header;
  std::filesystem::path sub_image_request_file;
  std::filesystem::path zonal_plot_file;
  std::filesystem::path index_camera_table;
  CloseRangeSiteTruth close_range_site;
  std::vector<std::filesystem::path> files_written;
};

// Any failure to make the scene: a folder that cannot be made, a file that cannot be
// written completely (a full disk), a header that does not read back.
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes the scene below options.root (or the data root): <root>/c/data/scene holds the raw
// images, their headers, truth.txt and README.txt, the field plot and its files;
// <root>/c/data/scene/markers one point header per ground marker; <root>/c/data/cam_data_j.csv
// the camera table; the folders the program writes into are created. Existing files of the
// same names are replaced. Throws SceneError on any failure.
SceneTruth MakeScene(const SceneOptions& options);

// True when a whole scene lies below `root` (the data root when empty): its README.txt, which
// is written last, is there, found as the program finds c:\data\scene\README.txt (folder
// names in any letter case). A scene that was cut short has none.
bool SceneIsMade(const std::filesystem::path& root);

// The grid block: two colour images of a 2 km x 2 km area, taken with a camera constant of
// 0.15 m and 20 um pixels from about 2000 m above the ground with a base of about 600 m, whose
// raw crops (8000 x 8000 pixels) both hold a whole grid of 101 x 101 nodes 20 m (75 pixels)
// apart right of and below a start pixel of the first image. The terrain is the scene's, with
// the full-size scene's forest planted where that scene has it. Made on demand into its own
// data root: c:\data\gridblock holds the images, their headers, the polygon (a copy of
// c:\data\IMA_polyline.txt) and README.txt (written last, with the start pixel).
struct GridBlockOptions {
  std::filesystem::path root;  // folder standing for the program's drives; empty means the data root
  std::uint64_t seed = 1;      // terrain, forest and image grain
};

struct GridBlock {
  std::filesystem::path folder;                     // <root>/c/data/gridblock
  std::vector<std::filesystem::path> header_files;  // img2101 (image 0), img2102 (image 1)
  std::vector<photogrammetry::ImageRecord> images;  // the same as their headers hold them
  std::filesystem::path polygon_file;               // c:\data\gridblock\IMA_polyline.txt
  double start_column = 0.0;  // the start pixel in image 0: full-image column, row from the top
  double start_row = 0.0;
  // The start height: the master's projection centre lies 2000 m above it, so the grid's step
  // is 75 pixels there.
  double start_height = 0.0;
  // The height of the visible surface at X, Y: the highest crown covering it, else the ground.
  std::function<double(double X, double Y)> visible_surface;
  std::vector<std::filesystem::path> files_written;
};

// Renders and writes the grid block (a few minutes). Throws SceneError on any failure.
GridBlock MakeGridBlock(const GridBlockOptions& options);
// The same block as MakeGridBlock describes it, without rendering or writing anything.
GridBlock DescribeGridBlock(const GridBlockOptions& options);
// True when a whole grid block lies below `root`: its README.txt, written last, is there.
bool GridBlockIsMade(const std::filesystem::path& root);

}  // namespace quorv::scene
