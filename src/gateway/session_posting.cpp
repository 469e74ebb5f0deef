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

void AddTipDirect(std::string_view text) {
  Store* m = GetManager();
  if (!m) return;
  std::string tip = ShortStamp();
  tip.append(text);
  m->m_tipFeed.Add(std::move(tip));
}

void SessionLog(std::string_view text) { LogStamped(text); }

void ApplyManagerLanguage() {
  Store* m = GetManager();
  if (m) ApplyUiLanguage(m->m_language.load());
}

void AttachMainWindow(const WindowHandle& window) {
  Store* m = GetManager();
  if (!m) return;
  if (auto* s = dynamic_cast<StockTradeCallbacks*>(m->m_tradeSpi.get())) s->m_window.Attach(window);
  if (auto* s = dynamic_cast<CreditTradeCallbacks*>(m->m_mTradeSpi.get())) s->m_window.Attach(window);
  if (auto* s = dynamic_cast<MarketDataCallbacks*>(m->m_mdSpi.get())) s->m_window.Attach(window);
  if (auto* s = dynamic_cast<MarketDataCallbacks*>(m->m_mdSpi2.get())) s->m_window.Attach(window);
}

void DetachMainWindow() { AttachMainWindow(WindowHandle()); }

}  // namespace twap
