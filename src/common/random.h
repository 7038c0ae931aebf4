#pragma once

#include <cstdint>
#include <random>

namespace quorv::common {

// The program's pseudo-random numbers: one generator with a fixed seed, so every run draws the
// same sequence and a result that depends on random draws (the grid matching, the clustering)
// can be repeated. The Session owns the one instance and hands it to what draws from it; a test
// injects its own, seeded as it likes, in its place.
//
// The engine is the 32-bit Mersenne twister, whose sequence the C++ standard fixes; the draws
// below are computed here rather than by the library's distributions, whose results differ
// between standard libraries.
class RandomSource {
 public:
  using Engine = std::mt19937;
  // The fixed seed: the engine's own default seed (5489), whose sequence the standard pins
  // down (its 10000th number is 4123659995).
  static constexpr Engine::result_type kSeed = Engine::default_seed;

  RandomSource() : engine_(kSeed) {}
  explicit RandomSource(Engine::result_type seed) : engine_(seed) {}

  // Starts the sequence again from `seed`.
  void Reseed(Engine::result_type seed = kSeed) { engine_.seed(seed); }

  // The next number of the engine, 0 .. 2^32 - 1.
  std::uint32_t Next() { return static_cast<std::uint32_t>(engine_()); }
  // A number in [0, 1): the next number over 2^32.
  double Uniform() { return static_cast<double>(Next()) * 0x1p-32; }
  // A whole number in [0, n), every value equally likely; 0 when n is 0.
  std::uint32_t Below(std::uint32_t n);

 private:
  Engine engine_;
};

}  // namespace quorv::common
