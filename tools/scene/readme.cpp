/*
 * Composes the plain-text guide to the sample scene in memory and writes it as README.txt in the
 * scene folder. The text grows as a vector of strings, one entry for each line, in reading order:
 * title, image list, instructions, score-limit table, then the remaining data sets. Most of the
 * prose is fixed, while the figures in it come from the world, from the truth that earlier writers
 * filled in and from constants in scene.h. It must therefore run after those writers, or counts
 * and coordinates would appear with their defaults. The fixed prose follows no data, so a renamed
 * file or a changed menu step has to be edited here by hand.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

// Gives the lower-case name used in the legend that explains the species codes of truth.txt. The
// legend writes the digits 1, 2 and 3 as literals beside these names, so the enumerators and the
// digits have to be kept in step by hand.
std::string SpeciesName(Species species) {
  // There is no default branch, so a compiler that checks switches over enumerations can report a
  // species added without a name.
  switch (species) {
    case Species::Pine:
      return "pine";
    case Species::Spruce:
      return "spruce";
    case Species::Birch:
      return "birch";
  }
  // Reached only for a value outside the three enumerators, which then gives an empty name and not
  // an error.
  return "";
}

// The score limit's trade-off as measured on the small scene.
void AppendScoreLimitTable(std::vector<std::string>& readme) {
  // The figures are constants from scene.h and not measurements of the scene being made, so the
  // same table appears for every size and seed; that is why the text names the small scene and
  // seed 1. The found distance is inserted from its constant, while the seed is literal text. The
  // last string is the heading whose word positions the rows below have to match.
  readme.insert(
      readme.end(),
      {
          "   The score limit Rl trades the trees found against false clusters. On the small scene of",
          "   seed 1 (--small), with the steps above: a tree of the field plot counts as found when a",
          "   cluster centroid lies within " + Number(kTreeTopFoundDistance) +
              " m of its top horizontally, a cluster inside the plot with no",
          "   tree top that near is false, and the medians are over the found trees (the centroids lie",
          "   below the tops):",
          "     Rl     trees found   false clusters   median error horizontal   vertical",
      });
  // Rows appear in the order of the constant array, rising score limit first, which the closing
  // remarks rely on when they speak of limits above and below 1.25.
  for (const ScoreLimitFigures& row : kSmallSceneScoreLimits) {
    std::string line = "     " + Number(row.score_limit);
    // Appends a text so that it starts at the zero-based character position given. The line is
    // captured by reference, so each call continues where the one before it ended, and calls must
    // go from left to right.
    const auto column = [&line](std::size_t at, const std::string& text) {
      // Pads with spaces up to the position, or by one space when the line already reaches it, so
      // neighbouring fields never run together and the resize never cuts text off. For example,
      // "25 of 34" placed at 12 ends at 20; the next call for 26 adds six spaces and "33" follows.
      line.resize(std::max(line.size() + 1, at), ' ');
      line += text;
    };
    // The starts 12, 26, 43 and 69 are the positions of "trees found", "false clusters", "median
    // error horizontal" and "vertical" in the heading string, so rewording the heading means
    // changing these numbers too. The total is the same in each row: the one for Rl 1.3 reads "33
    // of 34", one tree missed.
    column(12, std::to_string(row.trees_found) + " of " + std::to_string(kSmallSceneFieldPlotTrees));
    column(26, std::to_string(row.false_clusters));
    column(43, common::FormatPattern(row.median_horizontal, "0.00 m"));
    column(69, common::FormatPattern(row.median_vertical, "0.00 m"));
    readme.push_back(line);
  }
  // These remarks interpret the table in fixed words and do not follow its constants, so new
  // measurements need new wording. They rest on the last three rows: from 1.25 to 1.3 to 1.35 the
  // trees found go 34, 33, 25 and the false clusters 76, 50, 33, about a third fewer at each step,
  // while the vertical median shrinks from 1.43 to 0.47 m.
  readme.insert(
      readme.end(),
      {
          "   The default Rl 0.3 clusters almost every mesh point. Up to about 1.25 every tree is found",
          "   but false clusters crowd the plot and the centroids lie 1.5 to 3 m below the tops; above",
          "   it each step of 0.05 loses trees and a third of the false clusters, and the centroids",
          "   come up to the tops. On another scene try a few limits between 1.1 and 1.35.",
      });
}

}  // namespace

// Reads the truth and changes only its list of written files. Nothing here tests whether a value
// was filled in: a list still empty would be reported as 0 items and an unset site as lying at 0,
// 0, so its place at the end of kSceneWriters matters.
void WriteReadmeScene(const SceneWorld& world, SceneTruth& truth) {
  const SceneOptions& options = world.options;
  const std::vector<Camera>& cameras = world.cameras;
  const Forest& forest = *world.forest;
  // Indexed directly by the species code, 1 to 3, so entry 0 stays unused and the array has four
  // entries. The index is not checked, so a species with code 4 would need a larger array, as well
  // as its own count in the last line of the text.
  std::array<int, 4> per_species{};
  for (const Tree& tree : forest.Trees()) ++per_species[static_cast<std::size_t>(tree.species)];
  // Small is tested before medium, so a scene with both options set is titled "small", in line
  // with the precedence stated for SceneOptions. The conversion to std::string is needed because
  // the conditional yields a plain character pointer, which cannot be joined to a literal with a
  // plus sign.
  std::vector<std::string> readme{
      "Synthetic forest scene with known truth (" +
          std::string(options.small    ? "small"
                      : options.medium ? "medium"
                                       : "full size") +
          ", seed " + std::to_string(options.seed) + ")",
      "",
      "Open the images with File > Opening images > Add an image to set (*.hdr), once per image:",
  };
  // Pairs cameras and header paths by index, so the paths must already be there, one for each
  // camera and in camera order. WriteProductScene relies on the same pairing for its camera table.
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    // The parentheses around the conditional are needed, since the plus sign binds more tightly
    // than the question mark. The flag test is the one WriteProductScene uses to leave colour
    // images out of the index table.
    readme.push_back("  " + truth.header_program_paths[k] +
                     (cameras[k].record.ColourFlag == 1 ? "  (colour)" : "  (grey)"));
  }
  // Only some numbers here follow the scene. The marker count, pond width, start pixels, cell size
  // and score limit are inserted, but "All six images" and the settings Tw 1.5, Zd 3, EZA 0 and r
  // = 23 are literal. The 23 equals kFieldPlotRadius, and all four settings are the conditions
  // under which the score-limit table was measured, so changing one here would part the steps from
  // the table. The patch size is given as 501 for the small scene only; medium and full size both
  // read "larger".
  readme.insert(
      readme.end(),
      {
          "",
          "All six images overlap on the forest around the ground markers (white squares",
          "with a black centre dot). To centre every view on a marker, choose",
          "File > Opening images > Add Image Center to XYZ and one of the files",
          "c:\\data\\scene\\markers\\marker1.txt .. marker" + std::to_string(world.markers.size()) +
              ".txt (each adds one image and takes the marker as the 3D point).",
          "",
          "Tree tops carry a small bright knob. c:\\data\\scene\\truth.txt lists the markers and",
          "every tree top, and last the centre of the pond: X, Y, Z (metres), kind (1 = ground",
          "marker, 2 = tree top, 3 = pond centre), species",
          "(1 = " + SpeciesName(Species::Pine) + ", 2 = " + SpeciesName(Species::Spruce) +
              " with pointed crown, 3 = " + SpeciesName(Species::Birch) +
              " with broad, rounded crown), tree height L and widest",
          "crown radius (metres), the crown's a, b, c and its length: the crown's radius at depth d",
          "below the top is r(d) = a L sin(4 d / L)^b + c (a disc of radius c at the top) down to",
          "the crown length. The images show these crowns and the laser echoes lie on them.",
          "",
          "Surface matching: add img1101, img1102 and img1103 in this order (one strip: image 1",
          "lies between images 0 and 2), load the DEM, choose 3D > Intersection > Reset (X,Y,Z) -",
          "solution, tick State > Measure surface points (pair) or (triplet) and click a marker in",
          "view 0 (pair) or view 1 (triplet): the 3D solution moves to the matched height and the",
          "views show the score and the ground height. The open",
          "pond (" + Number(2 * world.pond.radius) + " m across, kind 3 in truth.txt) has no texture:",
          "a click on it changes nothing.",
          "",
          "Grid matching: c:\\data\\IMA_polyline.txt (a copy: IMA_polyline_pair.txt) covers img1101",
          "right of and below the start pixel column " + Number(truth.pair_start_column) + ", row " +
              Number(truth.pair_start_row) + " (full image, rows from the top). Click it in view 0,",
          "set the 3D solution to a height near " + Number(RoundTo(truth.grid_start_height, 0.01)) +
              " (the pond's ground) and choose Surface matching > Get surface",
          "in a polygon: a node of the 20 m grid lies on the pond, which is counted as without",
          "texture. Triple image matching needs a colour middle image: add img1201, img1202 and img1203,",
          "copy IMA_polyline_triplet.txt to c:\\data\\IMA_polyline.txt and click the centre of img1202,",
          "column " + Number(truth.triplet_start_column) + ", row " + Number(truth.triplet_start_row) +
              ", in view 1. Both write c:\\temp\\maa.nod; the triplet's lines add the DEM height",
          "as a fourth field, so they do not load as TIN nodes.",
          "",
          "Height models: File > Add Tin or Raster Height Models > Add Raster elevation (DEM)",
          "model with c:\\data\\scene\\dem.hdr (ground under each cell centre), and Add Raster canopy",
          "height (CHM) model with c:\\data\\scene\\chm.hdr (highest crown surface in each cell, as",
          "absolute heights); cells of " + Number(world.layout.raster_cell) + " m.",
          "3D > Intersection > Set 3D-solution to a given XYZ (File) with c:\\data\\scene\\solution.txt",
          "takes the 3D solution to a tree top that every image sees; plot.txt is a plot location",
          "(plot 1 on the first ground marker, 1.3 m above the ground).",
          "TIN models: Add TIN elevation (DEM) model with c:\\data\\scene\\dem_tin.nod and dem_tin.tri",
          "(within " + Number(truth.tin_dem_bound) +
              " m of the terrain; its triangle bins in c:\\data\\Tris), Add TIN canopy",
          "Height (CHM) Model with chm_tin.nod and chm_tin.tri (the canopy surface, every tree top a",
          "node). varno_tin and espoo_chm (with the raster espoo_dem.hdr) cover the rectangles of",
          "3D > DEM > Create raster DEM from TIN-DEM and Create raster CHM from TIN-CHM. The point",
          "files c:\\data\\vektorit\\1926.txt (three points outside the TIN last) and",
          "c:\\data\\scene\\ground_points.txt hold markers and ground points at their truth heights.",
          "Tree tops by matching (menu Image matching), in this order:",
          "1. Set 3D-solution from c:\\data\\scene\\plotcentre.txt (the scene centre on the ground);",
          "   Read data for plotcenter.",
          "2. Set 3D-solution from solution.txt (the template tree) and click its top in every view",
          "   (an observation per view); Capture templates around XYZ sol with Tw 1.5, Zd 3, EZA 0.",
          "3. Resize_templates; then with State > Measure tree tops (Multi TM Matching) a click on",
          "   another tree top finds its height along the ray, and Point Intersection marks its",
          "   point in yellow.",
          "4. Set 3D-solution from plotcentre.txt again; Compute correlation images with r = 23:",
          "   the views show the correlation (" + std::string(options.small ? "501" : "larger") +
              "-pixel patches), brightest at the template tree.",
          "5. Create XYZ-point set; Compute Back-projections; Find clusters with Rl = " +
              Number(kReadmeScoreLimit) + ", choosing",
          "   c:\\data\\scene\\fieldplot.bin; then Show Results Window > Show Results.",
      });
  // Has to come directly after the numbered tree-top steps, because its text refers to "the steps
  // above" and explains the limit chosen in step 5.
  AppendScoreLimitTable(readme);
  // Several figures are converted for the reader. The missing exotic tree is stored as a
  // zero-based index, so 1 is added and index 0 reads as tree 1. The plot's ring is 1.3 times 23,
  // or 29.9 m. The orthoimage origin lies 20 m west and south of the scene centre, so its 40 m
  // extents centre on it. The pixel size goes from metres to micrometres. The 2006 tile count
  // speaks for 2007 as well, so both lists need equal length. Adjacent literals with no comma
  // between them form one line.
  readme.insert(
      readme.end(),
      {
          "Laser strip: c:\\data\\scene\\strip.bin holds " + std::to_string(truth.strip_pulses.size()) +
              " vertical pulses over the forest in the strip's own coordinates;",
          "the library's strip tiling cuts it into 100 m tiles in f:\\als2006\\bin (each run appends).",
          "Laser tiles of 2004: d:\\data\\laser holds " + std::to_string(truth.als_tiles.size()) +
              " tiles (4 pulses per m2) over the " + Number(truth.als_block.width) + " x " +
              Number(truth.als_block.height) + " m block whose north-west corner is",
          "X " + Number(truth.als_block.x0) + ", Y " + Number(truth.als_block.y0) +
              " (c:\\data\\als2004_path.hdr names the folder). 3D > DEM > Create CHM from ALS (greyed in",
          "the menu) makes DEM and CHM rasters there from them.",
          "Laser tiles of 2006 and 2007: d:\\data\\als2006 and d:\\data\\als2007 hold " +
              std::to_string(truth.als2006_tiles.size()) + " tiles each (4 and 1 pulses per m2, up to",
          "four echoes a pulse) about the markers and the field plot. With the DEM loaded and the 3D",
          "solution on a tree top, 3D > Plot > Plot 2006 LiDAR (or 2007, 2004) draws the echoes there.",
          "Crowns from the laser (2006 tiles; load the DEM, add the images): set the 3D solution on a",
          "tree top of truth.txt (3D > Intersection > Set 3D-solution to a given XYZ (Query)),",
          "tick its species (1 = pine, 2 = spruce, 3 = birch) and choose 3D > Match Local Crown: the",
          "fitted envelope is drawn, the status line shows the crown diameter Dcrm (2 r(0.4 L)) and",
          "the laser height, c:\\data\\parameters.txt and c:\\data\\testmeasures.txt get their lines.",
          "The square of " + Number(2.0 * truth.open_square_half_width) + " m about X " +
              Number(truth.open_square.X) + ", Y " + Number(truth.open_square.Y) + " (ground " +
              Number(RoundTo(truth.open_square.Z, 0.01)) + " m, south of the field",
          "plot) holds only a few free-standing pines, one under 10 m: set the 3D solution there,",
          "tick species 1 and run",
          "3D > Image Lidar Allometry Algorithm (greyed in the menu; answer Yes to Start crown",
          "fiiting): every pine taller than 10 m is fitted and drawn. c:\\data\\exotics\\Exotics.csv",
          "lists " + std::to_string(truth.exotic_trees.size()) +
              " trees of truth.txt (top, crown base, species, widest diameter); tree " +
              std::to_string(truth.exotic_missing_tile + 1) + " of the list",
          "stands where there is no 2006 tile. 3D > Intersection > Crown Intersection For LiDAR writes the",
          "echoes in the top 40 % of the others' crowns to c:\\data\\Exotics\\Output.txt and names the",
          "tree it skipped.",
          "Camera table: c:\\data\\cam_data_j.csv holds the six cameras and two that see nothing",
          "(3D > Find > Find Aerial images in which point is Visible writes c:\\data\\ImaFiles).",
          "Close-range cameras: c:\\data\\cam_data_G6_j.csv, " +
              std::to_string(truth.close_range_header_paths.size()) +
              " cameras 3 to 5 m around the stem of the tree of",
          "solution.txt (headers and images in c:\\data\\G6). Set the 3D solution from",
          "c:\\data\\G6\\stem_point.txt (the stem 1.3 m above the ground) and choose 3D > Find > Find Terr",
          "images in which point is Visible: the " + std::to_string(truth.close_range_seeing_ids.size()) +
              " cameras facing the stem are added, the ring about it drawn.",
          "Orthoimages (File menu): load the DEM and add the images; Create an OrthoImage of image k",
          "over the markers, e.g. origin X " + Number(kSceneCentreX - 20.0) + ", Y " +
              Number(kSceneCentreY - 20.0) + ", extents 40 m, pixel 0.2 m, outside height 150;",
          "Create an OrthoBlock needs colour images only (its plane lies at 160 m). Create an",
          "OrthoIndex reads c:\\data\\Cam_Data_j_533.csv (the grey images) and writes C:\\temp\\533_*.raw.",
          "Write Subimages reads c:\\data\\scene\\subimage.txt (a 20 m box about the first marker;",
          "colour images only) and writes c:\\data\\B4_*, which load as images; Create a Zonal image",
          "(greyed) reads zonal_plots.txt and writes d:\\<id>_Zonal.raw. Create an OrtoBlock (2) makes",
          "the surveyed site; on this scene its site is the square of " +
              Number(truth.close_range_site.extent) + " m from X " + Number(truth.close_range_site.X0) +
              ", Y " + Number(truth.close_range_site.Y0) + ",",
          "pixel " + Number(truth.close_range_site.pixel_size) + " m, blocks of " +
              Number(truth.close_range_site.block_size) + " m (the tests give the command this site).",
          "Open Map window > Open a MAP with c:\\data\\scene\\map.hdr: the terrain shaded, 2 m a pixel,",
          "each marker a white pixel; Shift-click zooms in, Ctrl-click out.",
          "Field plot (radius " + Number(kFieldPlotRadius) + " m about the scene centre, and a ring to " +
              Number(kFieldPlotReach * kFieldPlotRadius) + " m): fieldplot.txt in a local system, its",
          "binary form fieldplot.bin, measured_trees.txt (one tree not to be drawn) and",
          "plot_border.txt (the plot's square border). Diameter d (mm) = 10 + 14 h (m).",
          "Batch tools: f:\\lines.txt and d:\\ima_obs_4.CSV hold the exact observations of every marker",
          "and tree top (ids: markers first) in every image showing it, d:\\Ground_points_nothing.txt",
          "the points, d:\\Stereo_parit.csv the overlapping pairs, e:\\lk the header copies.",
          "Stereo: add img1101 and img1103 (one strip, both colour; image 0 is the left image), choose File "
          "> Create",
          "anaglyph pair and answer the pixel size with " +
              Number(RoundTo(world.layout.pixel_size * 1e6, 0.1)) +
              " (the images' own, in um), the folder and the pair file",
          "with their defaults (c:\\data\\ and c:\\data\\PAIR.TXT). File > Open stereo window, then File > "
          "Open a",
          "stereo pair file with c:\\data\\PAIR.TXT: the red-cyan anaglyph (left image red) shows the "
          "floating",
          "cursor in the middle; the mouse moves it over the ground, U and D up and down, a double-click",
          "centres on it. Add Image Center to XYZ with a marker file and Set > Retrieve centres the",
          "anaglyph on the marker; 3D > Intersection > Set 3D-solution to STEREO XYZ takes the cursor back.",
          "c:\\data\\scene\\stereo holds lines.txt (a polyline from marker to marker and a square about the",
          "scene centre, each closed by 0,0,0), markers.txt (Plot point data), text.txt (a floating text",
          "at the tree top of solution.txt); Make AVI-sequence walks c:\\data\\flightpoints.txt (four "
          "markers",
          "and that tree top) and saves one frame per point in f:\\temp\\AVI.",
          "Trees: " + std::to_string(forest.Trees().size()) + " (" + std::to_string(per_species[1]) +
              " pine, " + std::to_string(per_species[2]) + " spruce, " + std::to_string(per_species[3]) +
              " birch).",
      });
  // SceneIsMade looks for this file name in this folder to decide whether a scene is whole, so a
  // change of name or place must be made in both. The text is written in one call after it is
  // complete.
  WriteText(truth.scene_folder / "README.txt", readme, truth.files_written);
}

}  // namespace quorv::scene
