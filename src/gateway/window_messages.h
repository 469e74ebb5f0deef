// Numbers of the private window messages exchanged between the worker threads, the broker callback
// threads, the desk and the windows (see platform/messages.h for how they travel).
//
// wParam kinds: a small integer; a pointer into the store (Message::storeRef, the record stays owned
// by the store); or an owned payload (Message::payload, freed by whoever holds the message last).
#pragma once

#include <cstdint>

#include "platform/messages.h"

namespace twap {

inline constexpr uint32_t UM_QUERY_FUNDS = WM_USER + 0x65;
inline constexpr uint32_t UM_TRANSFER_DONE = WM_USER + 0x67;
inline constexpr uint32_t UM_FRONT_CONNECTED = WM_USER + 0x68;     // wParam 1 trading, 2 md login, 3 resubscribe
inline constexpr uint32_t UM_SHAREHOLDERS_LOADED = WM_USER + 0x6a;
inline constexpr uint32_t UM_FUNDS_LOADED = WM_USER + 0x6b;        // wParam 0 or 1
inline constexpr uint32_t UM_SECURITY_INFO = WM_USER + 0x6f;
inline constexpr uint32_t UM_POSITIONS_UPDATED = WM_USER + 0x70;
inline constexpr uint32_t UM_FEES_LOADED = WM_USER + 0x71;         // wParam exchange digit
inline constexpr uint32_t UM_COMMISSIONS_LOADED = WM_USER + 0x72;
inline constexpr uint32_t UM_MAX_VOLUME = WM_USER + 0x73;
inline constexpr uint32_t UM_ORDER_ERROR = WM_USER + 0x7a;
inline constexpr uint32_t UM_ORDER_REPORT = WM_USER + 0x7b;        // storeRef: OrderRecord
inline constexpr uint32_t UM_ORDER_REPORT_VIEW = WM_USER + 0x7c;   // storeRef: OrderRecord
inline constexpr uint32_t UM_TRADE_REPORT = WM_USER + 0x7d;        // payload or storeRef: trade record
inline constexpr uint32_t UM_ORDER_REJECTED = WM_USER + 0x7e;      // payload: OrderEntryRecord copy
inline constexpr uint32_t UM_TRADE_REPORT_VIEW = WM_USER + 0x81;   // payload: trade record, routed already
inline constexpr uint32_t UM_QUOTE_ARRIVED = WM_USER + 0x7f;       // storeRef: QuoteSnapshot
inline constexpr uint32_t UM_STRATEGY_REFRESH = WM_USER + 0x80;
inline constexpr uint32_t UM_ADD_TIP = WM_USER + 0x83;             // payload: std::string tip text
inline constexpr uint32_t UM_ORDERS_LOADED = WM_USER + 0x85;       // wParam request number
inline constexpr uint32_t UM_QUOTE = WM_USER + 0x86;               // wParam exchange digit, lParam code
inline constexpr uint32_t UM_CODE_INCOMPLETE = WM_USER + 0x87;
inline constexpr uint32_t UM_FOCUS_BACK = WM_USER + 0x88;
inline constexpr uint32_t UM_PRICE_KEY = WM_USER + 0x89;
inline constexpr uint32_t UM_EDIT_CHANGED = WM_USER + 0x8a;
inline constexpr uint32_t UM_VOLUME_KEY = WM_USER + 0x8b;
inline constexpr uint32_t UM_CANCEL_VIEW_ORDER = WM_USER + 0x8c;
inline constexpr uint32_t UM_TICKET_ORDER = WM_USER + 0x8d;
inline constexpr uint32_t UM_DISCONNECTED = WM_USER + 0x8e;
inline constexpr uint32_t UM_FUNDS_UPDATED = WM_USER + 0x90;
inline constexpr uint32_t UM_TRANSFER_RESULT = WM_USER + 0x91;
inline constexpr uint32_t UM_CANCEL_TAKE_PROFIT = WM_USER + 0x92;
inline constexpr uint32_t UM_MONITOR_ENDED = WM_USER + 0x93;
inline constexpr uint32_t UM_MONITOR_CANCEL = WM_USER + 0x94;
// The broker refused a cancel (its error answer); the desk lets the strategy ask again later.
inline constexpr uint32_t UM_CANCEL_REJECTED = WM_USER + 0x1da;   // payload: CancelRecord copy

}  // namespace twap
