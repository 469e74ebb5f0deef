/*
 * Turns key presses into typing, focus moves, messages to the owner or nothing, before QLineEdit
 * acts on them. OwnedEdit::event hands the press to the subclass's FilterKey, which sorts it with
 * ClassifyEditKey: true ends the press there, false lets QLineEdit have it. The price and amount
 * filters work out the resulting text with AfterTyping before a digit or point goes in, so a
 * refused key leaves text, caret and selection as they were. Owners hear of events through
 * PostToOwner.
 */
#include "ui/widgets/input_edits.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

#include "gateway/window_messages.h"

namespace twap {

namespace {
// The standard keys that move the caret or the selection, select, copy or undo; none of them
// types a character.
bool IsEditingKey(const QKeyEvent* e) {
  static const QKeySequence::StandardKey kKeys[] = {
      QKeySequence::SelectAll,           QKeySequence::Copy,
      QKeySequence::Undo,                QKeySequence::Redo,
      QKeySequence::MoveToStartOfLine,   QKeySequence::MoveToEndOfLine,
      QKeySequence::SelectStartOfLine,   QKeySequence::SelectEndOfLine,
      QKeySequence::MoveToStartOfBlock,  QKeySequence::MoveToEndOfBlock,
      QKeySequence::SelectStartOfBlock,  QKeySequence::SelectEndOfBlock,
      QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
      QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
      QKeySequence::SelectPreviousChar,  QKeySequence::SelectNextChar,
      QKeySequence::SelectPreviousWord,  QKeySequence::SelectNextWord,
      QKeySequence::MoveToPreviousWord,  QKeySequence::MoveToNextWord,
      QKeySequence::Deselect,
  };
  for (QKeySequence::StandardKey k : kKeys) {
    if (e->matches(k)) return true;
  }
  // Home and End count with whatever modifiers they carry, even where the platform binds no
  // standard key to the combination.
  const int key = e->key();
  return key == Qt::Key_Home || key == Qt::Key_End;
}
}  // namespace

EditKey ClassifyEditKey(const QKeyEvent* e, int* digit) {
  // Tested first because a combination such as Ctrl+C has a letter as its key: further down it
  // would end as kOther, which the filters swallow.
  if (IsEditingKey(e)) return EditKey::kEditing;
  const int key = e->key();
  const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
  // KeypadModifier is not part of this, so keypad digits still count as digits, while Ctrl+5 falls
  // through to kOther and types nothing.
  const bool command = (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  if (key >= Qt::Key_0 && key <= Qt::Key_9 && !command) {
    // The digit is written only for kDigit; for other results the caller's variable keeps its
    // value, and null is accepted.
    if (digit) *digit = key - Qt::Key_0;
    return EditKey::kDigit;
  }
  switch (key) {
    case Qt::Key_Period: return command ? EditKey::kOther : EditKey::kPoint;
    // Plus and Equal are one physical key with and without Shift on common layouts, as are Minus
    // and Underscore below, so stepping works either way.
    case Qt::Key_Plus:
    case Qt::Key_Equal: return keypad || command ? EditKey::kOther : EditKey::kPlus;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return keypad || command ? EditKey::kOther : EditKey::kMinus;
    case Qt::Key_Backspace: return EditKey::kBackspace;
    case Qt::Key_Delete: return EditKey::kDelete;
    case Qt::Key_Return:
    case Qt::Key_Enter: return EditKey::kEnter;
    case Qt::Key_Escape: return EditKey::kEscape;
    case Qt::Key_Tab: return EditKey::kTab;
    case Qt::Key_Backtab: return EditKey::kBacktab;
    case Qt::Key_Left: return EditKey::kLeft;
    case Qt::Key_Right: return EditKey::kRight;
    case Qt::Key_Up: return EditKey::kUp;
    case Qt::Key_Down: return EditKey::kDown;
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F8) return EditKey::kFunction1To8;
  return EditKey::kOther;
}

namespace {
// Keys that simply go on to the edit (or, for Tab and the function keys, to focus handling and
// the dialog's shortcuts).
bool PassesAlways(EditKey k) {
  return k == EditKey::kTab || k == EditKey::kBacktab || k == EditKey::kLeft || k == EditKey::kRight ||
         k == EditKey::kDelete || k == EditKey::kFunction1To8 || k == EditKey::kBackspace || k == EditKey::kEditing;
}
}  // namespace

OwnedEdit::OwnedEdit(QWidget* parent) : QLineEdit(parent) {
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setDragEnabled(false);
  // Text composed by an input method arrives as its own event, not as a key press, and would
  // bypass FilterKey.
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

// The signal goes out first and does not depend on the owner, so false means only that no message
// was posted, not that nobody was told.
bool OwnedEdit::PostToOwner(uint32_t id, int64_t w, int64_t l) {
  emit Notified(id, w, l);
  if (!m_owner.IsAlive()) return false;
  return m_owner.Post(id, w, l);
}

// The filter sits in event() rather than keyPressEvent() because QWidget::event turns Tab into a
// focus change before keyPressEvent is reached; CodeLineEdit needs to see Tab to hold the focus on
// an incomplete code.
bool OwnedEdit::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(e);
    if (FilterKey(ke)) {
      ke->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

void OwnedEdit::focusInEvent(QFocusEvent* e) {
  // The base class runs first since it selects the text itself on Tab focus; the code below then
  // sets the final selection or caret.
  QLineEdit::focusInEvent(e);
  // The press that follows a focusing click would put the caret where it landed; the release
  // selects again.
  m_selectOnRelease = e->reason() == Qt::MouseFocusReason;
  if (SelectsOnFocus()) {
    selectAll();
  } else {
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
  }
}

void OwnedEdit::mousePressEvent(QMouseEvent* e) { QLineEdit::mousePressEvent(e); }

void OwnedEdit::mouseReleaseEvent(QMouseEvent* e) {
  QLineEdit::mouseReleaseEvent(e);
  if (!m_selectOnRelease) return;
  // Cleared after one release, so later clicks in the focused edit place the caret normally.
  m_selectOnRelease = false;
  if (hasSelectedText()) return;  // the click dragged a selection of its own
  if (SelectsOnFocus()) {
    selectAll();
  } else {
    setCursorPosition(static_cast<int>(text().size()));
  }
}

// ---- CodeLineEdit ------------------------------------------------------------------------------------

CodeLineEdit::CodeLineEdit(QWidget* parent) : OwnedEdit(parent) {}

bool CodeLineEdit::FilterKey(QKeyEvent* e) {
  int digit = 0;
  const EditKey k = ClassifyEditKey(e, &digit);
  switch (k) {
    case EditKey::kBackspace: return false;
    // Swallowed, because an Escape that reaches a QDialog would reject it.
    case EditKey::kEscape: return true;
    case EditKey::kEnter:
    case EditKey::kTab:
    case EditKey::kDown:
      // Only a complete code lets the focus go forward. With "600" in the edit, Enter, Tab or Down
      // posts UM_CODE_INCOMPLETE with 3 and the focus stays; with "600000" it moves on. Backtab is
      // not held back.
      if (text().size() == m_completeLength) {
        TabOn();
      } else {
        PostToOwner(UM_CODE_INCOMPLETE, text().size());
      }
      return true;
    case EditKey::kDigit: {
      const int len = static_cast<int>(text().size());
      const int selEnd = hasSelectedText() ? selectionEnd() : cursorPosition();
      if (hasSelectedText() && len - selectedText().size() < m_completeLength) {
        TypeChar(QChar('0' + digit));  // the digit replaces the selection
        return true;
      }
      // With "600000" and the caret at its end, typing 3 gives "3". With "600" and the caret after
      // the 6, typing 5 gives "6005", not "6500".
      if (len == m_completeLength && selEnd == m_completeLength) {
        clear();  // a new code starts
      } else if (len >= 1 && len < m_completeLength) {
        deselect();
        setCursorPosition(len);  // digits always append
      }
      TypeChar(QChar('0' + digit));
      return true;
    }
    default: break;
  }
  return !PassesAlways(k);
}


// ---- PriceLineEdit ------------------------------------------------------------------------------------

namespace {
// The text as it would read after typing `c` at the caret (replacing the selection).
QString AfterTyping(const QLineEdit* edit, QChar c, int* caretAfter = nullptr) {
  QString t = edit->text();
  int from = edit->cursorPosition();
  int len = 0;
  if (edit->hasSelectedText()) {
    from = edit->selectionStart();
    len = static_cast<int>(edit->selectedText().size());
  }
  t.replace(from, len, QString(c));
  if (caretAfter) *caretAfter = from + 1;
  return t;
}

// "12.345" has its point at index 2, so 6 - 2 - 1 = 3 decimals; "12." and "12" both give 0.
int DecimalsOf(const QString& t) {
  const auto point = t.indexOf(QLatin1Char('.'));
  return point < 0 ? 0 : static_cast<int>(t.size() - point - 1);
}

// Decimal point of the price and amount edits: a point typed into an empty edit (or over its
// whole text) makes "0.", a second point is refused; returns true when the key was consumed.
bool HandlePoint(QLineEdit* edit) {
  const QString after = AfterTyping(edit, QLatin1Char('.'));
  if (after == QLatin1String(".")) {
    edit->setText("0.");
    edit->setCursorPosition(2);
    return true;
  }
  // Counting in the resulting text lets a point replace a selected point: "1.5" with its point
  // selected stays at one and is allowed, while a further point in "10.25" makes two and is
  // refused.
  return after.count(QLatin1Char('.')) > 1;
}
}  // namespace

PriceLineEdit::PriceLineEdit(QWidget* parent) : OwnedEdit(parent) {
  // textChanged also fires for setText from the program, so the owner is notified of its own
  // changes too. The quantity edit sends the same message with 6, which tells the two apart.
  connect(this, &QLineEdit::textChanged, this, [this] { PostToOwner(UM_EDIT_CHANGED, 5); });
}

bool PriceLineEdit::FilterKey(QKeyEvent* e) {
  int digit = 0;
  const EditKey k = ClassifyEditKey(e, &digit);
  switch (k) {
    case EditKey::kEscape: return true;
    case EditKey::kEnter:
    case EditKey::kDown: TabOn(); return true;
    // Up is consumed only if the post succeeds; without a live owner it goes on to QLineEdit.
    case EditKey::kUp: return PostToOwner(UM_FOCUS_BACK, 1);
    case EditKey::kPlus: PostToOwner(UM_PRICE_KEY, 3); return true;
    case EditKey::kMinus: PostToOwner(UM_PRICE_KEY, 4); return true;
    case EditKey::kPoint:
      if (HandlePoint(this)) return true;
      TypeChar('.');
      return true;
    case EditKey::kDigit: {
      // More decimals than allowed are refused; digits before the point always go in.
      const QChar c('0' + digit);
      // With two decimals allowed, a 3 at the end of "10.25" would give "10.253" and is dropped;
      // at the front it gives "310.25" and goes in.
      if (DecimalsOf(AfterTyping(this, c)) > m_maxDecimals) return true;
      TypeChar(c);
      return true;
    }
    default: break;
  }
  return !PassesAlways(k);
}


// ---- VolumeLineEdit ------------------------------------------------------------------------------------

VolumeLineEdit::VolumeLineEdit(QWidget* parent) : OwnedEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] { PostToOwner(UM_EDIT_CHANGED, 6); });
}

bool VolumeLineEdit::FilterKey(QKeyEvent* e) {
  int digit = 0;
  const EditKey k = ClassifyEditKey(e, &digit);
  switch (k) {
    case EditKey::kEscape: return true;
    case EditKey::kEnter:
    case EditKey::kDown: TabOn(); return true;
    case EditKey::kUp: return PostToOwner(UM_FOCUS_BACK, 2);
    case EditKey::kPlus: PostToOwner(UM_VOLUME_KEY, 3); return true;
    case EditKey::kMinus: PostToOwner(UM_VOLUME_KEY, 4); return true;
    case EditKey::kDigit: TypeChar(QChar('0' + digit)); return true;
    default: break;
  }
  // The point has no case above, so it is swallowed here like a letter and the quantity stays
  // whole.
  return !PassesAlways(k);
}


// ---- AmountLineEdit ------------------------------------------------------------------------------------

AmountLineEdit::AmountLineEdit(QWidget* parent, int maxDecimals, int maxLength) : OwnedEdit(parent) {
  SetLimits(maxDecimals, maxLength);
}

void AmountLineEdit::SetLimits(int maxDecimals, int maxLength) {
  m_maxDecimals = maxDecimals;
  m_maxLength = maxLength;
  // QLineEdit cuts text that is already longer than the new limit; decimals already in the text
  // are not checked again.
  setMaxLength(maxLength);
}

bool AmountLineEdit::FilterKey(QKeyEvent* e) {
  int digit = 0;
  const EditKey k = ClassifyEditKey(e, &digit);
  const int len = static_cast<int>(text().size());
  switch (k) {
    case EditKey::kEscape: return false;  // left to the dialog
    case EditKey::kEnter:
    case EditKey::kDown: TabOn(); return true;
    case EditKey::kPoint:
      // The length is checked on the resulting text, so a point typed over a selection still fits
      // in a full edit.
      if (m_maxDecimals == 0 || AfterTyping(this, QLatin1Char('.')).size() > m_maxLength) return true;
      if (HandlePoint(this)) return true;
      TypeChar('.');
      return true;
    case EditKey::kDigit: {
      // The digit goes in at the caret or over the selection unless the text would grow too long
      // or get too many decimals.
      const QChar c('0' + digit);
      const QString after = AfterTyping(this, c);
      if (after.size() > m_maxLength || DecimalsOf(after) > m_maxDecimals) return true;
      const bool wholeSelected = len == 0 || (hasSelectedText() && selectedText().size() == len);
      if (wholeSelected) {
        // setText replaces everything and also clears the undo history, unlike TypeChar, which
        // keeps the step undoable.
        setText(QString(c));
      } else {
        TypeChar(c);
      }
      return true;
    }
    default: break;
  }
  return !PassesAlways(k);
}


}  // namespace twap
