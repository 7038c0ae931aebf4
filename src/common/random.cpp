#include "common/random.h"

namespace quorv::common {

std::uint32_t RandomSource::Below(std::uint32_t n) {
  if (n == 0) return 0;
  // The numbers below 2^32 mod n would make the low results more likely: draw again instead.
  const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
  while (true) {
    const std::uint32_t value = Next();
    if (value >= threshold) return value % n;
  }
}

}  // namespace quorv::common
