// The start-up of the program without windows, shared by the GUI and the headless runner: read the
// configuration, apply the language, enforce the single-instance rule, install the scenario clock
// of a simulated broker, write the disk identification to the log, check the disclaimer record,
// create the store with its settings, choose and check the fronts, install the broker factories
// and start the connections (stock trading, market data, credit trading, value-added service).
// Logging in is the caller's step (the login dialog, or twap-run with its account and password).
//
// Refusals show their message through platform/message_box.h (strings 120, 121, 122, and the line
// of a working directory the program cannot write its files in) and end the start-up; setup errors (a front address that cannot be used) come back as one clear line in
// Error(). Nothing throws.
//
// Ownership: AppStartup owns the store (created by Start, handed to whoever needs it through
// GetStore(), freed by Shutdown) and the instance locks: the rule's (for its whole life) and the working directory's,
// shared by the window and twap-run (given back by Shutdown). Shutdown follows the exit order: log out (waiting at most 5 s),
// stop the position monitors and the market data login retry, release the API objects (joining
// their callback threads), then free the store. The caller stops its own threads
// (desk, strategies, log writer) that read the store before calling DestroyStore.
//
// Thread safety: one thread (the GUI thread or the runner's main thread).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/broker_factory.h"
#include "gateway/store.h"
#include "platform/instance_lock.h"
#include "platform/secret_memory.h"

namespace twap {

namespace sim {
class SimBroker;
}

struct StartupOptions {
  std::string workDir = ".";
  // Full path of the executable (default: this process's); names the instance lock and the
  // disclaimer record's key.
  std::string executablePath;
  bool enforceSingleInstance = true;
  std::string lockDirectory;  // default: InstanceLockDirectory()
  // Shows the disclaimer and returns whether it was accepted. Null: no disclaimer (the headless
  // runner, which has no one to show it to).
  std::function<bool()> askDisclaimer;
  std::string disclaimerRecordPath;  // default: DisclaimerRecord::DefaultPath()
  // Makes workDir the process's working directory (relative fronts like sim://scenario.ini and the
  // flow directories are taken from there).
  bool changeDirectory = true;
  // Installs the [clock] of a scenario named by the fronts (tests that own their clock say false).
  bool installScenarioClock = true;
  // The command line's say on a simulated day: its clock's speed, whether this program drives a
  // virtual clock, its journal.
  SimulatedDayOptions simulatedDay;
};

// Whether the program can keep its files in the working directory `workDir`: the log folder
// (made when missing) takes files and today's log file (by the installed clock) can be appended
// to, and the directory itself takes the files saved whole there (req.dat, the strategy files,
// config.ini; req.dat and config.ini are not folders). Empty when it can; else one line naming
// the file and the system's reason.
std::string WorkDirectoryProblem(const std::string& workDir);

class AppStartup {
 public:
  enum class Result {
    kReady,     // connections started; log in next
    kRefused,   // another instance, or no usable front: the message was shown
    kDeclined,  // the disclaimer was declined
    kError,     // a setup error: Error() has the line
  };

  explicit AppStartup(StartupOptions options);
  ~AppStartup();
  AppStartup(const AppStartup&) = delete;
  AppStartup& operator=(const AppStartup&) = delete;

  // The account and password the program will log in with, when it knows them before Start
  // (twap-run): a FIX front's first Logon then carries them, and a standard sell side's answer to
  // it is the login's answer. The window learns them later, from its login dialog.
  void PresetLogin(const std::string& account, const std::string& password);
  Result Start();
  const std::string& Error() const { return m_error; }
  const StartupSettings& Settings() const { return m_settings; }
  Store* GetStore() const { return m_store.get(); }
  // The virtual clock the start-up installed (a simulated day at `speed = max` where the options
  // allow it), or null.
  const std::shared_ptr<ManualClock>& VirtualClock() const { return m_virtualClock; }
  std::string ConfigPath() const;
  std::string AddressPath() const;

  // Sends the trading login of the chosen account kind (and the market data login when that
  // session is not logged in yet). The account and password are kept in the store for a
  // re-login after a reconnection. Returns the send result (negative: not sent, e.g. the front is
  // not connected yet).
  int SendLogin(const std::string& account, const std::string& password, bool credit);
  // 0 while no answer has come, 1 logged in, 3 refused (GetStore()->LastLoginError() says why).
  int LoginState() const;
  // Sends the login and waits (clock time, at most `timeoutMs`) for its answer, sending again while
  // the front is not connected. Returns the login state.
  int LoginAndWait(const std::string& account, const std::string& password, bool credit, int64_t timeoutMs = 5000);
  // After a successful login: TRADE/defaultkhh and the value-added login (last-login report).
  void AfterLogin();

  // How the login and the logout wait for their answers: true when `done` held within `timeoutMs`
  // of clock time. Default: WaitForCondition; a program that drives a virtual clock gives a wait
  // that moves it (the clock would otherwise stand still for ever).
  using ClockWait = std::function<bool(const std::function<bool()>& done, int64_t timeoutMs)>;
  void SetClockWait(ClockWait wait) { m_wait = std::move(wait); }

  // The exit order (see above). Each step may be called on its own; Shutdown runs all.
  void Logout(int64_t timeoutMs = 5000);
  void ReleaseConnections();
  void DestroyStore();
  void Shutdown();

 private:
  Result Refuse(int textId);
  bool Wait(const std::function<bool()>& done, int64_t timeoutMs);
  bool CheckFronts();
  void WriteDiskIdentification();
  // The steps of Start; each returns kReady when startup goes on.
  Result EnterWorkDirectory();
  Result AcquireInstanceLocks();
  Result InstallClockOfSimulatedFront();
  Result AskDisclaimerOnce();
  Result CheckWorkDirectory();
  Result CreateStoreAndConnect();
  // The broker factories for the fronts, with the FIX settings as they are now.
  void InstallFactories();

  StartupOptions m_options;
  StartupSettings m_settings;
  InstanceLock m_lock;
  InstanceLock m_workDirLock;  // one program per working directory
  std::unique_ptr<Store> m_store;
  std::string m_diskSerial;  // read and logged before the store exists
  std::string m_error;
  ClockWait m_wait;
  std::string m_presetAccount;
  WipedString m_presetPassword;
  // The simulated broker's day while the sessions use it (opened first, to refuse one that cannot
  // be opened with its reason).
  std::shared_ptr<sim::SimBroker> m_simulatedDay;
  std::shared_ptr<ManualClock> m_virtualClock;
  // The FIX sessions opened for a broker's announced clock, kept open for the program's
  // connections (they are channels of them) until Shutdown.
  std::vector<std::shared_ptr<fix::FixBrokerConnection>> m_announcingSessions;
  bool m_factoriesInstalled = false;
};

}  // namespace twap
