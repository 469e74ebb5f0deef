/*
 * Feeds the strategy table from cached texts, so that painting only reads strings already made.
 * Shown filters the strategies and takes their pictures, FillTexts turns each picture into the
 * row's texts, and data hands them out. Rows, pictures, texts and extra texts are parallel vectors
 * indexed by row and must keep the same length. Rebuild replaces them inside a model reset, while
 * Refresh keeps the rows and refills them as long as the filtered set is unchanged. Ticks and
 * quote times are kept by strategy number instead, so they don't depend on row positions.
 */
#include "ui/main/strategy_list_model.h"

#include <algorithm>

#include <QBrush>
#include <QColor>

#include "engine/earlier_executions.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "ui/ui_text.h"
#include "ui/widgets/figure_colours.h"

namespace twap {
namespace {

// The order here must match the indexes filled in MakeStrategyRowTexts and the column numbers
// tested in data, or headings and contents drift apart.
const int kHeaderIds[kStrategyColumns] = {
    kTextColumnStrategyNo,   kTextColumnCode,         kTextColumnName,     kTextColumnState, kTextColumnInfo,
    kTextColumnOffset,       kTextColumnSide,         kTextColumnTotal,    kTextColumnDone,  kTextColumnRatio,
    kTextColumnAveragePrice, kTextColumnCurrentSlice, kTextColumnQuoteTime};

// Returns 0 for an unknown state, which the caller takes as "leave the column empty".
int StateTextId(int state) {
  switch (state) {
    case kStateNeverStarted: return kTextStateNotStarted;
    case kStateRunning: return kTextStateStarted;
    case kStateStopped: return kTextStateStopped;
    case kStateFinished: return kTextStateFinished;
    case kStateManualStop: return kTextStateManualStop;
    case kStatePaused: return kTextStatePaused;
    case kStateAutoPaused: return kTextStateAutoPaused;
  }
  return 0;
}

// Coarser than the state column: stopped, finished and manually stopped share one text. A strategy
// that never started gets 0 and so no time or text.
int InfoTextId(int state) {
  switch (state) {
    case kStateRunning: return kTextInfoStarted;
    case kStateStopped:
    case kStateFinished:
    case kStateManualStop: return kTextInfoStopped;
    case kStatePaused: return kTextStatePaused;
    case kStateAutoPaused: return kTextStateAutoPaused;
  }
  return 0;
}

// The credit directions have a text only in credit mode; otherwise they give an empty string, as
// an unknown direction does.
std::string DirectionText(char d, bool credit) {
  switch (d) {
    case kDirBuy: return LoadText(kTextDirectionBuy);
    case kDirSell: return LoadText(kTextDirectionSell);
    case kDirCreditBuy: return credit ? LoadText(kTextDirectionCreditBuy) : std::string();
    case kDirCreditSell: return credit ? LoadText(kTextDirectionCreditSell) : std::string();
  }
  return {};
}

// Whole volume traded: the check of the display filter and of the one-key mark.
bool FullyTraded(const StrategyPicture& s) {
  // The total must be above 0, or a strategy without volume would count as fully traded at 0 of 0.
  int64_t total = s.TotalVolume();
  return total > 0 && s.tradedVolume >= total;
}

}  // namespace

// Gives the current slice's percentage and the overall one. With 150 of 300 done in the slice and
// 450 of 600 in all, the text is "50.00/75.00%". No volume or no slices gives an empty text.
std::string RatioText(const StrategyPicture& s) {
  const std::vector<TimeSlice>& slices = s.slices;
  const int64_t total = s.TotalVolume();
  if (total <= 0 || slices.empty()) return {};
  const int64_t traded = s.tradedVolume;
  const double overall = static_cast<double>(traded) / static_cast<double>(total) * 100.0;
  // With a single slice or a one-key run only the overall figure is shown.
  if (slices.size() == 1 || s.oneKey) return StrFormat("%.2f%%", overall);
  int cur = s.curSlice;
  const int last = static_cast<int>(slices.size()) - 1;
  // An index past the end is held at the last slice. A negative one means no slice is current: the
  // last slice is used if anything has traded, otherwise the first.
  if (cur > last) cur = last;
  if (cur < 0) cur = traded > 0 ? last : 0;
  const TimeSlice& sl = slices[static_cast<size_t>(cur)];
  // The overall total can be positive while this slice's is 0, so the divisor needs its own check.
  if (sl.totalVolume <= 0) return {};
  const double slice = static_cast<double>(sl.tradedVolume) / static_cast<double>(sl.totalVolume) * 100.0;
  return StrFormat("%.2f/%.2f%%", slice, overall);
}

// Index 1 of 4 slices gives "2/4". With no valid current slice, a strategy that has traded shows
// "4/4" and one that hasn't shows nothing.
std::string CurrentSliceText(const StrategyPicture& s) {
  const int count = static_cast<int>(s.slices.size());
  const int cur = s.curSlice;
  if (cur >= 0 && cur < count) return StrFormat("%d/%d", cur + 1, count);
  if (s.tradedVolume > 0 && count > 0) return StrFormat("%d/%d", count, count);
  return {};
}

StrategyRowTexts MakeStrategyRowTexts(const StrategyPicture& s, bool credit, const std::string& name,
                                      const std::string& quoteTime, int priceDecimals) {
  StrategyRowTexts t;
  const int state = s.state;
  t[0] = StrFormat("%d", s.strategyId);
  t[1] = s.code;
  t[2] = name;
  // An id of 0 skips the assignment, and the text stays the empty string it was created as.
  if (int id = StateTextId(state)) t[3] = LoadText(id);
  if (int id = InfoTextId(state)) t[4] = s.stateTime + LoadText(id);
  // A strategy that traded or placed orders earlier today says so (a restart, or a stop and start).
  if (s.earlierOrders > 0) {
    if (!t[4].empty()) t[4] += ' ';
    t[4] += EarlierDoneText(s.earlierTradedVolume, s.earlierOrders);
  }
  // A run that ended short of its plan is marked (the tip and the log say why).
  if (s.endedShortBy > 0) {
    if (!t[4].empty()) t[4] += ' ';
    t[4] += StrFormat(LoadText(kTextShortMark).c_str(), static_cast<long long>(s.endedShortBy));
  }
  // Planned minus traded: 500 planned and 620 traded gives -120, so a negative figure means ahead
  // of plan. One-key strategies show dashes instead.
  t[5] = s.oneKey ? std::string("---") : StrFormat("%lld", static_cast<long long>(s.plannedVolume - s.tradedVolume));
  t[6] = DirectionText(s.direction, credit);
  t[7] = StrFormat("%lld", static_cast<long long>(s.TotalVolume()));
  t[8] = StrFormat("%lld", static_cast<long long>(s.tradedVolume));
  t[9] = RatioText(s);
  t[10] = PriceText(s.avgTradePrice, priceDecimals);
  t[11] = CurrentSliceText(s);
  t[12] = quoteTime;
  return t;
}

// The model keeps a reference to the list, so the list must outlive it.
StrategyListModel::StrategyListModel(StrategyList& strategies, QObject* parent)
    : QAbstractTableModel(parent), m_list(strategies) {}

// Only stores the text; no view is notified, and it appears when the row is next refilled.
void StrategyListModel::SetQuoteTime(int32_t strategyId, std::string text) { m_quoteTimes[strategyId] = std::move(text); }

// Applies the display filter and returns each kept strategy with the picture it was judged by, so
// that the row's texts agree with the decision to show it.
StrategyListModel::ShownRows StrategyListModel::Shown() {
  ShownRows shown;
  for (const StrategyPtr& s : m_list.All()) {
    std::shared_ptr<const StrategyPicture> p = s->Picture();
    // One-key mode hides ordinary strategies that are running or have finished with everything
    // traded. One that finished short, say 900 of 1000, stays listed.
    if (m_oneKeyMode && !p->oneKey) {
      if (p->state == kStateRunning) continue;
      if (p->state == kStateFinished && FullyTraded(*p)) continue;
    }
    if (!m_oneKeyMode && p->oneKey && p->state == kStateFinished && FullyTraded(*p) && m_oneKeyEnd) {
      // A finished one-key run that traded everything is an ordinary strategy again.
      m_oneKeyEnd(s->m_strategyId);
      // A picture already held doesn't follow the strategy, so it is fetched again to show the
      // result of the command just run.
      p = s->Picture();
    }
    shown.rows.push_back(s);
    shown.pictures.push_back(std::move(p));
  }
  return shown;
}

StrategyRowTexts StrategyListModel::TextsOf(const StrategyPicture& s) const {
  const std::string codeKey = CodeKeyOfStrategyCode(s.code);
  // Once a lookup is set its answer is final, even an empty one; the picture's own name serves
  // only when there is no lookup.
  std::string name = m_names ? m_names(codeKey) : s.securityName;
  auto q = m_quoteTimes.find(s.strategyId);
  return MakeStrategyRowTexts(s, m_credit, name, q == m_quoteTimes.end() ? std::string() : q->second,
                              m_priceDecimals ? m_priceDecimals(codeKey) : PriceDecimalsOfTick(0));
}

// Needs m_pictures[r] to be current and both text vectors to be sized already, since it writes by
// index.
void StrategyListModel::FillTexts(size_t r) {
  m_texts[r] = TextsOf(*m_pictures[r]);
  m_extraTexts[r] = ExtraTextsOf(*m_pictures[r]);
}

void StrategyListModel::Rebuild() {
  beginResetModel();
  ShownRows shown = Shown();
  m_rows = std::move(shown.rows);
  m_pictures = std::move(shown.pictures);
  // Both vectors are sized to the new rows before the loop, because FillTexts assigns into
  // existing elements.
  m_texts.assign(m_rows.size(), {});
  m_extraTexts.assign(m_rows.size(), {});
  for (size_t r = 0; r < m_rows.size(); ++r) FillTexts(r);
  // Ticks survive a rebuild by strategy number, also while the one-key filter hides a strategy (the
  // commands take the shown rows only); a strategy gone from the list loses its tick.
  std::set<int32_t> present;
  for (const StrategyPtr& s : m_list.All()) present.insert(s->m_strategyId);
  // erase returns the next valid iterator; advancing an erased one would be undefined behaviour.
  for (auto it = m_checked.begin(); it != m_checked.end();) it = present.count(*it) ? std::next(it) : m_checked.erase(it);
  endResetModel();
}

void StrategyListModel::Refresh() {
  ShownRows shown = Shown();
  // The comparison is element by element, so a changed order or a replaced strategy also leads to
  // a rebuild. Without one, the view keeps its selection, which a model reset would clear.
  if (shown.rows != m_rows) {
    Rebuild();
    return;
  }
  m_pictures = std::move(shown.pictures);
  for (size_t r = 0; r < m_rows.size(); ++r) FillTexts(r);
  // The last index would be -1 for an empty list, so nothing is emitted then.
  if (!m_rows.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, columnCount() - 1));
}

// Refills one row without running the filter again, so a strategy that the filter would now hide
// stays until the next Refresh or Rebuild. A strategy that isn't shown is ignored.
void StrategyListModel::RefreshStrategy(int32_t strategyId) {
  int row = RowOf(strategyId);
  if (row < 0) return;
  const size_t r = static_cast<size_t>(row);
  m_pictures[r] = m_rows[r]->Picture();
  FillTexts(r);
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void StrategyListModel::CheckAll() {
  // Works on the shown rows only; ticks of strategies hidden by the filter stay as they are.
  for (const auto& s : m_rows) m_checked.insert(s->m_strategyId);
  if (!m_rows.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, 0), {Qt::CheckStateRole});
}

void StrategyListModel::InvertAll() {
  for (const auto& s : m_rows) {
    // erase returns how many entries it removed, so 0 means the strategy was unticked and gets its
    // tick now.
    if (!m_checked.erase(s->m_strategyId)) m_checked.insert(s->m_strategyId);
  }
  if (!m_rows.empty()) emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, 0), {Qt::CheckStateRole});
}

// Does nothing for a strategy without a row, so a hidden one can't be ticked or unticked from
// here.
void StrategyListModel::SetChecked(int32_t strategyId, bool checked) {
  int row = RowOf(strategyId);
  if (row < 0) return;
  if (checked) {
    m_checked.insert(strategyId);
  } else {
    m_checked.erase(strategyId);
  }
  emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

// Walks the rows rather than the tick set, which gives row order and leaves out ticked strategies
// that are hidden.
std::vector<std::pair<int32_t, std::string>> StrategyListModel::CheckedRows() const {
  std::vector<std::pair<int32_t, std::string>> out;
  for (const auto& s : m_rows) {
    if (m_checked.count(s->m_strategyId)) out.emplace_back(s->m_strategyId, s->m_code);
  }
  return out;
}

StrategyPtr StrategyListModel::StrategyAt(int row) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return nullptr;
  return m_rows[static_cast<size_t>(row)];
}

int StrategyListModel::RowOf(int32_t strategyId) const {
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i]->m_strategyId == strategyId) return static_cast<int>(i);
  }
  return -1;
}

int StrategyListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell, and cells of a table have no children, hence 0.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int StrategyListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kStrategyColumns + ExtraColumnCount();
}

// Needs a full reset because the column count changes. The headings and source are stored first,
// since ExtraTextsOf reads both, and the texts are then made from the pictures already held.
void StrategyListModel::SetExtraColumns(std::vector<std::string> headings, ExtraTexts texts) {
  beginResetModel();
  m_extraHeadings = std::move(headings);
  m_extraSource = std::move(texts);
  m_extraTexts.clear();
  for (const auto& p : m_pictures) m_extraTexts.push_back(ExtraTextsOf(*p));
  endResetModel();
}

std::vector<std::string> StrategyListModel::ExtraTextsOf(const StrategyPicture& s) const {
  std::vector<std::string> texts;
  if (!m_extraHeadings.empty() && m_extraSource) texts = m_extraSource(s);
  // Pads a short answer with empty texts and cuts a long one, so data can index one text per
  // heading whatever the source returns.
  texts.resize(m_extraHeadings.size());
  return texts;
}

QVariant StrategyListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
  const size_t r = static_cast<size_t>(index.row());
  if (role == Qt::DisplayRole) {
    // Extra columns start after the fixed ones: with 13 fixed columns, column 14 reads extra text
    // 1.
    if (index.column() >= kStrategyColumns) return Q(m_extraTexts[r][static_cast<size_t>(index.column() - kStrategyColumns)]);
    return Q(m_texts[r][static_cast<size_t>(index.column())]);
  }
  if (role == Qt::CheckStateRole && index.column() == 0) {
    return m_checked.count(m_rows[r]->m_strategyId) ? Qt::Checked : Qt::Unchecked;
  }
  // The same condition that adds the short mark to this column's text, so the mark and the colour
  // appear together.
  if (role == Qt::ForegroundRole && index.column() == 4 && m_pictures[r]->endedShortBy > 0) {
    return QBrush(QColor(200, 90, 0));
  }
  if (role == Qt::ForegroundRole && index.column() == 6) return SideBrush(IsBuyDirection(m_pictures[r]->direction));
  if (role == Qt::TextAlignmentRole) {
    int c = index.column();
    // Figures right-aligned (their digits line up), the slice in the middle, texts on the left.
    const bool figure = c >= kStrategyColumns || c == 5 || (c >= 7 && c <= 10);
    if (figure) return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignRight);
    return QVariant::fromValue(Qt::AlignVCenter | (c == 11 ? Qt::AlignHCenter : Qt::AlignLeft));
  }
  return {};
}

bool StrategyListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  // The value may arrive as a Qt::CheckState or as a plain integer, and both forms are accepted.
  // SetChecked sends the change signal itself.
  SetChecked(m_rows[static_cast<size_t>(index.row())]->m_strategyId,
             value.value<Qt::CheckState>() == Qt::Checked || value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags StrategyListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only the first column offers a check box, matching the one column that setData accepts.
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant StrategyListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Extra headings are handled first, because the next test passes every section beyond the fixed
  // columns to the base class.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= kStrategyColumns &&
      section < columnCount()) {
    return Q(m_extraHeadings[static_cast<size_t>(section - kStrategyColumns)]);
  }
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kStrategyColumns) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return T(kHeaderIds[section]);
}

}  // namespace twap
