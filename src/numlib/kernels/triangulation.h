#pragma once

#include <cstdint>
#include <span>

// Delaunay triangulation of scattered points in the plane.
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

}  // namespace quorv::numlib
