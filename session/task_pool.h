// A few threads that run submitted tasks; each task's future says when it
// is done. With one thread a task runs on the caller, at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

#include "parallel/worker_threads.h"

namespace lindec::session {

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  std::future<void> submit(std::function<void()> task);
  unsigned threads() const { return threads_; }

 private:
  void run();

  unsigned threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> queue_;
  bool stop_ = false;
  parallel::WorkerThreads workers_;  // last: they stop before the queue goes
};

}  // namespace lindec::session
