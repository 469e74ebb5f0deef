// The keyboard hook of the login and lock dialogs: an application-wide event filter that, while
// some widget of the program has the keyboard focus, swallows the key-down of a digit key of the
// main row or the numeric keypad and delivers the plain digit '0'..'9' to the focused widget
// instead (modifiers ignored: Shift+1 still gives 1); the matching key-up is swallowed too.
//
// Main-row digits are recognised by their native scan codes (X11/evdev keycodes 10..19) so that the
// shifted symbol never reaches the edit; keypad digits by key and keypad modifier. Where the
// platform gives no native codes (offscreen), an unmodified digit key counts as a main-row digit.
//
// Installed while a dialog that wants it is open (ScopedDigitHook), shared by reference count.
// GUI thread only.
#pragma once

#include <QObject>

class QKeyEvent;

namespace twap {

class DigitKeyFilter final : public QObject {
  Q_OBJECT
 public:
  // The digit a key event stands for, or -1.
  static int DigitOf(const QKeyEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool m_delivering = false;
};

// Installs the filter on the application for its lifetime (returns false from Installed() when
// there is no application).
class ScopedDigitHook {
 public:
  ScopedDigitHook();
  ~ScopedDigitHook();
  ScopedDigitHook(const ScopedDigitHook&) = delete;
  ScopedDigitHook& operator=(const ScopedDigitHook&) = delete;
  bool Installed() const { return m_installed; }

 private:
  bool m_installed = false;
};

}  // namespace twap
