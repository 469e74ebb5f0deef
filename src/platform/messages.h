// Window messages posted between threads.
//
// A Message carries a message number (the WM_USER + n numbers of the system), two small integers,
// optionally a non-owning pointer into the store (store records never move) and optionally an owned
// heap payload. The owned payload travels as a unique_ptr: whoever ends up holding the message frees
// it, so a message dropped on the way (target absent or closed) never leaks.
//
// A window (the desk, the main window, an open dialog) owns a MessageEndpoint; senders hold a
// WindowHandle (copyable, thread-safe) and Post to it from any thread. Delivery happens on the
// thread of the Dispatcher the endpoint was created with (the GUI thread, or a MessageLoop in the
// headless runner and the tests). A message posted to a closed window, or through an empty handle,
// is dropped silently.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <utility>

namespace twap {

inline constexpr uint32_t WM_USER = 0x400;

class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
};

template <class T>
class OwnedPayload final : public MessagePayload {
 public:
  explicit OwnedPayload(T v) : value(std::move(v)) {}
  T value;
};

struct Message {
  uint32_t id = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
  const void* storeRef = nullptr;            // non-owning pointer into the store, or null
  std::unique_ptr<MessagePayload> payload;   // owned by whoever holds the message

  Message() = default;
  explicit Message(uint32_t msgId, int64_t w = 0, int64_t l = 0) : id(msgId), wParam(w), lParam(l) {}

  template <class T>
  static Message WithPayload(uint32_t msgId, T value, int64_t w = 0, int64_t l = 0) {
    Message m(msgId, w, l);
    m.payload = std::make_unique<OwnedPayload<T>>(std::move(value));
    return m;
  }
  static Message WithRef(uint32_t msgId, const void* ref, int64_t w = 0, int64_t l = 0) {
    Message m(msgId, w, l);
    m.storeRef = ref;
    return m;
  }
  // The owned payload as T, or null when absent or of another type.
  template <class T>
  T* Payload() const {
    auto* p = dynamic_cast<OwnedPayload<T>*>(payload.get());
    return p ? &p->value : nullptr;
  }
  template <class T>
  const T* Ref() const { return static_cast<const T*>(storeRef); }
};

// Receives messages on its dispatcher's thread.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual void HandleMessage(Message& msg) = 0;
};

// Runs closures on one thread, in the order posted. Implemented by MessageLoop and by the Qt side.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  virtual void Dispatch(std::function<void()> task) = 0;
};

namespace detail {
struct Channel {
  std::mutex mu;
  MessageTarget* target = nullptr;  // null once the endpoint is gone
  Dispatcher* dispatcher = nullptr;
};
}  // namespace detail

// A sender's reference to a window. Empty by default; Post on an empty handle drops the message.
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit WindowHandle(std::shared_ptr<detail::Channel> ch) : m_channel(std::move(ch)) {}
  // Returns false (and frees the message) when the window is absent or closed.
  bool Post(Message msg) const;
  bool Post(uint32_t id, int64_t w = 0, int64_t l = 0) const { return Post(Message(id, w, l)); }
  bool IsAlive() const;
  explicit operator bool() const { return IsAlive(); }

 private:
  std::shared_ptr<detail::Channel> m_channel;
};

// Owned by the receiving object. Destroy (or Close) it on the dispatcher's thread before the
// target goes away; messages still on their way are then dropped.
class MessageEndpoint {
 public:
  MessageEndpoint(MessageTarget* target, Dispatcher* dispatcher);
  ~MessageEndpoint();
  MessageEndpoint(const MessageEndpoint&) = delete;
  MessageEndpoint& operator=(const MessageEndpoint&) = delete;
  WindowHandle Handle() const { return WindowHandle(m_channel); }
  void Close();

 private:
  std::shared_ptr<detail::Channel> m_channel;
};

// A thread-safe slot holding the current handle of a window that may attach later (the callback
// objects post to the main window, which exists only after login). Posting while nothing is
// attached drops the message.
class PostTarget {
 public:
  void Attach(WindowHandle h);
  void Detach();
  bool Post(Message msg) const;
  bool Post(uint32_t id, int64_t w = 0, int64_t l = 0) const { return Post(Message(id, w, l)); }
  WindowHandle Get() const;

 private:
  mutable std::mutex m_mu;
  WindowHandle m_handle;
};

// Single-thread message loop for the headless runner and the tests. Any thread may post; the
// thread that calls Run / RunUntil / ProcessPending delivers.
class MessageLoop final : public Dispatcher {
 public:
  MessageLoop();
  ~MessageLoop() override;
  void Dispatch(std::function<void()> task) override;

  // Delivers everything queued now (and what those deliveries queue), returns the count.
  int ProcessPending();
  // Delivers the first queued message, if any; false when none was queued.
  bool ProcessOne();
  // Delivers until Quit is called.
  void Run();
  // Delivers until `done()` is true (checked after each delivery and at least every
  // `pollRealMs` real milliseconds) or until `realTimeoutMs` real milliseconds pass (negative:
  // no limit). Returns done().
  bool RunUntil(const std::function<bool()>& done, int realTimeoutMs = -1, int pollRealMs = 5);
  void Quit();
  size_t PendingCount();

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_tasks;
  bool m_quit = false;
};

}  // namespace twap
