// What the windowed program runs after a successful login: the shared program session (desk, log
// writer, strategy file, start-up queries and the exit order, app/program_session.h) around the
// main window, which shows what the session does.
//
// Open builds the window when the session makes its desk and wires it once the strategy file is
// read; a file that cannot be read leaves the window without its timers. ExitSteps (run by the
// window's exit command after its checks, or by the destructor) is the session's exit. The store
// itself is freed by the caller afterwards (AppStartup::DestroyStore).
//
// GUI thread only. The start-up object must outlive the session; the working directory is the
// process's current directory (AppStartup changes into it).
#pragma once

#include <atomic>
#include <memory>

#include "app/program_session.h"

namespace twap {

class AppStartup;
class Store;
class Desk;
class MainWindow;

class MainSession {
 public:
  // `startup` and `store` must outlive the session.
  MainSession(AppStartup& startup, Store& store, bool credit);
  ~MainSession();
  MainSession(const MainSession&) = delete;
  MainSession& operator=(const MainSession&) = delete;

  void Open();
  void ExitSteps() { m_program.Exit(); }

  MainWindow& Window() { return *m_window; }
  Desk& DeskRef() { return m_program.DeskRef(); }
  // Beeps of the desk so far (a lost connection).
  int Beeps() const { return m_beeps.load(); }
  StartupQuerySequence& Queries() { return m_program.Queries(); }
  bool StrategyFileLoaded() const { return m_program.StrategyFileLoaded(); }
  // The window works (timers, queries): the strategy file was read or there was none yet.
  bool Working() const { return m_program.Working(); }
  bool Exited() const { return m_program.Exited(); }

 private:
  void AttachWindow();

  AppStartup& m_startup;
  Store& m_store;
  const bool m_credit;
  std::atomic<int> m_beeps{0};
  ProgramSession m_program;
  // Declared after the session: the window goes before the desk it shows.
  std::unique_ptr<MainWindow> m_window;
};

}  // namespace twap
