/*
 * Checks message passing between threads. A handle posts into a MessageLoop, and the target's
 * handler runs only when the loop is processed. Payloads count their live instances, which shows
 * whether delivered and dropped messages both free what they carry.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/messages.h"

namespace twap {
namespace {

// Counts live payloads so the tests can see that dropped messages free theirs.
struct Tracked {
  // A plain int, so payloads must not be created or destroyed on two threads at once; the test
  // with a sender joins it before running the loop.
  static inline int live = 0;
  int value;
  explicit Tracked(int v) : value(v) { ++live; }
  // The moved-from object is destroyed as well, so a move has to count up or the total would fall
  // below zero.
  Tracked(Tracked&& o) noexcept : value(o.value) { ++live; }
  ~Tracked() { --live; }
};

class Recorder : public MessageTarget {
 public:
  void HandleMessage(Message& msg) override {
    ids.push_back(msg.id);
    if (auto* t = msg.Payload<Tracked>()) values.push_back(t->value);
  }
  std::vector<uint32_t> ids;
  std::vector<int> values;
};

TEST(MessagesTest, DeliversInOrderOnTheLoopThreadFromOtherThreads) {
  MessageLoop loop;
  Recorder rec;
  MessageEndpoint ep(&rec, &loop);
  WindowHandle h = ep.Handle();
  std::thread sender([h] {
    for (int i = 0; i < 100; ++i) h.Post(Message::WithPayload(WM_USER + 1, Tracked(i)));
  });
  sender.join();
  EXPECT_TRUE(rec.ids.empty());  // nothing is delivered outside the loop
  loop.ProcessPending();
  ASSERT_EQ(rec.values.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(rec.values[i], i);
  EXPECT_EQ(Tracked::live, 0);
}

TEST(MessagesTest, MessagesToAClosedOrAbsentWindowAreDroppedAndFreed) {
  MessageLoop loop;
  WindowHandle h;
  {
    Recorder rec;
    MessageEndpoint ep(&rec, &loop);
    h = ep.Handle();
    EXPECT_TRUE(h.Post(Message::WithPayload(WM_USER + 2, Tracked(1))));  // queued, then the window closes
  }
  EXPECT_FALSE(h.Post(Message::WithPayload(WM_USER + 2, Tracked(2))));
  // Only the first message was queued; the refused one never got in. It counts as processed
  // although its window is gone, and its payload is freed.
  EXPECT_EQ(loop.ProcessPending(), 1);
  EXPECT_EQ(Tracked::live, 0);

  PostTarget target;  // nothing attached yet
  EXPECT_FALSE(target.Post(Message::WithPayload(WM_USER + 3, Tracked(3))));
  EXPECT_EQ(Tracked::live, 0);
}

}  // namespace
}  // namespace twap
