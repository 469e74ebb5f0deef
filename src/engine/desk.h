// The desk: the main window's engine duties without any toolkit.
//
// It owns the strategies (m_strategies, shared-owned and guarded), the engine's sequence (every
// strategy run's passes, the dispatch of the order and cancel queues and, when the desk has a
// store, the position monitors, which it installs as the store's monitor sequence), the order
// rows and the pending quotes of orders not yet reported (m_rows, an OrderRowBook), and routes
// order and trade reports to the strategy books. It also carries the main window's non-visual
// connection duties (logins on front connection, automatic pause on disconnection, the refresh
// chain of the start-up queries, tips, total assets). Its pieces are in files by role:
// desk_commands.cpp, desk_dispatch.cpp, desk_reports.cpp, desk_order_rows.h/.cpp and
// desk_connection.cpp (docs/architecture.md, "The engine's pieces and the road of one order").
//
// Threads:
// - The desk is a MessageTarget driven on one thread, the desk thread (the GUI thread, or a
//   MessageLoop in the headless runner and the tests). HandleMessage, the commands and the
//   observer callbacks run on that thread only.
// - The engine's sequence (EventSequence) runs the strategy runs, the dispatch and the routing of
//   strategy orders' reports (handed over by the trading callbacks through the store's report
//   route; the window's part of each report is posted on to the desk thread afterwards) one piece
//   of work at a time: on its own thread (EngineDrive::kOwnThread, the window and real-time runs), or
//   stepped by whoever drives the clock (EngineDrive::kStepped: the tests and the virtual clock,
//   which call Engine().RunDue() on the desk thread, so everything runs on one thread in a fixed
//   order). The accessors marked "any thread" take their own locks and return copies.
// - The windows read each strategy's published picture, never its live members: a routed report
//   and every command publish the strategies they changed before they return; a run's pass and a
//   send of the dispatch leave it to m_pictures, which publishes once the moment's due work ran.
// - Shutdown (called by the destructor) ends the position monitors, stops the engine's sequence
//   and ends what remains of the runs; call it on the desk thread before the store goes away.
//
// Ownership: messages carry owned payloads (orders, cancel copies, trade copies, tips) that the
// desk frees; store records arrive as store references and stay owned by the store.
// Errors are reported through log lines, tips and message boxes; nothing throws.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/child_order_record.h"
#include "engine/desk_observer.h"
#include "engine/desk_order_rows.h"
#include "engine/engine_services.h"
#include "engine/order_messages.h"
#include "engine/picture_publisher.h"
#include "engine/risk_limits.h"
#include "engine/strategy_runner.h"
#include "gateway/report_route.h"
#include "platform/event_sequence.h"
#include "platform/messages.h"
#include "platform/sequence_checker.h"
#include "strategy/strategy_list.h"

namespace twap {

class Store;

// The session operations behind the desk's connection duties (the app wires them to the trading and
// market data sessions of the current mode). Called on the desk thread.
class DeskSessions {
 public:
  virtual ~DeskSessions() = default;
  virtual bool TradingLoggedIn() = 0;
  virtual bool MarketDataLoggedIn() = 0;
  // The trading login of the current mode with the account and password of the login.
  virtual void SendTradingLogin() = 0;
  virtual void SendMarketDataLogin() = 0;
  virtual void ResubscribeAll() = 0;
  virtual void QueryFunds() = 0;
  virtual void QueryPositions() = 0;
  virtual void QueryPriceTicks() = 0;
  virtual void QueryRealTimeMargin() = 0;
  virtual void QueryRepoInTransit() = 0;
  // Total assets as the main window computes them (fund fields, positions at their latest prices,
  // repurchases in transit; the credit fund's total in credit mode).
  virtual double ComputeTotalAssets() = 0;
  virtual void Beep() {}
};

// Posted to the desk (any thread) by whoever owns the start-up query sequence once it has ended:
// the desk takes the start-of-day total assets then (see DeferInitialTotalAssets).
inline constexpr uint32_t UM_DESK_STARTUP_QUERIES_DONE = WM_USER + 0x1d8;

struct OneKeySettings {
  std::string priceType;  // one of the twelve offered price type names
  int orderSeconds = 5;
  int cancelSeconds = 5;
  int orderVolume = 100;
};

// Who runs the engine's sequence.
enum class EngineDrive { kOwnThread, kStepped };

class Desk final : public MessageTarget, public DispatchQueues, public ReportSink {
 public:
  // `services`, `sessions` and `store` must outlive the desk; `sessions` may be null (no connection
  // duties). The store takes the tips and the total assets; a desk without one (the engine's own
  // tests) keeps its tips in LocalTips.
  Desk(EngineServices& services, Dispatcher* dispatcher, DeskSessions* sessions = nullptr,
       Store* store = nullptr, EngineDrive drive = EngineDrive::kOwnThread);
  ~Desk() override;
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  // The handle strategies and callback objects post to (any thread).
  WindowHandle Handle() const { return m_endpoint.Handle(); }
  void SetObserver(DeskObserver observer) { m_observer = std::move(observer); }
  // Asked on Start for a strategy that traded or has orders earlier today: true to continue from
  // what was done, false to start afresh. Without one every such strategy continues.
  using ContinueQuestion = std::function<bool(const Strategy& strategy, const EarlierExecutions& found)>;
  void SetContinueQuestion(ContinueQuestion ask) { m_askContinue = std::move(ask); }
  // Keeps the record of today's child orders at `path` (each order's slice, written before it is
  // sent) and reads what it already holds: a start that continues from earlier today gives each
  // earlier order to the slice that made it. False when the file cannot be written.
  bool OpenChildOrderRecord(const std::string& path);
  // Asked on Start for a strategy whose plan the account cannot cover (a buy's amount at the latest
  // price over the available funds, a sell over the sellable shares), with the shortfall: true to
  // start anyway. Without one every such strategy starts (the log says so).
  using ShortfallQuestion = std::function<bool(const Strategy& strategy, const std::string& shortfall)>;
  void SetShortfallQuestion(ShortfallQuestion ask) { m_askShortfall = std::move(ask); }
  // The pre-trade limits every strategy order passes at the dispatch (set before the first start).
  void SetRiskLimits(RiskLimits limits) { m_riskLimits = std::move(limits); }
  const RiskLimits& Limits() const { return m_riskLimits; }
  // The account's orders and cancels today and in its busiest second (every sender counts).
  RequestRateGuard::Figures RequestFigures() const { return m_rateGuard.Now(); }
  // What each strategy of the list did earlier today, for the views (m_earlierTradedVolume and
  // m_earlierOrders of strategies not running); the desk calls it when the start-up queries end.
  void NoteEarlierExecutions();
  StrategyList& Strategies() { return m_strategies; }
  RunnerEnv Env() {
    return RunnerEnv{&m_services,   &m_engine, &m_badQuotes, &m_activeRuns, &m_quoteWatchers,
                     &m_riskLimits, this,      &m_pictures, &m_runs};
  }
  // The dispatch's queues (any thread): what is queued is sent by the dispatch on the engine's
  // sequence, cancels first, one request every 10 ms.
  bool QueueOrder(StrategyOrderMsg order) override;
  void QueueCancel(const OrderRecord& order) override;
  // Reports of strategy orders, from the trading callbacks (any thread): routed to their strategy
  // on the engine's sequence, which then posts the window's part of them to the desk's thread.
  void RouteOrderReport(const OrderRecord& order) override;
  void RouteTradeReport(const TradeRecord& trade) override;
  void RouteOrderRejected(const OrderEntryRecord& entry) override;
  void RouteCancelRejected(const CancelRecord& cancel) override;
  // The sequence the runs and the dispatch run on (stepped drives call its RunDue).
  EventSequence& Engine() { return m_engine; }

  void HandleMessage(Message& msg) override;

  // ---- Commands (desk thread) ----
  // Start command for the given strategies (after the window's checks and confirmation): subscribes
  // their codes, takes each one's price step, clears the one-key flag and starts every strategy
  // that is not running; starts the dispatch when needed. Returns how many started.
  int StartStrategies(const std::vector<int32_t>& ids);
  // Stop (-3) or pause (-4) of the given strategies.
  void StopStrategies(const std::vector<int32_t>& ids, int code);
  // Ctrl+Alt+F: every running strategy stops (-3) and the dispatch is stopped.
  void EmergencyStop();
  // One-key command after its dialog: prepares the strategies (messages for refused volumes),
  // checks the connections, stops the running ones and starts them in one-key mode. Returns how
  // many started.
  int RunOneKey(const std::vector<int32_t>& ids, const OneKeySettings& settings);
  // The strategy list's refresh (every second): a running one-key strategy whose traded volume
  // reached its total, or another running strategy whose last slice end has passed, finishes (-2).
  void FinishCompleted();
  // A finished one-key run that traded the strategy's whole volume makes it an ordinary strategy
  // again (the strategy list asks when it shows one): its one-key mark is cleared and its picture
  // published. False, and nothing changes, for a strategy not in that state.
  bool EndFinishedOneKey(int32_t strategyId);
  // Start-of-day total assets (the one the exit line compares with, logged as "总资产=" and shown
  // with `startup` true). By default the first UM_FUNDS_UPDATED gives it; after
  // DeferInitialTotalAssets (call it before the start-up queries start) the funds answers of the
  // start-up only update the current total, which may still miss the positions, and the start-of-day
  // total is taken by SetInitialTotalAssets (or UM_DESK_STARTUP_QUERIES_DONE) on the complete store.
  // Only the first SetInitialTotalAssets counts; later ones only update the current total.
  void DeferInitialTotalAssets() { m_deferInitialTotal = true; }
  void SetInitialTotalAssets();
  // Manual fund refresh (button): the next total assets computation counts as a refresh.
  void MarkManualRefresh() { m_manualRefresh = true; }
  // The pictures of every strategy again, after a command outside the desk changed strategies
  // (the parameter editor, an import).
  void PublishAllPictures() { PublishPictures(m_strategies.All()); }
  // Stops the engine's sequence and ends the runs that stopped running (exit; also the
  // destructor).
  void Shutdown();

  // ---- State for the views (any thread) ----
  bool AnyRunning() const;
  bool DispatchStopped() const { return m_dispatchStopped.load(); }
  std::vector<std::pair<std::string, StrategyOrderRow>> OrderRows() const { return m_rows.Rows(); }
  // The same rows by order key, copied once (a reader that looks rows up by key).
  std::map<std::string, StrategyOrderRow> OrderRowMap() const { return m_rows.RowMap(); }
  bool FindOrderRow(const std::string& orderKey, StrategyOrderRow* out) const { return m_rows.FindRow(orderKey, out); }
  double TotalAssets() const { return m_totalAssets.load(); }
  // Computes the total assets again from the store now (the desk's thread), as a funds update
  // does.
  void RecomputeTotalAssets() { OnFundsUpdated(); }
  // Answers of the refresh chain handled so far: the funds answers that end the funds part (margin
  // or price steps) and the position answers. Whoever refreshes and waits for the store compares
  // it with its value before the refresh. Any thread.
  int RefreshAnswers() const { return m_refreshAnswers.load(); }
  double InitialTotalAssets() const { return m_initialTotalAssets.load(); }
  // Tips added while no store is installed (otherwise they go to the store's TipFeed).
  std::vector<std::string> LocalTips() const;
  size_t PendingQuoteCount() const { return m_rows.PendingQuoteCount(); }
  size_t QueuedOrderCount() const;
  // Engine work not yet finished: strategy runs (until their summary is written) and an active
  // dispatch. Any thread.
  size_t ActiveWork() const;

 private:
  // ---- Messages (desk.cpp). The report messages (desk_reports.cpp) and the sessions' messages
  // (desk_connection.cpp) are each taken by their piece: true when the message was one of theirs.
  bool HandleReportMessage(Message& msg);
  bool HandleSessionMessage(Message& msg);
  // Publishes the pictures of the strategies a command changed (the desk thread).
  static void PublishPictures(const std::vector<std::shared_ptr<Strategy>>& changed);

  // ---- Commands and start checks (desk_commands.cpp, the desk thread)
  // Before a start that is not a resume: what the strategy did earlier today, the choice between
  // continuing and starting afresh (logged), and the start.
  bool StartWithEarlierExecutions(const std::shared_ptr<Strategy>& s);
  // Whether the strategy starts with `volumeToTrade` still to trade: true when the account covers
  // it, else the shortfall question's answer (logged either way).
  bool AccountCoversStart(const Strategy& s, int64_t volumeToTrade);
  // Checks the one-key volume of one chosen strategy against its security (a box names what is
  // wrong) and stores the one-key settings on its last slice; false leaves the strategy out.
  bool PrepareOneKey(Strategy& s, const OneKeySettings& st, bool credit);

  // ---- The dispatch (desk_dispatch.cpp), on the engine's sequence unless marked
  void EnsureDispatchRunning();  // the desk thread
  void ReserveOrderRoom(int started);  // the desk thread
  // The dispatch: one request per step, 10 ms apart; first every cancel queued, then (outside the
  // noon break) every order queued, then the cancels again.
  void KickDispatch();  // any thread
  void DispatchStep();
  void SetDispatchTimer(int64_t due);
  void DispatchExit();
  // Sends one queued cancel; false when there was none.
  bool SendNextCancel();
  // Sends one order; true when it reached the broker's API (the next request keeps its spacing).
  bool SendOne(StrategyOrderMsg& msg);
  // The order entry of a strategy order that may go (its price is sane, it passes the risk limits
  // and the account has a shareholder account on its exchange); false when it may not, its volume
  // then given to the strategy's offset.
  bool PrepareEntry(Strategy& s, const StrategyOrderMsg& msg, OrderEntryRecord* entry);
  // An order the broker's API did not take (`rc` < 0): logged, and its volume released once.
  void InsertFailed(Strategy& s, const StrategyOrderMsg& msg, const std::string& key, int rc);
  // The risk limits at the dispatch: false when the order may not go; it was then logged, tipped
  // and its volume given to the strategy's offset.
  bool PassesRiskLimits(Strategy& s, const StrategyOrderMsg& msg);
  // Counts an order or cancel the account sent at `sentAt` (any thread), with the warning when it
  // nears a limit.
  void CountRequest(int64_t sentAt);
  // Releases an order's volume to its strategy's offset at most once (failed send, refusal, '7').
  bool ReleaseOnce(const std::string& orderKey);
  // The books, keys, pending quote and (credit) row of an order about to be sent, and their removal
  // when the send fails.
  void RecordBeforeSend(Strategy& s, const StrategyOrderMsg& msg, const OrderEntryRecord& entry, const std::string& key);
  void ForgetUnsent(Strategy& s, const std::string& key);
  void DropQueuedOnExit();

  // ---- Report routing (desk_reports.cpp): on the engine's sequence, or on the desk's thread for a
  // report no engine took. The strategy's part of each report; the window's part follows on the
  // desk's thread (the order rows).
  void OnOrderReport(const OrderRecord& rec);
  // False for a trade of a strategy order that was counted before (it is not shown again).
  bool OnTradeReport(const TradeRecord& trade);
  void OnOrderRejected(const OrderEntryRecord& entry);
  void OnCancelRejected(const CancelRecord& cancel);
  // A quote of `codeKey` arrived: the runs of the code that wait for one look again.
  void WakeQuoteWatchers(const QuoteSnapshot* quote);
  // Returns true when the order has just entered the strategy's live book (its cancel check has a
  // new deadline).
  bool StrategyOrderReport(Strategy& s, const OrderRecord& rec);
  // Keeps the exchange's number of the order, by which its trades find it.
  void NoteSysIdOf(Strategy& s, const OrderRecord& rec, const std::string& key);
  // What an order report changed in the strategy's live book.
  struct BookChange {
    bool repeatedCancel = false;  // the cancel was handled before: the report changes nothing more
    // A re-placed order (it carries a chase number) of this run that has just become final.
    bool replacedEnded = false;
    bool entered = false;  // the order has just entered the live book
  };
  // The live book's part of an order report; the caller holds m_orderBookMutex.
  BookChange EnterInLiveBook(Strategy& s, const OrderRecord& rec, const std::string& key, int32_t slice, int64_t run,
                             bool cancelAsked);
  // The run and slice the strategy sent the order in; false when it is not one of its orders.
  bool FindOrderRunAndSlice(Strategy& s, const std::string& key, int64_t* run, int32_t* slice);
  // Enters the trade in the strategy's ledger and counts it; false for a trade counted before.
  bool StrategyTrade(Strategy& s, const TradeRecord& trade, const std::string& knownKey);
  // Publishes what the ledger counted as traded (volume, amount, average, each slice's volume) to
  // the strategy's figures.
  void PublishTraded(Strategy& s);

  // ---- Connection reactions (desk_connection.cpp, the desk thread)
  void OnDisconnected();
  void OnFundsUpdated();
  void AddTip(std::string tip);
  // Session messages: a front came up again (1 trade, 2 market data, 3 resubscribe) and the
  // answers of the startup queries, which ask the next query.
  void OnFrontConnected(int64_t which);
  void OnFundsLoaded(int64_t complete, bool credit);

  EngineServices& m_services;
  Store* m_store;
  DeskSessions* m_sessions;
  MessageEndpoint m_endpoint;
  DeskObserver m_observer;
  ContinueQuestion m_askContinue;
  ChildOrderRecord m_childOrders;
  ShortfallQuestion m_askShortfall;
  RiskLimits m_riskLimits;
  RequestRateGuard m_rateGuard;
  int m_requestHook = 0;  // registration of the desk's count of the account's requests
  BadQuoteCounter m_badQuotes;  // abnormal snapshots in a row, over all strategies of this desk

  StrategyList m_strategies;

  mutable std::mutex m_orderQueueLock;
  std::vector<StrategyOrderMsg> m_orderQueue;
  std::vector<StrategyOrderMsg> m_orderQueueCredit;
  mutable std::mutex m_cancelQueueLock;
  std::vector<OrderRecord> m_cancelQueue;
  std::vector<OrderRecord> m_cancelQueueCredit;
  std::atomic<bool> m_dispatchStopped{true};
  std::atomic<bool> m_dispatchAlive{false};
  std::atomic<bool> m_dispatchKicked{false};
  // Engine-sequence state of the dispatch.
  enum class DispatchPhase { kCancels, kOrders };
  DispatchPhase m_dispatchPhase = DispatchPhase::kCancels;
  std::vector<OrderRecord> m_cancelBatch;
  std::vector<StrategyOrderMsg> m_orderBatch;
  size_t m_batchNext = 0;
  int64_t m_nextSendAt = 0;  // the spacing after the last request
  EventSequence::TimerId m_dispatchTimer = 0;
  std::atomic<int> m_activeRuns{0};
  std::atomic<int> m_quoteWatchers{0};  // runs waiting for a quote of their code

  // The order rows and the window's part of the reports (desk_order_rows.h).
  OrderRowBook m_rows{m_services, m_observer};

  std::mutex m_releasedLock;
  std::set<std::string> m_released;

  bool m_positionsWanted = false;
  bool m_manualRefresh = false;
  bool m_startupAssetsDone = false;
  bool m_deferInitialTotal = false;
  std::atomic<double> m_totalAssets{0};
  std::atomic<double> m_initialTotalAssets{0};
  std::atomic<int> m_refreshAnswers{0};
  mutable std::mutex m_localTipsLock;
  std::vector<std::string> m_localTips;
  bool m_shutDown = false;
  std::atomic<bool> m_queuesClosed{false};  // set by the shutdown: nothing is queued afterwards
  const EngineDrive m_drive;
  // The runs under way (each holds its strategy; the engine's tasks hold runs).
  RunBook m_runs;
  // The strategies' pictures after the engine's pieces (its timer runs on m_engine).
  PicturePublisher m_pictures{m_engine};
  // The desk's thread (bound by the first command or message) and the engine's sequence (bound to
  // m_engine; the shutdown's thread once the sequence has stopped).
  TWAP_SEQUENCE_CHECKER(m_deskSequence);
  TWAP_SEQUENCE_CHECKER(m_engineSequence);
  // Declared after everything its tasks touch, so that it is destroyed (and stopped) first.
  EventSequence m_engine;
};

}  // namespace twap
