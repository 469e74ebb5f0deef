/*
 * Shows strategy orders in a table and cancels them, either the double-clicked row or the whole
 * list. The constructor builds the widgets in parts, lays them out, connects the filters last and
 * then fills the list. ReadFilters copies the controls into m_filter, and Fill loads the rows
 * which that filter selects from the store. Cancels only write the result line; a row changes
 * later, when an order report reaches OnOrderView through the message endpoint.
 */
#include "ui/dialogs/strategy_cancel_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdlib>

#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/string_ids.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/dialogs/order_rows_model.h"
#include "ui/qt_dispatcher.h"
#include "ui/ui_text.h"
#include "ui/widgets/column_fitter.h"
#include "ui/widgets/input_edits.h"

namespace twap {

// The headings, the column numbers StrategyCancelCell switches on and the widths below go by
// position, eleven of each, so a column must be added to all three. The price decimals are read
// once here and captured by the cell function.
void StrategyCancelDialog::BuildList() {
  m_model = new OrderRowsModel(
      {kTextOrderColumnStrategyNo, kTextOrderColumnCode, kTextOrderColumnSide, kTextOrderColumnShortPrice,
       kTextOrderColumnVolume, kTextOrderColumnTraded, kTextOrderColumnTradePrice, kTextOrderColumnCancelled,
       kTextOrderColumnStatus, kTextOrderColumnInsertTime, kTextOrderColumnSysId},
      [decimals = StorePriceDecimals(m_store)](const OrderRecord& o, int c) { return StrategyCancelCell(o, c, decimals); },
      {}, this);
  m_list = MakeOrderRowsView(m_model, kStrategyCancelList, this);
  ColumnFitter::Install(m_list, ScaledWidths({0.78, 1, 0.6, 0.85, 1, 1, 0.85, 1, 1, 1, 1.75}, 72));
  connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { CancelRowAt(i.row()); });
}

void StrategyCancelDialog::CreateFilterEdits() {
  m_showCancelled = new QCheckBox(T(kTextShowCancelled), this);
  m_showCancelled->setObjectName(kStrategyCancelShowCancelled);
  auto digitEdit = [this](const char* id) {
    auto* e = new VolumeLineEdit(this);
    e->setObjectName(id);
    // Six digits keep the strategy number at 999999 or less, well within the int that ReadFilters
    // parses it into.
    e->setMaxLength(6);
    e->setFixedWidth(80);
    return e;
  };
  m_strategyEdit = digitEdit(kStrategyCancelStrategyFilter);
  m_strategyEdit->setText("0");
  m_codeEdit = digitEdit(kStrategyCancelCodeFilter);
  m_codeEdit->setText("0");
}

QHBoxLayout* StrategyCancelDialog::BuildButtonRow() {
  m_result = new QLabel(this);
  m_result->setObjectName(kStrategyCancelResult);
  auto button = [this](const char* id, int text) {
    auto* b = new QPushButton(T(text), this);
    b->setObjectName(id);
    // With auto-default off, Enter reaches keyPressEvent instead of clicking one of these buttons.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* refresh = button(kStrategyCancelRefresh, kTextStrategyCancelRefresh);
  m_batch = button(kStrategyCancelBatch, kTextBatchCancel);
  QPushButton* close = button(kStrategyCancelClose, kTextTicketClose);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_result, 1);
  buttons->addWidget(refresh);
  buttons->addWidget(m_batch);
  buttons->addWidget(close);
  connect(refresh, &QPushButton::clicked, this, &StrategyCancelDialog::Fill);
  connect(m_batch, &QPushButton::clicked, this, &StrategyCancelDialog::CancelAll);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  return buttons;
}

QGridLayout* StrategyCancelDialog::LayOutFilters() {
  auto* filters = new QGridLayout;
  filters->addWidget(new QLabel(T(kTextStrategyFilter), this), 0, 0);
  filters->addWidget(new QLabel(T(kTextFilterZeroAll), this), 1, 0);
  // Each edit spans both grid rows, beside its two stacked captions. The empty column 5 takes the
  // spare width, which keeps the filters at the left.
  filters->addWidget(m_strategyEdit, 0, 1, 2, 1);
  filters->addWidget(new QLabel(T(kTextCodeFilter), this), 0, 2);
  filters->addWidget(new QLabel(T(kTextFilterZeroAll), this), 1, 2);
  filters->addWidget(m_codeEdit, 0, 3, 2, 1);
  filters->addWidget(m_showCancelled, 0, 4, 2, 1);
  filters->setColumnStretch(5, 1);
  return filters;
}

// A changed filter fills the list again; showing the cancelled orders turns the batch cancel off.
void StrategyCancelDialog::ConnectFilters() {
  connect(m_showCancelled, &QCheckBox::clicked, this, [this] {
    if (ReadFilters()) Fill();
    m_batch->setEnabled(!m_filter.showCancelled);
  });
  // editingFinished also comes when the field merely loses focus, so the list is loaded again only
  // if ReadFilters reports a difference.
  connect(m_strategyEdit, &QLineEdit::editingFinished, this, [this] {
    if (ReadFilters()) Fill();
  });
  connect(m_codeEdit, &QLineEdit::editingFinished, this, [this] {
    if (ReadFilters()) Fill();
  });
}

StrategyCancelDialog::StrategyCancelDialog(Store& store, QWidget* parent) : QDialog(parent), m_store(store) {
  setObjectName("CStrCancelOrder");
  setWindowTitle(T(kTextStrategyCancelTitle));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  m_endpoint = std::make_unique<MessageEndpoint>(this, GuiDispatcher());

  BuildList();
  CreateFilterEdits();
  QHBoxLayout* buttons = BuildButtonRow();
  QGridLayout* filters = LayOutFilters();
  auto* root = new QVBoxLayout(this);
  auto* caption = new QLabel(T(kTextDoubleClickToCancel), this);
  root->addWidget(caption);
  root->addWidget(m_list, 1);
  root->addLayout(filters);
  root->addLayout(buttons);

  ConnectFilters();
  resize(860, 420);
  // ReadFilters has not run yet, so this first fill uses m_filter as it was default-constructed.
  Fill();
}

// Closing the endpoint here, before the members are destroyed, means HandleMessage cannot run on a
// half-destroyed dialog.
StrategyCancelDialog::~StrategyCancelDialog() { m_endpoint->Close(); }

WindowHandle StrategyCancelDialog::Handle() const { return m_endpoint->Handle(); }

void StrategyCancelDialog::HandleMessage(Message& msg) {
  if (msg.id != UM_CANCEL_VIEW_ORDER) return;
  if (const OrderRecord* record = msg.Ref<OrderRecord>()) OnOrderView(*record);
}

// Matches by order key, not by row number, since Fill may have moved the order since it was
// placed. UpdateRow replaces the record in place, so the reference to the rows stays valid through
// the loop and the selection is kept.
void StrategyCancelDialog::OnOrderView(const OrderRecord& record) {
  const std::string key = OrderKeyOf(record);
  const auto& rows = m_model->Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (OrderKeyOf(rows[i]) == key) m_model->UpdateRow(static_cast<int>(i), record);
  }
}

const std::vector<OrderRecord>& StrategyCancelDialog::Rows() const { return m_model->Rows(); }

bool StrategyCancelDialog::ReadFilters() {
  StrategyCancelFilter f;
  // An empty field parses to 0, the same as the preset "0".
  f.strategyId = std::atoi(U(m_strategyEdit->text()).c_str());
  f.code = U(m_codeEdit->text());
  f.showCancelled = m_showCancelled->isChecked();
  bool changed = f.strategyId != m_filter.strategyId || f.code != m_filter.code || f.showCancelled != m_filter.showCancelled;
  m_filter = f;
  return changed;
}

void StrategyCancelDialog::Fill() {
  // The list is not rebuilt under a click.
  if (QApplication::mouseButtons() & Qt::LeftButton) return;
  m_model->SetRows(LoadStrategyCancelOrders(m_store, m_filter));
}

void StrategyCancelDialog::CancelRowAt(int row) {
  const auto& rows = m_model->Rows();
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  m_result->setText(T(CancelOutcomeText(CancelRow(m_store, rows[row]))));
}

// Works on the rows the last Fill listed, so orders placed since then are not included.
void StrategyCancelDialog::CancelAll() { m_result->setText(Q(CancelAllRows(m_store, m_model->Rows(), false).text)); }

void StrategyCancelDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter loads the list even when no filter changed, so it also serves as a refresh from the
    // keyboard.
    m_list->setFocus();
    ReadFilters();
    Fill();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace twap
