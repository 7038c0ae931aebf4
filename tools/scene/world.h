#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The synthetic world of the sample scene: a smooth terrain, trees with crowns of simple
// analytic shapes, ground markers and the sun, and the ray casting that renders them.
// Ground coordinates are metres of the national grid (X east, Y north, Z height).
namespace quorv::scene {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A small deterministic generator (splitmix64): the same seed gives the same numbers on every
// platform and standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in [lo, hi).
  double Uniform(double lo, double hi);

 private:
  std::uint64_t state_;
};

// Hash of a few integers, for lattice noise and pixel grain.
std::uint64_t Hash(std::uint64_t a, std::uint64_t b, std::uint64_t c);

// Smooth value noise in [0, 1] over the plane, one lattice cell per unit.
double ValueNoise(double x, double y, std::uint64_t seed);
// The same in space.
double ValueNoise(double x, double y, double z, std::uint64_t seed);

// Smooth hills: a sum of a few long sine waves around a base height, between about 122 and
// 178 m, with slopes below 0.35.
class Terrain {
 public:
  Terrain(std::uint64_t seed, double centre_x, double centre_y);
  double Height(double x, double y) const;
  Vec3 Normal(double x, double y) const;
  // Ray parameter t where origin + t * dir meets the ground; dir must point downward and
  // be no flatter than the terrain's slopes allow (any aerial view is).
  std::optional<double> RayHit(const Vec3& origin, const Vec3& dir) const;

 private:
  struct Wave {
    double kx, ky, phase, amplitude;
  };
  std::array<Wave, 4> waves_{};
  double centre_x_;
  double centre_y_;
};

// The species of the scene's trees, by species code.
enum class Species : int { Pine = 1, Spruce = 2, Birch = 3 };

// A tree: stem position, ground height there, height, and a crown hanging from the top. The crown
// is the solid of revolution of the crown model r(d) = a L sin(4 d / L)^b + c (d the depth below
// the top, L the tree's height) from the top (a disc of radius c) down to crown_length; b lies in
// (0, 1], so the profile is concave and widest at d = pi L / 8. crown_radius is the widest radius
// the crown reaches (set by SetCrown).
struct Tree {
  double x = 0.0;
  double y = 0.0;
  double ground_z = 0.0;
  double height = 0.0;
  double crown_radius = 0.0;
  double crown_length = 0.0;
  double crown_a = 0.0;
  double crown_b = 0.0;
  double crown_c = 0.0;
  Species species = Species::Pine;
  double TopZ() const { return ground_z + height; }
};

// Gives a tree (its height set) its crown model and length, and the widest radius they make.
void SetCrown(Tree& tree, double a, double b, double c, double crown_length);

// The radius of the crown model of a tree at depth d below its top, at any depth.
double CrownModelRadius(const Tree& tree, double depth);

// Height of the upper surface of the tree's crown at horizontal distance `distance` from its
// stem: the top within radius c, then falling to the widest radius; no value beyond it.
std::optional<double> CrownSurfaceZ(const Tree& tree, double distance);

// The horizontal radius of a tree's crown at `depth` below its top (0 .. crown_length); 0
// outside that range.
double CrownRadiusAt(const Tree& tree, double depth);
// The depth below its top down to which a tree's crown widens.
double CrownWideningDepth(const Tree& tree);

// What a ray met on a tree: its crown, or the bright knob that marks its top.
struct TreeHit {
  double t = 0.0;
  std::size_t tree = 0;
  bool knob = false;
};

// The trees in a grid of cells for ray casting. Every tree also carries a small bright
// sphere (the knob) centred on its top point, so that tree tops stand out in the images.
class Forest {
 public:
  Forest(std::vector<Tree> trees, double knob_radius, double cell_size);

  const std::vector<Tree>& Trees() const { return trees_; }
  double KnobRadius() const { return knob_radius_; }
  // Highest point of any tree, knob included; the ground top when there are no trees.
  double TopZ() const { return top_z_; }

  // Marks a tree as gone: rays pass through it from then on.
  void Remove(std::size_t tree) { removed_[tree] = 1; }
  bool Removed(std::size_t tree) const { return removed_[tree] != 0; }

  // Nearest hit of origin + t * dir with t_min < t < t_max; `skip` names a tree to ignore
  // (a value beyond the tree count ignores none).
  std::optional<TreeHit> FirstHit(const Vec3& origin, const Vec3& dir, double t_min, double t_max,
                                  std::size_t skip = static_cast<std::size_t>(-1)) const;

  // Outward unit normal of a tree's crown at a point on it.
  Vec3 CrownNormal(std::size_t tree, const Vec3& point) const;

 private:
  std::optional<TreeHit> HitTree(std::size_t tree, const Vec3& origin, const Vec3& dir, double t_min,
                                 double t_max) const;

  std::vector<Tree> trees_;
  // Each crown's profile as a chain of cone frusta: radii at depths (i / n)^3 crown_length,
  // i = 0 .. n, tree by tree.
  std::vector<double> profiles_;
  std::vector<unsigned char> removed_;
  double knob_radius_;
  double cell_;
  double x0_ = 0.0;
  double y0_ = 0.0;
  int nx_ = 0;
  int ny_ = 0;
  std::vector<std::uint32_t> cell_start_;  // nx * ny + 1 offsets into cell_items_
  std::vector<std::uint32_t> cell_items_;
  std::vector<double> cell_top_;  // highest point of the trees listed in each cell
  double top_z_ = 0.0;
};

// A ground marker: a white square of side `half_side` * 2 with a black dot of `dot_radius`
// at its centre, lying on the ground.
struct Marker {
  double x = 0.0;
  double y = 0.0;
  double half_side = 0.0;
  double dot_radius = 0.0;
};

// An open pond: a disc of `radius` on the ground, of one uniform brightness whatever the light
// and without film grain, so that image windows inside it have no texture at all.
struct Pond {
  double x = 0.0;
  double y = 0.0;
  double radius = 0.0;
};

// Linear colour (red, green, blue), 1 = the white point before tone mapping.
struct Colour {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

// Everything a ray can see, with the sun.
struct World {
  const Terrain* terrain = nullptr;
  const Forest* forest = nullptr;
  std::vector<Marker> markers;
  std::optional<Pond> pond;
  Vec3 sun;  // unit vector from the ground toward the sun
  std::uint64_t seed = 0;
};

// What the image ray origin + t * dir (t > 0, dir pointing down) shows, tone-mapped to 8-bit
// red, green and blue. `on_pond`, when given, says whether the ray ends on the pond.
std::array<std::uint8_t, 3> ShadeRay(const World& world, const Vec3& origin, const Vec3& dir,
                                     bool* on_pond = nullptr);

// The colour of the pond in every image.
inline constexpr std::array<std::uint8_t, 3> kPondColour{46, 58, 66};

}  // namespace quorv::scene
