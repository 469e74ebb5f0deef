// LoginDialog, the login dialog, and CaptchaPicture, its four-digit picture code.
//
// The dialog chooses the system mode (stock or credit), takes the account, the password and the
// picture code, shows the connection progress and logs in through a LoginBackend (the app wires it
// to the store and the sessions; tests give a fake). It ends with Accepted only when the trading
// connection reports logged in. GUI thread only; the login wait blocks the GUI thread for at most
// 100 polls of 50 ms on the installed clock, leaving early as soon as the login state is set.
#pragma once

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <random>
#include <string>

#include "ui/dialogs/digit_key_filter.h"

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace twap {

class SecureEdit;

// What the login needs from the sessions and the settings. Called on the GUI thread.
class LoginBackend {
 public:
  virtual ~LoginBackend() = default;
  virtual std::string Version() = 0;
  // Trading and market data fronts both connected.
  virtual bool FrontsConnected() = 0;
  // address.ini NowUsing/AccountUsing (read afresh) and TypeUsing.
  virtual int AccountUsing() = 0;
  virtual void SetAccountUsing(int value) = 0;
  virtual int TypeUsing() = 0;
  virtual bool HideAccount() = 0;
  // The remembered account (empty when remembering is off).
  virtual std::string RememberedAccount() = 0;
  // Mode list changed: writes TypeUsing and the default address indices.
  virtual void ModeChanged(int item) = 0;
  // One login attempt: re-reads the addresses, restarts a connection whose address changed, sends
  // the value-added login and the trading and market data logins of the mode (item 0 stock,
  // 1 credit) with the account and password. Clears the login state first.
  virtual void SendLogin(int item, const std::string& account, const std::string& password) = 0;
  // Store login state (0 unset, 1 logged in, 3 refused) and logged-in flag.
  virtual int LoginState() = 0;
  virtual bool LoggedIn() = 0;
  // Account the current logged-in state belongs to (D53: a second attempt with it ends at once).
  virtual std::string LoggedInAccount() = 0;
  virtual std::string LastLoginError() = 0;
  // After a successful login: release the trading API of the other mode.
  virtual void ReleaseOtherMode(int item) = 0;
  // Starts the network set-up program (false when it is missing).
  virtual bool StartNetworkSetup() = 0;
};

class CaptchaPicture final : public QWidget {
  Q_OBJECT
 public:
  explicit CaptchaPicture(QWidget* parent = nullptr);
  void SetCode(const std::string& code);
  const std::string& Code() const { return m_code; }
  const QImage& Picture() const { return m_picture; }
  // Draws the picture of the code at the control's size with `rng` for the noise.
  void Redraw();
  void SetFont(const QFont& f) { m_font = f; Redraw(); }

  static constexpr QRgb kBackground = qRgb(210, 210, 150);
  static constexpr QRgb kText = qRgb(0, 127, 160);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  std::string m_code;
  QImage m_picture;
  QFont m_font;
  std::minstd_rand m_rng;
};

class LoginDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit LoginDialog(LoginBackend& backend, QWidget* parent = nullptr);
  ~LoginDialog() override;

  // Draws a new code from the dialog's generator (refresh button, wrong code).
  void NewCode();
  std::string Code() const { return m_picture->Code(); }
  QString Status() const;
  // Timer 1 step (public for tests).
  void CheckConnected();
  void OnOK();

  QComboBox* ModeList() const { return m_mode; }
  QLineEdit* AccountEdit() const { return m_account; }
  SecureEdit* PasswordEdit() const { return m_password; }
  QLineEdit* CodeEdit() const { return m_code; }
  CaptchaPicture* Picture() const { return m_picture; }

 protected:
  void accept() override { OnOK(); }
  void reject() override;

 private:
  // A refusal or failure (`error`) reads in the error colour, progress and success in the text colour.
  void SetStatus(const QString& s, bool error = false);
  // The constructor's parts: the system, account, password and code rows; the login, exit and
  // network buttons (connected); the remembered account and login type with the first focus.
  QFormLayout* BuildCredentialRows();
  QHBoxLayout* BuildButtons();
  void LoadRememberedLogin();

  LoginBackend& m_backend;
  ScopedDigitHook m_hook;
  QComboBox* m_mode = nullptr;
  QLineEdit* m_account = nullptr;
  SecureEdit* m_password = nullptr;
  QLineEdit* m_code = nullptr;
  CaptchaPicture* m_picture = nullptr;
  QPushButton* m_refresh = nullptr;
  QLabel* m_status = nullptr;
  QTimer m_timer;
  bool m_connected = false;
  std::minstd_rand m_rng;
};

}  // namespace twap
