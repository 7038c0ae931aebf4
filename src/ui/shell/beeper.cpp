/*
 * Turns queued tones into 16-bit mono samples that an audio sink pulls from a ToneDevice at its
 * own pace. Beep queues the tone first, then creates the sink on first need and starts it unless
 * it is already playing.
 */
#include "ui/shell/beeper.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

namespace quorv::shell {
namespace {
constexpr int kSampleRate = 44100;
}

// Pull-mode source for the audio sink: hands out queued tone samples until none remain.
class Beeper::ToneDevice : public QIODevice {
 public:
  ToneDevice() : queue_(kSampleRate) { open(QIODevice::ReadOnly); }
  void Add(int frequency_hz, int duration_ms) { queue_.Add(frequency_hz, duration_ms); }
  bool Empty() const { return queue_.Empty(); }

 protected:
  qint64 readData(char* data, qint64 max_size) override {
    // A sample takes two bytes: room for 4097 bytes asks for 2048 samples, a negative size for
    // none.
    const auto samples = static_cast<std::size_t>(std::max<qint64>(max_size, 0) / 2);
    auto* out = reinterpret_cast<std::int16_t*>(data);
    return static_cast<qint64>(queue_.Read(std::span<std::int16_t>(out, samples)) * 2);
  }
  qint64 writeData(const char*, qint64) override { return -1; }
  // 4096 only signals that samples remain; it is not the length of the queue.
  qint64 bytesAvailable() const override { return (queue_.Empty() ? 0 : 4096) + QIODevice::bytesAvailable(); }

 private:
  common::ToneQueue queue_;
};

Beeper::Beeper(QObject* parent) : QObject(parent), device_(std::make_unique<ToneDevice>()) {}

Beeper::~Beeper() {
  // The sink is a child object, deleted only after device_ is gone, so it must stop reading first.
  if (sink_) sink_->stop();
}

void Beeper::EnsureSink() {
  // A failed attempt is remembered, so later beeps do not query the output again.
  if (sink_ || no_output_) return;
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) {
    no_output_ = true;
    return;
  }
  QAudioFormat format;
  format.setSampleRate(kSampleRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!output.isFormatSupported(format)) {
    no_output_ = true;
    return;
  }
  sink_ = new QAudioSink(output, format, this);
}

void Beeper::Beep(int frequency_hz, int duration_ms) {
  device_->Add(frequency_hz, duration_ms);
  if (device_->Empty()) return;
  EnsureSink();
  if (!sink_) {
    // No audio output: drop the tone so the queue does not grow without end.
    device_ = std::make_unique<ToneDevice>();
    return;
  }
  // An active sink is left alone: it goes on pulling from the same device, where the new tone is
  // already queued.
  if (sink_->state() != QAudio::ActiveState) sink_->start(device_.get());
}

}  // namespace quorv::shell
