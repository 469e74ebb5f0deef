/*
 * Ties the program session to the main window through callbacks. Open hands the session one hook
 * that creates the window and another that wires it once the strategies are loaded; the first must
 * have run before AttachWindow uses the window. The destructor runs the exit steps and then frees
 * the window.
 */
#include "ui/main_session.h"

#include <QApplication>

#include "app/app_startup.h"
#include "engine/desk.h"
#include "gateway/store.h"
#include "ui/main/main_window.h"
#include "ui/qt_dispatcher.h"

namespace twap {

MainSession::MainSession(AppStartup& startup, Store& store, bool credit)
    : m_startup(startup),
      m_store(store),
      m_credit(credit),
      m_program(startup, store, ProgramSession::Options{.credit = credit,
                                                 .dispatcher = GuiDispatcher(),
                                                 .beep =
                                                     [this] {
                                                       ++m_beeps;
                                                       QApplication::beep();
                                                     },
                                                 .initialTotalWhenQueriesDone = true}) {}

MainSession::~MainSession() {
  // The exit runs while the window still exists, since the session may still call into it.
  ExitSteps();
  m_window.reset();
}

void MainSession::Open() {
  ProgramSession::Hooks hooks;
  hooks.makeWindow = [this](Desk& desk) {
    m_window = std::make_unique<MainWindow>(m_store, desk.Strategies(), m_store.m_tipFeed, m_credit);
    return desk.Handle();
  };
  hooks.strategiesLoaded = [this] { AttachWindow(); };
  m_program.Open(std::move(hooks));
}

void MainSession::AttachWindow() {
  MainWindow::Wiring wiring;
  wiring.desk = &m_program.DeskRef();
  wiring.accountUsing = m_store.m_nAccountUsing.load();
  wiring.showMaxRows = m_startup.Settings().showMaxRows;
  wiring.showQuoteTimes = m_startup.Settings().showQuoteTimes;
  wiring.fileState = &m_program.FileState();
  // The window gets the exit as a callback, so its exit command runs the same steps as the
  // destructor.
  wiring.exitProcedure = [this] { ExitSteps(); };
  m_window->Attach(std::move(wiring), m_program.Working());
}

}  // namespace twap
