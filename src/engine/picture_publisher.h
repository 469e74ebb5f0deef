// PicturePublisher: publishes the pictures of the strategies the engine's pieces changed, once the
// work due at the moment has run.
//
// A run's pass or a send of the dispatch notes its strategy; the first note of a moment sets one
// timer on the engine's sequence, due at that moment, which publishes every strategy noted until it
// runs. Timers already due run before it, so the orders due together at a slice's start are all
// decided before any picture is copied; on a stepped clock the pictures are out before the moment
// is idle. A strategy noted again before its picture went out is published once.
//
// Thread safety: Note and PublishNoted from any thread; the timer runs on the engine's sequence.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/event_sequence.h"

namespace twap {

class Strategy;

class PicturePublisher {
 public:
  explicit PicturePublisher(EventSequence& engine) : m_engine(engine) {}
  PicturePublisher(const PicturePublisher&) = delete;
  PicturePublisher& operator=(const PicturePublisher&) = delete;

  void Note(const std::shared_ptr<Strategy>& strategy);
  // Publishes every strategy noted so far at once (the desk's shutdown, when the sequence stops).
  void PublishNoted();

 private:
  EventSequence& m_engine;
  std::mutex m_lock;
  std::vector<std::shared_ptr<Strategy>> m_noted;  // m_lock
  bool m_timerSet = false;                         // m_lock
};

}  // namespace twap
