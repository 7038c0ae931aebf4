#pragma once

#include <QIODevice>
#include <QObject>
#include <memory>

#include "common/tone.h"

class QAudioSink;

namespace quorv::shell {

// Plays beeps through the default audio output, one after another. Returns at once, so a
// long tone never freezes the window. Silent where the machine has no audio output.
class Beeper : public QObject {
  Q_OBJECT
 public:
  explicit Beeper(QObject* parent = nullptr);
  ~Beeper() override;
  void Beep(int frequency_hz, int duration_ms);

 private:
  class ToneDevice;
  void EnsureSink();
  std::unique_ptr<ToneDevice> device_;
  QAudioSink* sink_ = nullptr;
  bool no_output_ = false;
};

}  // namespace quorv::shell
