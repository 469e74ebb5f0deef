// ReportRoute: where the trading callbacks hand the answers that concern strategy orders (order
// and trade reports, refused orders and cancels), so that they reach the engine's sequence without
// passing through the window's thread.
//
// The desk that owns the engine installs itself as the sink and removes itself before its
// sequence stops; a report handed to an empty route is refused (false), and the callbacks then
// post it to the window as a message, which the desk routes on its own thread.
//
// Thread safety: every member may be called from any thread; Remove waits for a hand-over under
// way, so once it returns the sink is never called again.
#pragma once

#include <mutex>

#include "gateway/api/broker_records.h"

namespace twap {

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // Each call takes a copy of the record; the sink routes it later on its own sequence.
  virtual void RouteOrderReport(const OrderRecord& order) = 0;
  virtual void RouteTradeReport(const TradeRecord& trade) = 0;
  virtual void RouteOrderRejected(const OrderEntryRecord& entry) = 0;
  virtual void RouteCancelRejected(const CancelRecord& cancel) = 0;
};

class ReportRoute {
 public:
  void Install(ReportSink* sink) {
    std::lock_guard<std::mutex> g(m_lock);
    m_sink = sink;
  }
  void Remove(ReportSink* sink) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_sink == sink) m_sink = nullptr;
  }
  bool OrderReport(const OrderRecord& order) const { return Hand([&](ReportSink& s) { s.RouteOrderReport(order); }); }
  bool TradeReport(const TradeRecord& trade) const { return Hand([&](ReportSink& s) { s.RouteTradeReport(trade); }); }
  bool OrderRejected(const OrderEntryRecord& entry) const {
    return Hand([&](ReportSink& s) { s.RouteOrderRejected(entry); });
  }
  bool CancelRejected(const CancelRecord& cancel) const {
    return Hand([&](ReportSink& s) { s.RouteCancelRejected(cancel); });
  }

 private:
  template <class F>
  bool Hand(F&& hand) const {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_sink == nullptr) return false;
    hand(*m_sink);
    return true;
  }
  mutable std::mutex m_lock;
  ReportSink* m_sink = nullptr;
};

}  // namespace twap
