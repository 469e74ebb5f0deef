// Disclaimer countdown, lock screen, auto-closing notice and strategy details.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStyleOptionButton>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "ui/dialogs/disclaimer_dialog.h"
#include "ui/dialogs/dialog_control_ids.h"
#include "ui/dialogs/lock_dialog.h"
#include "ui/main/about_dialog.h"
#include "ui/main/auto_close_box.h"
#include "ui/main/strategy_details_dialog.h"
#include "ui/qt_message_box_service.h"
#include "ui/ui_text.h"
#include "ui/widgets/focus_frame_style.h"
#include "ui/widgets/secure_edit.h"
#include "ui_test_registry.h"

namespace twap::testing {

// Drives the small dialogs directly, calling Tick, OnOK or accept where a user or a timer would
// act, and then reads back their texts, titles, button states and results. Countdown tests
// therefore need no real seconds. The slots run in the order they are declared and share the
// thread's language and the product name, so a test that changes either puts it back; the
// auto-close test relies on the default name in its title. Strategy details are checked mostly as
// plain texts built from a struct, without opening the dialog.
class SmallDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the other slots, so a message box raised by a dialog goes to the
  // scripted service instead of waiting for a click.
  void initTestCase() { InstallMessageBoxService(std::make_shared<ScriptedMessageBoxService>()); }

  void disclaimerCountsDownBeforeAccepting() {
    QTemporaryDir dir;
    QFile f(dir.filePath("license.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("第一行\r\n\r\nsecond line\n\n");
    // Closing flushes the text to disk before the dialog opens the same file.
    f.close();
    DisclaimerDialog dlg(dir.filePath("license.txt").toStdString(), 3);
    // Blank lines are dropped and both kinds of line ending come back as a single newline, so five
    // line breaks in the file become two.
    QCOMPARE(dlg.Text(), QString("第一行\r\nsecond line\r\n").replace("\r\n", "\n"));
    QCOMPARE(dlg.OkButton()->text(), QString("我已阅读并且同意签署(3)"));
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Return);  // Enter cannot accept during the countdown
    // Rejected is also the result a dialog starts with, so the visibility check below is what
    // shows that Enter did not close it.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(dlg.isVisible());
    dlg.Tick();
    QCOMPARE(dlg.OkButton()->text(), QString("我已阅读并且同意签署(2)"));
    dlg.Tick();
    QCOMPARE(dlg.OkButton()->text(), QString("我已阅读并且同意签署(1)"));
    // At 1 the button is still locked. It takes three ticks for a count of 3, and the last one
    // removes the number and enables the button together.
    QVERIFY(!dlg.OkButton()->isEnabled());
    dlg.Tick();
    QCOMPARE(dlg.OkButton()->text(), QString("我已阅读并且同意签署"));
    QVERIFY(dlg.OkButton()->isEnabled());
    dlg.OkButton()->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
  }

  // A missing licence file leaves the text empty instead of failing, and declining does not have
  // to wait for the countdown.
  void disclaimerWithoutFileCanBeDeclined() {
    DisclaimerDialog dlg("/nonexistent/license.txt", 3);
    QVERIFY(dlg.Text().isEmpty());
    dlg.show();
    dlg.reject();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
  }

  // The password check is passed in as a callback, so the test decides what is right. The account
  // is not typed here: the dialog is expected to hold Acc01 already, which the final accept
  // depends on.
  void lockScreenNeedsAccountAndPassword() {
    LockDialog dlg("Acc01", [](std::string_view p) { return p == "secret"; });
    dlg.show();
    QCOMPARE(dlg.Status(), QString("程序正在运行，请输入登录密码解锁！"));
    dlg.PasswordEdit()->setText("wrong");
    dlg.OnOK();
    QCOMPARE(dlg.Status(), QString("密码错误，请重新输入！"));
    // The wrong password is cleared and the refusal reads in the error colour.
    QVERIFY(dlg.PasswordEdit()->text().isEmpty());
    QVERIFY(dlg.findChild<QLabel*>(kLockStatus)->styleSheet().contains(kErrorColor));
    // Neither Escape nor closing the window may dismiss the lock. Only the right password, entered
    // next, ends the dialog.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    dlg.close();
    QVERIFY(dlg.isVisible());
    dlg.PasswordEdit()->setText("secret");
    dlg.OnOK();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
  }

  // A box shows the icon of its kind: the one asked for, a question when it asks, a warning for
  // what the program says unasked.
  void boxesShowTheIconOfTheirKind() {
    const struct {
      MsgButtons buttons;
      MsgIcon asked;
      MsgIcon shown;
    } cases[] = {
        {MsgButtons::kOk, MsgIcon::kNone, MsgIcon::kWarning},
        {MsgButtons::kYesNo, MsgIcon::kNone, MsgIcon::kQuestion},
        {MsgButtons::kOkCancel, MsgIcon::kNone, MsgIcon::kQuestion},
        {MsgButtons::kOk, MsgIcon::kInformation, MsgIcon::kInformation},
        {MsgButtons::kYesNo, MsgIcon::kWarning, MsgIcon::kWarning},
    };
    // An icon asked for wins over the button rule, as the last row shows: yes and no buttons with
    // a warning stay a warning. Only kNone falls back to a question or a warning.
    for (const auto& c : cases) {
      MessageBoxRequest r;
      r.buttons = c.buttons;
      r.icon = c.asked;
      QCOMPARE(IconOfBox(r), c.shown);
    }
  }

  void lockScreenComparesTheAccountExactly() {
    // This callback accepts any password, so the refusal can only come from the account, which
    // differs from Acc01 in the case of one letter.
    LockDialog dlg("Acc01", [](std::string_view) { return true; });
    dlg.AccountEdit()->setReadOnly(false);  // the account text as it would be read back
    dlg.AccountEdit()->setText("acc01");
    dlg.OnOK();
    QCOMPARE(dlg.Status(), QString("账号错误，请重新输入！"));
  }

  // Titles, the about box, the lock and the notices all carry the one product name: the setting
  // when set, else the name of the window's language.
  void oneProductNameEverywhere() {
    QCOMPARE(QString::fromStdString(ProductName()), QString("岚川证券-TWAP"));
    // With no name set, the default follows the thread's language, and ProductTitle adds a space,
    // a V and the version.
    SetThreadLanguage(kLangEnglish);
    QCOMPARE(QString::fromStdString(ProductTitle("4.0.2")), QString("QVZQ-TWAP V4.0.2"));
    SetThreadLanguage(kLangChinese);
    SetProductName("Acme交易");
    {
      AboutDialog about("4.0.2");
      QCOMPARE(about.windowTitle(), QString("关于 Acme交易"));
      bool named = false;
      // Looks through all labels, so the test does not depend on where the about box puts the
      // name.
      for (auto* label : about.findChildren<QLabel*>()) named |= label->text() == QString("Acme交易，版本 4.0.2");
      QVERIFY(named);
      LockDialog lock("Acc01", [](std::string_view) { return false; });
      QCOMPARE(lock.windowTitle(), QString("Acme交易"));
      QPointer<AutoCloseBox> box = AutoCloseBox::Open("策略提示", 10);
      QCOMPARE(box->windowTitle(), QString("Acme交易 (10秒后自动关闭)"));
      box->accept();
      SetThreadLanguage(kLangEnglish);
      // A name that was set does not change with the language: the English title still starts with
      // it, unlike the default above.
      QCOMPARE(QString::fromStdString(ProductTitle("4.0.2")), QString("Acme交易 V4.0.2"));
      SetThreadLanguage(kLangChinese);
    }
    SetProductName("");
    QCOMPARE(QString::fromStdString(ProductName()), QString("岚川证券-TWAP"));
  }

  // A button with the keyboard focus is drawn with a frame the same button without it lacks; the
  // program's style is not the bare platform style in this.
  void focusedButtonShowsAFrame() {
    FocusFrameStyle style;
    QPushButton button("确定");
    button.resize(90, 28);
    // Draws the button into an image without showing it. The state is overwritten after initFrom,
    // so the real focus plays no part and the two images differ in State_HasFocus alone.
    auto draw = [&](bool focused) {
      QStyleOptionButton option;
      option.initFrom(&button);
      option.text = button.text();
      option.state = QStyle::State_Enabled | QStyle::State_Raised;
      if (focused) option.state |= QStyle::State_HasFocus;
      QImage image(button.size(), QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      style.drawControl(QStyle::CE_PushButton, &option, &painter, &button);
      return image;
    };
    const QImage plain = draw(false), focused = draw(true);
    QVERIFY(plain != focused);
    // The frame is the highlight colour at the button's edge.
    QCOMPARE(focused.pixelColor(1, 14), button.palette().color(QPalette::Highlight));
    QVERIFY(plain.pixelColor(1, 14) != button.palette().color(QPalette::Highlight));
  }

  void autoCloseBoxClosesAfterItsSeconds() {
    QPointer<AutoCloseBox> box = AutoCloseBox::Open("策略提示", 10);
    QCOMPARE(box->windowTitle(), QString("岚川证券-TWAP (10秒后自动关闭)"));
    for (int i = 0; i < 9; ++i) box->Tick();
    // Nine of ten ticks have passed. Pending events are run first, so a close already queued would
    // show up in the check below.
    QCoreApplication::processEvents();
    QVERIFY(box && box->isVisible());
    box->Tick();
    // The box deletes itself after closing, which clears the QPointer. That takes the event loop,
    // so the check waits instead of testing at once.
    QTRY_VERIFY(box.isNull());
    QPointer<AutoCloseBox> early = AutoCloseBox::Open("x", 10);
    early->accept();
    QTRY_VERIFY(early.isNull());
  }

  void detailsDescribeSlices_data() {
    QTest::addColumn<char>("direction");
    QTest::addColumn<bool>("oneKey");
    QTest::addColumn<QString>("firstLine");
    // The figures follow from the slice set up below: 30000 / 1000 = 30 orders, and 12000 / 30000
    // = 40.00% done. The padding is part of the expected text.
    const char* sell = "时间片1: 09:30:00-09:59:00 每笔   1000股      30笔 卖    30000股 完成40.00%";
    QTest::newRow("credit sell") << 'j' << false << QString(sell);
    QTest::newRow("buy") << '0' << false << QString(sell).replace("卖", "买");
    // A one-key run uses keyOrderVolume instead of orderVolume, giving 30000 / 500 = 60 orders,
    // and shows the interval and price type in place of the percentage.
    QTest::newRow("one key, interval 0 is 5")
        << '1' << true << QString("时间片1: 09:30:00-09:59:00 每笔    500股      60笔 卖    30000股 报单间隔(秒)5 价格类型最新价");
  }
  void detailsDescribeSlices() {
    QFETCH(char, direction);
    QFETCH(bool, oneKey);
    QFETCH(QString, firstLine);
    StrategyDetails details;
    details.code = "SH600000";
    details.name = "浦发银行";
    details.state = kStateAutoPaused;
    details.curSlice = 0;
    details.oneKey = oneKey;
    details.direction = direction;
    TimeSlice t;
    t.start = TodayAt(9, 30, 0);
    t.end = TodayAt(9, 59, 0);
    t.totalVolume = 30000;
    t.orderVolume = 1000;
    t.tradedVolume = 12000;
    t.priceTypeName = "最新价";
    t.keyOrderVolume = 500;
    details.slices = {t};
    StrategyDetailsTexts texts = BuildDetailsTexts(details);
    QCOMPARE(QString::fromStdString(texts.strategyLine), QString("策  略  名:   SH600000   浦发银行"));
    QCOMPARE(QString::fromStdString(texts.stateLine), QString("状      态:   自动暂停"));
    // The index counts from 0 and the text from 1.
    QCOMPARE(QString::fromStdString(texts.sliceLine), QString("当前时间片:   1"));
    QCOMPARE(QString::fromStdString(texts.slices), firstLine + "\r\n\r\n");
  }

  void detailsHeightFollowsSliceCount() {
    // Twelve slices give 15/12 of the base height. The multiplication comes first because 15 / 12
    // in integers would be 1.
    QCOMPARE(StrategyDetailsDialog::HeightFor(12), 15 * StrategyDetailsDialog::kBaseHeight / 12);
    StrategyDetails empty;
    QVERIFY(BuildDetailsTexts(empty).slices.empty());
    StrategyDetails zero;
    zero.slices.push_back(TimeSlice{});  // volume per order 0: no division
    // The space right before the 0 matters: a count such as 30 would not match this text.
    QVERIFY(BuildDetailsTexts(zero).slices.find("      0笔") != std::string::npos);
  }
};

TWAP_UI_TEST(SmallDialogsTest);

}  // namespace twap::testing

#include "small_dialogs_test.moc"
