// Results come back in task order whatever the threads, the window of tasks
// ahead holds, and a refusing taker stops the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "parallel/ordered_tasks.h"

namespace lindec::parallel {
namespace {

// Later tasks finish first when early ones sleep longest.
void unevenWork(size_t task) {
  // The sleep runs from 0 to 600 microseconds in steps of 50 and depends on the task alone. Task 6
  // sleeps 600 and task 7 only 50, so with several threads the later one tends to finish first.
  std::this_thread::sleep_for(std::chrono::microseconds((task * 7919) % 13 * 50));
}

struct Shape {
  size_t tasks;
  unsigned threads;
  // A window of 0 is expected to behave as 1, which is why the checks use max(1, ahead).
  size_t ahead;
};

class OrderedTasks : public testing::TestWithParam<Shape> {};

TEST_P(OrderedTasks, TakeSeesEveryResultInTaskOrderWithinTheWindow) {
  const Shape shape = GetParam();
  std::atomic<size_t> running{0};
  std::atomic<size_t> mostAhead{0};
  size_t taken = 0;
  // The workers' view of the progress, atomic because they read it while the taker advances it.
  // The plain counter is touched by the taker alone.
  std::atomic<size_t> takenSoFar{0};
  std::vector<size_t> seen;
  const bool ok = runInOrder<std::string>(
      shape.tasks, shape.threads, shape.ahead,
      [&](size_t task, unsigned worker) {
        EXPECT_LT(worker, std::max(1u, shape.threads));
        // No task starts further ahead of the one being taken than the window.
        const size_t ahead = task - std::min(task, takenSoFar.load());
        size_t seenMost = mostAhead.load();
        // Raises the shared maximum without a lock. A failed exchange reloads seenMost, so the
        // loop ends once the value is stored or another worker has stored one at least as large.
        while (ahead > seenMost && !mostAhead.compare_exchange_weak(seenMost, ahead)) {
        }
        ++running;
        unevenWork(task);
        --running;
        return std::to_string(task);
      },
      [&](size_t task, std::string& result) {
        EXPECT_EQ(task, taken);
        EXPECT_EQ(result, std::to_string(task));
        seen.push_back(task);
        takenSoFar = ++taken;
        return true;
      });
  EXPECT_TRUE(ok);
  EXPECT_EQ(seen.size(), shape.tasks);
  EXPECT_LE(mostAhead.load(), std::max<size_t>(1, shape.ahead));
}

TEST_P(OrderedTasks, PipelinePreparesAndTakesInOrderAndReusesItsSlots) {
  const Shape shape = GetParam();
  struct Slot {
    size_t prepared = 0;
    std::string made;
    size_t uses = 0;
  };
  size_t nextPrepared = 0;
  size_t nextTaken = 0;
  size_t mostUses = 0;
  const bool ok = runPipeline<Slot>(
      shape.tasks, shape.threads, shape.ahead,
      [&](size_t task, Slot& slot) {
        EXPECT_EQ(task, nextPrepared++);
        slot.prepared = task;
        ++slot.uses;
      },
      [&](size_t task, Slot& slot, unsigned) {
        unevenWork(task);
        // Built from the slot and not from the task number, so a worker given another task's slot
        // would show: task 5 must yield "15".
        slot.made = std::to_string(slot.prepared * 3);
      },
      [&](size_t task, Slot& slot) {
        EXPECT_EQ(task, nextTaken++);
        EXPECT_EQ(slot.made, std::to_string(task * 3));
        mostUses = std::max(mostUses, slot.uses);
        return true;
      });
  EXPECT_TRUE(ok);
  EXPECT_EQ(nextTaken, shape.tasks);
  // A window smaller than the run means its slots were used again.
  if (shape.tasks > std::max<size_t>(1, shape.ahead) && shape.threads > 1) {
    // With 200 tasks and 3 slots, some slot must serve more than once.
    EXPECT_GT(mostUses, 1u);
  }
}

// The edge shapes are no tasks at all, more threads than tasks, a single thread, and a window of
// 0.
INSTANTIATE_TEST_SUITE_P(Shapes, OrderedTasks,
                         testing::Values(Shape{0, 4, 8}, Shape{1, 4, 8}, Shape{50, 1, 1},
                                         Shape{50, 2, 1}, Shape{200, 4, 3}, Shape{200, 8, 32},
                                         Shape{7, 16, 0}),
                         [](const testing::TestParamInfo<Shape>& info) {
                           return std::to_string(info.param.tasks) + "tasks_" +
                                  std::to_string(info.param.threads) + "threads_" +
                                  std::to_string(info.param.ahead) + "ahead";
                         });

TEST(OrderedTasksStop, ARefusedResultStopsTheRun) {
  for (unsigned threads : {1u, 4u}) {
    std::atomic<size_t> started{0};
    size_t taken = 0;
    const bool ok = runInOrder<size_t>(
        1000, threads, 8,
        [&](size_t task, unsigned) {
          ++started;
          return task;
        },
        [&](size_t task, size_t&) {
          ++taken;
          return task < 10;
        });
    EXPECT_FALSE(ok);
    // Tasks 0 to 9 are accepted and task 10 is refused, which makes 11 calls and none after the
    // refusal.
    EXPECT_EQ(taken, 11u);
    // Only the window beyond the refused task may have started.
    EXPECT_LE(started.load(), 11u + 8u);
  }
}

TEST(OrderedTasksStop, ThreadCountZeroMeansTheHardwareThreads) {
  // The standard lets hardware_concurrency answer 0 when the count is unknown, so at least one
  // thread is what can be asked for here.
  EXPECT_GE(threadCount(0), 1u);
  EXPECT_EQ(threadCount(3), 3u);
}

}  // namespace
}  // namespace lindec::parallel
