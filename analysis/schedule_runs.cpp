#include "analysis/schedule_runs.h"

#include <algorithm>
#include <deque>

#include "analysis/running_stats.h"
#include "lin/frame_ids.h"
#include "lin/sleep.h"

namespace lindec::analysis {

namespace {

using lin::kMasterRequestId;
using lin::kSlaveResponseId;
constexpr double kSleepNs = lin::kBusSleepNs;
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
  if (!entry.carries.empty()) {
    return header.name && std::find(entry.carries.begin(), entry.carries.end(), *header.name) !=
                              entry.carries.end();
  }
  // A node-configuration command goes out as a master request.
  if (entry.command) return header.id == kMasterRequestId;
  if (*entry.frame == "MasterReq") return header.id == kMasterRequestId;
  if (*entry.frame == "SlaveResp") return header.id == kSlaveResponseId;
  return header.name && *header.name == *entry.frame;
}

}  // namespace

// The headers from the first not yet followed on; each is followed once
// the look-ahead it needs has come in.
class ScheduleFollower::Follower {
 public:
  Follower(std::vector<ScheduleTable> tables) : tables_(std::move(tables)) {
    for (const ScheduleTable& table : tables_)
      longest_ = std::max(longest_, table.entries.size());
  }

  void add(Header header) {
    headers_.push_back(std::move(header));
    ++total_;
    while (next_ + kLookAheadRounds * longest_ <= total_)
      step(next_++);
    drop();
  }

  std::vector<ScheduleRun> finish() {
    while (next_ < total_)
      step(next_++);
    close();
    return std::move(runs_);
  }

 private:
  // Headers from `k` on that the table takes in turn from `slot`.
  // A sporadic slot may go by without a header.
  bool silentSlot(const ScheduleEntry& entry) const { return !entry.carries.empty(); }

  // The slot from `slot` on that `header` fills, passing silent sporadic
  // slots; nullopt when it fills none of them.
  std::optional<size_t> slotFilled(size_t table, size_t slot, const Header& header) const {
    const auto& entries = tables_[table].entries;
    for (size_t step = 0; step < entries.size(); ++step) {
      const size_t at = (slot + step) % entries.size();
      if (matches(entries[at], header)) return at;
      if (!silentSlot(entries[at])) return std::nullopt;
    }
    return std::nullopt;
  }

  const Header& header(size_t k) const { return headers_[k - base_]; }

  // Headers before the one to follow next are no longer read.
  void drop() {
    while (base_ < next_) {
      headers_.pop_front();
      ++base_;
    }
  }

  size_t explained(size_t table, size_t slot, size_t k) const {
    const size_t limit = kLookAheadRounds * longest_;
    size_t count = 0;
    while (k + count < total_ && count < limit) {
      const std::optional<size_t> filled = slotFilled(table, slot, header(k + count));
      if (!filled) break;
      slot = *filled + 1;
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
    return fit.length > 0 && fit.length >= std::min(roundHeaders(table), total_ - k);
  }

  // The headers one round of the table sends at least: silent sporadic
  // slots send none.
  size_t roundHeaders(size_t table) const {
    const auto& entries = tables_[table].entries;
    const auto sent = std::count_if(entries.begin(), entries.end(),
                                    [&](const ScheduleEntry& e) { return !silentSlot(e); });
    return std::max<size_t>(1, static_cast<size_t>(sent));
  }

  // Entries a header at `to` leaves out after the one expected at `from`,
  // sporadic slots not counted (they may send nothing).
  size_t missedBetween(size_t table, size_t from, size_t to) const {
    const auto& entries = tables_[table].entries;
    size_t missed = 0;
    for (size_t at = from; at != to; at = (at + 1) % entries.size()) {
      missed += !silentSlot(entries[at]);
    }
    return missed;
  }

  Fit bestFit(size_t table, size_t k) const {
    Fit best;
    for (size_t slot = 0; slot < tables_[table].entries.size(); ++slot) {
      const size_t length = explained(table, slot, k);
      // The slot the first header fills, past silent sporadic ones.
      if (length > best.length) best = {*slotFilled(table, slot, header(k)), length};
    }
    return best;
  }

  void open(size_t table, size_t slot, size_t k) {
    close();
    table_ = table;
    slot_ = slot;
    previous_ = {k, header(k).start};
    ScheduleRun run;
    run.table = tables_[table].name;
    run.start = run.end = header(k).start;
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
      run_->slots[s].observedNs = observed_[s].stats();
      run_->slots[s].count = observed_[s].count();
    }
    runs_.push_back(std::move(*run_));
    run_.reset();
    previous_.reset();
  }

  void step(size_t k) {
    const Header& current = header(k);
    if (run_ && static_cast<double>(current.start - run_->end) >= kSleepNs) close();
    if (!current.usable) {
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
    if (matches(entries[next], current)) return take(k, next, true);
    // Past sporadic slots that sent nothing; the delay spans them, so it
    // counts for no slot.
    if (auto filled = slotFilled(table_, next, current)) return take(k, *filled, false);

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
      run_->missing += missedBetween(table_, next, own.slot);
      return take(k, own.slot, false);
    }
    ++run_->foreign;
    previous_.reset();
  }

  // The header fills `slot`; the delay since the previous header counts for
  // the slot before when that header filled it.
  void take(size_t k, size_t slot, bool inTurn) {
    if (inTurn && previous_ && previous_->first + 1 == k)
      observed_[slot_].add(header(k).start - previous_->second);
    slot_ = slot;
    previous_ = {k, header(k).start};
    run_->end = header(k).start;
  }

  const std::vector<ScheduleTable> tables_;
  std::deque<Header> headers_;
  size_t base_ = 0;   // the index of headers_[0] among all headers
  size_t total_ = 0;  // headers added
  size_t next_ = 0;   // the header to follow next
  size_t longest_ = 0;
  std::vector<ScheduleRun> runs_;
  std::optional<ScheduleRun> run_;
  size_t table_ = 0;
  size_t slot_ = 0;
  // The header that filled slot_ and its start.
  std::optional<std::pair<size_t, int64_t>> previous_;
  std::vector<RunningStats> observed_;
};

ScheduleFollower::ScheduleFollower(const std::vector<ScheduleTable>& tables, const LdfView* ldf)
    : ldf_(ldf) {
  std::vector<ScheduleTable> usable;
  for (const ScheduleTable& table : tables) {
    if (!table.entries.empty()) usable.push_back(table);
  }
  if (!usable.empty()) follower_ = std::make_unique<Follower>(std::move(usable));
}

ScheduleFollower::~ScheduleFollower() = default;

void ScheduleFollower::add(const FrameTiming& frame, uint32_t generation) {
  if (!follower_) return;
  Header header{frame.start, frame.id, !(frame.flags & PidError), std::nullopt};
  if (header.usable && ldf_ != nullptr) {
    if (auto known = ldf_->frameById(frame.id, generation)) header.name = known->name;
  }
  follower_->add(std::move(header));
}

std::vector<ScheduleRun> ScheduleFollower::finish() {
  return follower_ ? follower_->finish() : std::vector<ScheduleRun>();
}

}  // namespace lindec::analysis
