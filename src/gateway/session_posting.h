// How the broker sessions reach the main window and the tips: a PostTarget per callback object
// (empty until the main window attaches itself; posting then drops the message and frees its
// payload), tips as owned std::string payloads of UM_ADD_TIP, and the log lines of the sessions.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

#include "gateway/window_messages.h"
#include "platform/messages.h"

namespace twap {

class SessionState;
class TradingSettings;
class BrokerApis;
class Store;

// Posts the tip "%H:%M:%S" + text to the window (nothing when no window is attached).
void PostTip(const PostTarget& window, std::string_view text);
// Appends the tip "%H:%M:%S" + text to the store's TipFeed directly.
void AddTipDirect(SessionState& store, std::string_view text);
// A session log line: "%Y%m%d,%H:%M:%S" stamp, the text, " \r\n".
void SessionLog(std::string_view text);

// The display language of the store applied to the calling thread (login answers).
void ApplyStoreLanguage(const TradingSettings& store);

// Attaches (or, with an empty handle, detaches) the main window to every session callback object
// of the store (StockTradeCallbacks, CreditTradeCallbacks, MarketDataCallbacks). The value-added session never posts.
void AttachMainWindow(BrokerApis& store, const WindowHandle& window);
void DetachMainWindow(Store& store);

}  // namespace twap
