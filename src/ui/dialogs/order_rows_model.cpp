/*
 * Presents a list of order records as a read-only table whose columns are defined by the caller.
 * The headings fix the column count, the cell callback turns a record and a column number into
 * text, and a list of column numbers picks the left-aligned ones. SetRows swaps the whole list,
 * UpdateRow replaces one record in place, and MakeOrderRowsView builds a matching view.
 */
#include "ui/dialogs/order_rows_model.h"

#include <algorithm>

#include <QHeaderView>

#include "ui/ui_text.h"

namespace twap {

OrderRowsModel::OrderRowsModel(std::vector<int> headings, CellText cell, std::vector<int> leftAligned,
                               QObject* parent)
    : QAbstractTableModel(parent), m_headings(std::move(headings)), m_cell(std::move(cell)),
      m_left(std::move(leftAligned)) {}

void OrderRowsModel::SetRows(std::vector<OrderRecord> rows) {
  // The rows must change between the begin and end calls, so that views drop their old indexes and
  // selection instead of using them on the new list.
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

// Announces a change to a single row, so the selection and scroll position survive. A row outside
// the list returns false and changes nothing.
bool OrderRowsModel::UpdateRow(int row, const OrderRecord& record) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  m_rows[row] = record;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  return true;
}

int OrderRowsModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int OrderRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
}

QVariant OrderRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
  // Text is produced on request and not stored, so the callback runs for each repaint and should
  // stay cheap.
  if (role == Qt::DisplayRole) return Q(m_cell(m_rows[index.row()], index.column()));
  if (role == Qt::TextAlignmentRole) {
    // Columns found in m_left are left-aligned and the others centred; with {1}, column 1 is
    // left-aligned and column 0 centred.
    bool left = std::find(m_left.begin(), m_left.end(), index.column()) != m_left.end();
    return QVariant::fromValue(Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignHCenter));
  }
  return {};
}

QVariant OrderRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= static_cast<int>(m_headings.size())) return {};
  return T(m_headings[section]);
}

QTableView* MakeOrderRowsView(OrderRowsModel* model, const QString& id, QWidget* parent) {
  auto* list = new QTableView(parent);
  list->setObjectName(id);
  // The view does not take ownership of the model, so the model's lifetime is up to the caller.
  list->setModel(model);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setShowGrid(true);
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(20);
  list->horizontalHeader()->setMinimumSectionSize(20);
  list->horizontalHeader()->setStretchLastSection(true);
  return list;
}

}  // namespace twap
