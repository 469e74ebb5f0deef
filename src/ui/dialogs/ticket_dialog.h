// OrderTicketDialog, the manual order ticket: code, price and volume entry with the security lookup, the
// maximum volumes, the steps, the checks and the sending of single orders; the five-level quotation
// panel; the list of the day's manual orders with refresh, cancel by double click and cancel all.
//
// Contract:
// - GUI thread only. The ticket is a modeless window owned by the main window; "关 闭" and the close
//   box hide it (its state stays). It talks to the broker through the trader API and the market
//   data subscription, and reads everything else from the store.
// - Messages reach it through Handle() (the main window forwards UM_QUOTE, UM_TICKET_ORDER,
//   UM_SECURITY_INFO and UM_MAX_VOLUME; its own edits post UM_FOCUS_BACK, UM_PRICE_KEY,
//   UM_VOLUME_KEY and UM_EDIT_CHANGED). A message to a destroyed ticket is dropped.
// - The first UM_TICKET_ORDER without a record starts one worker thread that waits 200 ms on the
//   installed clock, builds the rows from the store and posts them back; the destructor joins it,
//   and rows arriving after the window closed are dropped with the message.
// - Boxes go through ShowMessageBox (tests install a scripted service).
#pragma once

#include <QDialog>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/risk_limits.h"
#include "app/ticket_quote_panel.h"
#include "app/ticket_rules.h"
#include "gateway/api/broker_records.h"
#include "platform/clock.h"
#include "platform/messages.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace twap {

class ColoredLabel;
class Store;
class CodeLineEdit;
class FramedButton;
class PriceLineEdit;
class VolumeLineEdit;
class OrderRowsModel;

class OrderTicketDialog final : public QDialog, public MessageTarget {
  Q_OBJECT
 public:
  // `hk`: Shenzhen-Hong Kong connect mode (five-digit codes, odd-lot selling). The account mode
  // (credit or stock) is the store's.
  // `store` must outlive the dialog. Every order passes `limits` before it is sent, and one of at
  // least their ConfirmManualAbove asks for confirmation.
  OrderTicketDialog(Store& store, bool hk, QWidget* parent = nullptr, RiskLimits limits = {});
  ~OrderTicketDialog() override;

  WindowHandle Handle() const;
  void HandleMessage(Message& msg) override;

  // Commands (the buttons call them; tests may too).
  void OnCodeChanged(const QString& text);
  void OnSecurityInfo();
  void OnMaxVolume();
  void OnPriceChanged();
  void OnVolumeChanged();
  void StepPrice(bool up);
  void StepVolume(bool up);
  void OnOrderButton(TicketButton button);
  void OnQuote(int64_t exchangeDigit, int64_t code);
  void OnTicketOrder(const OrderRecord* order);
  void Reload();
  void CancelRowAt(int row);
  void CancelAll();
  void ApplyDropListSelection();

  // State read by the tests and the pictures.
  bool HkMode() const { return m_hk; }
  bool Credit() const { return m_credit; }
  const std::string& Code() const { return m_code; }
  char Exchange() const { return m_exchange; }
  const SecurityRecord* Security() const { return m_security; }
  const std::vector<OrderRecord>& Rows() const;
  bool ReloadThreadStarted() const { return m_reloadThread.joinable(); }
  QListWidget* DropList() const { return m_dropList; }
  QTableView* OrderList() const { return m_list; }
  CodeLineEdit* CodeEdit() const { return m_codeEdit; }
  PriceLineEdit* PriceEdit() const { return m_priceEdit; }
  VolumeLineEdit* VolumeEdit() const { return m_volumeEdit; }
  QCheckBox* OnlyCancellable() const { return m_onlyCancellable; }
  // A static by its control id (1046, 1135, 1137, 1142...), or null.
  QLabel* Static(int id) const;
  QPushButton* Button(int id) const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The constructor's panels, built in the order of their controls. CreateEntryEdits makes the
  // code, price and volume edits, whose keys go to the ticket at `self`.
  void CreateEntryEdits(const WindowHandle& self);
  QGridLayout* BuildEntry(const WindowHandle& self);
  void BuildOrderButtons(QGridLayout* entry, int r, QLabel* creditBuyCaption, QLabel* creditSellCaption);
  QGroupBox* BuildQuotePanel();
  void BuildOrderList();
  QHBoxLayout* BuildBottomRow();
  void BuildDropList();
  QLabel* MakeStatic(int id, const QString& text = QString());
  void ShowPanel(const QuotePanel& panel, bool showLimits);
  void ApplySecurity(const SecurityRecord* record);
  void SetMarketLabel(char exchange);
  void ShowUnknownSecurity();
  void ClearAfterOrder();
  // The pre-trade limits and the confirmation of a large order: false when the order may not go.
  bool PassesLimits(const TicketOrder& order);
  void PostQuote();
  void StartReloadThread();
  void SetRows(std::vector<OrderRecord> rows);
  std::string SecurityName(const SecurityRecord& s) const;

  Store& m_store;
  const bool m_hk;
  const bool m_credit;
  std::string m_code;
  char m_exchange = '0';
  const SecurityRecord* m_security = nullptr;
  std::vector<const SecurityRecord*> m_choices;  // drop-list lines
  QuoteSnapshot m_prev{};
  RiskLimits m_limits;
  bool m_havePrev = false;
  int m_decimals = 2;
  int m_lot = 100;
  int m_sellable = 0;
  bool m_onlyCancellableValue = false;

  CodeLineEdit* m_codeEdit = nullptr;
  PriceLineEdit* m_priceEdit = nullptr;
  VolumeLineEdit* m_volumeEdit = nullptr;
  QListWidget* m_dropList = nullptr;
  QTableView* m_list = nullptr;
  OrderRowsModel* m_model = nullptr;
  QCheckBox* m_onlyCancellable = nullptr;
  std::vector<std::pair<int, QLabel*>> m_statics;
  std::vector<std::pair<int, QPushButton*>> m_buttons;

  std::thread m_reloadThread;
  std::shared_ptr<ClockEvent> m_reloadStop = std::make_shared<ClockEvent>(true);
  std::unique_ptr<MessageEndpoint> m_endpoint;
};

}  // namespace twap
