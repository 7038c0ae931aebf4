/*
 * Lays a regular grid of nodes over a master image, searches a ground point for each node inside a
 * polygon and appends the matches that score well enough to a text file. PrepareGridRun checks the
 * request, reads the input files, lets PlanGrid walk the grid and PrepareGridStore read image
 * rows, and hands back a run that owns the plan and the image store. RunGrid then takes the nodes
 * in walk order through a search such as the one LibraryNodeSearch builds. It only appends, so
 * StartGridOutput has to come first where old points must not remain.
 */
#include "surfacematch/grid_matching.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/tin_lookup.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "surfacematch/command_texts.h"

namespace quorv::surfacematch {
namespace {

constexpr double kOffsetScale = 0.00001;  // the random start offsets reach ten micrometres
constexpr double kPolygonAccept = 0.65;
constexpr double kTripletAccept = 0.4;
constexpr double kRampLow = 400.0;
constexpr double kRampHigh = 490.0;
constexpr photogrammetry::RgbColour kYellowGreen{225, 255, 25};
constexpr photogrammetry::RgbColour kTripletText{125, 255, 125};
// Walks longer than this are refused (a grid has at most a few ten thousand nodes).
constexpr std::size_t kMaxWalk = 4000000;

double AcceptLimit(GridMode mode) { return mode == GridMode::kPolygon ? kPolygonAccept : kTripletAccept; }

int TemplateSizeOf(GridMode mode) { return mode == GridMode::kPolygon ? 15 : 13; }

double HalfRangeOf(GridMode mode) { return mode == GridMode::kPolygon ? 20.0 : 7.0; }

// Steps y from `from` by `step` while within(y) holds; false when the steps stop advancing.
template <typename Within>
bool WalkColumn(double x, double from, double step, Within within, std::vector<GridNode>& nodes) {
  for (double y = from; within(y); y += step) {
    // A step smaller than the spacing of doubles at y would leave y unchanged and loop forever: at
    // 1e17 neighbouring doubles lie 16 apart, so adding 1 changes nothing. The size limit counts
    // the whole walk, because nodes collects all columns.
    if (y + step == y || nodes.size() >= kMaxWalk) return false;
    nodes.push_back({x, y});
  }
  return true;
}

}  // namespace

int GridMasterImage(GridMode mode) { return mode == GridMode::kPolygon ? 0 : 1; }
int GridImagesNeeded(GridMode mode) { return mode == GridMode::kPolygon ? 2 : 3; }

// The scale is the camera's height above the start height divided by the camera constant, and
// dividing fixed ground extents by it gives image lengths. With Z0 1400, start height 400 and
// camera constant 100 the scale is 10: the polygon grid gets half sides of 100 and a step of 2,
// the triplet grid half sides of 10 and 12.5 and a step of 0.3.
std::optional<GridGeometry> GridGeometryOf(GridMode mode, const photogrammetry::ImageRecord& master,
                                           double start_height) {
  const double s = (master.Z0 - start_height) / master.CameraConstant;
  // Refuses a camera at or below the start height, and a camera constant of zero, which makes the
  // quotient infinite or NaN.
  if (!std::isfinite(s) || !(s > 0.0)) return std::nullopt;
  GridGeometry grid;
  grid.scale = s;
  if (mode == GridMode::kPolygon) {
    grid.half_x = (2000.0 / 2.0) / s;
    grid.half_y = (2000.0 / 2.0) / s;
    grid.step = 20.0 / s;
  } else {
    grid.half_x = (200.0 / 2.0) / s;
    grid.half_y = (250.0 / 2.0) / s;
    grid.step = 3.0 / s;
  }
  // A tiny scale can overflow the half sides to infinity, which would leave the walks without a
  // finite border.
  if (!(grid.step > 0.0) || !std::isfinite(grid.half_x) || !std::isfinite(grid.half_y)) return std::nullopt;
  return grid;
}

// Takes (xs, ys) as the upper left corner and covers twice the half sides to the right and down.
// Odd columns run down and even ones up, so successive nodes stay neighbours across a column
// change; RunGrid relies on this when it starts a search at the height last accepted. Extents of
// 2000 with a step of 20 give about 101 columns of 101 nodes.
std::vector<GridNode> PolygonGridWalk(double xs, double ys, const GridGeometry& grid) {
  std::vector<GridNode> nodes;
  const double d = grid.step;
  const double right = xs + 2.0 * grid.half_x;
  const double bottom = ys - 2.0 * grid.half_y;
  int column = 0;
  for (double x = xs; x <= right; x += d) {
    if (x + d == x) break;
    ++column;
    const bool walked = column % 2 == 1 ? WalkColumn(
                                              x, ys, -d, [bottom](double y) { return y >= bottom; }, nodes)
                                        : WalkColumn(
                                              x, bottom, d, [ys](double y) { return y <= ys; }, nodes);
    if (!walked) break;
  }
  return nodes;
}

// Unlike the polygon walk, this one is centred on (xs, ys) and runs each column upwards, since no
// height is carried from node to node. Extents of 200 by 250 with a step of 3 give 67 columns of
// 84 nodes.
std::vector<GridNode> TripletGridWalk(double xs, double ys, const GridGeometry& grid,
                                      std::vector<std::size_t>* column_ends) {
  std::vector<GridNode> nodes;
  const double d = grid.step;
  const double right = xs + grid.half_x;
  const double top = ys + grid.half_y;
  for (double x = xs - grid.half_x; x <= right; x += d) {
    if (x + d == x) break;
    const bool walked = WalkColumn(
        x, ys - grid.half_y, d, [top](double y) { return y <= top; }, nodes);
    // Each entry is the node count so far, for full columns 84, 168, 252. It is stored before the
    // check below, so a column that was cut short gets its end too.
    if (column_ends != nullptr) column_ends->push_back(nodes.size());
    if (!walked) break;
  }
  return nodes;
}

// Maps heights from 400 to 490 onto ramp entries counted from 1. A height of 445 gives 45 * 255 /
// 90 = 127.5, a quarter of that is 31.875, so the entry is 32. A height below the ramp ends at
// entry 1; 600 is first cut to 489.5 and ends at entry 63.
int PolygonMarkEntry(double z) {
  double v = z;
  if (v < 0.0) v = 0.0;
  if (v > kRampHigh) v = 489.5;
  double q = (v - kRampLow) * 255.0 / (kRampHigh - kRampLow);
  // NaN fails both comparisons above and arrives here unchanged; it must be replaced before the
  // conversion to int, which is undefined for it.
  if (std::isnan(q) || q < 4.0) q = 4.0;
  if (q > 254.0) q = 253.0;
  return static_cast<int>(common::RoundHalfEven(q / 4.0));
}

// GridRows and ImagesOf take the searched images from here, so a change of SearchImages reaches
// the reading of rows as well. The heights lie around centre: 20 either way in steps of 0.5 for
// the polygon grid, 7 either way in steps of 0.2 for the triplet grid.
SearchParameters GridSearchParameters(GridMode mode, double centre) {
  SearchParameters p;
  p.MasterImage = GridMasterImage(mode);
  p.SearchImages = mode == GridMode::kPolygon ? std::vector<int>{1} : std::vector<int>{0, 2};
  p.TemplateSize = TemplateSizeOf(mode);
  p.StartHeight = centre;
  p.HeightHalfRange = HalfRangeOf(mode);
  p.HeightStep = mode == GridMode::kPolygon ? 0.5 : 0.2;
  p.Texture = TextureRule{0.1, mode == GridMode::kPolygon ? 0.05 : 0.02};
  return p;
}

// Copies an existing file to its .bak, replacing an earlier backup, before emptying it. A failed
// copy returns at once, so the old points are still in the file.
std::optional<common::Refusal> StartGridOutput(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    std::filesystem::path backup = file;
    backup += ".bak";
    if (!std::filesystem::copy_file(file, backup, std::filesystem::copy_options::overwrite_existing, ec)) {
      return common::Refusal{std::string("Cannot keep ") + kSurfacePointFile + " as " + kSurfacePointFile +
                             ".bak: " + ec.message()};
    }
  }
  // Opening in Truncate mode and closing at once leaves an empty file for RunGrid to append to.
  common::TextFileWriter writer(file, common::TextFileWriter::Mode::Truncate);
  if (!writer.Close()) return common::Refusal{std::string("Cannot write ") + kSurfacePointFile};
  return std::nullopt;
}

std::string GridNodeLine(GridMode mode, const SearchResult& result, float dtm_z) {
  std::string line = common::FormatGeneral(result.X) + "," + common::FormatGeneral(result.Y) + "," +
                     common::FormatGeneral(result.Z);
  // The fourth value is the ground height at the matched point, which RunGrid looks up at the
  // result's X and Y.
  if (mode == GridMode::kTriplet) line += "," + common::FormatGeneralSingle(dtm_z);
  return line;
}

overlay::DrawOps GridMarks(GridMode mode, const SearchResult& result, const viewer::JetColorMap& ramp,
                           const photogrammetry::ImageSet& images,
                           std::span<const overlay::TileRecord> tiles) {
  using overlay::DrawOp;
  overlay::DrawOps ops;
  // Marks go into images 0 and 1 at most, so image 2 of a triplet gets none.
  const int views = std::min(2, overlay::DrawableTileCount(images, tiles));
  const photogrammetry::XyzRecord point{result.X, result.Y, result.Z};
  for (int i = 0; i < views; ++i) {
    const std::optional<photogrammetry::XyRecord> at = overlay::TilePositionOfGround(images, tiles, i, point);
    if (!at) continue;
    const double px = at->X - 1.0;
    const double py = at->Y;
    ops.push_back(DrawOp::Width(i, 3));
    if (mode == GridMode::kPolygon) {
      const auto entry = static_cast<std::size_t>(PolygonMarkEntry(result.Z));
      // PolygonMarkEntry counts from 1 and the ramp from 0: entry 32 is ramp[31].
      ops.push_back(DrawOp::PointAt(i, px, py, ramp[entry - 1]));
    } else {
      // The text state is left set for what is printed later; no text is printed.
      ops.push_back(DrawOp::Font(i, 12));
      ops.push_back(DrawOp::Fore(i, kTripletText));
      ops.push_back(DrawOp::PointAt(i, px, py, kYellowGreen));
      ops.push_back(DrawOp::MoveTo(i, px + 15.0, py + 35.0));
    }
    // The width goes back to 1 so that later drawing in this tile does not inherit the 3.
    ops.push_back(DrawOp::Width(i, 1));
  }
  return ops;
}

// Applies the same polygon test as RunGrid, so that rows are read for the nodes to be searched and
// not for the rest of the walk. The vertex count is capped because the test takes it as an int.
std::vector<GridNode> InsideNodes(std::span<const GridNode> walk, const ImagePolygon& polygon) {
  std::vector<GridNode> inside;
  const int n = static_cast<int>(std::min<std::size_t>(polygon.size(), kMaxWalk));
  for (const GridNode& node : walk) {
    if (heightmodels::InsidePolygon(polygon, n, {node.x, node.y}) == 1) inside.push_back(node);
  }
  return inside;
}

// Finds for each image the first and last pixel row of the template windows around the projected
// points. With a template of 15, windows starting at rows 100 and 240 give the span 100 to 254. A
// point that cannot be projected, or whose window has no origin, adds nothing, so an image reached
// by no point has no span in the result.
std::vector<RowSpan> GridRows(GridMode mode, const photogrammetry::ImageSet& images,
                              std::span<const GridNode> nodes, double centre, double lo, double hi) {
  const int master = GridMasterImage(mode);
  const int ts = TemplateSizeOf(mode);
  const std::vector<int> searched = GridSearchParameters(mode, centre).SearchImages;
  std::vector<RowSpan> spans;
  const auto span_of = [&](int image) -> RowSpan& {
    for (RowSpan& s : spans) {
      if (s.image == image) return s;
    }
    // A last row below the first marks an empty span; add then sets both ends from the first
    // window instead of widening from row 0.
    spans.push_back({image, 0, -1});
    return spans.back();
  };
  const auto record = [&](int i) -> const photogrammetry::ImageRecord& {
    return images.ImageRecords[static_cast<std::size_t>(i)];
  };
  const auto rotation = [&](int i) -> const photogrammetry::RotationMatrix& {
    return images.RotationMatrices[static_cast<std::size_t>(i)];
  };
  const auto add = [&](int image, double X, double Y, double Z) {
    const std::optional<photogrammetry::XyRecord> at =
        photogrammetry::ProjectToPixel(record(image), rotation(image), X, Y, Z);
    if (!at) return;
    const std::optional<viewer::WindowOrigin> origin =
        viewer::WindowOriginAround(record(image), at->X, at->Y, ts, ts);
    if (!origin) return;
    // The reference is valid only until span_of is called again, since a new span can make the
    // vector move its elements.
    RowSpan& s = span_of(image);
    if (s.last < s.first) {
      s.first = origin->row;
      s.last = origin->row + ts - 1;
    } else {
      s.first = std::min(s.first, origin->row);
      s.last = std::max(s.last, origin->row + ts - 1);
    }
  };
  for (const GridNode& node : nodes) {
    const std::optional<photogrammetry::XyRecord> at_centre =
        photogrammetry::MonoplotXY(record(master), rotation(master), centre, node.x, node.y);
    // The ray passes through the node at any height, so going down to one height and projecting
    // back is enough to find the master's rows.
    if (at_centre) add(master, at_centre->X, at_centre->Y, centre);
    // A trial ray is a straight line, whose projection is a straight line: its rows lie
    // between those of its two ends.
    for (const double z : {lo, hi}) {
      const std::optional<photogrammetry::XyRecord> xy =
          photogrammetry::MonoplotXY(record(master), rotation(master), z, node.x, node.y);
      if (!xy) continue;
      for (const int k : searched) add(k, xy->X, xy->Y, z);
    }
  }
  return spans;
}

// The library takes pointers to non-const values, so mean and side are copied and whatever it
// writes there does not reach the caller. The returned function refers to the library, which must
// outlive it.
WindowCorrelator GridCorrelator(calc::CalcLibrary& library) {
  return [&library](const std::uint8_t* master, const std::uint8_t* window, double master_mean, int side) {
    double r = 0.0;
    double mean = master_mean;
    std::int32_t n = side;
    library.CcorA(const_cast<std::uint8_t*>(master), const_cast<std::uint8_t*>(window), &r, &mean, &n);
    return r;
  };
}

TemplateStatistics GridStatistics(calc::CalcLibrary& library) {
  return [&library](const std::uint8_t* values, int side, double& mean, double& sd) {
    // Both dimensions are passed as side - 1, which is 14 for a template of 15.
    library.TempMeanStd(const_cast<std::uint8_t*>(values), side - 1, side - 1, &mean, &sd);
  };
}

namespace {

// The master comes first, which GridImageRefusal and PrepareGridStore rely on when they call
// used.front(). The height of 0 has no effect, since only the image numbers are read.
std::vector<int> ImagesOf(GridMode mode) {
  std::vector<int> used{GridMasterImage(mode)};
  for (const int k : GridSearchParameters(mode, 0.0).SearchImages) used.push_back(k);
  return used;
}

}  // namespace

std::optional<common::Refusal> GridImageRefusal(GridMode mode, const viewer::ImageStore& store,
                                                const photogrammetry::ImageSet& images) {
  const std::vector<int> used = ImagesOf(mode);
  for (const int i : used) {
    // Cutting one corner pixel brings out an image the store cannot deliver before any node is
    // searched.
    const common::OrRefusal<std::vector<std::uint8_t>> pixel = store.Cut(i, viewer::WindowOrigin{0, 0}, 1, 1);
    if (!pixel)
      return common::Refusal{"Image " + common::FormatGeneral(i) + " cannot be matched: " + pixel.reason()};
  }
  const auto colour = [&](int i) { return images.ImageRecords[static_cast<std::size_t>(i)].ColourFlag == 1; };
  // Only a grey master with a colour partner is refused; a colour master may be paired with a grey
  // image. In a triplet, a grey image 1 with a colour image 0 is refused at k = 1.
  if (!colour(used.front())) {
    for (std::size_t k = 1; k < used.size(); ++k) {
      if (colour(used[k])) {
        return common::Refusal{
            "Image " + common::FormatGeneral(used.front()) + " is a grey image and image " +
            common::FormatGeneral(used[k]) +
            " a colour image: a grey master image cannot be matched against a colour image"};
      }
    }
  }
  return std::nullopt;
}

std::optional<common::Refusal> PrepareGridStore(GridMode mode, const photogrammetry::ImageSet& images,
                                                viewer::ImageStore& store, std::span<const GridNode> inside,
                                                double centre) {
  const std::vector<int> used = ImagesOf(mode);
  const auto colour = [&](int i) { return images.ImageRecords[static_cast<std::size_t>(i)].ColourFlag == 1; };
  // Once GridImageRefusal has passed, a grey master means that none of the used images is a colour
  // image, so there are no rows to keep.
  if (!colour(used.front())) return std::nullopt;
  for (const int i : used) {
    if (colour(i)) store.KeepRows(i);
  }
  const double half = HalfRangeOf(mode);
  // The heights reach half the search range either side of centre, from 380 to 420 for a polygon
  // grid at 400. The first refusal ends the reading.
  for (const RowSpan& span : GridRows(mode, images, inside, centre, centre - half, centre + half)) {
    if (std::optional<common::Refusal> refusal = store.ReadRows(span.image, span.first, span.last))
      return refusal;
  }
  return std::nullopt;
}

NodeSearch LibraryNodeSearch(const photogrammetry::ImageSet& images, const viewer::ImageStore& store,
                             calc::CalcLibrary& library) {
  // The returned function refers to images, store and library, so all three must outlive it. A
  // store inside a GridRun must already be in its final place, because moving the run afterwards
  // would leave the reference on the old object.
  return [&images, &store, &library, correlate = GridCorrelator(library)](const SearchParameters& parameters,
                                                                          double x, double y) {
    SearchParameters p = parameters;
    p.Statistics = GridStatistics(library);
    return VerticalLineSearch(images, store, correlate, p, x, y);
  };
}

GridPlan PlanGrid(GridRunInput input, const GridGeometry& geometry) {
  GridPlan plan;
  // The offsets shift the grid as a whole, not node by node: an offset of 0.5 moves the start by
  // 0.000005.
  const double xs = input.start_x + input.offset_x * kOffsetScale;
  const double ys = input.start_y + input.offset_y * kOffsetScale;
  // The walk has to be made before input is moved into the plan, as the mode is still read here.
  // column_ends stays empty for the polygon grid, where RunGrid lets events through at each
  // searched node instead.
  plan.walk = input.mode == GridMode::kPolygon ? PolygonGridWalk(xs, ys, geometry)
                                               : TripletGridWalk(xs, ys, geometry, &plan.column_ends);
  plan.input = std::move(input);
  plan.geometry = geometry;
  return plan;
}

// Returns either a refusal or a complete run and writes no file itself. The order of the checks
// matters: the master's record is used only after the image count is known to suffice, and the
// start position is dereferenced only after both halves are known to be present.
common::OrRefusal<GridRun> PrepareGridRun(const GridRequest& request, const photogrammetry::ImageSet& images,
                                          common::RandomSource& random) {
  using common::Refusal;
  const GridMode mode = request.mode;
  if (images.ImageCount < GridImagesNeeded(mode)) {
    return Refusal{mode == GridMode::kPolygon ? kPairNeedsImages : kTripletNeedsImages};
  }
  const int master = GridMasterImage(mode);
  if (!request.start_x || !request.start_y) return Refusal{NoObservationText(master)};
  if (!request.solution_valid) return Refusal{kNeedSolution};
  const double start_height = request.start_height;
  const std::optional<GridGeometry> geometry =
      GridGeometryOf(mode, images.ImageRecords[static_cast<std::size_t>(master)], start_height);
  if (!geometry) {
    return Refusal{"The height of the 3D solution (" + common::FormatGeneral(start_height) +
                   ") gives image " + common::FormatGeneral(master) + " no scale: no grid can be laid."};
  }
  const std::optional<std::filesystem::path> output = common::TryMapPath(request.files.output);
  std::error_code ec;
  if (!output || !std::filesystem::is_directory(output->parent_path(), ec)) {
    return Refusal{"The folder of " + request.files.output + " does not exist."};
  }
  GridRunInput input;
  input.mode = mode;
  const std::optional<std::filesystem::path> polygon = common::TryMapPath(request.files.polygon);
  if (!polygon) return Refusal{"Cannot read " + request.files.polygon};
  input.polygon = ReadImagePolygon(*polygon);  // an unreadable file names itself
  // The triplet grid leaves the ramp unread, because its marks have one fixed colour.
  if (mode == GridMode::kPolygon) {
    const std::optional<std::filesystem::path> ramp = common::TryMapPath(request.files.ramp);
    if (!ramp) return Refusal{"Cannot read " + request.files.ramp};
    input.ramp = viewer::ReadJetColorMap(*ramp);
  }
  viewer::ImageStore store(
      std::span(images.ImageRecords.data(), static_cast<std::size_t>(std::max<int>(images.ImageCount, 0))));
  if (std::optional<Refusal> refusal = GridImageRefusal(mode, store, images)) {
    return std::move(*refusal);
  }

  input.start_x = *request.start_x;
  input.start_y = *request.start_y;
  // Two separate statements fix the order of the draws, x before y, so the same random sequence
  // gives the same grid.
  input.offset_x = random.Uniform();
  input.offset_y = random.Uniform();
  input.start_height = start_height;
  GridPlan plan = PlanGrid(std::move(input), *geometry);
  // The polygon is taken from the plan because input was moved into it above.
  if (std::optional<Refusal> refusal =
          PrepareGridStore(mode, images, store, InsideNodes(plan.walk, plan.input.polygon), start_height)) {
    return std::move(*refusal);
  }
  return GridRun{std::move(plan), std::move(store), *output};
}

std::optional<std::string> GridReadNotice(const GridRun& run, const photogrammetry::ImageSet& images) {
  // Image 1 is the triplet's master; when it is grey, PrepareGridStore reads no rows and there is
  // nothing to report.
  if (run.plan.input.mode != GridMode::kTriplet || images.ImageRecords[1].ColourFlag != 1)
    return std::nullopt;
  return "Read " + common::FormatGeneral(static_cast<double>(run.store.KeptBytes())) + " bytes";
}

// Searches the nodes one after the other and counts how each search ended. A stop request or a
// failed write ends the loop early; the report then holds the counts so far, and lines already
// written are not taken back.
GridRunReport RunGrid(const GridPlan& plan, const NodeSearch& search, const GroundHeight& ground,
                      const photogrammetry::ImageSet& images, std::span<const overlay::TileRecord> tiles,
                      const std::filesystem::path& output, const common::Progress& progress,
                      const GridHooks& hooks) {
  GridRunReport report;
  const GridRunInput& input = plan.input;
  const GridMode mode = input.mode;
  const std::vector<GridNode>& walk = plan.walk;
  const std::vector<std::size_t>& column_ends = plan.column_ends;
  const int vertex_count = static_cast<int>(std::min<std::size_t>(input.polygon.size(), kMaxWalk));
  const double limit = AcceptLimit(mode);

  // The polygon grid holds the file open for the whole run.
  std::optional<common::TextFileWriter> held;
  if (mode == GridMode::kPolygon) held.emplace(output, common::TextFileWriter::Mode::Append);
  const auto write = [&](const std::string& line) {
    if (held) {
      held->WriteLine(line);
      return held->ok();
    }
    common::TextFileWriter writer(output, common::TextFileWriter::Mode::Append);
    // An empty line still opens and closes the file, so a rejected triplet node can also end the
    // run with a write failure.
    if (!line.empty()) writer.WriteLine(line);
    return writer.Close();
  };

  double seed = input.start_height;
  std::size_t column = 0;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (progress.StopRequested()) {
      report.stopped = true;
      break;
    }
    const GridNode& node = walk[i];
    if (heightmodels::InsidePolygon(input.polygon, vertex_count, {node.x, node.y}) == 1) {
      // The node goes into the observation boxes as text, and the search reads it back from there.
      const std::string x_text = common::FormatGeneral(node.x);
      const std::string y_text = common::FormatGeneral(node.y);
      if (hooks.node_entered) hooks.node_entered(x_text, y_text);
      if (mode == GridMode::kPolygon) progress.LetEventsThrough();
      const double x = common::ParseNumber(x_text).value_or(node.x);
      const double y = common::ParseNumber(y_text).value_or(node.y);
      // Until a polygon node is accepted the seed is the start height; after that it is the height
      // last accepted. The triplet grid searches each node around the start height.
      const double centre = mode == GridMode::kPolygon ? seed : input.start_height;
      const SearchOutcome outcome = search(GridSearchParameters(mode, centre), x, y);
      if (outcome.End == SearchEnd::kNoTexture) {
        ++report.no_texture;
      } else if (outcome.End == SearchEnd::kNoResult) {
        ++report.no_result;
      } else {
        const SearchResult& result = outcome.Result;
        ++report.matched;
        // Looked up for rejected results too, because the matched hook receives them as well.
        const auto dtm_z = static_cast<float>(ground(result.X, result.Y));
        if (hooks.matched) hooks.matched(result, dtm_z);
        // The score must exceed the limit: 0.5 passes the triplet's 0.4 but fails the polygon's
        // 0.65, and exactly 0.65 fails there too. A rejected match leaves the seed alone, so a
        // doubtful height does not lead the next search astray.
        const bool accepted = result.BestScore > limit;
        if (accepted && mode == GridMode::kPolygon) seed = result.Z;
        // The triplet grid opens the file for every node with a result, accepted or not.
        if (accepted || mode == GridMode::kTriplet) {
          if (!write(accepted ? GridNodeLine(mode, result, dtm_z) : std::string())) {
            report.failure = std::string("Cannot write ") + kSurfacePointFile;
            break;
          }
        }
        if (accepted) {
          ++report.accepted;
          if (hooks.draw) hooks.draw(GridMarks(mode, result, input.ramp, images, tiles));
          if (mode == GridMode::kTriplet) progress.LetEventsThrough();
        }
      }
    }
    // Tested outside the polygon check, so column keeps in step even when a column's last node
    // lies outside the polygon. With ends at 84 and 168 it fires at i = 83 and i = 167.
    if (mode == GridMode::kTriplet && column < column_ends.size() && i + 1 == column_ends[column]) {
      ++column;
      progress.LetEventsThrough();
    }
  }
  // Closing can fail although the earlier writes succeeded, so it counts as a failure of the run;
  // a message from the loop is kept in preference to this one.
  if (held && !held->Close() && report.failure.empty()) {
    report.failure = std::string("Cannot write ") + kSurfacePointFile;
  }
  return report;
}

}  // namespace quorv::surfacematch
