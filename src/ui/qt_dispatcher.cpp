#include "ui/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace twap {

QtDispatcher::QtDispatcher(QObject* parent) : QObject(parent) {}

void QtDispatcher::Dispatch(std::function<void()> task) {
  // A queued call to a functor with this object as context: runs on this object's thread, and is
  // dropped (freeing the closure) when the object is destroyed first.
  QMetaObject::invokeMethod(this, [t = std::move(task)] { t(); }, Qt::QueuedConnection);
}

QtDispatcher* GuiDispatcher() {
  // Parented to the application: it goes away with it, and a later application gets a new one.
  static QPointer<QtDispatcher> dispatcher;
  if (!dispatcher) dispatcher = new QtDispatcher(QCoreApplication::instance());
  return dispatcher.data();
}

}  // namespace twap
