/*
 * Computes column widths for a table view and applies them to its header. Changes to the model's
 * rows or texts and viewport resizes go through FitSoon, which lets a zero-interval timer run Fit
 * once, while a model reset fits directly. Fit gathers the rule's widths, the measured needs and
 * the user's widths, and FitWidths does the pure arithmetic on them. m_applying is the shared flag
 * that separates the fitter's own header changes from the user's.
 */
#include "ui/widgets/column_fitter.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace twap {

// The three vectors must have the same length. With want {100, 50, 60}, need {40, 50, 30}, nothing
// fixed and 180 available, the total is 210 and the spare width 90, so the excess of 30 is taken
// as 20, 0 and 10, giving {80, 50, 50}.
std::vector<int> FitWidths(const std::vector<int>& want, const std::vector<int>& need, const std::vector<bool>& fixed,
                           int available) {
  const size_t n = want.size();
  std::vector<int> w(n);
  long long total = 0, spare = 0;
  for (size_t c = 0; c < n; ++c) {
    w[c] = fixed[c] ? want[c] : std::max(want[c], need[c]);
    total += w[c];
    if (!fixed[c]) spare += w[c] - need[c];
  }
  // Must come before the code below, which indexes column n - 1.
  if (n == 0) return w;
  long long excess = total - available;
  if (excess > 0 && spare > 0) {
    // Each column gives back in proportion to its spare width, never below its need.
    const long long giveBack = std::min(excess, spare);
    long long given = 0;
    for (size_t c = 0; c < n; ++c) {
      if (fixed[c]) continue;
      const long long share = (w[c] - need[c]) * giveBack / spare;
      w[c] -= static_cast<int>(share);
      given += share;
    }
    // Rounding leftovers, one pixel at a time from the columns that still have room.
    for (size_t c = 0; given < giveBack; c = (c + 1) % n) {
      // Integer division rounds the shares down: widths {45, 45} with needs {40, 40} and 87
      // available owe 3 but give 1 each, so column 0 gives one more. The loop ends because
      // giveBack never exceeds the spare width.
      if (!fixed[c] && w[c] > need[c]) {
        --w[c];
        ++given;
      }
    }
    total -= given;
  }
  // When the needs alone exceed the view, total stays above available and the columns keep their
  // needs. A last column fixed by the user is not stretched either.
  if (total < available && !fixed[n - 1]) w[n - 1] += static_cast<int>(available - total);
  return w;
}

ColumnFitter::Rule ScaledWidths(std::vector<double> factors, double unit) {
  return [factors = std::move(factors), unit](int) {
    // The result is cut to whole pixels: factor 1.5 with unit 7 gives 10.
    std::vector<int> w;
    for (double f : factors) w.push_back(static_cast<int>(f * unit));
    return w;
  };
}

ColumnFitter* ColumnFitter::Install(QTableView* view, Rule rule) { return new ColumnFitter(view, std::move(rule)); }

ColumnFitter::ColumnFitter(QTableView* view, Rule rule) : QObject(view), m_view(view), m_rule(std::move(rule)) {
  QHeaderView* header = view->horizontalHeader();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setMinimumSectionSize(20);
  view->setTextElideMode(Qt::ElideRight);
  // A zero-interval single shot fires when control returns to the event loop, so a burst of model
  // changes costs one fit.
  m_pending.setSingleShot(true);
  m_pending.setInterval(0);
  connect(&m_pending, &QTimer::timeout, this, &ColumnFitter::Fit);
  view->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sectionResized, this, &ColumnFitter::OnSectionResized);
  // Only the model set on the view at this point is connected, so it has to be in place before
  // Install.
  if (QAbstractItemModel* model = view->model()) {
    // A reset gives the header fresh sections of the default size: fit again at once.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_applying = true; });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
      m_applying = false;
      Fit();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::FitSoon);
    connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFitter::FitSoon);
    connect(model, &QAbstractItemModel::headerDataChanged, this, &ColumnFitter::FitSoon);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFitter::FitSoon);
  }
  Fit();
}

void ColumnFitter::FitSoon() {
  if (!m_pending.isActive()) m_pending.start();
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_view->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) FitSoon();
  return QObject::eventFilter(watched, event);
}

void ColumnFitter::OnSectionResized(int column, int, int newSize) {
  // resizeSection in Fit raises this signal too; without the flag the computed widths would be
  // stored as the user's and stay fixed from then on.
  if (!m_applying) m_userWidths[column] = newSize;
}

void ColumnFitter::Fit() {
  QAbstractItemModel* model = m_view->model();
  if (!model) return;
  QHeaderView* header = m_view->horizontalHeader();
  const int columns = model->columnCount();
  const int available = m_view->viewport()->width();
  std::vector<int> want = m_rule ? m_rule(available) : std::vector<int>();
  // Columns the rule says nothing about get 0, which FitWidths raises to their need.
  want.resize(static_cast<size_t>(columns), 0);
  m_needs.resize(static_cast<size_t>(columns), 0);
  std::vector<bool> fixed(static_cast<size_t>(columns), false);
  // sizeHintForColumn is public on the base class only.
  const QAbstractItemView* items = m_view;
  for (int c = 0; c < columns; ++c) {
    const size_t i = static_cast<size_t>(c);
    // Taking the old value into the maximum is what keeps a need from shrinking when a long text
    // disappears.
    m_needs[i] = std::max({m_needs[i], header->sectionSizeHint(c), items->sizeHintForColumn(c), 20});
    auto user = m_userWidths.find(c);
    if (user != m_userWidths.end()) {
      want[i] = user->second;
      fixed[i] = true;
    }
  }
  const std::vector<int> widths = FitWidths(want, m_needs, fixed, available);
  m_applying = true;
  for (int c = 0; c < columns; ++c) {
    const int width = widths[static_cast<size_t>(c)];
    if (header->sectionSize(c) != width) header->resizeSection(c, width);
  }
  m_applying = false;
}

}  // namespace twap
