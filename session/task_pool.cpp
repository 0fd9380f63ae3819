/*
 * Passes submitted tasks through one first-in, first-out queue, guarded by mutex_, to workers that
 * sleep on wake_ until there is work or a stop.
 */
#include "session/task_pool.h"

namespace lindec::session {

TaskPool::TaskPool(unsigned threads)
    : threads_(threads == 0 ? 1 : threads),
      workers_(threads_ <= 1 ? 0 : threads_, [this](unsigned) { run(); }) {}

TaskPool::~TaskPool() {
  workers_.stop(mutex_, &stop_, wake_);
}

std::future<void> TaskPool::submit(std::function<void()> task) {
  std::packaged_task<void()> packaged(std::move(task));
  // Must precede the move into the queue, which empties packaged.
  std::future<void> done = packaged.get_future();
  if (workers_.empty()) {
    packaged();
    return done;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(packaged));
  }
  wake_.notify_one();
  return done;
}

void TaskPool::run() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so others can submit and take tasks; a throw lands in the future.
    task();
  }
}

}  // namespace lindec::session
