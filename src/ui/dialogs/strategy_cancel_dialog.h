// StrategyCancelDialog, the strategy order cancel view: the orders the strategies placed in this run,
// filtered by strategy number, code prefix and the show-cancelled flag, cancelled one by one (double
// click) or all listed ones at once; results on the result line.
//
// GUI thread only. A modeless window owned by the main window; Escape is swallowed, the dialog closes
// with its button or its close box. The rows are chosen only by Fill (opening, Refresh, a changed
// filter, Enter); cancels do not refill it. The main window posts every order report to Handle()
// (UM_CANCEL_VIEW_ORDER with the stored record): a listed order's row takes the reported state in
// place (a cancel shows at once), orders not listed are left for the next Fill. Messages still on
// their way when the dialog is destroyed are dropped with its endpoint.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "app/order_lists.h"
#include "platform/messages.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace twap {

class Store;

class OrderRowsModel;

class StrategyCancelDialog final : public QDialog, public MessageTarget {
  Q_OBJECT
 public:
  // `store` must outlive the dialog.
  explicit StrategyCancelDialog(Store& store, QWidget* parent = nullptr);
  ~StrategyCancelDialog() override;

  // Where the main window posts UM_CANCEL_VIEW_ORDER.
  WindowHandle Handle() const;
  void HandleMessage(Message& msg) override;
  // A report of `record`: the listed row of the same order shows it.
  void OnOrderView(const OrderRecord& record);

  // Rebuilds the rows from the store (not while the left mouse button is held down).
  void Fill();
  // Reads the filters from the controls; returns whether any changed.
  bool ReadFilters();
  void CancelRowAt(int row);
  void CancelAll();

  const StrategyCancelFilter& Filter() const { return m_filter; }
  const std::vector<OrderRecord>& Rows() const;
  QTableView* List() const { return m_list; }
  QLabel* ResultLine() const { return m_result; }
  QCheckBox* ShowCancelled() const { return m_showCancelled; }
  QLineEdit* StrategyFilterEdit() const { return m_strategyEdit; }
  QLineEdit* CodeFilterEdit() const { return m_codeEdit; }
  QPushButton* BatchButton() const { return m_batch; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // The constructor's parts, called in this order so the widgets are made in tab order.
  void BuildList();
  void CreateFilterEdits();
  QHBoxLayout* BuildButtonRow();  // the result line and the refresh, batch and close buttons
  QGridLayout* LayOutFilters();
  void ConnectFilters();

  Store& m_store;
  StrategyCancelFilter m_filter;
  OrderRowsModel* m_model = nullptr;
  QTableView* m_list = nullptr;
  QLabel* m_result = nullptr;
  QCheckBox* m_showCancelled = nullptr;
  QLineEdit* m_strategyEdit = nullptr;
  QLineEdit* m_codeEdit = nullptr;
  QPushButton* m_batch = nullptr;
  std::unique_ptr<MessageEndpoint> m_endpoint;
};

}  // namespace twap
