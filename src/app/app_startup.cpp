#include "app/app_startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/broker_factory.h"
#include "app/disclaimer_record.h"
#include "engine/risk_limits.h"
#include "gateway/position_monitor.h"
#include "gateway/sessions.h"
#include "gateway/terminal_info.h"
#include "sim/sim_broker.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/clock_wait.h"
#include "platform/event_log.h"
#include "platform/machine_identity.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui_language.h"

namespace twap {

AppStartup::AppStartup(StartupOptions options) : m_options(std::move(options)) {
  if (m_options.executablePath.empty()) m_options.executablePath = ExecutablePath();
}

AppStartup::~AppStartup() { Shutdown(); }

std::string AppStartup::ConfigPath() const { return JoinPath(m_options.workDir, kConfigFileName); }
std::string AppStartup::AddressPath() const { return JoinPath(m_options.workDir, kAddressFileName); }

AppStartup::Result AppStartup::Refuse(int textId) {
  ShowMessageBox(LoadText(textId), "", MsgButtons::kOk, MsgIcon::kWarning);
  m_error = LoadText(textId);
  return Result::kRefused;
}

AppStartup::Result AppStartup::EnterWorkDirectory() {
  if (m_options.changeDirectory && m_options.workDir != ".") {
    if (::chdir(m_options.workDir.c_str()) != 0) {
      m_error = "cannot enter the working directory " + m_options.workDir;
      return Result::kError;
    }
    static const std::string kHere = ".";
    m_options.workDir = kHere;
  }
  return Result::kReady;
}

std::string WorkDirectoryProblem(const std::string& workDir) {
  const std::string logDir = JoinPath(workDir, "log");
  struct stat st;
  if (::stat(logDir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return "cannot use the log folder '" + logDir + "': " + std::strerror(ENOTDIR);
  }
  std::error_code ec;
  std::filesystem::create_directories(logDir, ec);
  if (ec) return "cannot create the log folder '" + logDir + "': " + std::strerror(ec.value());
  if (std::string why = WhyDirectoryUnwritable(logDir); !why.empty()) {
    return "cannot write in the log folder '" + logDir + "': " + why;
  }
  const std::string today = JoinPath(logDir, FormatLocal(NowTicks(), "log%Y%m%d.log"));
  if (::stat(today.c_str(), &st) == 0) {
    int fd = ::open(today.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "cannot write the log file '" + today + "': " + std::strerror(errno);
    ::close(fd);
  }
  if (std::string why = WhyDirectoryUnwritable(workDir); !why.empty()) {
    return "cannot write req.dat and the strategy file in the working directory '" + workDir + "': " + why;
  }
  // A folder in the place of a file the program saves whole cannot be replaced by the save (a
  // strategy file that cannot be read is the session's to handle: it is then left alone).
  for (const char* name : {"req.dat", kConfigFileName}) {
    const std::string path = JoinPath(workDir, name);
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return "cannot write '" + path + "': " + std::strerror(EISDIR);
    }
  }
  return "";
}

AppStartup::Result AppStartup::CheckWorkDirectory() {
  std::string problem = WorkDirectoryProblem(m_options.workDir);
  if (problem.empty()) return Result::kReady;
  ShowMessageBox(problem, "", MsgButtons::kOk, MsgIcon::kWarning);
  m_error = problem;
  return Result::kRefused;
}

AppStartup::Result AppStartup::AcquireInstanceLocks() {
  if (!m_options.enforceSingleInstance) return Result::kReady;
  std::string lockError;
  auto r = m_lock.Acquire(InstanceLockName(m_options.executablePath, m_settings.perDirectory), m_options.lockDirectory,
                         &lockError);
  if (r == InstanceLock::Result::kHeld) {
    return Refuse(m_settings.perDirectory ? kTextAlreadyRunningInDirectory : kTextAlreadyRunning);
  }
  // A lock file that cannot be made does not keep the program from running.
  // The window and twap-run share the working directory's files (strategy file, req.dat, the
  // log, the flow directories): one of them at a time per directory, whatever their names. The
  // lock file lies in the directory itself, so every program working there meets it, whatever
  // runtime directory it was given.
  r = m_workDirLock.Acquire(kWorkDirLockName, m_options.workDir, &lockError);
  if (r == InstanceLock::Result::kHeld) {
    m_lock.Release();
    return Refuse(kTextAlreadyRunningInDirectory);
  }
  return Result::kReady;
}

// How long the start-up waits for a fix:// broker's logon answer, with its clock announcement.
constexpr int kAnnouncedClockWaitMs = 5000;

// The scenario's clock runs the whole process, so it goes in before the first log line.
AppStartup::Result AppStartup::InstallClockOfSimulatedFront() {
  if (!m_options.installScenarioClock) return Result::kReady;
  for (const std::string* front : {&m_settings.fronts.tradeFront, &m_settings.fronts.marketDataFront,
                                   &m_settings.fronts.creditTradeFront}) {
    if (fix::IsFixFront(*front)) {
      bool announced = false;
      std::shared_ptr<fix::FixBrokerConnection> session;
      const bool installed =
          InstallAnnouncedClock(*front, m_settings.fix, kAnnouncedClockWaitMs, &session, &m_error, &announced);
      if (session) m_announcingSessions.push_back(std::move(session));
      if (!installed) return Result::kError;
      // A sell side that announces no clock leaves the choice to the other fronts (quotes from a
      // simulated broker bring its scenario's clock).
      if (announced) break;
      continue;
    }
    if (!IsSimulatedFront(*front)) continue;
    if (!InstallScenarioClock(*front, m_options.simulatedDay, &m_error, &m_virtualClock)) return Result::kError;
    break;
  }
  return Result::kReady;
}

void AppStartup::InstallFactories() {
  const FrontAddresses& f = m_settings.fronts;
  InstallBrokerFactories({f.tradeFront, f.creditTradeFront, f.marketDataFront, m_settings.valueAddedAddress}, m_settings.fix);
  m_factoriesInstalled = true;
}

AppStartup::Result AppStartup::AskDisclaimerOnce() {
  if (!m_options.askDisclaimer) return Result::kReady;
  DisclaimerRecord record(m_options.disclaimerRecordPath);
  if (!record.IsAccepted(m_options.executablePath)) {
    if (!m_options.askDisclaimer()) return Result::kDeclined;
    record.RecordAcceptance(m_options.executablePath);  // a failure only shows it again next time
  }
  return Result::kReady;
}

// Makes the store from the settings and starts the broker sessions; on a failure the store goes again.
AppStartup::Result AppStartup::CreateStoreAndConnect() {
  m_store = std::make_unique<Store>();
  Store& m = *m_store;
  m.SetDiskSerial(m_diskSerial);
  m.m_dThreshold1 = m_settings.threshold1;
  m.m_dThreshold2 = m_settings.threshold2;
  m.m_dThreshold3 = m_settings.threshold3;
  m.m_language = m_settings.lang;
  m.m_nSkipFirstTrigger = m_settings.skipFirstTrigger;
  m.m_nAccountUsing = m_settings.accountUsing;
  WriteAccountNumberLength(ConfigPath(), m_settings.accountUsing);

  const FrontAddresses& f = m_settings.fronts;
  m.SetAddresses(f.tradeFront, f.marketDataFront, f.creditTradeFront, f.creditMarketDataFront);
  if (f.AnyMissing()) {
    DestroyStore();
    return Refuse(kTextNoFrontServerConfig);
  }
  m.m_showQuoteTimes = m_settings.showQuoteTimes;
  m.m_keepOrdersAtTarget = m_settings.keepOrdersAtTarget;
  m.ShowMaxRows = m_settings.showMaxRows;
  m.SetAccount(m_settings.RememberedAccount());

  InstallFactories();
  if (!CheckFronts()) {
    DestroyStore();
    return Result::kError;
  }
  // A simulated day is opened here, so that one that cannot be opened (a kept day whose journal
  // cannot be continued) is refused with its reason rather than as connections that do not start.
  for (const std::string* front : {&f.tradeFront, &f.creditTradeFront}) {
    if (!IsSimulatedFront(*front)) continue;
    std::string why;
    std::shared_ptr<sim::SimBroker> day = OpenSimulatedBroker(*front, m_options.simulatedDay.journal, &why);
    if (!day) {
      m_error = why;
      ShowMessageBox(why, "", MsgButtons::kOk, MsgIcon::kWarning);
      DestroyStore();
      return Result::kError;
    }
    m_simulatedDay = std::move(day);
    break;
  }
  InstallSessionCallbacks(m);
  if (StartStockTradeSession(m, f.tradeFront) < 0 || StartMarketDataSession(m, f.marketDataFront) < 0 ||
      StartCreditTradeSession(m, f.creditTradeFront) < 0) {
    m_error = "cannot start the broker connections";
    ReleaseConnections();
    DestroyStore();
    return Result::kError;
  }
  StartValueAddSession(m, m_settings.valueAddedAddress);
  return Result::kReady;
}

AppStartup::Result AppStartup::Start() {
  if (Result r = EnterWorkDirectory(); r != Result::kReady) return r;
  m_settings = ReadStartupSettingsFrom(ConfigPath(), AddressPath());
  m_settings.fix.logonUsername = m_presetAccount;
  m_settings.fix.logonPassword = m_presetPassword;

  // Language of this thread and of every thread that never chooses one.
  ApplyUiLanguage(m_settings.lang);
  if (m_settings.lang == 0) SetDefaultLanguage(kLangChinese);
  if (m_settings.lang == 1) SetDefaultLanguage(kLangEnglish);
  SetProductName(m_settings.productName);

  // A risk limit that cannot be read as what it means is never replaced by a nonsense limit.
  std::string riskError;
  ReadRiskLimits(ConfigPath(), &riskError);
  if (!riskError.empty()) {
    ShowMessageBox(riskError, "", MsgButtons::kOk, MsgIcon::kWarning);
    m_error = riskError;
    return Result::kError;
  }
  if (Result r = AcquireInstanceLocks(); r != Result::kReady) return r;
  if (Result r = InstallClockOfSimulatedFront(); r != Result::kReady) return r;
  // Nothing is written before it is known that the files can be kept: a day traded without its
  // log, request counter and strategy file would be a day traded blind.
  if (Result r = CheckWorkDirectory(); r != Result::kReady) {
    m_workDirLock.Release();
    m_lock.Release();
    return r;
  }

  EnsureDirectory(JoinPath(m_options.workDir, "log"));
  WriteDiskIdentification();

  if (Result r = AskDisclaimerOnce(); r != Result::kReady) return r;
  return CreateStoreAndConnect();
}

bool AppStartup::CheckFronts() {
  const FrontAddresses& f = m_settings.fronts;
  for (const std::string* front : {&f.tradeFront, &f.marketDataFront, &f.creditTradeFront}) {
    std::string why;
    if (!CheckFrontAddress(*front, &why)) {
      m_error = why.empty() ? "unusable front address: " + *front : why;
      return false;
    }
  }
  return true;
}

void AppStartup::WriteDiskIdentification() {
  std::string serial = ReadDiskSerial();
  EventLog log(m_options.workDir);
  log.WriteDirect(LogStamp() + ",磁盘序列号" + serial + " \r\n");
  if (serial.empty()) {
    serial = ReadVolumeSerial();
    log.WriteDirect(LogStamp() + ",磁盘卷标号" + serial + " \r\n");
  }
  m_diskSerial = serial;
}

void AppStartup::PresetLogin(const std::string& account, const std::string& password) {
  m_presetAccount = account;
  m_presetPassword = password;
}

int AppStartup::SendLogin(const std::string& account, const std::string& password, bool credit) {
  Store* m = m_store.get();
  if (!m) return -2;
  m->UseCreditMode(credit);
  m->SetAccount(account);
  m->SetPassword(password);
  m->m_loginState = 0;
  if (!m->m_marketDataLoggedIn.load()) MarketDataLogin(*m);
  return TradeUserLogin(*m, account, password);
}

int AppStartup::LoginState() const {
  const int state = m_store ? m_store->m_loginState.load() : 0;
  // The log writer starts only with the main window: a refused login goes to the file now, so
  // that it is there even when the program ends at the login.
  if (state == 3) EventLog(m_options.workDir).FlushQueued();
  return state;
}

bool AppStartup::Wait(const std::function<bool()>& done, int64_t timeoutMs) {
  return m_wait ? m_wait(done, timeoutMs) : WaitForCondition(done, timeoutMs);
}

int AppStartup::LoginAndWait(const std::string& account, const std::string& password, bool credit,
                             int64_t timeoutMs) {
  const int64_t deadline = NowTicks() + timeoutMs * kTicksPerMs;
  auto left = [&] { return std::max<int64_t>(0, (deadline - NowTicks()) / kTicksPerMs); };
  int rc = SendLogin(account, password, credit);
  // The front may still be connecting: send again every 100 ms until it takes the request.
  while (rc < 0 && left() > 0) {
    Wait([] { return false; }, std::min<int64_t>(100, left()));
    rc = m_store ? TradeUserLogin(*m_store, account, password) : -2;
  }
  Wait([&] { return LoginState() != 0; }, left());
  return LoginState();
}

void AppStartup::AfterLogin() {
  Store* m = m_store.get();
  if (!m || m->m_loginState.load() != 1) return;
  WriteDefaultAccount(ConfigPath(), m->Account());
  ValueAddUserLogin(*m, m->Account(), m->Password());
}

void AppStartup::Logout(int64_t timeoutMs) {
  Store* m = m_store.get();
  if (!m || !m->m_tradeLoggedIn.load()) return;
  if (TradeUserLogout(*m) < 0) return;
  Wait([m] { return m->m_tradeLoggedIn.load() == 0; }, timeoutMs);
}

void AppStartup::ReleaseConnections() {
  if (!m_store) return;
  StopAllPositionMonitors(*m_store);
  ShutdownSessions(*m_store);
  m_store->ReleaseAllApis();
  m_simulatedDay.reset();
}

void AppStartup::DestroyStore() {
  if (!m_store) return;
  m_store->WipePassword();
  m_store.reset();
}

void AppStartup::Shutdown() {
  if (m_store) {
    Logout();
    ReleaseConnections();
    DestroyStore();
  }
  // The last holder ends a session here (a Logout), not in the static destructors at exit, where
  // QuickFIX's own statics may already be gone.
  m_announcingSessions.clear();
  if (!m_settings.fix.logonPassword.empty()) {
    // The sessions are gone: no copy of the password stays in the FIX settings, nor in the
    // broker factories' (installed again without it).
    m_settings.fix.logonUsername.clear();
    m_settings.fix.logonPassword.Wipe();
    m_presetPassword.Wipe();
    if (m_factoriesInstalled) InstallFactories();
  }
  // The directory's files are saved and closed by now: another program may work there.
  m_workDirLock.Release();
}

}  // namespace twap
