#pragma once

#include <cstdint>
#include <span>

// Exact whole-number sums of a pair of byte windows: the sums a correlation needs, formed in
// integers so that their order does not matter and none of them rounds.
namespace quorv::numlib {

struct PairSums {
  std::uint64_t a = 0;   // sum of a
  std::uint64_t aa = 0;  // sum of a squared
  std::uint64_t b = 0;
  std::uint64_t bb = 0;
  std::uint64_t ab = 0;  // sum of the products a b
};

// The sums over the first min(a.size(), b.size()) pixels, with the widest vector unit the
// processor offers.
PairSums SumPair(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The same sums without processor-specific code (the path taken where no wider unit exists).
PairSums SumPairPortable(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace quorv::numlib
