#include "ui/main_session.h"

#include <QApplication>

#include "app/app_startup.h"
#include "engine/desk.h"
#include "gateway/store.h"
#include "gateway/query_event.h"
#include "gateway/session_posting.h"
#include "gateway/window_messages.h"
#include "platform/event_log.h"
#include "platform/clock.h"
#include "platform/string_table.h"
#include "ui/main/main_window.h"
#include "ui/qt_dispatcher.h"

namespace twap {
namespace {

StoreServicesOptions ServiceOptions(const AppStartup& startup) {
  StoreServicesOptions o;
  o.rightHQ = startup.Settings().rightHQ;
  return o;
}

}  // namespace

MainSession::MainSession(AppStartup& startup, Store& store, bool credit)
    : m_startup(startup),
      m_store(store),
      m_credit(credit),
      m_services(store, ServiceOptions(startup)),
      m_sessions(store),
      m_queries(store) {
  m_sessions.SetBeep([this] {
    ++m_beeps;
    QApplication::beep();
  });
}

MainSession::~MainSession() {
  ExitSteps();
  m_window.reset();
  m_desk.reset();
}

void MainSession::Open() {
  const std::string version = m_store.m_version;
  m_log = std::make_unique<EventLog>(".");
  m_log->WriteDirect(StrFormat(m_credit ? "%s,两融主程序启动 版本号%s \r\n" : "%s,主程序启动 版本号%s \r\n",
                              LogStamp().c_str(), version.c_str()));
  m_desk = std::make_unique<Desk>(m_services, GuiDispatcher(), &m_sessions, &m_store);
  m_window = std::make_unique<MainWindow>(m_store, m_desk->Strategies(), m_store.m_tipFeed, m_credit);
  AttachMainWindow(m_store, m_desk->Handle());

  m_strategyFile = DefaultStrategyFile(m_credit);
  ImportOptions importOptions;
  importOptions.creditMode = m_credit;
  importOptions.parentWnd = m_desk->Handle();
  importOptions.fileState = &m_fileState;
  m_loaded = ImportStrategies(m_desk->Strategies(), m_strategyFile, importOptions).opened;
  // A first install has no strategy file yet: the list starts empty in a working window. A file
  // that exists but cannot be read is never overwritten in this run, and the window stays without
  // timer and queries as before; the log and the tips say why.
  const bool missing = !m_loaded && !m_fileState.unreadable;
  m_working = m_loaded || missing;
  if (missing) LogStamped(",策略文件" + m_strategyFile + "不存在，策略列表为空");

  MainWindow::Wiring wiring;
  wiring.desk = m_desk.get();
  wiring.accountUsing = m_store.m_nAccountUsing.load();
  wiring.showMaxRows = m_startup.Settings().showMaxRows;
  wiring.showHQ = m_startup.Settings().showHQ;
  wiring.fileState = &m_fileState;
  wiring.exitProcedure = [this] { ExitSteps(); };
  m_window->Attach(std::move(wiring), m_working);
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
  if (m_store.m_tradeLoggedIn.load() == 0) return;
  StartupQuerySequence::Options queryOptions;
  queryOptions.configPath = m_startup.ConfigPath();
  // The answers complete the query steps while the start-up flag is up (a second main window in
  // the same process, as in the tests, starts it again).
  m_store.m_startupFlag = 1;
  // The start-of-day total is taken once the queries have filled the store (the first funds answer
  // comes before the positions).
  m_desk->DeferInitialTotalAssets();
  queryOptions.onFinished = [desk = m_desk->Handle()](int) { desk.Post(UM_DESK_STARTUP_QUERIES_DONE); };
  queryOptions.tipWindow = m_desk->Handle();
  m_queries.Start(m_credit, queryOptions);
}

void MainSession::ExitSteps() {
  if (m_exited || !m_desk) return;
  m_exited = true;
  // Nothing is sent any more once the logout goes out: the dispatch stops and the engine threads
  // are joined first (no strategy runs at exit).
  m_desk->Shutdown();
  m_queries.Stop();
  m_startup.Logout(5000);
  DetachMainWindow(m_store);
  m_startup.ReleaseConnections();
  if (m_log) m_log->StopWriter();
  if (m_working) {
    ExportOptions exportOptions;
    exportOptions.creditMode = m_credit;
    exportOptions.fileState = &m_fileState;
    ExportStrategies(m_desk->Strategies(), m_strategyFile, exportOptions);
  }
  if (m_store.RequestCounter.load() != 0) m_store.SaveRequestCounter("req.dat");
  if (m_log) {
    const double total = m_desk->TotalAssets();
    m_log->WriteDirect(StrFormat("%s,总资产=%.2f,资产增值=%.2f \r\n", LogStamp().c_str(), total,
                                total - m_desk->InitialTotalAssets()));
    m_log->WriteDirect(LogStamp() + ",主程序退出 \r\n");
  }
}

}  // namespace twap
