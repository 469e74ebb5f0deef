// The desk's order rows: the row of every strategy order for the orders view, the quotation each
// strategy order was sent on (its first report's log line shows it), and the window's part of
// every order and trade report (the orders view's log lines, the rows' traded and cancelled
// volumes, the observers).
//
// Threads: the window's part of the reports runs on the desk's thread; the dispatch (on the
// engine's sequence) notes an order before it is sent and forgets one that could not be sent; the
// views read copies from any thread. The rows and the pending quotes each have their lock.
// It calls nothing of the desk: it reads the services and tells the views through the observer.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/desk_observer.h"
#include "engine/engine_services.h"
#include "engine/order_messages.h"

namespace twap {

class OrderRowBook {
 public:
  // `services` and `observer` must outlive the book (the desk owns all three).
  OrderRowBook(EngineServices& services, const DeskObserver& observer) : m_services(services), m_observer(observer) {}

  // ---- The dispatch, before and after a send (the engine's sequence)
  // The quotation a strategy order is sent on, for its first report's line.
  void NotePendingQuote(const std::string& key, const QuoteSnapshot& quote, bool credit);
  // In credit mode the row of a strategy order is made when it is sent (in stock mode from its
  // first report).
  void AddSentRow(const std::string& key, const StrategyOrderMsg& msg, const OrderEntryRecord& entry,
                  int32_t strategyId);
  // An order that could not be sent leaves no pending quote and no row.
  void Forget(const std::string& key);

  // ---- The window's part of the reports (the desk's thread)
  void OnOrderReportView(const OrderRecord& rec);
  void ShowTradeReport(const TradeRecord& trade);

  // ---- For the views (any thread)
  std::vector<std::pair<std::string, StrategyOrderRow>> Rows() const;
  // The same rows by order key, copied once.
  std::map<std::string, StrategyOrderRow> RowMap() const;
  bool FindRow(const std::string& orderKey, StrategyOrderRow* out) const;
  size_t PendingQuoteCount() const;

 private:
  void ShowCancelledOrder(const OrderRecord& rec);
  // The two lines of the order view: a strategy order's first report, and a placed order's.
  void LogStrategyOrderView(const OrderRecord& rec, const std::string& key, const QuoteSnapshot& quote, bool credit);
  void LogPlacedOrderView(const OrderRecord& rec, const std::string& key, bool credit);
  StrategyOrderRow MakeRow(const OrderRecord& rec) const;
  std::string SecurityName(char exchange, const std::string& code) const;

  EngineServices& m_services;
  const DeskObserver& m_observer;
  mutable std::mutex m_pendingQuoteLock;
  std::map<std::string, QuoteSnapshot> m_pendingQuotes;
  std::map<std::string, QuoteSnapshot> m_pendingQuotesCredit;
  mutable std::mutex m_rowsLock;
  std::map<std::string, StrategyOrderRow> m_orderRows;
};

}  // namespace twap
