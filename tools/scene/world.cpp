/*
 * Builds a procedural scene of ground, trees, markers and an optional pond, and works out the
 * 8-bit colour that a single ray sees in it. ShadeRay drives the rest: it finds where the ray
 * meets the ground, asks the forest for a nearer tree hit, picks a surface colour from seeded
 * noise, and casts a second ray toward the sun for shadow. Trees are binned once into a uniform
 * grid when the forest is built, and queries walk that grid cell by cell. Crown shape comes from
 * one radius formula, which is sampled into cone frusta for intersection but evaluated directly
 * for normals. All randomness derives from explicit seeds, so equal inputs give equal scenes.
 */
#include "scene/world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace quorv::scene {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The frusta a crown's profile is drawn with, much closer together near the top, where the
// profile rises steeply.
constexpr int kProfileSegments = 48;
// 48 frusta need 49 radii, because neighbours share a rim; this is also the stride between trees
// in profiles_.
constexpr std::size_t kProfileSize = kProfileSegments + 1;

// Cubing i / 48 packs the rims near the top: for a 6 m crown the first frustum is about 0.05 mm
// deep and the last about 0.37 m. HitTree inverts this with a cube root, so the two must change
// together.
double ProfileDepth(double crown_length, int i) {
  const double u = static_cast<double>(i) / kProfileSegments;
  return crown_length * u * u * u;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so blends built on it meet without a
// crease. Expects t in [0, 1]; callers clamp or pass a fractional part.
double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

double Mix(double a, double b, double t) { return a + (b - a) * t; }

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

Vec3 Normalized(const Vec3& v) {
  const double length = std::sqrt(Dot(v, v));
  // A zero vector has no direction, so straight up is returned instead of dividing by zero.
  return length > 0.0 ? (1.0 / length) * v : Vec3{0.0, 0.0, 1.0};
}

// Roots of a t^2 + b t + c = 0 in ascending order; a (near) zero a leaves one root.
int SolveQuadratic(double a, double b, double c, double& t1, double& t2) {
  if (std::abs(a) < 1e-14) {
    if (b == 0.0) return 0;
    t1 = t2 = -c / b;
    return 1;
  }
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return 0;
  const double root = std::sqrt(disc);
  // The form without cancellation.
  const double q = -0.5 * (b + (b >= 0.0 ? root : -root));
  t1 = q / a;
  // q is zero only when b and c both are, and then both roots are 0; the test avoids 0 / 0.
  t2 = q != 0.0 ? c / q : t1;
  if (t1 > t2) std::swap(t1, t2);
  return 2;
}

// Ground colour: moss and heather in patches, lichen in lighter spots, fine grain.
Colour GroundAlbedo(double x, double y, std::uint64_t seed) {
  constexpr Colour kMoss{0.15, 0.21, 0.085};
  constexpr Colour kHeather{0.25, 0.20, 0.13};
  constexpr Colour kLichen{0.42, 0.42, 0.35};
  const double patches =
      0.65 * ValueNoise(x / 9.0, y / 9.0, seed + 11) + 0.35 * ValueNoise(x / 3.1, y / 3.1, seed + 12);
  // Patch noise up to 0.3 is pure moss and from 0.7 pure heather. In between it is eased: 0.4
  // gives t = 0.25, which Smooth turns into a heather share of about 0.16.
  Colour colour = Mix(kMoss, kHeather, Smooth(std::clamp((patches - 0.3) / 0.4, 0.0, 1.0)));
  const double spots = ValueNoise(x / 1.4, y / 1.4, seed + 13);
  colour = Mix(colour, kLichen, 0.8 * Smooth(std::clamp((spots - 0.62) / 0.25, 0.0, 1.0)));
  // Grain scales brightness by 0.78 to 1.22, the same for all three channels, so it leaves the hue
  // alone. Each noise layer adds its own offset to the seed so that the layers do not share a
  // lattice pattern.
  const double grain = 0.78 + 0.44 * ValueNoise(x / 0.33, y / 0.33, seed + 14);
  return {colour.r * grain, colour.g * grain, colour.b * grain};
}

Colour CrownAlbedo(const Tree& tree, const Vec3& point, std::uint64_t seed) {
  Colour base;
  switch (tree.species) {
    case Species::Pine:
      base = {0.16, 0.21, 0.095};
      break;
    case Species::Spruce:
      base = {0.085, 0.15, 0.085};
      break;
    case Species::Birch:
      base = {0.22, 0.33, 0.11};
      break;
  }
  // Clumps of foliage, and crowns darker toward their base.
  const double clumps = 0.6 * ValueNoise(point.x / 0.35, point.y / 0.35, point.z / 0.35, seed + 21) +
                        0.4 * ValueNoise(point.x / 0.15, point.y / 0.15, point.z / 0.15, seed + 22);
  const double depth = std::clamp((tree.TopZ() - point.z) / tree.crown_length, 0.0, 1.0);
  // Clumps scale the base colour by 0.45 to 1.55, and depth then takes away up to 45 percent at
  // the crown base.
  const double factor = (0.45 + 1.1 * clumps) * (1.0 - 0.45 * depth);
  return {base.r * factor, base.g * factor, base.b * factor};
}

// The square root serves as a simple gamma curve: a linear 0.1 becomes 0.16 after exposure, then
// 0.4, then 102. Anything from 0.625 up saturates at 255, and negative input is cut to 0 before
// the root.
std::uint8_t ToneMap(double linear) {
  constexpr double kExposure = 1.6;
  const double v = std::sqrt(std::max(0.0, linear * kExposure));
  return static_cast<std::uint8_t>(std::lround(255.0 * std::min(1.0, v)));
}

}  // namespace

// The state only ever advances by a fixed step, and the mixing works on a copy, so it never feeds
// back into the sequence. The arithmetic relies on unsigned 64-bit wrap-around.
std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double Random::Uniform(double lo, double hi) {
  // Keeps the top 53 bits, which a double holds exactly, and scales them by 2^-53, so unit can be
  // 0 but never reaches 1.
  const double unit = static_cast<double>(Next() >> 11) * 0x1.0p-53;
  return lo + (hi - lo) * unit;
}

// Each argument has its own multiplier, so swapping two of them generally gives another result.
// Noise, and with it every ground and crown colour, depends on these exact constants.
std::uint64_t Hash(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  Random random(a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL ^
                (c + 0x165667B19E3779F9ULL) * 0xD6E8FEB86659FD93ULL);
  return random.Next();
}

double ValueNoise(double x, double y, std::uint64_t seed) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  // The detour through a signed integer matters for negative coordinates, since converting a
  // negative double straight to unsigned is undefined. With floor, x = -0.3 lies in cell -1 at
  // fraction 0.7, and ix + 1 wraps round to 0 as it should.
  const auto ix = static_cast<std::uint64_t>(static_cast<std::int64_t>(fx));
  const auto iy = static_cast<std::uint64_t>(static_cast<std::int64_t>(fy));
  const auto corner = [seed](std::uint64_t i, std::uint64_t j) {
    return static_cast<double>(Hash(i, j, seed) >> 11) * 0x1.0p-53;
  };
  const double sx = Smooth(x - fx);
  const double sy = Smooth(y - fy);
  const double bottom = Mix(corner(ix, iy), corner(ix + 1, iy), sx);
  const double top = Mix(corner(ix, iy + 1), corner(ix + 1, iy + 1), sx);
  return Mix(bottom, top, sy);
}

// Blends two plane noises, one for each lattice layer around z. A layer's seed is hashed from its
// index, so the upper layer of one cell is the lower layer of the next and the noise stays
// continuous in z.
double ValueNoise(double x, double y, double z, std::uint64_t seed) {
  const double fz = std::floor(z);
  const auto iz = static_cast<std::uint64_t>(static_cast<std::int64_t>(fz));
  const double below = ValueNoise(x, y, Hash(iz, seed, 3));
  const double above = ValueNoise(x, y, Hash(iz + 1, seed, 3));
  return Mix(below, above, Smooth(z - fz));
}

Terrain::Terrain(std::uint64_t seed, double centre_x, double centre_y)
    : centre_x_(centre_x), centre_y_(centre_y) {
  constexpr std::array<double, 4> kWavelengths{900.0, 520.0, 310.0, 170.0};
  // The amplitudes add up to 27.5, which bounds the height to 150 plus or minus that. The slope is
  // bounded by the sum of amplitude times 2 pi / wavelength, about 0.33; RayHit depends on it
  // staying small, so check both sums when changing either table.
  constexpr std::array<double, 4> kAmplitudes{14.0, 8.0, 4.0, 1.5};
  Random random(seed ^ 0x7465727261696EULL);
  for (std::size_t k = 0; k < waves_.size(); ++k) {
    const double direction = random.Uniform(0.0, 2.0 * std::numbers::pi);
    const double wavenumber = 2.0 * std::numbers::pi / kWavelengths[k];
    // The direction is drawn before the phase, and braces evaluate left to right; another order of
    // draws would give different hills for the same seed.
    waves_[k] = {wavenumber * std::cos(direction), wavenumber * std::sin(direction),
                 random.Uniform(0.0, 2.0 * std::numbers::pi), kAmplitudes[k]};
  }
}

double Terrain::Height(double x, double y) const {
  const double u = x - centre_x_;
  const double v = y - centre_y_;
  double z = 150.0;
  for (const Wave& w : waves_) z += w.amplitude * std::sin(w.kx * u + w.ky * v + w.phase);
  return z;
}

// Uses the exact derivatives of the sine sum in Height, so the two must keep the same wave
// expression. The normal of a height field is (-dz/dx, -dz/dy, 1) scaled to unit length.
Vec3 Terrain::Normal(double x, double y) const {
  const double u = x - centre_x_;
  const double v = y - centre_y_;
  double dzdx = 0.0;
  double dzdy = 0.0;
  for (const Wave& w : waves_) {
    const double c = w.amplitude * std::cos(w.kx * u + w.ky * v + w.phase);
    dzdx += c * w.kx;
    dzdy += c * w.ky;
  }
  return Normalized({-dzdx, -dzdy, 1.0});
}

std::optional<double> Terrain::RayHit(const Vec3& origin, const Vec3& dir) const {
  // Written as a negation so that a NaN direction is refused along with level and rising rays.
  if (!(dir.z < 0.0)) return std::nullopt;
  // Fixed-point iteration on the height: with slopes below 0.35 and rays within 60 degrees
  // of the vertical it contracts by more than half per step.
  double z = 150.0;
  for (int step = 0; step < 100; ++step) {
    // Finds where the ray crosses the level plane at the current height guess; the terrain height
    // under that point is the next guess. If the guesses have not settled to 1e-9 after 100 steps,
    // the ray counts as missing the ground.
    const double t = (z - origin.z) / dir.z;
    const double next = Height(origin.x + t * dir.x, origin.y + t * dir.y);
    if (std::abs(next - z) < 1e-9) return (next - origin.z) / dir.z;
    z = next;
  }
  return std::nullopt;
}

void SetCrown(Tree& tree, double a, double b, double c, double crown_length) {
  tree.crown_a = a;
  tree.crown_b = b;
  tree.crown_c = c;
  tree.crown_length = crown_length;
  // Must come last: both helpers read the fields set above as well as the height. The profile
  // rises all the way to the widening depth, so its radius there is the largest.
  tree.crown_radius = CrownModelRadius(tree, CrownWideningDepth(tree));
}

double CrownModelRadius(const Tree& tree, double depth) {
  const double L = tree.height;
  // Past a depth of pi L / 4 the sine turns negative, and a fractional power of it would be NaN,
  // so the radius falls back to crown_c there. For L = 20 that begins at about 15.7.
  const double s = std::sin(4.0 * depth / L);
  return tree.crown_a * L * (s > 0.0 ? std::pow(s, tree.crown_b) : 0.0) + tree.crown_c;
}

std::optional<double> CrownSurfaceZ(const Tree& tree, double distance) {
  if (!(distance >= 0.0 && distance <= tree.crown_radius)) return std::nullopt;
  // Handles the flat top before the inversion below. It also covers crown_a = 0, where
  // crown_radius equals crown_c, so the division by crown_a * L is not reached.
  if (distance <= tree.crown_c) return tree.TopZ();
  // Where the rising part of the profile reaches the distance.
  const double L = tree.height;
  // Inverts the radius formula. With L = 20, a = 0.1, b = 0.5 and c = 0.2, a distance of 1.2 gives
  // (1.0 / 2)^2 = 0.25, and so a depth of 5 asin(0.25), about 1.26. The cap at 1 keeps rounding at
  // the widest radius from handing asin an invalid value.
  const double s =
      std::pow(std::min(1.0, (distance - tree.crown_c) / (tree.crown_a * L)), 1.0 / tree.crown_b);
  const double depth = std::min(0.25 * L * std::asin(s), CrownWideningDepth(tree));
  return tree.TopZ() - depth;
}

double CrownRadiusAt(const Tree& tree, double depth) {
  if (!(depth >= 0.0 && depth <= tree.crown_length)) return 0.0;
  return CrownModelRadius(tree, depth);
}

double CrownWideningDepth(const Tree& tree) {
  // The sine's argument 4 d / L reaches pi / 2 at d = pi L / 8, where the profile peaks; a shorter
  // crown ends while still widening.
  return std::min(tree.crown_length, std::numbers::pi / 8.0 * tree.height);
}

// Members initialise in the order they are declared, so removed_ can take its size from trees_
// after the move; trees_ must stay declared before it. The grid is then laid out in two passes,
// counting the entries per cell first and filling one flat array second. cell_size must be
// positive.
Forest::Forest(std::vector<Tree> trees, double knob_radius, double cell_size)
    : trees_(std::move(trees)), removed_(trees_.size(), 0), knob_radius_(knob_radius), cell_(cell_size) {
  top_z_ = -kInfinity;
  profiles_.reserve(trees_.size() * kProfileSize);
  for (const Tree& tree : trees_) {
    for (int i = 0; i <= kProfileSegments; ++i)
      profiles_.push_back(CrownModelRadius(tree, ProfileDepth(tree.crown_length, i)));
  }
  if (trees_.empty()) {
    nx_ = ny_ = 0;
    // With no trees, nx_ = 0 makes FirstHit return at once, and top_z_ stays at minus infinity.
    cell_start_.assign(1, 0);
    return;
  }
  double x_min = kInfinity;
  double y_min = kInfinity;
  double x_max = -kInfinity;
  double y_max = -kInfinity;
  for (const Tree& tree : trees_) {
    const double reach = std::max(tree.crown_radius, knob_radius_);
    x_min = std::min(x_min, tree.x - reach);
    y_min = std::min(y_min, tree.y - reach);
    x_max = std::max(x_max, tree.x + reach);
    y_max = std::max(y_max, tree.y + reach);
    top_z_ = std::max(top_z_, tree.TopZ() + knob_radius_);
  }
  x0_ = x_min;
  y0_ = y_min;
  nx_ = std::max(1, static_cast<int>(std::ceil((x_max - x_min) / cell_)));
  ny_ = std::max(1, static_cast<int>(std::ceil((y_max - y_min) / cell_)));
  const auto cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);

  // Each tree goes into every cell its crown (or knob) reaches.
  const auto cell_range = [this](const Tree& tree, int& i0, int& i1, int& j0, int& j1) {
    const double reach = std::max(tree.crown_radius, knob_radius_);
    // The clamp matters at the far edge: with an extent of 30 and cells of 10 there are 3 columns,
    // yet a tree reaching x = 30 computes column 3 and must go into column 2.
    i0 = std::clamp(static_cast<int>(std::floor((tree.x - reach - x0_) / cell_)), 0, nx_ - 1);
    i1 = std::clamp(static_cast<int>(std::floor((tree.x + reach - x0_) / cell_)), 0, nx_ - 1);
    j0 = std::clamp(static_cast<int>(std::floor((tree.y - reach - y0_) / cell_)), 0, ny_ - 1);
    j1 = std::clamp(static_cast<int>(std::floor((tree.y + reach - y0_) / cell_)), 0, ny_ - 1);
  };
  std::vector<std::uint32_t> counts(cells + 1, 0);
  for (const Tree& tree : trees_) {
    int i0, i1, j0, j1;
    cell_range(tree, i0, i1, j0, j1);
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) ++counts[static_cast<std::size_t>(j * nx_ + i)];
    }
  }
  cell_start_.assign(cells + 1, 0);
  // Running sums turn counts into offsets: counts 2, 0, 1 become 0, 2, 2, 3, so cell c owns the
  // entries from cell_start_[c] up to but not including cell_start_[c + 1].
  for (std::size_t c = 0; c < cells; ++c) cell_start_[c + 1] = cell_start_[c] + counts[c];
  cell_items_.assign(cell_start_[cells], 0);
  cell_top_.assign(cells, -kInfinity);
  // A separate write position per cell, so that filling leaves the offsets in cell_start_ intact.
  std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
  for (std::size_t k = 0; k < trees_.size(); ++k) {
    int i0, i1, j0, j1;
    cell_range(trees_[k], i0, i1, j0, j1);
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        const auto c = static_cast<std::size_t>(j * nx_ + i);
        cell_items_[fill[c]++] = static_cast<std::uint32_t>(k);
        cell_top_[c] = std::max(cell_top_[c], trees_[k].TopZ() + knob_radius_);
      }
    }
  }
}

std::optional<TreeHit> Forest::HitTree(std::size_t index, const Vec3& origin, const Vec3& dir, double t_min,
                                       double t_max) const {
  const Tree& tree = trees_[index];
  const Vec3 o = origin - Vec3{tree.x, tree.y, tree.TopZ()};  // the top is the origin
  const double r = tree.crown_radius;
  const double l = tree.crown_length;
  std::optional<TreeHit> best;

  // The knob: a sphere around the top point.
  {
    double t1, t2;
    const int n =
        SolveQuadratic(Dot(dir, dir), 2.0 * Dot(o, dir), Dot(o, o) - knob_radius_ * knob_radius_, t1, t2);
    for (int k = 0; k < n; ++k) {
      const double t = k == 0 ? t1 : t2;
      // Roots come in ascending order, so the first one in range is the nearest. For a ray that
      // starts inside the knob this is the exit point.
      if (t > t_min && t < t_max) {
        best = TreeHit{t, index, true};
        break;
      }
    }
  }

  // The crown, between the top (z = 0) and the crown base (z = -l): first the stretch of the ray
  // inside its bounding cylinder, then the frusta that stretch passes, in the order the ray meets
  // them, then the discs that close the crown at the top and the base.
  const double limit = best ? best->t : t_max;
  const double hxy_dd = dir.x * dir.x + dir.y * dir.y;
  const double hxy_od = o.x * dir.x + o.y * dir.y;
  const double hxy_oo = o.x * o.x + o.y * o.y;
  double t_in = t_min;
  double t_out = limit;
  {
    double t1, t2;
    // A vertical ray never crosses the cylinder's side, so it is either inside for its whole
    // length or misses the crown.
    if (hxy_dd > 0.0) {
      if (SolveQuadratic(hxy_dd, 2.0 * hxy_od, hxy_oo - r * r, t1, t2) < 2) return best;
      t_in = std::max(t_in, t1);
      t_out = std::min(t_out, t2);
    } else if (hxy_oo > r * r) {
      return best;
    }
    if (dir.z != 0.0) {
      t1 = -o.z / dir.z;
      t2 = (-l - o.z) / dir.z;
      if (t1 > t2) std::swap(t1, t2);
      t_in = std::max(t_in, t1);
      t_out = std::min(t_out, t2);
    } else if (o.z > 0.0 || o.z < -l) {
      return best;
    }
  }
  if (!(t_in < t_out)) return best;

  const double* radii = &profiles_[index * kProfileSize];
  const auto depth_at = [&](double t) { return -(o.z + t * dir.z); };
  const auto segment_of = [l](double d) {
    // The inverse of ProfileDepth: at depth 0.75 in a 6 m crown, u = cbrt(0.125) = 0.5, which is
    // segment 24. The clamp keeps the crown base itself in the last segment.
    const double u = l > 0.0 ? std::cbrt(std::max(0.0, d) / l) : 0.0;
    return std::clamp(static_cast<int>(std::floor(u * kProfileSegments)), 0, kProfileSegments - 1);
  };
  const double depth_in = depth_at(t_in);
  const double depth_out = depth_at(t_out);
  const int k0 = segment_of(std::min(depth_in, depth_out));
  const int k1 = segment_of(std::max(depth_in, depth_out));
  const bool down = dir.z <= 0.0;
  std::optional<double> hit_t;
  for (int n = 0; n <= k1 - k0 && !hit_t; ++n) {
    // Depth changes steadily along the ray, so a descending ray meets the segments in rising order
    // and a climbing one in falling order. That is why the loop may stop at the first segment with
    // a hit.
    const int k = down ? k0 + n : k1 - n;
    const double d0 = ProfileDepth(l, k);
    const double d1 = ProfileDepth(l, k + 1);
    const double slope = (radii[k + 1] - radii[k]) / (d1 - d0);
    // The frustum's radius along the ray: alpha + beta t.
    const double alpha = radii[k] + slope * (-o.z - d0);
    const double beta = -slope * dir.z;
    double t1, t2;
    const int roots =
        SolveQuadratic(hxy_dd - beta * beta, 2.0 * (hxy_od - alpha * beta), hxy_oo - alpha * alpha, t1, t2);
    for (int j = 0; j < roots; ++j) {
      const double t = j == 0 ? t1 : t2;
      const double d = depth_at(t);
      // The small slack in depth keeps a ray that passes through a shared rim from slipping
      // between two frusta. The clipped t_in and t_out only choose the segments; hits are tested
      // against t_min and limit.
      if (t > t_min && t < limit && d >= d0 - 1e-12 && d <= d1 + 1e-12 && alpha + beta * t >= 0.0) {
        hit_t = t;
        break;
      }
    }
  }
  if (dir.z != 0.0) {
    for (const auto& [depth, radius] : {std::pair{0.0, radii[0]}, std::pair{l, radii[kProfileSegments]}}) {
      const double t = (-depth - o.z) / dir.z;
      const double x = o.x + t * dir.x;
      const double y = o.y + t * dir.y;
      // A disc replaces the side hit only when it is nearer, for example when the ray enters
      // through the top and leaves through the side.
      if (t > t_min && t < (hit_t ? *hit_t : limit) && x * x + y * y <= radius * radius) hit_t = t;
    }
  }
  if (hit_t) best = TreeHit{*hit_t, index, false};
  return best;
}

std::optional<TreeHit> Forest::FirstHit(const Vec3& origin, const Vec3& dir, double t_min, double t_max,
                                        std::size_t skip) const {
  if (nx_ == 0 || !(t_max > t_min)) return std::nullopt;
  // Clip the ray to the grid's rectangle.
  double t0 = t_min;
  double t1 = t_max;
  const auto clip = [&](double o, double d, double lo, double hi) {
    // A ray parallel to this pair of edges is either between them throughout or misses; dividing
    // by d would fail here.
    if (d == 0.0) return o >= lo && o <= hi;
    double ta = (lo - o) / d;
    double tb = (hi - o) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    return t0 <= t1;
  };
  if (!clip(origin.x, dir.x, x0_, x0_ + nx_ * cell_) || !clip(origin.y, dir.y, y0_, y0_ + ny_ * cell_)) {
    return std::nullopt;
  }

  // Walk the cells the ray crosses, nearest first.
  const double start_x = origin.x + t0 * dir.x;
  const double start_y = origin.y + t0 * dir.y;
  int i = std::clamp(static_cast<int>(std::floor((start_x - x0_) / cell_)), 0, nx_ - 1);
  int j = std::clamp(static_cast<int>(std::floor((start_y - y0_) / cell_)), 0, ny_ - 1);
  const int step_i = dir.x > 0.0 ? 1 : -1;
  const int step_j = dir.y > 0.0 ? 1 : -1;
  const double delta_i = dir.x != 0.0 ? cell_ / std::abs(dir.x) : kInfinity;
  const double delta_j = dir.y != 0.0 ? cell_ / std::abs(dir.y) : kInfinity;
  // The t at which the ray crosses its next column border. With x0_ = 0, cells of 10, origin.x = 3
  // and dir.x = 0.5 that is 14, and delta_i = 20 puts the following one at 34. Infinity for an
  // axis without movement means the walk never steps along it.
  double next_i = dir.x != 0.0 ? (x0_ + (i + (dir.x > 0.0 ? 1 : 0)) * cell_ - origin.x) / dir.x : kInfinity;
  double next_j = dir.y != 0.0 ? (y0_ + (j + (dir.y > 0.0 ? 1 : 0)) * cell_ - origin.y) / dir.y : kInfinity;

  std::optional<TreeHit> best;
  double t_enter = t0;
  while (true) {
    const double t_exit = std::min({next_i, next_j, t1});
    const auto c = static_cast<std::size_t>(j * nx_ + i);
    // Lowest point of the ray within the cell; nothing listed there reaches above cell_top_.
    const double z_low = std::min(origin.z + t_enter * dir.z, origin.z + t_exit * dir.z);
    if (z_low <= cell_top_[c]) {
      for (std::uint32_t k = cell_start_[c]; k < cell_start_[c + 1]; ++k) {
        const std::size_t tree = cell_items_[k];
        // Removal leaves the grid lists and cell_top_ as built, so removed trees are filtered
        // here; the height test above then merely skips fewer cells than it could.
        if (tree == skip || removed_[tree] != 0) continue;
        // Passing the best t so far as the upper limit means that a new hit is always nearer and
        // can simply replace the old one.
        const auto hit = HitTree(tree, origin, dir, t_min, best ? best->t : t_max);
        if (hit) best = hit;
      }
    }
    // A tree is listed in several cells, so its hit may lie beyond the current one, where a tree
    // from a later cell could still be nearer. The walk ends only once the best hit is within the
    // cells already visited.
    if (best && best->t <= t_exit) break;
    if (t_exit >= t1) break;
    if (next_i < next_j) {
      i += step_i;
      t_enter = next_i;
      next_i += delta_i;
      if (i < 0 || i >= nx_) break;
    } else {
      j += step_j;
      t_enter = next_j;
      next_j += delta_j;
      if (j < 0 || j >= ny_) break;
    }
  }
  return best;
}

// Expects a point on the crown surface, such as one from FirstHit with knob false. It
// differentiates the smooth radius formula instead of using the frusta, so shading shows no
// facets.
Vec3 Forest::CrownNormal(std::size_t index, const Vec3& point) const {
  const Tree& tree = trees_[index];
  const Vec3 p = point - Vec3{tree.x, tree.y, tree.TopZ()};
  const double rho = std::hypot(p.x, p.y);
  const double d = -p.z;
  constexpr double kCap = 1e-6;
  if (d <= kCap) return {0.0, 0.0, 1.0};  // the top's disc
  if (d >= tree.crown_length - kCap && rho < CrownModelRadius(tree, tree.crown_length) - kCap)
    return {0.0, 0.0, -1.0};  // the base's
  if (rho <= 0.0) return {0.0, 0.0, 1.0};
  // The gradient of rho - r(d): the slope of the profile tips the normal up where it widens.
  const double L = tree.height;
  const double s = std::sin(4.0 * d / L);
  // The derivative of the radius with respect to depth; the L in the formula cancels against the
  // one in 4 / L. Below the widest depth the cosine is negative and the normal tips downward.
  const double slope =
      s > 0.0 ? 4.0 * tree.crown_a * tree.crown_b * std::pow(s, tree.crown_b - 1.0) * std::cos(4.0 * d / L)
              : 0.0;
  return Normalized({p.x / rho, p.y / rho, slope});
}

std::array<std::uint8_t, 3> ShadeRay(const World& world, const Vec3& origin, const Vec3& dir, bool* on_pond) {
  if (on_pond != nullptr) *on_pond = false;
  const Terrain& terrain = *world.terrain;
  const Forest& forest = *world.forest;
  const std::optional<double> ground_t = terrain.RayHit(origin, dir);
  const double t_far = ground_t ? *ground_t : kInfinity;
  // Skips the empty space above the highest tree when the ray points down. The ground distance
  // bounds the other end, so trees behind a hill stay hidden.
  const double t_near = dir.z < 0.0 ? std::max(0.0, (forest.TopZ() - origin.z) / dir.z) : 0.0;
  const std::optional<TreeHit> hit = forest.FirstHit(origin, dir, t_near, t_far);

  if (hit && hit->knob) return {250, 246, 222};  // tree tops: bright whatever the light

  const Vec3& sun = world.sun;
  const auto in_shadow = [&](const Vec3& point) {
    // Above the top of the forest nothing can block the sun, so the shadow ray stops there. Only
    // trees cast shadows; the terrain is not tested. The sun must stand above the horizon, since
    // sun.z is the divisor.
    const double t_top = (forest.TopZ() - point.z) / sun.z;
    return t_top > 0.0 && forest.FirstHit(point, sun, 0.0, t_top).has_value();
  };

  Colour albedo;
  Vec3 normal;
  bool lit = true;
  if (hit) {
    const Vec3 point = origin + hit->t * dir;
    normal = forest.CrownNormal(hit->tree, point);
    albedo = CrownAlbedo(forest.Trees()[hit->tree], point, world.seed);
    // Start the shadow ray just outside the crown so that it does not meet its own surface.
    lit = Dot(normal, sun) > 0.0 && !in_shadow(point + 0.02 * normal);
  } else if (ground_t) {
    const Vec3 point = origin + *ground_t * dir;
    if (world.pond) {
      const double dx = point.x - world.pond->x;
      const double dy = point.y - world.pond->y;
      if (dx * dx + dy * dy <= world.pond->radius * world.pond->radius) {
        if (on_pond != nullptr) *on_pond = true;
        // Returns before markers, light and tone mapping, so the pond covers any marker inside it
        // and keeps its exact colour.
        return kPondColour;
      }
    }
    normal = terrain.Normal(point.x, point.y);
    albedo = GroundAlbedo(point.x, point.y, world.seed);
    for (const Marker& marker : world.markers) {
      const double dx = point.x - marker.x;
      const double dy = point.y - marker.y;
      if (std::abs(dx) <= marker.half_side && std::abs(dy) <= marker.half_side) {
        const double grey = dx * dx + dy * dy <= marker.dot_radius * marker.dot_radius ? 0.006 : 0.9;
        // The marker replaces the ground colour but is still lit and shadowed like the ground.
        // Where markers overlap, the last in the list wins.
        albedo = {grey, grey, grey};
      }
    }
    lit = !in_shadow(point + 0.01 * normal);
  } else {
    return {0, 0, 0};
  }

  constexpr Colour kSky{0.26, 0.28, 0.32};
  // Shadow removes only the direct sunlight; the sky term, slightly blue, still lights the
  // surface.
  const double direct = lit ? std::max(0.0, Dot(normal, sun)) : 0.0;
  return {ToneMap(albedo.r * (kSky.r + direct)), ToneMap(albedo.g * (kSky.g + direct)),
          ToneMap(albedo.b * (kSky.b + direct))};
}

}  // namespace quorv::scene
