#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "laser/als_records.h"
#include "scene/world.h"

// The scene's laser tiles: vertical pulses over a block of the map, cut into the 100 m tiles of
// the campaign's grid, as 2004 tiles (two coordinate triples a pulse) and as 2006 and 2007
// tiles (up to four echoes a pulse, with intensities, ranges and the sensor's position).
namespace quorv::scene {

// A rectangle of the map as "Create CHM from ALS" asks for it: the north-west corner, the
// width and height in metres, and a cell size that divides both.
struct AlsBlock {
  double x0 = 0.0;
  double y0 = 0.0;
  double width = 0.0;
  double height = 0.0;
  double cell = 1.0;
};

// One pulse: echo A the first surface it meets, echo B its last return (the ground where the
// pulse gets through a crown, else the crown again).
struct Als2004Pulse {
  Vec3 a;
  Vec3 b;
};

// The block's pulses: one in every square of `spacing` metres, placed at random within the
// square's inner four fifths, so a cell of whole squares holds exactly its squares' pulses.
// About half the pulses that meet a crown get through to the ground.
std::vector<Als2004Pulse> Als2004Pulses(const Terrain& terrain, const Forest& forest, const AlsBlock& block,
                                        double spacing, std::uint64_t seed);

// Writes the pulses into the tiles of `folder` (each file replaced), one record per pulse in the
// order given, echo A and echo B as the pulse has them, all other bytes zero. Returns the files written;
// throws SceneError when one cannot be written.
std::vector<std::filesystem::path> WriteAls2004Tiles(const std::vector<Als2004Pulse>& pulses,
                                                     const std::filesystem::path& folder);

// One pulse of a 2006 or 2007 tile as the tile holds it, with the tree whose crown each echo
// slot lies on or in (-1: the ground, or a slot without an echo).
struct AlsPulseTruth {
  laser::AlsPulseRecord record;
  std::array<std::int32_t, laser::kEchoSlots> trees{-1, -1, -1, -1};
};

// One tile of a 2006 or 2007 campaign: its name in the grid ("217_114"), its file and its
// pulses in file order.
struct AlsTileTruth {
  std::string name;
  std::filesystem::path file;
  std::vector<AlsPulseTruth> pulses;
};

// How a campaign scanned: one pulse aimed at a point of the ground in every square of `spacing`
// metres (placed at random within the square's inner four fifths), sent from `sensor_z` across
// the flight line (east or west) at a scan angle of 1 to 8 degrees, with intensities of crown
// and ground echoes drawn from the given ranges.
struct AlsScan {
  double spacing = 1.0;
  double sensor_z = 1500.0;
  std::int16_t crown_intensity_low = 0;
  std::int16_t crown_intensity_high = 0;
  std::int16_t ground_intensity_low = 0;
  std::int16_t ground_intensity_high = 0;
  std::uint64_t salt = 0;  // the campaign's own random numbers
};

// The pulses of the tiles of columns first_column .. last_column and rows first_row ..
// last_row of the 2006/2007 grid, each in the tile of its aim point. A pulse that meets no crown
// has one echo, on the ground. One that meets a crown has its first echo on the crown's surface
// and then, at random, nothing more, or the last echo further along (the ground, or a lower
// crown), with none, one or two intermediate echoes inside the first crown between. Echo m of
// n lies in slot 4 - m with its range (the distance from the sensor); the other slots are zero.
std::vector<AlsTileTruth> AlsPulses(const Terrain& terrain, const Forest& forest, int first_column,
                                    int last_column, int first_row, int last_row, const AlsScan& scan,
                                    std::uint64_t seed);

// Writes each tile into `folder` (each file replaced) and sets its `file`. Throws SceneError
// when one cannot be written.
void WriteAlsTiles(std::vector<AlsTileTruth>& tiles, const std::filesystem::path& folder);

}  // namespace quorv::scene
