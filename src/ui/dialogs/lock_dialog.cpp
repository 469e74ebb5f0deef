#include "ui/dialogs/lock_dialog.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/ui_text.h"
#include "ui/widgets/secure_edit.h"

namespace twap {

LockDialog::LockDialog(std::string account, PasswordCheck passwordMatches, QWidget* parent)
    : QDialog(parent), m_account(std::move(account)), m_check(std::move(passwordMatches)) {
  setObjectName("CLockDlg");
  setWindowTitle(Q(ProductName()));
  if (!m_hook.Installed()) ShowMessageBox("StartHook失败！");
  m_accountEdit = new QLineEdit(this);
  m_accountEdit->setObjectName(kLockAccount);
  m_accountEdit->setReadOnly(true);
  m_password = new SecureEdit(this);
  m_password->setObjectName(kLockPassword);
  auto* unlock = new QPushButton(T(kTextUnlock), this);
  unlock->setObjectName(kLockUnlock);
  unlock->setDefault(true);
  m_status = new QLabel(T(kTextLockedEnterPassword), this);
  m_status->setObjectName(kLockStatus);
  m_status->setAlignment(Qt::AlignCenter);
  auto* form = new QFormLayout;
  form->addRow(T(kTextLockAccount), m_accountEdit);
  form->addRow(T(kTextLockPassword), m_password);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(unlock, 0, Qt::AlignCenter);
  lay->addWidget(m_status);
  connect(unlock, &QPushButton::clicked, this, &LockDialog::OnOK);
  m_accountEdit->setText(Q(m_account));
  m_password->setFocus();
  resize(380, 170);
}

// The edit is a child widget, deleted by the base class after this body, so it still exists here.
LockDialog::~LockDialog() { m_password->Wipe(); }

void LockDialog::OnOK() {
  if (U(m_accountEdit->text()) != m_account) {
    m_status->setText(T(kTextWrongAccount));
    m_status->setStyleSheet(QString("color: %1;").arg(kErrorColor));
  } else if (!m_check || !m_check(U(m_password->text()))) {
    // A wrong password is cleared, so the next try starts afresh.
    m_status->setText(T(kTextWrongPassword));
    m_status->setStyleSheet(QString("color: %1;").arg(kErrorColor));
    m_password->Wipe();
    m_password->setFocus();
  } else {
    m_password->Wipe();
    QDialog::accept();
  }
}

QString LockDialog::Status() const { return m_status->text(); }

// Ignoring the event keeps the window visible when the system asks it to close.
void LockDialog::closeEvent(QCloseEvent* e) { e->ignore(); }

}  // namespace twap
