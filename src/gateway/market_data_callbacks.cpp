/*
 * Keeps the connection and login flags of the market data session in the store and passes each
 * snapshot on. A login answer either publishes the logged-in flag or arms a single retry thread
 * that logs in again. A snapshot is copied, cleaned of bad prices and stored, and then the windows
 * get messages and the monitor of that code is signalled.
 */
#include "gateway/market_data_callbacks.h"

#include <cstdlib>

#include "gateway/store.h"
#include "gateway/session_posting.h"
#include "gateway/sessions.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/gbk.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

MarketDataCallbacks::~MarketDataCallbacks() { Shutdown(); }

void MarketDataCallbacks::Shutdown() {
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(m_retryLock);
    // Set under the same lock that ScheduleLoginRetry takes, so a refusal arriving later cannot
    // start a thread that nobody joins.
    m_stopping = true;
    t = std::move(m_retry);
  }
  m_stop.Set();
  if (t.joinable()) t.join();
}

void MarketDataCallbacks::ScheduleLoginRetry() {
  std::lock_guard<std::mutex> lock(m_retryLock);
  if (m_stopping) return;
  if (m_retry.joinable()) {
    // The previous retry has sent its login (this answer is to it): its thread is ending.
    m_retry.join();
  }
  // The delay counts from the refusal, not from when the thread gets going.
  const int64_t due = NowTicks() + kMdLoginRetryMs * kTicksPerMs;
  m_retry = std::thread([this, due] {
    for (int64_t now = NowTicks(); now < due; now = NowTicks()) {
      // Rounded up to whole milliseconds: a remainder of less than one still waits 1 ms, where 0
      // would make the loop spin until the deadline.
      if (m_stop.Wait((due - now + kTicksPerMs - 1) / kTicksPerMs)) return;  // shutting down
    }
    MarketDataLogin(m_store);
  });
}

void MarketDataCallbacks::OnFrontConnected() {
  m_store.m_marketDataConnected = 1;
  m_window.Post(UM_FRONT_CONNECTED, 2);
  PostTip(m_window, LoadText(kTextMarketConnected));
  SessionLog("[普通行情] 已连接");
}

void MarketDataCallbacks::OnFrontDisconnected(int reason) {
  m_pendingReason = reason;
  m_reconnectPending = true;
  m_store.m_marketDataConnected = 0;
  m_store.m_marketDataLoggedIn = 0;
  SessionLog("[普通行情] 已断开 nReason：" + std::to_string(reason));
  m_window.Post(UM_DISCONNECTED);
}

void MarketDataCallbacks::OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int, bool) {
  ApplyStoreLanguage(m_store);
  if (!info || info->m_errorId != 0 || !rec) {
    std::string err = info ? TextOf(info->m_errorMsg) : std::string();
    m_store.m_marketDataLoggedIn = 0;
    AddTipDirect(m_store, LoadText(kTextMarketLoginFailed) + err);
    SessionLog(",[普通行情] 登录失败" + err);
    ScheduleLoginRetry();
    return;
  }
  static const std::string kVipOk = Utf8ToGbk("VIP:正确");
  if (RawOf(info->m_errorMsg) != kVipOk) {
    m_store.m_marketDataLoggedIn = 0;
    AddTipDirect(m_store, LoadText(kTextMarketLoginWrongFront));
    SessionLog(",[普通行情] 登录失败,当前行情地址非股票行情地址，请检查！");
    return;
  }
  AddTipDirect(m_store, LoadText(kTextMarketLoggedIn));
  SessionLog(",[普通行情] 登录成功");
  // Published after the tip and the log line, which whoever waits for the login may read.
  m_store.m_marketDataLoggedIn = 1;
  // The exchange clears the flag as it reads it, so one disconnection yields one relogin message;
  // a first login, with no disconnection before it, posts none.
  if (m_reconnectPending.exchange(false)) {
    m_pendingReason = 0;
    m_window.Post(UM_FRONT_CONNECTED, 3);
  }
}

void MarketDataCallbacks::OnRspUserLogout(const LogoutRecord*, const RspInfo* info, int, bool) {
  if (info && info->m_errorId == 0) m_store.m_marketDataLoggedIn = 0;
}

void MarketDataCallbacks::OnDepthMarketData(const QuoteSnapshot* quote) {
  if (!quote) return;
  QuoteSnapshot copy = *quote;
  SanitiseQuotePrices(copy);
  std::string code(RawOf(copy.m_code));
  std::string marketKey = MarketKey(code, copy.m_exchange);
  if (copy.m_lastPrice > 0.0001) {
    PositionStore& positions = m_store.m_creditMode ? m_store.m_creditPositions : m_store.m_positions;
    if (positions.Find(marketKey)) {
      // The window gets numbers: exchange '1' becomes 1, and code "000001" becomes 1, its leading
      // zeros lost.
      m_window.Post(UM_QUOTE, copy.m_exchange - '0', std::strtol(code.c_str(), nullptr, 10));
      // Counts snapshots of held codes and asks for a funds update once per round: with 4
      // positions, at every fourth one.
      int count = m_snapshotCount.fetch_add(1) + 1;
      size_t held = positions.Size();
      if (held > 0 && count % static_cast<int>(held) == 0) {
        m_store.m_quotesChanged = 1;
        m_window.Post(UM_FUNDS_UPDATED);
      }
    }
  }
  // Stored before the signal, because the woken monitor reads the quotation from the store.
  QuoteSnapshot* stored = m_store.m_quotes.Upsert(copy);
  m_window.Post(Message::WithRef(UM_QUOTE_ARRIVED, stored));
  m_store.m_positionMonitors.Signal(marketKey);
}

}  // namespace twap
