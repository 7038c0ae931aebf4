/*
 * Computes faded sine tones sample by sample and plays queued ones back to back. A generator keeps
 * its parameters and the index of the next sample, so a tone can be read in pieces of any size.
 * The queue builds one generator per request, leaves out those with nothing to play, and drops the
 * front one once it is used up.
 */
#include "common/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorv::common {

ToneGenerator::ToneGenerator(int frequency_hz, int duration_ms, int sample_rate) {
  if (frequency_hz <= 0 || duration_ms <= 0 || sample_rate <= 0) return;
  if (static_cast<std::int64_t>(frequency_hz) * 2 >= sample_rate) return;
  count_ = static_cast<std::int64_t>(duration_ms) * sample_rate / 1000;
  fade_ = std::min<std::int64_t>(count_ / 2, sample_rate / 200);
  step_ = 2.0 * std::numbers::pi * frequency_hz / sample_rate;
}

std::size_t ToneGenerator::Read(std::span<std::int16_t> out) {
  std::size_t written = 0;
  while (written < out.size() && next_ < count_) {
    double gain = 0.4;
    // Distance to the nearer end of the tone, so the first and last samples of a faded tone have
    // gain 0. With fade_ at 0 the division below is never reached.
    const std::int64_t edge = std::min(next_, count_ - 1 - next_);
    if (edge < fade_) gain *= static_cast<double>(edge) / static_cast<double>(fade_);
    // The phase is taken modulo one period so precision holds over long tones.
    const double phase = std::fmod(step_ * static_cast<double>(next_), 2.0 * std::numbers::pi);
    out[written++] = static_cast<std::int16_t>(std::lround(32767.0 * gain * std::sin(phase)));
    ++next_;
  }
  return written;
}

void ToneQueue::Add(int frequency_hz, int duration_ms) {
  ToneGenerator tone(frequency_hz, duration_ms, sample_rate_);
  if (!tone.Finished()) tones_.push_back(tone);
}

std::size_t ToneQueue::Read(std::span<std::int16_t> out) {
  std::size_t written = 0;
  while (written < out.size() && !tones_.empty()) {
    written += tones_.front().Read(out.subspan(written));
    if (tones_.front().Finished()) tones_.pop_front();
  }
  return written;
}

}  // namespace quorv::common
