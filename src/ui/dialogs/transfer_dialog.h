// TransferDialog, the fund transfer between bank, counter and the fast trading system: four directions,
// the balance that may be moved, the amount and the two passwords; one transfer request per
// confirmation (direction, amount and account, No by default), after the checks of the amount and
// of the password the direction requires. A balance that is being asked for says so. The outcome arrives later as a tip (the trading session's transfer report).
//
// Contract:
// - GUI thread only; a modeless window owned by the main window. Every close (Cancel, Escape, the
//   close box, the close after a successful stock-mode transfer) posts UM_TRANSFER_DONE to the main
//   window, so its Transfer button never stays disabled.
// - UM_TRANSFER_RESULT with wParam 1 (an inquiry answer arrived) reaches it through Handle().
// - After a successful stock-mode transfer the dialog calls `showTips` (the main window switches
//   its tab control to the tips) and closes.
// - The passwords are wiped from the edits when the dialog closes and never logged.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "platform/messages.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace twap {

class Store;
struct TransferBalance;

class AmountLineEdit;
class SecureEdit;

class TransferDialog final : public QDialog, public MessageTarget {
  Q_OBJECT
 public:
  // `store` must outlive the dialog.
  TransferDialog(Store& store, WindowHandle mainWindow, std::function<void()> showTips, QWidget* parent = nullptr);
  ~TransferDialog() override;

  WindowHandle Handle() const;
  void HandleMessage(Message& msg) override;

  void OnDirectionChanged();
  void OnTransferResult();
  // Button 1 (and Yes to the Escape question).
  void Transfer();

  QComboBox* Direction() const { return m_direction; }
  QLineEdit* Balance() const { return m_balance; }
  AmountLineEdit* Amount() const { return m_amount; }
  SecureEdit* BankPassword() const { return m_bankPassword; }
  SecureEdit* FundPassword() const { return m_fundPassword; }
  QPushButton* TransferButton() const { return m_transfer; }
  double RememberedBalance() const { return m_balanceValue; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void done(int result) override;

 private:
  void ShowBalance(const TransferBalance& b);

  Store& m_store;
  WindowHandle m_main;
  std::function<void()> m_showTips;
  QComboBox* m_direction = nullptr;
  QLineEdit* m_balance = nullptr;
  AmountLineEdit* m_amount = nullptr;
  SecureEdit* m_bankPassword = nullptr;
  SecureEdit* m_fundPassword = nullptr;
  QPushButton* m_transfer = nullptr;
  double m_balanceValue = 0;
  std::unique_ptr<MessageEndpoint> m_endpoint;
};

}  // namespace twap
