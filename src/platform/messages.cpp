#include "platform/messages.h"

#include <chrono>

namespace twap {

bool WindowHandle::Post(Message msg) const {
  if (!ch_) return false;
  std::lock_guard<std::mutex> lock(ch_->mu);
  if (!ch_->target || !ch_->dispatcher) return false;
  auto ch = ch_;
  auto holder = std::make_shared<Message>(std::move(msg));
  ch_->dispatcher->Dispatch([ch, holder] {
    MessageTarget* target;
    {
      std::lock_guard<std::mutex> l(ch->mu);
      target = ch->target;
    }
    // The endpoint is closed on this same thread, so the target cannot vanish during delivery.
    if (target) target->HandleMessage(*holder);
  });
  return true;
}

bool WindowHandle::IsAlive() const {
  if (!ch_) return false;
  std::lock_guard<std::mutex> lock(ch_->mu);
  return ch_->target != nullptr;
}

MessageEndpoint::MessageEndpoint(MessageTarget* target, Dispatcher* dispatcher)
    : ch_(std::make_shared<detail::Channel>()) {
  ch_->target = target;
  ch_->dispatcher = dispatcher;
}

MessageEndpoint::~MessageEndpoint() { Close(); }

void MessageEndpoint::Close() {
  std::lock_guard<std::mutex> lock(ch_->mu);
  ch_->target = nullptr;
  ch_->dispatcher = nullptr;
}

void PostTarget::Attach(WindowHandle h) {
  std::lock_guard<std::mutex> lock(mu_);
  handle_ = std::move(h);
}

void PostTarget::Detach() {
  std::lock_guard<std::mutex> lock(mu_);
  handle_ = WindowHandle();
}

bool PostTarget::Post(Message msg) const {
  WindowHandle h = Get();
  return h.Post(std::move(msg));
}

WindowHandle PostTarget::Get() const {
  std::lock_guard<std::mutex> lock(mu_);
  return handle_;
}

MessageLoop::MessageLoop() = default;

MessageLoop::~MessageLoop() {
  std::deque<std::function<void()>> rest;
  {
    std::lock_guard<std::mutex> lock(mu_);
    rest.swap(tasks_);
  }
  // Dropping the closures frees the messages they hold.
}

void MessageLoop::Dispatch(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mu_);
  tasks_.push_back(std::move(task));
  cv_.notify_one();
}

int MessageLoop::ProcessPending() {
  int n = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (tasks_.empty()) return n;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++n;
  }
}

void MessageLoop::Run() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = false;
  }
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
      if (tasks_.empty() && quit_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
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
    std::unique_lock<std::mutex> lock(mu_);
    if (quit_) {
      quit_ = false;
      return done();
    }
    cv_.wait_for(lock, std::chrono::milliseconds(pollRealMs), [&] { return !tasks_.empty() || quit_; });
  }
}

void MessageLoop::Quit() {
  std::lock_guard<std::mutex> lock(mu_);
  quit_ = true;
  cv_.notify_all();
}

size_t MessageLoop::PendingCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return tasks_.size();
}

}  // namespace twap
