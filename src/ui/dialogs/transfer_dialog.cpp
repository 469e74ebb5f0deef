/*
 * Runs one fund transfer from the form to the broker. The first character of the chosen direction
 * selects the balance, which is kept both as shown text and as a number; Transfer() checks the
 * amount against that number, checks the passwords, asks for confirmation and then sends. When a
 * balance must first be inquired, the answer comes back as a message and the figure is read from
 * the store again. Accepting and rejecting both pass through done(), which clears the passwords
 * and notifies the main window.
 */
#include "ui/dialogs/transfer_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/transfer_rules.h"
#include "gateway/store.h"
#include "gateway/window_messages.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/qt_dispatcher.h"
#include "ui/ui_text.h"
#include "ui/widgets/input_edits.h"
#include "ui/widgets/secure_edit.h"

namespace twap {

TransferDialog::TransferDialog(Store& store, WindowHandle mainWindow, std::function<void()> showTips,
                               QWidget* parent)
    : QDialog(parent), m_store(store), m_main(std::move(mainWindow)), m_showTips(std::move(showTips)) {
  setObjectName("CZjzzDlg");
  setWindowTitle(T(kTextTransferTitle));
  m_endpoint = std::make_unique<MessageEndpoint>(this, GuiDispatcher());

  m_direction = new QComboBox(this);
  m_direction->setObjectName(kTransferDirection);
  for (int id : kTransferItems) m_direction->addItem(T(id));
  m_balance = new QLineEdit(this);
  m_balance->setObjectName(kTransferBalance);
  m_balance->setReadOnly(true);
  m_amount = new AmountLineEdit(this, 3, 12);
  m_amount->setObjectName(kTransferAmount);
  m_amount->setMaxLength(12);
  m_bankPassword = new SecureEdit(this);
  m_bankPassword->setObjectName(kTransferBankPassword);
  m_fundPassword = new SecureEdit(this);
  m_fundPassword->setObjectName(kTransferFundPassword);
  m_transfer = new QPushButton(T(kTextTransferButton), this);
  m_transfer->setObjectName(kTransferButton);
  // A push button in a QDialog is auto-default unless told otherwise and would react to Enter from
  // other fields; keyPressEvent decides here what Enter does.
  m_transfer->setAutoDefault(false);

  auto withNote = [this](QWidget* edit, int note) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    auto* label = new QLabel(T(note), this);
    label->setStyleSheet("color: rgb(255,0,0);");
    row->addWidget(label);
    return row;
  };
  auto* form = new QFormLayout;
  form->addRow(T(kTextTransferDirection), m_direction);
  form->addRow(T(kTextTransferBalance), m_balance);
  form->addRow(T(kTextTransferAmount), m_amount);
  form->addRow(T(kTextBankPassword), withNote(m_bankPassword, kTextTransferBankNote));
  form->addRow(T(kTextFundPassword), withNote(m_fundPassword, kTextTransferSecuritiesNote));
  auto* root = new QVBoxLayout(this);
  root->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_transfer);
  buttons->addStretch();
  root->addLayout(buttons);

  // The direction is preselected before the signal is connected, so opening the dialog doesn't run
  // OnDirectionChanged and can't send an inquiry. The balance is therefore loaded by hand, under
  // the key '2'.
  m_direction->setCurrentIndex(1);
  ShowBalance(BalanceOf(m_store, '2'));
  connect(m_direction, &QComboBox::currentIndexChanged, this, [this] { OnDirectionChanged(); });
  connect(m_transfer, &QPushButton::clicked, this, &TransferDialog::Transfer);
  resize(420, 220);
}

// Closes the endpoint while the dialog is still whole, before its members and child widgets are
// destroyed.
TransferDialog::~TransferDialog() { m_endpoint->Close(); }

WindowHandle TransferDialog::Handle() const { return m_endpoint->Handle(); }

void TransferDialog::HandleMessage(Message& msg) {
  if (msg.id == UM_TRANSFER_RESULT && msg.wParam == 1) OnTransferResult();
}

void TransferDialog::ShowBalance(const TransferBalance& b) {
  m_balance->setText(Q(b.text));
  // The number is kept beside the text because the text may be a notice that the balance is being
  // asked for, which couldn't be compared with an amount.
  m_balanceValue = b.value;
}

void TransferDialog::OnDirectionChanged() {
  const std::string text = U(m_direction->currentText());
  if (text.empty()) return;
  // The leading character of the item text is the key for the balance, so the item texts of every
  // language must keep their leading digit.
  TransferBalance b = BalanceOf(m_store, text[0]);
  if (b.inquire) SendBalanceInquiry(m_store, text[0]);
  ShowBalance(b);
}

void TransferDialog::OnTransferResult() {
  const std::string text = U(m_direction->currentText());
  // Directions other than '1' and '3' keep their figure when an answer arrives, also if the user
  // switched to them while it was under way. The inquire flag is not followed here, so an answer
  // can't set off another inquiry.
  if (text.empty() || (text[0] != '1' && text[0] != '3')) return;
  ShowBalance(BalanceOf(m_store, text[0]));
}

void TransferDialog::Transfer() {
  const std::string direction = U(m_direction->currentText());
  // What can be refused without asking is refused first; the question comes last.
  int refusal = CheckTransfer(U(m_amount->text()), direction, m_balanceValue);
  // The passwords are looked at once the amount has passed. A refusal is the string id of the
  // message to show, and 0 means that nothing was refused.
  if (refusal == 0) refusal = MissingTransferPassword(direction, U(m_fundPassword->text()), U(m_bankPassword->text()));
  if (refusal != 0) {
    ShowMessageBox(LoadText(refusal), "", MsgButtons::kOk, MsgIcon::kWarning);
    return;
  }
  const double amount = std::strtod(U(m_amount->text()).c_str(), nullptr);
  // No is the default button, and any answer but Yes leaves before the button is disabled or a
  // request is sent.
  if (ShowMessageBox(TransferConfirmation(m_store, direction, amount), "", MsgButtons::kYesNo, MsgIcon::kQuestion,
                     IDNO) != IDYES) {
    return;
  }
  // Disabled while the request is sent, so a second click can't start another; the outcome then
  // decides whether it is enabled again.
  m_transfer->setEnabled(false);
  TransferOutcome out = SendTransfer(m_store, U(m_direction->currentText()), U(m_amount->text()), U(m_fundPassword->text()),
                                     U(m_bankPassword->text()), m_balanceValue);
  if (out.messageId) {
    ShowMessageBox(LoadText(out.messageId), "", MsgButtons::kOk, out.succeeded ? MsgIcon::kInformation : MsgIcon::kWarning);
  }
  m_transfer->setEnabled(out.enableButton);
  if (out.close) {
    if (m_showTips) m_showTips();
    accept();
  }
}

void TransferDialog::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape: {
      // Escape asks first if the amount is at least 0.01. An empty field or "0" parses to 0 and
      // closes at once. Yes runs the normal transfer with its own checks and leaves the dialog
      // open unless the outcome closes it; No closes it without sending.
      const double amount = std::strtod(U(m_amount->text()).c_str(), nullptr);
      if (amount >= 0.01) {
        int answer = ShowMessageBox(LoadText(kTextTransferAgain), "", MsgButtons::kYesNo, MsgIcon::kQuestion, IDNO);
        if (answer == IDYES) {
          Transfer();
          return;
        }
      }
      reject();
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter walks through the fields like Tab and starts a transfer only when the button itself
      // has the focus, so finishing the amount with Enter moves on instead of sending.
      if (focusWidget() != m_transfer) focusNextChild();
      else Transfer();
      return;
    case Qt::Key_Down:
      focusNextChild();
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

// The base call comes last because it hides the dialog and emits the closing signals; their
// handlers then find the passwords gone and the message already posted.
void TransferDialog::done(int result) {
  m_bankPassword->Wipe();
  m_fundPassword->Wipe();
  m_main.Post(UM_TRANSFER_DONE);
  QDialog::done(result);
}

}  // namespace twap
