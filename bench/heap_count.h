#pragma once

// Heap accounting for a benchmark program: the replaced global operators new and delete count
// the bytes in use (heap_now) and their peak (heap_peak). Include it in the one file of a
// benchmark program, never in two files of the same program.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// Every allocation of the program goes through these, so malloc and free pair up; GCC cannot
// see that across the replaced operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::int64_t> heap_now{0};
std::atomic<std::int64_t> heap_peak{0};

void NoteAllocation(void* p) {
  if (p == nullptr) return;
  const auto now = heap_now += static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}
void NoteRelease(void* p) {
  if (p != nullptr) heap_now -= static_cast<std::int64_t>(malloc_usable_size(p));
}
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  NoteAllocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  NoteRelease(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  NoteRelease(p);
  std::free(p);
}
