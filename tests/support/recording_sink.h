// What the simulated exchange reports, recorded for its tests: every callback in order (`events`),
// and by kind (`reports`, `last`, `trades`, `snapshots`), each of which a test may clear on its own
// to look at what comes after.
//
// Thread safety: the exchange calls it on the thread that runs the exchange (the test thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_exchange.h"

namespace twap::testing {

class RecordingSink : public sim::ExchangeSink {
 public:
  struct Event {
    char kind;  // 'O' order, 'T' trade, 'S' snapshot, 'D' down, 'U' up
    sim::SimOrder order;
    sim::SimTrade trade;
    sim::Book book;
    std::string marketKey;  // of the order or the snapshot; the front's number for 'D' and 'U'
    int64_t ticks = 0;      // of a snapshot
  };
  struct Shot {
    std::string key;
    sim::Book book;
    int64_t ticks;
  };

  void OnOrderReport(const sim::SimOrder& o) override {
    events.push_back({'O', o, {}, {}, o.marketKey, 0});
    reports += o.status;
    last = o;
  }
  void OnTradeReport(const sim::SimTrade& t) override {
    events.push_back({'T', {}, t, {}, "", 0});
    reports += 'T';
    trades.push_back(t);
  }
  void OnSnapshot(const sim::SecuritySpec& s, const sim::Book& b, int64_t ticks) override {
    events.push_back({'S', {}, {}, b, s.marketKey, ticks});
    snapshots.push_back({s.marketKey, b, ticks});
  }
  void OnFrontDown(sim::Front f, int) override { events.push_back({'D', {}, {}, {}, std::to_string(int(f)), 0}); }
  void OnFrontUp(sim::Front f) override { events.push_back({'U', {}, {}, {}, std::to_string(int(f)), 0}); }

  // The order statuses and a 'T' for each trade, in the order of `events`.
  std::string Statuses() const {
    std::string s;
    for (const Event& e : events) {
      if (e.kind == 'O') s += e.order.status;
      if (e.kind == 'T') s += 'T';
    }
    return s;
  }
  // The snapshots of `key`.
  std::vector<Shot> Shots(const std::string& key) const {
    std::vector<Shot> out;
    for (const Shot& s : snapshots) {
      if (s.key == key) out.push_back(s);
    }
    return out;
  }

  std::vector<Event> events;
  std::string reports;  // as Statuses(), since the last time a test cleared it
  sim::SimOrder last;   // the latest order report
  std::vector<sim::SimTrade> trades;
  std::vector<Shot> snapshots;
};

}  // namespace twap::testing
