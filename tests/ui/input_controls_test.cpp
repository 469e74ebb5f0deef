// Key rules of the shared input edits, their posted notifications, the password edit's hidden
// text, the owner-drawn button and the coloured label.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "gateway/window_messages.h"
#include "platform/messages.h"
#include "ui/widgets/colored_label.h"
#include "ui/widgets/framed_button.h"
#include "ui/widgets/input_edits.h"
#include "ui/widgets/secure_edit.h"
#include "ui_test_registry.h"

namespace twap::testing {
namespace {

// A dialog with the edit under test, a second edit after it and a default button, so that Enter,
// Tab and Escape have somewhere to go.
template <class Edit>
struct EditHost {
  // The dialog is the parent of the edits and the button, so its destructor deletes them and the
  // raw pointers below need no delete.
  QDialog dlg;
  Edit* edit;
  QLineEdit* next;
  QPushButton* ok;
  EditHost() {
    auto* lay = new QVBoxLayout(&dlg);
    edit = new Edit(&dlg);
    next = new QLineEdit(&dlg);
    ok = new QPushButton("OK", &dlg);
    // An Enter that the edit lets through clicks this button and accepts the dialog, which hides
    // it. A dialog still visible after Enter therefore shows that the edit consumed the key.
    ok->setDefault(true);
    lay->addWidget(edit);
    lay->addWidget(next);
    lay->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    dlg.show();
    dlg.activateWindow();
    (void)QTest::qWaitForWindowActive(&dlg);
    // The focus goes in once the window is active, as hasFocus() is true only in an active window.
    // What the edit does on gaining focus is thus over before a test calls Set.
    edit->setFocus();
  }
  // Sets the text with the caret at `caret` (-1: end) and no selection.
  void Set(const QString& t, int caret = -1) {
    // setText moves the caret to the end, so the caret is placed last. Set("60000") leaves it at
    // 5, Set("600000", 2) between the second and third digit.
    edit->setText(t);
    edit->deselect();
    edit->setCursorPosition(caret < 0 ? int(t.size()) : caret);
  }
};

// Records what the edits post to their owner.
struct OwnerRecorder : MessageTarget {
  // Must stay ahead of `endpoint`: members are built in declaration order and the endpoint is
  // given the address of this loop.
  MessageLoop loop;
  MessageEndpoint endpoint{this, &loop};
  std::vector<std::pair<uint32_t, int64_t>> got;
  // Only the id and wParam are kept, so the expected lists say nothing about the rest of a
  // message.
  void HandleMessage(Message& m) override { got.emplace_back(m.id, m.wParam); }
  // Runs the loop so that the posted messages reach HandleMessage, then hands over the list and
  // empties it. Each call thus returns what arrived since the one before, in order.
  std::vector<std::pair<uint32_t, int64_t>> Drain() {
    loop.ProcessPending();
    auto out = got;
    got.clear();
    return out;
  }
};

using Posted = std::vector<std::pair<uint32_t, int64_t>>;

// Each kind of numeric edit, by name, in a host dialog of its own.
OwnedEdit* MakeEdit(const QString& kind, QWidget* parent) {
  // A name that matches none of the three tests, not just "amount", ends in the AmountLineEdit.
  if (kind == "code") return new CodeLineEdit(parent);
  if (kind == "price") return new PriceLineEdit(parent);
  if (kind == "volume") return new VolumeLineEdit(parent);
  return new AmountLineEdit(parent, 2, 12);
}
// Unlike EditHost, this host leaves the focus on a plain edit in front of the one under test, so
// the test itself decides how the focus arrives: by setFocus, Tab or a click.
struct AnyEditHost {
  QDialog dlg;
  QLineEdit* before;
  OwnedEdit* edit;
  explicit AnyEditHost(const QString& kind) {
    auto* lay = new QVBoxLayout(&dlg);
    // Created before the edit under test because Qt's default tab order follows creation: one Tab
    // from here lands on that edit.
    before = new QLineEdit(&dlg);
    edit = MakeEdit(kind, &dlg);
    lay->addWidget(before);
    lay->addWidget(edit);
    dlg.show();
    dlg.activateWindow();
    (void)QTest::qWaitForWindowActive(&dlg);
    before->setFocus();
  }
};

// The standard editing keys as the table names them.
void PressEditingKey(QWidget* w, const QString& key) {
  // A name not listed here presses nothing, so a misspelt key in a table row shows up only through
  // the final text.
  if (key == "ctrl+a") QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  else if (key == "home") QTest::keyClick(w, Qt::Key_Home);
  else if (key == "end") QTest::keyClick(w, Qt::Key_End);
  else if (key == "shift+home") QTest::keyClick(w, Qt::Key_Home, Qt::ShiftModifier);
  else if (key == "shift+left") QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier);
}

}  // namespace

class InputControlsTest : public QObject {
  Q_OBJECT
 private slots:
  void codeEditKeys_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::newRow("digits append") << "" << 0 << false << "600000" << "600000";
    QTest::newRow("letters and signs are swallowed") << "60" << 2 << false << "a-.+x" << "60";
    // At six digits the code is full: the next digit clears it and becomes the first of a new one.
    QTest::newRow("a seventh digit starts a new code") << "600000" << 6 << false << "1" << "1";
    QTest::newRow("typing over the selected code") << "600000" << 6 << true << "00" << "00";
    // With the caret after the first digit, plain insertion would give "612000"; the code edit
    // puts both digits at the end instead.
    QTest::newRow("digits always append, caret anywhere") << "6000" << 1 << false << "12" << "600012";
  }
  void codeEditKeys() {
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(bool, selectAll);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    EditHost<CodeLineEdit> h;
    h.Set(before, caret);
    // Has to follow Set, which removes any selection.
    if (selectAll) h.edit->selectAll();
    QTest::keyClicks(h.edit, keys);
    QCOMPARE(h.edit->text(), after);
  }

  void codeEditEnterNeedsACompleteCode() {
    EditHost<CodeLineEdit> h;
    OwnerRecorder owner;
    h.edit->SetOwner(owner.endpoint.Handle());
    h.Set("60000");
    QTest::keyClick(h.edit, Qt::Key_Return);
    QTest::keyClick(h.edit, Qt::Key_Tab);
    QTest::keyClick(h.edit, Qt::Key_Escape);
    // Three keys but two messages: Return and Tab each report the incomplete code, Escape is
    // dropped without telling the owner.
    QCOMPARE(owner.Drain(), (Posted{{UM_CODE_INCOMPLETE, 5}, {UM_CODE_INCOMPLETE, 5}}));
    QVERIFY(h.edit->hasFocus());
    // Rejected is also the result of a dialog that was never closed, so this only rules out an
    // accept; the visibility check that follows rules out a close by Escape.
    QCOMPARE(h.dlg.result(), int(QDialog::Rejected));
    QVERIFY(h.dlg.isVisible());  // Escape swallowed, Enter never reached the OK button
    h.Set("600000");
    QTest::keyClick(h.edit, Qt::Key_Down);
    QVERIFY(h.next->hasFocus());
    QVERIFY(owner.Drain().empty());
    // Hong Kong mode: five digits are complete.
    h.edit->SetHkMode(true);
    // Down has moved the focus to the next edit, so it is brought back before Return is tried on
    // five digits, the length refused above.
    h.edit->setFocus();
    h.Set("00700");
    QTest::keyClick(h.edit, Qt::Key_Return);
    QVERIFY(h.next->hasFocus());
  }

  void codeEditFocusSelectsOrPutsCaretAtEnd() {
    EditHost<CodeLineEdit> h;
    // Caret in the middle and nothing selected: neither the full selection nor a caret at 6 can be
    // left over from the setup.
    h.Set("600000", 2);
    h.next->setFocus();
    h.edit->setFocus();
    QCOMPARE(h.edit->selectedText(), QString("600000"));
    h.edit->SetCaretAtEnd(true);
    // The focus must leave first, since setFocus on the widget that already has it sends no focus
    // event.
    h.next->setFocus();
    h.edit->setFocus();
    QVERIFY(!h.edit->hasSelectedText());
    QCOMPARE(h.edit->cursorPosition(), 6);
  }

  void priceEditKeys_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::newRow("point into an empty edit gives 0.") << "" << 0 << 2 << ".5" << "0.5";
    QTest::newRow("second point swallowed") << "1.2" << 3 << 2 << "." << "1.2";
    QTest::newRow("third decimal refused at the end") << "12.34" << 5 << 2 << "5" << "12.34";
    // Same text and limit as the row above, but the caret is after the "1": the digit goes before
    // the point, so there are still two decimals.
    QTest::newRow("digit before the point accepted") << "12.34" << 1 << 2 << "5" << "152.34";
    // With three decimals allowed the "5" fits and the "6" is refused.
    QTest::newRow("three decimals when set") << "12.34" << 5 << 3 << "56" << "12.345";
    QTest::newRow("letters swallowed") << "1" << 1 << 2 << "ab" << "1";
    QTest::newRow("backspace passes") << "12.3" << 4 << 2 << "\b" << "12.";
  }
  void priceEditKeys() {
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(int, decimals);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    EditHost<PriceLineEdit> h;
    h.edit->SetMaxDecimals(decimals);
    h.Set(before, caret);
    for (QChar c : keys) {
      // The tables write Backspace as '\b'; it is sent as a key of its own, the rest as
      // characters.
      if (c == '\b') QTest::keyClick(h.edit, Qt::Key_Backspace);
      else QTest::keyClick(h.edit, c.toLatin1());
    }
    QCOMPARE(h.edit->text(), after);
  }

  void priceAndVolumeEditsPostToTheirOwner() {
    EditHost<PriceLineEdit> price;
    OwnerRecorder owner;
    // Without an owner Up passes and nothing is posted.
    QTest::keyClick(price.edit, Qt::Key_Up);
    QVERIFY(owner.Drain().empty());
    price.edit->SetOwner(owner.endpoint.Handle());
    QTest::keyClick(price.edit, Qt::Key_Up);
    QTest::keyClick(price.edit, '+');
    QTest::keyClick(price.edit, '-');
    QTest::keyClick(price.edit, '7');
    // '+' and '-' are posted as 3 and 4 and never enter the text, which is just "7" afterwards.
    QCOMPARE(owner.Drain(), (Posted{{UM_FOCUS_BACK, 1}, {UM_PRICE_KEY, 3}, {UM_PRICE_KEY, 4}, {UM_EDIT_CHANGED, 5}}));
    QCOMPARE(price.edit->text(), QString("7"));
    QTest::keyClick(price.edit, Qt::Key_Return);
    QVERIFY(price.next->hasFocus());
    QVERIFY(price.dlg.isVisible());

    EditHost<VolumeLineEdit> volume;
    // The same recorder serves both edits. It was not drained after Return in the price edit, so
    // the exact list below would also show a message posted by that key.
    volume.edit->SetOwner(owner.endpoint.Handle());
    QTest::keyClick(volume.edit, Qt::Key_Up);
    QTest::keyClick(volume.edit, '+');
    QTest::keyClick(volume.edit, '-');
    // The point and the letter are swallowed without a message: five keys, but three digits and
    // three change messages.
    QTest::keyClicks(volume.edit, "1.0a0");
    QTest::keyClick(volume.edit, Qt::Key_Escape);
    QVERIFY(volume.dlg.isVisible());
    QCOMPARE(volume.edit->text(), QString("100"));
    // The volume edit uses 2 and 6 where the price edit uses 1 and 5, so an owner of both can tell
    // them apart; '+' and '-' keep 3 and 4 under a different message id.
    QCOMPARE(owner.Drain(), (Posted{{UM_FOCUS_BACK, 2}, {UM_VOLUME_KEY, 3}, {UM_VOLUME_KEY, 4},
                                    {UM_EDIT_CHANGED, 6}, {UM_EDIT_CHANGED, 6}, {UM_EDIT_CHANGED, 6}}));
    QTest::keyClick(volume.edit, '5', Qt::KeypadModifier);
    QCOMPARE(volume.edit->text(), QString("1005"));
  }

  void amountEditKeys_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selFrom");  // -1: no selection, caret at the end
    QTest::addColumn<int>("selLen");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::newRow("digit over the whole selected text") << "123.45" << 0 << 6 << "7" << "7";
    QTest::newRow("point into empty gives 0.") << "" << -1 << 0 << ".25" << "0.25";
    QTest::newRow("fourth decimal refused") << "1.234" << -1 << 0 << "5" << "1.234";
    QTest::newRow("partial selection replaced") << "123" << 1 << 1 << "9" << "193";
    // The "9" is the ninth character and fits, the "0" would be the tenth.
    QTest::newRow("nine characters at most") << "12345678" << -1 << 0 << "90" << "123456789";
    QTest::newRow("point refused at the length limit") << "123456789" << -1 << 0 << "." << "123456789";
    QTest::newRow("letters and signs swallowed") << "1" << -1 << 0 << "a+-" << "1";
  }
  void amountEditKeys() {
    QFETCH(QString, before);
    QFETCH(int, selFrom);
    QFETCH(int, selLen);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    EditHost<AmountLineEdit> h;
    // At most three decimals and nine characters in all, the point included; the refusal rows of
    // the table depend on both numbers.
    h.edit->SetLimits(3, 9);
    h.Set(before);
    if (selFrom >= 0) h.edit->setSelection(selFrom, selLen);
    QTest::keyClicks(h.edit, keys);
    QCOMPARE(h.edit->text(), after);
    // The caret follows what was typed.
    if (selFrom < 0 || selLen == int(before.size())) QCOMPARE(h.edit->cursorPosition(), int(after.size()));
    else QCOMPARE(h.edit->cursorPosition(), selFrom + int(keys.size()));
  }

  // Select all, Home, End and shift-selection work in every numeric edit, a typed character replaces
  // the selection, and characters that are not allowed are still refused.
  void editingKeysInEveryNumericEdit_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");  // editing keys, comma-separated
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("price: select all, type a new price") << "price" << "9.48" << 4 << "ctrl+a" << "9.10" << "9.10";
    QTest::newRow("price: shift+home, retype") << "price" << "9.48" << 4 << "shift+home" << "9.1" << "9.1";
    QTest::newRow("price: home, digit in front") << "price" << "9.48" << 4 << "home" << "1" << "19.48";
    QTest::newRow("price: end, last decimal") << "price" << "1.2" << 0 << "end" << "5" << "1.25";
    QTest::newRow("price: point over the selection") << "price" << "9.48" << 4 << "ctrl+a" << ".5" << "0.5";
    // The refused letter must not delete the selection either: the old price stays whole.
    QTest::newRow("price: a letter over a selection is refused") << "price" << "9.48" << 4 << "ctrl+a" << "x" << "9.48";
    // Three steps left from the end select ".48", so the "5" replaces the point and both decimals:
    // "9" and "5" remain.
    QTest::newRow("price: typed over the selected point") << "price" << "9.48" << 4 << "shift+left,shift+left,shift+left" << "5" << "95";
    QTest::newRow("volume: select all, type") << "volume" << "100" << 3 << "ctrl+a" << "1000" << "1000";
    QTest::newRow("volume: home, digit in front") << "volume" << "100" << 3 << "home" << "5" << "5100";
    QTest::newRow("amount: select all, type") << "amount" << "12.349" << 6 << "ctrl+a" << "500" << "500";
    // The selected "34" no longer counts towards the decimals, so both new digits fit although the
    // edit already showed two.
    QTest::newRow("amount: shift+left over the decimals") << "amount" << "12.34" << 5 << "shift+left,shift+left" << "99" << "12.99";
    QTest::newRow("amount: home, digit in front") << "amount" << "12.34" << 5 << "home" << "9" << "912.34";
    QTest::newRow("code: select all, a new code") << "code" << "600000" << 6 << "ctrl+a" << "000001" << "000001";
    // Shift+Home selects all five digits, so "00" replaces them. Code digits otherwise go to the
    // end, which makes this the case where the selection has to win.
    QTest::newRow("code: shift+home over a part code") << "code" << "60000" << 5 << "shift+home" << "00" << "00";
  }
  void editingKeysInEveryNumericEdit() {
    QFETCH(QString, kind);
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    AnyEditHost h(kind);
    // Focus comes first because gaining it selects the text; the text, the cleared selection and
    // the caret set afterwards then stay as the row asks.
    h.edit->setFocus();
    h.edit->setText(before);
    h.edit->deselect();
    h.edit->setCursorPosition(caret);
    for (const QString& key : keys.split(',')) PressEditingKey(h.edit, key);
    QTest::keyClicks(h.edit, typed);
    QCOMPARE(h.edit->text(), after);
  }

  // Focus by Tab or by a click selects the whole text, so typing replaces it.
  void focusSelectsTheContent_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("byClick");
    for (const char* kind : {"code", "price", "volume", "amount"}) {
      QTest::newRow(qPrintable(QString("%1 by Tab").arg(kind))) << kind << false;
      QTest::newRow(qPrintable(QString("%1 by a click").arg(kind))) << kind << true;
    }
  }
  void focusSelectsTheContent() {
    QFETCH(QString, kind);
    QFETCH(bool, byClick);
    AnyEditHost h(kind);
    // Set while the other edit has the focus, so a selection found later can only come from the
    // focus change. Six digits suit all four kinds.
    h.edit->setText("600000");
    if (byClick) {
      // Near the left edge, where an ordinary click would put the caret and leave nothing
      // selected.
      QTest::mouseClick(h.edit, Qt::LeftButton, {}, QPoint(4, h.edit->height() / 2));
    } else {
      QTest::keyClick(h.before, Qt::Key_Tab);
    }
    QVERIFY(h.edit->hasFocus());
    QCOMPARE(h.edit->selectedText(), QString("600000"));
    // A second click, once the edit has the focus, places the caret as usual.
    QTest::mouseClick(h.edit, Qt::LeftButton, {}, QPoint(4, h.edit->height() / 2));
    QVERIFY(!h.edit->hasSelectedText());
  }

  void amountEditLeavesEscapeToTheDialog() {
    EditHost<AmountLineEdit> h;
    QTest::keyClick(h.edit, Qt::Key_Return);
    QVERIFY(h.next->hasFocus());
    h.edit->setFocus();
    // The amount edit passes Escape on and the dialog closes, whereas the code and volume edits
    // swallow it and their dialogs stay open.
    QTest::keyClick(h.edit, Qt::Key_Escape);
    QVERIFY(!h.dlg.isVisible());
  }

  void secureEditKeepsTheTextOutOfTheWindow() {
    EditHost<SecureEdit> h;
    QTest::keyClicks(h.edit, "ab");
    // Between "a" and "b": the next character must go into the real text at the caret, not just to
    // its end.
    h.edit->setCursorPosition(1);
    QTest::keyClick(h.edit, 'x');
    QCOMPARE(h.edit->text(), QString("axb"));
    // text() gives the real characters, displayText() what is painted: one star for each
    // character.
    QCOMPARE(h.edit->displayText(), QString("***"));
    // Backspace removes the "x" and leaves the caret at 1, which is why the '*' typed next lands
    // between "a" and "b".
    h.edit->setCursorPosition(2);
    QTest::keyClick(h.edit, Qt::Key_Backspace);
    QCOMPARE(h.edit->text(), QString("ab"));
    QCOMPARE(h.edit->displayText(), QString("**"));
    QTest::keyClick(h.edit, '*');  // '*' is a valid password character
    QCOMPARE(h.edit->text(), QString("a*b"));
    h.edit->Wipe();
    QVERIFY(h.edit->text().isEmpty());
  }

  void buttonEnterAndLabelColour() {
    EditHost<QLineEdit> h;
    auto* b = new FramedButton("Go", &h.dlg);
    h.dlg.layout()->addWidget(b);
    // The dialog is already on screen, so the new button has to be shown before it can take the
    // focus.
    b->show();
    QCOMPARE(b->TextColor(), QColor(255, 0, 0));
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
    QVERIFY(!b->hasFocus());
    // From here Return must do nothing at all: the focus stays, no click is emitted and the
    // default OK button does not close the dialog.
    b->SetEnterIgnored(true);
    b->setFocus();
    // Created after the first Return, so it counts only clicks from the second.
    QSignalSpy clicked(b, &QPushButton::clicked);
    QTest::keyClick(b, Qt::Key_Return);
    QVERIFY(b->hasFocus());
    QCOMPARE(clicked.count(), 0);
    QVERIFY(h.dlg.isVisible());
    b->SetIconId(kIconStepUp);
    // Grabbing makes the button paint itself with the icon set; the check asks only that an image
    // comes out, not what it shows.
    QVERIFY(!b->grab().isNull());

    ColoredLabel label("x");
    label.SetColor(QColor(0, 127, 0));
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0, 127, 0));
    QSignalSpy labelClicks(&label, &ColoredLabel::Clicked);
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(labelClicks.count(), 1);
  }
};

TWAP_UI_TEST(InputControlsTest);

}  // namespace twap::testing

#include "input_controls_test.moc"
