// The position auto-sell monitor ("统一止盈"): one thread per watched position reacts to every
// quotation of the security and sells the position in tranches by fixed rules relative to the day's
// open price, sells everything at the limit-down price, and stops by itself when a rule says so.
// Its orders carry the remark "DEDE", by which it recognises its own working orders.
//
// Ownership and threads:
// - A PositionMonitor (the monitor block) is shared-owned by the monitor map of the store and by
//   its thread; it is destroyed only after it has left the map and the thread has ended.
// - The market data session signals the block on every snapshot of the code (an auto-reset event,
//   so snapshots that arrive during a pass fold into one wake-up).
// - The thread reads the store, sends its sell orders itself and hands cancels to the positions
//   tab (UM_MONITOR_CANCEL with an owned MonitorCancel), tips (UM_ADD_TIP) and its end
//   (UM_MONITOR_ENDED with an owned MonitorEnded) to the tab's window.
// - StopAllPositionMonitors (the positions tab going away, exit) clears the store's
//   m_monitorsEnabled, wakes every monitor and joins their threads (kept in the store).
//
// Settings come from the store: m_dThreshold1..3 (YZ1..YZ3, percent) and m_nSkipFirstTrigger.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "gateway/account_containers.h"
#include "gateway/api/broker_records.h"
#include "platform/clock.h"
#include "platform/messages.h"

namespace twap {

class Store;

// Exit codes of the monitor thread.
inline constexpr int kMonitorNoPosition = 1105;
inline constexpr int kMonitorNoAccountOrSecurity = 1106;
inline constexpr int kMonitorFinished = 1145;

// Limits of the limit-down sale (real milliseconds): how long it waits for its cancelled orders to
// end, and for the counter's word on each sell it sends.
inline constexpr int64_t kMonitorCancelWaitMs = 5000;
inline constexpr int64_t kMonitorAnswerWaitMs = 5000;

// A cancel the positions tab sends for the monitor (order reference 0; the tab takes a cancel
// reference and sends it on the trader API of the account: SendMonitorCancel does both).
struct MonitorCancel {
  CancelRecord cancel{};
  std::string investor;
  std::string code;
};
// Sends the cancel on the trader API of the mode in use; the API's result.
int SendMonitorCancel(Store& store, MonitorCancel request);

// What the tab gets when a monitor ends: the code to unsubscribe and the map key to remove
// (FinishPositionMonitor does both).
struct MonitorEnded {
  char exchange = 0;
  std::string code;
  std::string marketKey;
  std::string stopText;  // empty when the monitors were disabled
};
void FinishPositionMonitor(Store& store, const MonitorEnded& ended);

class PositionMonitor final : public PositionMonitorBlock {
 public:
  PositionMonitor(char exchange, std::string code, bool credit, WindowHandle positionsTab);

  void Signal() override { m_event.Set(); }
  // The tab's cancel command: stop request and a wake-up.
  void RequestStop() {
    m_stopRequest = true;
    m_event.Set();
  }

  const char m_exchange;
  const std::string m_code;
  const bool m_credit;
  ClockEvent m_event;  // auto-reset
  std::atomic<bool> m_stopRequest{false};
  std::atomic<bool> m_firstTriggerSeen{false};
  const WindowHandle m_window;  // the positions tab

  // Passes begun (counted each time the thread goes to wait for a quotation); views and tests read it.
  std::atomic<int> m_waits{0};
  // Filled when the thread ends (0 while it runs).
  std::atomic<int> m_exitCode{0};
};

// Starts watching a position: creates the block, inserts it in the monitor map and starts its
// thread. Returns the block, or null when the code is already watched.
std::shared_ptr<PositionMonitor> StartPositionMonitor(Store& store, char exchange, const std::string& code,
                                                      const WindowHandle& positionsTab);
// The tab's cancel command for a watched MarketKey; false when none is watched.
bool CancelPositionMonitor(Store& store, const std::string& marketKey);
// Disables every monitor, wakes them and joins their threads (the positions tab going away, exit).
void StopAllPositionMonitors(Store& store);

// The thread function (exposed for the thread registry; runs until a stop rule or disable).
int Thread_PositionSell(Store& store, std::shared_ptr<PositionMonitor> block);

}  // namespace twap
