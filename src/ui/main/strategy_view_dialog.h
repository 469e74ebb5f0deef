// The strategy view: how one strategy is executing, while it runs and after it ended. A chart of
// the planned cumulative volume (the schedule the run was started with: its orders' steps, its
// slices as bands and the noon break) against the traded cumulative volume over time; a chart of
// the strategy's fills over the market's last price with the running market VWAP and TWAP over
// its measured time; and the figures (execution_figure_texts.h).
//
// The view keeps nothing of its own: Refresh re-reads the main window's ExecutionWatch and the
// strategy (atomics, slices under their lock) and replaces every series. The main window calls it
// every second and after each fill of the strategy, on the GUI thread; the view never touches the
// engine otherwise. Modeless; the main window keeps at most one open and deletes it with itself.
#pragma once

#include <QDialog>
#include <cstdint>

#include "engine/execution_watch.h"
#include "strategy/strategy_list.h"

class QLabel;
class QTableWidget;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QDateTimeAxis;
class QValueAxis;
class QAreaSeries;
QT_END_NAMESPACE

namespace twap {

class StrategyViewDialog final : public QDialog {
  Q_OBJECT
 public:
  // `priceDecimals`: those of the security's prices (figures and the price axis).
  StrategyViewDialog(StrategyPtr strategy, const std::string& securityName, int priceDecimals, QWidget* parent);

  int32_t StrategyId() const { return m_strategyId; }
  // Re-reads the figures and the series as of `now`, from the strategy's published picture.
  void Refresh(const ExecutionWatch& watch, const OrderFigures& orders, int64_t now);

  // Points of each series (tests and pictures).
  enum class Series { kPlanned, kTraded, kMarketLast, kFills, kMarketVwap, kMarketTwap, kNow };
  int PointCount(Series series) const;
  QTableWidget* Figures() const { return m_figures; }
  // The value axes (tests): shares of the plan chart, prices of the fills chart.
  QValueAxis* SharesAxis() const { return m_shares; }
  QValueAxis* PricesAxis() const { return m_prices; }
  QLabel* ChildOrders() const { return m_childOrders; }

 private:
  void BuildVolumeChart();
  void BuildPriceChart();
  void BuildFigures();
  void RefreshVolume(const ExecutionWatch& watch, int64_t from, int64_t to, int64_t now);
  void RefreshPrices(const ExecutionWatch& watch, int64_t from, int64_t to, int64_t now);
  void RefreshBands(int64_t from, int64_t to, double top);

  StrategyPtr m_strategy;
  std::shared_ptr<const StrategyPicture> m_picture;  // taken at each refresh
  int32_t m_strategyId = 0;
  int m_priceDecimals = 2;
  QChartView* m_volumeView = nullptr;
  QChartView* m_priceView = nullptr;
  QLineSeries* m_planned = nullptr;
  QLineSeries* m_traded = nullptr;
  QLineSeries* m_now = nullptr;  // the moment now while the strategy runs
  QLineSeries* m_marketLast = nullptr;
  QScatterSeries* m_fills = nullptr;
  QLineSeries* m_marketVwap = nullptr;
  QLineSeries* m_marketTwap = nullptr;
  QDateTimeAxis* m_volumeTime = nullptr;
  QValueAxis* m_shares = nullptr;
  QDateTimeAxis* m_priceTime = nullptr;
  QValueAxis* m_prices = nullptr;
  std::vector<QAreaSeries*> m_bands;  // the slices and the noon break, rebuilt on each refresh
  QTableWidget* m_figures = nullptr;
  QLabel* m_childOrders = nullptr;
};

}  // namespace twap
