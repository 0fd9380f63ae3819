#include "analysis/schedule_runs.h"

#include <algorithm>

#include "analysis/bus_statistics.h"

namespace lindec::analysis {

namespace {

constexpr uint8_t kMasterRequestId = 0x3C;
constexpr uint8_t kSlaveResponseId = 0x3D;
constexpr double kSleepNs = 4e9;
// How far ahead tables are compared when the running one stops matching,
// in rounds of the longer table.
constexpr size_t kLookAheadRounds = 2;

struct Header {
  int64_t start = 0;
  uint8_t id = 0;
  bool usable = false;  // no parity error
  std::optional<std::string> name;
};

bool matches(const ScheduleEntry& entry, const Header& header) {
  if (!header.usable) return false;
  // A node-configuration command goes out as a master request.
  if (entry.command) return header.id == kMasterRequestId;
  if (*entry.frame == "MasterReq") return header.id == kMasterRequestId;
  if (*entry.frame == "SlaveResp") return header.id == kSlaveResponseId;
  return header.name && *header.name == *entry.frame;
}

class Follower {
 public:
  Follower(const std::vector<ScheduleTable>& tables, std::vector<Header> headers)
      : tables_(tables), headers_(std::move(headers)) {
    for (const ScheduleTable& table : tables_)
      longest_ = std::max(longest_, table.entries.size());
  }

  std::vector<ScheduleRun> follow() {
    for (size_t k = 0; k < headers_.size(); ++k)
      step(k);
    close();
    return std::move(runs_);
  }

 private:
  // Headers from `k` on that the table takes in turn from `slot`.
  size_t explained(size_t table, size_t slot, size_t k) const {
    const auto& entries = tables_[table].entries;
    const size_t limit = kLookAheadRounds * longest_;
    size_t count = 0;
    while (k + count < headers_.size() && count < limit &&
           matches(entries[(slot + count) % entries.size()], headers_[k + count])) {
      ++count;
    }
    return count;
  }

  struct Fit {
    size_t slot = 0;
    size_t length = 0;
  };
  // A table takes over (or a first run starts) only when it explains a
  // whole round of its entries from here, or all the headers that are left:
  // single matches in traffic that follows no table are no run.
  bool convincing(size_t table, const Fit& fit, size_t k) const {
    return fit.length > 0 &&
           fit.length >= std::min(tables_[table].entries.size(), headers_.size() - k);
  }

  Fit bestFit(size_t table, size_t k) const {
    Fit best;
    for (size_t slot = 0; slot < tables_[table].entries.size(); ++slot) {
      const size_t length = explained(table, slot, k);
      if (length > best.length) best = {slot, length};
    }
    return best;
  }

  void open(size_t table, size_t slot, size_t k) {
    close();
    table_ = table;
    slot_ = slot;
    previous_ = k;
    ScheduleRun run;
    run.table = tables_[table].name;
    run.start = run.end = headers_[k].start;
    for (const ScheduleEntry& entry : tables_[table].entries) {
      run.slots.push_back(
          SlotStats{entry.frame ? *entry.frame : *entry.command, entry.delayMs, {}, 0});
    }
    run_ = std::move(run);
    observed_.assign(tables_[table].entries.size(), {});
  }

  void close() {
    if (!run_) return;
    for (size_t s = 0; s < observed_.size(); ++s) {
      run_->slots[s].observedNs = summarise(observed_[s]);
      run_->slots[s].count = observed_[s].size();
    }
    runs_.push_back(std::move(*run_));
    run_.reset();
    previous_.reset();
  }

  void step(size_t k) {
    const Header& header = headers_[k];
    if (run_ && static_cast<double>(header.start - run_->end) >= kSleepNs) close();
    if (!header.usable) {
      previous_.reset();
      return;
    }
    if (!run_) {
      std::optional<std::pair<size_t, Fit>> best;
      for (size_t t = 0; t < tables_.size(); ++t) {
        const Fit fit = bestFit(t, k);
        if (convincing(t, fit, k) && (!best || fit.length > best->second.length)) best = {{t, fit}};
      }
      if (best) open(best->first, best->second.slot, k);
      return;
    }
    const auto& entries = tables_[table_].entries;
    const size_t next = (slot_ + 1) % entries.size();
    if (matches(entries[next], header)) return take(k, next, true);

    const Fit own = bestFit(table_, k);
    std::optional<std::pair<size_t, Fit>> other;
    for (size_t t = 0; t < tables_.size(); ++t) {
      if (t == table_) continue;
      const Fit fit = bestFit(t, k);
      if (fit.length > own.length && convincing(t, fit, k) &&
          (!other || fit.length > other->second.length)) {
        other = {{t, fit}};
      }
    }
    if (other) return open(other->first, other->second.slot, k);
    if (own.length > 0) {
      run_->missing += (own.slot + entries.size() - next) % entries.size();
      return take(k, own.slot, false);
    }
    ++run_->foreign;
    previous_.reset();
  }

  // The header fills `slot`; the delay since the previous header counts for
  // the slot before when that header filled it.
  void take(size_t k, size_t slot, bool inTurn) {
    if (inTurn && previous_ && *previous_ + 1 == k) {
      observed_[slot_].push_back(
          static_cast<double>(headers_[k].start - headers_[*previous_].start));
    }
    slot_ = slot;
    previous_ = k;
    run_->end = headers_[k].start;
  }

  const std::vector<ScheduleTable>& tables_;
  std::vector<Header> headers_;
  size_t longest_ = 0;
  std::vector<ScheduleRun> runs_;
  std::optional<ScheduleRun> run_;
  size_t table_ = 0;
  size_t slot_ = 0;
  std::optional<size_t> previous_;  // the header that filled slot_
  std::vector<std::vector<double>> observed_;
};

}  // namespace

std::vector<ScheduleRun> followSchedules(const std::vector<ScheduleTable>& tables,
                                         const std::vector<FrameTiming>& frames,
                                         const AnalysisInput& input) {
  std::vector<ScheduleTable> usable;
  for (const ScheduleTable& table : tables) {
    if (!table.entries.empty()) usable.push_back(table);
  }
  if (usable.empty()) return {};
  std::vector<Header> headers;
  headers.reserve(frames.size());
  for (const FrameTiming& frame : frames) {
    Header header{frame.start, frame.id, !(frame.flags & PidError), std::nullopt};
    if (header.usable && input.ldf != nullptr) {
      const uint32_t generation =
          input.layer2 && frame.index >= 0
              ? (*input.layer2)[static_cast<size_t>(frame.index)].configGeneration
              : 0;
      if (auto known = input.ldf->frameById(frame.id, generation)) header.name = known->name;
    }
    headers.push_back(std::move(header));
  }
  return Follower(usable, std::move(headers)).follow();
}

}  // namespace lindec::analysis
