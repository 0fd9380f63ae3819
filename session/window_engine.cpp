#include "session/window_engine.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "session/task_pool.h"

namespace lindec::session {

namespace {

constexpr size_t kTailSlots = 2;
constexpr size_t kMaxTailSlots = 32;
// Windows the cutting thread may have cut ahead of the one dispatched next.
constexpr size_t kCutAhead = 2;
// Blocks the reading thread may have read ahead of the cutter.
constexpr size_t kBlocksAhead = 4;
// From this many threads on, reading and cutting run on threads of their
// own: with two, the engine puts windows in order and writes while they read.
constexpr unsigned kThreadsForReader = 2;

struct Flight {
  Window window;
  std::vector<SlotRef> tail;  // the last slots before the window
  std::vector<SlotRef> prefix;
  WindowPass pass;
  std::future<void> decoded;
  std::future<void> formatted;
  DecodedWindow view;
  std::string output;
  bool sequenced = false;
};

CutterOptions cutterOptions(const EngineOptions& options) {
  CutterOptions cutter = options.cutter;
  cutter.live = options.live.enabled;
  return cutter;
}

std::vector<int64_t> startsOf(const std::vector<SlotRef>& slots) {
  std::vector<int64_t> starts;
  starts.reserve(slots.size());
  for (const SlotRef& slot : slots)
    starts.push_back(slot->start);
  return starts;
}

class Engine {
 public:
  Engine(const EngineOptions& options,
         const std::function<bool(std::vector<host::Transition>*)>& read, WindowConsumer& consumer)
      : options_(options),
        read_(read),
        consumer_(consumer),
        cutter_(cutterOptions(options)),
        ownPool_(options.pool == nullptr ? std::make_unique<TaskPool>(options.threads) : nullptr),
        pool_(options.pool != nullptr ? *options.pool : *ownPool_) {}

  EngineResult run() {
    while (!stopped_) {
      topUp(options_.ahead, false);
      // Every window that can be put in order without waiting is, so that
      // the pool has the formatting of several at once; only when nothing
      // moved does the engine wait, for the oldest thing in flight.
      bool moved = false;
      while (Flight* next = firstUnsequenced()) {
        if (!sequenceable(*next)) break;
        sequence(*next);
        moved = true;
        if (stopped_ || failedAt_ >= 0) break;
      }
      moved = writeReady(false) || moved;
      if (flight_.empty() && !inputLeft()) break;
      if (moved || stopped_) continue;
      if (Flight* next = firstUnsequenced(); next != nullptr && flight_.front().get() == next) {
        sequence(*next);
      } else {
        writeReady(true);
      }
    }
    stopReading();
    for (auto& flight : flight_) {
      if (flight->decoded.valid()) flight->decoded.wait();
      if (flight->formatted.valid()) flight->formatted.wait();
    }
    return result_;
  }

 private:
  // Cuts input until a window is ready or the input ends; false when none
  // is left. With several threads the reading and cutting run on a thread
  // of their own, a few windows ahead.
  // A live input is always read on a thread of its own, and the engine
  // waits for it only when `wait` says so: the windows in flight go out
  // while the line is quiet.
  bool cutMore(bool wait) {
    if (options_.threads <= 1 && !live()) {
      readAndCut();
      return !cut_.empty();
    }
    if (!reader_.joinable()) reader_ = std::thread([this] { readAhead(); });
    std::unique_lock lock(cutMutex_);
    if (wait) cutReady_.wait(lock, [this] { return !cut_.empty() || inputDone_; });
    return !cut_.empty();
  }

  bool live() const { return options_.live.enabled; }

  // One step of the cutter: reads blocks until it gives a window or the
  // input ends, and queues what it gave. Called under no lock on one thread.
  bool readOnce(std::vector<Window>* ready, std::vector<host::Transition>* block) {
    while (ready->empty()) {
      block->clear();
      if (!(readsAhead() ? nextBlock(block) : read_(block))) {
        cutter_.finish(ready);
        return false;
      }
      cutter_.feed(*block, ready);
      if (live()) {
        if (options_.live.caughtUp && options_.live.caughtUp()) cutter_.closeAtLastRestart(ready);
        if (options_.live.streamTime) cutter_.closeIdle(options_.live.streamTime(), ready);
      }
    }
    return true;
  }

  void readAndCut() {
    std::vector<Window> ready;
    std::vector<host::Transition> block;
    if (cut_.empty() && !inputDone_) {
      inputDone_ = !readOnce(&ready, &block);
      for (Window& window : ready)
        cut_.push_back(std::move(window));
    }
  }

  // A live input's stream time is asked right after its block, on the
  // cutting thread: it is not read ahead.
  bool readsAhead() const { return options_.threads >= kThreadsForReader && !live(); }

  // On the reading thread: the input's blocks, a few ahead of the cutter.
  void readBlocks() {
    for (;;) {
      std::vector<host::Transition> block;
      const bool more = read_(&block);
      std::unique_lock lock(cutMutex_);
      blockRoom_.wait(lock, [this] { return blocks_.size() < kBlocksAhead || quit_; });
      if (quit_) return;
      if (more) blocks_.push_back(std::move(block));
      blocksDone_ = !more;
      blockReady_.notify_one();
      if (!more) return;
    }
  }

  bool nextBlock(std::vector<host::Transition>* block) {
    std::unique_lock lock(cutMutex_);
    if (!blockReader_.joinable()) blockReader_ = std::thread([this] { readBlocks(); });
    blockReady_.wait(lock, [this] { return !blocks_.empty() || blocksDone_ || quit_; });
    if (blocks_.empty()) return false;
    *block = std::move(blocks_.front());
    blocks_.pop_front();
    blockRoom_.notify_one();
    return true;
  }

  void readAhead() {
    std::vector<Window> ready;
    std::vector<host::Transition> block;
    bool more = true;
    while (more) {
      {
        std::unique_lock lock(cutMutex_);
        cutRoom_.wait(lock, [this] { return cut_.size() < kCutAhead || quit_; });
        if (quit_) break;
      }
      more = readOnce(&ready, &block);
      std::lock_guard lock(cutMutex_);
      for (Window& window : ready)
        cut_.push_back(std::move(window));
      ready.clear();
      if (!more) inputDone_ = true;
      cutReady_.notify_one();
    }
    std::lock_guard lock(cutMutex_);
    inputDone_ = true;
    cutReady_.notify_one();
  }

  Window takeCut() {
    std::lock_guard lock(cutMutex_);
    Window window = std::move(cut_.front());
    cut_.pop_front();
    cutRoom_.notify_one();
    return window;
  }

  bool inputLeft() {
    std::lock_guard lock(cutMutex_);
    return !cut_.empty() || !inputDone_;
  }

  // Starts decoding windows until `limit` are in flight or no input is left;
  // on a live input, without `block`, only those already cut unless none is
  // in flight.
  void topUp(size_t limit, bool block) {
    while (!stopped_ && failedAt_ < 0 && flight_.size() < limit &&
           cutMore(block || !live() || flight_.empty()))
      dispatch();
  }

  void dispatch() {
    auto flight = std::make_unique<Flight>();
    flight->window = takeCut();
    Window& window = flight->window;
    if (window.forced) {
      if (result_.forcedCuts++ == 0 && !window.transitions.empty())
        result_.firstForcedCut = window.transitions.front().time;
    }
    flight->tail = recentSlots_;
    // The last slots of the stream so far, for the prefix of the next window.
    std::vector<SlotRef> last;
    size_t restarts = 0;
    for (size_t k = window.slotStarts.size();
         k > 0 && restarts < kTailSlots && last.size() < kMaxTailSlots; --k) {
      // A plain slot goes with the slot before it.
      if (k > 1 && isPlainSlot(window, window.slotStarts[k - 1])) continue;
      SlotRef slot = slotAt(window, window.slotStarts[k - 1]);
      if (!slot) continue;
      if (slot->restart || slot->captureStart) ++restarts;
      last.push_back(std::move(slot));
    }
    recentSlots_.insert(recentSlots_.end(), last.rbegin(), last.rend());
    trimTail();
    if (window.number > 0) flight->prefix = prefixSlots(carry_, flight->tail);
    Flight* raw = flight.get();
    flight_.push_back(std::move(flight));
    raw->decoded = pool_.submit([this, raw] { decode(*raw); });
  }

  // The tail keeps the last kTailSlots slots that begin at a restart point,
  // which rebuild the bit time, and the plain slots after them (a live
  // input's traffic after an idle close), at most kMaxTailSlots.
  void trimTail() {
    size_t restarts = 0;
    size_t keep = recentSlots_.size();
    while (keep > 0 && restarts < kTailSlots && recentSlots_.size() - keep < kMaxTailSlots) {
      --keep;
      if (recentSlots_[keep]->restart || recentSlots_[keep]->captureStart) ++restarts;
    }
    recentSlots_.erase(recentSlots_.begin(),
                       recentSlots_.begin() + static_cast<std::ptrdiff_t>(keep));
  }

  void decode(Flight& flight) {
    runWindowPass(options_.recipe, flight.window, flight.prefix, &flight.pass);
  }

  Flight* firstUnsequenced() {
    for (auto& flight : flight_)
      if (!flight->sequenced) return flight.get();
    return nullptr;
  }

  Flight* after(const Flight& flight) {
    for (size_t k = 0; k + 1 < flight_.size(); ++k)
      if (flight_[k].get() == &flight) return flight_[k + 1].get();
    return nullptr;
  }

  static bool ready(const std::future<void>& done) {
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  // Whether `flight` can be put in order now: it and the window after it
  // (whose prefix tells whether the border held) are decoded.
  bool sequenceable(Flight& flight) {
    if (!ready(flight.decoded)) return false;
    if (!flight.window.end || flight.window.idle) return true;
    if (after(flight) == nullptr && !flight.window.following.empty()) return true;
    Flight* next = after(flight);
    return next != nullptr && ready(next->decoded);
  }

  void sequence(Flight& flight) {
    flight.decoded.wait();
    if (flight.window.number > 0) {
      std::vector<SlotRef> expected = prefixSlots(carry_, flight.tail);
      if (startsOf(expected) != flight.pass.prefixSlots) {
        flight.prefix = std::move(expected);
        decode(flight);
        ++result_.redecoded;
      }
    }
    while (flight.pass.passed && flight.window.end) {
      // An idle window the decoder ended at rest goes out as it is; one it
      // did not takes the next window in, whatever its border.
      if (flight.window.idle && endsSettled(flight.pass)) {
        ++result_.idleWritten;
        break;
      }
      if (!flight.window.idle && after(flight) == nullptr && !flight.window.following.empty() &&
          followingAgrees(flight)) {
        ++result_.earlyWritten;
        break;
      }
      Flight* next = after(flight);
      if (next == nullptr) {
        topUp(flight_.size() + 1, true);
        next = after(flight);
        if (next == nullptr) break;
      }
      next->decoded.wait();
      if (!flight.window.idle) {
        const bool rebuilt =
            next->window.forced || borderAgrees(flight.window, flight.pass, next->pass);
        if (rebuilt && !endsInOpenPdu(flight.pass)) break;
      }
      if (flight.window.transitions.size() + next->window.transitions.size() >
          options_.maxMergedTransitions) {
        break;
      }
      takeIn(flight, *next);
      decode(flight);
      ++result_.merged;
    }
    flight.sequenced = true;
    ++result_.windows;
    if (!flight.pass.passed) {
      result_.passed = false;
      result_.error = flight.pass.error;
      for (const host::LayerResult& layer : flight.pass.results)
        if (layer.layer < result_.failedResult.size())
          result_.failedResult[layer.layer] = layer.result;
      failedAt_ = static_cast<int64_t>(flight.window.number);
    }
    if (result_.layers.empty()) {
      for (const host::LayerResult& layer : flight.pass.results)
        result_.layers.push_back(layer.layer);
    }
    carry_ = carryAfter(carry_, flight.window, flight.pass);
    flight.view.window = &flight.window;
    flight.view.pass = &flight.pass;
    flight.view.first = flight.window.number == 0;
    for (const host::LayerResult& layer : flight.pass.results) {
      if (layer.layer >= result_.totals.size()) continue;
      flight.view.firstIndex[layer.layer] = result_.totals[layer.layer];
      result_.totals[layer.layer] += layer.count();
    }
    Flight* raw = &flight;
    flight.formatted = pool_.submit([this, raw] { consumer_.format(raw->view, &raw->output); });
  }

  // Whether the next window, of which only its first transitions are read,
  // will decode this one's last slot as this one did: its prefix's records
  // are settled once its first header is confirmed, which those
  // transitions reach. The same check borderAgrees makes on the whole next
  // window, made before it is complete.
  bool followingAgrees(const Flight& flight) {
    if (endsInOpenPdu(flight.pass)) return false;
    Window next;
    next.number = flight.window.number + 1;
    next.firstSlot = flight.window.firstSlot + flight.window.slotStarts.size();
    next.transitions = flight.window.following;
    next.slotStarts.push_back(next.transitions.front().time);
    const Carry carry = carryAfter(carry_, flight.window, flight.pass);
    WindowPass probe;
    runWindowPass(options_.recipe, next, prefixSlots(carry, recentSlots_), &probe);
    return probe.passed && borderAgrees(flight.window, flight.pass, probe);
  }

  // The next window becomes part of this one.
  void takeIn(Flight& flight, Flight& next) {
    Window& window = flight.window;
    Window& taken = next.window;
    window.transitions.insert(window.transitions.end(), taken.transitions.begin(),
                              taken.transitions.end());
    window.slotStarts.insert(window.slotStarts.end(), taken.slotStarts.begin(),
                             taken.slotStarts.end());
    window.end = taken.end;
    window.idle = taken.idle;
    window.plainSlots.insert(window.plainSlots.end(), taken.plainSlots.begin(),
                             taken.plainSlots.end());
    window.following = std::move(taken.following);
    for (size_t k = 0; k < flight_.size(); ++k) {
      if (flight_[k].get() == &next) {
        flight_.erase(flight_.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
  }

  // Writes the windows at the front whose output is made; with `wait`, waits
  // for the first one. Whether any was written.
  bool writeReady(bool wait) {
    bool wrote = false;
    while (!flight_.empty() && flight_.front()->sequenced) {
      Flight& front = *flight_.front();
      if (!(wait && !wrote) && !ready(front.formatted)) break;
      front.formatted.wait();
      if (!consumer_.take(front.view, front.output)) {
        stopped_ = true;
        result_.stopped = true;
      }
      wrote = true;
      const bool failed = !front.pass.passed;
      flight_.pop_front();
      if (failed) stopped_ = true;
      if (stopped_) break;
    }
    return wrote;
  }

  void stopReading() {
    {
      std::lock_guard lock(cutMutex_);
      quit_ = true;
    }
    cutRoom_.notify_all();
    blockRoom_.notify_all();
    blockReady_.notify_all();
    if (reader_.joinable()) reader_.join();
    if (blockReader_.joinable()) blockReader_.join();
  }

  const EngineOptions& options_;
  const std::function<bool(std::vector<host::Transition>*)>& read_;
  WindowConsumer& consumer_;
  WindowCutter cutter_;
  std::mutex cutMutex_;
  std::condition_variable cutReady_;  // a window was cut, or the input ended
  std::condition_variable cutRoom_;   // a cut window was taken, or quit
  std::deque<Window> cut_;
  bool inputDone_ = false;
  bool quit_ = false;
  std::thread reader_;                  // cuts windows
  std::condition_variable blockReady_;  // a block was read, or the input ended
  std::condition_variable blockRoom_;   // the cutter took a block, or quit
  std::deque<std::vector<host::Transition>> blocks_;
  bool blocksDone_ = false;
  std::thread blockReader_;  // reads blocks
  std::deque<std::unique_ptr<Flight>> flight_;
  std::vector<SlotRef> recentSlots_;
  Carry carry_;
  int64_t failedAt_ = -1;
  bool stopped_ = false;
  EngineResult result_;
  // Last: an own pool's threads stop before anything they use goes. A
  // shared pool runs none of this engine's tasks once run() returns.
  std::unique_ptr<TaskPool> ownPool_;
  TaskPool& pool_;
};

}  // namespace

EngineResult runWindowEngine(const EngineOptions& options,
                             const std::function<bool(std::vector<host::Transition>*)>& read,
                             WindowConsumer& consumer) {
  Engine engine(options, read, consumer);
  return engine.run();
}

}  // namespace lindec::session
