// MainWindow, the main window: the strategy list with its commands, the fund list and status labels,
// and the four account tabs.
//
// Built in two steps: the constructor lays out every control over a strategy list and a tip feed
// (the pictures use it alone); Attach wires the window to a desk, which then owns the engine
// duties: messages for the main window go to the desk's handle, the desk hands the views what
// they show through its observer and forwards the rest here (ForwardMessage), and the commands
// call the desk after the window's checks and confirmations.
//
// GUI thread only. The desk, the store and the exit procedure given to Attach must outlive the
// window's use of them (the exit procedure runs before the window ends). Boxes go through
// ShowMessageBox (tests install a scripted service).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/execution_watch.h"
#include "platform/messages.h"
#include "strategy/one_key_rules.h"
#include "strategy/strategy_list.h"
#include "ui/main/operator_dialog_hooks.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QCheckBox;
class QTabWidget;
class QTableView;
class QStandardItemModel;

namespace twap {

class StrategyListModel;
class TradesModel;
class OrdersModel;
class TipsModel;
class PositionsModel;
class TipFeed;
class Store;
class Desk;
class EmergencyKey;
class StrategyViewDialog;

// The size the main window opens at and fits within on a 1280 x 800 screen with its title bar (its
// smallest size lies within it in both languages); the height the title bar is given on smaller screens.
inline constexpr int kMainWindowWidth = 1280;
inline constexpr int kMainWindowHeight = 770;
inline constexpr int kTitleBarAllowance = 30;
// The smallest size the window may be made: the lists keep a few rows each.
inline constexpr int kMainWindowMinWidth = 960;
inline constexpr int kMainWindowMinHeight = 600;

// "总资产:%.2f" with the figure's thousands separated.
std::string TotalAssetsText(double total);

class MainWindow final : public QDialog {
  Q_OBJECT
 public:
  // `store` must outlive the window; its account, funds, positions and connection flags are shown.
  MainWindow(Store& store, StrategyList& strategies, const TipFeed& tips, bool credit, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The store the window was given (the operator dialogs it opens read and send through it).
  Store& StoreRef() const { return m_store; }
  // The pre-trade limits in force (none before a desk is attached).
  RiskLimits Limits() const;

  struct Wiring {
    Desk* desk = nullptr;
    int accountUsing = 2;
    int showMaxRows = 50;
    bool showQuoteTimes = false;
    StrategyFileState* fileState = nullptr;  // the default strategy file's state (the editor saves it)
    // The exit steps after the checks and the confirmation (stop, log out, release, save, log).
    std::function<void()> exitProcedure;
  };
  // Wires the window to the desk: observer, timers, hot keys. Call once, after the strategy file
  // was loaded into the desk's list; `startTimers` false keeps the timers off (a failed load).
  void Attach(Wiring wiring, bool startTimers = true);

  StrategyListModel* StrategyModel() const { return m_strategyModel; }
  TradesModel* Trades() const { return m_trades; }
  OrdersModel* Orders() const { return m_orders; }
  TipsModel* Tips() const { return m_tips; }
  PositionsModel* Positions() const { return m_positions; }
  QStandardItemModel* Funds() const { return m_funds; }
  QTabWidget* Tabs() const { return m_tabs; }
  QPushButton* ButtonOf(const char* id) const;
  QLabel* TotalLabel() const { return m_total; }
  QLabel* TradeLabel() const { return m_tradeLabel; }
  QLabel* MarketLabel() const { return m_marketLabel; }
  // Where the position monitors post (the positions page).
  WindowHandle PositionsPageHandle() const;
  // Timer 2: clock and connection labels (`trade`, `market`: connected and logged in).
  void ShowStatus(bool trade, bool market, int accountUsing);

  // ---- Commands (the buttons and keys call them; tests may too) ----
  enum class Command { kStart, kStop, kPause };
  void RunCommand(Command command);
  void ToggleOneKeyMode(bool on);
  void SetOnlyStrategyCodes(bool on);
  void EmergencyStop();
  void RefreshFunds();
  void ViewLog();
  // Before the closing total-assets line: funds and positions are queried again as the refresh
  // button does and the total is computed on the answers, so that it counts the shares bought
  // and sold since the last position answer. Waits (events delivered) at most kExitRefreshMs.
  void RefreshTotalsForExit();
  void Lock();
  void ShowDetails(int row);
  void StartPositionMonitorAt(int row);
  void CancelTakeProfit();
  // The exit command: refused while a strategy runs, then confirmed; true when the window ended.
  bool Exit();
  // One second of timer 2 (public for tests).
  void OnTimer2();
  // The account's orders and cancels today against the thresholds and limits (warning colours).
  void RefreshRequestLine();
  // Timer 1 of the orders and trades tabs (300 ms).
  void SyncTabs();
  // A message the desk did not handle itself.
  void ForwardMessage(Message& msg);
  // ---- Execution figures (main_window_figures.cpp) ----
  // Opens the strategy view of a strategy, closing one open before; null for an unknown number.
  StrategyViewDialog* OpenStrategyView(int32_t strategyId);
  StrategyViewDialog* OpenedStrategyView() const;
  // Shows or hides the execution figures as optional columns of the strategy list.
  void SetFigureColumns(bool on);
  const ExecutionWatch& Watch() const { return m_watch; }
  // Form of the Ctrl+Alt+F key in use ("X11 key grab" or "window-wide shortcut").
  const std::string& EmergencyKeyForm() const { return m_emergencyForm; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  // The constructor's parts, top to bottom.
  void BuildModels(StrategyList& strategies, const TipFeed& tips);
  QHBoxLayout* BuildCommandRow();
  QHBoxLayout* BuildStatusRow();
  QTableView* BuildFundList();
  QHBoxLayout* BuildTabRow();
  void BuildTabs();
  QHBoxLayout* BuildBottomRow();
  class PositionsPage;
  void OnTip();
  void OnOrderRowsChanged();
  void OnTotalAssets(double total, bool startup);
  void OnFundsLoaded();
  // The positions tab from the store, its heading with the time of the update.
  void RefreshPositions();
  void OnSecurityInfo();
  void OnQuoteArrived(const Message& msg);
  void OpenTicket(bool hk);
  void OpenStrategyCancel();
  void OpenTransfer();
  void RunEditor();
  void RunExport();
  void Unavailable();
  static void Replace(QPointer<QDialog>& slot, WindowHandle& handle, OpenedDialog opened);
  bool IsStrategyCode(char exchange, const std::string& code) const;
  // Steps of Attach: the models' name lookups and order source, and the desk's observer.
  void InstallModelSources();
  void ObserveDesk();
  // Execution figures: the strategies' states into the watch, the open view refreshed, the list's
  // context menu (the view, the optional columns), a strategy's order figures now.
  void FollowStrategies();
  void RefreshStrategyView();
  void ShowStrategyListMenu(const QPoint& at);
  OrderFigures OrderFiguresNow(const StrategyPicture& s) const;

  Store& m_store;
  bool m_credit;
  StrategyList& m_list;
  Desk* m_desk = nullptr;
  int m_accountUsing = 2;
  bool m_showQuoteTimes = false;
  StrategyFileState* m_fileState = nullptr;
  std::function<void()> m_exitProcedure;
  bool m_ended = false;
  int m_ticks = 0;
  std::set<std::string> m_knownOrderKeys;
  std::unique_ptr<PositionsPage> m_positionsPage;
  std::string m_emergencyForm;
  OneKeySettingsMemory m_oneKeyMemory;  // the one-key dialog's settings, kept for the session

  StrategyListModel* m_strategyModel = nullptr;
  TradesModel* m_trades = nullptr;
  OrdersModel* m_orders = nullptr;
  TipsModel* m_tips = nullptr;
  PositionsModel* m_positions = nullptr;
  QStandardItemModel* m_funds = nullptr;
  QTabWidget* m_tabs = nullptr;
  QTableView* m_strategyView = nullptr;
  QTableView* m_positionsView = nullptr;
  QLabel* m_clock = nullptr;
  QLabel* m_tradeLabel = nullptr;
  QLabel* m_marketLabel = nullptr;
  QLabel* m_total = nullptr;
  QLabel* m_fundsTime = nullptr;  // when the fund row and the total were last updated
  QLabel* m_requestLine = nullptr;
  QCheckBox* m_oneKey = nullptr;
  QCheckBox* m_only = nullptr;
  EmergencyKey* m_emergency = nullptr;
  QTimer m_timer2;
  QTimer m_tabTimer;

  ExecutionWatch m_watch;
  QPointer<StrategyViewDialog> m_strategyViewDialog;
  bool m_figureColumns = false;

  QPointer<QDialog> m_ticket, m_cancelDialog, m_transfer;
  WindowHandle m_ticketHandle, m_cancelHandle, m_transferHandle;
};

}  // namespace twap
