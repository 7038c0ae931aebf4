#include "kernels/triangulation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <new>
#include <vector>

#include "kernels/predicates.h"

namespace quorv::numlib {
namespace {

constexpr std::int32_t kNone = -1;

// The triangulation grows by sweeping the points in ascending (x, y) order: each new point lies
// outside the hull of the points before it, is joined to the hull edges it sees, and the edges
// opposite it are then flipped until every edge is locally Delaunay again (Lawson's flips).
//
// Triangle t has the corners Corner(t, 0..2) in counter-clockwise order; its edge k runs from
// corner k to corner k + 1 and Neighbour(t, k) is the triangle across it (kNone on the hull).
// The hull is a ring of vertices in counter-clockwise order; HullTriangle(v) is the triangle
// whose edge runs from v to the next hull vertex.
class SweepTriangulation {
 public:
  SweepTriangulation(const double* vertices, std::size_t vertex_count)
      : vertices_(vertices),
        hull_next_(vertex_count, kNone),
        hull_prev_(vertex_count, kNone),
        hull_triangle_(vertex_count, kNone) {}

  void Reserve(std::size_t triangles) {
    corners_.reserve(3 * triangles);
    neighbours_.reserve(3 * triangles);
  }

  // The first triangles: a fan from `apex` to the points of `line` (at least two, all on one
  // line in ascending order), apex off that line and after them in the sweep.
  void Start(std::span<const std::int32_t> line, std::int32_t apex) {
    const bool left = Orient(line[0], line[1], apex) > 0;
    const std::size_t fans = line.size() - 1;
    for (std::size_t i = 0; i < fans; ++i) {
      const std::int32_t previous = i == 0 ? kNone : static_cast<std::int32_t>(i - 1);
      const std::int32_t next = i + 1 == fans ? kNone : static_cast<std::int32_t>(i + 1);
      if (left) {
        // (p_i, p_i+1, apex): edge 0 on the hull, edge 1 shared with the next fan.
        AddTriangle({line[i], line[i + 1], apex}, {kNone, next, previous});
      } else {
        // (p_i+1, p_i, apex): edge 0 on the hull, edge 2 shared with the next fan.
        AddTriangle({line[i + 1], line[i], apex}, {kNone, previous, next});
      }
    }
    const std::int32_t last = line.back();
    if (left) {
      for (std::size_t i = 0; i + 1 < line.size(); ++i) Link(line[i], line[i + 1]);
      Link(last, apex);
      Link(apex, line[0]);
    } else {
      Link(line[0], apex);
      Link(apex, last);
      for (std::size_t i = line.size() - 1; i > 0; --i) Link(line[i], line[i - 1]);
    }
    for (std::size_t t = 0; t < TriangleCount(); ++t) NoteHullEdges(static_cast<std::int32_t>(t));
    newest_ = apex;
  }

  // Adds a point that comes after all points so far in the sweep order.
  void Insert(std::int32_t p) {
    const std::int32_t seen = FindVisibleEdge(p);
    if (seen == kNone) return;  // cannot happen with exact predicates
    std::int32_t first = seen;
    while (Visible(hull_prev_[Index(first)], p)) first = hull_prev_[Index(first)];
    std::int32_t end = hull_next_[Index(seen)];
    while (Visible(end, p)) end = hull_next_[Index(end)];

    std::int32_t first_new = kNone;
    std::int32_t previous_new = kNone;
    for (std::int32_t a = first; a != end;) {
      const std::int32_t b = hull_next_[Index(a)];
      const std::int32_t outer = hull_triangle_[Index(a)];
      const std::int32_t added = AddTriangle({b, a, p}, {outer, previous_new, kNone});
      SetNeighbour(outer, EdgeStartingAt(outer, a), added);
      if (previous_new != kNone) SetNeighbour(previous_new, 2, added);
      if (first_new == kNone) first_new = added;
      previous_new = added;
      pending_.push_back(added);
      a = b;
    }
    Link(first, p);
    Link(p, end);
    hull_triangle_[Index(first)] = first_new;
    hull_triangle_[Index(p)] = previous_new;
    newest_ = p;
    Legalize(p);
  }

  std::size_t TriangleCount() const { return corners_.size() / 3; }
  std::span<const std::int32_t> Corners() const { return corners_; }

 private:
  static std::size_t Index(std::int32_t v) { return static_cast<std::size_t>(v); }
  static std::size_t Slot(std::int32_t t, int k) {
    return 3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(k % 3);
  }

  double X(std::int32_t v) const { return vertices_[3 * Index(v)]; }
  double Y(std::int32_t v) const { return vertices_[3 * Index(v) + 1]; }
  int Orient(std::int32_t a, std::int32_t b, std::int32_t c) const {
    return Orient2d(X(a), Y(a), X(b), Y(b), X(c), Y(c));
  }

  std::int32_t Corner(std::int32_t t, int k) const { return corners_[Slot(t, k)]; }
  std::int32_t Neighbour(std::int32_t t, int k) const { return neighbours_[Slot(t, k)]; }
  void SetNeighbour(std::int32_t t, int k, std::int32_t value) { neighbours_[Slot(t, k)] = value; }

  void Link(std::int32_t from, std::int32_t to) {
    hull_next_[Index(from)] = to;
    hull_prev_[Index(to)] = from;
  }

  std::int32_t AddTriangle(const std::array<std::int32_t, 3>& corners,
                           const std::array<std::int32_t, 3>& neighbours) {
    const auto t = static_cast<std::int32_t>(TriangleCount());
    corners_.insert(corners_.end(), corners.begin(), corners.end());
    neighbours_.insert(neighbours_.end(), neighbours.begin(), neighbours.end());
    return t;
  }

  // Records triangle t as the hull triangle of each of its edges that lies on the hull.
  void NoteHullEdges(std::int32_t t) {
    for (int k = 0; k < 3; ++k) {
      if (Neighbour(t, k) == kNone) hull_triangle_[Index(Corner(t, k))] = t;
    }
  }

  int EdgeStartingAt(std::int32_t t, std::int32_t v) const {
    for (int k = 0; k < 3; ++k) {
      if (Corner(t, k) == v) return k;
    }
    return 0;
  }

  void ReplaceNeighbour(std::int32_t t, std::int32_t from, std::int32_t to) {
    if (t == kNone) return;
    for (int k = 0; k < 3; ++k) {
      if (Neighbour(t, k) == from) SetNeighbour(t, k, to);
    }
  }

  // Whether p lies strictly right of the hull edge from a to the next hull vertex.
  bool Visible(std::int32_t a, std::int32_t p) const { return Orient(a, hull_next_[Index(a)], p) < 0; }

  // A hull vertex whose outgoing hull edge p sees. The newest point is a hull vertex next to or
  // near the edges a later point sees, so the ring is searched from there.
  std::int32_t FindVisibleEdge(std::int32_t p) const {
    if (Visible(newest_, p)) return newest_;
    const std::int32_t before = hull_prev_[Index(newest_)];
    if (Visible(before, p)) return before;
    for (std::int32_t a = hull_next_[Index(newest_)]; a != before; a = hull_next_[Index(a)]) {
      if (Visible(a, p)) return a;
    }
    return kNone;
  }

  // Flips edges opposite p until each is locally Delaunay. Every triangle that gains p as a
  // corner is queued; when taken, the edge opposite p (if it still has p) is tested.
  void Legalize(std::int32_t p) {
    while (!pending_.empty()) {
      const std::int32_t t = pending_.back();
      pending_.pop_back();
      int k = 0;
      while (k < 3 && Corner(t, k + 2) != p) ++k;
      if (k == 3) continue;
      const std::int32_t across = Neighbour(t, k);
      if (across == kNone) continue;
      const std::int32_t a = Corner(t, k);
      const std::int32_t b = Corner(t, k + 1);
      const int j = EdgeStartingAt(across, b);
      const std::int32_t d = Corner(across, j + 2);
      if (InCircle(X(a), Y(a), X(b), Y(b), X(p), Y(p), X(d), Y(d)) <= 0) continue;
      Flip(t, k, across, j);
      pending_.push_back(across);
      pending_.push_back(t);
    }
  }

  // Replaces the edge a-b shared by t = (a, b, c) (edge k) and u = (b, a, d) (edge j) by c-d:
  // t becomes (c, a, d) and u becomes (d, b, c).
  void Flip(std::int32_t t, int k, std::int32_t u, int j) {
    const std::int32_t a = Corner(t, k);
    const std::int32_t b = Corner(t, k + 1);
    const std::int32_t c = Corner(t, k + 2);
    const std::int32_t d = Corner(u, j + 2);
    const std::int32_t across_bc = Neighbour(t, k + 1);
    const std::int32_t across_ca = Neighbour(t, k + 2);
    const std::int32_t across_ad = Neighbour(u, j + 1);
    const std::int32_t across_db = Neighbour(u, j + 2);
    Set(t, {c, a, d}, {across_ca, across_ad, u});
    Set(u, {d, b, c}, {across_db, across_bc, t});
    ReplaceNeighbour(across_ad, u, t);
    ReplaceNeighbour(across_bc, t, u);
    NoteHullEdges(t);
    NoteHullEdges(u);
  }

  void Set(std::int32_t t, const std::array<std::int32_t, 3>& corners,
           const std::array<std::int32_t, 3>& neighbours) {
    for (int k = 0; k < 3; ++k) {
      corners_[Slot(t, k)] = corners[static_cast<std::size_t>(k)];
      neighbours_[Slot(t, k)] = neighbours[static_cast<std::size_t>(k)];
    }
  }

  const double* vertices_;
  std::vector<std::int32_t> corners_;
  std::vector<std::int32_t> neighbours_;
  std::vector<std::int32_t> hull_next_;
  std::vector<std::int32_t> hull_prev_;
  std::vector<std::int32_t> hull_triangle_;
  std::vector<std::int32_t> pending_;
  std::int32_t newest_ = kNone;
};

struct Point {
  double x;
  double y;
  double z;
};

// Sorts the points in place by x, then y; equal points keep their order.
void SortVertices(std::span<double> vertices) {
  const std::size_t n = vertices.size() / 3;
  std::vector<Point> points(n);
  for (std::size_t i = 0; i < n; ++i) points[i] = {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& p, const Point& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
  for (std::size_t i = 0; i < n; ++i) {
    vertices[3 * i] = points[i].x;
    vertices[3 * i + 1] = points[i].y;
    vertices[3 * i + 2] = points[i].z;
  }
}

}  // namespace

TriangulationStatus Triangulate(std::span<double> vertices, std::span<std::int32_t> triangles,
                                std::int32_t& count) {
  count = 0;
  const std::size_t n = vertices.size() / 3;
  for (std::size_t i = 0; i < n; ++i) {
    if (!UsablePredicateCoordinate(vertices[3 * i]) || !UsablePredicateCoordinate(vertices[3 * i + 1])) {
      return TriangulationStatus::kNoTriangle;
    }
  }
  try {
    SortVertices(vertices.first(3 * n));
    std::vector<std::int32_t> distinct;
    distinct.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!distinct.empty()) {
        const std::size_t last = static_cast<std::size_t>(distinct.back());
        if (vertices[3 * last] == vertices[3 * i] && vertices[3 * last + 1] == vertices[3 * i + 1]) continue;
      }
      distinct.push_back(static_cast<std::int32_t>(i));
    }
    if (distinct.size() < 3) return TriangulationStatus::kNoTriangle;

    SweepTriangulation sweep(vertices.data(), n);
    const auto orient = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
      const auto at = [&](std::int32_t v, int k) {
        return vertices[3 * static_cast<std::size_t>(v) + static_cast<std::size_t>(k)];
      };
      return Orient2d(at(a, 0), at(a, 1), at(b, 0), at(b, 1), at(c, 0), at(c, 1));
    };
    std::size_t apex = 2;
    while (apex < distinct.size() && orient(distinct[0], distinct[1], distinct[apex]) == 0) ++apex;
    if (apex == distinct.size()) return TriangulationStatus::kNoTriangle;

    sweep.Reserve(2 * distinct.size());
    sweep.Start(std::span<const std::int32_t>(distinct).first(apex), distinct[apex]);
    for (std::size_t i = apex + 1; i < distinct.size(); ++i) sweep.Insert(distinct[i]);

    const std::span<const std::int32_t> corners = sweep.Corners();
    if (corners.size() > triangles.size()) return TriangulationStatus::kTooManyTriangles;
    std::copy(corners.begin(), corners.end(), triangles.begin());
    count = static_cast<std::int32_t>(sweep.TriangleCount());
    return TriangulationStatus::kDone;
  } catch (const std::bad_alloc&) {
    count = 0;
    return TriangulationStatus::kNoMemory;
  }
}

std::int64_t FirstTriangleWithMissingVertex(std::span<const std::int32_t> triangles,
                                            std::int64_t vertex_count) {
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    if (triangles[i] < 0 || triangles[i] >= vertex_count) return static_cast<std::int64_t>(i / 3);
  }
  return -1;
}

std::vector<std::int32_t> FilteredVertices(std::span<const double> vertices,
                                           std::span<const std::int32_t> triangles,
                                           double slope_limit_degrees) {
  constexpr double kDegreesPerRadian = 57.2957795130823;
  const std::size_t n = vertices.size() / 3;
  std::vector<unsigned char> peak(n, 1);
  std::vector<unsigned char> pit(n, 1);
  std::vector<unsigned char> flat(n, 0);
  const auto at = [&](std::int32_t v, std::size_t k) {
    return vertices[3 * static_cast<std::size_t>(v) + k];
  };
  for (std::size_t t = 0; t + 3 <= triangles.size(); t += 3) {
    const std::array<std::int32_t, 3> c{triangles[t], triangles[t + 1], triangles[t + 2]};
    const double ux = at(c[1], 0) - at(c[0], 0);
    const double uy = at(c[1], 1) - at(c[0], 1);
    const double uz = at(c[1], 2) - at(c[0], 2);
    const double vx = at(c[2], 0) - at(c[0], 0);
    const double vy = at(c[2], 1) - at(c[0], 1);
    const double vz = at(c[2], 2) - at(c[0], 2);
    const double nx = uy * vz - uz * vy;
    const double ny = uz * vx - ux * vz;
    const double nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    bool is_flat = false;
    if (length > 0.0) {
      const double slope = std::acos(std::min(1.0, std::fabs(nz) / length)) * kDegreesPerRadian;
      is_flat = slope < slope_limit_degrees;
    }
    for (std::size_t k = 0; k < 3; ++k) {
      const auto v = static_cast<std::size_t>(c[k]);
      const double z = at(c[k], 2);
      for (std::size_t other = 1; other < 3; ++other) {
        const double other_z = at(c[(k + other) % 3], 2);
        if (z < other_z) peak[v] = 0;
        if (z > other_z) pit[v] = 0;
      }
      if (is_flat) flat[v] = 1;
    }
  }
  std::vector<std::int32_t> kept;
  for (std::size_t v = 0; v < n; ++v) {
    if (flat[v] != 0 || (peak[v] == 0 && pit[v] == 0)) kept.push_back(static_cast<std::int32_t>(v));
  }
  return kept;
}

std::string VertexFilterText(std::span<const double> vertices, std::span<const std::int32_t> kept) {
  std::string text;
  std::array<char, 400> buffer{};
  for (const std::int32_t v : kept) {
    for (std::size_t k = 0; k < 3; ++k) {
      const double value = vertices[3 * static_cast<std::size_t>(v) + k];
      const auto result =
          std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
      if (k > 0) text += ' ';
      text.append(buffer.data(), result.ptr);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace quorv::numlib
