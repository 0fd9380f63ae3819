// A decode run for the Python module: decode's command line parsed by
// decode's own code, the capture streamed through the window engine on a
// thread of its own, and each window turned into a TableBatch that the
// caller takes from a short queue. The caller keeps its own signal
// handling: it stops the decode with cancel().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "python/table_batch.h"

namespace lindec::python {

// What the tables are to hold; the rest is not computed.
struct TableChoice {
  bool frames = true;
  bool signals = true;
  bool stats = true;
  std::set<uint32_t> recordLayers;  // the layers whose records (with their texts) to keep
};

// Why a decode failed, for the caller to raise as its kind of error.
enum class Failure {
  None,
  Usage,        // a bad option or combination of options
  Capture,      // the capture cannot be read
  Ldf,          // the LDF cannot be read or loaded
  Decoder,      // the plug-in failed
  Interrupted,  // cancel() stopped it
};

// One bus of the decode: its channel's name, the LDF's messages, and the
// `lindec stats --format json` object of its traffic.
struct BusOutcome {
  std::string name;
  std::vector<std::string> log;
  std::string statsJson;      // empty unless stats were asked for and the decode passed
  bool sawSyncField = false;  // false: most likely the wrong channel
};

class TableDecode {
 public:
  // `args` are decode's words (the capture and its flags, --plugin
  // included). The decode starts at once.
  TableDecode(std::vector<std::string> args, TableChoice choice, size_t queueDepth = 4);
  ~TableDecode();
  TableDecode(const TableDecode&) = delete;
  TableDecode& operator=(const TableDecode&) = delete;

  enum class Next { Batch, Waiting, End };
  // The next batch, waiting at most `wait` for it: Waiting when none came
  // in that time, End after the last (then failure() says how it ended).
  Next next(TableBatch* batch, std::chrono::milliseconds wait);
  // Stops the decode (it ends as Interrupted unless it was done) and waits
  // for its thread.
  void cancel();

  // Valid after End.
  Failure failure() const { return failure_; }
  const std::string& message() const { return message_; }
  const std::vector<BusOutcome>& buses() const { return buses_; }

  // For the decode's thread.
  bool push(TableBatch&& batch);
  bool stopped() const { return stop_.load(); }

 private:
  void run();

  std::vector<std::string> args_;
  TableChoice choice_;
  size_t depth_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TableBatch> queue_;
  bool done_ = false;
  Failure failure_ = Failure::None;
  std::string message_;
  std::vector<BusOutcome> buses_;
  std::thread thread_;
};

}  // namespace lindec::python
