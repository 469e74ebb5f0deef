#include "ui/main_session.h"

#include <QApplication>

#include "app/app_startup.h"
#include "engine/desk.h"
#include "gateway/global_manager.h"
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

MainSession::MainSession(AppStartup& startup, bool credit)
    : startup_(startup), credit_(credit), services_(ServiceOptions(startup)) {
  sessions_.SetBeep([this] {
    ++beeps_;
    QApplication::beep();
  });
}

MainSession::~MainSession() {
  ExitSteps();
  window_.reset();
  desk_.reset();
}

void MainSession::Open() {
  CGlocalManager* m = GetManager();
  const std::string version = m ? m->m_version : "4.0.2";
  log_ = std::make_unique<EventLog>(".");
  log_->WriteDirect(StrFormat(credit_ ? "%s,两融主程序启动 版本号%s \r\n" : "%s,主程序启动 版本号%s \r\n",
                              LogStamp().c_str(), version.c_str()));
  desk_ = std::make_unique<Desk>(services_, GuiDispatcher(), &sessions_);
  static TipFeed noTips;
  window_ = std::make_unique<VudAVEro>(desk_->Strategies(), m ? m->m_tipFeed : noTips, credit_);
  AttachMainWindow(desk_->Handle());

  strategyFile_ = DefaultStrategyFile(credit_);
  ImportOptions importOptions;
  importOptions.creditMode = credit_;
  importOptions.parentWnd = desk_->Handle();
  importOptions.fileState = &fileState_;
  loaded_ = ImportStrategies(desk_->Strategies(), strategyFile_, importOptions).opened;
  // A first install has no strategy file yet: the list starts empty in a working window. A file
  // that exists but cannot be read is never overwritten in this run, and the window stays without
  // timer and queries as before; the log and the tips say why.
  const bool missing = !loaded_ && !fileState_.unreadable;
  working_ = loaded_ || missing;
  if (missing) LogStamped(",策略文件" + strategyFile_ + "不存在，策略列表为空");

  VudAVEro::Wiring wiring;
  wiring.desk = desk_.get();
  wiring.accountUsing = m ? m->m_nAccountUsing.load() : 2;
  wiring.showMaxRows = startup_.Settings().showMaxRows;
  wiring.showHQ = startup_.Settings().showHQ;
  wiring.fileState = &fileState_;
  wiring.exitProcedure = [this] { ExitSteps(); };
  window_->Attach(std::move(wiring), working_);
  // The log goes to its file whatever else fails: lines kept in memory are lost at exit.
  log_->StartWriter();
  if (!working_) {
    LogStamped(",策略文件" + strategyFile_ + "无法读取，本次运行不会改写它");
    desk_->Handle().Post(
        Message::WithPayload(UM_ADD_TIP, ShortStamp() + StrFormat(LoadText(kStrategyFileUnreadableText).c_str(),
                                                                  strategyFile_.c_str())));
    return;
  }
  if (!m) return;
  m->RestoreRequestCounter("req.dat");
  if (m->m_tradeLoggedIn.load() == 0) return;
  StartupQuerySequence::Options queryOptions;
  queryOptions.configPath = startup_.ConfigPath();
  // The answers complete the query steps while the start-up flag is up (a second main window in
  // the same process, as in the tests, starts it again).
  g_startupFlag = 1;
  // The start-of-day total is taken once the queries have filled the store (the first funds answer
  // comes before the positions).
  desk_->DeferInitialTotalAssets();
  queryOptions.onFinished = [desk = desk_->Handle()](int) { desk.Post(UM_DESK_STARTUP_QUERIES_DONE); };
  queryOptions.tipWindow = desk_->Handle();
  queries_.Start(credit_, queryOptions);
}

void MainSession::ExitSteps() {
  if (exited_ || !desk_) return;
  exited_ = true;
  // Nothing is sent any more once the logout goes out: the dispatch stops and the engine threads
  // are joined first (no strategy runs at exit).
  desk_->Shutdown();
  queries_.Stop();
  startup_.Logout(5000);
  DetachMainWindow();
  startup_.ReleaseConnections();
  if (log_) log_->StopWriter();
  if (working_) {
    ExportOptions exportOptions;
    exportOptions.creditMode = credit_;
    exportOptions.fileState = &fileState_;
    ExportStrategies(desk_->Strategies(), strategyFile_, exportOptions);
  }
  CGlocalManager* m = GetManager();
  if (m && m->RequestCounter.load() != 0) m->SaveRequestCounter("req.dat");
  if (log_) {
    const double total = desk_->TotalAssets();
    log_->WriteDirect(StrFormat("%s,总资产=%.2f,资产增值=%.2f \r\n", LogStamp().c_str(), total,
                                total - desk_->InitialTotalAssets()));
    log_->WriteDirect(LogStamp() + ",主程序退出 \r\n");
  }
}

}  // namespace twap
