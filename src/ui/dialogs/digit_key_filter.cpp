/*
 * Replaces digit key presses on their way to the focused widget with plain digit events. DigitOf
 * classifies the key, eventFilter swallows it and sends the substitute, and ScopedDigitHook
 * objects share one filter through g_users, the first installing it and the last removing it.
 */
#include "ui/dialogs/digit_key_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace twap {
namespace {
QPointer<DigitKeyFilter> g_filter;
int g_users = 0;
}  // namespace

int DigitKeyFilter::DigitOf(const QKeyEvent* e) {
  int key = e->key();
  bool digitKey = key >= Qt::Key_0 && key <= Qt::Key_9;
  if (digitKey && (e->modifiers() & Qt::KeypadModifier)) return key - Qt::Key_0;
  quint32 sc = e->nativeScanCode();
  // Codes 10 to 18 are the digits 1 to 9 and 19 is 0; code 12, for instance, gives 12 - 9 = 3.
  if (sc >= 10 && sc <= 19) return sc == 19 ? 0 : static_cast<int>(sc) - 9;
  if (sc == 0 && digitKey && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    return key - Qt::Key_0;
  }
  return -1;
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  // The substitute sent below passes through this application-wide filter too; without this flag
  // it would be recognised as a digit again and sent without end.
  if (m_delivering) return QObject::eventFilter(watched, event);
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  // Key events reach the filter once per receiver on their way (the focused widget first, then its
  // parents when ignored): act at the focused widget, so each key is handled once.
  QWidget* focus = QApplication::focusWidget();
  if (!focus || watched != focus) return false;
  auto* ke = static_cast<QKeyEvent*>(event);
  int digit = DigitOf(ke);
  if (digit < 0) return false;
  if (event->type() == QEvent::KeyPress) {
    QChar ch(QLatin1Char(static_cast<char>('0' + digit)));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit, Qt::NoModifier, QString(ch), ke->isAutoRepeat());
    m_delivering = true;
    QApplication::sendEvent(focus, &press);
    m_delivering = false;
  }
  return true;
}

ScopedDigitHook::ScopedDigitHook() {
  if (!qApp) return;
  if (!g_filter) g_filter = new DigitKeyFilter();
  if (g_users++ == 0) qApp->installEventFilter(g_filter);
  m_installed = true;
}

ScopedDigitHook::~ScopedDigitHook() {
  if (!m_installed) return;
  if (--g_users == 0 && g_filter && qApp) qApp->removeEventFilter(g_filter);
}

}  // namespace twap
