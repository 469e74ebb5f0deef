// A scenario day kept in its journal: a broker opened again on the same day (as a restarted
// process would) finds the books the first one left (orders, trades, funds, positions, session
// numbers and order references, logins), its resting orders go on matching, a kill that tore the
// journal's last line loses at most that line, and a journal that cannot give the same day back
// refuses with a message instead of opening a different day.
#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <thread>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/broker_factory.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "sim/day_journal.h"
#include "sim/sim_apis.h"
#include "support/sim_fixture.h"
#include "support/waits.h"

namespace twap {
namespace {

namespace fs = std::filesystem;
using sim::JournalRecord;
using sim::OrderRequest;
using sim::SimBroker;
using sim::SimExchange;
using testing::SimFixture;

// The fixture's small scenario with its day kept; SH600000 drops to its lower limit at 10:30,
// where a resting buy at 9.90 fills.
std::string KeptScenario(const std::string& journal = "on") {
  std::string s = SimFixture::SmallScenario();
  s.replace(s.find("[clock]\n"), 8, "[clock]\njournal = " + journal + "\n");
  return s + "[faults]\nl = 10:30:00 limit_down SH600000 60\n";
}

OrderRequest Buy(int ref, double price, int volume, const std::string& remark = "") {
  OrderRequest r;
  r.accountId = "100001";
  r.frontId = 1;
  r.sessionId = 1;
  r.orderRef = ref;
  r.exchange = '1';
  r.code = "600000";
  r.investor = "100001";
  r.shareholder = "A000000001";
  r.side = '0';
  r.price = price;
  r.volume = volume;
  r.remark = remark;
  return r;
}

class KeptDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = (fs::temp_directory_path() / ("twap_kept_day_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    m_path = m_folder + "/scenario.ini";
    WriteScenario(KeptScenario());
    m_clock = std::make_shared<ManualClock>(SimFixture::At(10, 0, 0));
    InstallClock(m_clock);
  }
  void TearDown() override {
    m_broker.reset();
    fs::remove_all(m_folder);
  }
  void WriteScenario(const std::string& text) { std::ofstream(m_path, std::ios::trunc) << text; }
  std::string JournalPath() const { return sim::DayJournalPath(m_path); }
  std::string JournalBytes() const {
    std::string b;
    ReadWholeFile(JournalPath(), &b);
    return b;
  }

  // Opens the scenario as a process starting now would; false with the message on refusal.
  bool Open() {
    m_broker.reset();
    m_broker = SimBroker::Open(m_path, m_journal, &m_error);
    return m_broker != nullptr;
  }
  void Advance(int seconds) {
    m_clock->AdvanceMs(seconds * 1000LL);
    m_broker->Sync();
  }
  template <class F>
  auto Do(F&& fn) {
    return m_broker->Locked(std::forward<F>(fn));
  }
  sim::Status Place(const OrderRequest& r) {
    return Do([&](SimExchange& ex) { return ex.PlaceOrder(r, NowTicks()); });
  }
  // Session numbers as a trader login hands them out.
  int Login() {
    return Do([&](SimExchange&) {
      int session = m_broker->NextSessionIdLocked();
      m_broker->RecordLoginLocked("100001", {"20260302", NowText("%H:%M:%S"), "10.0.0.9", "00-11-22-33-44-55"});
      return session;
    });
  }
  // Everything of account 100001 a client can see, one line each.
  std::vector<std::string> Books() {
    return Do([&](SimExchange& ex) {
      std::vector<std::string> lines;
      for (const sim::SimOrder* o : ex.Orders("100001")) {
        JournalRecord r;
        r.kind = JournalRecord::Kind::kOrderReport;
        r.report = *o;
        lines.push_back(sim::EncodeJournalRecord(r));
      }
      for (const sim::SimTrade& t : ex.Trades("100001")) {
        JournalRecord r;
        r.kind = JournalRecord::Kind::kTradeReport;
        r.trade = t;
        lines.push_back(sim::EncodeJournalRecord(r));
      }
      const sim::SimAccount& a = *ex.Account("100001");
      char buf[256];
      std::snprintf(buf, sizeof buf, "funds %.2f frozen %.2f fees %.2f bank %.2f in %.2f ref %d", a.available,
                    a.frozen, a.fees, a.bank, a.deposited, a.maxOrderRef);
      lines.push_back(buf);
      for (const auto& [key, p] : a.positions) {
        std::snprintf(buf, sizeof buf, "%s %lld %lld %lld %lld %.4f", key.c_str(), static_cast<long long>(p.balance),
                      static_cast<long long>(p.sellable), static_cast<long long>(p.boughtToday),
                      static_cast<long long>(p.frozen), p.cost);
        lines.push_back(buf);
      }
      return lines;
    });
  }
  // A morning: a login, a buy that fills at once, a buy that rests at 9.90, a sell, a transfer, an
  // order the counter refuses, a cancel.
  void Morning() {
    ASSERT_EQ(Login(), 1);
    ASSERT_TRUE(Place(Buy(1, 10.01, 1500, "TWAP:1:0")).ok());
    Advance(4);
    ASSERT_TRUE(Place(Buy(2, 9.90, 300, "TWAP:1:1")).ok());
    OrderRequest sell = Buy(3, 9.95, 2000);
    sell.side = '1';
    ASSERT_TRUE(Place(sell).ok());
    EXPECT_FALSE(Place(Buy(4, 10.00, 50)).ok()) << "not a whole lot";
    Do([](SimExchange& ex) { return ex.Transfer("100001", '7', 1000).code; });
    ASSERT_TRUE(Place(Buy(5, 9.80, 100)).ok());
    Advance(7);
    Do([](SimExchange& ex) { return ex.CancelOrder({"100001", 1, 1, 5, ""}, NowTicks()).code; });
    Advance(3);
  }

  std::string m_folder, m_path, m_error;
  std::shared_ptr<ManualClock> m_clock;
  std::shared_ptr<SimBroker> m_broker;
  sim::DayJournalOptions m_journal;  // the command line's --journal and --fresh-day
};

TEST_F(KeptDayTest, TheDayOpenedAgainHasTheSameBooksAndGoesOn) {
  ASSERT_TRUE(Open()) << m_error;
  Morning();
  const std::vector<std::string> before = Books();
  ASSERT_GE(before.size(), 8u);

  Advance(60);  // the process is gone for a minute; the next one opens the same day
  ASSERT_TRUE(Open()) << m_error;
  EXPECT_EQ(Books(), before);
  EXPECT_EQ(Login(), 2) << "session numbers go on, so order keys of the two processes never meet";
  // The value-added service still knows the first process's login.
  EXPECT_EQ(Do([&](SimExchange&) { return m_broker->LoginHistoryLocked("100001").size(); }), 2u + 2u);

  // The buy resting at 9.90 since the first process fills when the price falls at 10:30.
  m_clock->AdvanceTo(SimFixture::At(10, 30, 3));
  m_broker->Sync();
  std::vector<sim::SimTrade> trades = Do([](SimExchange& ex) { return ex.Trades("100001"); });
  ASSERT_FALSE(trades.empty());
  EXPECT_EQ(trades.back().orderRef, 2);
  EXPECT_EQ(trades.back().remark, "TWAP:1:1") << "the remark survives for the strategies that own the order";

  // A third opening finds what the second one added.
  const std::vector<std::string> after = Books();
  ASSERT_TRUE(Open()) << m_error;
  EXPECT_EQ(Books(), after);
}

TEST_F(KeptDayTest, TheClockOfARestartedProcessResumesWhereTheJournalReached) {
  ASSERT_TRUE(Open()) << m_error;
  Morning();
  m_clock->AdvanceTo(SimFixture::At(10, 20, 0));
  m_broker->Sync();  // the day is marked as reached 10:20 (no request since 10:00:14)
  m_broker.reset();

  // Started at 10:00 (the scenario's start) on the same day, the clock goes on from 10:20.
  m_clock = std::make_shared<ManualClock>(SimFixture::At(9, 0, 0));
  InstallClock(m_clock);
  std::string error;
  ASSERT_TRUE(InstallScenarioClock("sim://" + m_path, {}, &error)) << error;
  const int64_t now = NowTicks();
  EXPECT_GE(now, SimFixture::At(10, 20, 0) - sim::DayJournalFile::kReachedEvery);
  EXPECT_LT(now, SimFixture::At(10, 21, 0));
  InstallClock(m_clock);
}

// A kill tears at most the line being written: whatever part of the last line made it to the
// disk, the day opens again without it, and the next line starts on a line of its own.
TEST_F(KeptDayTest, ATornLastLineIsLeftOut) {
  struct Case {
    const char* name;
    int linesKept;     // whole lines kept from the end of the journal (negative: lines dropped)
    int bytesOfNext;   // bytes of the following line left after them (-1: the line with a bad byte)
    int ordersAfter;   // orders of the day when it opens again
  };
  // The journal ends: ... order request (ref 2), its report '2'.
  const Case cases[] = {
      {"whole", 0, 0, 2},
      {"report line without its line end", -1, 1000, 2},  // cut inside; the report comes out again
      {"report line half written", -1, 20, 2},
      {"report line with a damaged byte", -1, -1, 2},
      {"order line half written", -2, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(JournalPath());
    ASSERT_TRUE(Open()) << m_error;
    ASSERT_TRUE(Place(Buy(1, 10.01, 100)).ok());
    ASSERT_TRUE(Place(Buy(2, 9.90, 100)).ok());
    m_broker.reset();

    std::string bytes = JournalBytes();
    std::vector<size_t> starts{0};
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
      if (bytes[i] == '\n') starts.push_back(i + 1);
    }
    ASSERT_GE(starts.size(), 4u);
    std::string cut = bytes;
    if (c.linesKept < 0) {
      const size_t from = starts[starts.size() + c.linesKept];
      const std::string next = bytes.substr(from, bytes.find('\n', from) - from + 1);
      cut = bytes.substr(0, from);
      if (c.bytesOfNext < 0) {
        std::string damaged = next;
        damaged[damaged.size() / 2] ^= 0x20;
        cut += damaged;
      } else {
        cut += next.substr(0, std::min<size_t>(next.size() - 1, static_cast<size_t>(c.bytesOfNext)));
      }
    }
    ASSERT_TRUE(AtomicWriteFile(JournalPath(), cut));

    ASSERT_TRUE(Open()) << m_error;
    EXPECT_EQ(Do([](SimExchange& ex) { return ex.Orders("100001").size(); }), static_cast<size_t>(c.ordersAfter));
    ASSERT_TRUE(Place(Buy(7, 10.01, 100)).ok());
    m_broker.reset();
    ASSERT_TRUE(Open()) << m_error << "\n" << JournalBytes();
    EXPECT_EQ(Do([](SimExchange& ex) { return ex.Orders("100001").size(); }),
              static_cast<size_t>(c.ordersAfter + 1));
    m_broker.reset();
  }
}

// A kill may come after any line of the journal: the day cut there opens again, and every report
// the cut journal holds comes out of it again, the fills a quotation drove long after the last
// request among them (the resting buy filled at 10:30 by the falling price).
TEST_F(KeptDayTest, AJournalCutAfterAnyOfItsLinesContinuesTheDay) {
  ASSERT_TRUE(Open()) << m_error;
  Morning();
  m_clock->AdvanceTo(SimFixture::At(10, 30, 3));
  m_broker->Sync();
  const std::vector<std::string> books = Books();
  ASSERT_NE(books.front().find("TWAP:1:0"), std::string::npos);
  m_broker.reset();
  const std::string bytes = JournalBytes();
  std::vector<size_t> ends;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') ends.push_back(i + 1);
  }
  ASSERT_GE(ends.size(), 10u);
  const std::string tradeLine = "\nt\t";
  ASSERT_NE(bytes.rfind(tradeLine), std::string::npos);
  for (size_t lines = 1; lines <= ends.size(); ++lines) {
    SCOPED_TRACE("cut after line " + std::to_string(lines) + " of " + std::to_string(ends.size()));
    ASSERT_TRUE(AtomicWriteFile(JournalPath(), bytes.substr(0, ends[lines - 1])));
    EXPECT_TRUE(Open()) << m_error;
    m_broker.reset();
  }
  // The whole journal gives the whole day back.
  ASSERT_TRUE(Open()) << m_error;
  EXPECT_EQ(Books(), books);
}

// The day's time marks go on through a quiet time (the noon break, where no quotation comes): a
// restart goes on from close to where the day was, not from the last quotation.
TEST_F(KeptDayTest, TimeMarksGoOnThroughTheNoonBreak) {
  // The exchange's own trading phases, with their noon break (no quotation from 11:30 to 13:00).
  std::string scenario = KeptScenario();
  for (size_t at; (at = scenario.find("phase = 2\n")) != std::string::npos;) scenario.erase(at, 10);
  WriteScenario(scenario);
  ASSERT_TRUE(Open()) << m_error;
  Morning();
  // The broker's own thread runs the day on (no request comes): up to the break, then into it.
  auto reachedAtLeast = [&](int64_t ticks) {
    bool parsed = true;
    const bool reached = testing::PollUntil(
        [&] {
          sim::DayJournal journal;
          bool hasHeader = false;
          std::string error;
          parsed = sim::ParseDayJournal(JournalBytes(), &journal, &hasHeader, &error);
          return !parsed || journal.reachedTicks >= ticks;
        },
        20'000);
    return parsed && reached;
  };
  m_clock->AdvanceTo(SimFixture::At(11, 30, 5));
  ASSERT_TRUE(reachedAtLeast(SimFixture::At(11, 30, 5)));
  m_clock->AdvanceTo(SimFixture::At(11, 50, 0));
  EXPECT_TRUE(reachedAtLeast(SimFixture::At(11, 50, 0) - sim::DayJournalFile::kReachedEvery))
      << "no time mark in the noon break: a restart would go back to 11:30";
}

// A journal that would not give today's day back is refused with a message that names the file
// and says how to start afresh; one of another day is replaced.
TEST_F(KeptDayTest, JournalsThatCannotContinueTheDay) {
  struct Case {
    const char* name;
    std::function<void(std::string& journal)> spoil;
    const char* message;  // empty: opens (afresh)
  };
  auto replaceLine = [](std::string& j, char kind, const std::function<void(JournalRecord&)>& change) {
    size_t at = j.find(std::string("\n") + kind + "\t");
    ASSERT_NE(at, std::string::npos);
    size_t end = j.find('\n', at + 1);
    sim::DayJournal parsed;
    bool header = false;
    std::string error;
    ASSERT_TRUE(sim::ParseDayJournal(j.substr(0, at + 1) + j.substr(at + 1, end - at), &parsed, &header, &error));
    JournalRecord r = parsed.records.back();
    change(r);
    j = j.substr(0, at + 1) + sim::EncodeJournalRecord(r) + j.substr(end + 1);
  };
  const Case cases[] = {
      {"a damaged line before the last",
       [](std::string& j) { j[j.find('\n') + 5] ^= 0x20; }, "line 2 is damaged"},
      {"a whole line that is not a record",
       [](std::string& j) {
         JournalRecord r;
         r.kind = JournalRecord::Kind::kReached;
         r.at = 1;  // long before the day was opened
         j.insert(j.find('\n') + 1, sim::EncodeJournalRecord(r));
       },
       "line 2 is not a record"},
      {"not a journal at all", [](std::string& j) { j = "[clock]\nstart = 09:30:00\n"; }, "line 1"},
      {"the scenario was edited",
       [this](std::string&) { WriteScenario(KeptScenario() + "; a comment\n"); }, "has changed"},
      {"a report the day does not give",
       [&](std::string& j) {
         replaceLine(j, 't', [](JournalRecord& r) { r.trade.price += 0.01; });
       },
       "does not come out of the day again"},
      {"a day before",
       [](std::string& j) {
         sim::DayJournal d;
         bool header = false;
         std::string error;
         const size_t end = j.find('\n') + 1;
         ASSERT_TRUE(sim::ParseDayJournal(j.substr(0, end), &d, &header, &error));
         d.day = "20260227";
         j = sim::EncodeJournalHeader(d) + j.substr(end);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteScenario(KeptScenario());
    fs::remove(JournalPath());
    ASSERT_TRUE(Open()) << m_error;
    ASSERT_TRUE(Place(Buy(1, 10.01, 100)).ok());
    m_broker.reset();
    std::string j = JournalBytes();
    c.spoil(j);
    ASSERT_TRUE(AtomicWriteFile(JournalPath(), j));
    const bool opened = Open();
    if (c.message[0] == '\0') {
      ASSERT_TRUE(opened) << m_error;
      EXPECT_EQ(Do([](SimExchange& ex) { return ex.Orders("100001").size(); }), 0u) << "a new day";
      EXPECT_NE(JournalBytes().find("20260302"), std::string::npos);
    } else {
      ASSERT_FALSE(opened);
      EXPECT_NE(m_error.find(c.message), std::string::npos) << m_error;
      EXPECT_NE(m_error.find(JournalPath()), std::string::npos) << m_error;
      EXPECT_NE(m_error.find("--fresh-day"), std::string::npos) << m_error;
    }
    m_broker.reset();
  }
}

TEST_F(KeptDayTest, ASecondProcessCannotWriteTheSameJournal) {
  ASSERT_TRUE(Open()) << m_error;
  std::string bytes, error;
  EXPECT_EQ(sim::DayJournalFile::Open(JournalPath(), &bytes, &error), nullptr);
  EXPECT_NE(error.find("in use by another process"), std::string::npos) << error;
}

// Who keeps the day: the scenario's [clock] journal, --journal and --fresh-day.
TEST_F(KeptDayTest, TheScenarioKeyAndTheCommandLineChooseWhetherTheDayIsKept) {
  struct Case {
    const char* name;
    const char* key;
    sim::DayJournalOptions options;
    bool journalWritten;
    size_t ordersAtSecondOpening;  // the first opening of the process placed one order
  };
  const Case cases[] = {
      {"off (the default): every opening starts afresh", "off", {}, false, 0},
      {"on: the day goes on", "on", {}, true, 1},
      {"--journal keeps a day the scenario does not", "off", {true, false}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(JournalPath());
    WriteScenario(KeptScenario(c.key));
    m_journal = c.options;
    ASSERT_TRUE(Open()) << m_error;
    ASSERT_TRUE(Place(Buy(1, 10.01, 100)).ok());
    m_broker.reset();
    EXPECT_EQ(fs::exists(JournalPath()), c.journalWritten);
    ASSERT_TRUE(Open()) << m_error;
    EXPECT_EQ(Do([](SimExchange& ex) { return ex.Orders("100001").size(); }), c.ordersAtSecondOpening);
    m_broker.reset();
  }
}

// A fresh start drops the kept day at the first opening of the process only: a broker opened
// again later in the same process (a new login after the connections were released) goes on with
// the day the process began.
TEST_F(KeptDayTest, AFreshStartBeginsTheDayOnceAProcess) {
  ASSERT_TRUE(Open()) << m_error;
  ASSERT_TRUE(Place(Buy(1, 10.01, 100)).ok());
  m_broker.reset();
  // The test process already opened this scenario: a fresh start needs a path it has not seen.
  const std::string other = m_folder + "/day2.ini";
  fs::copy_file(m_path, other);
  fs::copy_file(JournalPath(), sim::DayJournalPath(other));
  m_path = other;

  m_journal = {false, true};
  std::string error;
  int64_t reached = 0;
  sim::Scenario sc;
  ASSERT_TRUE(sim::LoadScenario(m_path, &sc, &error)) << error;
  ASSERT_TRUE(sim::KeptDayReachedTicks(sc, m_journal, NowTicks(), &reached, &error)) << error;
  EXPECT_EQ(reached, -1) << "a fresh day does not resume the clock";
  ASSERT_TRUE(Open()) << m_error;
  EXPECT_EQ(Do([](SimExchange& ex) { return ex.Orders("100001").size(); }), 0u);
  ASSERT_TRUE(Place(Buy(2, 10.01, 200)).ok());
  m_broker.reset();
  ASSERT_TRUE(Open()) << m_error;
  std::vector<const sim::SimOrder*> orders = Do([](SimExchange& ex) { return ex.Orders("100001"); });
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]->orderRef, 2);
}

}  // namespace
}  // namespace twap
