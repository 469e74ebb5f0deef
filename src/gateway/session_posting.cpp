#include "gateway/session_posting.h"

#include "gateway/store.h"
#include "gateway/market_data_callbacks.h"
#include "gateway/credit_trade_callbacks.h"
#include "gateway/stock_trade_callbacks.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/ui_language.h"

namespace twap {

void PostTip(const PostTarget& window, std::string_view text) {
  std::string tip = ShortStamp();
  tip.append(text);
  window.Post(Message::WithPayload(UM_ADD_TIP, std::move(tip)));
}

void AddTipDirect(SessionState& store, std::string_view text) {
  std::string tip = ShortStamp();
  tip.append(text);
  store.m_tipFeed.Add(std::move(tip));
}

void SessionLog(std::string_view text) { LogStamped(text); }

void ApplyStoreLanguage(const TradingSettings& store) {
  ApplyUiLanguage(store.m_language.load());
}

void AttachMainWindow(BrokerApis& store, const WindowHandle& window) {
  if (auto* s = dynamic_cast<StockTradeCallbacks*>(store.m_stockTradeCallbacks.get())) s->m_window.Attach(window);
  if (auto* s = dynamic_cast<CreditTradeCallbacks*>(store.m_creditTradeCallbacks.get())) s->m_window.Attach(window);
  if (auto* s = dynamic_cast<MarketDataCallbacks*>(store.m_marketDataCallbacks.get())) s->m_window.Attach(window);
  if (auto* s = dynamic_cast<MarketDataCallbacks*>(store.m_creditMarketDataCallbacks.get())) s->m_window.Attach(window);
}

void DetachMainWindow(Store& store) { AttachMainWindow(store, WindowHandle()); }

}  // namespace twap
