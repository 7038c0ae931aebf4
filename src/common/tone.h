#pragma once

#include <cstdint>
#include <deque>
#include <span>

namespace quorv::common {

// Produces 16-bit mono samples of a sine tone on demand, so even a very long tone needs
// no memory. A short fade at both ends keeps tones from clicking. A frequency or a
// duration of 0 or less, or a frequency the sample rate cannot carry, is silent.
class ToneGenerator {
 public:
  ToneGenerator(int frequency_hz, int duration_ms, int sample_rate);
  // Fills as much of out as the tone has left; returns the number of samples written.
  std::size_t Read(std::span<std::int16_t> out);
  bool Finished() const { return next_ >= count_; }
  std::int64_t SampleCount() const { return count_; }

 private:
  double step_ = 0.0;
  std::int64_t count_ = 0;
  std::int64_t fade_ = 0;
  std::int64_t next_ = 0;
};

// Tones play one after another, never overlapping.
class ToneQueue {
 public:
  explicit ToneQueue(int sample_rate) : sample_rate_(sample_rate) {}
  void Add(int frequency_hz, int duration_ms);
  std::size_t Read(std::span<std::int16_t> out);
  bool Empty() const { return tones_.empty(); }

 private:
  int sample_rate_;
  std::deque<ToneGenerator> tones_;
};

}  // namespace quorv::common
