#include "ui/widgets/secure_edit.h"

namespace twap {

SecureEdit::SecureEdit(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setContextMenuPolicy(Qt::NoContextMenu);
  setDragEnabled(false);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // One asterisk per character, whatever the style's own mask character.
  setStyleSheet("lineedit-password-character: 42");
  // The mask character is read from the style when text changes; polish now so that text typed
  // before the edit is first shown is masked with asterisks too.
  ensurePolished();
}

void SecureEdit::Wipe() {
  setText(QString(text().size(), QLatin1Char(' ')));
  clear();
}

}  // namespace twap
