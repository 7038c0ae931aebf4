#pragma once

// Ours and the peer taken in turn within each iteration, each timed by the calling thread's CPU
// clock, for cases whose separate benchmarks swing with the load on the machine: the least time
// of each and their ratio are reported (counters ours_least_ms, peer_least_ms, ratio_of_least),
// and load coming and going between two benchmarks cannot decide them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "thread_clock.h"

namespace quorv::bench {

template <typename Ours, typename Peer>
void TakeInTurn(benchmark::State& state, Ours ours, Peer peer) {
  double ours_least = HUGE_VAL, peer_least = HUGE_VAL;
  for (auto _ : state) {
    double start = ThreadSeconds();
    ours();
    ours_least = std::min(ours_least, ThreadSeconds() - start);
    start = ThreadSeconds();
    peer();
    peer_least = std::min(peer_least, ThreadSeconds() - start);
  }
  state.counters["ours_least_ms"] = ours_least * 1e3;
  state.counters["peer_least_ms"] = peer_least * 1e3;
  state.counters["ratio_of_least"] = ours_least / peer_least;
}

}  // namespace quorv::bench
