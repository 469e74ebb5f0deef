#include "app/program_session.h"

#include "app/app_startup.h"
#include "engine/risk_limits.h"
#include "engine/desk.h"
#include "gateway/query_event.h"
#include "gateway/session_posting.h"
#include "gateway/store.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {
namespace {

StoreServicesOptions ServiceOptions(const AppStartup& startup) {
  StoreServicesOptions o;
  o.keepOrdersAtTarget = startup.Settings().keepOrdersAtTarget;
  return o;
}

}  // namespace

ProgramSession::ProgramSession(AppStartup& startup, Store& store, Options options)
    : m_startup(startup),
      m_store(store),
      m_options(std::move(options)),
      m_services(store, ServiceOptions(startup)),
      m_sessions(store),
      m_queries(store) {
  if (m_options.beep) m_sessions.SetBeep(m_options.beep);
}

ProgramSession::~ProgramSession() {
  Exit();
  m_desk.reset();
}

void ProgramSession::Open(Hooks hooks) {
  m_hooks = std::move(hooks);
  WriteStartLine();
  m_desk = std::make_unique<Desk>(m_services, m_options.dispatcher, &m_sessions, &m_store, m_options.engineDrive);
  m_desk->SetRiskLimits(ReadRiskLimits(m_startup.ConfigPath()));
  LogStamped("," + LoadText(kTextRiskLimitsInForce) + RiskLimitsText(m_desk->Limits()));
  AttachMainWindow(m_store, m_hooks.makeWindow ? m_hooks.makeWindow(*m_desk) : m_desk->Handle());
  LoadStrategies();
  if (m_hooks.strategiesLoaded) m_hooks.strategiesLoaded();
  // The log goes to its file whatever else fails: lines kept in memory are lost at exit.
  m_log->StartWriter();
  if (!m_working) {
    LogStamped(",策略文件" + m_strategyFile + "无法读取，本次运行不会改写它");
    m_desk->Handle().Post(
        Message::WithPayload(UM_ADD_TIP, ShortStamp() + StrFormat(LoadText(kStrategyFileUnreadableText).c_str(),
                                                                  m_strategyFile.c_str())));
    return;
  }
  m_store.RestoreRequestCounter("req.dat");
  m_desk->OpenChildOrderRecord("child_orders.txt");
  if (m_store.m_tradeLoggedIn.load() == 0) return;
  StartQueries();
}

void ProgramSession::WriteStartLine() {
  const std::string version = m_store.m_version;
  m_log = std::make_unique<EventLog>(".");
  m_log->WriteDirect(StrFormat(m_options.credit ? "%s,两融主程序启动 版本号%s \r\n" : "%s,主程序启动 版本号%s \r\n",
                               LogStamp().c_str(), version.c_str()));
}

void ProgramSession::LoadStrategies() {
  m_strategyFile = DefaultStrategyFile(m_options.credit);
  ImportOptions importOptions;
  importOptions.creditMode = m_options.credit;
  importOptions.parentWnd = m_desk->Handle();
  importOptions.fileState = &m_fileState;
  m_loaded = ImportStrategies(m_desk->Strategies(), m_strategyFile, importOptions).opened;
  // A first install has no strategy file yet: the list starts empty in a working day. A file that
  // exists but cannot be read is never overwritten in this run; the log and the tips say why.
  const bool missing = !m_loaded && !m_fileState.unreadable;
  m_working = m_loaded || missing;
  if (missing) LogStamped(",策略文件" + m_strategyFile + "不存在，策略列表为空");
}

void ProgramSession::StartQueries() {
  StartupQuerySequence::Options queryOptions;
  queryOptions.configPath = m_startup.ConfigPath();
  queryOptions.tipWindow = m_desk->Handle();
  // The answers complete the query steps while the start-up flag is up (a second session in the
  // same process, as in the tests, starts it again).
  m_store.m_startupFlag = 1;
  const bool postDone = m_options.initialTotalWhenQueriesDone;
  // The start-of-day total is taken once the queries have filled the store (the first funds
  // answer comes before the positions).
  if (postDone) m_desk->DeferInitialTotalAssets();
  queryOptions.onFinished = [desk = m_desk->Handle(), postDone, &store = m_store](int) {
    // A refused req.dat: the day's orders now known say which request numbers today has used.
    if (store.RequestCounterRefused()) {
      for (const OrderRecord& order : store.DayOrders().InArrivalOrder()) store.RaiseRequestCounter(order.m_requestId);
    }
    if (postDone) desk.Post(UM_DESK_STARTUP_QUERIES_DONE);
  };
  m_queries.Start(m_options.credit, queryOptions);
  m_queriesStarted = true;
}

void ProgramSession::Exit() {
  if (m_exited || !m_desk) return;
  m_exited = true;
  // Nothing is sent any more once the logout goes out: the dispatch stops and the engine threads
  // are joined first (no strategy runs at exit).
  m_desk->Shutdown();
  Pump();
  m_queries.Stop();
  Pump();
  m_startup.Logout(5000);
  Pump();
  DetachMainWindow(m_store);
  m_startup.ReleaseConnections();
  Pump();
  if (m_hooks.connectionsReleased) m_hooks.connectionsReleased();
  SaveFiles();
  // Saving logs its result: the writer stops only now, so that line is in the file before the
  // closing lines.
  m_log->StopWriter();
  WriteClosingLines();
}

void ProgramSession::SaveFiles() {
  if (m_working) {
    ExportOptions exportOptions;
    exportOptions.creditMode = m_options.credit;
    exportOptions.fileState = &m_fileState;
    ExportStrategies(m_desk->Strategies(), m_strategyFile, exportOptions);
  }
  if (m_store.RequestCounter.load() != 0) m_store.SaveRequestCounter("req.dat");
}

void ProgramSession::WriteClosingLines() {
  const double total = m_desk->TotalAssets();
  m_log->WriteDirect(StrFormat("%s,总资产=%.2f,资产增值=%.2f \r\n", LogStamp().c_str(), total,
                               total - m_desk->InitialTotalAssets()));
  m_log->WriteDirect(LogStamp() + ",主程序退出 \r\n");
}

void ProgramSession::Pump() {
  if (m_hooks.pump) m_hooks.pump();
}

}  // namespace twap
