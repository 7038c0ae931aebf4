/*
 * Loads TIN files into the slots that the height lookups read. Node and triangle texts are parsed
 * into plain records, BuildTinModel joins them into triangles with planes, a search order and a
 * grid index, and LoadTinDem or LoadTinChm moves the result into its slot. Only the DEM also gets
 * an extent and triangle bins. Bad node or triangle data raises an error, while bins that cannot
 * be read are left out, since the lookup manages without them.
 */
#include "heightmodels/tin_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "common/errors.h"
#include "common/file_reading.h"
#include "common/text_items.h"
#include "heightmodels/heapsort.h"

namespace quorv::heightmodels {
namespace {

// 64 x 1048576 = 67108864 bytes, the limit passed along when each bin file is opened.
constexpr std::uint64_t kMaxBinFileBytes = std::uint64_t{64} << 20;

// Names an item for error messages, such as "node 12 (X)"; the number counts records from 0.
std::string RecordName(std::string_view kind, std::size_t number, std::string_view field) {
  return std::string(kind) + " " + std::to_string(number) + " (" + std::string(field) + ")";
}

// Corners on one line within rounding have no plane.
void ComputePlane(TinTriangleRecord& t) {
  // Solves for the slopes in X and Y by Cramer's rule on offsets from Node1. Corners (0,0,10),
  // (10,0,12), (0,10,15) give det = 100, Gx = 2 * 10 / 100 = 0.2 and Gy = 10 * 5 / 100 = 0.5.
  const double dx2 = t.Node2.X - t.Node1.X;
  const double dy2 = t.Node2.Y - t.Node1.Y;
  const double dz2 = t.Node2.Z - t.Node1.Z;
  const double dx3 = t.Node3.X - t.Node1.X;
  const double dy3 = t.Node3.Y - t.Node1.Y;
  const double dz3 = t.Node3.Z - t.Node1.Z;
  const double det = dx2 * dy3 - dy2 * dx3;
  // The limit scales with the two products whose difference is det, so it suits small and large
  // triangles alike.
  const double rounding =
      8.0 * std::numeric_limits<double>::epsilon() * (std::fabs(dx2 * dy3) + std::fabs(dy2 * dx3));
  t.HasPlane = false;
  t.Gx = 0.0;
  t.Gy = 0.0;
  // Written as a negation so that a NaN determinant also leaves the triangle without a plane.
  if (!(std::fabs(det) > rounding)) return;
  const double gx = (dz2 * dy3 - dy2 * dz3) / det;
  const double gy = (dx2 * dz3 - dz2 * dx3) / det;
  if (!std::isfinite(gx) || !std::isfinite(gy)) return;
  t.Gx = gx;
  t.Gy = gy;
  t.HasPlane = true;
}

// Rounds down to a multiple of 100, also below zero: 250 gives 200 and -30 gives -100.
double WidenedMinimum(double v) { return std::floor(v / 100.0) * 100.0; }

// Goes to the next hundred even from an exact one: 250 gives 300 and 300 gives 400.
double WidenedMaximum(double v) {
  const double r = std::nearbyint(v);
  return r - std::fmod(r, 100.0) + 100.0;
}

std::int32_t ReadLittleEndian32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    // Without the step through unsigned char, a byte such as 0xFF could be sign-extended and
    // overwrite the higher bits. The caller must make sure that four bytes exist from offset on.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + k])) << (8 * k);
  }
  return static_cast<std::int32_t>(value);
}

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void NoteTriangles(TinLoadReport& report, const TinModel& model, bool dem) {
  report.zero_area_triangles = model.zero_area_triangles;
  // The count is taken for every model but passed on only for the DEM; a CHM report shows 0.
  report.triangles_west_of_20 = dem ? model.triangles_west_of_20 : 0;
}

}  // namespace

std::vector<XyzRecord> ParseXyzRecords(std::string content, const std::string& file_name,
                                       std::string_view kind) {
  common::TextItemReader reader(std::move(content), file_name);
  std::vector<XyzRecord> records;
  // The end is tested only between records, so a text that stops after an X still asks for its Y.
  while (!reader.AtEnd()) {
    const std::size_t number = records.size();
    XyzRecord record;
    record.X = common::NamedItem(RecordName(kind, number, "X"), [&] { return reader.NextNumber(); });
    record.Y = common::NamedItem(RecordName(kind, number, "Y"), [&] { return reader.NextNumber(); });
    record.Z = common::NamedItem(RecordName(kind, number, "Z"), [&] { return reader.NextNumber(); });
    records.push_back(record);
  }
  return records;
}

std::vector<XyzRecord> ParseTinNodes(std::string content, const std::string& file_name) {
  std::vector<XyzRecord> nodes = ParseXyzRecords(std::move(content), file_name, "node");
  // ParseXyzRecords accepts an empty text; for a TIN that is an error, raised here.
  if (nodes.empty()) throw common::InputError(file_name, "the file holds no node");
  return nodes;
}

std::vector<XyzRecord> ReadTinNodeFile(const std::filesystem::path& file) {
  return ParseTinNodes(common::ReadTextFile(file), file.string());
}

std::vector<std::array<std::int32_t, 3>> ParseTinTriangles(std::string content,
                                                           const std::string& file_name) {
  common::TextItemReader reader(std::move(content), file_name);
  std::vector<std::array<std::int32_t, 3>> triangles;
  constexpr std::string_view kFields[] = {"Node1", "Node2", "Node3"};
  while (!reader.AtEnd()) {
    const std::size_t number = triangles.size();
    std::array<std::int32_t, 3> nodes{};
    for (std::size_t k = 0; k < 3; ++k) {
      // Any 32-bit number passes here, because the number of nodes is not known yet; BuildTinModel
      // checks the range.
      nodes[k] =
          common::NamedItem(RecordName("triangle", number, kFields[k]), [&] { return reader.NextInt32(); });
    }
    triangles.push_back(nodes);
  }
  if (triangles.empty()) throw common::InputError(file_name, "the file holds no triangle");
  return triangles;
}

std::vector<std::array<std::int32_t, 3>> ReadTinTriangleFile(const std::filesystem::path& file) {
  return ParseTinTriangles(common::ReadTextFile(file), file.string());
}

// Copies the node data into each triangle, so the finished model no longer needs the two input
// lists. Limits and planes must be set before the order and the index are built, since the order
// sorts by MinX and the index reads the limits and HasPlane.
TinModel BuildTinModel(const std::vector<XyzRecord>& nodes,
                       const std::vector<std::array<std::int32_t, 3>>& triangles, double height_raise,
                       const std::string& triangle_file) {
  TinModel model;
  // One more than the number of nodes, so 3 nodes give 4, capped to fit the 32-bit field.
  model.node_count = static_cast<std::int32_t>(std::min<std::size_t>(nodes.size() + 1, INT32_MAX));
  model.triangles.resize(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    TinTriangleRecord& record = model.triangles[t];
    std::array<TinNodeRecord*, 3> corners{&record.Node1, &record.Node2, &record.Node3};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::int32_t id = triangles[t][k];
      // Checked before the node is fetched. The model is still local, so the error leaves nothing
      // half built for the caller.
      if (id < 0 || static_cast<std::size_t>(id) >= nodes.size()) {
        throw common::InputError(triangle_file, "triangle " + std::to_string(t) + " names node " +
                                                    std::to_string(id) + ", but the node file holds " +
                                                    std::to_string(nodes.size()) + " nodes");
      }
      // The raise goes into Z alone: it lifts the plane and leaves the slopes and the outline as
      // they were.
      const XyzRecord& node = nodes[static_cast<std::size_t>(id)];
      *corners[k] = {id, node.X, node.Y, node.Z + height_raise};
      record.Corners[k] = {node.X, node.Y};
    }
    record.MinX = std::min({record.Node1.X, record.Node2.X, record.Node3.X});
    record.MaxX = std::max({record.Node1.X, record.Node2.X, record.Node3.X});
    record.MinY = std::min({record.Node1.Y, record.Node2.Y, record.Node3.Y});
    record.MaxY = std::max({record.Node1.Y, record.Node2.Y, record.Node3.Y});
    ComputePlane(record);
    if (!record.HasPlane) ++model.zero_area_triangles;
    if (record.MinX < 20.0) ++model.triangles_west_of_20;
  }

  // The search order: the triangles by ascending MinX rounded to single precision.
  const std::size_t count = model.triangles.size();
  // Both arrays are used from 1 to count, and element 0 is only a filler.
  std::vector<float> keys(count + 1, 0.0F);
  std::vector<std::int32_t> index(count + 1, 0);
  // Rounding to single precision can make keys equal: near 500000 neighbouring values lie 0.03125
  // apart, so 500000.00 and 500000.01 tie, and the sort alone decides their order.
  for (std::size_t j = 1; j <= count; ++j) keys[j] = static_cast<float>(model.triangles[j - 1].MinX);
  Heapsort(static_cast<std::int32_t>(count), keys, index);
  model.order.resize(count);
  // Turns 1-based numbers into storage numbers: MinX values 30, 10, 20 sort to 2, 3, 1 and are
  // stored as 1, 2, 0.
  for (std::size_t k = 1; k <= count; ++k) model.order[k - 1] = index[k] - 1;
  // The index keeps triangle numbers and no pointers, so it stays valid when the model's vectors
  // are moved into a slot.
  model.index = TinIndex::Build(model.triangles, model.order);
  return model;
}

// Covers all nodes, including those no triangle uses. The lower limits later serve as the origin
// for bin names, so they must be formed in the same way as when the bins were named.
TinExtent TinNodeExtent(const std::vector<XyzRecord>& nodes) {
  TinExtent extent;
  if (nodes.empty()) return extent;
  double min_x = nodes[0].X;
  double max_x = nodes[0].X;
  double min_y = nodes[0].Y;
  double max_y = nodes[0].Y;
  for (const XyzRecord& node : nodes) {
    min_x = std::min(min_x, node.X);
    max_x = std::max(max_x, node.X);
    min_y = std::min(min_y, node.Y);
    max_y = std::max(max_y, node.Y);
  }
  extent.min_x = WidenedMinimum(min_x);
  extent.min_y = WidenedMinimum(min_y);
  extent.max_x = WidenedMaximum(max_x);
  extent.max_y = WidenedMaximum(max_y);
  return extent;
}

std::vector<std::int32_t> ParseTriangleBin(std::string_view bytes) {
  std::vector<std::int32_t> entries;
  if (bytes.size() < 4) return entries;
  const std::int32_t n = ReadLittleEndian32(bytes, 0);
  if (n <= 0) return entries;
  // The stated count is cut to the whole entries present: 14 bytes with a count of 5 hold (14 - 4)
  // / 4 = 2 entries. This bounds both the reservation and the reads below.
  const std::size_t held = (bytes.size() - 4) / 4;
  const std::size_t count = std::min(held, static_cast<std::size_t>(n));
  entries.reserve(count);
  // Counting from 1 skips the leading count, as entry k starts at byte 4 * k.
  for (std::size_t k = 1; k <= count; ++k) entries.push_back(ReadLittleEndian32(bytes, 4 * k));
  return entries;
}

TriangleBins ReadTriangleBins(const std::filesystem::path& folder) {
  TriangleBins bins;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  // A folder that cannot be opened gives no bins, and GetTinDemZBinned then scans by storage
  // order.
  if (error) return bins;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = LowerCase(it->path().filename().string());
    // Ten characters are the two three-character indices plus ".bin". Names are compared in lower
    // case because the lookup asks for a lower-case ending; of two files differing only in case,
    // the first one read is kept.
    if (name.size() != 10 || !name.ends_with(".bin") || bins.contains(name)) continue;
    common::ReadOnlyFile file = common::ReadOnlyFile::Open(it->path(), kMaxBinFileBytes);
    std::string content;
    if (!file.ok() || !file.ReadAll(content)) continue;
    bins.emplace(name, ParseTriangleBin(content));
  }
  return bins;
}

std::string TinLoadMessage(const TinLoadReport& report) {
  std::string message;
  // Adds one part per count that is not zero, so a report without findings gives an empty text.
  // Counts of 2 and 1 read "2 zero-area triangles (they never give a height), 1 triangle with MinX
  // < 20".
  const auto add = [&](std::int32_t count, std::string_view one, std::string_view many) {
    if (count == 0) return;
    if (!message.empty()) message += ", ";
    message += std::to_string(count) + " " + std::string(count == 1 ? one : many);
  };
  add(report.zero_area_triangles, "zero-area triangle (it never gives a height)",
      "zero-area triangles (they never give a height)");
  add(report.triangles_west_of_20, "triangle with MinX < 20", "triangles with MinX < 20");
  return message;
}

TinLoadReport LoadTinDem(TinHeightModels& models, const std::filesystem::path& node_file,
                         const std::filesystem::path& triangle_file,
                         const std::filesystem::path& bin_folder) {
  // Reading, parsing and building all come before the first change to models, so an error thrown
  // there leaves the slot with its earlier data.
  const std::vector<XyzRecord> nodes = ReadTinNodeFile(node_file);
  const TinExtent extent = TinNodeExtent(nodes);
  TinModel model = BuildTinModel(nodes, ReadTinTriangleFile(triangle_file), 0.0, triangle_file.string());
  TriangleBins bins = ReadTriangleBins(bin_folder);

  TinLoadReport report;
  NoteTriangles(report, model, true);
  models.TinDemTriangles = std::move(model.triangles);
  models.TinDemOrder = std::move(model.order);
  models.TinDemNodeCount = model.node_count;
  models.TinDemMinX = extent.min_x;
  models.TinDemMinY = extent.min_y;
  models.TinDemMaxX = extent.max_x;
  models.TinDemMaxY = extent.max_y;
  models.TinDemBins = std::move(bins);
  // Must be replaced together with the triangles: Serves compares only the number of triangles, so
  // an old index of equal size would go on answering for the wrong ones.
  models.TinDemIndex = std::move(model.index);
  models.TinDemLoaded = true;
  return report;
}

TinLoadReport LoadTinChm(TinHeightModels& models, const std::filesystem::path& node_file,
                         const std::filesystem::path& triangle_file) {
  const std::vector<XyzRecord> nodes = ReadTinNodeFile(node_file);
  // Built with raised nodes, but otherwise as for the DEM; here too models is changed only once
  // everything has been read.
  TinModel model =
      BuildTinModel(nodes, ReadTinTriangleFile(triangle_file), kTinChmNodeRaise, triangle_file.string());
  TinLoadReport report;
  NoteTriangles(report, model, false);
  models.TinChmTriangles = std::move(model.triangles);
  models.TinChmOrder = std::move(model.order);
  models.TinChmNodeCount = model.node_count;
  models.TinChmIndex = std::move(model.index);
  models.TinChmLoaded = true;
  return report;
}

}  // namespace quorv::heightmodels
