#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "heightmodels/tin_index.h"
#include "photogrammetry/records.h"

namespace quorv::heightmodels {

using photogrammetry::XyRecord;
using photogrammetry::XyzRecord;

// One node of a TIN as a triangle record holds it: the node number and its coordinates.
struct TinNodeRecord {
  std::int32_t Id = 0;  // the node's 0-based position in the node file
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

// One triangle of a TIN with its corners, bounding box and plane.
//
// The plane is z = Node1.Z + Gx (x - Node1.X) + Gy (y - Node1.Y). A triangle whose corners lie
// on one line (zero area, within rounding) has no plane: it keeps its number but never
// encloses a point.
struct TinTriangleRecord {
  TinNodeRecord Node1;
  TinNodeRecord Node2;
  TinNodeRecord Node3;
  std::array<XyRecord, 3> Corners;  // (X, Y) of Node1, Node2, Node3: the polygon the lookups test
  double Gx = 0.0;
  double Gy = 0.0;
  bool HasPlane = false;
  double MinX = 0.0;
  double MinY = 0.0;
  double MaxX = 0.0;
  double MaxY = 0.0;

  // The plane's height at (x, y); only meaningful when HasPlane.
  double HeightAt(double x, double y) const { return Node1.Z + Gx * (x - Node1.X) + Gy * (y - Node1.Y); }
};

// The triangle bins of a TIN DEM: per bin file name ("002003.bin", letters in lower case) the
// triangle numbers the file lists, in file order.
using TriangleBins = std::map<std::string, std::vector<std::int32_t>, std::less<>>;

// The two TIN slots of the program and what belongs to them. A slot changes only when a load
// has read and checked both its files (see LoadTinDem, LoadTinChm).
struct TinHeightModels {
  // TIN DEM (ground heights).
  std::vector<TinTriangleRecord> TinDemTriangles;  // triangle t is record t of the triangle file
  // The search order by ascending MinX (see Heapsort): position k, counted from 1 as the
  // lookups' hints count, holds the triangle number TinDemOrder[k - 1].
  std::vector<std::int32_t> TinDemOrder;
  std::int32_t TinDemNodeCount = 0;  // nodes read plus 1
  bool TinDemLoaded = false;
  // The extent of the DEM nodes widened to whole 100 m: origin of the triangle bins and of the
  // rasters made from the TIN DEM.
  double TinDemMinX = 0.0;
  double TinDemMinY = 0.0;
  double TinDemMaxX = 0.0;
  double TinDemMaxY = 0.0;
  TriangleBins TinDemBins;  // read with every DEM load
  TinIndex TinDemIndex;     // built with every DEM load

  // TIN CHM (canopy heights; every node raised by kTinChmNodeRaise).
  std::vector<TinTriangleRecord> TinChmTriangles;
  std::vector<std::int32_t> TinChmOrder;
  std::int32_t TinChmNodeCount = 0;
  bool TinChmLoaded = false;
  TinIndex TinChmIndex;

  std::int32_t TinDemTriangleCount() const { return static_cast<std::int32_t>(TinDemTriangles.size()); }
  std::int32_t TinChmTriangleCount() const { return static_cast<std::int32_t>(TinChmTriangles.size()); }
};

// Height added to every node of a TIN CHM as it is read.
inline constexpr double kTinChmNodeRaise = 0.3;

// The dialog titles and filters of the TIN loads.
inline constexpr std::string_view kTinNodeDialogTitle = "File with node x,y,z";
inline constexpr std::string_view kTinNodeDialogFilter = "NOD files (*.nod)|*.nod";
inline constexpr std::string_view kTinTriangleDialogTitle = "File with Triangle ids";
inline constexpr std::string_view kTinTriangleDialogFilter = "NOD files (*.tri)|*.tri";
// Status texts after a completed load.
inline constexpr std::string_view kTinDemReadText = " TIN - DTM read succesfully";
inline constexpr std::string_view kTinChmReadText = " TIN - CHM read succesfully";
// The folder of the triangle bins.
inline constexpr std::string_view kTriangleBinFolder = "c:\\data\\Tris\\";

// Reads a stream of numbers three by three as (X, Y, Z) records, wherever the line ends fall.
// Throws common::InputError naming `file_name`, the line and the record ("<kind> 4 (Z): ...",
// records counted from 0) when a number is missing or malformed. An empty text holds no record.
std::vector<XyzRecord> ParseXyzRecords(std::string content, const std::string& file_name,
                                       std::string_view kind);

// Reads a node file (TinNodeFile): a stream of numbers, three per node (X, Y, Z), separated by
// commas, blanks or line ends wherever the line ends fall. Throws common::InputError naming the
// file, the line and the node ("node 4 (Z): ...") when a number is missing or malformed, and
// when the file cannot be read or holds no node.
std::vector<XyzRecord> ReadTinNodeFile(const std::filesystem::path& file);
// The same on a file's content; `file_name` is the name the messages give.
std::vector<XyzRecord> ParseTinNodes(std::string content, const std::string& file_name);

// Reads a triangle file (TinTriangleFile): three node numbers (whole numbers in the 32-bit
// range) per triangle, read like the node file. Throws common::InputError naming the file, the
// line and the triangle when a number is missing, malformed or out of range, and when the file
// cannot be read or holds no triangle.
std::vector<std::array<std::int32_t, 3>> ReadTinTriangleFile(const std::filesystem::path& file);
std::vector<std::array<std::int32_t, 3>> ParseTinTriangles(std::string content, const std::string& file_name);

// A TIN built from its nodes and triangles, ready to be put into a slot.
struct TinModel {
  std::vector<TinTriangleRecord> triangles;
  std::vector<std::int32_t> order;  // the search order, as TinDemOrder
  std::int32_t node_count = 0;      // nodes plus 1
  std::int32_t zero_area_triangles = 0;
  std::int32_t triangles_west_of_20 = 0;  // triangles with MinX < 20
  TinIndex index;
};

// Builds the triangle records (corners copied, node heights raised by `height_raise`), their
// planes, the search order and the index. Throws common::InputError naming `triangle_file` and the
// triangle when a triangle names a node the node list does not hold.
TinModel BuildTinModel(const std::vector<XyzRecord>& nodes,
                       const std::vector<std::array<std::int32_t, 3>>& triangles, double height_raise,
                       const std::string& triangle_file);

// The extent of the nodes widened outward to whole 100 m: the minima to floor(min / 100) x 100,
// the maxima to r - (r mod 100) + 100 with r the nearest whole number (a half to the even one)
// and the remainder of truncating division (2043.2 and 2000.0 both give 2100).
struct TinExtent {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
};
TinExtent TinNodeExtent(const std::vector<XyzRecord>& nodes);

// Reads the triangle bins of `folder`: every file named XXXYYY.bin (six characters before
// ".bin", letters compared without case). Files that cannot be read are left out, as if
// missing. A missing folder gives no bins.
TriangleBins ReadTriangleBins(const std::filesystem::path& folder);
// The entries of one bin file: n, a 32-bit little-endian count, then up to n 32-bit entries;
// entries past the file's end are left out, as is a negative count.
std::vector<std::int32_t> ParseTriangleBin(std::string_view bytes);

// What a completed load reports besides its status text.
struct TinLoadReport {
  std::int32_t zero_area_triangles = 0;
  std::int32_t triangles_west_of_20 = 0;  // DEM loads only
};

// The one message after a load that names each non-zero count ("2 zero-area triangles (they
// never give a height), 1 triangle with MinX < 20"); empty when all counts are 0.
std::string TinLoadMessage(const TinLoadReport& report);

// Loads the TIN DEM slot from a node file and a triangle file and reads the triangle bins of
// `bin_folder`. Both files are read and checked before anything changes; on success the slot,
// the extent and the bins are replaced and TinDemLoaded is set. Throws common::InputError (the
// slot unchanged) as ReadTinNodeFile, ReadTinTriangleFile and BuildTinModel do.
TinLoadReport LoadTinDem(TinHeightModels& models, const std::filesystem::path& node_file,
                         const std::filesystem::path& triangle_file, const std::filesystem::path& bin_folder);

// Loads the TIN CHM slot likewise, every node raised by kTinChmNodeRaise; no extent, no bins.
TinLoadReport LoadTinChm(TinHeightModels& models, const std::filesystem::path& node_file,
                         const std::filesystem::path& triangle_file);

}  // namespace quorv::heightmodels
