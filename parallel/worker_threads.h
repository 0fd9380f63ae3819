// The threads of one parallel step, started together and stopped together:
// the core that every pool shape of the host tools (tasks in order, a
// pipeline, a queue of submitted tasks) is built on.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lindec::parallel {

class WorkerThreads {
 public:
  WorkerThreads() = default;
  // Starts `count` threads, each running body(worker) for its own worker
  // number 0..count-1 until the body returns.
  template <class Body>
  WorkerThreads(unsigned count, Body body) {
    threads_.reserve(count);
    for (unsigned worker = 0; worker < count; ++worker)
      threads_.emplace_back(body, worker);
  }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { join(); }

  bool empty() const { return threads_.empty(); }

  // Sets *stop under `mutex`, wakes every thread waiting on `wake` and
  // waits for all of them to return. The bodies must return once they see
  // *stop set.
  void stop(std::mutex& mutex, bool* stop, std::condition_variable& wake) {
    {
      std::lock_guard lock(mutex);
      *stop = true;
    }
    wake.notify_all();
    join();
  }

 private:
  void join() {
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    threads_.clear();
  }

  std::vector<std::thread> threads_;
};

}  // namespace lindec::parallel
