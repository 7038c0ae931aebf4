/*
 * Checks tone synthesis by counting samples and zero crossings. Most tests add tones to a queue,
 * which plays them in the order added, and drain it through one helper in chunks of a chosen size.
 * The last test reads a single generator directly, since its tone is far too long to drain.
 */
#include "common/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorv::common {
namespace {

std::vector<std::int16_t> ReadAll(ToneQueue& queue, std::size_t chunk) {
  std::vector<std::int16_t> all;
  std::vector<std::int16_t> buffer(chunk);
  for (;;) {
    // A read of 0 samples is the only way out of the loop, so a queue that never ran dry would
    // hang the test.
    const std::size_t n = queue.Read(buffer);
    if (n == 0) break;
    // Only the first n samples are new. With 1600 samples and a chunk of 333, some read must come
    // back short, and the rest of the buffer is not part of it.
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return all;
}

// Zero crossings from negative to non-negative: one per period of a sine.
int RisingCrossings(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  int count = 0;
  // Starting at from + 1 keeps the pair inside the range, so a crossing at the join of two tones
  // is not counted for the second.
  for (std::size_t i = from + 1; i < to; ++i) count += s[i - 1] < 0 && s[i] >= 0;
  return count;
}

TEST(ToneTest, DurationAndFrequencyOfTheSamples) {
  ToneQueue queue(8000);
  queue.Add(1000, 200);
  const auto samples = ReadAll(queue, 333);
  ASSERT_EQ(samples.size(), 1600u);  // 200 ms at 8 kHz
  const int periods = RisingCrossings(samples, 0, samples.size());
  // The tone starts at 0 with no negative sample before it, so its first period gives no crossing;
  // the tolerance covers this.
  EXPECT_NEAR(periods, 200, 2);  // 1000 Hz for 0.2 s
  EXPECT_TRUE(queue.Empty());
}

TEST(ToneTest, SilentCasesGiveNoSamples) {
  struct Case {
    int frequency;
    int duration;
  };
  const Case cases[] = {{0, 200}, {-5, 200}, {1000, 0}, {1000, -1}, {5000, 100}};  // last: above Nyquist
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequency) + " Hz, " + std::to_string(c.duration) + " ms");
    ToneQueue queue(8000);
    queue.Add(c.frequency, c.duration);
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(ReadAll(queue, 64).empty());
  }
}

TEST(ToneTest, TonesPlayOneAfterAnotherWithoutOverlap) {
  ToneQueue queue(8000);
  queue.Add(1000, 100);
  queue.Add(0, 100);  // silent: skipped, adds no gap
  queue.Add(400, 250);
  const auto samples = ReadAll(queue, 97);
  // 800 is not a multiple of 97, so the join does not fall at the end of a full chunk.
  ASSERT_EQ(samples.size(), 800u + 2000u);
  EXPECT_NEAR(RisingCrossings(samples, 0, 800), 100, 2);
  // 400 Hz for 0.25 s also makes 100 periods.
  EXPECT_NEAR(RisingCrossings(samples, 800, samples.size()), 100, 2);
  // Faded ends: each tone starts and ends at silence, so the join does not click.
  EXPECT_EQ(samples.front(), 0);
  EXPECT_LE(std::abs(samples[799]), 200);
  EXPECT_LE(std::abs(samples[800]), 200);
}

TEST(ToneTest, VeryLongToneNeedsNoMemoryUpFront) {
  ToneGenerator tone(440, 2'000'000'000, 44100);  // about 23 days
  // The LL suffix makes the product 64-bit: 88,200,000,000 samples, too many for a 32-bit count.
  EXPECT_EQ(tone.SampleCount(), 2'000'000'000LL * 44100 / 1000);
  std::vector<std::int16_t> buffer(4096);
  EXPECT_EQ(tone.Read(buffer), buffer.size());
  EXPECT_FALSE(tone.Finished());
  // 4096 samples hold about 40 periods of 440 Hz, so a loud peak must appear; a buffer left at
  // zero would fail here.
  EXPECT_TRUE(std::any_of(buffer.begin(), buffer.end(), [](std::int16_t v) { return v > 10000; }));
}

}  // namespace
}  // namespace quorv::common
