/*
 * Sorts an index array by the keys it points to, leaving the keys in place. One loop serves both
 * phases: while l is above 1 it builds a heap with the largest key at the root, then it moves the
 * root behind the shrinking heap again and again.
 */
#include "heightmodels/heapsort.h"

#include <algorithm>

namespace quorv::heightmodels {

void Heapsort(std::int32_t n, std::span<const float> keys, std::span<std::int32_t> index) {
  const std::size_t room = std::min(keys.size(), index.size());
  if (room == 0) return;
  const std::int64_t count = std::min<std::int64_t>(n, static_cast<std::int64_t>(room) - 1);
  if (count <= 0) return;
  const auto at = [&](std::int64_t k) -> std::int32_t& { return index[static_cast<std::size_t>(k)]; };
  const auto key = [&](std::int64_t k) { return keys[static_cast<std::size_t>(at(k))]; };
  for (std::int64_t j = 1; j <= count; ++j) at(j) = static_cast<std::int32_t>(j);
  if (count == 1) return;

  // l = nearest(n / 2 + 1), a half going to the even neighbour.
  std::int64_t l = count / 2 + 1;
  // For 5 elements, 3.5 goes to 4; for 3 elements, 2.5 goes to 2, which the integer division
  // already gave.
  if (count % 2 == 1 && l % 2 == 1) ++l;
  std::int64_t ir = count;
  for (;;) {
    std::int32_t indxt = 0;
    float q = 0.0F;
    if (l > 1) {
      --l;
      indxt = at(l);
      q = keys[static_cast<std::size_t>(indxt)];
    } else {
      // The last heap slot gives up its entry to make room for the root, and that entry is then
      // sunk from the top.
      indxt = at(ir);
      q = keys[static_cast<std::size_t>(indxt)];
      at(ir) = at(1);
      --ir;
      if (ir == 1) {
        at(1) = indxt;
        return;
      }
    }
    std::int64_t i = l;
    std::int64_t j = l + l;
    while (j <= ir) {
      if (j < ir && key(j) < key(j + 1)) ++j;
      if (q < key(j)) {
        at(i) = at(j);
        i = j;
        j = j + j;
      } else {
        // Neither child is larger, so this ends the loop with i as the entry's place.
        j = ir + 1;
      }
    }
    at(i) = indxt;
  }
}

}  // namespace quorv::heightmodels
