// Numbered tasks run on a few threads, their results taken in number order:
// the shape of every parallel step of the host tools (inflating a session's
// chunks, formatting a layer's records), where the output must not depend on
// how many threads did the work.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "parallel/worker_threads.h"

namespace lindec::parallel {

// The threads to use when `requested` are asked for: 0 means one per
// processor this process may run on (at least 1).
unsigned threadCount(unsigned requested);

// Runs work(task, worker) for task 0..count-1 on `threads` threads, `worker`
// (0..threads-1) naming the thread so that each can keep its own state, and
// calls take(task, result) on the calling thread in task order. At most
// `ahead` tasks (at least 1) run or wait beyond the one being taken, which
// bounds the memory their results hold. When take answers false no further
// task starts and the call answers false once the running ones are done.
// With one thread, or one task, everything runs on the calling thread.
template <class Result>
bool runInOrder(size_t count, unsigned threads, size_t ahead,
                const std::function<Result(size_t task, unsigned worker)>& work,
                const std::function<bool(size_t task, Result& result)>& take) {
  if (threads <= 1 || count <= 1) {
    for (size_t task = 0; task < count; ++task) {
      Result result = work(task, 0);
      if (!take(task, result)) return false;
    }
    return true;
  }
  if (ahead == 0) ahead = 1;
  std::mutex mutex;
  std::condition_variable started;  // a slot came free, or stop
  std::condition_variable done;     // a result arrived
  // Task t waits in slot t % ahead: t < taken + ahead, so its slot is free.
  std::vector<std::optional<Result>> slots(ahead);
  size_t next = 0;   // the next task to start
  size_t taken = 0;  // tasks taken so far
  bool stop = false;

  auto run = [&](unsigned worker) {
    std::unique_lock lock(mutex);
    for (;;) {
      started.wait(lock, [&] { return stop || (next < count && next < taken + ahead); });
      if (stop) return;
      const size_t task = next++;
      lock.unlock();
      Result result = work(task, worker);
      lock.lock();
      slots[task % ahead].emplace(std::move(result));
      done.notify_one();
      if (next >= count) return;
    }
  };
  WorkerThreads pool(static_cast<unsigned>(std::min<size_t>(threads, count)), run);

  bool ok = true;
  for (size_t task = 0; task < count && ok; ++task) {
    std::optional<Result>& slot = slots[task % ahead];
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return slot.has_value(); });
    Result result = std::move(*slot);
    slot.reset();
    taken = task + 1;
    lock.unlock();
    started.notify_all();
    ok = take(task, result);
  }
  pool.stop(mutex, &stop, started);
  return ok;
}

// A pipeline of three steps per task: prepare(task, slot) on the calling
// thread in task order (for work that must not run on two threads at once),
// work(task, slot, worker) on `threads` threads, and take(task, slot) on the
// calling thread in task order. A slot holds both what prepare made and
// what work made of it; there are `ahead` slots (at least 1), reused from
// task to task, so what they hold keeps its memory. When take answers false
// no further task starts and the call answers false. With one thread, or
// one task, everything runs on the calling thread.
template <class Slot>
bool runPipeline(size_t count, unsigned threads, size_t ahead,
                 const std::function<void(size_t task, Slot& slot)>& prepare,
                 const std::function<void(size_t task, Slot& slot, unsigned worker)>& work,
                 const std::function<bool(size_t task, Slot& slot)>& take) {
  if (ahead == 0) ahead = 1;
  if (threads <= 1 || count <= 1) {
    Slot slot;
    for (size_t task = 0; task < count; ++task) {
      prepare(task, slot);
      work(task, slot, 0);
      if (!take(task, slot)) return false;
    }
    return true;
  }
  std::mutex mutex;
  std::condition_variable ready;  // a prepared task waits, or stop
  std::condition_variable done;   // a task's work is done
  std::vector<Slot> slots(ahead);
  std::vector<char> finished(ahead, 0);
  size_t prepared = 0;  // tasks handed to the workers
  size_t started = 0;   // tasks a worker has begun
  bool stop = false;

  auto run = [&](unsigned worker) {
    std::unique_lock lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return stop || started < prepared; });
      if (stop) return;
      const size_t task = started++;
      lock.unlock();
      work(task, slots[task % ahead], worker);
      lock.lock();
      finished[task % ahead] = 1;
      done.notify_one();
    }
  };
  WorkerThreads pool(static_cast<unsigned>(std::min<size_t>(threads, count)), run);

  bool ok = true;
  size_t taken = 0;
  while (ok && taken < count) {
    std::unique_lock lock(mutex);
    if (finished[taken % ahead]) {
      finished[taken % ahead] = 0;
      lock.unlock();
      ok = take(taken, slots[taken % ahead]);
      ++taken;
      continue;
    }
    if (prepared < count && prepared < taken + ahead) {
      // The slot is free: its last task has been taken.
      const size_t task = prepared;
      lock.unlock();
      prepare(task, slots[task % ahead]);
      lock.lock();
      ++prepared;
      ready.notify_one();
      continue;
    }
    done.wait(lock, [&] { return finished[taken % ahead] != 0; });
  }
  pool.stop(mutex, &stop, ready);
  return ok;
}

}  // namespace lindec::parallel
