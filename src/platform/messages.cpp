/*
 * Carries messages from sender threads to a target by way of a channel shared between the handles
 * and the endpoint. Post wraps the message in a closure and gives it to the channel's dispatcher;
 * the closure looks the target up again when it runs, so closing the endpoint in between drops the
 * message. MessageLoop is the queueing dispatcher: it takes tasks off under its mutex and runs
 * them with the mutex released.
 */
#include "platform/messages.h"

#include <chrono>

namespace twap {

bool WindowHandle::Post(Message msg) const {
  if (!m_channel) return false;
  std::lock_guard<std::mutex> lock(m_channel->mu);
  if (!m_channel->target || !m_channel->dispatcher) return false;
  auto ch = m_channel;
  // std::function needs a copyable closure and Message owns a unique_ptr, so the message travels
  // in a shared_ptr.
  auto holder = std::make_shared<Message>(std::move(msg));
  m_channel->dispatcher->Dispatch([ch, holder] {
    MessageTarget* target;
    {
      // The lock ends before HandleMessage, so a handler may post to or close this same channel
      // without deadlock.
      std::lock_guard<std::mutex> l(ch->mu);
      target = ch->target;
    }
    // The endpoint is closed on this same thread, so the target cannot vanish during delivery.
    if (target) target->HandleMessage(*holder);
  });
  return true;
}

bool WindowHandle::IsAlive() const {
  if (!m_channel) return false;
  std::lock_guard<std::mutex> lock(m_channel->mu);
  return m_channel->target != nullptr;
}

MessageEndpoint::MessageEndpoint(MessageTarget* target, Dispatcher* dispatcher)
    : m_channel(std::make_shared<detail::Channel>()) {
  m_channel->target = target;
  m_channel->dispatcher = dispatcher;
}

MessageEndpoint::~MessageEndpoint() { Close(); }

void MessageEndpoint::Close() {
  std::lock_guard<std::mutex> lock(m_channel->mu);
  m_channel->target = nullptr;
  m_channel->dispatcher = nullptr;
}

void PostTarget::Attach(WindowHandle h) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_handle = std::move(h);
}

void PostTarget::Detach() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_handle = WindowHandle();
}

bool PostTarget::Post(Message msg) const {
  // Works on a copy of the handle, so m_mu is not held while the channel is locked and the task
  // queued.
  WindowHandle h = Get();
  return h.Post(std::move(msg));
}

WindowHandle PostTarget::Get() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_handle;
}

MessageLoop::MessageLoop() = default;

MessageLoop::~MessageLoop() {
  // Swapped out so that the closures are destroyed after the lock is released.
  std::deque<std::function<void()>> rest;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    rest.swap(m_tasks);
  }
  // Dropping the closures frees the messages they hold.
}

void MessageLoop::Dispatch(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_tasks.push_back(std::move(task));
  m_cv.notify_one();
}

int MessageLoop::ProcessPending() {
  int n = 0;
  while (ProcessOne()) ++n;
  return n;
}

bool MessageLoop::ProcessOne() {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_tasks.empty()) return false;
    task = std::move(m_tasks.front());
    m_tasks.pop_front();
  }
  task();
  return true;
}

void MessageLoop::Run() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // A Quit called before Run is forgotten here.
    m_quit = false;
  }
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(m_mu);
      m_cv.wait(lock, [&] { return m_quit || !m_tasks.empty(); });
      // Quit ends the loop only once the queue is empty; tasks queued before it still run.
      if (m_tasks.empty() && m_quit) return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
  }
}

bool MessageLoop::RunUntil(const std::function<bool()>& done, int realTimeoutMs, int pollRealMs) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    ProcessPending();
    if (done()) return true;
    if (realTimeoutMs >= 0 &&
        std::chrono::steady_clock::now() - start > std::chrono::milliseconds(realTimeoutMs)) {
      return done();
    }
    std::unique_lock<std::mutex> lock(m_mu);
    if (m_quit) {
      // The quit request is used up here, so the next RunUntil call starts without it.
      m_quit = false;
      return done();
    }
    m_cv.wait_for(lock, std::chrono::milliseconds(pollRealMs), [&] { return !m_tasks.empty() || m_quit; });
  }
}

void MessageLoop::Quit() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_quit = true;
  m_cv.notify_all();
}

size_t MessageLoop::PendingCount() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_tasks.size();
}

}  // namespace twap
