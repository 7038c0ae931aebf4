#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Delaunay triangulation of scattered points in the plane and the TIN vertex filter.
namespace quorv::numlib {

// Status of Triangulate (the values of the exported MYFUNC_TRIANGULATE).
enum class TriangulationStatus : std::int32_t {
  kDone = 0,
  kNoMemory = 1,          // working memory not available
  kTooManyTriangles = 4,  // the triangle array would overflow (cannot happen for a plane triangulation)
  kNoTriangle = 5,        // fewer than three distinct points, all on one line, or unusable coordinates
};

// Triangulates the points (x, y, z) held one after the other in `vertices` (3 n doubles):
// - first sorts the points in place by x, and points of equal x by y (points equal in both keep
//   the order they were given in), so the triangles' indices refer to the sorted order;
// - the triangles are the Delaunay triangulation of the convex hull of the distinct points:
//   every point is a corner, every edge of the hull is an edge of a triangle, and no point lies
//   strictly inside a triangle's circumcircle (where four or more points share a circle, one of
//   the valid diagonals is taken). Of points equal in x and y only the first is a corner; the
//   others join no triangle;
// - each triangle is written as three vertex indices in counter-clockwise order into
//   `triangles` (room for at most triangles.size() / 3 of them), `count` set to their number.
// The orientation and incircle decisions are exact (see predicates.h). With fewer than three
// distinct points or all points on one line the status is kNoTriangle and the count 0. When a
// coordinate x or y is not finite or lies outside the predicates' range, the status is
// kNoTriangle and the vertices are left unsorted.
TriangulationStatus Triangulate(std::span<double> vertices, std::span<std::int32_t> triangles,
                                std::int32_t& count);

// The first triangle (3 indices each) that names a vertex outside 0 .. vertex_count - 1.
// -1 when all are present.
std::int64_t FirstTriangleWithMissingVertex(std::span<const std::int32_t> triangles,
                                            std::int64_t vertex_count);

// The vertex filter over a TIN whose triangles all name present vertices: the indices, in
// vertex order, of the vertices kept. A vertex is kept when one of its triangles is flatter than
// `slope_limit_degrees`, or when it is neither a peak (no corner of its triangles higher) nor a
// pit (no corner lower). A triangle's slope is the angle between the vertical and its normal, in
// degrees, whichever way its corners turn; a triangle of zero area is never flat but still
// counts for peak and pit. A vertex of no triangle is not kept.
std::vector<std::int32_t> FilteredVertices(std::span<const double> vertices,
                                           std::span<const std::int32_t> triangles,
                                           double slope_limit_degrees);

// The vertex filter's file: one line "x y z" per listed vertex, each number with six decimals
// (as C's "%f" writes it in the C locale), lines ending in CR LF.
std::string VertexFilterText(std::span<const double> vertices, std::span<const std::int32_t> kept);

}  // namespace quorv::numlib
