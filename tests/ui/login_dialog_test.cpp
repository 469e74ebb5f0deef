// Login dialog: the refusals on the status line, the picture code, the login through the backend,
// and the keyboard hook's digits.
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "platform/message_box.h"
#include "ui/dialogs/digit_key_filter.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/qt_message_box_service.h"
#include "ui/widgets/secure_edit.h"
#include "ui_test_registry.h"

namespace twap::testing {
namespace {

// Answers the login at once: the password "right" logs in, any other is refused.
class FakeBackend final : public LoginBackend {
 public:
  std::string Version() override { return "4.0.2"; }
  bool FrontsConnected() override { return connected; }
  int AccountUsing() override { return accountUsing; }
  void SetAccountUsing(int v) override { accountUsing = v; }
  int TypeUsing() override { return 1; }
  bool HideAccount() override { return false; }
  std::string RememberedAccount() override { return "10000001"; }
  void ModeChanged(int item) override { modeChanges.push_back(item); }
  void SendLogin(int item, const std::string& account, const std::string& password) override {
    ++logins;
    lastItem = item;
    // The answer is in place before this call returns: state 1 with `loggedIn` set for acceptance,
    // 3 for refusal. The tests can thus check the outcome straight after `OnOK`.
    state = password == "right" ? 1 : 3;
    loggedIn = state == 1;
    loggedAccount = account;
    // This text reappears behind the dialog's own prefix in the "wrong password" row.
    error = loggedIn ? "" : "密码错误";
  }
  int LoginState() override { return state; }
  bool LoggedIn() override { return loggedIn; }
  std::string LoggedInAccount() override { return loggedAccount; }
  std::string LastLoginError() override { return error; }
  void ReleaseOtherMode(int item) override { released.push_back(item); }
  bool StartNetworkSetup() override { return false; }

  // Starts disconnected, so a new dialog shows the connecting text until a test sets this and
  // calls `CheckConnected`.
  bool connected = false;
  int accountUsing = 2;
  int logins = 0, lastItem = -1, state = 0;
  bool loggedIn = false;
  std::string loggedAccount, error;
  std::vector<int> modeChanges, released;
};

}  // namespace

// Each test makes its own backend before the dialog that refers to it, so the backend is destroyed
// last. `OnOK` is mostly called directly on a dialog that was never shown; only the key test needs
// a real active window.
class LoginDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls this once before the other slots, so the replacement service is installed before
  // the first dialog exists.
  void initTestCase() { InstallMessageBoxService(std::make_shared<ScriptedMessageBoxService>()); }

  void refusalsShowOnTheStatusLine_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");  // "OK" stands for the picture's code
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("newPicture");
    QTest::newRow("empty password") << "" << "OK" << "密码为空!" << false;
    QTest::newRow("empty code") << "x" << "" << "验证码为空!" << false;
    QTest::newRow("wrong code") << "x" << "WRONG" << "验证码有误!" << true;
    // The right code with an extra character is refused: if the picture shows 4831, the typed text
    // is 48315, so a matching beginning isn't enough.
    QTest::newRow("fifth character") << "x" << "OK5" << "验证码有误!" << true;
    QTest::newRow("wrong password") << "bad" << "OK" << "交易登陆失败:密码错误" << false;
  }
  void refusalsShowOnTheStatusLine() {
    QFETCH(QString, password);
    QFETCH(QString, code);
    QFETCH(QString, status);
    QFETCH(bool, newPicture);
    FakeBackend backend;
    LoginDialog dlg(backend);
    const std::string before = dlg.Code();
    dlg.PasswordEdit()->setText(password);
    QString typed = code;
    // The code is random, so the table can't hold it; the placeholder is swapped for the code read
    // from this dialog.
    typed.replace("OK", QString::fromStdString(before));
    // The fixed wrong code is "0000", with "1111" for the case where the picture happens to show
    // "0000", so the two can't match by chance.
    if (code == "WRONG") typed = QString::fromStdString(before == "0000" ? "1111" : "0000");
    dlg.CodeEdit()->setText(typed);
    // Several draws may give the same four digits by chance; a new picture is drawn either way.
    dlg.OnOK();
    QCOMPARE(dlg.Status(), status);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(dlg.isVisible(), false);
    if (newPicture) QVERIFY(dlg.CodeEdit()->text().isEmpty());
    // Only the wrong password reaches the backend; an empty field or a bad code is refused before
    // anything is sent.
    QCOMPARE(backend.logins, password == "bad" ? 1 : 0);
  }

  void acceptedLoginEndsWithOk() {
    FakeBackend backend;
    LoginDialog dlg(backend);
    dlg.ModeList()->setCurrentIndex(1);
    dlg.PasswordEdit()->setText("right");
    dlg.CodeEdit()->setText(QString::fromStdString(dlg.Code()));
    dlg.OnOK();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(backend.lastItem, 1);
    // After acceptance the other mode is released exactly once, with the item chosen in the list.
    QCOMPARE(backend.released, std::vector<int>{1});
  }

  void secondAttemptAfterLateAnswerSendsNothing() {
    FakeBackend backend;
    backend.loggedIn = true;
    backend.loggedAccount = "10000001";
    LoginDialog dlg(backend);
    // The fake would refuse this password, so acceptance can only come from the login that already
    // exists.
    dlg.PasswordEdit()->setText("whatever");
    dlg.CodeEdit()->setText(QString::fromStdString(dlg.Code()));
    dlg.OnOK();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(backend.logins, 0);
  }

  void connectionStatusByAddressSet() {
    FakeBackend backend;
    LoginDialog dlg(backend);
    QCOMPARE(dlg.Status(), QString("连接服务器..."));
    dlg.CheckConnected();
    // A check while still disconnected leaves the first status as it was.
    QCOMPARE(dlg.Status(), QString("连接服务器..."));
    backend.connected = true;
    // The address set selects the wording: 1 gives the production server text, whereas the fake
    // starts with 2.
    backend.accountUsing = 1;
    dlg.CheckConnected();
    QCOMPARE(dlg.Status(), QString("连接生产服务器,成功!"));
  }

  void pictureUsesItsColours() {
    FakeBackend backend;
    LoginDialog dlg(backend);
    dlg.Picture()->resize(96, 30);
    // Draws the picture for the size just set, before its pixels are read.
    dlg.Picture()->Redraw();
    const QImage& img = dlg.Picture()->Picture();
    QCOMPARE(img.pixel(0, 0), CaptchaPicture::kBackground);  // frame
    QCOMPARE(img.pixel(2, 2), CaptchaPicture::kBackground);  // even pixels are not noise
    QCOMPARE(dlg.Code().size(), size_t(4));
    for (char c : dlg.Code()) QVERIFY(c >= '0' && c <= '9');
  }

  void digitKeysArriveAsDigits_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("keypad 7") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 0 << "7" << "7";
    // Key and text both say "!", so only the scan code can lead to the expected "1".
    QTest::newRow("shift 1 by scan code") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 10 << "!" << "1";
    QTest::newRow("main row 0") << int(Qt::Key_0) << 0 << 19 << "0" << "0";
    // Guards against converting too much: a key that is no digit must arrive with its own text.
    QTest::newRow("letter untouched") << int(Qt::Key_A) << 0 << 38 << "a" << "a";
  }
  void digitKeysArriveAsDigits() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, scanCode);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    FakeBackend backend;
    LoginDialog dlg(backend);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.PasswordEdit()->setFocus();
    // Focus may arrive a little later than the request, so this polls for it.
    QTRY_VERIFY(dlg.PasswordEdit()->hasFocus());
    // Built by hand because `QTest::keyClick` has no parameter for a scan code.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), quint32(scanCode), 0, 0, text);
    // `sendEvent` passes through the installed event filters and returns after delivery, so the
    // text can be compared at once.
    QApplication::sendEvent(dlg.PasswordEdit(), &press);
    QCOMPARE(dlg.PasswordEdit()->text(), expected);
  }
};

TWAP_UI_TEST(LoginDialogTest);

}  // namespace twap::testing

#include "login_dialog_test.moc"
