#include "app/app_startup.h"

#include <unistd.h>

#include <algorithm>

#include "app/broker_factory.h"
#include "app/disclaimer_record.h"
#include "gateway/position_monitor.h"
#include "gateway/sessions.h"
#include "gateway/terminal_info.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/clock_wait.h"
#include "platform/event_log.h"
#include "platform/machine_identity.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "platform/ui_language.h"

namespace twap {

AppStartup::AppStartup(StartupOptions options) : options_(std::move(options)) {
  if (options_.executablePath.empty()) options_.executablePath = ExecutablePath();
}

AppStartup::~AppStartup() { Shutdown(); }

std::string AppStartup::ConfigPath() const { return JoinPath(options_.workDir, kConfigFileName); }
std::string AppStartup::AddressPath() const { return JoinPath(options_.workDir, kAddressFileName); }

AppStartup::Result AppStartup::Refuse(int textId) {
  ShowMessageBox(LoadText(textId), "", MsgButtons::kOk, MsgIcon::kWarning);
  error_ = LoadText(textId);
  return Result::kRefused;
}

AppStartup::Result AppStartup::Start() {
  if (options_.changeDirectory && options_.workDir != ".") {
    if (::chdir(options_.workDir.c_str()) != 0) {
      error_ = "cannot enter the working directory " + options_.workDir;
      return Result::kError;
    }
    options_.workDir = ".";
  }
  settings_ = ReadStartupSettingsFrom(ConfigPath(), AddressPath());

  // Language of this thread and of every thread that never chooses one.
  ApplyUiLanguage(settings_.lang);
  if (settings_.lang == 0) SetDefaultLanguage(kLangChinese);
  if (settings_.lang == 1) SetDefaultLanguage(kLangEnglish);

  if (options_.enforceSingleInstance) {
    std::string lockError;
    auto r = lock_.Acquire(InstanceLockName(options_.executablePath, settings_.perDirectory), options_.lockDirectory,
                           &lockError);
    if (r == InstanceLock::Result::kHeld) return Refuse(settings_.perDirectory ? 120 : 121);
    // A lock file that cannot be made does not keep the program from running.
    // The window and twap-run share the working directory's files (strategy file, req.dat, the
    // log, the flow directories): one of them at a time per directory, whatever their names. The
    // lock file lies in the directory itself, so every program working there meets it, whatever
    // runtime directory it was given.
    r = workDirLock_.Acquire(kWorkDirLockName, options_.workDir, &lockError);
    if (r == InstanceLock::Result::kHeld) {
      lock_.Release();
      return Refuse(120);
    }
  }

  // The scenario's clock runs the whole process, so it goes in before the first log line.
  if (options_.installScenarioClock) {
    for (const std::string* front : {&settings_.fronts.tradeFront, &settings_.fronts.mdFront,
                                     &settings_.fronts.creditTradeFront}) {
      if (!IsSimulatedFront(*front)) continue;
      if (!InstallScenarioClock(*front, &error_)) return Result::kError;
      break;
    }
  }

  EnsureDirectory(JoinPath(options_.workDir, "log"));
  WriteDiskIdentification();

  if (options_.askDisclaimer) {
    DisclaimerRecord record(options_.disclaimerRecordPath);
    if (!record.IsAccepted(options_.executablePath)) {
      if (!options_.askDisclaimer()) return Result::kDeclined;
      record.RecordAcceptance(options_.executablePath);  // a failure only shows it again next time
    }
  }

  manager_ = std::make_unique<CGlocalManager>();
  InstallManager(manager_.get());
  CGlocalManager& m = *manager_;
  m.m_dThreshold1 = settings_.threshold1;
  m.m_dThreshold2 = settings_.threshold2;
  m.m_dThreshold3 = settings_.threshold3;
  m.m_language = settings_.lang;
  m.m_nSkipFirstTrigger = settings_.skipFirstTrigger;
  m.m_nAccountUsing = settings_.accountUsing;
  WriteAccountNumberLength(ConfigPath(), settings_.accountUsing);

  const FrontAddresses& f = settings_.fronts;
  m.SetAddresses(f.tradeFront, f.mdFront, f.creditTradeFront, f.creditMdFront);
  if (f.AnyMissing()) {
    DestroyManager();
    return Refuse(122);
  }
  m.m_bShowHQ = settings_.showHQ;
  m.m_bRightHQ = settings_.rightHQ;
  m.ShowMaxRows = settings_.showMaxRows;
  m.SetAccount(settings_.RememberedAccount());

  InstallBrokerFactories();
  if (!CheckFronts()) {
    DestroyManager();
    return Result::kError;
  }
  InstallSessionSpis();
  if (StartStockTradeSession(f.tradeFront) < 0 || StartMdSession(f.mdFront) < 0 ||
      StartCreditTradeSession(f.creditTradeFront) < 0) {
    error_ = "cannot start the broker connections";
    ReleaseConnections();
    DestroyManager();
    return Result::kError;
  }
  StartValueAddSession(settings_.valueAddedAddress);
  return Result::kReady;
}

bool AppStartup::CheckFronts() {
  const FrontAddresses& f = settings_.fronts;
  for (const std::string* front : {&f.tradeFront, &f.mdFront, &f.creditTradeFront}) {
    std::string why;
    if (!CheckFrontAddress(*front, &why)) {
      error_ = why.empty() ? "unusable front address: " + *front : why;
      return false;
    }
  }
  return true;
}

void AppStartup::WriteDiskIdentification() {
  std::string serial = ReadDiskSerial();
  EventLog log(options_.workDir);
  log.WriteDirect(LogStamp() + ",磁盘序列号" + serial + " \r\n");
  if (serial.empty()) {
    serial = ReadVolumeSerial();
    log.WriteDirect(LogStamp() + ",磁盘卷标号" + serial + " \r\n");
  }
  SetDiskSerial(serial);
}

int AppStartup::SendLogin(const std::string& account, const std::string& password, bool credit) {
  CGlocalManager* m = manager_.get();
  if (!m) return -2;
  m->UseCreditMode(credit);
  m->SetAccount(account);
  m->SetPassword(password);
  m->m_loginState = 0;
  if (!m->m_mdLoggedIn.load()) MdUserLogin();
  return TradeUserLogin(account, password);
}

int AppStartup::LoginState() const {
  const int state = manager_ ? manager_->m_loginState.load() : 0;
  // The log writer starts only with the main window: a refused login goes to the file now, so
  // that it is there even when the program ends at the login.
  if (state == 3) EventLog(options_.workDir).FlushQueued();
  return state;
}

int AppStartup::LoginAndWait(const std::string& account, const std::string& password, bool credit,
                             int64_t timeoutMs) {
  const int64_t deadline = NowTicks() + timeoutMs * kTicksPerMs;
  auto left = [&] { return std::max<int64_t>(0, (deadline - NowTicks()) / kTicksPerMs); };
  int rc = SendLogin(account, password, credit);
  // The front may still be connecting: send again every 100 ms until it takes the request.
  while (rc < 0 && left() > 0) {
    WaitForCondition([] { return false; }, std::min<int64_t>(100, left()));
    rc = TradeUserLogin(account, password);
  }
  WaitForCondition([&] { return LoginState() != 0; }, left());
  return LoginState();
}

void AppStartup::AfterLogin() {
  CGlocalManager* m = manager_.get();
  if (!m || m->m_loginState.load() != 1) return;
  WriteDefaultAccount(ConfigPath(), m->Account());
  ValueAddUserLogin(m->Account(), m->Password());
}

void AppStartup::Logout(int64_t timeoutMs) {
  CGlocalManager* m = manager_.get();
  if (!m || !m->m_tradeLoggedIn.load()) return;
  if (TradeUserLogout() < 0) return;
  WaitForCondition([m] { return m->m_tradeLoggedIn.load() == 0; }, timeoutMs);
}

void AppStartup::ReleaseConnections() {
  if (!manager_) return;
  StopAllPositionMonitors();
  ShutdownSessions();
  manager_->ReleaseAllApis();
}

void AppStartup::DestroyManager() {
  if (!manager_) return;
  manager_->WipePassword();
  if (GetManager() == manager_.get()) InstallManager(nullptr);
  manager_.reset();
}

void AppStartup::Shutdown() {
  if (manager_) {
    Logout();
    ReleaseConnections();
    DestroyManager();
  }
  // The directory's files are saved and closed by now: another program may work there.
  workDirLock_.Release();
}

}  // namespace twap
