// twap-run run: the program without windows. It starts up as the program does (configuration,
// single-instance rule, scenario clock, connections), logs in with the given account, does what
// the main window does when it opens (start line, strategy file, request counter, log writer,
// start-up queries), gives the Start command for the chosen strategies with the window's checks,
// shows their progress, and when none is running any more (or at --until) goes through the main
// window's exit procedure, writes the report and prints the summary.
//
// SIGINT and SIGTERM end the run as the user would: the running strategies are stopped as by the
// Stop command and the exit procedure and the report follow (exit 130 or 143); a second signal
// ends it at once after the closing log lines. Orders still working at the broker at the end are
// counted on standard error and in the report.
//
// Everything runs on this thread's message loop, which plays the main window: the session
// callbacks post to it, it samples the quotes for the report and hands every message to the desk.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/app_desk_sessions.h"
#include "app/app_startup.h"
#include "app/broker_factory.h"
#include "app/clock_driver.h"
#include "app/program_session.h"
#include "cli/cli_commands.h"
#include "cli/console_boxes.h"
#include "cli/day_report.h"
#include "cli/progress_display.h"
#include "cli/run_options.h"
#include "cli/run_report.h"
#include "cli/stop_signals.h"
#include "engine/desk.h"
#include "engine/execution_figures.h"
#include "engine/execution_watch.h"
#include "engine/store_services.h"
#include "gateway/store.h"
#include "gateway/queries.h"
#include "gateway/session_posting.h"
#include "gateway/sessions.h"
#include "gateway/startup_query_sequence.h"
#include "gateway/window_messages.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/clock_wait.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "sim/sim_broker.h"
#include "strategy/strategy_file.h"
#include "strategy/strategy_types.h"

namespace twap::cli {

namespace {

// Clock time granted to the login answer and to the market data login (a scaled clock runs it
// faster, the real clock gives the counter a minute).
constexpr int64_t kLoginWaitMs = 60'000;
// On the virtual clock, the start-up queries are given at most this much clock time in all (each
// step has its own limit, the query timeout).
constexpr int64_t kStartupQueriesLimitMs = 3'600'000;
// After the last strategy left the running state its threads still write their summaries and
// the cancels of its last orders come back; the exit waits this long (clock time) for them.
constexpr int64_t kSettleMs = 3'000;
// The funds and positions refresh before the exit waits at most this long (real time) for its
// answers.
constexpr int kRefreshRealMs = 10'000;
constexpr int kRepoAnswerRealMs = 500;
// ... and no longer than this much clock time (a fast clock would run on for minutes meanwhile).
constexpr int64_t kRepoAnswerClockMs = 1'000;
// One pass of the run loop delivers messages for this long (real time) before the progress and
// the end conditions are looked at again.
constexpr int kPassRealMs = 200;
// On the virtual clock a pass is a second of clock time (the window's list refreshes as often).
constexpr int64_t kVirtualPassMs = 1000;

// The real milliseconds `clockMs` of clock time last on the installed clock, at most `capMs`
// (at least 1).
int RealMsOfClock(int64_t clockMs, int capMs) {
  if (clockMs <= 0) return 1;
  const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(GetClock().RealWaitFor(clockMs * kTicksPerMs));
  return static_cast<int>(std::clamp<int64_t>(real.count(), 1, capMs));
}

// The --until moment of today, -1 when none was given.
int64_t UntilTicks(const RunOptions& options) {
  const int s = options.untilSeconds;
  return s >= 0 ? TodayAt(s / 3600, s / 60 % 60, s % 60) : -1;
}

int SetupError(const std::string& line) {
  std::fprintf(stderr, "twap-run run: %s\n", line.c_str());
  return 2;
}

// The window the sessions post to: it keeps the quotes for the report and hands every message on
// to the desk. Lives on the run loop's thread.
class RunWindow final : public MessageTarget {
 public:
  RunWindow(Dispatcher* dispatcher, ExecutionWatch* watch) : m_watch(watch), m_endpoint(this, dispatcher) {}
  void SetDesk(Desk* desk) { m_desk = desk; }
  WindowHandle Handle() const { return m_endpoint.Handle(); }
  void Close() { m_endpoint.Close(); }
  void HandleMessage(Message& msg) override {
    if (msg.id == UM_QUOTE_ARRIVED) {
      if (const QuoteSnapshot* live = msg.Ref<QuoteSnapshot>()) m_watch->OnQuote(CopyQuote(live), NowTicks());
    }
    // While the start-up answers are still coming in, a total would count a half-filled store.
    if (msg.id == UM_FUNDS_UPDATED && m_holdTotals) return;
    if (m_desk) m_desk->HandleMessage(msg);
  }
  void HoldTotals(bool hold) { m_holdTotals = hold; }

 private:
  bool m_holdTotals = true;
  ExecutionWatch* m_watch;
  Desk* m_desk = nullptr;
  MessageEndpoint m_endpoint;
};

// A started strategy as the run follows it (its running periods, schedule and fills are in the
// run's ExecutionWatch).
struct Followed {
  StrategyPtr strategy;
  uint64_t picturesSeen = UINT64_MAX;  // the strategy's count of published pictures at the last look
};

// Looks at the strategies whose picture was published since the last look; the others cannot have
// changed their state.
void FollowStates(std::vector<Followed>& followed, ExecutionWatch& watch, int64_t now, bool* changed) {
  for (Followed& f : followed) {
    const uint64_t published = f.strategy->PicturesPublished();
    if (published == f.picturesSeen) continue;
    f.picturesSeen = published;
    if (watch.Follow(*f.strategy->Picture(), now)) *changed = true;
  }
}

using OrderRows = std::map<std::string, StrategyOrderRow>;

StrategyProgress ProgressOf(const Followed& f, const OrderRows& rows) {
  const std::shared_ptr<const StrategyPicture> picture = f.strategy->Picture();
  const StrategyPicture& s = *picture;
  StrategyProgress p;
  p.id = s.strategyId;
  p.code = s.code;
  p.direction = s.direction;
  p.state = s.state;
  p.curSlice = s.curSlice;
  p.sliceCount = s.slices.size();
  p.planned = s.TotalVolume();
  p.traded = s.tradedVolume;
  p.avgPrice = s.avgTradePrice;
  OrderFigures counts = OrderFiguresOf(s, rows, FeeRates{});
  p.orders = counts.orders;
  p.cancels = counts.cancels;
  return p;
}

StrategyReport ReportOf(const Followed& f, const OrderRows& rows, const ExecutionWatch& watch, const Store& store,
                        bool credit) {
  const std::shared_ptr<const StrategyPicture> picture = f.strategy->Picture();
  const StrategyPicture& s = *picture;
  StrategyReport r;
  r.id = s.strategyId;
  r.code = s.code;
  r.direction = s.direction;
  r.state = s.state;
  r.planned = s.TotalVolume();
  r.ordered = s.dayOrderedVolume;
  r.traded = s.tradedVolume;
  r.tradedBefore = s.earlierTradedVolume;
  r.avgPrice = r.traded > 0 ? s.avgTradePrice : 0.0;
  // Still owed: while running the offset now, else what it owed when it stopped.
  r.offset = s.state == kStateRunning ? s.offsetNumber : s.owedAtEnd;
  OrderFigures counts = OrderFiguresOf(s, rows, FeeRatesOf(s, store, credit));
  r.orders = counts.orders;
  r.cancels = counts.cancels;
  r.replaces = counts.replaces;
  MarketFigures m = watch.Figures(s, NowTicks());
  r.marketTwap = m.marketTwap;
  r.marketVwap = m.marketVwap;
  r.slippageBps = m.slippageTwapBps;
  r.arrivalPrice = m.arrivalPrice;
  r.slippageArrivalBps = m.slippageArrivalBps;
  r.slippageVwapBps = m.slippageVwapBps;
  r.participation = m.participation;
  r.fillRatio = m.fillRatio;
  r.crossed = counts.crossed;
  r.fees = counts.fees;
  r.maxScheduleShortfall = m.maxShortfall;
  r.childOrders = s.childOrders;
  if (s.childOrders.timeVariation > 0 || s.childOrders.sizeVariation > 0) r.seed = s.childOrderSeed;
  r.capUnsent = s.capHeldVolume;
  r.sliceParticipation = watch.SliceParticipation(s, NowTicks());
  return r;
}

// Every fill of the followed strategies with the market as it stood then, in one pass over each
// code's samples per strategy: a fill's last price and VWAP carry on from the strategy's fill before
// (the same samples summed in the same order as a sum from the start gives).
std::vector<FillLine> FillLinesOf(const std::vector<Followed>& followed, const ExecutionWatch& watch, int64_t now) {
  struct Market {
    std::shared_ptr<const StrategyPicture> picture;
    std::vector<TimeSpan> spans;  // the strategy's measured time
    const std::vector<QuoteSample>* samples = nullptr;
    RunningMarket running;
  };
  std::map<int32_t, Market> byId;
  for (const Followed& f : followed) byId[f.strategy->m_strategyId].picture = f.strategy->Picture();
  std::vector<FillLine> lines;
  for (const StrategyFill& fill : watch.Fills()) {
    auto it = byId.find(fill.strategyId);
    if (it == byId.end()) continue;
    Market& m = it->second;
    const StrategyPicture& s = *m.picture;
    if (!m.samples) {
      m.spans = watch.MeasuredTime(s, now);
      m.samples = &watch.Tape().Samples(CodeKeyOfStrategyCode(s.code));
    }
    m.running.Until(*m.samples, m.spans, fill.ticks);
    FillLine line;
    line.time = FormatLocal(fill.ticks, "%H:%M:%S");
    line.strategy = fill.strategyId;
    line.code = s.code;
    line.orderRef = fill.orderRef;
    line.price = fill.price;
    line.volume = fill.volume;
    line.marketLast = m.running.LastPrice();
    line.marketVwap = m.running.Vwap();
    lines.push_back(line);
  }
  return lines;
}

// Why a strategy traded less than planned, for the line under the summary (empty when it traded
// its plan). Orders cancelled unfilled in a slice that cancels without placing the remainder again
// leave that volume untraded by design; orders of a manual-cancel slice stay at the broker; the
// rest is volume the market did not fill before the strategy ended.
std::string ShortfallNote(const Followed& f, const OrderRows& rows, const StrategyReport& r, const std::string& stoppedBy) {
  if (r.traded >= r.planned) return "";
  const std::shared_ptr<const StrategyPicture> picture = f.strategy->Picture();
  bool noReplace = false, manual = false;
  for (const TimeSlice& t : picture->slices) {
    noReplace = noReplace || t.cancelType == 1;
    manual = manual || t.cancelType == 2;
  }
  int64_t cancelled = 0;
  for (const std::string& key : *picture->orderKeys) {
    auto row = rows.find(key);
    if (row != rows.end()) cancelled += row->second.cancelledVolume;
  }
  std::string why;
  if (r.state == kStateManualStop && !stoppedBy.empty()) {
    why = "stopped " + stoppedBy;
  } else if (r.state != kStateFinished) {
    why = "ended before its last slice";
  } else if (noReplace && cancelled > 0) {
    why = StrFormat("%lld cancelled unfilled in slices that cancel without placing again (自动撤单不补单)",
                    static_cast<long long>(cancelled));
  } else if (manual) {
    why = "orders of its manual-cancel slices (手动撤单) were not filled by the end";
  } else if (picture->capHeldVolume >= r.planned - r.traded) {
    why = StrFormat("the participation cap left %lld unsent", static_cast<long long>(picture->capHeldVolume));
  } else if (picture->capHeldVolume > 0) {
    why = StrFormat("the participation cap left %lld unsent; the market did not fill the rest before its last slice "
                    "ended",
                    static_cast<long long>(picture->capHeldVolume));
  } else {
    why = "the market did not fill the rest before its last slice ended";
  }
  if (picture->refusedOrders > 0) {
    why += StrFormat("; %d of its orders were refused (by the counter or the risk limits) or not sent",
                     picture->refusedOrders);
  }
  return StrFormat("note: strategy %d %s traded %lld of %lld: %s\n", r.id, r.code.c_str(),
                   static_cast<long long>(r.traded), static_cast<long long>(r.planned), why.c_str());
}

// The strategy's orders still working at the broker as the store last heard (not all traded,
// cancelled or refused).
int64_t WorkingOrdersOf(const Followed& f, Store& store) {
  const std::shared_ptr<const StrategyPicture> picture = f.strategy->Picture();
  int64_t working = 0;
  for (const std::string& key : *picture->orderKeys) {
    char status = 0;
    if (const OrderRecord* order = store.Orders().Find(key)) {
      status = order->m_orderStatus;
    } else if (std::optional<OrderRecord> kept = store.DayOrders().Find(key)) {
      status = kept->m_orderStatus;
    } else {
      continue;
    }
    if (!IsFinalOrderStatus(status)) ++working;
  }
  return working;
}

// "strategy 1 (2 orders), strategy 3 (1 order)" of the strategies with orders still working; empty
// when none has any.
std::string WorkingOrdersText(const std::vector<StrategyReport>& reports, int64_t* total) {
  std::string text;
  *total = 0;
  for (const StrategyReport& r : reports) {
    if (r.workingOrders == 0) continue;
    *total += r.workingOrders;
    if (!text.empty()) text += ", ";
    text += StrFormat("strategy %d %s (%lld order%s)", r.id, r.code.c_str(), static_cast<long long>(r.workingOrders),
                      r.workingOrders == 1 ? "" : "s");
  }
  return text;
}

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal"; }

// What the setup checks leave for the run: the options with the report path made absolute, the
// account and the password.
struct RunSetup {
  RunOptions options;
  std::string account;
  std::string password;
};

// The setup checks: nothing is started, logged or written before they pass. Enters the working
// directory. Returns 0 when the run may start, otherwise the exit code (the line is printed).
int CheckSetup(int argc, char** argv, RunSetup* setup) {
  RunOptions& options = setup->options;
  std::string error;
  if (!ParseRunOptions(argc, argv, &options, &error)) {
    return SetupError(error + " (twap-run --help shows the usage)");
  }
  if (!DirectoryExists(options.workDir)) return SetupError("working directory '" + options.workDir + "' does not exist");
  if (!options.reportPath.empty()) {
    std::error_code ec;
    std::filesystem::path report = std::filesystem::absolute(options.reportPath, ec);
    if (ec || !DirectoryExists(report.parent_path().string())) {
      return SetupError("the directory of the report file '" + options.reportPath + "' does not exist");
    }
    options.reportPath = report.string();
  }
  if (!options.htmlPath.empty()) {
    std::error_code ec;
    std::filesystem::path html = std::filesystem::absolute(options.htmlPath, ec);
    if (ec || !DirectoryExists(html.parent_path().string())) {
      return SetupError("the directory of the day report '" + options.htmlPath + "' does not exist");
    }
    options.htmlPath = html.string();
  }
  if (!options.fillsPath.empty()) {
    std::error_code ec;
    std::filesystem::path fills = std::filesystem::absolute(options.fillsPath, ec);
    if (ec || !DirectoryExists(fills.parent_path().string())) {
      return SetupError("the directory of the fills file '" + options.fillsPath + "' does not exist");
    }
    options.fillsPath = fills.string();
  }
  // Flow directories, req.dat, the log and sim:// scenario names are relative to the working
  // directory, as for the program started in it.
  if (chdir(options.workDir.c_str()) != 0) return SetupError("cannot enter working directory '" + options.workDir + "'");
  for (const char* name : {kConfigFileName, kAddressFileName}) {
    std::string bytes, why;
    bool missing = false;
    if (!ReadWholeFile(name, &bytes, &why, &missing)) {
      const std::string path = JoinPath(options.workDir, name);
      return SetupError(missing ? "missing configuration file '" + path + "'"
                                : "cannot read configuration file '" + path + "': " + why);
    }
  }
  const std::string strategyFile = DefaultStrategyFile(options.credit);
  {
    std::string bytes, why;
    if (!ReadWholeFile(strategyFile, &bytes, &why)) {
      return SetupError("cannot read strategy file '" + JoinPath(options.workDir, strategyFile) + "': " + why);
    }
  }
  {
    std::string riskError;
    ReadRiskLimits(kConfigFileName, &riskError);
    if (!riskError.empty()) return SetupError(riskError);
  }
  StartupSettings settings = ReadStartupSettingsFrom(kConfigFileName, kAddressFileName);
  setup->account = options.account.empty() ? settings.defaultAccount : options.account;
  if (setup->account.empty()) return SetupError("no account: give --account ID (config.ini has no TRADE/defaultkhh)");
  if (!ReadRunPassword(&setup->password, &error)) return SetupError(error);
  return 0;
}

// One run after the setup checks: the start-up and login, the shared program session on this
// thread's loop, the Start command, the run loop, the exit and the report. The steps are called
// in the order they are declared.
class Run {
 public:
  Run(RunSetup setup, StopSignals* signals)
      : m_options(std::move(setup.options)),
        m_account(std::move(setup.account)),
        m_password(std::move(setup.password)),
        m_strategyFile(DefaultStrategyFile(m_options.credit)),
        m_boxes(std::make_shared<ConsoleBoxes>()),
        m_window(&m_loop, &m_watch),
        m_display(stderr, ProgressModeOf(m_options.quiet), RealElapsedMs) {
    m_signals = signals;
  }
  ~Run() { WipeText(&m_password); }

  // Returns 0 once logged in, otherwise the exit code (the line is printed).
  int StartAndLogIn();
  void Open();
  void AwaitStartupQueries();
  void StartCommand();
  void RunUntilDone();
  void Settle();
  void Exit();
  int Finish();

 private:
  Store& TheStore() { return *m_startup->GetStore(); }
  Desk& TheDesk() { return m_program->DeskRef(); }
  AppDeskSessions& Sessions() { return m_program->Sessions(); }
  void PrintBoxes();
  void RefreshTotals();
  std::vector<int32_t> ChosenIds();
  void Follow(const std::vector<int32_t>& ids);
  void StartContinuingOrAfresh(const std::vector<int32_t>& ids);
  OrderRows RowsNow();
  void ShowProgress(bool last = false);
  // One pass's look at the followed strategies; false when the run is over.
  bool KeepGoing(int64_t now);
  // Stops every running strategy as the Stop command does.
  void StopRunning();
  // True once a stop signal came (noted in m_signal).
  bool Signalled();
  void TakeReports();
  // What a second signal leaves in the log: the queued lines and the closing lines.
  void LastWords();

  StopSignals* m_signals = nullptr;
  int m_signal = 0;  // the stop signal the run ended on, 0: none
  RunOptions m_options;
  std::string m_account;
  std::string m_password;
  const std::string m_strategyFile;
  std::shared_ptr<ConsoleBoxes> m_boxes;
  std::unique_ptr<AppStartup> m_startup;
  MessageLoop m_loop;
  ExecutionWatch m_watch;
  RunWindow m_window;
  std::unique_ptr<ProgramSession> m_program;
  // With the virtual clock (speed = max): the clock, the simulated broker and the driver that
  // moves the clock once the desk, the engine and the broker are idle.
  std::shared_ptr<ManualClock> m_virtualClock;
  std::shared_ptr<sim::SimBroker> m_broker;
  std::unique_ptr<ClockDriver> m_driver;
  ProgressDisplay m_display;
  int m_exitCode = 0;
  std::string m_failure;
  std::vector<Followed> m_followed;
  bool m_stoppedAtUntil = false;
  std::vector<StrategyReport> m_reports;
  std::vector<FillLine> m_fillLines;
  std::map<int32_t, std::vector<TimeSlice>> m_slicesRun;
  std::map<int32_t, std::vector<PlannedOrder>> m_plansRun;
  std::string m_notes;
  // The desk whose totals the last words give, while it exists (the watcher thread reads it).
  std::mutex m_lastWordsMu;
  const Desk* m_lastWordsDesk = nullptr;
};

int Run::StartAndLogIn() {
  InstallMessageBoxService(m_boxes);
  std::string speedError;
  if (!CheckClockSpeedText(m_options.speed, &speedError)) return SetupError(speedError);
  StartupOptions startupOptions;
  startupOptions.workDir = ".";
  // This runner drives the virtual clock of `speed = max` itself.
  startupOptions.simulatedDay.virtualClockAllowed = true;
  startupOptions.simulatedDay.speed = m_options.speed;
  startupOptions.simulatedDay.journal = {m_options.journal, m_options.freshDay};
  m_startup = std::make_unique<AppStartup>(startupOptions);
  m_startup->PresetLogin(m_account, m_password);
  AppStartup::Result started = m_startup->Start();
  if (started != AppStartup::Result::kReady) {
    WipeText(&m_password);
    m_boxes->Drain();  // the refusal's box says what Error() says
    return SetupError(m_startup->Error().empty() ? "the start-up was refused" : m_startup->Error());
  }
  // On the virtual clock nothing else moves the clock until the desk's driver exists: the
  // start-up's waits move it themselves, so that an answer that never comes ends them as it does on
  // any clock.
  m_virtualClock = m_startup->VirtualClock();
  if (m_virtualClock) {
    const auto& fronts = m_startup->Settings().fronts;
    std::string unused;
    m_broker = OpenSimulatedBroker(m_options.credit ? fronts.creditTradeFront : fronts.tradeFront,
                                   startupOptions.simulatedDay.journal, &unused);
    m_startup->SetClockWait([this](const std::function<bool()>& done, int64_t timeoutMs) {
      return WaitOnVirtualClock(*m_virtualClock, m_broker.get(), NowTicks() + timeoutMs * kTicksPerMs, done);
    });
  }
  int loginState = m_startup->LoginAndWait(m_account, m_password, m_options.credit, kLoginWaitMs);
  WipeText(&m_password);
  if (loginState != 1) {
    m_boxes->Drain();
    std::string why = loginState == 3 ? "login refused: " + TheStore().LastLoginError() : "no answer to the login";
    m_startup->Shutdown();
    return SetupError(why);
  }
  m_startup->AfterLogin();
  return 0;
}

// What the main window does when it opens; this thread's loop plays the window.
void Run::Open() {
  ProgramSession::Options sessionOptions;
  sessionOptions.credit = m_options.credit;
  sessionOptions.dispatcher = &m_loop;
  // A lost connection rings the terminal's bell, as the window beeps.
  if (isatty(STDERR_FILENO) != 0) sessionOptions.beep = [] { std::fputc('\a', stderr); };
  // The first total is taken after the runner's own refresh (RefreshTotals).
  sessionOptions.initialTotalWhenQueriesDone = false;
  if (m_virtualClock) sessionOptions.engineDrive = EngineDrive::kStepped;
  m_program = std::make_unique<ProgramSession>(*m_startup, TheStore(), std::move(sessionOptions));
  ProgramSession::Hooks hooks;
  hooks.makeWindow = [this](Desk& desk) {
    m_window.SetDesk(&desk);
    DeskObserver observer;
    observer.onStrategyTrade = [this](int32_t id, const std::string& key, const TradeRecord& trade) {
      m_watch.OnFill(id, key, trade, NowTicks());
    };
    desk.SetObserver(std::move(observer));
    return m_window.Handle();
  };
  hooks.pump = [this] { m_loop.ProcessPending(); };
  hooks.connectionsReleased = [this] { TakeReports(); };
  m_program->Open(std::move(hooks));
  {
    std::lock_guard<std::mutex> lock(m_lastWordsMu);
    m_lastWordsDesk = &TheDesk();
  }
  if (m_signals) m_signals->SetLastWords([this] { LastWords(); });
  if (m_virtualClock) {
    m_driver = std::make_unique<ClockDriver>(*m_virtualClock, m_loop, TheDesk().Engine(), m_broker.get());
  }
}

void Run::PrintBoxes() {
  for (const std::string& text : m_boxes->Drain()) m_display.Note("twap-run run: " + text);
}

// Funds and positions refreshed as the refresh button (刷新资金股份) does, then the total assets
// computed once more. Bounded: a missing answer leaves the last total.
void Run::RefreshTotals() {
  Desk& desk = TheDesk();
  // Stock: the price steps follow the funds answer, then the positions and the repurchases;
  // credit: the margin follows the funds answer (the total is the credit fund's own field).
  int wanted = desk.RefreshAnswers() + (m_options.credit ? 1 : 2);
  desk.MarkManualRefresh();
  Sessions().QueryFunds();
  if (m_driver) {
    // The virtual clock stands still meanwhile: the chain has ended once everything is idle.
    m_driver->Settle();
  } else if (m_loop.RunUntil([&] { return desk.RefreshAnswers() >= wanted; }, kRefreshRealMs)) {
    // The repurchase answer follows the positions at once.
    m_loop.RunUntil([] { return false; }, RealMsOfClock(kRepoAnswerClockMs, kRepoAnswerRealMs));
  }
  m_window.HoldTotals(false);
  Message recompute(UM_FUNDS_UPDATED);
  m_window.HandleMessage(recompute);
}

void Run::AwaitStartupQueries() {
  StartupQuerySequence& queries = m_program->Queries();
  if (m_program->QueriesStarted()) {
    if (m_driver) {
      // On the virtual clock the window's duties wait until the queries are done, so that the
      // requests of the two never interleave differently from one run to the next.
      // The clock moves only while the sequence waits for an answer that has not come, so a
      // dropped answer ends its step after the query timeout of clock time.
      QueryEvent& answers = TheStore().m_queryEvent;
      WaitOnVirtualClock(*m_virtualClock, m_broker.get(), NowTicks() + kStartupQueriesLimitMs * kTicksPerMs,
                         [&] { return queries.Finished(); },
                         [&]() -> int64_t {
                           const int64_t until = answers.WaitingUntil();
                           return until == 0 ? -1 : until;
                         });
      m_driver->Settle();
    } else {
      m_loop.RunUntil([&] { return queries.Finished(); });
    }
  }
  // A day continued after a restart (QryOldTrade=1 fetches it): say what the broker already holds.
  Store& store = TheStore();
  if (const size_t orders = store.Orders().Size(), trades = store.m_tradeRows.Size(); orders + trades > 0) {
    m_display.Note(StrFormat("twap-run run: the day so far: %zu orders and %zu trades at the broker", orders, trades));
  }
  if (TheDesk().Limits().Any()) m_display.Note("twap-run run: risk limits: " + RiskLimitsText(TheDesk().Limits()));
  // The first total (the one the closing line compares with) is taken on the complete store.
  if (Sessions().TradingLoggedIn()) RefreshTotals();
  m_window.HoldTotals(false);
  PrintBoxes();
  if (!m_program->StrategyFileLoaded()) {
    m_failure = "cannot read strategy file '" + JoinPath(m_options.workDir, m_strategyFile) + "'";
  } else if (queries.ExitCode() != kStartupQueriesDone) {
    m_failure = "the start-up queries failed (see the log)";
  }
}

std::vector<int32_t> Run::ChosenIds() {
  std::vector<int32_t> ids;
  if (m_options.startAll) {
    for (const StrategyPtr& s : TheDesk().Strategies().All()) ids.push_back(s->m_strategyId);
    return ids;
  }
  for (int32_t id : m_options.startIds) {
    if (!TheDesk().Strategies().Find(id)) {
      m_failure = StrFormat("no strategy %d in '%s'", id, m_strategyFile.c_str());
      break;
    }
    ids.push_back(id);
  }
  return ids;
}

// The Start command, with the window's checks.
void Run::StartCommand() {
  if (!m_failure.empty()) return;
  if (Signalled()) return;  // stopped before anything started: the exit procedure follows
  std::vector<int32_t> ids = ChosenIds();
  if (!m_failure.empty()) return;
  // The market data login was sent with the trading login; its answer may still be on its way.
  int64_t marketDataDeadline = NowTicks() + kLoginWaitMs * kTicksPerMs;
  auto marketDataAnswered = [&] { return TheStore().m_marketDataLoggedIn.load() != 0 || NowTicks() >= marketDataDeadline; };
  if (m_driver) m_driver->RunUntil(marketDataDeadline, marketDataAnswered);
  else m_loop.RunUntil(marketDataAnswered);
  // On the virtual clock every answer of the start-up (the quotes of the codes subscribed so far
  // among them) is in before the strategies start, whatever the machine's load.
  if (m_driver) m_driver->Settle();
  if (const int64_t until = UntilTicks(m_options); until >= 0 && NowTicks() >= until) {
    m_display.Note("twap-run run: the start-up ended after --until " + ClockText(m_options.untilSeconds) +
                   ": no strategy is started");
    m_stoppedAtUntil = true;
  } else if (!Sessions().TradingLoggedIn()) {
    ShowMessageBox(LoadText(kTextTradeLinkDown));
  } else if (!Sessions().MarketDataLoggedIn()) {
    ShowMessageBox(LoadText(kTextMarketLinkDown));
  } else if (ids.empty()) {
    ShowMessageBox(LoadText(kTextNoStrategySelected));
  } else {
    if (m_options.oneKey) {
      OneKeySettings settings;
      settings.priceType = PriceTypeName(m_options.oneKeyPriceCode);
      settings.orderSeconds = m_options.oneKeyOrderSeconds;
      settings.cancelSeconds = m_options.oneKeyCancelSeconds;
      settings.orderVolume = m_options.oneKeyVolume;
      TheDesk().RunOneKey(ids, settings);
    } else {
      StartContinuingOrAfresh(ids);
    }
    Follow(ids);
  }
  if (m_followed.empty()) m_exitCode = 1;
  PrintBoxes();
}

// Strategies that traded or placed orders earlier today continue from there (--fresh: afresh);
// the note says what each found.
void Run::StartContinuingOrAfresh(const std::vector<int32_t>& ids) {
  const bool fresh = m_options.fresh;
  TheDesk().SetContinueQuestion([this, fresh](const Strategy& s, const EarlierExecutions& found) {
    m_display.Note(StrFormat("twap-run run: strategy %d %s: %lld shares traded earlier today in %d orders, %d working",
                             s.m_strategyId, fresh ? "starts afresh" : "continues",
                             static_cast<long long>(found.tradedVolume), found.orders,
                             static_cast<int>(found.working.size())));
    return !fresh;
  });
  // A plan the account cannot cover starts anyway: the run says so (a warning, and the log line).
  TheDesk().SetShortfallQuestion([this](const Strategy& s, const std::string& shortfall) {
    m_display.Note(StrFormat("twap-run run: warning: strategy %d %s: %s", s.m_strategyId, s.m_code.c_str(),
                             shortfall.c_str()));
    return true;
  });
  TheDesk().StartStrategies(ids);
}

void Run::Follow(const std::vector<int32_t>& ids) {
  int64_t now = NowTicks();
  bool changed = false;
  for (int32_t id : ids) {
    Followed f;
    f.strategy = TheDesk().Strategies().Find(id);
    // Refused (its box says why) or over before it began; a plan done earlier today starts as done.
    const std::shared_ptr<const StrategyPicture> picture = f.strategy->Picture();
    const bool doneEarlier = picture->state == kStateFinished && picture->tradedVolume >= picture->TotalVolume();
    if (picture->state != kStateRunning && !doneEarlier) m_exitCode = 1;
    m_followed.push_back(std::move(f));
  }
  FollowStates(m_followed, m_watch, now, &changed);
}

OrderRows Run::RowsNow() {
  return TheDesk().OrderRowMap();
}

void Run::ShowProgress(bool last) {
  // A quiet run shows nothing: no picture or order row is looked at for it.
  if (m_followed.empty() || m_display.DisplayMode() == ProgressDisplay::Mode::kQuiet) return;
  std::vector<ProgressMark> marks;
  marks.reserve(m_followed.size());
  for (const Followed& f : m_followed) {
    const std::shared_ptr<const StrategyPicture> picture = f.strategy->Picture();
    marks.push_back({picture->strategyId, picture->state, picture->curSlice});
  }
  if (!last && !m_display.Due(marks)) return;
  auto rows = RowsNow();
  std::vector<StrategyProgress> progress;
  for (const Followed& f : m_followed) progress.push_back(ProgressOf(f, rows));
  m_display.Show(progress, NowText("%H:%M:%S"), last);
}

void Run::RunUntilDone() {
  const int64_t until = UntilTicks(m_options);
  while (m_failure.empty() && !m_followed.empty()) {
    // A pass ends at --until at the latest, so the strategies stop at its second on every clock.
    const int64_t passEnd = NowTicks() + kVirtualPassMs * kTicksPerMs;
    if (m_driver) {
      m_driver->RunTo(until >= 0 ? std::min(passEnd, std::max(until, NowTicks())) : passEnd);
    } else {
      const int passMs = until >= 0 ? RealMsOfClock((until - NowTicks()) / kTicksPerMs, kPassRealMs) : kPassRealMs;
      m_loop.RunUntil([] { return false; }, passMs, kPassRealMs);  // woken by messages only
    }
    // The window's list refresh ends a one-key strategy whose volume is all traded.
    if (m_options.oneKey) TheDesk().FinishCompleted();
    int64_t now = NowTicks();
    bool changed = false;
    FollowStates(m_followed, m_watch, now, &changed);
    PrintBoxes();
    ShowProgress();

    if (Signalled()) {
      StopRunning();
      break;
    }
    if (until >= 0 && now >= until) {
      StopRunning();
      m_stoppedAtUntil = true;
      break;
    }
    if (!KeepGoing(now)) break;
  }
}

void Run::StopRunning() {
  std::vector<int32_t> running;
  for (const Followed& f : m_followed) {
    if (f.strategy->Picture()->state == kStateRunning) running.push_back(f.strategy->m_strategyId);
  }
  if (!running.empty()) TheDesk().StopStrategies(running, kStateManualStop);
}

bool Run::Signalled() {
  if (m_signal == 0 && m_signals) m_signal = m_signals->Received();
  return m_signal != 0;
}

void Run::LastWords() {
  EventLog log(".");
  log.FlushQueued();
  std::lock_guard<std::mutex> lock(m_lastWordsMu);
  if (m_lastWordsDesk) {
    const double total = m_lastWordsDesk->TotalAssets();
    log.WriteDirect(StrFormat("%s,总资产=%.2f,资产增值=%.2f \r\n", LogStamp().c_str(), total,
                              total - m_lastWordsDesk->InitialTotalAssets()));
  }
  log.WriteDirect(LogStamp() + ",主程序退出 \r\n");
}

bool Run::KeepGoing(int64_t now) {
  bool going = false;
  std::vector<int32_t> toResume;
  for (const Followed& f : m_followed) {
    const std::shared_ptr<const StrategyPicture> picture = f.strategy->Picture();
    const int32_t state = picture->state;
    if (state == kStateRunning) {
      going = true;
      // Without --resume nothing else is looked for: one running strategy keeps the run going.
      if (!m_options.resume) return true;
    }
    // An automatic pause waits for the connections only while the strategy has time left.
    if (m_options.resume && state == kStateAutoPaused && picture->lastSliceEnd > now) {
      going = true;
      toResume.push_back(f.strategy->m_strategyId);
    }
  }
  if (!toResume.empty() && Sessions().TradingLoggedIn() && Sessions().MarketDataLoggedIn()) {
    TheDesk().StartStrategies(toResume);
  }
  return going;
}

void Run::Settle() {
  if (!m_followed.empty()) {
    // Let the last cancels and reports come in and the runner threads write their summaries.
    int64_t settleEnd = NowTicks() + kSettleMs * kTicksPerMs;
    if (m_driver) m_driver->RunTo(settleEnd);
    else m_loop.RunUntil([&] { return NowTicks() >= settleEnd; }, 10'000);
    bool changed = false;
    FollowStates(m_followed, m_watch, NowTicks(), &changed);
    ShowProgress(true);
    PrintBoxes();
  }
  if (m_failure.empty() && Sessions().TradingLoggedIn()) {
    // The fills of the day moved cash into shares, but the store's positions are those of the last
    // position answer: refresh, so that the closing total-assets line counts the shares bought
    // and sold.
    RefreshTotals();
  }
}

// Taken once the connections are released: no report can change a strategy any more.
void Run::TakeReports() {
  auto rows = RowsNow();
  bool changed = false;
  FollowStates(m_followed, m_watch, NowTicks(), &changed);
  for (const Followed& f : m_followed) {
    m_reports.push_back(ReportOf(f, rows, m_watch, TheStore(), m_options.credit));
    m_reports.back().workingOrders = WorkingOrdersOf(f, TheStore());
    m_notes += ShortfallNote(f, rows, m_reports.back(),
                             m_stoppedAtUntil ? "at --until" : m_signal != 0 ? std::string("by ") + SignalName(m_signal) : "");
  }
  // The fills file's lines only when it is asked for.
  if (!m_options.fillsPath.empty() || !m_options.htmlPath.empty()) {
    m_fillLines = FillLinesOf(m_followed, m_watch, NowTicks());
  }
  // The day report's schedules: the slices the strategies ran with.
  if (!m_options.htmlPath.empty()) {
    for (const Followed& f : m_followed) {
      const std::shared_ptr<const StrategyPicture> picture = f.strategy->Picture();
      m_slicesRun[picture->strategyId] = picture->slices;
      m_plansRun[picture->strategyId] = m_watch.Plan(picture->strategyId);
    }
  }
}

// The main window's exit procedure, then the desk and the store are freed.
void Run::Exit() {
  // From here the exit procedure writes the closing lines itself, moments later.
  if (m_signals) {
    m_signals->Ending();
    m_signals->SetLastWords({});
  }
  {
    std::lock_guard<std::mutex> lock(m_lastWordsMu);
    m_lastWordsDesk = nullptr;
  }
  m_program->Exit();
  m_window.Close();
  m_program.reset();
  m_startup->DestroyStore();
  m_startup->SetClockWait({});  // it uses the broker and the clock, which go before the start-up
  PrintBoxes();
}

int Run::Finish() {
  if (!m_failure.empty()) {
    std::fprintf(stderr, "twap-run run: %s\n", m_failure.c_str());
    return 2;
  }
  for (const StrategyReport& r : m_reports) {
    bool endedWell = r.state == kStateFinished || (m_stoppedAtUntil && r.state == kStateManualStop);
    if (!endedWell) m_exitCode = 1;
  }
  Signalled();
  std::fputs(SummaryTable(m_reports).c_str(), stdout);
  std::fputs(m_notes.c_str(), stdout);
  int64_t working = 0;
  const std::string workingText = WorkingOrdersText(m_reports, &working);
  if (working > 0) {
    std::fprintf(stderr, "twap-run run: %lld order%s still working at the broker: %s\n", static_cast<long long>(working),
                 working == 1 ? "" : "s", workingText.c_str());
  }
  if (!m_options.reportPath.empty()) {
    std::string error;
    if (!WriteReportFile(m_options.reportPath, m_reports, &error)) {
      std::fprintf(stderr, "twap-run run: cannot write the report '%s': %s\n", m_options.reportPath.c_str(),
                   error.c_str());
      return 2;
    }
    std::printf("report: %s\n", m_options.reportPath.c_str());
  }
  if (!m_options.fillsPath.empty()) {
    std::string error;
    if (!WriteFillsFile(m_options.fillsPath, m_fillLines, &error)) {
      std::fprintf(stderr, "twap-run run: cannot write the fills file '%s': %s\n", m_options.fillsPath.c_str(),
                   error.c_str());
      return 2;
    }
    std::printf("fills: %s\n", m_options.fillsPath.c_str());
  }
  if (!m_options.htmlPath.empty()) {
    std::string error;
    if (!WriteDayReportFile(m_options.htmlPath, DayReportOfRun(m_reports, m_fillLines, m_slicesRun, m_plansRun, m_account), &error)) {
      std::fprintf(stderr, "twap-run run: cannot write the day report '%s': %s\n", m_options.htmlPath.c_str(),
                   error.c_str());
      return 2;
    }
    std::printf("html: %s\n", m_options.htmlPath.c_str());
  }
  std::fflush(stdout);
  return m_signal != 0 ? ExitCodeOfSignal(m_signal) : m_exitCode;
}

}  // namespace

int RunRunCommand(int argc, char** argv) {
  // Before any thread starts, so that every thread leaves the two signals to the watcher.
  StopSignals signals;
  signals.Install();
  RunSetup setup;
  if (int code = CheckSetup(argc, argv, &setup); code != 0) return code;
  Run run(std::move(setup), &signals);
  if (int code = run.StartAndLogIn(); code != 0) return code;
  run.Open();
  run.AwaitStartupQueries();
  run.StartCommand();
  run.RunUntilDone();
  run.Settle();
  run.Exit();
  return run.Finish();
}

}  // namespace twap::cli
