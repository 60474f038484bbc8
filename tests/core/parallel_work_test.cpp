// Work spread over threads: every piece done once, and a failure carried back to the caller;
// the same for one piece of work done ahead.
#include "core/parallel_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tarvos {
namespace {

TEST(ParallelWork, DoesEveryPieceOnce) {
  const struct {
    std::size_t count;
    std::size_t threads;
  } cases[] = {{0, 4}, {1, 4}, {3, 8}, {1000, 4}, {1000, 1}, {1000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " pieces on " + std::to_string(c.threads) + " threads");
    std::vector<std::atomic<int>> done(c.count);
    forEachIndexInParallel(c.count, c.threads, [&](std::size_t i) { done[i].fetch_add(1); });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(done[i].load(), 1) << i;
  }
}

// The failure of one piece is thrown to the caller once no piece runs any longer; the pieces
// that had not started are skipped.
TEST(ParallelWork, ThrowsAFailureOnceAllHaveEnded) {
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  const auto work = [&](std::size_t i) {
    running.fetch_add(1);
    started.fetch_add(1);
    if (i == 7) {
      running.fetch_sub(1);
      throw std::runtime_error("piece 7");
    }
    volatile unsigned spin = 0;
    for (int k = 0; k < 20000; ++k) spin = spin + 1;
    running.fetch_sub(1);
  };
  try {
    forEachIndexInParallel(10000, 4, work);
    FAIL() << "the failure was not thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "piece 7");
  }
  EXPECT_EQ(running.load(), 0);
  EXPECT_LT(started.load(), 10000);
}

// Once waited for, the work has run, once, whether waited for again or ended without a wait.
TEST(WorkAhead, RunsOnceAndHasEndedWhenWaitedFor) {
  std::atomic<int> runs{0};
  std::vector<int> made;
  {
    WorkAhead work([&] {
      runs.fetch_add(1);
      made.assign(1000, 7);
    });
    work.wait();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(made.size(), 1000u);
    work.wait();
  }
  EXPECT_EQ(runs.load(), 1);

  std::atomic<int> unwaited{0};
  {
    WorkAhead work([&] { unwaited.fetch_add(1); });
  }
  EXPECT_EQ(unwaited.load(), 1) << "the end waits for the work";
}

// A failure reaches the one who waits, once; nobody waiting, it goes nowhere.
TEST(WorkAhead, ThrowsTheFailureToTheOneWhoWaits) {
  WorkAhead work([] { throw std::runtime_error("unreadable"); });
  try {
    work.wait();
    FAIL() << "the failure was not thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "unreadable");
  }
  EXPECT_NO_THROW(work.wait());
  EXPECT_NO_THROW({ WorkAhead unwaited([] { throw std::runtime_error("unread"); }); });
}

}  // namespace
}  // namespace tarvos
