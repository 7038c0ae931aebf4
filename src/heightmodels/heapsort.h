#pragma once

#include <cstdint>
#include <span>

namespace quorv::heightmodels {

// Index heap sort of single-precision keys, counting from 1: keys[1 .. n] are read and not
// changed, index[1 .. n] is written with a permutation of 1 .. n such that
// keys[index[1]] <= keys[index[2]] <= ... <= keys[index[n]]; element 0 of either array and
// elements beyond n are not touched. The sort is not stable: keys that compare equal end in the
// order the heap's steps give them (equal keys (5, 5) give the index (2, 1)). n <= 1 gives the
// trivial order. Both arrays must hold at least n + 1 elements; when they do not, only the
// elements they hold are sorted (n is cut to the shorter array).
void Heapsort(std::int32_t n, std::span<const float> keys, std::span<std::int32_t> index);

}  // namespace quorv::heightmodels
