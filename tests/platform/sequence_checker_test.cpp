// The sequence checker: which calls count as on the bound sequence, and what a call from elsewhere
// does (the testable failure handler, and the default abort).
#include "platform/sequence_checker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_sequence.h"
#include "support/test_clock.h"

namespace twap::testing {
namespace {

// Runs `call` on a thread of its own and waits for it.
void OnAnotherThread(const std::function<void()>& call) { std::thread(call).join(); }

// Runs `call` as a task of `sequence`, stepped on the calling thread.
void AsTaskOf(EventSequence& sequence, const std::function<void()>& call) {
  sequence.Post(call);
  // The count of one holds only if nothing else was due in the sequence. A failed assertion here
  // returns from this helper alone and the caller carries on, so callers preset their result to
  // the value that fails their case.
  ASSERT_EQ(sequence.RunDue(), 1u);
}

class SequenceCheckerTest : public ::testing::Test {
 protected:
  // The handler swaps the default abort for a record of function names, so a test can go on after
  // a failed check. It captures this fixture, which is why TearDown has to put the previous
  // handler back.
  void SetUp() override {
    m_previous = SequenceChecker::SetFailureHandler(
        [this](const SequenceChecker::Failure& f) { m_failures.push_back(f.function); });
  }
  void TearDown() override { SequenceChecker::SetFailureHandler(std::move(m_previous)); }

  // Declared before the two sequences, so it is constructed before them and destroyed after them.
  ScopedManualClock m_clock{2026, 3, 2, 9, 30, 0};
  EventSequence m_engine;
  EventSequence m_other;
  std::vector<std::string> m_failures;
  SequenceChecker::FailureHandler m_previous;
};

TEST_F(SequenceCheckerTest, AnUnboundCheckerTakesItsFirstCallersThreadAndRefusesTheOthers) {
  SequenceChecker checker;
  EXPECT_TRUE(checker.CalledOnValidSequence());
  EXPECT_TRUE(checker.CalledOnValidSequence()) << "the same thread again";
  // Starts as the opposite of the expected answer, so the check below cannot pass unless the other
  // thread really asked.
  bool elsewhere = true;
  OnAnotherThread([&] { elsewhere = checker.CalledOnValidSequence(); });
  EXPECT_FALSE(elsewhere);

  // Detached, it belongs to whoever asks next.
  checker.DetachFromSequence();
  OnAnotherThread([&] { elsewhere = checker.CalledOnValidSequence(); });
  EXPECT_TRUE(elsewhere);
  // The thread that took the checker over has already ended, yet the binding stays with it and
  // this thread is refused.
  EXPECT_FALSE(checker.CalledOnValidSequence());
}

TEST_F(SequenceCheckerTest, BoundToAnEventSequenceOnlyItsTasksPassWhicheverThreadRunsThem) {
  struct Case {
    const char* caller;
    std::function<bool(SequenceChecker&)> call;
    bool valid;
  };
  // Posts and steps on whichever thread calls it, which lets a later case reuse it from a second
  // thread.
  auto onEngine = [this](SequenceChecker& c) {
    bool ok = false;
    AsTaskOf(m_engine, [&] { ok = c.CalledOnValidSequence(); });
    return ok;
  };
  const std::vector<Case> cases = {
      {"a task of the sequence, stepped on this thread", onEngine, true},
      {"this thread outside any task (it steps the sequence, but is not it)",
       [](SequenceChecker& c) { return c.CalledOnValidSequence(); }, false},
      {"a task of another sequence on the same thread",
       [this](SequenceChecker& c) {
         bool ok = true;
         AsTaskOf(m_other, [&] { ok = c.CalledOnValidSequence(); });
         return ok;
       },
       false},
      {"another thread",
       [](SequenceChecker& c) {
         bool ok = true;
         OnAnotherThread([&] { ok = c.CalledOnValidSequence(); });
         return ok;
       },
       false},
      {"a task of the sequence stepped on another thread",
       [onEngine](SequenceChecker& c) {
         bool ok = false;
         OnAnotherThread([&] { ok = onEngine(c); });
         return ok;
       },
       true},
      {"the stepped sequence's task after a task of another sequence ran inside it",
       [this](SequenceChecker& c) {
         bool ok = false;
         AsTaskOf(m_engine, [&] {
           // The empty task makes RunDue really enter the other sequence, so there is something to
           // restore afterwards.
           m_other.Post([] {});
           // Stepping another sequence from inside a task gives the caller its own sequence back.
           m_other.RunDue();
           ok = c.CalledOnValidSequence();
         });
         return ok;
       },
       true},
  };
  for (const Case& c : cases) {
    SequenceChecker checker;
    // Binding comes before the first call; an unbound checker would accept its first caller and
    // the refusal cases would fail.
    checker.BindTo(m_engine.Token());
    EXPECT_EQ(c.call(checker), c.valid) << c.caller;
    EXPECT_EQ(c.call(checker), c.valid) << c.caller << " (a refused call does not rebind the checker)";
  }
}

TEST_F(SequenceCheckerTest, TheSequencesOwnThreadRunsItsTasksAsTheSequence) {
  SequenceChecker checker;
  checker.BindTo(m_engine.Token());
  bool ok = false;
  // Posted before Start and never stepped here, so the task is left to the sequence's own
  // machinery.
  m_engine.Post([&] { ok = checker.CalledOnValidSequence(); });
  m_engine.Start();
  m_engine.Stop();  // runs what was posted before it returns
  EXPECT_TRUE(ok);
}

TEST_F(SequenceCheckerTest, AFailedCheckNamesTheFunctionToTheHandler) {
  SequenceChecker checker;
  checker.BindTo(m_engine.Token());
  checker.Check("file.cpp", 7, "Handler");  // not a task of the engine's sequence
  AsTaskOf(m_engine, [&] { checker.Check("file.cpp", 8, "Handler"); });
  // One entry covers both calls: the first was reported, the second passed. The names are equal
  // and the handler drops file and line, so this list cannot tell which call failed.
  EXPECT_EQ(m_failures, std::vector<std::string>{"Handler"});
}

using SequenceCheckerDeathTest = SequenceCheckerTest;

TEST_F(SequenceCheckerDeathTest, WithoutAHandlerACallFromAnotherThreadAborts) {
  // In this style the child process runs the test again from its start instead of continuing from
  // a bare fork, which suits a statement that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The returned handler can be dropped, since m_previous still holds the one TearDown restores.
  SequenceChecker::SetFailureHandler(nullptr);
  SequenceChecker checker;
  checker.BindTo(m_engine.Token());
  EXPECT_DEATH(OnAnotherThread([&] { checker.Check("desk.cpp", 42, "DispatchStep"); }),
               "desk.cpp:42: DispatchStep called on sequence [0-9]+, bound to sequence [0-9]+");
}

TEST_F(SequenceCheckerTest, TheMacrosCheckOnlyInBuildsWithTheChecks) {
  struct Bound {
    TWAP_SEQUENCE_CHECKER(m_sequence);
    void Work() { TWAP_CHECK_SEQUENCE(m_sequence); }
  } object;
  TWAP_BIND_SEQUENCE(object.m_sequence, m_engine.Token());
  object.Work();  // not on the engine's sequence
  // The macro is used as a value, so it must be defined in both kinds of build, as zero where the
  // checks are off.
  EXPECT_EQ(m_failures.size(), TWAP_SEQUENCE_CHECKS ? 1u : 0u);
}

}  // namespace
}  // namespace twap::testing
