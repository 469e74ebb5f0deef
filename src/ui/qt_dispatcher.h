// The GUI thread's Dispatcher: closures posted from any thread run on the thread that owns the
// QtDispatcher (the GUI thread), in the order posted, through Qt's queued invocation.
//
// Lifetime: create it on the GUI thread after the QApplication and destroy it there before the
// application object; closures still queued when it goes away are freed without running (their
// messages and payloads with them).
#pragma once

#include <QObject>
#include <functional>

#include "platform/messages.h"

namespace twap {

class QtDispatcher final : public QObject, public Dispatcher {
  Q_OBJECT
 public:
  explicit QtDispatcher(QObject* parent = nullptr);
  // Any thread.
  void Dispatch(std::function<void()> task) override;
};

// The process's GUI dispatcher (created on first use on the GUI thread; lives until exit).
QtDispatcher* GuiDispatcher();

}  // namespace twap
