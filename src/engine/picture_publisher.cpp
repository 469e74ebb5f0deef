/*
 * Gathers changed strategies under a lock and publishes them together from one timer, using a
 * pending flag on each strategy to keep duplicates out.
 */
#include "engine/picture_publisher.h"

#include "platform/clock.h"
#include "strategy/strategy.h"

namespace twap {

void PicturePublisher::Note(const std::shared_ptr<Strategy>& strategy) {
  if (!strategy || strategy->m_picturePending.exchange(true)) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_noted.push_back(strategy);
  if (m_timerSet) return;
  m_timerSet = true;
  m_engine.At(NowTicks(), [this] { PublishNoted(); });
}

void PicturePublisher::PublishNoted() {
  std::vector<std::shared_ptr<Strategy>> noted;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    noted.swap(m_noted);
    m_timerSet = false;
  }
  for (const std::shared_ptr<Strategy>& s : noted) {
    // Cleared before publishing, so a change noted meanwhile queues the strategy again.
    s->m_picturePending = false;
    s->PublishPicture();
  }
}

}  // namespace twap
