// LockDialog, the lock screen: a modal dialog that closes only when the account and the login
// password are typed again (exact comparisons, the password in constant time through the checker).
// Esc and the close box leave it open. Digits go through the keyboard hook. GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

#include "ui/dialogs/digit_key_filter.h"

class QLabel;
class QLineEdit;

namespace twap {

class SecureEdit;

class LockDialog final : public QDialog {
  Q_OBJECT
 public:
  using PasswordCheck = std::function<bool(std::string_view typed)>;
  LockDialog(std::string account, PasswordCheck passwordMatches, QWidget* parent = nullptr);
  ~LockDialog() override;

  void OnOK();
  QString Status() const;
  QLineEdit* AccountEdit() const { return m_accountEdit; }
  SecureEdit* PasswordEdit() const { return m_password; }

 protected:
  void accept() override { OnOK(); }
  void reject() override {}
  void closeEvent(QCloseEvent* e) override;

 private:
  std::string m_account;
  PasswordCheck m_check;
  ScopedDigitHook m_hook;
  QLineEdit* m_accountEdit = nullptr;
  SecureEdit* m_password = nullptr;
  QLabel* m_status = nullptr;
};

}  // namespace twap
