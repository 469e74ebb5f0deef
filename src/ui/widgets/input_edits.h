// The input edits the operator dialogs share: CodeLineEdit (security code), PriceLineEdit (price), VolumeLineEdit
// (quantity) and AmountLineEdit (amount). Each filters its keystrokes before the dialog sees them
// (Enter, Escape, arrows and Tab included) and reports a few events to its owner window by posted
// messages (UM_CODE_INCOMPLETE, UM_FOCUS_BACK, UM_PRICE_KEY, UM_VOLUME_KEY, UM_EDIT_CHANGED of
// gateway/window_messages.h). Nothing is posted while no owner is set. Each posted notification is
// also emitted as the Qt signal Notified(id, wParam, lParam) for owners that prefer signals.
//
// Keys: a main-row or keypad digit counts as a digit; "." on either keyboard is the decimal
// point; "+" (or the "=+" key) and "-" of the main keyboard are the step keys of the price and
// quantity edits. Keys that become Tab move the focus on like Tab. The standard editing keys
// (select all, copy, undo, Home, End, the arrows with or without Shift) work as in any edit, and a
// typed character replaces the selection. Pasting, dropping and the context menu are off, so only
// filtered keystrokes change the text. Focus by Tab or by a click selects the whole text (an edit
// may ask for the caret at the end instead).
//
// GUI thread only. The owner handle is a copyable WindowHandle; the edit never owns its owner.
#pragma once

#include <QLineEdit>

#include "platform/messages.h"

class QKeyEvent;
class QMouseEvent;

namespace twap {

// What the key filters see of a key press.
enum class EditKey { kDigit, kPoint, kPlus, kMinus, kBackspace, kDelete, kEnter, kEscape, kTab, kBacktab,
                     kLeft, kRight, kUp, kDown, kFunction1To8, kEditing, kOther };
// kEditing: a key that moves the caret or the selection, selects all, copies or undoes, without
// typing a character (Home, End, Shift+arrows, Ctrl+A, Ctrl+C, Ctrl+Z...).
EditKey ClassifyEditKey(const QKeyEvent* e, int* digit);

// Common base: owner, posting, no paste or drop, input method detached.
class OwnedEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit OwnedEdit(QWidget* parent = nullptr);
  void SetOwner(WindowHandle owner) { m_owner = std::move(owner); }
  const WindowHandle& Owner() const { return m_owner; }
  bool HasOwner() const { return m_owner.IsAlive(); }

 signals:
  void Notified(unsigned id, qint64 wParam, qint64 lParam);

 protected:
  // Posts to the owner (when set) and emits Notified. Returns false when there is no owner.
  bool PostToOwner(uint32_t id, int64_t w, int64_t l = 0);
  // Moves the focus on, as Tab does.
  void TabOn() { focusNextPrevChild(true); }
  // Inserts one character at the caret through the normal editing path.
  void TypeChar(QChar c) { insert(QString(c)); }
  bool event(QEvent* e) override;
  // Focus selects all (or puts the caret at the end when SelectsOnFocus() is false); a click that
  // brings the focus selects too, unless it drags a selection of its own.
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  virtual bool SelectsOnFocus() const { return true; }
  // Returns true when the key was consumed (swallowed or replaced by the filter's own action).
  virtual bool FilterKey(QKeyEvent* e) = 0;

 private:
  WindowHandle m_owner;
  bool m_selectOnRelease = false;
};

// Security code: digits only, complete at 6 characters (5 in Hong Kong mode).
class CodeLineEdit final : public OwnedEdit {
  Q_OBJECT
 public:
  explicit CodeLineEdit(QWidget* parent = nullptr);
  // Caret-at-end flag: on focus put the caret at the end instead of selecting all.
  void SetCaretAtEnd(bool atEnd) { m_caretAtEnd = atEnd; }
  void SetHkMode(bool hk) { m_completeLength = hk ? 5 : 6; }
  int CompleteLength() const { return m_completeLength; }

 protected:
  bool FilterKey(QKeyEvent* e) override;
  bool SelectsOnFocus() const override { return !m_caretAtEnd; }

 private:
  bool m_caretAtEnd = false;
  int m_completeLength = 6;
};

// Price: digits and one decimal point with at most MaxDecimals() digits after it.
class PriceLineEdit final : public OwnedEdit {
  Q_OBJECT
 public:
  explicit PriceLineEdit(QWidget* parent = nullptr);
  void SetMaxDecimals(int n) { m_maxDecimals = n; }
  int MaxDecimals() const { return m_maxDecimals; }

 protected:
  bool FilterKey(QKeyEvent* e) override;

 private:
  int m_maxDecimals = 2;
};

// Quantity: digits only.
class VolumeLineEdit final : public OwnedEdit {
  Q_OBJECT
 public:
  explicit VolumeLineEdit(QWidget* parent = nullptr);

 protected:
  bool FilterKey(QKeyEvent* e) override;
};

// Amount: digits and one decimal point, at most MaxDecimals() decimals and MaxLength() characters
// (a key that would make the text longer is refused before it is inserted). Escape is left to the
// dialog.
class AmountLineEdit final : public OwnedEdit {
  Q_OBJECT
 public:
  explicit AmountLineEdit(QWidget* parent = nullptr, int maxDecimals = 2, int maxLength = 12);
  void SetLimits(int maxDecimals, int maxLength);
  int MaxDecimals() const { return m_maxDecimals; }
  int MaxLength() const { return m_maxLength; }

 protected:
  bool FilterKey(QKeyEvent* e) override;

 private:
  int m_maxDecimals;
  int m_maxLength;
};

}  // namespace twap
