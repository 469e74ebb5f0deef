/*
 * Builds the main window and links it to the trading desk. The constructor creates the models and
 * controls without a desk; Attach then supplies the desk, installs the lookups and the observer,
 * and can start the two timers. From there desk events arrive through the observer and
 * ForwardMessage, the timers refresh status and lists, and buttons and keys turn into desk calls.
 * Modeless dialogs are held as a pointer and a message handle that change together. Exit takes
 * everything down in a fixed order while the event loop can still run.
 */
#include "ui/main/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "app/ticket_rules.h"
#include "engine/desk.h"
#include "gateway/store.h"
#include "gateway/position_monitor.h"
#include "gateway/startup_query_sequence.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/number_text.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/process_launch.h"
#include "platform/string_ids.h"
#include "strategy/strategy_types.h"
#include "gateway/queries.h"
#include "ui/dialogs/lock_dialog.h"
#include "ui/main/about_dialog.h"
#include "ui/main/log_viewer.h"
#include "ui/main/account_tab_models.h"
#include "ui/main/emergency_key.h"
#include "ui/main/list_column_rules.h"
#include "ui/main/main_window_control_ids.h"
#include "ui/main/strategy_details_dialog.h"
#include "ui/main/strategy_list_model.h"
#include "ui/qt_dispatcher.h"
#include "ui/ui_text.h"
#include "ui/widgets/frozen_columns.h"
#include "ui/widgets/tool_tips.h"
#include "ui/widgets/column_fitter.h"

namespace twap {

// One set of hooks for the whole process, created at first use. A command whose hook is empty
// shows the Unavailable box instead of opening a dialog.
OperatorDialogHooks& OperatorDialogs() {
  static OperatorDialogHooks hooks;
  return hooks;
}

namespace {

// The refresh before the closing total waits this long at most for its answers (real time; the
// window is disabled meanwhile), then briefly for the repurchase answer.
constexpr int kExitRefreshMs = 10'000;
// At this interval the exit refresh looks at the answer count at most about 500 times within its
// ten seconds.
constexpr int kExitRefreshPollMs = 20;
constexpr int kExitRepoAnswerMs = 500;

// The id becomes the object name, and the width rule is handed over to the column fitter. The view
// does not own the model, so the model needs a parent of its own.
QTableView* MakeList(QAbstractItemModel* model, QWidget* parent, const char* id, ColumnFitter::Rule widths) {
  auto* v = new QTableView(parent);
  v->setObjectName(id);
  v->setModel(model);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setShowGrid(true);
  v->verticalHeader()->hide();
  v->verticalHeader()->setDefaultSectionSize(22);
  ColumnFitter::Install(v, std::move(widths));
  return v;
}

// The window opens at 1280 x 770 (a 1280 x 800 screen with the title bar), smaller when the
// screen's free area is smaller.
QSize OpeningSize() {
  // The free area includes room for the window frame, hence the title bar allowance. The minimum
  // is applied last and wins: on a very small screen the window is larger than the free area
  // rather than below its minimum size. Without a primary screen the standard size stays.
  QSize size(kMainWindowWidth, kMainWindowHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect free = screen->availableGeometry();
    size = size.boundedTo(QSize(free.width(), free.height() - kTitleBarAllowance));
  }
  return size.expandedTo(QSize(kMainWindowMinWidth, kMainWindowMinHeight));
}

// The object name is what ButtonOf searches for later. Auto-default is switched off because push
// buttons in a QDialog have it by default, and Enter pressed in a list would then press one of
// them.
QPushButton* Button(int textId, const char* id, QWidget* parent) {
  auto* b = new QPushButton(T(textId), parent);
  b->setObjectName(id);
  b->setAutoDefault(false);
  return b;
}

// Prefers the full name and falls back to the short one. An unknown security gives an empty
// string, which ShowDetails and the models receive as it is.
std::string SecurityNameOf(AccountBook& store, const std::string& codeKey) {
  const SecurityRecord* rec = store.Securities().FindByCodeKey(codeKey);
  if (!rec) return {};
  std::string name = TextOf(rec->m_name);
  return name.empty() ? TextOf(rec->m_shortName) : name;
}

}  // namespace

// The positions page as a message target: the position monitors post their tips, cancels and ends
// to it. Lives as long as the main window; messages after it went away are dropped.
// "总资产:%.2f" with the figure's thousands separated.
std::string TotalAssetsText(double total) {
  // The total is formatted twice: inside the loaded text and alone. For 1234567.5 the run
  // "1234567.50" is found in the text and exchanged for the grouped form. A loaded text that
  // formats the number differently has no such run and is returned ungrouped.
  std::string text = StrFormat(LoadText(kTextTotalAssets).c_str(), total);
  const std::string plain = StrFormat("%.2f", total);
  const size_t at = text.find(plain);
  if (at != std::string::npos) text.replace(at, plain.size(), GroupedMoney(total));
  return text;
}

// Created in Attach and owned by the window, to which it keeps a reference, so it must not outlive
// it. As a nested class it can use the window's store, desk and refresh directly.
class MainWindow::PositionsPage final : public MessageTarget {
 public:
  explicit PositionsPage(MainWindow& main) : m_main(main), m_endpoint(this, GuiDispatcher()) {}
  WindowHandle Handle() const { return m_endpoint.Handle(); }
  void HandleMessage(Message& msg) override {
    switch (msg.id) {
      case UM_MONITOR_ENDED:
        // The monitor is finished in the store first, so the refresh that follows shows the
        // position without it.
        if (auto* ended = msg.Payload<MonitorEnded>()) {
          FinishPositionMonitor(m_main.m_store, *ended);
          m_main.RefreshPositions();
        }
        break;
      case UM_MONITOR_CANCEL:
        if (auto* cancel = msg.Payload<MonitorCancel>()) SendMonitorCancel(m_main.m_store, std::move(*cancel));
        break;
      // The message is moved on, so nothing may read it after the post. Without a desk the tip is
      // dropped.
      case UM_ADD_TIP:
        // The page's tips go on to the main window with the same text.
        if (m_main.m_desk) m_main.m_desk->Handle().Post(std::move(msg));
        break;
      default:
        break;
    }
  }

 private:
  MainWindow& m_main;
  MessageEndpoint m_endpoint;
};

// The order of the calls matters. m_credit is set before BuildModels because it selects the
// columns, and the models must exist before the Build methods hand them to their views.
// BuildStatusRow must also run before BuildTabRow, which places a label created there.
MainWindow::MainWindow(Store& store, StrategyList& strategies, const TipFeed& tips, bool credit, QWidget* parent)
    : QDialog(parent), m_store(store), m_credit(credit), m_list(strategies) {
  setObjectName("VudAVEro");
  // A first title only; Attach replaces it with one built from the version in the store.
  setWindowTitle(Q(ProductTitle("4.0.2")));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  BuildModels(strategies, tips);

  // Built from top to bottom (the tab order follows it).
  auto* title = new QLabel(T(kTextStrategyListCaption), this);
  title->setObjectName(kMainStrategyCaption);
  m_strategyView = MakeList(m_strategyModel, this, kMainStrategyList, StrategyListWidths);
  // With the figure columns shown the list scrolls sideways: number, code and name stay in view.
  FreezeFirstColumns(m_strategyView, 3);
  QHBoxLayout* commands = BuildCommandRow();
  QHBoxLayout* status = BuildStatusRow();
  QTableView* funds = BuildFundList();
  QHBoxLayout* tabRow = BuildTabRow();
  BuildTabs();
  QHBoxLayout* bottom = BuildBottomRow();

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(title);
  lay->addWidget(m_strategyView, 5);
  lay->addLayout(commands);
  lay->addLayout(status);
  lay->addWidget(funds);
  lay->addLayout(tabRow);
  lay->addWidget(m_tabs, 4);
  lay->addLayout(bottom);
  SetToolTips(this, {{kMainSelectAll, kTipMainSelectAll}, {kMainInvertSelection, kTipMainInvertSelection},
                      {kMainOneKeyCheck, kTipMainOneKeyCheck}, {kMainStart, kTipMainStart},
                      {kMainStop, kTipMainStop}, {kMainPause, kTipMainPause},
                      {kMainSetParameters, kTipMainSetParameters}, {kMainViewLog, kTipMainViewLog},
                      {kMainLockWindow, kTipMainLockWindow}, {kMainRefreshFunds, kTipMainRefreshFunds},
                      {kMainStrategyCancel, kTipMainStrategyCancel}, {kMainManualOrder, kTipMainManualOrder},
                      {kMainConnectManualOrder, kTipMainConnectManualOrder},
                      {kMainFundTransfer, kTipMainFundTransfer}, {kMainAbout, kTipMainAbout},
                      {kMainExit, kTipMainExit}, {kMainOnlyStrategyCodes, kTipMainOnlyStrategyCodes},
                      {kMainAbortProfitTaking, kTipMainAbortProfitTaking}, {kMainExportData, kTipMainExportData}});
  setMinimumSize(kMainWindowMinWidth, kMainWindowMinHeight);
  resize(OpeningSize());
  m_strategyModel->Rebuild();
  // Both links start as down. With the timers running, the first tick of OnTimer2 replaces this
  // with the real flags and the account kind given to Attach.
  ShowStatus(false, false, 2);

  // Connected once the list and the status show their first state.
  connect(m_oneKey, &QCheckBox::toggled, this, &MainWindow::ToggleOneKeyMode);
  connect(m_only, &QCheckBox::toggled, this, &MainWindow::SetOnlyStrategyCodes);
  connect(m_strategyView, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { ShowDetails(i.row()); });
  m_strategyView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_strategyView, &QTableView::customContextMenuRequested, this, &MainWindow::ShowStrategyListMenu);
}

// The window is the parent of each model, so they stay alive however the views change. Credit mode
// is set here, before a view reads a column.
void MainWindow::BuildModels(StrategyList& strategies, const TipFeed& tips) {
  m_strategyModel = new StrategyListModel(strategies, this);
  m_strategyModel->SetCredit(m_credit);
  m_trades = new TradesModel(this);
  m_trades->SetCredit(m_credit);
  m_orders = new OrdersModel(this);
  m_orders->SetCredit(m_credit);
  m_tips = new TipsModel(tips, this);
  m_positions = new PositionsModel(this);
  m_positions->SetCredit(m_credit);
}

// Tick all, invert, one-key mode, start, stop, pause, the editor and the log.
QHBoxLayout* MainWindow::BuildCommandRow() {
  // The layout has no parent yet; it gets one when the constructor adds it to the outer layout.
  // The widgets already belong to the window, which is why findChild can reach them.
  auto* commands = new QHBoxLayout;
  auto* all = Button(kTextSelectAll, kMainSelectAll, this);
  auto* invert = Button(kTextInvertSelection, kMainInvertSelection, this);
  commands->addWidget(all);
  commands->addWidget(invert);
  m_oneKey = new QCheckBox(T(kTextEnableOneKeyReplace), this);
  m_oneKey->setObjectName(kMainOneKeyCheck);
  commands->addWidget(m_oneKey);
  auto* start = Button(kTextStartF1, kMainStart, this);
  // OnSecurityInfo enables this button when the security data has arrived. Its state is also read
  // elsewhere: F1 acts only when it is enabled, and OnTimer2 takes a disabled Start as a sign that
  // start-up is still going on.
  start->setEnabled(false);
  commands->addWidget(start);
  auto* stop = Button(kTextStopF2, kMainStop, this);
  auto* pause = Button(kTextPauseF3, kMainPause, this);
  commands->addWidget(stop);
  commands->addWidget(pause);
  auto* setting = Button(kTextSetParameters, kMainSetParameters, this);
  auto* viewLog = Button(kTextViewLog, kMainViewLog, this);
  commands->addWidget(setting);
  commands->addWidget(viewLog);
  commands->addStretch();
  connect(all, &QPushButton::clicked, this, [this] { m_strategyModel->CheckAll(); });
  connect(invert, &QPushButton::clicked, this, [this] { m_strategyModel->InvertAll(); });
  connect(start, &QPushButton::clicked, this, [this] { RunCommand(Command::kStart); });
  connect(stop, &QPushButton::clicked, this, [this] { RunCommand(Command::kStop); });
  connect(pause, &QPushButton::clicked, this, [this] { RunCommand(Command::kPause); });
  connect(setting, &QPushButton::clicked, this, &MainWindow::RunEditor);
  connect(viewLog, &QPushButton::clicked, this, &MainWindow::ViewLog);
  return commands;
}

// Funds title and total, the two connection labels and the clock.
QHBoxLayout* MainWindow::BuildStatusRow() {
  auto* fundTitle = new QLabel(T(kTextFundCaption), this);
  fundTitle->setObjectName(kMainFundCaption);
  m_total = new QLabel(T(kTextTotalAssetsZero), this);
  m_total->setObjectName(kMainTotalAssets);
  // Red marks a credit account, so that it is not mistaken for a stock account.
  if (m_credit) {
    fundTitle->setStyleSheet("color: red");
    m_total->setStyleSheet("color: red");
  }
  m_marketLabel = new QLabel(T(kTextMarketLink), this);
  m_marketLabel->setObjectName(kMainMarketLink);
  m_tradeLabel = new QLabel(T(kTextTradeLink), this);
  m_tradeLabel->setObjectName(kMainTradeLink);
  m_clock = new QLabel(this);
  m_clock->setObjectName(kMainClock);
  // Created here but placed by BuildTabRow, which therefore has to run after this method.
  m_requestLine = new QLabel(this);
  m_requestLine->setObjectName(kMainRequestLine);
  // The limits in force open in a small box from the line's link.
  connect(m_requestLine, &QLabel::linkActivated, this, [this] {
    // Read at the moment of the click, so the box shows the limits as they are then. Each space
    // becomes a line break, which turns the one-line text into a column; a space inside an entry
    // would split that entry as well.
    std::string limits = RiskLimitsText(Limits());
    std::replace(limits.begin(), limits.end(), ' ', '\n');
    ShowMessageBox(LoadText(kTextRiskLimitsInForce) + "\n" + limits, "", MsgButtons::kOk, MsgIcon::kInformation);
  });
  auto* status = new QHBoxLayout;
  status->addWidget(fundTitle);
  status->addSpacing(20);
  status->addWidget(m_total);
  m_fundsTime = new QLabel(this);
  m_fundsTime->setObjectName(kMainFundsTime);
  status->addSpacing(8);
  status->addWidget(m_fundsTime);
  status->addStretch();
  status->addWidget(m_marketLabel);
  status->addSpacing(12);
  status->addWidget(m_tradeLabel);
  status->addSpacing(12);
  status->addWidget(m_clock);
  return status;
}

// The column count and the heading order here must agree with the cells that OnFundsLoaded builds:
// 17 for credit, 9 for stock. A heading moved in one place alone would stand over the wrong
// figure.
QTableView* MainWindow::BuildFundList() {
  m_funds = new QStandardItemModel(0, m_credit ? 17 : 9, this);
  static const int kNormal[9] = {kTextFundAccount, kTextFundCurrency,  kTextFundBalance,
                                 kTextFundAvailable, kTextFundFrozen, kTextFundFrozenFee,
                                 kTextFundFee,     kTextFundWithdrawn, kTextFundDeposited};
  static const int kCredit[17] = {
      kTextFundAccount,     kTextFundCurrency,    kTextFundBalance,      kTextFundAvailable,
      kTextFundCreditLimit, kTextFundMarginAvailable, kTextFundFinancingDebt, kTextFundLendingDebt,
      kTextFundFrozen,      kTextFundFrozenFee,   kTextFundFee,          kTextFundWithdrawn,
      kTextFundDeposited,   kTextFundMarketValue, kTextFundTotalAssets,  kTextFundNetAssets,
      kTextFundMaintenanceRatio};
  for (int c = 0; c < (m_credit ? 17 : 9); ++c) {
    m_funds->setHeaderData(c, Qt::Horizontal, T(m_credit ? kCredit[c] : kNormal[c]));
  }
  // The width rule captures the mode by value, so it does not depend on the window when the fitter
  // calls it later.
  auto* funds = MakeList(m_funds, this, kMainFundList, [credit = m_credit](int width) { return FundListWidths(width, credit); });
  funds->setMaximumHeight(90);
  // The credit account's seventeen figures scroll sideways under its number.
  FreezeFirstColumns(funds, 1);
  return funds;
}

// The strategy-codes filter, the take-profit abort and the export.
QHBoxLayout* MainWindow::BuildTabRow() {
  // The toggled signal is connected at the end of the constructor, after the first fill, so
  // building the row triggers no filtering.
  m_only = new QCheckBox(T(kTextOnlyStrategyCodes), this);
  m_only->setObjectName(kMainOnlyStrategyCodes);
  auto* tabRow = new QHBoxLayout;
  tabRow->addWidget(m_only);
  // The account's line of orders and cancels sits here, above the orders it counts: in the status
  // row it left no room for the connection labels in English.
  tabRow->addSpacing(20);
  tabRow->addWidget(m_requestLine);
  tabRow->addStretch();
  auto* abort = Button(kTextAbortProfitTaking, kMainAbortProfitTaking, this);
  auto* exportButton = Button(kTextExportData, kMainExportData, this);
  tabRow->addWidget(abort);
  tabRow->addWidget(exportButton);
  connect(abort, &QPushButton::clicked, this, &MainWindow::CancelTakeProfit);
  connect(exportButton, &QPushButton::clicked, this, &MainWindow::RunExport);
  return tabRow;
}

// Positions, orders, trades and tips.
void MainWindow::BuildTabs() {
  // The order of the addTab calls fixes the indexes: positions 0, orders 1, trades 2, tips 3.
  // RefreshPositions renames tab 0 and OnTip selects tab 3 by number, so a tab inserted in between
  // means changing both.
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(kMainTabs);
  m_positionsView =
      MakeList(m_positions, m_tabs, kMainPositionList, [credit = m_credit](int width) { return PositionsWidths(width, credit); });
  m_tabs->addTab(m_positionsView, T(kTextTabPositions));
  QTableView* orders = MakeList(m_orders, m_tabs, kMainOrderList, OrdersWidths);
  QTableView* trades = MakeList(m_trades, m_tabs, kMainTradeList, TradesWidths);
  m_tabs->addTab(orders, T(kTextTabOrders));
  m_tabs->addTab(trades, T(kTextTabTrades));
  // The lists scroll sideways on a narrow window: the columns that say which order, trade or
  // position a row is stay in view (market, code and name; the order's number and status too).
  FreezeFirstColumns(m_positionsView, 3);
  FreezeFirstColumns(orders, 4);
  FreezeFirstColumns(trades, 3);
  m_tabs->addTab(MakeList(m_tips, m_tabs, kMainTipList, TipsWidths), T(kTextTabTips));
  // A double click offers the position for the take-profit monitor; StartPositionMonitorAt asks
  // before it starts anything.
  connect(m_positionsView, &QTableView::doubleClicked, this,
          [this](const QModelIndex& i) { StartPositionMonitorAt(i.row()); });
}

// Lock, refresh, the strategy cancel, the tickets, transfer, about and exit.
QHBoxLayout* MainWindow::BuildBottomRow() {
  auto* bottom = new QHBoxLayout;
  auto* lock = Button(kTextLockWindow, kMainLockWindow, this);
  auto* refresh = Button(kTextRefreshFundsPositions, kMainRefreshFunds, this);
  auto* cancel = Button(kTextStrategyCancel, kMainStrategyCancel, this);
  bottom->addWidget(lock);
  bottom->addWidget(refresh);
  bottom->addWidget(cancel);
  auto* manual = Button(kTextManualOrder, kMainManualOrder, this);
  // Disabled, like the connect button below, until OnSecurityInfo enables both together with
  // Start.
  manual->setEnabled(false);
  bottom->addWidget(manual);
  auto* hk = Button(kTextConnectManualOrder, kMainConnectManualOrder, this);
  hk->setEnabled(false);
  // In credit mode the button is hidden but still created, because OnSecurityInfo looks it up by
  // name in both modes.
  hk->setVisible(!m_credit);
  bottom->addWidget(hk);
  auto* transfer = Button(kTextFundTransfer, kMainFundTransfer, this);
  bottom->addWidget(transfer);
  bottom->addStretch();
  auto* about = Button(kTextAboutMenu, kMainAbout, this);
  // The loaded menu text is a format that takes the product name.
  about->setText(Q(StrFormat(LoadText(kTextAboutMenu).c_str(), ProductName().c_str())));
  // A button has no use for the menu's access key. The form "(&A)" goes first: removing the bare
  // "&" before it would leave "(A)" in the caption.
  about->setText(about->text().remove("(&A)").remove("&"));
  bottom->addWidget(about);
  auto* exit = Button(kTextExit, kMainExit, this);
  bottom->addWidget(exit);
  connect(lock, &QPushButton::clicked, this, &MainWindow::Lock);
  connect(refresh, &QPushButton::clicked, this, &MainWindow::RefreshFunds);
  connect(cancel, &QPushButton::clicked, this, &MainWindow::OpenStrategyCancel);
  connect(manual, &QPushButton::clicked, this, [this] { OpenTicket(false); });
  connect(hk, &QPushButton::clicked, this, [this] { OpenTicket(true); });
  connect(transfer, &QPushButton::clicked, this, &MainWindow::OpenTransfer);
  connect(about, &QPushButton::clicked, this, [this] {
    // The about box (string 102) of the system menu, as a button: Qt dialogs have no system menu.
    AboutDialog box(m_store.m_version, this);
    box.exec();
  });
  connect(exit, &QPushButton::clicked, this, [this] { Exit(); });
  return bottom;
}

// The observer's callbacks capture this window, so they are removed before it goes; a later desk
// event would otherwise reach a destroyed object. The desk must therefore still exist when the
// window is destroyed, also after Exit has already cleared the same callbacks.
MainWindow::~MainWindow() {
  m_timer2.stop();
  m_tabTimer.stop();
  if (m_desk) {
    m_desk->SetObserver({});
    m_desk->SetContinueQuestion({});
    m_desk->SetShortfallQuestion({});
  }
}

// The id must name a button made by one of the Build methods. findChild returns null for any other
// name, and the callers use the result directly.
QPushButton* MainWindow::ButtonOf(const char* id) const { return findChild<QPushButton*>(QString::fromLatin1(id)); }

// Before Attach there is no page, and the result is a default handle.
WindowHandle MainWindow::PositionsPageHandle() const {
  return m_positionsPage ? m_positionsPage->Handle() : WindowHandle();
}

// The lookups run when a model calls them, not now, so they see the store and the desk as they are
// at that moment. That is why those using the desk test it inside the lambda.
void MainWindow::InstallModelSources() {
  m_strategyModel->SetNameLookup([this](const std::string& codeKey) { return SecurityNameOf(m_store, codeKey); });
  m_strategyModel->SetPriceDecimalsLookup([this](const std::string& codeKey) { return PriceDecimalsOfCodeKey(m_store, codeKey); });
  m_strategyModel->SetOneKeyEnd([this](int32_t strategyId) {
    if (m_desk) m_desk->EndFinishedOneKey(strategyId);
  });
  m_trades->SetNameLookup(
      [this](char exchange, const std::string& code) { return SecurityNameOf(m_store, CodeKey(code, exchange)); });
  m_trades->SetPriceDecimalsLookup(
      [this](char exchange, const std::string& code) { return PriceDecimalsOfCodeKey(m_store, CodeKey(code, exchange)); });
  m_positions->SetStrategyCodeTest([this](char exchange, const std::string& code) { return IsStrategyCode(exchange, code); });
  // Fills one row of the orders list from the desk's row of the same key. False means there is no
  // desk or no such order, and the output is then left untouched. The price decimals are the one
  // field that comes from the store instead of the row.
  m_orders->SetSource([this](const std::string& key, OrderViewRow* out) {
    StrategyOrderRow row;
    if (!m_desk || !m_desk->FindOrderRow(key, &row)) return false;
    out->exchange = row.exchange;
    out->code = row.code;
    out->name = row.name;
    out->price = row.price;
    out->volume = row.volume;
    out->insertTime = row.insertTime;
    out->side = row.side;
    out->requestId = row.requestId;
    out->tradedVolume = row.tradedVolume;
    out->tradedAmount = row.tradedAmount;
    out->cancelledVolume = row.cancelledVolume;
    out->note = row.note;
    out->chaseNumber = row.chaseNumber;
    out->marketTypeCode = row.marketTypeCode;
    out->priceDecimals = PriceDecimalsOfCodeKey(m_store, CodeKey(row.code, row.exchange));
    return true;
  });
}

// Without a desk these are default limits, so callers need no test of their own.
RiskLimits MainWindow::Limits() const { return m_desk ? m_desk->Limits() : RiskLimits{}; }

// All callbacks are gathered in one object and handed over at the end, so the desk gets them
// together. They run against this window and stay installed until Exit or the destructor replaces
// them with empty ones.
void MainWindow::ObserveDesk() {
  if (!m_desk) return;
  DeskObserver o;
  o.onTip = [this](const std::string&) { OnTip(); };
  o.onStrategiesChanged = [this] {
    FollowStrategies();
    m_strategyModel->Refresh();
  };
  // Fills and quotes both reach m_watch with a NowTicks time, here and in OnQuoteArrived, so its
  // figures rest on one clock.
  o.onStrategyTrade = [this](int32_t id, const std::string& key, const TradeRecord& t) {
    m_watch.OnFill(id, key, t, NowTicks());
  };
  o.onOrderRowsChanged = [this] { OnOrderRowsChanged(); };
  // Whether the trade belongs to a strategy code is decided here, on arrival, and passed along
  // with it for the filter of the trades tab.
  o.onTrade = [this](const TradeRecord& t) {
    m_trades->AddTrade(t, IsStrategyCode(t.m_exchange, std::string(RawOf(t.m_code))));
  };
  o.onOrderReportView = [this](const OrderRecord& rec) {
    // The open dialogs get the stored record (it never moves), as the report itself came.
    const OrderRecord* stored = m_store.Orders().Find(OrderKeyOf(rec));
    // An order the store does not hold is not passed on, since the dialogs receive a reference to
    // the stored record and not a copy.
    if (!stored) return;
    if (m_cancelDialog) m_cancelHandle.Post(Message::WithRef(UM_CANCEL_VIEW_ORDER, stored));
    if (m_ticket) m_ticketHandle.Post(Message::WithRef(UM_TICKET_ORDER, stored));
  };
  o.onTotalAssets = [this](double total, bool startup) { OnTotalAssets(total, startup); };
  o.onFundsLoaded = [this] { OnFundsLoaded(); };
  // ForwardMessage needs a message it can move from, hence the cast. When the dialog concerned is
  // open, UM_MAX_VOLUME and UM_TRANSFER_RESULT are moved on and msg is left emptied.
  o.onForward = [this](const Message& msg) { ForwardMessage(const_cast<Message&>(msg)); };
  m_desk->SetObserver(std::move(o));
  // Start asks once per strategy that traded or placed orders earlier today; Yes (the default)
  // continues from there.
  // Start asks for a strategy the account cannot cover; No (the default) leaves it stopped.
  m_desk->SetShortfallQuestion([](const Strategy& s, const std::string& shortfall) {
    // The loaded text is a printf format that takes the strategy number, its code and the
    // shortfall in this order; a translation has to keep the same arguments.
    const std::string text =
        StrFormat(LoadText(kTextStartShortQuestion).c_str(), s.m_strategyId, s.m_code.c_str(), shortfall.c_str());
    return ShowMessageBox(text, "", MsgButtons::kYesNo, MsgIcon::kWarning, IDNO) == IDYES;
  });
  m_desk->SetContinueQuestion([](const Strategy& s, const EarlierExecutions& found) {
    // The format takes the number, the code, the traded volume, the count of working orders and
    // their volume. The casts give the arguments the widths that the format reads.
    const std::string text =
        StrFormat(LoadText(kTextContinueQuestion).c_str(), s.m_strategyId, s.m_code.c_str(),
                  static_cast<long long>(found.tradedVolume), static_cast<int>(found.working.size()),
                  static_cast<long long>(found.WorkingVolume()));
    return ShowMessageBox(text, "", MsgButtons::kYesNo, MsgIcon::kQuestion) == IDYES;
  });
}

// Second half of the construction, to be called once: another call would add a second emergency
// key and connect the timers again. The desk is stored first because ObserveDesk returns at once
// without it. With startTimers false nothing ticks by itself and the caller drives the refreshes.
void MainWindow::Attach(Wiring wiring, bool startTimers) {
  m_desk = wiring.desk;
  m_accountUsing = wiring.accountUsing;
  m_showQuoteTimes = wiring.showQuoteTimes;
  m_fileState = wiring.fileState;
  m_exitProcedure = std::move(wiring.exitProcedure);
  m_trades->SetMaxRows(wiring.showMaxRows);
  m_orders->SetMaxRows(wiring.showMaxRows);
  m_positionsPage = std::make_unique<PositionsPage>(*this);
  setWindowTitle(Q(ProductTitle(m_store.m_version)));

  // The lookups and the observer are installed before the rebuild, so the list is filled with its
  // sources in place.
  InstallModelSources();
  ObserveDesk();
  m_strategyModel->Rebuild();
  m_tips->Sync();

  // Ctrl+Alt+F from every window of the program, and on X11 from the whole display.
  m_emergency = new EmergencyKey([this] { EmergencyStop(); }, this);
  m_emergencyForm = m_emergency->FormName();
  AppendLogLine(LogStamp() + ",紧急停止热键Ctrl+Alt+F: " +
                (m_emergency->Grabbed() ? "全局热键 (X11 key grab) \r\n" : "程序内快捷键 (window-wide shortcut) \r\n"));

  if (startTimers) {
    // Two separate rhythms: status, clock and strategies once a second, trades and orders about
    // three times a second.
    m_timer2.setInterval(1000);
    connect(&m_timer2, &QTimer::timeout, this, &MainWindow::OnTimer2);
    m_timer2.start();
    m_tabTimer.setInterval(300);
    connect(&m_tabTimer, &QTimer::timeout, this, &MainWindow::SyncTabs);
    m_tabTimer.start();
  }
}

// Compares keys that include the exchange, so the same number on another exchange does not match.
// A leading H is dropped first: "H12345" is looked up as "12345". Each call walks through the
// strategies, which matters when it is called for every row of a list.
bool MainWindow::IsStrategyCode(char exchange, const std::string& code) const {
  std::string c = code;
  if (!c.empty() && c[0] == 'H') c.erase(0, 1);
  const std::string key = CodeKey(c, exchange);
  for (const StrategyPtr& s : m_list.All()) {
    if (CodeKeyOfStrategyCode(s->m_code) == key) return true;
  }
  return false;
}

// The clock is set here too, so it moves with each status update. Both labels get the same suffix,
// in which accountUsing 1 selects the production ending and 2 the test ending. Text and colour are
// rewritten completely, which lets OnTimer2 append to the trading label without the additions
// piling up.
void MainWindow::ShowStatus(bool trade, bool market, int accountUsing) {
  m_clock->setText(Q(NowText("%Y-%m-%d %H:%M:%S")));
  const std::string suffix = LoadText(m_credit ? kTextLinkCreditOpen : 0) + (m_credit ? "" : "(") +
                             (accountUsing == 1   ? LoadText(kTextLinkProductionClose)
                              : accountUsing == 2 ? LoadText(kTextLinkTestClose)
                                                  : std::string());
  m_tradeLabel->setText(T(trade ? kTextTradeLinkUp : kTextTradeLinkDown) + Q(suffix));
  m_tradeLabel->setStyleSheet(trade ? "color: rgb(0,127,0)" : "color: red");
  m_marketLabel->setText(T(market ? kTextMarketLinkUp : kTextMarketLinkDown) + Q(suffix));
  m_marketLabel->setStyleSheet(market ? "color: rgb(0,127,0)" : "color: red");
}

// The one-second heartbeat. A link counts as up only when it is both logged in and connected; one
// flag alone shows it as down.
void MainWindow::OnTimer2() {
  const bool trade = m_store.m_tradeLoggedIn.load() != 0 && m_store.m_tradeConnected.load() != 0;
  const bool market = m_store.m_marketDataLoggedIn.load() != 0 && m_store.m_marketDataConnected.load() != 0;
  ShowStatus(trade, market, m_accountUsing);
  RefreshRequestLine();
  // Start waits for the start-up queries: the trading label says why it is still unavailable.
  if (trade && market && !ButtonOf(kMainStart)->isEnabled()) {
    // Runs after ShowStatus, which has just reset the label, so the addition must be made again on
    // each tick. A non-empty failure text turns "loading" into "failed" and the label red,
    // although both links are up.
    const bool failed = !m_store.StartupFailureText().empty();
    m_tradeLabel->setText(m_tradeLabel->text() + " " + T(failed ? kTextStartupFailed : kTextStartupLoading));
    if (failed) m_tradeLabel->setStyleSheet("color: red");
  }
  // Sounds on each tick, so about once a second for as long as either link is down.
  if (!trade || !market) QApplication::beep();
  FollowStrategies();
  RefreshStrategyView();
  ++m_ticks;
  const bool running = m_desk && m_desk->AnyRunning();
  // While a strategy runs the list is refreshed on each tick, otherwise on ticks 3, 6, 9 and so
  // on. Completed strategies are finished at the same pace, so with nothing running that can take
  // up to three seconds.
  if (running || m_ticks % 3 == 0) {
    m_strategyModel->Refresh();
    if (m_desk) m_desk->FinishCompleted();
  }
}

// The figures are escaped before the link is appended; in the reverse order the link's markup
// would appear as text. The link is there only when at least one limit is set, and clicking it
// opens the box connected in BuildStatusRow.
void MainWindow::RefreshRequestLine() {
  if (!m_desk) return;
  const RequestRateGuard::Figures figures = m_desk->RequestFigures();
  QString text = Q(RequestLineText(figures)).toHtmlEscaped();
  if (m_desk->Limits().Any()) text += QString("&nbsp;&nbsp;<a href=\"limits\">%1</a>").arg(T(kTextRequestLineLimits));
  m_requestLine->setText(text);
  switch (LoadOfRequests(figures, m_desk->Limits())) {
    // The empty style sheet takes back the warning colour of an earlier tick.
    case RequestLoad::kNormal: m_requestLine->setStyleSheet(QString()); break;
    case RequestLoad::kNear: m_requestLine->setStyleSheet("color: rgb(200, 90, 0)"); break;
    case RequestLoad::kReached: m_requestLine->setStyleSheet("color: red; font-weight: bold"); break;
  }
}

// Called by the 300 ms timer, independent of the slower status tick.
void MainWindow::SyncTabs() {
  m_trades->Sync();
  m_orders->Sync();
}

void MainWindow::OnTip() {
  m_tips->Sync();
  // Index 3 is the tips tab as added in BuildTabs. Each new tip brings it to the front, whichever
  // tab the user was reading.
  m_tabs->setCurrentIndex(3);
}

// The desk reports that something changed, not what. The method takes the rows, picks out the keys
// it has not seen before and adds those orders; the closing refresh covers changes in orders that
// are already listed.
void MainWindow::OnOrderRowsChanged() {
  if (!m_desk) return;
  auto rows = m_desk->OrderRows();
  // New rows arrive newest last by request number.
  std::vector<std::pair<int32_t, std::string>> fresh;
  for (const auto& [key, row] : rows) {
    // insert reports whether the key was new, so an order is added once however often this runs.
    // The set is not cleared, so a key stays known for the life of the window.
    if (m_knownOrderKeys.insert(key).second) fresh.emplace_back(row.requestId, key);
  }
  // Pairs sort by request number and then by key: requests 7 and 5 are added as 5, 7, whatever
  // order the desk's rows had.
  std::sort(fresh.begin(), fresh.end());
  for (const auto& requestAndKey : fresh) {
    const std::string& key = requestAndKey.second;
    auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == key; });
    // Decided when the order is first seen and stored with it for the filter of the orders tab.
    bool related = it != rows.end() && IsStrategyCode(it->second.exchange, it->second.code);
    m_orders->AddOrder(key, related);
  }
  m_orders->Refresh();
}

// The tab title is composed anew from its base text each time, so the update times do not
// accumulate.
void MainWindow::RefreshPositions() {
  m_positions->RefreshAll(m_store);
  m_tabs->setTabText(0, T(kTextTabPositions) + Q(StrFormat(LoadText(kTextUpdatedAt).c_str(), NowText("%H:%M:%S").c_str())));
}

// After every trade (the trade moves the total) the fund row and the positions follow at once.
void MainWindow::OnTotalAssets(double total, bool startup) {
  // The total comes ready computed from the desk. The fund row and the positions are read from the
  // store, so they show what the store holds at this moment.
  m_total->setText(Q(TotalAssetsText(total)));
  OnFundsLoaded();
  if (startup) {
    for (const char* id : {kMainFundTransfer, kMainStop, kMainPause}) ButtonOf(id)->setEnabled(true);
  }
  // Counterpart of RefreshFunds, which disables the button when it sends the query; the new total
  // is the sign that the answer has been worked in.
  ButtonOf(kMainRefreshFunds)->setEnabled(true);
  RefreshPositions();
}

// Builds one row of cells in the column order of BuildFundList, then updates the row of the same
// account and currency or inserts one. Without a fund record it returns and leaves the list as it
// was.
void MainWindow::OnFundsLoaded() {
  std::vector<std::string> cells;
  std::string account = TextOf(m_store.CurrentLoginResponse().m_account);
  if (m_credit) {
    if (!m_store.m_creditFund.IsPresent()) return;
    CreditFundRecord f = m_store.m_creditFund.Get();
    const CreditInfoRecord info = m_store.m_creditInfo.Get();
    // A currency byte of zero is shown as "0", so the cell that helps to identify the row is not
    // left with a null character.
    cells = {account, std::string(1, f.m_currency ? f.m_currency : '0')};
    // One field per heading (232 to 248); docs/credit_funds.md gives the mapping.
    for (double v : {f.m_double128, f.m_available, f.m_double40, f.m_double48, f.m_double208, f.m_double216,
                     info.m_frozenCash, f.m_double80, f.m_double88, f.m_double96, f.m_double112, f.m_double200,
                     f.m_double224, info.m_netAssets}) {
      cells.push_back(GroupedMoney(v));
    }
    // Without debt there is no guarantee ratio (0.00 would read as a margin call).
    const bool inDebt = f.m_double208 > 0.005 || f.m_double216 > 0.005;
    // The limit of 0.005 is half of the last decimal shown: a debt of 0.004 reads as 0.00 and
    // counts as no debt, so the ratio cell gets the placeholder.
    cells.push_back(inDebt ? StrFormat("%.2f", info.m_maintenanceRatio) : std::string(kNoFigure));
  } else {
    if (!m_store.m_fund.IsPresent()) return;
    FundRecord f = m_store.m_fund.Get();
    // The balance is not a stored field but a sum of the three parts shown after it: 1000
    // available, 200 frozen and 5 frozen fee give 1205.
    cells = {account,
             std::string(1, f.m_currency ? f.m_currency : '0'),
             GroupedMoney(f.m_available + f.m_double48 + f.m_double80),
             GroupedMoney(f.m_available),
             GroupedMoney(f.m_double48),
             GroupedMoney(f.m_double80),
             GroupedMoney(f.m_double88),
             GroupedMoney(f.m_double96),
             GroupedMoney(f.m_double112)};
  }
  // Account and currency together identify a row. A blank spacer row cannot match, because the
  // currency cell built above always holds a character.
  int row = -1;
  for (int r = 0; r < m_funds->rowCount(); ++r) {
    if (U(m_funds->index(r, 0).data().toString()) == cells[0] && U(m_funds->index(r, 1).data().toString()) == cells[1]) {
      row = r;
      break;
    }
  }
  if (row < 0) {
    QList<QStandardItem*> items, blank;
    for (const std::string& c : cells) {
      // items.size() is still the index of the cell being added, so columns 0 and 1 keep the
      // default alignment.
      auto* item = new QStandardItem(Q(c));
      // Figures read right-aligned; the account and the currency as they are.
      if (items.size() >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      items.append(item);
    }
    for (size_t i = 0; i < cells.size(); ++i) blank.append(new QStandardItem());
    // Both rows go in at position 0, the blank one first, so the figures end up on top with an
    // empty line below them.
    m_funds->insertRow(0, blank);
    m_funds->insertRow(0, items);
    m_fundsTime->setText(Q(StrFormat(LoadText(kTextUpdatedAt).c_str(), NowText("%H:%M:%S").c_str())));
    return;
  }
  // The texts are changed in place, which keeps the alignment and the user's selection. The items
  // exist because a matching row was inserted with the same number of cells.
  for (size_t c = 0; c < cells.size(); ++c) m_funds->item(row, static_cast<int>(c))->setText(Q(cells[c]));
  m_fundsTime->setText(Q(StrFormat(LoadText(kTextUpdatedAt).c_str(), NowText("%H:%M:%S").c_str())));
}

// Marks the point at which ordering becomes possible: Start and the two ticket buttons are enabled
// here. An open ticket is told as well, and the strategy list is rebuilt to pick up the security
// data.
void MainWindow::OnSecurityInfo() {
  if (m_ticket) m_ticketHandle.Post(UM_SECURITY_INFO);
  m_strategyModel->Rebuild();
  if (m_credit) m_positions->FillNames(m_store);
  for (const char* id : {kMainManualOrder, kMainConnectManualOrder, kMainStart}) ButtonOf(id)->setEnabled(true);
}

// Serves three receivers from one quotation: the figure watch, an open ticket and the quote-time
// column. The last is skipped unless Attach was told to show the times.
void MainWindow::OnQuoteArrived(const Message& msg) {
  const QuoteSnapshot* q = msg.Ref<QuoteSnapshot>();
  if (!q) return;
  m_watch.OnQuote(CopyQuote(q), NowTicks());
  const std::string code(RawOf(q->m_code));
  if (m_ticket) {
    // The ticket message carries the code as a number, so a code must be numeric to its end:
    // "000001" is sent as 1, while "H12345" is not sent. The exchange goes as a digit, '2' as 2.
    char* end = nullptr;
    long long number = std::strtoll(code.c_str(), &end, 10);
    if (end && *end == '\0') m_ticketHandle.Post(UM_QUOTE, q->m_exchange - '0', number);
  }
  if (!m_showQuoteTimes) return;
  // Strategy codes carry a market prefix, so exchange '1' with "600000" is compared as "SH600000".
  // An exchange outside these three has no prefix and ends the method.
  const char* prefix = q->m_exchange == '1' ? "SH" : q->m_exchange == '2' ? "SZ" : q->m_exchange == '4' ? "BJ" : nullptr;
  if (!prefix) return;
  const std::string wanted = prefix + code;
  const std::string time(RawOf(q->m_updateTime));
  for (const StrategyPtr& s : m_list.All()) {
    // Only a running strategy gets the time; a stopped one on the same security keeps what it
    // showed last.
    if (s->m_code == wanted && s->Picture()->state == kStateRunning) m_strategyModel->SetQuoteTime(s->m_strategyId, time);
  }
}

// Receives what the desk passes on for the window. Messages meant for a dialog are posted only
// while that dialog is open and are dropped otherwise. A message that is moved on must not be read
// afterwards in this method.
void MainWindow::ForwardMessage(Message& msg) {
  switch (msg.id) {
    case UM_TRANSFER_DONE:
      // Ends the disabled state that OpenTransfer set when the dialog was opened.
      ButtonOf(kMainFundTransfer)->setEnabled(true);
      break;
    case UM_SECURITY_INFO:
      OnSecurityInfo();
      break;
    case UM_POSITIONS_UPDATED:
      RefreshPositions();
      break;
    case UM_MAX_VOLUME:
      if (m_ticket) m_ticketHandle.Post(std::move(msg));
      break;
    case UM_QUOTE_ARRIVED:
      OnQuoteArrived(msg);
      break;
    case UM_QUOTE:
      // wParam is the exchange digit and lParam the numeric code, the same form that
      // OnQuoteArrived posts to the ticket.
      m_positions->RefreshCode(m_store, static_cast<int>(msg.wParam), msg.lParam);
      if (m_ticket) m_ticketHandle.Post(UM_QUOTE, msg.wParam, msg.lParam);
      break;
    case UM_TRANSFER_RESULT:
      if (m_transfer) m_transferHandle.Post(std::move(msg));
      break;
    default:
      // UM_ORDER_ERROR, UM_FEES_LOADED, UM_COMMISSIONS_LOADED, UM_ORDERS_LOADED: nothing to do.
      break;
  }
}

// ---- Commands ----

void MainWindow::RunCommand(Command command) {
  // Shared by the three buttons and F1 to F3. The tests run in order, login, market data and
  // selection, and the first that fails shows its message and ends the command. The confirmation
  // comes last.
  if (!m_desk) return;
  // One-key mode takes its own path for Start: the hook's dialog collects the settings, and a
  // false result means the user gave up, so nothing has been started yet. The tests further down
  // are not reached on this path. Stop and pause work the same in both modes.
  if (command == Command::kStart && m_strategyModel->OneKeyMode()) {
    auto& hooks = OperatorDialogs();
    if (!hooks.askOneKey) return Unavailable();
    OneKeySettings settings;
    if (!hooks.askOneKey(*this, m_oneKeyMemory, &settings)) return;
    std::vector<int32_t> ids;
    for (const auto& [id, code] : m_strategyModel->CheckedRows()) ids.push_back(id);
    m_desk->RunOneKey(ids, settings);
    m_strategyModel->Rebuild();
    return;
  }
  // The selection is taken before the question is asked, so the command applies to the rows that
  // were ticked when it was given.
  auto rows = m_strategyModel->CheckedRows();
  if (m_store.m_tradeLoggedIn.load() == 0) {
    ShowMessageBox(LoadText(kTextTradeLinkDown));
    return;
  }
  if (m_store.m_marketDataLoggedIn.load() == 0) {
    ShowMessageBox(LoadText(kTextMarketLinkDown));
    return;
  }
  if (rows.empty()) {
    ShowMessageBox(LoadText(kTextNoStrategySelected));
    return;
  }
  const int ask = command == Command::kStart  ? kTextConfirmStart
                  : command == Command::kStop ? kTextConfirmStop
                                              : kTextConfirmPause;
  if (ShowMessageBox(LoadText(ask), "", MsgButtons::kYesNo, MsgIcon::kQuestion) != IDYES) return;
  // Starting can open the shortfall and continue questions, and events are handled while they
  // wait. With the buttons disabled neither a click nor F1 to F3 can begin a second command. The
  // earlier states are restored rather than set to true, since a button may have been disabled
  // before.
  QPushButton* buttons[3] = {ButtonOf(kMainStart), ButtonOf(kMainStop), ButtonOf(kMainPause)};
  bool enabled[3];
  for (int i = 0; i < 3; ++i) {
    enabled[i] = buttons[i]->isEnabled();
    buttons[i]->setEnabled(false);
  }
  std::vector<int32_t> ids;
  for (const auto& [id, code] : rows) ids.push_back(id);
  // Stop and pause are the same desk call and differ in the state the strategies are left in.
  if (command == Command::kStart) m_desk->StartStrategies(ids);
  else m_desk->StopStrategies(ids, command == Command::kStop ? kStateManualStop : kStatePaused);
  FollowStrategies();
  for (int32_t id : ids) m_strategyModel->RefreshStrategy(id);
  for (int i = 0; i < 3; ++i) buttons[i]->setEnabled(enabled[i]);
}

void MainWindow::ToggleOneKeyMode(bool on) {
  // A call from code sets the check box, which emits toggled and enters this method once more. The
  // box then already agrees, so it ends there; the work is done twice with the same value.
  if (m_oneKey->isChecked() != on) m_oneKey->setChecked(on);
  m_strategyModel->SetOneKeyMode(on);
  m_strategyModel->Rebuild();
  // The caption follows the mode, because the same button starts either the ticked strategies or
  // the one-key procedure.
  ButtonOf(kMainStart)->setText(T(on ? kTextOneKeyReplace : kTextStartF1));
}

void MainWindow::SetOnlyStrategyCodes(bool on) {
  // Same pattern as in ToggleOneKeyMode: setting the box comes back here once and then stops.
  if (m_only->isChecked() != on) m_only->setChecked(on);
  if (m_desk) m_desk->Handle().Post(UM_POSITIONS_UPDATED);
  m_trades->SetFilter(on);
  m_orders->SetFilter(on);
  m_positions->SetFilter(on);
  RefreshPositions();
}

// Callback of the emergency key. It asks no question and tests neither login nor selection, as it
// must work while a dialog is open. The key press is logged before the stop, so the log shows the
// cause ahead of its effects.
void MainWindow::EmergencyStop() {
  if (!m_desk) return;
  AppendLogLine(LogStamp() + ",Ctrl+Alt+F 紧急停止 \r\n");
  m_desk->EmergencyStop();
  m_strategyModel->Refresh();
}

// The button stays disabled until OnTotalAssets reports a new total, which keeps a second query
// from being sent meanwhile. Without a trading login no query goes out and no answer would come,
// so it is enabled again at once.
void MainWindow::RefreshFunds() {
  ButtonOf(kMainRefreshFunds)->setEnabled(false);
  if (m_desk) m_desk->MarkManualRefresh();
  if (m_store.m_tradeLoggedIn.load() != 0) {
    twap::QueryFunds(m_store);
  } else {
    ButtonOf(kMainRefreshFunds)->setEnabled(true);
  }
}

void MainWindow::ViewLog() {
  // A relative path, so it depends on the working directory. On 31 January 2024 it is
  // log/log20240131.log.
  const std::string path = "log/log" + NowText("%Y%m%d") + ".log";
  // The editor is started without waiting for it; the path is one argument, never shell text.
  // Without a desktop opener the program's own viewer shows the file.
  if (LaunchDetached("xdg-open", {path}) != 0 && !OpenLogViewer(this, path)) {
    ShowMessageBox(StrFormat(LoadText(kTextCannotOpenLogFile).c_str(), path.c_str()), "", MsgButtons::kOk,
                   MsgIcon::kWarning);
  }
}

// Runs the lock dialog in its own event loop, so timers and desk events continue while the windows
// are hidden; locking does not pause trading.
void MainWindow::Lock() {
  const std::string account = m_store.Account();
  LockDialog lock(account, [this](std::string_view typed) { return m_store.PasswordEquals(typed); });
  // Every window of the program goes out of sight while locked, the dialogs with the main window.
  // Each comes back where it was: a window manager places a window shown again as if new.
  std::vector<std::pair<QPointer<QWidget>, QByteArray>> hidden;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The lock dialog itself is left out, and so are windows already hidden, which would otherwise
    // appear on unlocking although nobody had opened them.
    if (w != &lock && w->isVisible()) {
      hidden.emplace_back(w, w->saveGeometry());
      w->hide();
    }
  }
  lock.exec();
  for (auto& [w, geometry] : hidden) {
    // A window can be deleted while the screen is locked; its QPointer is then null and the entry
    // is skipped.
    if (!w) continue;
    // The geometry is restored before the window is shown, so it does not appear in one place and
    // then jump.
    w->restoreGeometry(geometry);
    w->show();
  }
}

// The details are taken from the strategy's picture once, when the dialog opens. A row without a
// strategy does nothing.
void MainWindow::ShowDetails(int row) {
  StrategyPtr s = m_strategyModel->StrategyAt(row);
  if (!s) return;
  StrategyDetails details = StrategyDetails::Of(*s->Picture());
  // A strategy read from the file before the securities were known has no name of its own.
  if (details.name.empty()) details.name = SecurityNameOf(m_store, CodeKeyOfStrategyCode(s->m_code));
  StrategyDetailsDialog dialog(details, this);
  dialog.exec();
}

// The position is identified from the texts shown in columns 0 and 1, so the market text has to be
// turned back into an exchange character. Anything not recognised as Shenzhen or Beijing counts as
// '1'.
void MainWindow::StartPositionMonitorAt(int row) {
  if (row < 0 || row >= m_positions->rowCount()) return;
  const std::string market = U(m_positions->index(row, 0).data().toString());
  const std::string code = U(m_positions->index(row, 1).data().toString());
  const char exchange = market == LoadText(kTextShenzhen) || market == "深圳" || market == "SZ" ? '2'
                        : market == "北京" || market == "BJ"                        ? '4'
                                                                                     : '1';
  std::string bare = code;
  // The H is dropped only from six-character codes: "H12345" becomes "12345". CancelTakeProfit has
  // to apply the same rule, or its key would not find the monitor started here.
  if (bare.size() == 6 && bare[0] == 'H') bare.erase(0, 1);
  const std::string key = MarketKey(bare, exchange);
  PositionRecord* p = m_store.Positions().Find(key);
  if (!p) return;
  // With nothing sellable a monitor could place no sale, so the user is told and no question
  // follows.
  if (p->m_sellableVolume < 1) {
    ShowMessageBox(StrFormat("%s可卖数量为0！", code.c_str()));
    return;
  }
  if (ShowMessageBox(StrFormat("%s加入统一止盈？", code.c_str()), "", MsgButtons::kYesNo, MsgIcon::kQuestion) != IDYES) {
    return;
  }
  // A false result is reported as already added. The page's handle is where the monitor posts its
  // tips, cancels and end.
  if (!StartPositionMonitor(m_store, exchange, bare, PositionsPageHandle())) {
    ShowMessageBox(StrFormat("%s已加入统一止盈！", code.c_str()), "", MsgButtons::kOk, MsgIcon::kInformation);
    return;
  }
  RefreshPositions();
}

void MainWindow::CancelTakeProfit() {
  // Works on the current cell's row of the positions list, and does nothing when there is none.
  const QModelIndex current = m_positionsView->currentIndex();
  if (!current.isValid()) return;
  const int row = current.row();
  const std::string market = U(m_positions->index(row, 0).data().toString());
  std::string code = U(m_positions->index(row, 1).data().toString());
  const char exchange = market == "深圳" || market == "SZ" ? '2' : market == "北京" || market == "BJ" ? '4' : '1';
  if (code.size() == 6 && code[0] == 'H') code.erase(0, 1);
  CancelPositionMonitor(m_store, MarketKey(code, exchange));
}

void MainWindow::RefreshTotalsForExit() {
  if (!m_desk || m_store.m_tradeLoggedIn.load() == 0) return;
  // Stock: the price steps follow the funds answer, then the positions and the repurchases;
  // credit: the margin follows the funds answer.
  const int wanted = m_desk->RefreshAnswers() + (m_credit ? 1 : 2);
  // The wait below runs an event loop. Disabling the window keeps the user from starting something
  // while answers are still being received.
  setEnabled(false);
  // The wanted count was fixed before this query, so an early answer is not missed. With the count
  // at 5, a stock account waits for 7 and a credit account for 6.
  RefreshFunds();
  QEventLoop wait;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &wait, [&] {
    if (m_desk->RefreshAnswers() >= wanted) wait.quit();
  });
  poll.start(kExitRefreshPollMs);
  // The loop is the timer's context object, so a shot still pending when the loop has ended and
  // been destroyed is not delivered.
  QTimer::singleShot(kExitRefreshMs, &wait, &QEventLoop::quit);
  wait.exec();
  poll.stop();
  // After a timeout the extra wait for the repurchases is skipped, since the answers before it
  // have not come either.
  if (m_desk->RefreshAnswers() >= wanted) {
    // The repurchase answer follows the positions at once.
    QEventLoop repo;
    QTimer::singleShot(kExitRepoAnswerMs, &repo, &QEventLoop::quit);
    repo.exec();
  }
  // Runs in both cases: after a timeout the total is computed from whatever has arrived by then.
  m_desk->RecomputeTotalAssets();
  setEnabled(true);
}

// Returns true once the window has ended and false when it stays open, which closeEvent uses to
// accept or ignore the close. Running strategies and a No to the question both leave everything
// unchanged.
bool MainWindow::Exit() {
  if (m_ended) return true;
  if (m_desk && m_desk->AnyRunning()) {
    ShowMessageBox(LoadText(kTextStopStrategiesFirst));
    return false;
  }
  const std::string version = m_store.m_version;
  if (ShowMessageBox(LoadText(kTextConfirmQuit), ProductTitle(version), MsgButtons::kYesNo, MsgIcon::kQuestion) != IDYES) return false;
  // Set before the refresh, whose event loop could deliver another close request; a second call
  // then returns at the first line instead of asking again.
  m_ended = true;
  m_timer2.stop();
  m_tabTimer.stop();
  // Needs the connections, so it comes before the exit procedure. The observer is still installed,
  // so the answers also update the labels and lists.
  RefreshTotalsForExit();
  // The modeless dialogs go before the connections they read from.
  for (QPointer<QDialog>* d : {&m_ticket, &m_cancelDialog, &m_transfer}) {
    if (*d) delete d->data();
  }
  // The desk's callbacks are removed after this call, so what the desk reports during the
  // procedure still reaches the window.
  if (m_exitProcedure) m_exitProcedure();
  if (m_desk) {
    m_desk->SetObserver({});
    m_desk->SetContinueQuestion({});
    m_desk->SetShortfallQuestion({});
  }
  // Ends the dialog directly, because reject does nothing here. With m_ended set, closeEvent lets
  // a close pass without asking.
  QDialog::done(QDialog::Accepted);
  return true;
}

// The function keys go by the state of their button, so whatever disables the button also blocks
// the key. The press is consumed even when it has no effect.
void MainWindow::keyPressEvent(QKeyEvent* e) {
  // Esc never closes the main window; F1 to F3 act only when their button may be pressed.
  switch (e->key()) {
    case Qt::Key_Escape:
      return;
    case Qt::Key_F1:
      if (ButtonOf(kMainStart)->isEnabled()) RunCommand(Command::kStart);
      return;
    case Qt::Key_F2:
      if (ButtonOf(kMainStop)->isEnabled()) RunCommand(Command::kStop);
      return;
    case Qt::Key_F3:
      if (ButtonOf(kMainPause)->isEnabled()) RunCommand(Command::kPause);
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

// The window's close button goes through the same questions as the Exit button; a refused exit
// ignores the event and the window stays.
void MainWindow::closeEvent(QCloseEvent* e) {
  if (m_ended || Exit()) {
    e->accept();
  } else {
    e->ignore();
  }
}

// QDialog calls this to cancel a dialog, which would hide the main window without the steps of
// Exit. The empty body prevents that.
void MainWindow::reject() {}

// ---- Operator dialogs ----

void MainWindow::Unavailable() {
  // Shown for a missing hook and, in the commands that need one, for a missing desk.
  ShowMessageBox(LoadText(kTextNotInThisBuild), "", MsgButtons::kOk, MsgIcon::kInformation);
}

// Pointer and handle are always exchanged together. Other methods test the pointer and then post
// to the handle, so a handle left over from an earlier dialog would send messages to the wrong
// place.
void MainWindow::Replace(QPointer<QDialog>& slot, WindowHandle& handle, OpenedDialog opened) {
  if (slot) delete slot.data();
  slot = opened.dialog;
  handle = opened.handle;
}

void MainWindow::OpenTicket(bool hk) {
  auto& hooks = OperatorDialogs();
  if (!hooks.openTicket) return Unavailable();
  // Replace would delete the old ticket too, but its arguments are evaluated first, so the new one
  // would be built while the old one still exists. Deleting it here keeps the two from
  // overlapping.
  if (m_ticket) delete m_ticket.data();
  Replace(m_ticket, m_ticketHandle, hooks.openTicket(*this, hk));
}

void MainWindow::OpenStrategyCancel() {
  auto& hooks = OperatorDialogs();
  if (!hooks.openStrategyCancel || !m_desk) return Unavailable();
  // Deleted before the hook runs, for the same reason as in OpenTicket.
  if (m_cancelDialog) delete m_cancelDialog.data();
  Replace(m_cancelDialog, m_cancelHandle, hooks.openStrategyCancel(*this, *m_desk));
}

void MainWindow::OpenTransfer() {
  auto& hooks = OperatorDialogs();
  if (!hooks.openTransfer || !m_desk) return Unavailable();
  // Stays disabled while the transfer dialog is in use; UM_TRANSFER_DONE enables it again in
  // ForwardMessage.
  ButtonOf(kMainFundTransfer)->setEnabled(false);
  if (m_transfer) delete m_transfer.data();
  Replace(m_transfer, m_transferHandle, hooks.openTransfer(*this, m_desk->Handle()));
  // A hook that returned no dialog will bring no such message, so the button is enabled here.
  if (!m_transfer) ButtonOf(kMainFundTransfer)->setEnabled(true);
}

void MainWindow::RunEditor() {
  auto& hooks = OperatorDialogs();
  if (!hooks.runEditor || !m_desk) return Unavailable();
  // The settings are changed inside the hook, so the lines after it must wait for its return: the
  // pictures are published first and the list is rebuilt from them.
  hooks.runEditor(*this, *m_desk, m_fileState);
  // The list shows the slices and directions as the editor left them.
  m_desk->PublishAllPictures();
  m_strategyModel->Rebuild();
}

// Needs both the hook and the desk. Nothing in the window is refreshed afterwards.
void MainWindow::RunExport() {
  auto& hooks = OperatorDialogs();
  if (!hooks.runExport || !m_desk) return Unavailable();
  hooks.runExport(*this, *m_desk);
}

}  // namespace twap
