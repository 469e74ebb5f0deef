// VudAVEro, the main window: the strategy list with its commands, the fund list and status labels,
// and the four account tabs. This first form lays out every control and owns the views' models;
// the commands are wired to the desk once it is available. GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>

#include "strategy/strategy_list.h"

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

class VudAVEro final : public QDialog {
  Q_OBJECT
 public:
  VudAVEro(StrategyList& strategies, const TipFeed& tips, bool credit, QWidget* parent = nullptr);
  ~VudAVEro() override;

  StrategyListModel* StrategyModel() const { return m_strategyModel; }
  TradesModel* Trades() const { return m_trades; }
  TipsModel* Tips() const { return m_tips; }
  QStandardItemModel* Funds() const { return m_funds; }
  QTabWidget* Tabs() const { return m_tabs; }
  // Timer 2: clock and connection labels (`trade`, `market`: connected and logged in).
  void ShowStatus(bool trade, bool market, int accountUsing);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool m_credit;
  StrategyListModel* m_strategyModel = nullptr;
  TradesModel* m_trades = nullptr;
  OrdersModel* m_orders = nullptr;
  TipsModel* m_tips = nullptr;
  PositionsModel* m_positions = nullptr;
  QStandardItemModel* m_funds = nullptr;
  QTabWidget* m_tabs = nullptr;
  QLabel* m_clock = nullptr;
  QLabel* m_tradeLabel = nullptr;
  QLabel* m_marketLabel = nullptr;
  QLabel* m_total = nullptr;
};

}  // namespace twap
