#include "session/bus_engines.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "session/task_pool.h"

namespace lindec::session {

namespace {

// Blocks a bus may hold unread before the others wait for it: a bus with
// little traffic would otherwise read the whole capture into the queue of a
// busy one.
constexpr size_t kBlocksHeld = 2;

// Hands each bus its channel's blocks. The capture is read when a bus has
// none left; the others keep theirs until they ask, a few at the most.
class ChannelSplit {
 public:
  ChannelSplit(size_t buses,
               const std::function<bool(std::vector<std::vector<host::Transition>>*)>& read)
      : read_(read), buses_(buses), held_(buses) {}

  bool next(size_t bus, std::vector<host::Transition>* block) {
    std::unique_lock lock(mutex_);
    while (held_[bus].empty() && !ended_) {
      // One bus reads at a time, and reading on would pile up blocks for a
      // bus that is behind: wait for either.
      if (reading_ || !roomForAll()) {
        room_.wait(lock,
                   [&] { return (!reading_ && roomForAll()) || !held_[bus].empty() || ended_; });
        continue;
      }
      // The read runs unlocked, so that the other buses take the blocks
      // they hold meanwhile.
      reading_ = true;
      lock.unlock();
      std::vector<std::vector<host::Transition>> blocks(buses_);
      const bool more = read_(&blocks);
      lock.lock();
      reading_ = false;
      if (!more) {
        ended_ = true;
      } else {
        for (size_t k = 0; k < held_.size(); ++k)  // a bus that left meanwhile takes none
          if (!left_[k] && !blocks[k].empty()) held_[k].push_back(std::move(blocks[k]));
      }
      room_.notify_all();  // buses waiting on their own queue, or to read
    }
    if (held_[bus].empty()) return false;
    *block = std::move(held_[bus].front());
    held_[bus].pop_front();
    room_.notify_all();
    return true;
  }

  // A bus that has ended takes no more; it leaves the split.
  void leave(size_t bus) {
    std::lock_guard lock(mutex_);
    held_[bus].clear();
    left_[bus] = 1;
    room_.notify_all();
  }

 private:
  const std::function<bool(std::vector<std::vector<host::Transition>>*)>& read_;
  const size_t buses_;
  bool roomForAll() const {
    for (size_t k = 0; k < held_.size(); ++k)
      if (!left_[k] && held_[k].size() >= kBlocksHeld) return false;
    return true;
  }

  std::mutex mutex_;
  std::condition_variable room_;  // a bus took a block or left, blocks came, the read ended
  std::vector<std::deque<std::vector<host::Transition>>> held_;
  std::vector<char> left_ = std::vector<char>(held_.size(), 0);
  bool reading_ = false;  // a bus is in read_
  bool ended_ = false;
};

}  // namespace

std::vector<EngineResult> runBusEngines(
    std::vector<BusEngine>& buses, unsigned threads,
    const std::function<bool(std::vector<std::vector<host::Transition>>*)>& read) {
  ChannelSplit split(buses.size(), read);
  return runBusEngines(
      buses, threads,
      [&split](size_t k, std::vector<host::Transition>* block) { return split.next(k, block); },
      [&split](size_t k) { split.leave(k); });
}

std::vector<EngineResult> runBusEngines(
    std::vector<BusEngine>& buses, unsigned threads,
    const std::function<bool(size_t, std::vector<host::Transition>*)>& read,
    const std::function<void(size_t)>& leave) {
  TaskPool pool(threads);
  std::vector<EngineResult> results(buses.size());
  std::vector<std::function<bool(std::vector<host::Transition>*)>> reads;
  for (size_t k = 0; k < buses.size(); ++k)
    reads.push_back([&read, k](std::vector<host::Transition>* block) { return read(k, block); });
  std::vector<std::thread> engines;
  for (size_t k = 0; k < buses.size(); ++k) {
    buses[k].options.pool = &pool;
    engines.emplace_back([&, k] {
      results[k] = runWindowEngine(buses[k].options, reads[k], *buses[k].consumer);
      leave(k);  // an engine that stopped early reads no more
    });
  }
  for (std::thread& engine : engines)
    engine.join();
  return results;
}

}  // namespace lindec::session
