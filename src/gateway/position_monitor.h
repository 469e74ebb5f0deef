// The position auto-sell monitor ("统一止盈"): one monitor per watched position reacts to every
// quotation of the security and sells the position in tranches by fixed rules relative to the day's
// open price, sells everything at the limit-down price, and stops by itself when a rule says so.
// Its orders carry the remark "DEDE", by which it recognises its own working orders.
//
// Sequence and threads:
// - A monitor owns no thread. It is a state machine on the sequence installed in the store's
//   m_monitorSequence (the engine's sequence: the desk installs it, so a stepped desk runs the
//   monitors in the same fixed order as the strategies). Its work is started by events - a
//   quotation of its code, a report or refusal of one of its own orders, the cancel command,
//   disable - and by timers: the re-subscription while it waits for the first quotation, and the
//   bounded waits of the limit-down sale.
// - Signal (the market data callback thread, on every snapshot of the code), OrderNews (the trade
//   callback threads) and RequestStop (the tab) post a wake-up to the sequence. One wake-up is
//   posted at a time: snapshots that arrive before it runs fold into it, and snapshots that arrive
//   during a pass give exactly one more pass. Quotations that arrive while the limit-down sale
//   waits are kept for the pass after the sale.
// - Each step runs under the monitor's own lock, so StopAllPositionMonitors (the positions tab
//   going away, exit) ends the monitors on the calling thread: it waits at most for a step under
//   way, never for the sequence, and works whether the sequence has its own thread, is stepped by
//   the caller or has already stopped.
// - A monitor reads the store, sends its sell orders itself and hands cancels to the positions
//   tab (UM_MONITOR_CANCEL with an owned MonitorCancel), tips (UM_ADD_TIP) and its end
//   (UM_MONITOR_ENDED with an owned MonitorEnded) to the tab's window.
//
// Ownership: a PositionMonitor (the monitor block) is shared-owned by the monitor map of the store
// and by its work waiting on the sequence; the tab removes it from the map when it handles the end.
// The store must outlive the sequence the monitors run on.
//
// Settings come from the store: m_dThreshold1..3 (YZ1..YZ3, percent) and m_nSkipFirstTrigger.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gateway/account_containers.h"
#include "gateway/api/broker_records.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/sequence_checker.h"

namespace twap {

class Store;

// Exit codes of a monitor (m_exitCode).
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

class PositionMonitor final : public PositionMonitorBlock, public std::enable_shared_from_this<PositionMonitor> {
 public:
  // `store` must outlive the monitor's work on the sequence.
  PositionMonitor(Store& store, char exchange, std::string code, bool credit, WindowHandle positionsTab);

  // A snapshot of the code arrived: a pass at the next wake-up. Any thread.
  void Signal() override;
  // A report or refusal of one of its orders: a limit-down sale that waits looks again. Any thread.
  void OrderNews() override;
  // The tab's cancel command: stop request and a wake-up. Any thread.
  void RequestStop();

  const char m_exchange;
  const std::string m_code;
  const bool m_credit;
  std::atomic<bool> m_stopRequest{false};
  std::atomic<bool> m_firstTriggerSeen{false};
  const WindowHandle m_window;  // the positions tab

  // Quotation passes run so far (wake-ups that reached the rules); views and tests read it.
  std::atomic<int> m_passes{0};
  // Filled when the monitor ends (0 while it runs).
  std::atomic<int> m_exitCode{0};

 private:
  friend std::shared_ptr<PositionMonitor> StartPositionMonitor(Store& store, char exchange, const std::string& code,
                                                               const WindowHandle& positionsTab);
  friend void StopAllPositionMonitors(Store& store);

  // Where the monitor stands. Only steps under m_lock read or change it.
  enum class Phase {
    kStarting,            // its start has not run yet
    kAwaitingFirstQuote,  // subscribed, no snapshot of the code yet
    kWatching,            // waiting for the next wake-up
    kAwaitingCancels,     // limit-down sale: its cancelled orders have not ended yet
    kAwaitingAnswer,      // limit-down sale: no word from the counter on the last sell yet
    kEnded,
  };
  // What a posted wake-up carries (bits).
  static constexpr int kWakeQuote = 1;  // a snapshot, or the cancel command
  static constexpr int kWakeOrders = 2;

  void PostWake(int what);
  // The steps, each under m_lock and started by the sequence (or by StopAllPositionMonitors).
  void OnWake(int what);
  void OnTimer(uint64_t generation);
  void Begin();
  // Once the monitors are disabled: runs what is left of every phase until the monitor has ended.
  void EndDisabled();

  // Start: the position, the shareholder account and the security, then the subscription.
  void RunStart();
  // Finds the shareholder account and the security, and takes the lot and the per-order cap from
  // it; false when the monitor ended there.
  bool LoadAccountAndSecurity();
  // Waiting for the first snapshot; `woken` when a wake-up brought it (it then belongs to the
  // first pass).
  void LookForFirstQuote(bool woken);
  void Resubscribe();
  // One wake-up of the watch: the stop and phase checks, then the limit-down, rise-band and drop
  // rules.
  void WatchPass();
  void OnQuotation();
  struct Thresholds {
    double yz1, yz2, yz3;
  };
  // Between the first two thresholds above the open: sells one sixtieth of the initial position.
  void SellInRiseBand(const QuoteSnapshot& q, const Thresholds& yz, int sellable);
  // Below the open: sells a tenth of the initial position per 0.1 % of drop not yet acted on, all
  // of it from 1.1 %.
  void SellOnDrop(const QuoteSnapshot& q, const Thresholds& yz, int sellable);

  // The limit-down sale: cancels its working orders, waits (bounded) for them to end, then sells
  // the sellable volume in capped orders, each after the counter's word on the one before.
  void StartLimitDownSale(double last);
  // Looks at what the sale waits for; `deadline` when its time is up.
  void CheckSaleWait(bool deadline);
  void SellNextAtLimitDown();
  // The sale is over: `sold` ends the watch, otherwise it goes on (tried again at the next
  // quotation).
  void EndSale(bool sold);
  // 1 when the counter took the sell with `orderRef`, -1 when it refused it, 0 while no word came.
  int AnswerFor(int orderRef) const;

  // Hands a cancel of every working monitor order of this position to the tab; returns their
  // outstanding volume.
  int CancelWorking();
  bool AnyWorking() const;
  // Sells `volume` in orders of at most the per-order cap; stops at the first failed send. Calls
  // `afterEach` after every order sent.
  template <class AfterEach>
  void Sell(int volume, double price, AfterEach&& afterEach);
  int SendSell(double price, int volume, int* orderRef = nullptr);

  // Logs the stop text (when there is one), posts the end and the tip, and records `code`.
  void End(const std::string& stopText, int code);
  std::string Text(const char* format) const;
  void Tip(const std::string& text) const;
  int SellableNow() const;
  PositionStore& Positions() const;
  OrderStore& Orders() const;
  // True while no stop request came and the monitors are enabled.
  bool Going() const;
  bool Enabled() const;

  void SetTimer(int64_t delayMs);
  void CancelTimer();

  Store& m_store;
  std::atomic<int> m_wakesQueued{0};  // what the posted wake-up will look at (kWake... bits)

  std::mutex m_lock;  // held by every step
  // The monitor sequence its start, wake-ups and timers run on (bound by the start).
  TWAP_SEQUENCE_CHECKER(m_sequence);
  Phase m_phase = Phase::kStarting;
  bool m_quoteDuringSale = false;  // a wake-up came while the sale waited: a pass follows it
  uint64_t m_timer = 0;            // the sequence's id of the pending timer, 0 when none
  uint64_t m_timerGeneration = 0;  // a timer runs only while its generation is current
  std::string m_marketKey;
  std::string m_shareholderId;
  int m_lot = 100, m_lot2 = 0, m_cap = 1000000;
  int m_unit = 100;  // the larger of the two trading units
  PositionRecord* m_position = nullptr;
  const QuoteSnapshot* m_live = nullptr;
  int m_initial = 0;      // the sellable volume when the watch began
  int m_dropCounter = 0;  // tenths of the position already sold for the drop
  // The limit-down sale under way.
  double m_salePrice = 0;
  int m_saleRemaining = 0;
  int m_saleOrderRef = 0;  // the sell waiting for the counter's word
  int m_saleVolume = 0;
};

// Starts watching a position: creates the block, inserts it in the monitor map and posts its start
// to the monitors' sequence. Returns the block, or null when the code is already watched or no
// sequence runs the monitors.
std::shared_ptr<PositionMonitor> StartPositionMonitor(Store& store, char exchange, const std::string& code,
                                                      const WindowHandle& positionsTab);
// The tab's cancel command for a watched MarketKey; false when none is watched.
bool CancelPositionMonitor(Store& store, const std::string& marketKey);
// Disables every monitor and ends each one on the calling thread (the positions tab going away,
// exit): none runs any more when it returns. Any thread.
void StopAllPositionMonitors(Store& store);

}  // namespace twap
