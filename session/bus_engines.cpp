#include "session/bus_engines.h"

#include <deque>
#include <mutex>
#include <thread>

#include "session/task_pool.h"

namespace lindec::session {

namespace {

// Hands each bus its channel's blocks. The capture is read when a bus has
// none left; the others keep theirs until they ask. Every channel's blocks
// cover the same stretch of the capture, so no bus runs far ahead of the
// read.
class ChannelSplit {
 public:
  ChannelSplit(size_t buses,
               const std::function<bool(std::vector<std::vector<host::Transition>>*)>& read)
      : read_(read), held_(buses) {}

  bool next(size_t bus, std::vector<host::Transition>* block) {
    std::lock_guard lock(mutex_);
    while (held_[bus].empty() && !ended_) {
      std::vector<std::vector<host::Transition>> blocks(held_.size());
      if (!read_(&blocks)) {
        ended_ = true;
        break;
      }
      for (size_t k = 0; k < held_.size(); ++k)
        if (!blocks[k].empty()) held_[k].push_back(std::move(blocks[k]));
    }
    if (held_[bus].empty()) return false;
    *block = std::move(held_[bus].front());
    held_[bus].pop_front();
    return true;
  }

 private:
  const std::function<bool(std::vector<std::vector<host::Transition>>*)>& read_;
  std::mutex mutex_;
  std::vector<std::deque<std::vector<host::Transition>>> held_;
  bool ended_ = false;
};

}  // namespace

std::vector<EngineResult> runBusEngines(
    std::vector<BusEngine>& buses, unsigned threads,
    const std::function<bool(std::vector<std::vector<host::Transition>>*)>& read) {
  TaskPool pool(threads);
  ChannelSplit split(buses.size(), read);
  std::vector<EngineResult> results(buses.size());
  std::vector<std::function<bool(std::vector<host::Transition>*)>> reads;
  for (size_t k = 0; k < buses.size(); ++k)
    reads.push_back(
        [&split, k](std::vector<host::Transition>* block) { return split.next(k, block); });
  std::vector<std::thread> engines;
  for (size_t k = 0; k < buses.size(); ++k) {
    buses[k].options.pool = &pool;
    engines.emplace_back(
        [&, k] { results[k] = runWindowEngine(buses[k].options, reads[k], *buses[k].consumer); });
  }
  for (std::thread& engine : engines)
    engine.join();
  return results;
}

}  // namespace lindec::session
