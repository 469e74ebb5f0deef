// The main window's execution figures: it keeps an ExecutionWatch fed by the quotes, the
// strategies' fills (the desk's observer) and their states (every timer tick and command), and
// shows the figures in the strategy view and, on demand, as optional columns of the strategy list.
#include <QAction>
#include <QMenu>
#include <QTableView>
#include <map>

#include "app/ticket_rules.h"
#include "engine/desk.h"
#include "gateway/store.h"
#include "platform/clock.h"
#include "platform/string_ids.h"
#include "strategy/strategy.h"
#include "ui/main/execution_figure_texts.h"
#include "ui/main/main_window.h"
#include "ui/main/strategy_list_model.h"
#include "ui/main/strategy_view_dialog.h"
#include "ui/ui_text.h"

namespace twap {

namespace {

// An unknown code gives an empty string. A record without a full name gives its short name, so a
// known security comes back empty only when both are missing.
std::string SecurityNameOf(const AccountBook& book, bool credit, const std::string& code) {
  const SecurityStore& securities = credit ? book.m_creditSecurities : book.m_securities;
  const SecurityRecord* rec = securities.FindByCodeKey(CodeKeyOfStrategyCode(code));
  if (!rec) return {};
  std::string name = TextOf(rec->m_name);
  return name.empty() ? TextOf(rec->m_shortName) : name;
}

}  // namespace

// The clock is read once before the loop, so all strategies are recorded in the watch as at the
// same moment.
void MainWindow::FollowStrategies() {
  const int64_t now = NowTicks();
  for (const StrategyPtr& s : m_list.All()) m_watch.Follow(*s->Picture(), now);
}

// Gathers the desk's order rows into a map by key, where the first row wins if a key repeats.
// Without a desk the map stays empty, and the figures rest on the picture and the fee rates alone.
OrderFigures MainWindow::OrderFiguresNow(const StrategyPicture& s) const {
  std::map<std::string, StrategyOrderRow> rows;
  if (m_desk) {
    for (auto& [key, row] : m_desk->OrderRows()) rows.emplace(key, row);
  }
  return OrderFiguresOf(s, rows, FeeRatesOf(s, m_store, m_credit));
}

StrategyViewDialog* MainWindow::OpenedStrategyView() const { return m_strategyViewDialog; }

StrategyViewDialog* MainWindow::OpenStrategyView(int32_t strategyId) {
  StrategyPtr s = m_list.Find(strategyId);
  // An unknown number returns before the dialog on screen is touched, so a failed request leaves
  // the earlier view open.
  if (!s) return nullptr;
  if (m_strategyViewDialog) m_strategyViewDialog->close();
  std::string name = s->m_securityName;
  if (name.empty()) name = SecurityNameOf(m_store, m_credit, s->m_code);
  m_strategyViewDialog =
      new StrategyViewDialog(s, name, PriceDecimalsOfCodeKey(m_store, CodeKeyOfStrategyCode(s->m_code)), this);
  // The watch must hold the current pictures before it is asked for figures; otherwise the first
  // Refresh would show the state of the last feed.
  FollowStrategies();
  m_strategyViewDialog->Refresh(m_watch, OrderFiguresNow(*s->Picture()), NowTicks());
  m_strategyViewDialog->show();
  return m_strategyViewDialog;
}

void MainWindow::RefreshStrategyView() {
  if (!m_strategyViewDialog) return;
  // The strategy is looked up by number on each refresh, so one that has left the list closes its
  // dialog instead of showing stale figures.
  StrategyPtr s = m_list.Find(m_strategyViewDialog->StrategyId());
  if (!s) {
    m_strategyViewDialog->close();
    return;
  }
  m_strategyViewDialog->Refresh(m_watch, OrderFiguresNow(*s->Picture()), NowTicks());
}

void MainWindow::SetFigureColumns(bool on) {
  m_figureColumns = on;
  if (!on) {
    m_strategyModel->SetExtraColumns({}, nullptr);
    return;
  }
  const std::vector<int> ids = FigureHeadingIds();
  std::vector<std::string> headings;
  // The same index list picks the headings here and the texts below, which keeps each text under
  // its own heading. The heading ids and FigureTexts must therefore keep the same order.
  for (int i : ListFigureIndexes()) headings.push_back(LoadText(ids[static_cast<size_t>(i)]));
  // The model keeps this callback and runs it for each row it refills, so it reads the watch, desk
  // and store as they are then and needs this window alive.
  m_strategyModel->SetExtraColumns(std::move(headings), [this](const StrategyPicture& s) {
    StrategyFigures f;
    f.market = m_watch.Figures(s, NowTicks());
    f.orders = OrderFiguresNow(s);
    f.avgPrice = s.tradedVolume > 0 ? s.avgTradePrice : 0.0;
    f.priceDecimals = PriceDecimalsOfCodeKey(m_store, CodeKeyOfStrategyCode(s.code));
    const std::vector<std::string> all = FigureTexts(f);
    std::vector<std::string> shown;
    for (int i : ListFigureIndexes()) shown.push_back(all[static_cast<size_t>(i)]);
    return shown;
  });
}

void MainWindow::ShowStrategyListMenu(const QPoint& at) {
  const QModelIndex index = m_strategyView->indexAt(at);
  // A click below the last row gives no strategy. The menu still opens, with the view entry
  // disabled, because the column switch doesn't depend on a row.
  StrategyPtr s = index.isValid() ? m_strategyModel->StrategyAt(index.row()) : nullptr;
  QMenu menu(this);
  QAction* view = menu.addAction(T(kTextOpenStrategyView));
  view->setEnabled(s != nullptr);
  QAction* columns = menu.addAction(T(kTextShowFigureColumns));
  columns->setCheckable(true);
  columns->setChecked(m_figureColumns);
  // Returns null when the menu is dismissed, so neither branch runs. The checkable action has
  // already toggled by then, so isChecked gives the wanted new state.
  QAction* chosen = menu.exec(m_strategyView->viewport()->mapToGlobal(at));
  if (chosen == view && s) OpenStrategyView(s->m_strategyId);
  else if (chosen == columns) SetFigureColumns(columns->isChecked());
}

}  // namespace twap
