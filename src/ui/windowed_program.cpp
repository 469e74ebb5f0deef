/*
 * Takes the program through start-up, login, the main window and teardown, and turns each way out
 * into an exit code. One AppStartup object carries the state: Start prepares it, the login dialog
 * works on it through a backend, and MainSession then runs on the store it holds. The store is
 * released only after the dialogs and the session that use it are finished.
 */
#include "ui/windowed_program.h"

#include <QEventLoop>
#include <cstdio>

#include "app/app_startup.h"
#include "gateway/store.h"
#include "platform/string_table.h"
#include "ui/dialogs/disclaimer_dialog.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/main/main_window.h"
#include "ui/main/operator_dialog_hooks.h"
#include "ui/main_session.h"
#include "ui/qt_translations.h"
#include "ui/startup_login_backend.h"

namespace twap {

int RunWindowedProgram(const std::string& workDir, const sim::DayJournalOptions& journal) {
  StartupOptions options;
  options.workDir = workDir.empty() ? "." : workDir;
  options.simulatedDay.journal = journal;
  options.askDisclaimer = [] {
    InstallQtTranslations(ThreadLanguage());
    DisclaimerDialog disclaimer("license.txt", 3);
    return disclaimer.exec() == QDialog::Accepted;
  };
  InstallOperatorDialogs();
  AppStartup startup(options);
  switch (startup.Start()) {
    case AppStartup::Result::kReady:
      // Installed here as well because the disclaimer callback, which also does it, need not have
      // run.
      InstallQtTranslations(ThreadLanguage());
      break;
    case AppStartup::Result::kDeclined:
      return 0;
    case AppStartup::Result::kRefused:
      std::fprintf(stderr, "twap: %s\n", startup.Error().c_str());
      return 1;
    case AppStartup::Result::kError:
      std::fprintf(stderr, "twap: %s\n", startup.Error().c_str());
      return 2;
  }

  {
    StartupLoginBackend backend(startup);
    LoginDialog login(backend);
    if (login.exec() != QDialog::Accepted) {
      // A cancelled login releases the connections before the store goes.
      startup.ReleaseConnections();
      startup.DestroyStore();
      return 0;
    }
  }
  startup.AfterLogin();
  Store* m = startup.GetStore();
  // An accepted dialog is not enough: without a store or a trading login the main window is never
  // built.
  if (!m || m->m_tradeLoggedIn.load() == 0) {
    startup.Shutdown();
    return 0;
  }
  {
    // The braces destroy the session before DestroyStore, since it is built on a reference to that
    // store.
    MainSession session(startup, *m, m->m_creditMode.load());
    session.Open();
    // The window runs in a loop of its own that only its exit command ends: QDialog::exec would
    // also return when the lock screen hides the window.
    QEventLoop loop;
    QObject::connect(&session.Window(), &QDialog::finished, &loop, &QEventLoop::quit);
    session.Window().show();
    loop.exec();
  }
  startup.DestroyStore();
  return 0;
}

}  // namespace twap
