/*
 * Draws one strategy's execution as two charts over time, a column of figures and a text on its
 * child orders. The constructor builds empty widgets; Refresh then takes one picture of the
 * strategy, fills the table, works out the time span to show and hands that span to RefreshVolume
 * and RefreshPrices, so both charts cover the same times. RefreshVolume settles the height of the
 * share axis before RefreshBands paints the slices up to it. Times reach the charts through
 * ChartX, for points and axis ranges alike, which keeps them on one scale.
 */
#include "ui/main/strategy_view_dialog.h"

#include <QAreaSeries>
#include <QLabel>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/string_ids.h"
#include "strategy/strategy.h"
#include "ui/main/execution_figure_texts.h"
#include "ui/main/main_window_control_ids.h"
#include "ui/ui_text.h"

namespace twap {

namespace {

// Running VWAP and TWAP are drawn at this many moments of the measured time.
constexpr int kRunningPoints = 120;

// The chart's time axis is the local clock time of the installed clock.
qreal ChartX(int64_t ticks) {
  const LocalTime lt = ToLocal(ticks);
  return static_cast<qreal>(
      QDateTime(QDate(lt.year, lt.month, lt.day), QTime(lt.hour, lt.minute, lt.second, lt.millisecond))
          .toMSecsSinceEpoch());
}

// Keeps the clock time of `t` but moves it to today's date, so that slice times can be compared
// with `now`, the run's start and the fills. Fractions of a second are dropped.
int64_t OnToday(int64_t t) {
  const LocalTime lt = ToLocal(t);
  return TodayAt(lt.hour, lt.minute, lt.second);
}

// The view takes ownership of `chart`, and `parent` owns the view, so neither is deleted by hand.
QChartView* MakeChartView(QChart* chart, const char* id, QWidget* parent) {
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  auto* view = new QChartView(chart, parent);
  view->setObjectName(id);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(420, 260);
  return view;
}

// The axis has no parent here; the chart owns it once addAxis is called. SetTimeRange replaces the
// tick count on each refresh.
QDateTimeAxis* TimeAxis() {
  auto* axis = new QDateTimeAxis;
  axis->setFormat("HH:mm");
  axis->setTitleText(T(kTextAxisTime));
  axis->setTickCount(7);
  return axis;
}

// The time axis over [from, to], widened to whole steps of 5, 10, 15, 30 or 60 minutes so that
// its labels fall on round clock times, with at most nine labels.
void SetTimeRange(QDateTimeAxis* axis, int64_t from, int64_t to) {
  const int64_t minute = 60 * kTicksPerSecond;
  int64_t step = 60 * minute;
  for (int64_t m : {5, 10, 15, 30, 60}) {
    // The smallest step that divides the span into few enough parts wins. From 9:30 to 15:00 is
    // 330 minutes: 30 gives 11, which is too many, and 60 gives 5, so the step is one hour. Longer
    // spans keep the hour set above.
    if ((to - from) / (m * minute) <= 8) {
      step = m * minute;
      break;
    }
  }
  // Steps are counted from the start of the day, not from `from`, which is what puts the labels on
  // round times. The start rounds down and the end rounds up: with hourly steps, 9:30 to 15:00
  // becomes 9:00 to 15:00.
  const int64_t day = SameDayAt(from, 0, 0, 0);
  const int64_t a = day + (from - day) / step * step;
  const int64_t b = day + (to - day + step - 1) / step * step;
  axis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ChartX(a))),
                 QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ChartX(b))));
  // The range is a whole number of steps, so one tick more than there are steps places each tick
  // on a step: 9:00 to 15:00 by the hour gives 7. The cap bounds the labels when the span is very
  // long.
  axis->setTickCount(static_cast<int>(std::min<int64_t>((b - a) / step + 1, 25)));
}

// A step line through cumulative volumes: flat until each step, then up.
void AddStep(QList<QPointF>& points, int64_t t, int64_t before, int64_t after) {
  // Two points at the same time make the vertical rise. The flat part comes from the next call,
  // whose `before` must equal this call's `after`.
  points << QPointF(ChartX(t), static_cast<qreal>(before)) << QPointF(ChartX(t), static_cast<qreal>(after));
}

}  // namespace

// The id is read through m_strategy because the parameter has already been moved from. This relies
// on m_strategy being declared before m_strategyId, and `strategy` must not be null.
StrategyViewDialog::StrategyViewDialog(StrategyPtr strategy, const std::string& securityName, int priceDecimals,
                                       QWidget* parent)
    : QDialog(parent), m_strategy(std::move(strategy)), m_strategyId(m_strategy->m_strategyId), m_priceDecimals(priceDecimals) {
  setObjectName(kStrategyViewDialog);
  // Closing the dialog destroys it, so a plain pointer to it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setWindowTitle(Q(StrFormat(LoadText(kTextStrategyViewTitle).c_str(), m_strategy->m_code.c_str(),
                             securityName.c_str())));
  // The build steps come first because the layouts below take the views and the table they create.
  BuildVolumeChart();
  BuildPriceChart();
  BuildFigures();
  auto* charts = new QVBoxLayout;
  charts->addWidget(m_volumeView, 1);
  charts->addWidget(m_priceView, 1);
  m_childOrders = new QLabel(this);
  m_childOrders->setObjectName(kStrategyViewChildOrders);
  m_childOrders->setWordWrap(true);
  auto* side = new QVBoxLayout;
  side->addWidget(m_figures, 1);
  side->addWidget(m_childOrders);
  auto* lay = new QHBoxLayout(this);
  lay->addLayout(charts, 3);
  lay->addLayout(side, 1);
  resize(1100, 720);
}

void StrategyViewDialog::BuildVolumeChart() {
  auto* chart = new QChart;
  chart->setTitle(T(kTextChartPlanAndFills));
  m_planned = new QLineSeries;
  m_planned->setName(T(kTextSeriesPlanned));
  m_planned->setPen(QPen(QColor(90, 90, 200), 2, Qt::DashLine));
  m_traded = new QLineSeries;
  m_traded->setName(T(kTextSeriesTraded));
  m_traded->setPen(QPen(QColor(200, 60, 40), 2));
  // The moment now, while the strategy runs: where the traded line should have reached the plan.
  m_now = new QLineSeries;
  m_now->setName(T(kTextSeriesNow));
  m_now->setPen(QPen(QColor(60, 60, 60), 1, Qt::DotLine));
  // The traded line is drawn over the dashed plan, so it shows where the two agree.
  chart->addSeries(m_planned);
  chart->addSeries(m_traded);
  chart->addSeries(m_now);
  m_volumeTime = TimeAxis();
  m_shares = new QValueAxis;
  m_shares->setTitleText(T(kTextAxisShares));
  m_shares->setLabelFormat("%.0f");
  chart->addAxis(m_volumeTime, Qt::AlignBottom);
  chart->addAxis(m_shares, Qt::AlignLeft);
  // A series can be attached to an axis only after both have been added to the chart, hence this
  // loop at the end.
  for (QLineSeries* s : {m_planned, m_traded, m_now}) {
    s->attachAxis(m_volumeTime);
    s->attachAxis(m_shares);
  }
  m_volumeView = MakeChartView(chart, kStrategyViewVolumeChart, this);
}

void StrategyViewDialog::BuildPriceChart() {
  auto* chart = new QChart;
  chart->setTitle(T(kTextChartPrices));
  m_marketLast = new QLineSeries;
  m_marketLast->setName(T(kTextSeriesMarketLast));
  m_marketLast->setPen(QPen(QColor(150, 150, 150), 1));
  m_marketVwap = new QLineSeries;
  m_marketVwap->setName(T(kTextSeriesMarketVwap));
  m_marketVwap->setPen(QPen(QColor(30, 130, 60), 2));
  m_marketTwap = new QLineSeries;
  m_marketTwap->setName(T(kTextSeriesMarketTwap));
  m_marketTwap->setPen(QPen(QColor(200, 140, 0), 2, Qt::DashLine));
  m_fills = new QScatterSeries;
  m_fills->setName(T(kTextSeriesFills));
  m_fills->setMarkerSize(7);
  m_fills->setColor(QColor(200, 60, 40));
  m_fills->setBorderColor(QColor(200, 60, 40));
  m_priceTime = TimeAxis();
  m_prices = new QValueAxis;
  m_prices->setTitleText(T(kTextAxisPrice));
  // The number of decimals is put into a printf format: 2 gives "%.2f".
  m_prices->setLabelFormat(QString("%.%1f").arg(m_priceDecimals));
  chart->addAxis(m_priceTime, Qt::AlignBottom);
  chart->addAxis(m_prices, Qt::AlignLeft);
  // The list type is spelled out because line and scatter series have different pointer types. The
  // fills come last and so are drawn over the price lines.
  for (QXYSeries* s : std::initializer_list<QXYSeries*>{m_marketLast, m_marketVwap, m_marketTwap, m_fills}) {
    chart->addSeries(s);
    s->attachAxis(m_priceTime);
    s->attachAxis(m_prices);
  }
  m_priceView = MakeChartView(chart, kStrategyViewPriceChart, this);
}

// Row r holds the heading of ids[r], and Refresh writes text r of FigureTexts into it, so the two
// lists must keep the same order. The cells are created here with a dash, which lets Refresh set
// their text without checking for a missing item.
void StrategyViewDialog::BuildFigures() {
  const std::vector<int> ids = FigureHeadingIds();
  m_figures = new QTableWidget(static_cast<int>(ids.size()), 1, this);
  m_figures->setObjectName(kStrategyViewFigures);
  m_figures->horizontalHeader()->setVisible(false);
  m_figures->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < static_cast<int>(ids.size()); ++r) {
    m_figures->setVerticalHeaderItem(r, new QTableWidgetItem(T(ids[static_cast<size_t>(r)])));
    auto* item = new QTableWidgetItem("-");
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_figures->setItem(r, 0, item);
  }
  m_figures->setMinimumWidth(260);
}

void StrategyViewDialog::Refresh(const ExecutionWatch& watch, const OrderFigures& orders, int64_t now) {
  // The picture is held in a member for the whole pass, so the figures, bands and price chart
  // describe the same state. It must be set before RefreshVolume and RefreshPrices, which read it.
  m_picture = m_strategy->Picture();
  const StrategyPicture& s = *m_picture;
  StrategyFigures f;
  f.market = watch.Figures(s, now);
  f.orders = orders;
  // Without a traded volume there is no average, and 0 is passed instead.
  f.avgPrice = s.tradedVolume > 0 ? s.avgTradePrice : 0.0;
  f.priceDecimals = m_priceDecimals;
  const std::vector<std::string> texts = FigureTexts(f);
  for (int r = 0; r < m_figures->rowCount() && r < static_cast<int>(texts.size()); ++r) {
    m_figures->item(r, 0)->setText(Q(texts[static_cast<size_t>(r)]));
  }
  m_childOrders->setText(Q(ChildOrderText(s.childOrders, s.capHeldVolume, watch.SliceParticipation(s, now))));

  // The time shown: the slices, the run's start and its fills.
  const std::vector<TimeSlice>& slices = s.slices;
  // Without slices both ends start at `now`, and the run's start and the fills below may still
  // widen the span.
  int64_t from = slices.empty() ? now : OnToday(slices.front().start);
  int64_t to = slices.empty() ? now : OnToday(slices.back().end);
  const int64_t runStart = watch.RunStart(m_strategyId);
  // A negative start means there is no run to show. A run that began before the first slice moves
  // the left edge back; a last fill after the final slice moves the right edge on.
  if (runStart >= 0) from = std::min(from, runStart);
  const std::vector<FillSample>& fills = watch.FillsOf(m_strategyId);
  if (!fills.empty()) to = std::max(to, fills.back().ticks);
  // The charts need a span of some width. With no slices, run or fills both ends equal `now`, and
  // this makes the span one second long.
  if (to <= from) to = from + kTicksPerSecond;
  RefreshVolume(watch, from, to, now);
  RefreshPrices(watch, from, to, now);
}

void StrategyViewDialog::RefreshVolume(const ExecutionWatch& watch, int64_t from, int64_t to, int64_t now) {
  const std::vector<PlannedOrder>& plan = watch.Plan(m_strategyId);
  QList<QPointF> planned;
  int64_t cum = 0;
  // The plan starts at zero on the left edge, climbs at each order's due time and runs flat to the
  // right edge. Orders of 300 and 200 shares give 0, 300 and 500, and the last point repeats 500.
  planned << QPointF(ChartX(from), 0);
  for (const PlannedOrder& o : plan) {
    AddStep(planned, o.due, cum, cum + o.volume);
    cum += o.volume;
  }
  planned << QPointF(ChartX(to), static_cast<qreal>(cum));
  m_planned->replace(planned);

  QList<QPointF> traded;
  const int64_t runStart = watch.RunStart(m_strategyId);
  int64_t done = 0;
  // Without a run the list stays empty, and replacing the series with it clears any line drawn
  // earlier.
  if (runStart >= 0) {
    traded << QPointF(ChartX(runStart), 0);
    for (const FillSample& fill : watch.FillsOf(m_strategyId)) {
      AddStep(traded, fill.ticks, done, done + fill.volume);
      done += fill.volume;
    }
    // The line is carried flat to the present moment but not beyond the right edge, so after the
    // span has ended it stops at `to`.
    traded << QPointF(ChartX(std::min(std::max(now, runStart), to)), static_cast<qreal>(done));
  }
  m_traded->replace(traded);

  // The larger of plan and fills sets the height, with 5% to spare: 10000 shares give 10500 before
  // rounding. The floor of 1 keeps the axis from collapsing when both are zero.
  const double top = std::max<double>({1.0, static_cast<double>(cum), static_cast<double>(done)}) * 1.05;
  SetTimeRange(m_volumeTime, from, to);
  m_shares->setRange(0, top);
  m_shares->applyNiceNumbers();  // round ticks: 0, 10000, 20000, ...
  // This has to follow applyNiceNumbers, which may raise the maximum; bands built earlier could
  // end below the top of the chart.
  RefreshBands(from, to, m_shares->max());
  QList<QPointF> nowLine;
  if (m_picture && m_picture->state == kStateRunning && now >= from && now <= to) {
    nowLine << QPointF(ChartX(now), 0) << QPointF(ChartX(now), m_shares->max());
  }
  m_now->replace(nowLine);
}

// Light bands behind the volume lines: each slice, and the noon break in grey.
void StrategyViewDialog::RefreshBands(int64_t from, int64_t to, double top) {
  QChart* chart = m_volumeView->chart();
  // removeSeries gives ownership back to the caller, so each old band must be deleted here or it
  // would leak on every refresh.
  for (QAreaSeries* band : m_bands) {
    chart->removeSeries(band);
    delete band;
  }
  m_bands.clear();
  auto addBand = [&](int64_t a, int64_t b, QColor color, const QString& name) {
    // Bands are clipped to the time shown, and one that falls wholly outside is skipped. A span
    // that ends at 11:30 therefore gets no noon break.
    a = std::max(a, from);
    b = std::min(b, to);
    if (a >= b) return;
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    *upper << QPointF(ChartX(a), top) << QPointF(ChartX(b), top);
    *lower << QPointF(ChartX(a), 0) << QPointF(ChartX(b), 0);
    auto* band = new QAreaSeries(upper, lower);
    // As children of the band, both border lines are freed when the next refresh deletes it.
    upper->setParent(band);
    lower->setParent(band);
    band->setColor(color);
    band->setBorderColor(color);
    band->setName(name);
    chart->addSeries(band);
    band->attachAxis(m_volumeTime);
    band->attachAxis(m_shares);
    // The legend marker exists only after addSeries. Slices have no name and their markers are
    // hidden, so they don't fill the legend; the noon break keeps its marker.
    chart->legend()->markers(band).value(0)->setVisible(!name.isEmpty());
    m_bands.push_back(band);
  };
  // Two shades alternate so that the border between neighbouring slices can be seen.
  bool shade = false;
  for (const TimeSlice& sl : m_picture->slices) {
    addBand(OnToday(sl.start), OnToday(sl.end), shade ? QColor(225, 232, 250) : QColor(235, 240, 252), QString());
    shade = !shade;
  }
  // Added after the slices, so the grey covers a slice that runs across noon.
  addBand(SameDayAt(from, 11, 30, 0), SameDayAt(from, 13, 0, 0), QColor(215, 215, 215), T(kTextSeriesNoonBreak));
  // The bands stay behind the lines.
  for (QLineSeries* line : {m_traded, m_planned}) {
    // Removing a series also detaches its axes, so both have to be attached again after it is
    // added back.
    chart->removeSeries(line);
    chart->addSeries(line);
    line->attachAxis(m_volumeTime);
    line->attachAxis(m_shares);
  }
}

void StrategyViewDialog::RefreshPrices(const ExecutionWatch& watch, int64_t from, int64_t to, int64_t now) {
  const StrategyPicture& s = *m_picture;
  const std::vector<QuoteSample>& samples = watch.Tape().Samples(CodeKeyOfStrategyCode(s.code));
  double low = 0, high = 0;
  // Gathers the lowest and highest price for the axis. A low of 0 means no price yet, and prices
  // of zero or less are ignored, as they would drag the axis down.
  auto widen = [&](double p) {
    if (p <= 0) return;
    low = low <= 0 ? p : std::min(low, p);
    high = std::max(high, p);
  };
  QList<QPointF> last;
  // The price in force before the current sample. It turns the line into steps: 10.00 followed by
  // 10.05 at 9:31 adds the points (9:31, 10.00) and (9:31, 10.05).
  double standing = 0;
  for (const QuoteSample& q : samples) {
    if (q.lastPrice <= 0) continue;
    // Stopping here relies on the samples being in time order.
    if (q.ticks > to) break;
    if (q.ticks >= from) {
      if (standing > 0) last << QPointF(ChartX(q.ticks), standing);
      else last << QPointF(ChartX(from), q.lastPrice);
      last << QPointF(ChartX(q.ticks), q.lastPrice);
      widen(q.lastPrice);
    }
    standing = q.lastPrice;
  }
  m_marketLast->replace(last);

  QList<QPointF> fills;
  for (const FillSample& fill : watch.FillsOf(m_strategyId)) {
    fills << QPointF(ChartX(fill.ticks), fill.price);
    // A fill may lie outside the last prices seen, so it widens the range too and its marker stays
    // in view.
    widen(fill.price);
  }
  m_fills->replace(fills);

  // The running averages over the measured time so far, at evenly spread moments.
  const std::vector<TimeSpan> spans = watch.MeasuredTime(s, now);
  QList<QPointF> vwap, twap;
  if (!spans.empty()) {
    const int64_t a = spans.front().from, b = spans.back().to;
    for (int k = 1; k <= kRunningPoints; ++k) {
      // The moments start one step after the beginning, and the last equals the end. Measured from
      // 9:30 to 11:30, k = 1 is 9:31 and k = 120 is 11:30.
      const int64_t t = a + (b - a) * k / kRunningPoints;
      const std::vector<TimeSpan> sofar = SpansUntil(spans, t);
      // Each average is worked out afresh over the measured time up to `t`. A moment with no
      // average yet adds no point.
      if (auto v = MarketVwap(samples, sofar)) vwap << QPointF(ChartX(t), *v);
      if (auto w = MarketTwap(samples, sofar)) twap << QPointF(ChartX(t), *w);
    }
  }
  m_marketVwap->replace(vwap);
  m_marketTwap->replace(twap);

  // Prices from 10.00 to 10.50 get 0.04 on both sides. A single price has no spread, so 0.2% of it
  // is used, but at least 0.01: a price of 10.00 gets 0.02.
  const double margin = high > low ? (high - low) * 0.08 : std::max(0.01, high * 0.002);
  SetTimeRange(m_priceTime, from, to);
  // With no price at all the axis keeps its former range.
  if (high > 0) {
    // Ticks never closer than the last decimal the labels show (two labels would read the same).
    const double unit = std::pow(10.0, -m_priceDecimals);
    // The narrowest range that still gives each interval one unit of the last decimal. With 2
    // decimals and 5 ticks that is 0.04, so a flat price of 1.00, first given 0.99 to 1.01, is
    // widened about its middle to 0.98 to 1.02.
    const double least = unit * std::max(1, m_prices->tickCount() - 1);
    double a = low - margin, b = high + margin;
    if (b - a < least) {
      const double mid = (a + b) / 2;
      a = mid - least / 2;
      b = mid + least / 2;
    }
    m_prices->setRange(a, b);
    m_prices->applyNiceNumbers();
  }
}

// Counts the points now in the chart, so the result reflects the last Refresh and is 0 before the
// first one.
int StrategyViewDialog::PointCount(Series series) const {
  switch (series) {
    case Series::kPlanned: return static_cast<int>(m_planned->count());
    case Series::kTraded: return static_cast<int>(m_traded->count());
    case Series::kMarketLast: return static_cast<int>(m_marketLast->count());
    case Series::kFills: return static_cast<int>(m_fills->count());
    case Series::kMarketVwap: return static_cast<int>(m_marketVwap->count());
    case Series::kMarketTwap: return static_cast<int>(m_marketTwap->count());
    case Series::kNow: return static_cast<int>(m_now->count());
  }
  return 0;
}

}  // namespace twap
