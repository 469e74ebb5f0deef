// Test doubles for the engine: an in-memory EngineServices that records the orders and cancels
// sent, a recording message-box service, and a fixture owning the manual clock, the message loop
// and a desk.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/desk.h"
#include "engine/engine_services.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "strategy/strategy.h"

namespace twap::testing {

// The engine threads call in while the test thread reads, so the containers are touched only under
// `mu`; the result settings below are plain fields read without it.
class FakeServices final : public EngineServices {
 public:
  struct Sent {
    int64_t at;
    OrderEntryRecord entry;
  };
  struct Cancelled {
    int64_t at;
    CancelRecord cancel;
  };

  bool credit = false;
  bool rightHQ = false;
  // A nonzero value makes InsertOrder fail: the attempt still shows in `sent`, but no order record
  // is created.
  int insertResult = 0;
  int cancelResult = 0;

  bool CreditMode() const override { return credit; }
  bool IsRightHQ() const override { return rightHQ; }
  bool ProductionCheck() const override { return false; }
  // The lock covers only the lookup. The pointer stays usable afterwards because each quote lives
  // in its own allocation and SetQuote updates it in place, but its fields may change meanwhile,
  // which is why CopyQuote copies under the lock.
  const QuoteSnapshot* FindQuote(const std::string& key) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = quotes.find(key);
    return it == quotes.end() ? nullptr : it->second.get();
  }
  // `live` must be a non-null result of FindQuote, since it is dereferenced unchecked.
  QuoteSnapshot CopyQuote(const QuoteSnapshot* live) override {
    std::lock_guard<std::mutex> l(mu);
    return *live;
  }
  void SubscribeQuote(const std::string&) override {}
  bool FindSecurity(const std::string& key, bool, SecurityRecord* out) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = securities.find(key);
    if (it == securities.end()) return false;
    *out = it->second;
    return true;
  }
  std::vector<PriceStepRow> PriceSteps(const std::string&) override { return {}; }
  bool FindOrder(const std::string& key, OrderRecord* out) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = orders.find(key);
    if (it == orders.end()) return false;
    *out = it->second;
    return true;
  }
  // Builds the entry without recording anything; it counts as sent only once InsertOrder gets it.
  // The counter is atomic, so no lock is taken, and the first reference is 1.
  bool MakeOrderEntry(char exchange, const std::string& code, char side, double price, int32_t volume,
                      OrderEntryRecord* out) override {
    OrderEntryRecord e{};
    e.m_exchange = exchange;
    SetRaw(e.m_code, code);
    e.m_side = side;
    e.m_price = price;
    e.m_volume = volume;
    e.m_orderRef = ++orderRef;
    *out = e;
    return true;
  }
  // Records the attempt first, whatever the result, then on success files an accepted order. For
  // reference 7 that gives request id 1007, system id "S7" and key "1_2_7".
  int InsertOrder(OrderEntryRecord& entry) override {
    std::lock_guard<std::mutex> l(mu);
    sent.push_back({NowTicks(), entry});
    if (insertResult == 0) {
      OrderRecord o{};
      o.m_exchange = entry.m_exchange;
      std::memcpy(o.m_code, entry.m_code, sizeof o.m_code);
      o.m_side = entry.m_side;
      o.m_price = entry.m_price;
      o.m_volume = entry.m_volume;
      std::memcpy(o.m_remark, entry.m_remark, sizeof o.m_remark);
      o.m_userInt = entry.m_userInt;
      o.m_requestId = 1000 + entry.m_orderRef;
      // Front 1 and session 2 must agree with FrontId(), SessionId() and the prefix in MakeKey, or
      // lookups by key would miss the order.
      o.m_frontId = 1;
      o.m_sessionId = 2;
      o.m_orderRef = entry.m_orderRef;
      SetRaw(o.m_orderSysId, "S" + std::to_string(entry.m_orderRef));
      o.m_orderStatus = kStatusAccepted;
      orders[MakeKey(entry.m_orderRef)] = o;
    }
    return insertResult;
  }
  // Only records the request: the order in `orders` keeps its status even when the result is 0, so
  // a test wanting a cancelled order has to change that record itself.
  int SendCancel(CancelRecord& c) override {
    std::lock_guard<std::mutex> l(mu);
    cancels.push_back({NowTicks(), c});
    return cancelResult;
  }
  int32_t FrontId() const override { return 1; }
  int32_t SessionId() const override { return 2; }
  void SetPlacedOrderKey(const std::string& k, int v) override {
    std::lock_guard<std::mutex> l(mu);
    placed[k] = v;
  }
  bool PlacedOrderValue(const std::string& k, int* v) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = placed.find(k);
    if (it == placed.end()) return false;
    *v = it->second;
    return true;
  }
  // Adjusts a known key only: after a set to 5, adding -2 leaves 3, while an unknown key is
  // ignored and not created.
  void AddPlacedOrderValue(const std::string& k, int d) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = placed.find(k);
    if (it != placed.end()) it->second += d;
  }
  void SetStrategySysId(const std::string& sys, const std::string& key, int32_t id) override {
    std::lock_guard<std::mutex> l(mu);
    sysIds[sys] = {key, id};
  }
  bool FindStrategySysId(const std::string& sys, std::string* key, int32_t* id) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = sysIds.find(sys);
    if (it == sysIds.end()) return false;
    *key = it->second.first;
    *id = it->second.second;
    return true;
  }

  static std::string MakeKey(int ref) { return "1_2_" + std::to_string(ref); }

  // Sets the quote of a CodeKey (created on first use; the address stays).
  void SetQuote(const std::string& key, double last, double bid1, double ask1, double lower = 0, double upper = 0) {
    std::lock_guard<std::mutex> l(mu);
    auto& q = quotes[key];
    if (!q) q = std::make_unique<QuoteSnapshot>();
    // The code is the part of the key before the first underscore, or the whole key if it has
    // none.
    SetRaw(q->m_code, key.substr(0, key.find('_')));
    q->m_lastPrice = last;
    for (int i = 1; i <= 5; ++i) {
      // Builds five levels one cent apart: bid1 10.00 gives 10.00 down to 9.96, ask1 10.01 gives
      // 10.01 up to 10.05. A best price of zero or less sets that side's five prices to 0, with
      // 1000 still passed for each level.
      SetBid(*q, i, bid1 > 0 ? bid1 - 0.01 * (i - 1) : 0, 1000);
      SetAsk(*q, i, ask1 > 0 ? ask1 + 0.01 * (i - 1) : 0, 1000);
    }
    q->m_lowerLimitPrice = lower;
    q->m_upperLimitPrice = upper;
  }
  // Returns a copy, so a test can walk it while engine threads keep sending.
  std::vector<Sent> SentOrders() {
    std::lock_guard<std::mutex> l(mu);
    return sent;
  }
  std::vector<Cancelled> SentCancels() {
    std::lock_guard<std::mutex> l(mu);
    return cancels;
  }
  // Asking for a reference that was never inserted adds an empty record under its key, and
  // FindOrder then finds it.
  OrderRecord Order(int ref) {
    std::lock_guard<std::mutex> l(mu);
    return orders[MakeKey(ref)];
  }

  // Not recursive: a method holding it must not call another one that locks.
  std::mutex mu;
  std::map<std::string, std::unique_ptr<QuoteSnapshot>> quotes;
  std::map<std::string, SecurityRecord> securities;
  std::map<std::string, OrderRecord> orders;
  std::vector<Sent> sent;
  std::vector<Cancelled> cancels;
  std::map<std::string, int> placed;
  std::map<std::string, std::pair<std::string, int32_t>> sysIds;
  std::atomic<int> orderRef{0};
};

class RecordingBoxes final : public MessageBoxService {
 public:
  // Answers OK at once, so no test blocks on a dialog; both kinds of box land in one list in call
  // order.
  int Show(const MessageBoxRequest& r) override {
    std::lock_guard<std::mutex> l(mu);
    texts.push_back(r.text);
    return IDOK;
  }
  void ShowAutoClose(const std::string& text, int) override {
    std::lock_guard<std::mutex> l(mu);
    texts.push_back(text);
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> l(mu);
    return texts;
  }
  std::mutex mu;
  std::vector<std::string> texts;
};

// Lines queued in the event log that contain `part`.
inline std::vector<std::string> LogLinesWith(const std::string& part) {
  // Reads without removing, so repeated calls count the same lines again; SetUp clears the queue
  // so that counts start fresh for each test.
  std::lock_guard<std::mutex> l(g_logLock);
  std::vector<std::string> out;
  for (const auto& line : g_logLines) {
    if (line.find(part) != std::string::npos) out.push_back(line);
  }
  return out;
}

// All times fall on one fixed local day, so results don't depend on the date of the test run.
inline int64_t On(int h, int m, int s) { return FromLocal(2026, 12, 14, h, m, s); }

inline TimeSlice MakeSlice(int h1, int m1, int h2, int m2, int64_t total, int32_t per, const char* priceType = "买一价",
                           int cancelType = 0, int cancelSeconds = 30, char dir = '0') {
  TimeSlice s;
  s.start = On(h1, m1, 0);
  s.end = On(h2, m2, 0);
  s.totalVolume = total;
  s.orderVolume = per;
  s.priceTypeName = priceType;
  s.cancelSeconds = cancelSeconds;
  s.orderPrice = -1;
  s.limitPrice = -1;
  s.cancelType = cancelType;
  s.direction = dir;
  return s;
}

// Owns the manual clock (installed), the message loop, the fake broker and a desk.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<ManualClock>(On(9, 0, 0));
    // The clock goes in before the desk is made, so the desk starts at 9:00:00 of manual time.
    InstallClock(clock);
    InstallMessageBoxService(boxes);
    ClearLogQueue();
    desk = std::make_unique<Desk>(services, &loop);
  }
  void TearDown() override {
    desk->EmergencyStop();
    // Let the threads leave their sleeps (the summary waits 1.5 s) and end.
    for (int i = 0; i < 600 && desk->RunningThreads() > 0; ++i) {
      // 600 steps of 500 ms allow up to 300 s of manual time; a 1.5 s sleep is over after three
      // steps.
      clock->AdvanceMs(500);
      loop.ProcessPending();
      if (desk->RunningThreads() > 0) clock->WaitForSleepers(static_cast<int>(desk->RunningThreads()), 200);
    }
    // An EXPECT rather than an ASSERT, so that a failure here still lets the shutdown and the
    // restoring of the global services below run.
    EXPECT_EQ(desk->RunningThreads(), 0u) << "engine threads still running at the end of the test";
    desk->Shutdown();
    desk.reset();
    InstallClock(std::make_shared<SystemClock>());
    InstallMessageBoxService(std::make_shared<ConsoleMessageBoxService>());
  }

  std::shared_ptr<CStrategy> AddStrategy(const std::string& code, int32_t id, std::vector<TimeSlice> slices) {
    auto s = std::make_shared<CStrategy>(code, id, desk->Handle());
    // Must be read before `slices` is moved from below; without slices the direction is '0'.
    char dir = slices.empty() ? '0' : slices[0].direction;
    s->m_direction = dir;
    s->SetSlices(std::move(slices));
    desk->Strategies().Append(s);
    return s;
  }

  // Advances the clock in steps of `stepMs` up to `until`, letting the engine threads run a pass
  // after each step and delivering the desk's messages.
  void RunUntil(int64_t until, int stepMs = 100, int threads = 3) {
    // Time moves in whole steps and can overshoot: a target 250 ms away with 100 ms steps ends at
    // 300 ms. Waiting for `threads` sleepers before delivering messages lets what the threads
    // posted in this pass arrive in the same step.
    while (NowTicks() < until) {
      clock->AdvanceMs(stepMs);
      clock->WaitForSleepers(threads, 2000);
      loop.ProcessPending();
    }
  }

  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<RecordingBoxes> boxes = std::make_shared<RecordingBoxes>();
  FakeServices services;
  MessageLoop loop;
  // Declared last, so it is destroyed before the loop and services it was built with.
  std::unique_ptr<Desk> desk;
};

}  // namespace twap::testing
