// MarketDataCallbacks: the callback object of the level-1 market data API. It opens the market data session
// (login accepted only with the text "VIP:正确", the mark of a stock quotation server), keeps the
// subscriptions across reconnections and turns every snapshot into the stored QuoteSnapshot that
// the windows, the strategies and the position monitors read.
//
// Lifetime: owned by the store; the market data API's callback thread is the only caller of the
// On... functions. A refused login is sent again after 3 s of clock time from a retry thread of
// this object; Shutdown (also run by the destructor) stops and joins it and must run before the
// store goes away. m_window is empty until the main window attaches itself.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "gateway/api/market_data_api.h"
#include "platform/clock.h"
#include "platform/messages.h"

namespace twap {

class Store;

class MarketDataCallbacks final : public MarketDataEvents {
 public:
  explicit MarketDataCallbacks(Store& store) : m_store(store) {}
  ~MarketDataCallbacks() override;

  PostTarget m_window;  // the main window

  void OnFrontConnected() override;
  void OnFrontDisconnected(int reason) override;
  void OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspUserLogout(const LogoutRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnDepthMarketData(const QuoteSnapshot* quote) override;

  // Stops the login retry (if one waits) and joins its thread.
  void Shutdown();

  // The disconnect reason waiting for the next login (0 when none).
  int PendingReason() const { return m_pendingReason.load(); }
  int SnapshotCount() const { return m_snapshotCount.load(); }

 private:
  void ScheduleLoginRetry();

  Store& m_store;

  std::atomic<int> m_pendingReason{0};
  std::atomic<bool> m_reconnectPending{false};
  std::atomic<int> m_snapshotCount{0};
  std::mutex m_retryLock;
  std::thread m_retry;
  bool m_stopping = false;
  ClockEvent m_stop{true};
};

// Delay before a refused market data login is sent again.
inline constexpr int64_t kMdLoginRetryMs = 3000;

}  // namespace twap
