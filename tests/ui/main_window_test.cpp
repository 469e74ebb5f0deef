// The main window on the simulated broker (manual clock): the login dialog over the start-up
// object, the main window's start-up, the start, stop and pause commands with their confirmations,
// the hot keys, tips, the exit checks and exit steps, a front disconnection, and the models while a
// strategy trades.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/app_startup.h"
#include "engine/desk.h"
#include "gateway/store.h"
#include "gateway/window_messages.h"
#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "platform/number_text.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "strategy/strategy_types.h"
#include "support/waits.h"
#include "support/sim_fixture.h"
#include "support/test_clock.h"
#include "ui/main/strategy_details_dialog.h"
#include "ui/dialogs/lock_dialog.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/dialogs/strategy_cancel_dialog.h"
#include "ui/dialogs/strategy_editor_dialog.h"
#include "ui/main/account_tab_models.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_control_ids.h"
#include "ui/main/operator_dialog_hooks.h"
#include "ui/main/strategy_list_model.h"
#include "ui/main/strategy_view_dialog.h"
#include "ui/main_session.h"
#include "ui/qt_message_box_service.h"
#include "ui/startup_login_backend.h"
#include "ui/widgets/secure_edit.h"
#include "ui_test_registry.h"

namespace twap::testing {
namespace {

namespace fs = std::filesystem;

// Strategy 1 buys SH600000 from 10:00 to 10:30; strategy 2 sells SZ000001 until 11:00.
const char* kStrategies =
    "策略号,策略名称,开始时间,结束时间,片内总量,每笔数量,价格类型,撤单类型,撤单时间(秒),报单价格,优化方式,报价优化,"
    "限价价格,买/卖,市价类型,一分钟阳线判断\r\n"
    "1,SH600000,10:00:00,10:30:00,20000,1000,0,0,30,-1.000,0,0.000,-1.000,0,,0\r\n"
    "2,SZ000001,10:00:00,11:00:00,100,100,0,0,30,-1.000,0,0.000,-1.000,1,0,0\r\n";

// Moves the manual clock on by `stepMs` about every real millisecond while `when` holds, from a
// thread of its own, until destroyed: for the waits of the GUI thread on the installed clock (the
// login dialog's polls, the joins of sleeping strategy threads at exit).
class ClockPump {
 public:
  ClockPump(ManualClock& clock, int64_t stepMs, std::function<bool()> when = [] { return true; })
      : m_thread([this, &clock, stepMs, when = std::move(when)] {
          std::unique_lock<std::mutex> lock(m_mu);
          while (!m_cv.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_done; })) {
            if (when()) clock.AdvanceMs(stepMs);
          }
        }) {}
  ~ClockPump() {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_done = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_done = false;
  std::thread m_thread;
};

// A working directory on the simulated broker, the start-up done, and the login and main window
// on demand. Restores the working directory, the clock and the message boxes at the end.
class GuiDay {
 public:
  explicit GuiDay(const std::string& extraScenario = "")
      : m_sim(SimFixture::SmallScenario() + extraScenario), m_cwd(fs::current_path()) {
    m_boxes = std::make_shared<ScriptedMessageBoxService>();
    InstallMessageBoxService(m_boxes);
    const std::string dir = m_sim.Folder();
    const std::string front = m_sim.Address();
    AtomicWriteFile(dir + "/config.ini", "[COMM]\r\nMTD=" + front + "\r\nMMD=" + front + "\r\nShowMaxRows=100\r\n");
    AtomicWriteFile(dir + "/address.ini",
                    "[TD_List]\r\nTD_Address2=" + front + "\r\n[MD_List]\r\nMD_Address2=" + front + "\r\n");
    AtomicWriteFile(dir + "/strategy.csv", Utf8ToGbk(kStrategies));
    StartupOptions o;
    o.workDir = dir;
    o.installScenarioClock = false;  // the fixture's manual clock runs the day
    o.executablePath = dir + "/twap";
    o.lockDirectory = dir;
    o.disclaimerRecordPath = dir + "/accepted.ini";
    m_startup = std::make_unique<AppStartup>(o);
    m_started = m_startup->Start() == AppStartup::Result::kReady;
  }
  ~GuiDay() {
    if (m_session) {
      m_session->DeskRef().EmergencyStop();
      ClockPump pump(m_sim.Clock(), 100);
      m_session.reset();
    }
    m_startup.reset();
    fs::current_path(m_cwd);
    InstallMessageBoxService(nullptr);
  }
  // The next test class of the program finds the system clock again (after the broker is gone).
  struct SystemClockAfter {
    ~SystemClockAfter() { InstallClock(std::make_shared<SystemClock>()); }
  };

  bool Started() const { return m_started; }
  SimFixture& Sim() { return m_sim; }
  AppStartup& Startup() { return *m_startup; }
  ScriptedMessageBoxService& Boxes() { return *m_boxes; }

  // Fills the login dialog and presses Login. The dialog polls the login state on the installed
  // clock, so a helper moves the manual clock on once the broker's answer is in.
  int Login(const std::string& account, const std::string& password, QString* status = nullptr) {
    StartupLoginBackend backend(*m_startup);
    LoginDialog dlg(backend);
    if (!QTest::qWaitFor([&] { return backend.FrontsConnected(); }, 10'000)) return -1;
    dlg.AccountEdit()->setText(QString::fromStdString(account));
    dlg.PasswordEdit()->setText(QString::fromStdString(password));
    dlg.CodeEdit()->setText(QString::fromStdString(dlg.Code()));
    {
      ClockPump pump(m_sim.Clock(), 50, [this] {
        Store* m = m_startup->GetStore();
        return m && m->m_loginState.load() != 0;
      });
      dlg.OnOK();
    }
    if (status) *status = dlg.Status();
    return dlg.result();
  }

  // Logs in as the stock account and opens the main window; true once the start-up queries are
  // done, the securities are known and market data is logged in.
  bool OpenMain() {
    if (Login("100001", "123456") != QDialog::Accepted) return false;
    m_startup->AfterLogin();
    m_session = std::make_unique<MainSession>(*m_startup, *m_startup->GetStore(), false);
    m_session->Open();
    m_session->Window().show();
    Store* m = m_startup->GetStore();
    bool ok = QTest::qWaitFor(
        [&] {
          return m_session->Queries().Finished() && Main().ButtonOf(kMainStart)->isEnabled() && m->m_marketDataLoggedIn.load() != 0 &&
                 m_session->DeskRef().InitialTotalAssets() > 0;
        },
        15'000);
    if (!ok) {
      qWarning("start-up: queries finished %d (code %d, step %d), securities %d, market data %d",
               int(m_session->Queries().Finished()), m_session->Queries().ExitCode(), m_session->Queries().FailedStep(),
               int(Main().ButtonOf(kMainStart)->isEnabled()), m->m_marketDataLoggedIn.load());
    }
    return ok;
  }

  MainSession& Session() { return *m_session; }
  MainWindow& Main() { return m_session->Window(); }
  Desk& TheDesk() { return m_session->DeskRef(); }
  int32_t StateOf(int32_t id) { return TheDesk().Strategies().Find(id)->m_state.load(); }
  std::string LogText() {
    std::string bytes, all;
    for (auto& e : fs::directory_iterator(m_sim.Folder() + "/log")) {
      ReadWholeFile(e.path().string(), &bytes);
      all += bytes;
    }
    return GbkToUtf8(all);
  }

 private:
  SystemClockAfter m_systemClockAfter;
  SimFixture m_sim;
  fs::path m_cwd;
  std::shared_ptr<ScriptedMessageBoxService> m_boxes;
  std::unique_ptr<AppStartup> m_startup;
  std::unique_ptr<MainSession> m_session;
  bool m_started = false;
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { SetThreadLanguage(kLangChinese); }

  void loginRefusedThenAccepted() {
    GuiDay day;
    QVERIFY(day.Started());
    QString status;
    QCOMPARE(day.Login("100001", "wrong", &status), int(QDialog::Rejected));
    QVERIFY2(status.startsWith(QString::fromStdString(LoadText(kTextTradeLoginFailed))), qPrintable(status));
    QCOMPARE(day.Login("100001", "123456"), int(QDialog::Accepted));
    QCOMPARE(day.Startup().GetStore()->m_tradeLoggedIn.load(), 1);
  }

  void mainWindowOpensWithTheAccount() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    QVERIFY(day.Session().StrategyFileLoaded());
    QCOMPARE(w.StrategyModel()->rowCount(), 2);
    QCOMPARE(w.StrategyModel()->TextsAt(0)[2], std::string("浦发银行"));
    // Total assets: 1,000,000 cash, 20000 SH600000 and 150 SZ000001 at their prices.
    QVERIFY(QTest::qWaitFor(
        [&] { return w.TotalLabel()->text() != QString::fromStdString(LoadText(kTextTotalAssetsZero)); }, 10'000));
    QVERIFY2(w.TotalLabel()->text().startsWith(QString::fromUtf8("总资产:")), qPrintable(w.TotalLabel()->text()));
    QVERIFY(QTest::qWaitFor([&] { return w.Funds()->rowCount() == 2; }, 10'000));
    // Figures with their thousands separated, right-aligned, and the time of the update beside them.
    QCOMPARE(w.Funds()->index(0, 3).data().toString(), QString("1,000,000.00"));
    QCOMPARE(w.Funds()->index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!w.findChild<QLabel*>(kMainFundsTime)->text().isEmpty());
    for (const char* id : {kMainManualOrder, kMainConnectManualOrder, kMainStop, kMainPause, kMainFundTransfer})
      QVERIFY2(w.ButtonOf(id)->isEnabled(), id);
    w.OnTimer2();
    QVERIFY2(w.TradeLabel()->text().startsWith(QString::fromStdString(LoadText(kTextTradeLinkUp))), qPrintable(w.TradeLabel()->text()));
    QVERIFY(w.TradeLabel()->text().endsWith(QString::fromStdString("(" + LoadText(kTextLinkTestClose))));
    QVERIFY(day.LogText().find(",主程序启动 版本号4.0.2") != std::string::npos);
  }

  // A first install has no strategy file: the window works all the same, with an empty list.
  void missingStrategyFileOpensAWorkingWindow() {
    GuiDay day;
    QVERIFY(day.Started());
    fs::remove(day.Sim().Folder() + "/strategy.csv");
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    QVERIFY(!day.Session().StrategyFileLoaded());
    QVERIFY(day.Session().Working());
    QCOMPARE(w.StrategyModel()->rowCount(), 0);
    w.OnTimer2();
    QVERIFY2(w.TradeLabel()->text().startsWith(QString::fromStdString(LoadText(kTextTradeLinkUp))), qPrintable(w.TradeLabel()->text()));
    QVERIFY(QTest::qWaitFor([&] { return day.LogText().find("strategy.csv不存在，策略列表为空") != std::string::npos; },
                            10'000));
  }

  // A strategy file that exists but cannot be read is never overwritten in that run, the window
  // stays without its timers and queries, and the log and the tips say why.
  void unreadableStrategyFileIsLeftAloneAndSaysSo() {
    GuiDay day;
    QVERIFY(day.Started());
    const std::string file = day.Sim().Folder() + "/strategy.csv";
    fs::remove(file);
    fs::create_directory(file);
    QCOMPARE(day.Login("100001", "123456"), int(QDialog::Accepted));
    MainSession session(day.Startup(), *day.Startup().GetStore(), false);
    session.Open();
    QVERIFY(!session.Working());
    QVERIFY(QTest::qWaitFor([&] { return day.LogText().find("strategy.csv无法读取，本次运行不会改写它") != std::string::npos; },
                            10'000));
    QVERIFY(QTest::qWaitFor(
        [&] {
          for (const std::string& tip : day.Startup().GetStore()->m_tipFeed.Copy())
            if (tip.find("strategy.csv无法读取") != std::string::npos) return true;
          return false;
        },
        10'000));
    ClockPump pump(day.Sim().Clock(), 100);
    session.ExitSteps();
    QVERIFY(fs::is_directory(file));
  }

  // A start-up query answered with an error: the log and the tips have the step's failure text,
  // and while Start stays unavailable the trading label says why.
  void failedStartupQueriesSayWhyStartWaits() {
    GuiDay day("\n[faults]\nf1 = 10:00:00 query_error positions 查询服务繁忙\n");
    QVERIFY(day.Started());
    QCOMPARE(day.Login("100001", "123456"), int(QDialog::Accepted));
    day.Startup().AfterLogin();
    MainSession session(day.Startup(), *day.Startup().GetStore(), false);
    session.Open();
    QVERIFY(QTest::qWaitFor([&] { return session.Queries().Finished(); }, 15'000));
    QCOMPARE(session.Queries().ExitCode(), kStartupQueriesFailed);
    MainWindow& w = session.Window();
    QVERIFY(PollUntil([&] { return day.Startup().GetStore()->m_marketDataLoggedIn.load() != 0; }));
    w.OnTimer2();
    QVERIFY(!w.ButtonOf(kMainStart)->isEnabled());
    QVERIFY2(w.TradeLabel()->text().endsWith(QString::fromStdString(" " + LoadText(kTextStartupFailed))), qPrintable(w.TradeLabel()->text()));
    QVERIFY(QTest::qWaitFor(
        [&] { return day.LogText().find(",登录失败[查持仓出错]，请重新登录！") != std::string::npos; }, 10'000));
    ClockPump pump(day.Sim().Clock(), 100);
    session.ExitSteps();
  }

  void commandsAskAndApply() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    auto& boxes = day.Boxes();
    QAbstractItemModelTester tester(w.StrategyModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Nothing ticked.
    boxes.Clear();
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(boxes.Texts(), std::vector<std::string>{LoadText(kTextNoStrategySelected)});

    struct Step {
      MainWindow::Command command;
      int answer;
      int askText;
      int32_t stateAfter;
    } steps[] = {
        {MainWindow::Command::kStart, IDNO, kTextConfirmStart, kStateNeverStarted},
        {MainWindow::Command::kStart, IDYES, kTextConfirmStart, kStateRunning},
        {MainWindow::Command::kPause, IDNO, kTextConfirmPause, kStateRunning},
        {MainWindow::Command::kPause, IDYES, kTextConfirmPause, kStatePaused},
        {MainWindow::Command::kStart, IDYES, kTextConfirmStart, kStateRunning},
        {MainWindow::Command::kStop, IDYES, kTextConfirmStop, kStateManualStop},
    };
    w.StrategyModel()->SetChecked(1, true);
    int n = 0;
    for (const Step& s : steps) {
      boxes.Clear();
      boxes.Answer(s.answer);
      w.RunCommand(s.command);
      QCOMPARE(boxes.Texts(), std::vector<std::string>{LoadText(s.askText)});
      QVERIFY2(day.StateOf(1) == s.stateAfter, qPrintable(QString("step %1 state %2").arg(n).arg(day.StateOf(1))));
      QCOMPARE(day.StateOf(2), kStateNeverStarted);  // not ticked
      for (const char* id : {kMainStart, kMainStop, kMainPause}) QVERIFY2(w.ButtonOf(id)->isEnabled(), id);
      ++n;
    }
    QCOMPARE(w.StrategyModel()->TextsAt(0)[3], LoadText(kTextStateManualStop));
  }

  // Stop, then Start: the strategy traded before the stop, so Start asks once whether to continue
  // (Yes, the default); it continues from what it traded and the list says what was done earlier.
  void stopThenStartContinues() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    auto& boxes = day.Boxes();
    const Strategy& s = *day.TheDesk().Strategies().Find(1);
    w.StrategyModel()->SetChecked(1, true);
    boxes.Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    {
      ClockPump pump(day.Sim().Clock(), 100);
      QVERIFY(QTest::qWaitFor([&] { return s.m_tradedVolume.load() >= 2000; }, 15'000));
    }
    // After the trades the fund row shows what the account holds now, the positions their update.
    {
      ClockPump pump(day.Sim().Clock(), 100);
      QVERIFY(QTest::qWaitFor(
          [&] {
            return w.Funds()->index(0, 3).data().toString() ==
                   QString::fromStdString(GroupedMoney(day.Startup().GetStore()->m_fund.Get().m_available));
          },
          10'000));
    }
    QVERIFY(w.Funds()->index(0, 3).data().toString() != QString("1,000,000.00"));
    QVERIFY2(w.Tabs()->tabText(0).contains(QString::fromUtf8("更新")), qPrintable(w.Tabs()->tabText(0)));
    w.RunCommand(MainWindow::Command::kStop);
    QCOMPARE(day.StateOf(1), kStateManualStop);
    {
      // Whatever the stop cancelled is answered.
      const int64_t until = NowTicks() + 5 * kTicksPerSecond;
      ClockPump pump(day.Sim().Clock(), 100);
      QVERIFY(QTest::qWaitFor([&] { return NowTicks() >= until; }, 10'000));
    }
    const int64_t tradedBefore = s.m_tradedVolume.load();

    boxes.Clear();
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    const std::vector<std::string> texts = boxes.Texts();
    QCOMPARE(texts.size(), size_t{2});
    QCOMPARE(texts[0], LoadText(kTextConfirmStart));
    const std::string asked = StrFormat("策略1(SH600000)今日已成交%lld股", static_cast<long long>(tradedBefore));
    QVERIFY2(texts[1].rfind(asked, 0) == 0, texts[1].c_str());
    QCOMPARE(s.m_tradedVolume.load(), tradedBefore);
    QCOMPARE(s.m_earlierTradedVolume.load(), tradedBefore);
    w.StrategyModel()->Refresh();
    const std::string info = w.StrategyModel()->TextsAt(0)[4];
    QVERIFY2(info.find(StrFormat("今日此前已成交%lld股", static_cast<long long>(tradedBefore))) != std::string::npos,
             info.c_str());
    const std::string details = BuildDetailsTexts(StrategyDetails::Of(*s.Picture())).stateLine;
    QVERIFY2(details.find(StrFormat("今日此前已成交%lld股", static_cast<long long>(tradedBefore))) != std::string::npos,
             details.c_str());
    QVERIFY(QTest::qWaitFor([&] { return day.LogText().find(",[策略1]SH600000,今日已有委托") != std::string::npos; }, 10'000));
  }

  // A plan the funds cannot cover asks before it starts (No by default: it stays stopped); the
  // account line counts the account's orders and cancels.
  void startTheFundsCannotCoverAsksAndTheAccountLineCounts() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    auto& boxes = day.Boxes();
    auto s = day.TheDesk().Strategies().Find(1);
    TimeSlice big = s->CopySlices().front();
    big.totalVolume = 200000;  // about 2,000,000 yuan against 1,000,000 of funds
    s->SetSlices({big});
    w.StrategyModel()->SetChecked(1, true);
    boxes.Answer(IDYES);  // the confirmation of Start; the question then answers its default
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateNeverStarted);
    const std::vector<std::string> texts = boxes.Texts();
    QCOMPARE(texts.size(), size_t{2});
    QVERIFY2(texts[1].rfind("策略1(SH600000)可用资金不足:计划金额", 0) == 0, texts[1].c_str());
    QVERIFY(QTest::qWaitFor([&] { return day.LogText().find(",取消启动") != std::string::npos; }, 10'000));

    w.RefreshRequestLine();
    auto* line = w.findChild<QLabel*>(kMainRequestLine);
    QVERIFY(line != nullptr);
    QVERIFY2(line->text().toStdString().rfind("今日委托与撤单0笔,最忙一秒0笔", 0) == 0, line->text().toStdString().c_str());
    big.totalVolume = 2000;
    s->SetSlices({big});
    boxes.Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    {
      ClockPump pump(day.Sim().Clock(), 100);
      QVERIFY(QTest::qWaitFor([&] { return day.TheDesk().RequestFigures().today >= 1; }, 15'000));
    }
    w.RefreshRequestLine();
    QVERIFY2(line->text().toStdString().rfind("今日委托与撤单0笔", 0) != 0, line->text().toStdString().c_str());
  }

  void hotKeysFollowTheirButtons() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    w.StrategyModel()->SetChecked(1, true);
    // F1 while Start is disabled does nothing, not even ask.
    w.ButtonOf(kMainStart)->setEnabled(false);
    day.Boxes().Clear();
    QTest::keyClick(&w, Qt::Key_F1);
    QVERIFY(day.Boxes().Texts().empty());
    w.ButtonOf(kMainStart)->setEnabled(true);
    day.Boxes().Answer(IDYES);
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(day.StateOf(1), kStateRunning);
    day.Boxes().Answer(IDYES);
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(day.StateOf(1), kStatePaused);
    // Esc never closes the window.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    // Ctrl+Alt+F stops every running strategy without asking.
    day.Boxes().Answer(IDYES);
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(day.StateOf(1), kStateRunning);
    day.Boxes().Clear();
    w.EmergencyStop();
    QCOMPARE(day.StateOf(1), kStateManualStop);
    QVERIFY(day.Boxes().Texts().empty());
    QVERIFY(day.TheDesk().DispatchStopped());
    QCOMPARE(w.EmergencyKeyForm(), std::string("window-wide shortcut"));
  }

  void tipBringsTheTipsTab() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    // Tips of the sessions may still come in; each test tip is found by its text.
    auto shown = [&](const QString& text) {
      for (int r = 0; r < w.Tips()->rowCount(); ++r) {
        if (w.Tips()->index(r, 1).data().toString() == text) return true;
      }
      return false;
    };
    w.Tabs()->setCurrentIndex(0);
    day.TheDesk().Handle().Post(Message::WithPayload(UM_ADD_TIP, std::string("10:00:01 测试提示")));
    QVERIFY(QTest::qWaitFor([&] { return shown(QString::fromUtf8(" 测试提示")); }, 10'000));
    QCOMPARE(w.Tabs()->currentIndex(), 3);
    // An empty tip is dropped: the tip after it arrives, the empty one never shows.
    day.TheDesk().Handle().Post(Message::WithPayload(UM_ADD_TIP, std::string()));
    day.TheDesk().Handle().Post(Message::WithPayload(UM_ADD_TIP, std::string("10:00:02 第二条")));
    QVERIFY(QTest::qWaitFor([&] { return shown(QString::fromUtf8(" 第二条")); }, 10'000));
    for (int r = 0; r < w.Tips()->rowCount(); ++r) QVERIFY(!w.Tips()->index(r, 0).data().toString().isEmpty());
  }

  void lockHidesEveryWindowUntilUnlocked() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    QDialog other;  // stands for an open ticket or transfer dialog
    other.show();
    w.move(40, 30);
    const QRect placed = w.geometry();
    bool hiddenWhileLocked = false;
    QString afterWrong;
    QTimer::singleShot(0, [&] {
      LockDialog* lock = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* l = qobject_cast<LockDialog*>(top); l && l->isVisible()) lock = l;
      }
      if (!lock) return;
      hiddenWhileLocked = !w.isVisible() && !other.isVisible();
      lock->PasswordEdit()->setText("654321");
      lock->OnOK();
      afterWrong = lock->Status();
      lock->PasswordEdit()->setText("123456");
      lock->OnOK();
    });
    w.Lock();
    QVERIFY(hiddenWhileLocked);
    QCOMPARE(afterWrong, QString::fromStdString(LoadText(kTextWrongPassword)));
    QVERIFY(w.isVisible());
    QVERIFY(other.isVisible());
    QCOMPARE(w.geometry(), placed);  // unlocked where it was
    QVERIFY(!day.Session().Exited());
  }

  // Without a desktop opener on the PATH the log opens in the program's own viewer.
  void viewLogWithoutOpenerUsesTheViewer() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    const QByteArray path = qgetenv("PATH");
    twap::testing::TempDir empty;
    qputenv("PATH", QByteArray::fromStdString(empty.path()));
    const std::string log = "log/log" + NowText("%Y%m%d") + ".log";
    QVERIFY(QTest::qWaitFor([&] { return fs::exists(log); }, 10'000));
    day.Main().ViewLog();
    qputenv("PATH", path);
    QDialog* viewer = day.Main().findChild<QDialog*>("LogViewer");
    QVERIFY(viewer && viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QString::fromStdString(log));
    QVERIFY(!viewer->findChild<QPlainTextEdit*>()->toPlainText().isEmpty());
    QVERIFY(day.Boxes().Texts().empty());
    viewer->close();
  }

  void exitRefusedWhileRunningThenConfirmed() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    auto& boxes = day.Boxes();
    w.StrategyModel()->SetChecked(1, true);
    boxes.Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    // Some shares bought before the exit: the closing total must count them.
    auto& strategy = *day.TheDesk().Strategies().Find(1);
    for (int i = 0; i < 180 && strategy.m_tradedVolume.load() == 0; ++i) {
      day.Sim().AdvanceSeconds(1);
      QTest::qWait(5);
    }
    QVERIFY(strategy.m_tradedVolume.load() > 0);

    boxes.Clear();
    QVERIFY(!w.Exit());
    QCOMPARE(boxes.Texts(), std::vector<std::string>{LoadText(kTextStopStrategiesFirst)});
    QVERIFY(w.isVisible());
    // The close box goes through the same checks.
    boxes.Clear();
    QVERIFY(!w.close());
    QCOMPARE(boxes.Texts(), std::vector<std::string>{LoadText(kTextStopStrategiesFirst)});

    // Paused is not running: the exit asks, and No keeps the window.
    boxes.Answer(IDYES);
    w.RunCommand(MainWindow::Command::kPause);
    boxes.Clear();
    boxes.Answer(IDNO);
    QVERIFY(!w.Exit());
    QCOMPARE(boxes.Boxes().at(0).text, LoadText(kTextConfirmQuit));
    QCOMPARE(boxes.Boxes().at(0).caption, std::string("岚川证券-TWAP V4.0.2"));
    QVERIFY(!day.Session().Exited());

    boxes.Answer(IDYES);
    {
      // The logout waits 5 s of clock time for its answer: a slower pump leaves the broker's
      // callback thread time enough on a loaded machine.
      ClockPump pump(day.Sim().Clock(), 10);
      QVERIFY(w.Exit());
    }
    QVERIFY(day.Session().Exited());
    QCOMPARE(day.Startup().GetStore()->m_tradeLoggedIn.load(), 0);
    const std::string log = day.LogText();
    const size_t assets = log.rfind(",总资产=");
    const size_t last = log.rfind(",主程序退出 \r\n");
    QVERIFY(assets != std::string::npos && last != std::string::npos && assets < last);
    const size_t gain = log.find("资产增值=", assets);
    QVERIFY(gain != std::string::npos);
    // Cash went into shares: the day's change is fees and price moves, not the amount bought.
    const double bought = strategy.m_tradedVolume.load() * strategy.m_avgTradePrice.load();
    QVERIFY2(std::abs(std::atof(log.c_str() + gain + std::string("资产增值=").size())) < bought / 10,
             log.substr(assets, 80).c_str());
    QCOMPARE(last + std::string(",主程序退出 \r\n").size(), log.size());
    QVERIFY(FileExists(day.Sim().Folder() + "/req.dat"));
  }

  void disconnectionPausesAndBeeps() {
    GuiDay day("\n[faults]\ndrop = 10:00:30 disconnect trade 5\n");
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    w.StrategyModel()->SetChecked(1, true);
    day.Boxes().Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    const int beeps = day.Session().Beeps();
    day.Sim().AdvanceTo(SimFixture::At(10, 0, 31));
    QVERIFY(QTest::qWaitFor([&] { return day.StateOf(1) == kStateAutoPaused; }, 10'000));
    QVERIFY(day.Session().Beeps() > beeps);
    QVERIFY(day.TheDesk().DispatchStopped());
    QCOMPARE(w.StrategyModel()->TextsAt(0)[3], LoadText(kTextStateAutoPaused));
    w.OnTimer2();
    QVERIFY(w.TradeLabel()->text().startsWith(QString::fromStdString(LoadText(kTextTradeLinkDown))));
  }

  void modelsStayConsistentWhileTrading() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    using Tester = QAbstractItemModelTester;
    const auto mode = Tester::FailureReportingMode::QtTest;
    Tester t1(w.StrategyModel(), mode), t2(w.Orders(), mode), t3(w.Trades(), mode), t4(w.Positions(), mode),
        t5(w.Tips(), mode), t6(w.Funds(), mode);
    w.StrategyModel()->SetChecked(1, true);
    day.Boxes().Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    // A minute of the day, a second at a time, with the window's timers in between.
    for (int i = 0; i < 60; ++i) {
      day.Sim().AdvanceSeconds(1);
      QTest::qWait(5);
      w.OnTimer2();
      w.SyncTabs();
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
          w.SyncTabs();
          return w.Orders()->rowCount() > 0 && w.Trades()->rowCount() > 0;
        },
        10'000));
    QVERIFY(day.TheDesk().Strategies().Find(1)->m_tradedVolume.load() > 0);
    w.SetOnlyStrategyCodes(true);
    w.SyncTabs();
    QVERIFY(w.Trades()->rowCount() > 0);
    w.ToggleOneKeyMode(true);
    QCOMPARE(w.ButtonOf(kMainStart)->text(), QString::fromStdString(LoadText(kTextOneKeyReplace)));
    w.ToggleOneKeyMode(false);
    day.TheDesk().EmergencyStop();
  }

  // The strategy view opened during a run on the manual clock: the planned steps are the
  // schedule's, the traded volume, the fills and the market series grow with the day, and the
  // figures (in the view and in the list's optional columns) fill in.
  void strategyViewFollowsTheRun() {
    using Series = StrategyViewDialog::Series;
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    QAbstractItemModelTester tester(w.StrategyModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w.SetFigureColumns(true);
    QVERIFY(w.StrategyModel()->columnCount() > kStrategyColumns);
    w.StrategyModel()->SetChecked(1, true);
    day.Boxes().Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    StrategyViewDialog* view = w.OpenStrategyView(1);
    QVERIFY(view);
    QCOMPARE(w.OpenedStrategyView(), view);
    // Strategy 1 buys 20000 by 1000 from 10:00 to 10:30: twenty orders, a step each, from 0 at
    // the left edge to 20000 at the right.
    QCOMPARE(view->PointCount(Series::kPlanned), 2 + 2 * 20);
    auto runFor = [&](int seconds) {
      for (int i = 0; i < seconds; ++i) {
        day.Sim().AdvanceSeconds(1);
        QTest::qWait(2);
        w.OnTimer2();
      }
    };
    runFor(120);
    QVERIFY(QTest::qWaitFor(
        [&] {
          w.OnTimer2();
          return view->PointCount(Series::kFills) > 0;
        },
        10'000));
    const int fills = view->PointCount(Series::kFills);
    const int traded = view->PointCount(Series::kTraded);
    const int market = view->PointCount(Series::kMarketLast);
    QCOMPARE(traded, 2 + 2 * fills);  // from the start, a step per fill, on to now
    QVERIFY(market > 0);
    runFor(300);
    QVERIFY(QTest::qWaitFor(
        [&] {
          w.OnTimer2();
          return view->PointCount(Series::kFills) > fills;
        },
        10'000));
    QVERIFY(view->PointCount(Series::kTraded) > traded);
    QVERIFY(view->PointCount(Series::kMarketLast) > market);
    QVERIFY(view->PointCount(Series::kMarketVwap) > 0);
    QVERIFY(view->PointCount(Series::kMarketTwap) > 0);
    QCOMPARE(view->PointCount(Series::kNow), 2);  // the strategy runs: the moment now is marked
    // Round ticks on the value axes: every tick of the shares axis a whole step of a round number.
    for (QValueAxis* axis : {view->SharesAxis(), view->PricesAxis()}) {
      const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
      const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
      const double mantissa = step / magnitude;
      QVERIFY2(std::fabs(mantissa - std::round(mantissa * 2) / 2) < 1e-6,
               qPrintable(QString("step %1 of %2..%3").arg(step).arg(axis->min()).arg(axis->max())));
      QVERIFY2(std::fabs(axis->min() / step - std::round(axis->min() / step)) < 1e-6, qPrintable(QString::number(axis->min())));
    }
    // Arrival price, participation and the orders are known; so is the list's arrival column.
    QTableWidget* figures = view->Figures();
    QVERIFY(figures->item(0, 0)->text() != "-");
    QVERIFY(figures->item(7, 0)->text() != "-");
    QVERIFY(figures->item(9, 0)->text().toInt() > 0);
    // Every price of the security (a cent step) in one format: arrival, average, market TWAP and
    // VWAP, the list's average price and the price axis, whose ticks are never closer than a cent.
    const QRegularExpression cents("^[0-9]+\\.[0-9]{2}$");
    for (int r = 0; r < 4; ++r) QVERIFY2(cents.match(figures->item(r, 0)->text()).hasMatch(), qPrintable(figures->item(r, 0)->text()));
    QCOMPARE(view->PricesAxis()->labelFormat(), QString("%.2f"));
    QVERIFY((view->PricesAxis()->max() - view->PricesAxis()->min()) / (view->PricesAxis()->tickCount() - 1) > 0.0099);
    const int row = w.StrategyModel()->RowOf(1);
    QVERIFY(cents.match(w.StrategyModel()->index(row, 10).data().toString()).hasMatch());
    QVERIFY(w.StrategyModel()->index(row, kStrategyColumns).data().toString() != "-");
    // The child-order settings in force (none here) and the participation in the running slice.
    const QString childOrders = view->ChildOrders()->text();
    QVERIFY2(childOrders.startsWith(QString::fromStdString(LoadText(kTextChildOrdersHeading) + LoadText(kTextChildOrdersNone))),
             qPrintable(childOrders));
    QVERIFY2(childOrders.contains(QRegularExpression(QString::fromStdString(LoadText(kTextParticipationBySlice)) + "1: [0-9.]+%")),
             qPrintable(childOrders));
    // The view stays readable once the strategy has ended.
    day.TheDesk().EmergencyStop();
    w.OnTimer2();
    QCOMPARE(view->PointCount(Series::kFills), static_cast<int>(w.Watch().FillsOf(1).size()));
    w.SetFigureColumns(false);
    QCOMPARE(w.StrategyModel()->columnCount(), kStrategyColumns);
  }
};

TWAP_UI_TEST(MainWindowTest);

// The operator dialogs over a running desk: a strategy edited in the parameter editor runs its
// edited slices, and the strategy order cancel dialog follows the reports of its listed orders.
class DeskDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { InstallOperatorDialogs(); }
  void cleanupTestCase() { OperatorDialogs() = OperatorDialogHooks(); }
  void init() { SetThreadLanguage(kLangChinese); }

  void editedSliceIsWhatRuns() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    QCOMPARE(day.TheDesk().Strategies().Find(1)->CopySlices().at(0).orderVolume, 1000);

    // The editor runs modally from its button: each order of strategy 1 becomes 500 in place.
    QString edited;
    QTimer::singleShot(0, [&] {
      StrategyEditorDialog* editor = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* e = qobject_cast<StrategyEditorDialog*>(top); e && e->isVisible()) editor = e;
      }
      if (!editor) {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(0);
        return;
      }
      editor->StrategyTable()->selectRow(0);
      editor->OnSelectStrategy(0);
      editor->OpenCellEditor(0, kColSingle);
      editor->CellEdit()->setText("500");
      editor->CommitEditBox();
      day.Boxes().Answer(IDYES);
      editor->OnSave();
      edited = editor->SliceTable()->item(0, kColSingle)->text();
      editor->OnClose();
    });
    QVERIFY(w.ButtonOf(kMainSetParameters)->isEnabled());
    w.ButtonOf(kMainSetParameters)->click();
    QCOMPARE(edited, QString("500"));
    QCOMPARE(day.TheDesk().Strategies().Find(1)->CopySlices().at(0).orderVolume, 500);

    w.StrategyModel()->SetChecked(1, true);
    day.Boxes().Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    // Orders come about every 45 s (20000 in 500s over half an hour).
    for (int i = 0; i < 100; ++i) {
      day.Sim().AdvanceSeconds(1);
      QTest::qWait(5);
    }
    QVERIFY(QTest::qWaitFor([&] { return day.TheDesk().OrderRows().size() >= 2; }, 10'000));
    for (const auto& [key, row] : day.TheDesk().OrderRows()) {
      QVERIFY2(row.volume == 500, qPrintable(QString("order %1 of %2").arg(QString::fromStdString(key)).arg(row.volume)));
    }
    const int64_t traded = day.TheDesk().Strategies().Find(1)->m_tradedVolume.load();
    QVERIFY2(traded > 0 && traded % 500 == 0, qPrintable(QString::number(traded)));
    day.TheDesk().EmergencyStop();
  }

  void cancelDialogFollowsItsOrders() {
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    // Strategy 1 bids at bid 1: its order rests on the book.
    auto s = day.TheDesk().Strategies().Find(1);
    auto slices = s->CopySlices();
    slices.at(0).priceTypeName = "买一价";
    s->SetSlices(slices);
    w.StrategyModel()->SetChecked(1, true);
    day.Boxes().Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(1), kStateRunning);
    Store* m = day.Startup().GetStore();
    auto accepted = [&] {
      size_t n = 0;
      for (const OrderRecord* o : m->Orders().InArrivalOrder()) n += o->m_orderStatus == '2' ? 1 : 0;
      return n;
    };
    // The day moves on a second at a time until `done` (bounded).
    auto until = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 60 && !done(); ++i) {
        day.Sim().AdvanceSeconds(1);
        QTest::qWait(5);
      }
      return QTest::qWaitFor(done, 5'000);
    };
    QVERIFY(until([&] { return accepted() == 1; }));

    QVERIFY(w.ButtonOf(kMainStrategyCancel)->isEnabled());
    w.ButtonOf(kMainStrategyCancel)->click();
    QPointer<StrategyCancelDialog> dialog = w.findChild<StrategyCancelDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->Rows().size(), size_t(1));
    const std::string sysId(RawOf(dialog->Rows()[0].m_orderSysId));
    auto statusCell = [&] { return dialog->List()->model()->index(0, 8).data().toString(); };
    QCOMPARE(statusCell(), QString::fromUtf8("未成交"));

    dialog->CancelRowAt(0);
    QCOMPARE(dialog->ResultLine()->text(), QString::fromStdString(LoadText(kTextCancelSent)));
    // The cancel report reaches the open dialog: the row shows it without a refill.
    QVERIFY2(until([&] { return dialog->Rows()[0].m_orderStatus == '6'; }), qPrintable(statusCell()));
    QCOMPARE(statusCell(), QString::fromUtf8("已撤单"));
    QCOMPARE(std::string(RawOf(dialog->Rows()[0].m_orderSysId)), sysId);

    // Cancel mode 0 places the rest again; the list takes the new order only when filled again.
    QVERIFY(until([&] { return accepted() == 1; }));
    QCOMPARE(dialog->Rows().size(), size_t(1));
    dialog->Fill();
    QCOMPARE(dialog->Rows().size(), size_t(1));
    QVERIFY(std::string(RawOf(dialog->Rows()[0].m_orderSysId)) != sysId);

    // Reports after the dialog is gone are dropped.
    delete dialog.data();
    day.TheDesk().EmergencyStop();
    for (int i = 0; i < 5; ++i) {
      day.Sim().AdvanceSeconds(1);
      QTest::qWait(5);
    }
    QVERIFY(w.isVisible());
  }
};

TWAP_UI_TEST(DeskDialogsTest);

namespace {

// Starts strategies 1 and 2 (both ticked, the start confirmed); true when both run.
bool StartBoth(GuiDay& day) {
  MainWindow& w = day.Main();
  w.StrategyModel()->SetChecked(1, true);
  w.StrategyModel()->SetChecked(2, true);
  day.Boxes().Answer(IDYES);
  w.RunCommand(MainWindow::Command::kStart);
  return day.StateOf(1) == kStateRunning && day.StateOf(2) == kStateRunning;
}

// The top-level window in front that is not the main window (the open modal dialog), or null.
QWidget* OpenDialog(MainWindow& main) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &main) return modal;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != &main && top->isVisible() && top->isModal()) return top;
  }
  return nullptr;
}

}  // namespace

// The window under stress: the emergency key from every modal dialog and the lock screen, and a
// strategy started after its first slice.
class WindowUnderStressTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { SetThreadLanguage(kLangChinese); }

  // Ctrl+Alt+F typed into a modal dialog stops every running strategy; the dialog stays open.
  void emergencyKeyFromModalDialogs_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("strategy details") << "details";
    QTest::newRow("message box") << "box";
    QTest::newRow("lock screen") << "lock";
  }
  void emergencyKeyFromModalDialogs() {
    QFETCH(QString, dialog);
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    QVERIFY(StartBoth(day));
    int32_t statesInside[2] = {0, 0};
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
      QWidget* open = OpenDialog(w);
      if (!open) return;
      QWidget* target = open->focusWidget() ? open->focusWidget() : open;
      QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
      statesInside[0] = day.StateOf(1);
      statesInside[1] = day.StateOf(2);
      stillOpen = open->isVisible();
      if (auto* lock = qobject_cast<LockDialog*>(open)) {
        lock->PasswordEdit()->setText("123456");
        lock->OnOK();
      } else if (auto* d = qobject_cast<QDialog*>(open)) {
        d->done(QDialog::Rejected);
      }
    });
    if (dialog == "details") {
      w.ShowDetails(0);
    } else if (dialog == "box") {
      MessageBoxRequest request;
      request.text = LoadText(kTextConfirmStop);
      request.buttons = MsgButtons::kYesNo;
      RunMessageBox(&w, request);
    } else {
      w.Lock();
    }
    QCOMPARE(statesInside[0], kStateManualStop);
    QCOMPARE(statesInside[1], kStateManualStop);
    QVERIFY(stillOpen);
    QVERIFY(day.TheDesk().DispatchStopped());
    // The log writer runs on a thread of its own.
    QVERIFY(QTest::qWaitFor([&] { return day.LogText().find(",Ctrl+Alt+F 紧急停止") != std::string::npos; }, 10'000));
  }

  // A strategy started after its first slice has ended: a log line and a tip name the slice, and
  // the offset shows its volume.
  void slicesOverAtStartAreNamed() {
    GuiDay day;
    QVERIFY(day.Started());
    const char* file =
        "策略号,策略名称,开始时间,结束时间,片内总量,每笔数量,价格类型,撤单类型,撤单时间(秒),报单价格,优化方式,报价优化,"
        "限价价格,买/卖,市价类型,一分钟阳线判断\r\n"
        "3,SH600000,09:30:00,09:50:00,20000,1000,0,0,30,-1.000,0,0.000,-1.000,0,,0\r\n"
        "3,SH600000,10:00:00,10:30:00,30000,1000,0,0,30,-1.000,0,0.000,-1.000,0,,0\r\n";
    QVERIFY(AtomicWriteFile(day.Sim().Folder() + "/strategy.csv", Utf8ToGbk(file)));
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    w.StrategyModel()->SetChecked(3, true);
    day.Boxes().Answer(IDYES);
    w.RunCommand(MainWindow::Command::kStart);
    QCOMPARE(day.StateOf(3), kStateRunning);
    const Strategy& s = *day.TheDesk().Strategies().Find(3);
    QVERIFY2(s.m_plannedVolume.load() - s.m_tradedVolume.load() >= 20000,
             qPrintable(QString::number(s.m_plannedVolume.load())));
    const std::string tip = StrFormat(LoadText(kTextSlicesOverAtStart).c_str(), "1", 20000LL);
    bool tipShown = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
          w.Tips()->Sync();
          for (int r = 0; r < w.Tips()->rowCount() && !tipShown; ++r) {
            tipShown = w.Tips()->index(r, 1).data().toString().endsWith(QString::fromStdString(tip));
          }
          return tipShown;
        },
        10'000));
    QVERIFY(QTest::qWaitFor(
        [&] {
          return day.LogText().find("启动时已结束的时间片不再执行:1(09:30:00-09:50:00,20000),未执行总量20000") !=
                 std::string::npos;
        },
        10'000));
    w.StrategyModel()->Refresh();
    const long long offset = std::stoll(w.StrategyModel()->TextsAt(0)[5]);
    QVERIFY2(offset >= 20000, qPrintable(QString::number(offset)));
  }
};

TWAP_UI_TEST(WindowUnderStressTest);

// The display-wide grab: with the program's windows out of the way, a real Ctrl+Alt+F from the X
// server (xdotool) stops every running strategy. Runs on a virtual display of its own (see
// CMakeLists); skipped on other platforms.
class EmergencyGrabX11Test : public QObject {
  Q_OBJECT
 private slots:
  void grabStopsWhileTheProgramHasNoFocus() {
    if (QGuiApplication::platformName() != "xcb") QSKIP("needs an X11 display (run under with_xvfb.sh)");
    GuiDay day;
    QVERIFY(day.Started());
    QVERIFY(day.OpenMain());
    MainWindow& w = day.Main();
    QCOMPARE(w.EmergencyKeyForm(), std::string("X11 key grab"));
    QVERIFY(QTest::qWaitFor([&] { return day.LogText().find("全局热键 (X11 key grab)") != std::string::npos; }, 10'000));
    QVERIFY(StartBoth(day));
    // Nothing of ours is shown any more: the key goes to the root window, where only the grab sees it.
    for (QWidget* top : QApplication::topLevelWidgets()) top->hide();
    QCOMPARE(QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+alt+f"}), 0);
    QVERIFY(QTest::qWaitFor([&] { return day.StateOf(1) == kStateManualStop && day.StateOf(2) == kStateManualStop; },
                            10'000));
    w.show();
  }
};

TWAP_UI_TEST(EmergencyGrabX11Test);

}  // namespace twap::testing

#include "main_window_test.moc"
