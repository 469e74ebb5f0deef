/*
 * Runs the start-up queries on a worker thread. A list of steps pairs a send function with a
 * failure text; the thread gives a step a request number, tells the store's QueryEvent to expect
 * it, sends, and sleeps until the API's callback thread signals completion or failure for that
 * number. The first step that fails ends the run, and the thread then waits for a later login
 * before it starts again from the first step. The thread shares the store and the atomic members
 * with the thread that calls Start and Stop, and Stop must join it before either goes away.
 */
#include "gateway/startup_query_sequence.h"

#include <mutex>

#include "gateway/store.h"
#include "gateway/query_event.h"
#include "gateway/queries.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/clock_wait.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/string_table.h"

namespace twap {

// The lambdas hold the store by reference, so it must outlive the list and the thread that runs
// it. The trailing booleans are oldTradesOnly and dayOrders: orders carry both, trades just the
// first. FailedStep() is a position in this list, so a reordering changes its meaning.
std::vector<QueryStep> StockStartupSteps(Store& store) {
  return {
      {[&store](int id) { return QueryFunds(store, id); }, "%s,登录失败[查资金出错]，请重新登录！\r\n"},
      {[&store](int id) { return QueryPositions(store, id); }, "%s,登录失败[查持仓出错]，请重新登录！\r\n"},
      {[&store](int id) { return QueryShareholderAccounts(store, id); }, "%s,登录失败[查股东账户出错]，请重新登录！\r\n"},
      {[&store](int id) { return QueryCommissionRates(store, id); }, "%s,登录失败[查佣金出错]，请重新登录！\r\n"},
      {[&store](int id) { return QueryOrders(store, id); }, "%s,登录失败[查委托出错]，请重新登录！\r\n", true, true},
      {[&store](int id) { return QueryTrades(store, id); }, "%s,登录失败[查成交出错]，请重新登录！\r\n", true},
      {[&store](int id) { return QueryPriceTicks(store, id); }, "%s,登录失败[查深港通最小价差出错]，请重新登录！\r\n"},
      {[&store](int id) { return QueryExchangeFeeRates(store, id); }, "%s,登录失败！查询交易所费率错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryRepoInTransit(store, true, id); }, "%s,登录失败[查在途回购出错]，请重新登录！\r\n"},
      {[&store](int id) { return QuerySecurities(store, id); }, "%s,登录失败[查证券信息出错]，请重新登录！\r\n"},
  };
}

// The same indexing applies, but positions differ between the lists: a failed orders query gives
// FailedStep() 11 here and 4 for a stock account.
std::vector<QueryStep> CreditStartupSteps(Store& store) {
  return {
      {[&store](int id) { return QueryFunds(store, id); }, "%s,登录失败! 查资金出错，请重新登录！\r\n"},
      {[&store](int id) { return QueryRealTimeMargin(store, id); }, "%s,登录失败！查询实时保证金错误，请重新登录！\r\n"},
      {[&store](int id) { return QuerySecurities(store, id); }, "%s,登录失败！查询证券信息错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryPositions(store, id); }, "%s,登录失败！查询股份错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryShareholderAccounts(store, id); }, "%s,登录失败！查询股东账户错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryCommissionRates(store, id); }, "%s,登录失败！查询佣金错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryExchangeFeeRates(store, id); }, "%s,登录失败！查询交易所费率错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryNewShareInfo(store, id); }, "%s,登录失败！查询新股信息错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryNewShareQuota(store, id); }, "%s,登录失败！查询新股额度错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryCreditInfo(store, id); }, "%s,登录失败！查询投资者融资融券信息，请重新登录！\r\n"},
      {[&store](int id) { return QueryDebts(store, id); }, "%s,登录失败！查询投资者负债信息，请重新登录！\r\n"},
      {[&store](int id) { return QueryOrders(store, id); }, "%s,登录失败！查询委托错误，请重新登录！\r\n", true, true},
      {[&store](int id) { return QueryTrades(store, id); }, "%s,登录失败！查询成交错误，请重新登录！\r\n", true},
      {[&store](int id) { return QueryEligibleSecurities(store, id); }, "%s,登录失败！查询资格证券错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryFinancingPositions(store, id); }, "%s,登录失败！查询融资头寸错误，请重新登录！\r\n"},
      {[&store](int id) { return QueryLendingPositions(store, id); }, "%s,登录失败！查询融券头寸错误，请重新登录！\r\n"},
  };
}

namespace {

// The failure text without its stamp and line end: "登录失败[查持仓出错]，请重新登录！".
std::string FailureMessage(const char* failureText) {
  // With an empty stamp the format yields ",登录失败..." and a line end, so the leading comma and the
  // trailing CR and LF are cut off below.
  std::string text = StrFormat(failureText, "");
  if (!text.empty() && text[0] == ',') text.erase(0, 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

// Destroying a std::thread that is still joinable terminates the process, hence the join here.
StartupQuerySequence::~StartupQuerySequence() { Stop(); }

void StartupQuerySequence::Start(bool credit, Options options) {
  StartSteps(credit ? CreditStartupSteps(m_store) : StockStartupSteps(m_store), std::move(options));
}

void StartupQuerySequence::StartSteps(std::vector<QueryStep> steps, Options options) {
  // An earlier run is joined first: assigning to a joinable std::thread would terminate the
  // process, and the old thread could still write the fields reset below.
  Stop();
  if (options.timeoutSeconds == 0) {
    options.timeoutSeconds =
        IniFile::ReadInt(options.configPath, "COMM", "QueryTimeout", kDefaultQueryTimeoutSeconds);
  }
  // Catches negative values from the caller as well as 0 or less from the file: QueryTimeout=-5
  // gives 30.
  if (options.timeoutSeconds < 1) options.timeoutSeconds = kDefaultQueryTimeoutSeconds;
  if (!options.nextRequestId) options.nextRequestId = [this] { return m_store.NextRequestId(); };
  m_finished = false;
  m_exitCode = 0;
  m_failedStep = -1;
  m_store.SetStartupFailureText("");
  // A wake from an earlier Stop may have found no wait to end; left in place, it could end the
  // first wait of this run.
  m_store.m_queryEvent.ClearWake();
  // Set before the thread exists, since the first step returns 222 when it finds the flag down.
  m_bRunning = true;
  m_thread = std::thread([this, s = std::move(steps), o = std::move(options)]() mutable {
    for (;;) {
      // Counted before the run, so a login that arrives while the steps are failing is not missed:
      // with 1 here and 2 by the end, the wait below is over at once.
      const int logins = m_store.m_tradeLogins.load();
      int code = Thread_StartupQuery(s, o);
      // Stored before m_finished, so that a reader who sees the run finished finds its code in
      // place.
      m_exitCode = code;
      m_finished = true;
      // Runs on this very thread: calling Stop from it would make the thread join itself.
      if (o.onFinished) o.onFinished(code);
      if (code == kStartupQueriesDone || !o.rerunAfterLogin || !WaitForNextLogin(logins)) return;
      // The answers complete the steps again while the flag is up.
      m_store.m_startupFlag = 1;
      m_failedStep = -1;
      m_exitCode = 0;
      m_finished = false;
      m_store.SetStartupFailureText("");
    }
  });
}

bool StartupQuerySequence::WaitForNextLogin(int loginCount) {
  WaitForCondition(
      [&] {
        // A new login count alone is not enough: if the connection dropped again after that login,
        // m_tradeLoggedIn is 0 and the wait goes on to the next one.
        return !m_bRunning ||
               (m_store.m_tradeLogins.load() != loginCount && m_store.m_tradeLoggedIn.load() != 0);
      },
      -1);
  return m_bRunning.load();
}

void StartupQuerySequence::Stop() {
  // The flag falls before the wake, so the thread finds it down as soon as its wait returns.
  m_bRunning = false;
  // Not joinable when nothing was started or a former Stop has joined it, which makes a repeated
  // Stop harmless.
  if (m_thread.joinable()) {
    m_store.m_queryEvent.Wake();
    m_thread.join();
  }
}

int StartupQuerySequence::Thread_StartupQuery(const std::vector<QueryStep>& steps, const Options& options) {
  QueryEvent& event = m_store.m_queryEvent;
  // Widened before the multiplication: 3,000,000 seconds would overflow an int as milliseconds.
  const int64_t timeoutMs = ClockMsForRealMs(static_cast<int64_t>(options.timeoutSeconds) * 1000);
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!m_bRunning) return kStartupQueriesFailed;
    const QueryStep& step = steps[i];
    const bool shown = !step.oldTradesOnly || IniFile::ReadInt(options.configPath, "COMM", "QryOldTrade", 0) == 1;
    // With QryOldTrade off, trades are skipped here while orders go on, with shown false.
    if (!shown && !step.dayOrders) continue;
    int requestId = options.nextRequestId();
    // Must precede the send: the answer comes on the API's thread and may arrive before send
    // returns.
    event.Expect(requestId);
    // Also set before the send, because OnRspQueryOrders reads it for the rows as they arrive.
    m_store.m_dayOrdersQueryOnly = !shown;
    int rc = step.send(requestId);
    std::string brokerText;
    if (rc >= 0) {
      QueryEvent::WaitResult r = event.Wait(timeoutMs);
      m_store.m_dayOrdersQueryOnly = false;
      // A stop is not a failed step: it leaves no log line, tip or failure text, and FailedStep()
      // stays -1.
      if (r == QueryEvent::WaitResult::kWoken || !m_bRunning) return kStartupQueriesFailed;
      if (r == QueryEvent::WaitResult::kCompleted) continue;
      if (r == QueryEvent::WaitResult::kFailed) brokerText = event.ErrorText();
    } else {
      // Nothing was sent, so the event must not go on expecting this number.
      event.Expect(0);
      m_store.m_dayOrdersQueryOnly = false;
    }
    m_failedStep = static_cast<int>(i);
    AppendLogLine(StrFormat(step.failureText, FailureStamp().c_str()));
    std::string message = FailureMessage(step.failureText);
    m_store.SetStartupFailureText(message);
    // Added after the store has its copy, so the broker's text appears in the tip alone.
    if (!brokerText.empty()) message += ":" + brokerText;
    if (options.tipWindow) options.tipWindow.Post(Message::WithPayload(UM_ADD_TIP, ShortStamp() + message));
    return kStartupQueriesFailed;
  }
  // Reached when no step failed; a failed run leaves the flag up.
  m_store.m_startupFlag = 0;
  return kStartupQueriesDone;
}

}  // namespace twap
