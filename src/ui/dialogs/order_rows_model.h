// A table model over copies of order records (the ticket's manual orders, the strategy order
// cancel view's orders): the cell texts come from a function of the row and column, the headings
// from the string table. The owner replaces the rows with SetRows (a reset). GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <string>
#include <vector>

#include "gateway/api/broker_records.h"

namespace twap {

class OrderRowsModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  using CellText = std::function<std::string(const OrderRecord&, int column)>;
  // `headings`: string-table numbers of the columns; `leftAligned`: columns aligned left.
  OrderRowsModel(std::vector<int> headings, CellText cell, std::vector<int> leftAligned, QObject* parent = nullptr);

  void SetRows(std::vector<OrderRecord> rows);
  // Replaces the row at `row` with `record` in place (no reset); false when out of range.
  bool UpdateRow(int row, const OrderRecord& record);
  const std::vector<OrderRecord>& Rows() const { return m_rows; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<int> m_headings;
  CellText m_cell;
  std::vector<int> m_left;
  std::vector<OrderRecord> m_rows;
};

// The order list of a dialog on `model`: whole rows, one selected at a time, read-only, grid,
// rows 20 pixels high without row headers, the last column stretched. `id` is its object name.
QTableView* MakeOrderRowsView(OrderRowsModel* model, const QString& id, QWidget* parent);

}  // namespace twap
