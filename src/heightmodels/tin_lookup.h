#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "heightmodels/tin_model.h"

namespace quorv::heightmodels {

// Crossing-number test of the point p against the polygon of the vertices poly[0 .. n - 1]
// (the edge from vertex n - 1 back to vertex 0 closes it): 1 inside, 0 outside. An edge counts
// when p.Y lies above its lower end and not above its upper end, p.X not east of its eastern
// end, the edge is not horizontal, and p lies on or west of the edge. For a triangle its lower
// and left boundaries are therefore outside and its upper and right ones inside, so a point on
// an edge shared by two triangles lies in exactly one of them. n is cut to the vertices poly
// holds; n <= 0 gives 0.
int InsidePolygon(std::span<const XyRecord> poly, int n, const XyRecord& p);

// The lookups below find a triangle that encloses (X, Y) (InsidePolygon on its Corners; a
// triangle without a plane never encloses) and return that triangle's plane height there.
// Each takes a hint of the caller's: where to look first.

// The TIN DEM by its search order. The hint is a 1-based position in TinDemOrder; when
// 0 < hint < the triangle count, that triangle is tried first and, enclosing the point, answers
// with the hint unchanged. Otherwise all triangles are tried in the search order and the hint
// is set to the position of the one found. When none encloses the point, or the height found
// is exactly 0: -99 with the hint set to 0.
double GetTinDemZ(const TinHeightModels& models, double X, double Y, std::int32_t& hint);

// The TIN CHM by its search order. The hint is a 1-based position in TinChmOrder, tried first
// when 0 < hint <= the triangle count; found by that probe it stays, found by the search it is
// set to the triangle's position. When none encloses the point, or the height found is exactly
// 0: 0 with the hint set to -99.
double GetTinChmZ(const TinHeightModels& models, double X, double Y, std::int32_t& hint);

// The TIN DEM through its triangle bins. The hint is a triangle number, tried first when
// 0 < hint < the triangle count, and never changed. Then the triangles the point's bin lists,
// in the bin's order (entries naming no loaded triangle are skipped); then, as the last
// resort and also when there is no bin of that name, every triangle in storage order. -99
// when none encloses the point; a height of exactly 0 is returned as 0.
double GetTinDemZBinned(const TinHeightModels& models, double X, double Y, std::int32_t hint);

// The bin file name for (X, Y): XXX and YYY are floor((X - min_x) / 100) and
// floor((Y - min_y) / 100), each written with at least three digits (a minus sign in front of
// a negative number) and cut to its first three characters, then ".bin": "002003.bin",
// "-00003.bin", "100003.bin" for an index of 1000. Empty when an index is not finite.
std::string TriangleBinName(double X, double Y, double min_x, double min_y);

}  // namespace quorv::heightmodels
