// The desk's life (construction, shutdown) and the messages it takes on its thread.
#include "engine/desk.h"

#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "engine/decision_trace.h"
#include "engine/desk_text.h"
#include "engine/execution_figures.h"
#include "engine/pacing.h"
#include "gateway/position_monitor.h"
#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

using namespace desk_text;

Desk::Desk(EngineServices& services, Dispatcher* dispatcher, DeskSessions* sessions, Store* store, EngineDrive drive)
    : m_services(services), m_store(store), m_sessions(sessions), m_endpoint(this, dispatcher), m_drive(drive) {
  TWAP_BIND_SEQUENCE(m_engineSequence, m_engine.Token());
  if (m_drive == EngineDrive::kOwnThread) m_engine.Start();
  // The position monitors run on the engine's sequence too.
  if (m_store) m_store->m_monitorSequence.Install(&m_engine);
  // The trading callbacks hand strategy orders' reports straight to the engine's sequence.
  if (m_store) m_store->m_reportRoute.Install(this);
  m_requestHook = m_services.SetRequestSentHook([this](int64_t sentAt) { CountRequest(sentAt); });
}

Desk::~Desk() {
  // Does nothing when Shutdown has been called before, thanks to its m_shutDown guard.
  Shutdown();
  m_endpoint.Close();
}

void Desk::Shutdown() {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  if (m_shutDown) return;
  m_shutDown = true;
  m_queuesClosed = true;
  m_dispatchStopped = true;
  m_services.ClearRequestSentHook(m_requestHook);
  // The position monitors end before their sequence stops, and nothing reaches it afterwards.
  if (m_store) {
    StopAllPositionMonitors(*m_store);
    m_store->m_monitorSequence.Remove(&m_engine);
    m_store->m_reportRoute.Remove(this);
  }
  // From here nothing runs on the sequence any more, so its state is this thread's: what follows
  // runs as the sequence's last piece of work.
  m_engine.Stop();
  {
    ScopedRunningSequence asEngine(m_engine.Token());
    DispatchExit();
    // The exit is refused while a strategy runs, so what remains are the summaries of runs that
    // have just ended: they are written now rather than after their pause.
    for (const auto& s : m_strategies.All()) EndStoppedRun(*s, Env());
  }
  // The windows and the report read the strategies as they were left. The publisher's timer will
  // not run on the stopped sequence: it is emptied first, so that no strategy stays marked as
  // waiting for a publication.
  m_pictures.PublishNoted();
  PublishPictures(m_strategies.All());
}

void Desk::PublishPictures(const std::vector<std::shared_ptr<Strategy>>& changed) {
  for (const auto& s : changed) s->PublishPicture();
}

void Desk::HandleMessage(Message& msg) {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  if (HandleReportMessage(msg) || HandleSessionMessage(msg)) return;
  switch (msg.id) {
    case UM_STRATEGY_REFRESH:
      if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
      break;
    case UM_ADD_TIP:
      if (auto* p = msg.Payload<std::string>()) AddTip(std::move(*p));
      break;
    case UM_DESK_STARTUP_QUERIES_DONE:
      SetInitialTotalAssets();
      NoteEarlierExecutions();
      break;
    case UM_QUOTE_ARRIVED:
      WakeQuoteWatchers(msg.Ref<QuoteSnapshot>());
      if (m_observer.onForward) m_observer.onForward(msg);
      break;
    default:
      if (m_observer.onForward) m_observer.onForward(msg);
      break;
  }
}

bool Desk::AnyRunning() const {
  for (const auto& s : m_strategies.All()) {
    if (s->m_state.load() == kStateRunning) return true;
  }
  return false;
}

size_t Desk::ActiveWork() const {
  // The clamp keeps a negative run count from turning into a huge unsigned number. A live dispatch
  // counts as one more piece of work.
  return static_cast<size_t>(std::max(0, m_activeRuns.load())) + (m_dispatchAlive.load() ? 1 : 0);
}

}  // namespace twap
