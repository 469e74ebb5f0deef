// twap-run run: the program without windows. It starts up as the program does (configuration,
// single-instance rule, scenario clock, connections), logs in with the given account, does what
// the main window does when it opens (start line, strategy file, request counter, log writer,
// start-up queries), gives the Start command for the chosen strategies with the window's checks,
// shows their progress, and when none is running any more (or at --until) goes through the main
// window's exit procedure, writes the report and prints the summary.
//
// Everything runs on this thread's message loop, which plays the main window: the session
// callbacks post to it, it samples the quotes for the report and hands every message to the desk.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/app_desk_sessions.h"
#include "app/app_startup.h"
#include "app/broker_factory.h"
#include "cli/cli_commands.h"
#include "cli/console_boxes.h"
#include "cli/execution_metrics.h"
#include "cli/market_tape.h"
#include "cli/progress_display.h"
#include "cli/run_options.h"
#include "cli/run_report.h"
#include "engine/desk.h"
#include "engine/store_services.h"
#include "gateway/store.h"
#include "gateway/queries.h"
#include "gateway/session_posting.h"
#include "gateway/sessions.h"
#include "gateway/startup_query_sequence.h"
#include "gateway/window_messages.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/string_table.h"
#include "strategy/strategy_file.h"
#include "strategy/strategy_types.h"

namespace twap::cli {

namespace {

// Clock time granted to the login answer and to the market data login (a scaled clock runs it
// faster, the real clock gives the counter a minute).
constexpr int64_t kLoginWaitMs = 60'000;
// After the last strategy left the running state its threads still write their summaries and
// the cancels of its last orders come back; the exit waits this long (clock time) for them.
constexpr int64_t kSettleMs = 3'000;
// The funds and positions refresh before the exit waits at most this long (real time) for its
// answers.
constexpr int kRefreshRealMs = 10'000;
constexpr int kRepoAnswerRealMs = 500;
// One pass of the run loop delivers messages for this long (real time) before the progress and
// the end conditions are looked at again.
constexpr int kPassRealMs = 200;
// Without a terminal a progress block is printed every this many passes (and at state changes).
constexpr int kPlainEveryPasses = 25;

int SetupError(const std::string& line) {
  std::fprintf(stderr, "twap-run run: %s\n", line.c_str());
  return 2;
}

// The window the sessions post to: it keeps the quotes for the report and hands every message on
// to the desk. Lives on the run loop's thread.
class RunWindow final : public MessageTarget {
 public:
  RunWindow(Dispatcher* dispatcher, MarketTape* tape) : m_tape(tape), m_endpoint(this, dispatcher) {}
  void SetDesk(Desk* desk) { m_desk = desk; }
  WindowHandle Handle() const { return m_endpoint.Handle(); }
  void Close() { m_endpoint.Close(); }
  void HandleMessage(Message& msg) override {
    if (msg.id == UM_QUOTE_ARRIVED) {
      if (const QuoteSnapshot* live = msg.Ref<QuoteSnapshot>()) m_tape->AddSnapshot(CopyQuote(live), NowTicks());
    }
    // While the start-up answers are still coming in, a total would count a half-filled store.
    if (msg.id == UM_FUNDS_UPDATED && m_holdTotals) return;
    if (m_desk) m_desk->HandleMessage(msg);
  }
  void HoldTotals(bool hold) { m_holdTotals = hold; }

 private:
  bool m_holdTotals = true;
  MarketTape* m_tape;
  Desk* m_desk = nullptr;
  MessageEndpoint m_endpoint;
};

// A started strategy as the run follows it.
struct Followed {
  StrategyPtr strategy;
  int32_t lastState = 0;
  int64_t runningSince = -1;       // ticks, -1 while not running
  std::vector<TimeSpan> running;   // closed running periods
};

void FollowStates(std::vector<Followed>& followed, int64_t now, bool* changed) {
  for (Followed& f : followed) {
    int32_t state = f.strategy->m_state.load();
    if (state == f.lastState) continue;
    *changed = true;
    if (state == kStateRunning && f.runningSince < 0) f.runningSince = now;
    if (state != kStateRunning && f.runningSince >= 0) {
      f.running.push_back({f.runningSince, now});
      f.runningSince = -1;
    }
    f.lastState = state;
  }
}

using OrderRows = std::map<std::string, StrategyOrderRow>;

struct OrderCounts {
  int64_t orders = 0;
  int64_t cancels = 0;
  int64_t replaces = 0;
};

// The strategy's orders are the keys the dispatch recorded for it (every order sent for it in this
// process); the desk's order rows tell which of them were cancelled and which re-placed a remainder.
OrderCounts CountOrders(const Strategy& s, const OrderRows& rows) {
  OrderCounts c;
  std::shared_lock<std::shared_mutex> lock(s.m_orderSliceLock);
  for (const auto& entry : s.m_orderSlice) {
    ++c.orders;
    auto row = rows.find(entry.first);
    if (row == rows.end()) continue;
    if (row->second.cancelledVolume > 0) ++c.cancels;
    if (row->second.chaseNumber > 0) ++c.replaces;
  }
  return c;
}

StrategyProgress ProgressOf(const Followed& f, const OrderRows& rows) {
  const Strategy& s = *f.strategy;
  StrategyProgress p;
  p.id = s.m_strategyId;
  p.code = s.m_code;
  p.direction = s.m_direction;
  p.state = s.m_state.load();
  p.curSlice = s.m_curSlice.load();
  p.sliceCount = s.SliceCount();
  p.planned = s.TotalVolume();
  p.traded = s.m_tradedVolume.load();
  p.avgPrice = s.m_avgTradePrice.load();
  OrderCounts counts = CountOrders(s, rows);
  p.orders = counts.orders;
  p.cancels = counts.cancels;
  return p;
}

StrategyReport ReportOf(const Followed& f, const OrderRows& rows, const MarketTape& tape) {
  const Strategy& s = *f.strategy;
  StrategyReport r;
  r.id = s.m_strategyId;
  r.code = s.m_code;
  r.direction = s.m_direction;
  r.state = s.m_state.load();
  r.planned = s.TotalVolume();
  r.ordered = s.m_orderedVolume.load();
  r.traded = s.m_tradedVolume.load();
  r.avgPrice = r.traded > 0 ? s.m_avgTradePrice.load() : 0.0;
  r.offset = s.m_offsetNumber.load();
  OrderCounts counts = CountOrders(s, rows);
  r.orders = counts.orders;
  r.cancels = counts.cancels;
  r.replaces = counts.replaces;
  std::vector<TimeSpan> slices;
  for (const TimeSlice& t : s.CopySlices()) slices.push_back({t.start, t.end});
  std::vector<TimeSpan> running = f.running;
  if (f.runningSince >= 0) running.push_back({f.runningSince, NowTicks()});
  // Slice times may carry another day's date (the file's); the runner re-bases them to today.
  for (TimeSpan& t : slices) {
    LocalTime a = ToLocal(t.from), b = ToLocal(t.to);
    t.from = TodayAt(a.hour, a.minute, a.second);
    t.to = TodayAt(b.hour, b.minute, b.second);
  }
  std::vector<TimeSpan> spans = MeasuredSpans(slices, running, TodayAt(11, 30, 0), TodayAt(13, 0, 0));
  const std::vector<QuoteSample>& samples = tape.Samples(CodeKeyOfStrategyCode(s.m_code));
  r.marketTwap = MarketTwap(samples, spans);
  r.marketVwap = MarketVwap(samples, spans);
  r.slippageBps = SlippageBps(IsBuyDirection(r.direction), r.avgPrice, r.marketTwap);
  return r;
}

// Why a strategy traded less than planned, for the line under the summary (empty when it traded
// its plan). Orders cancelled unfilled in a slice that cancels without placing the remainder again
// leave that volume untraded by design; orders of a manual-cancel slice stay at the broker; the
// rest is volume the market did not fill before the strategy ended.
std::string ShortfallNote(const Followed& f, const OrderRows& rows, const StrategyReport& r, bool stoppedAtUntil) {
  if (r.traded >= r.planned) return "";
  const Strategy& s = *f.strategy;
  bool noReplace = false, manual = false;
  for (const TimeSlice& t : s.CopySlices()) {
    noReplace = noReplace || t.cancelType == 1;
    manual = manual || t.cancelType == 2;
  }
  int64_t cancelled = 0;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_orderSliceLock);
    for (const auto& entry : s.m_orderSlice) {
      auto row = rows.find(entry.first);
      if (row != rows.end()) cancelled += row->second.cancelledVolume;
    }
  }
  std::string why;
  if (r.state == kStateManualStop && stoppedAtUntil) {
    why = "stopped at --until";
  } else if (r.state != kStateFinished) {
    why = "ended before its last slice";
  } else if (noReplace && cancelled > 0) {
    why = StrFormat("%lld cancelled unfilled in slices that cancel without placing again (自动撤单不补单)",
                    static_cast<long long>(cancelled));
  } else if (manual) {
    why = "orders of its manual-cancel slices (手动撤单) were not filled by the end";
  } else {
    why = "the market did not fill the rest before its last slice ended";
  }
  return StrFormat("note: strategy %d %s traded %lld of %lld: %s\n", r.id, r.code.c_str(),
                   static_cast<long long>(r.traded), static_cast<long long>(r.planned), why.c_str());
}

}  // namespace

int RunRunCommand(int argc, char** argv) {
  RunOptions options;
  std::string error;
  if (!ParseRunOptions(argc, argv, &options, &error)) {
    return SetupError(error + " (twap-run --help shows the usage)");
  }

  // ---- Setup checks: nothing is started, logged or written before they pass ----
  if (!DirectoryExists(options.workDir)) return SetupError("working directory '" + options.workDir + "' does not exist");
  if (!options.reportPath.empty()) {
    std::error_code ec;
    std::filesystem::path report = std::filesystem::absolute(options.reportPath, ec);
    if (ec || !DirectoryExists(report.parent_path().string())) {
      return SetupError("the directory of the report file '" + options.reportPath + "' does not exist");
    }
    options.reportPath = report.string();
  }
  // Flow directories, req.dat, the log and sim:// scenario names are relative to the working
  // directory, as for the program started in it.
  if (chdir(options.workDir.c_str()) != 0) return SetupError("cannot enter working directory '" + options.workDir + "'");
  for (const char* name : {kConfigFileName, kAddressFileName}) {
    std::string bytes;
    if (!ReadWholeFile(name, &bytes)) {
      return SetupError(std::string("missing configuration file '") + JoinPath(options.workDir, name) + "'");
    }
  }
  const std::string strategyFile = DefaultStrategyFile(options.credit);
  {
    std::string bytes;
    if (!ReadWholeFile(strategyFile, &bytes)) {
      return SetupError("cannot read strategy file '" + JoinPath(options.workDir, strategyFile) + "'");
    }
  }
  StartupSettings settings = ReadStartupSettingsFrom(kConfigFileName, kAddressFileName);
  std::string account = options.account.empty() ? settings.defaultAccount : options.account;
  if (account.empty()) return SetupError("no account: give --account ID (config.ini has no TRADE/defaultkhh)");
  std::string password;
  if (!ReadRunPassword(&password, &error)) return SetupError(error);

  auto boxes = std::make_shared<ConsoleBoxes>();
  InstallMessageBoxService(boxes);

  // ---- Start-up and login ----
  SetSimulatedDayOptions(options.journal, options.freshDay);
  StartupOptions startupOptions;
  startupOptions.workDir = ".";
  AppStartup startup(startupOptions);
  AppStartup::Result started = startup.Start();
  if (started != AppStartup::Result::kReady) {
    WipeText(&password);
    boxes->Drain();  // the refusal's box says what Error() says
    return SetupError(startup.Error().empty() ? "the start-up was refused" : startup.Error());
  }
  Store& manager = *startup.Manager();
  int loginState = startup.LoginAndWait(account, password, options.credit, kLoginWaitMs);
  WipeText(&password);
  if (loginState != 1) {
    boxes->Drain();
    std::string why = loginState == 3 ? "login refused: " + manager.LastLoginError() : "no answer to the login";
    startup.Shutdown();
    return SetupError(why);
  }
  startup.AfterLogin();

  // ---- What the main window does when it opens ----
  EventLog log(".");
  log.WriteDirect(StrFormat(options.credit ? "%s,两融主程序启动 版本号%s \r\n" : "%s,主程序启动 版本号%s \r\n",
                            LogStamp().c_str(), manager.m_version.c_str()));
  MessageLoop loop;
  MarketTape tape;
  RunWindow window(&loop, &tape);
  StoreServicesOptions serviceOptions;
  serviceOptions.rightHQ = settings.rightHQ;
  StoreEngineServices services(manager, serviceOptions);
  AppDeskSessions deskSessions(manager);
  // A lost connection rings the terminal's bell, as the window beeps.
  if (isatty(STDERR_FILENO) != 0) deskSessions.SetBeep([] { std::fputc('\a', stderr); });
  auto desk = std::make_unique<Desk>(services, &loop, &deskSessions, &manager);
  window.SetDesk(desk.get());
  AttachMainWindow(manager, window.Handle());

  StrategyFileState fileState;
  ImportOptions importOptions;
  importOptions.creditMode = options.credit;
  importOptions.parentWnd = desk->Handle();
  importOptions.fileState = &fileState;
  ImportResult imported = ImportStrategies(desk->Strategies(), strategyFile, importOptions);
  manager.RestoreRequestCounter("req.dat");
  log.StartWriter();
  StartupQuerySequence queries(manager);
  StartupQuerySequence::Options queryOptions;
  queryOptions.configPath = kConfigFileName;
  queryOptions.tipWindow = desk->Handle();
  queries.Start(options.credit, queryOptions);

  ProgressDisplay display(stderr, isatty(STDERR_FILENO) != 0);
  auto printBoxes = [&] {
    for (const std::string& text : boxes->Drain()) display.Note("twap-run run: " + text);
  };

  int exitCode = 0;
  std::string failure;
  std::vector<Followed> followed;
  // Funds and positions refreshed as the refresh button (刷新资金股份) does, then the total assets
  // computed once more. Bounded: a missing answer leaves the last total.
  auto refreshTotals = [&] {
    // Stock: the price steps follow the funds answer, then the positions and the repurchases;
    // credit: the margin follows the funds answer (the total is the credit fund's own field).
    int wanted = desk->RefreshAnswers() + (options.credit ? 1 : 2);
    desk->MarkManualRefresh();
    deskSessions.QueryFunds();
    if (loop.RunUntil([&] { return desk->RefreshAnswers() >= wanted; }, kRefreshRealMs)) {
      // The repurchase answer follows the positions at once.
      loop.RunUntil([] { return false; }, kRepoAnswerRealMs);
    }
    window.HoldTotals(false);
    Message recompute(UM_FUNDS_UPDATED);
    window.HandleMessage(recompute);
  };
  loop.RunUntil([&] { return queries.Finished(); });
  // A day continued after a restart (QryOldTrade=1 fetches it): say what the broker already holds.
  if (const size_t orders = manager.Orders().Size(), trades = manager.m_tradeRows.Size(); orders + trades > 0) {
    display.Note(StrFormat("twap-run run: the day so far: %zu orders and %zu trades at the broker", orders, trades));
  }
  // The first total (the one the closing line compares with) is taken on the complete store.
  if (deskSessions.TradingLoggedIn()) refreshTotals();
  window.HoldTotals(false);
  printBoxes();
  if (!imported.opened) {
    failure = "cannot read strategy file '" + JoinPath(options.workDir, strategyFile) + "'";
  } else if (queries.ExitCode() != kStartupQueriesDone) {
    failure = "the start-up queries failed (see the log)";
  }

  // ---- The Start command ----
  std::vector<int32_t> ids;
  if (failure.empty()) {
    if (options.startAll) {
      for (const StrategyPtr& s : desk->Strategies().Snapshot()) ids.push_back(s->m_strategyId);
    } else {
      for (int32_t id : options.startIds) {
        if (!desk->Strategies().Find(id)) {
          failure = StrFormat("no strategy %d in '%s'", id, strategyFile.c_str());
          break;
        }
        ids.push_back(id);
      }
    }
  }
  if (failure.empty()) {
    // The market data login was sent with the trading login; its answer may still be on its way.
    int64_t mdDeadline = NowTicks() + kLoginWaitMs * kTicksPerMs;
    loop.RunUntil([&] { return manager.m_mdLoggedIn.load() != 0 || NowTicks() >= mdDeadline; });
    if (!deskSessions.TradingLoggedIn()) {
      ShowMessageBox(LoadText(265));
    } else if (!deskSessions.MarketDataLoggedIn()) {
      ShowMessageBox(LoadText(270));
    } else if (ids.empty()) {
      ShowMessageBox(LoadText(314));
    } else {
      int64_t now = NowTicks();
      if (options.oneKey) {
        OneKeySettings settings;
        settings.priceType = PriceTypeName(options.oneKeyPriceCode);
        settings.orderSeconds = options.oneKeyOrderSeconds;
        settings.cancelSeconds = options.oneKeyCancelSeconds;
        settings.orderVolume = options.oneKeyVolume;
        desk->RunOneKey(ids, settings);
      } else {
        desk->StartStrategies(ids);
      }
      bool changed = false;
      for (int32_t id : ids) {
        Followed f;
        f.strategy = desk->Strategies().Find(id);
        f.lastState = f.strategy->m_state.load();
        if (f.lastState == kStateRunning) f.runningSince = now;
        else exitCode = 1;  // refused (its box says why) or over before it began
        followed.push_back(std::move(f));
      }
      FollowStates(followed, now, &changed);
    }
    if (followed.empty()) exitCode = 1;
    printBoxes();
  }

  // ---- The run ----
  const int64_t until = options.untilSeconds >= 0
                            ? TodayAt(options.untilSeconds / 3600, options.untilSeconds / 60 % 60, options.untilSeconds % 60)
                            : -1;
  bool stoppedAtUntil = false;
  auto rowsNow = [&] {
    auto rows = desk->OrderRows();
    return OrderRows(rows.begin(), rows.end());
  };
  auto showProgress = [&] {
    if (options.quiet || followed.empty()) return;
    auto rows = rowsNow();
    std::vector<StrategyProgress> progress;
    for (const Followed& f : followed) progress.push_back(ProgressOf(f, rows));
    display.Show(progress, NowText("%H:%M:%S"));
  };
  for (int pass = 0; failure.empty() && !followed.empty(); ++pass) {
    loop.RunUntil([] { return false; }, kPassRealMs);
    // The window's list refresh ends a one-key strategy whose volume is all traded.
    if (options.oneKey) desk->FinishCompleted();
    int64_t now = NowTicks();
    bool changed = false;
    FollowStates(followed, now, &changed);
    printBoxes();
    if (display.Terminal() || changed || pass % kPlainEveryPasses == 0) showProgress();

    if (until >= 0 && now >= until) {
      std::vector<int32_t> running;
      for (const Followed& f : followed) {
        if (f.strategy->m_state.load() == kStateRunning) running.push_back(f.strategy->m_strategyId);
      }
      if (!running.empty()) desk->StopStrategies(running, kStateManualStop);
      stoppedAtUntil = true;
      break;
    }
    bool going = false;
    std::vector<int32_t> toResume;
    for (const Followed& f : followed) {
      int32_t state = f.strategy->m_state.load();
      if (state == kStateRunning) going = true;
      // An automatic pause waits for the connections only while the strategy has time left.
      if (options.resume && state == kStateAutoPaused && f.strategy->m_lastSliceEnd.load() > now) {
        going = true;
        toResume.push_back(f.strategy->m_strategyId);
      }
    }
    if (!toResume.empty() && deskSessions.TradingLoggedIn() && deskSessions.MarketDataLoggedIn()) {
      desk->StartStrategies(toResume);
    }
    if (!going) break;
  }
  if (!followed.empty()) {
    // Let the last cancels and reports come in and the runner threads write their summaries.
    int64_t settleEnd = NowTicks() + kSettleMs * kTicksPerMs;
    loop.RunUntil([&] { return NowTicks() >= settleEnd; }, 10'000);
    bool changed = false;
    FollowStates(followed, NowTicks(), &changed);
    showProgress();
    printBoxes();
  }
  if (failure.empty() && deskSessions.TradingLoggedIn()) {
    // The fills of the day moved cash into shares, but the store's positions are those of the last
    // position answer: refresh, so that the closing total-assets line counts the shares bought
    // and sold.
    refreshTotals();
  }

  // ---- The main window's exit procedure ----
  // The dispatch stops first (no order may leave after the logout) and the strategy threads,
  // whose runs have ended, are joined; then the logout, the connections and their threads.
  queries.Stop();
  desk->Shutdown();
  loop.ProcessPending();
  startup.Logout();
  loop.ProcessPending();
  DetachMainWindow(manager);
  startup.ReleaseConnections();
  loop.ProcessPending();

  std::vector<StrategyReport> reports;
  std::string notes;
  {
    auto rows = rowsNow();
    bool changed = false;
    FollowStates(followed, NowTicks(), &changed);
    for (const Followed& f : followed) {
      reports.push_back(ReportOf(f, rows, tape));
      notes += ShortfallNote(f, rows, reports.back(), stoppedAtUntil);
    }
  }
  if (imported.opened) {
    ExportOptions exportOptions;
    exportOptions.creditMode = options.credit;
    exportOptions.fileState = &fileState;
    ExportStrategies(desk->Strategies(), strategyFile, exportOptions);
  }
  if (manager.RequestCounter.load() != 0) manager.SaveRequestCounter("req.dat");
  log.StopWriter();
  double total = desk->TotalAssets();
  log.WriteDirect(StrFormat("%s,总资产=%.2f,资产增值=%.2f \r\n", LogStamp().c_str(), total,
                            total - desk->InitialTotalAssets()));
  log.WriteDirect(LogStamp() + ",主程序退出 \r\n");
  window.Close();
  desk.reset();
  startup.DestroyManager();
  printBoxes();

  if (!failure.empty()) {
    std::fprintf(stderr, "twap-run run: %s\n", failure.c_str());
    return 2;
  }
  for (const StrategyReport& r : reports) {
    bool endedWell = r.state == kStateFinished || (stoppedAtUntil && r.state == kStateManualStop);
    if (!endedWell) exitCode = 1;
  }
  std::fputs(SummaryTable(reports).c_str(), stdout);
  std::fputs(notes.c_str(), stdout);
  if (!options.reportPath.empty()) {
    if (!WriteReportFile(options.reportPath, reports, &error)) {
      std::fprintf(stderr, "twap-run run: cannot write the report '%s': %s\n", options.reportPath.c_str(),
                   error.c_str());
      return 2;
    }
    std::printf("report: %s\n", options.reportPath.c_str());
  }
  std::fflush(stdout);
  return exitCode;
}

}  // namespace twap::cli
