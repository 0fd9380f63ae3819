/*
 * Turns the entries a reader feeds into the lanes' builders into blocks, for one channel or
 * several in step. A call for a block first has readOn fill the builders, then takes from them;
 * once the input runs out, complete() runs and the builders are ended. A failure sticks in
 * failed_, so later calls for a block return false without reading.
 */
#include "capture/builder_stream.h"

#include <limits>

#include "capture/channel_select.h"

namespace lindec::capture {

// Does its work once: ended_ makes repeated calls harmless. complete() must come first, while the
// last sample is still to be added.
bool BuilderStream::endInput() {
  if (ended_) return true;
  if (!complete()) return false;
  for (size_t k = 0; k < lanes(); ++k)
    laneBuilder(k).end();
  ended_ = true;
  return true;
}

bool BuilderStream::readAhead(size_t entries) {
  while (!inputEnded_ && mostHeld() < entries) {
    if (!readOn(entries)) return false;
  }
  // The input may end on the very read that reached `entries`, so the end is handled here
  // whichever condition stopped the loop.
  return !inputEnded_ || endInput();
}

bool BuilderStream::next(std::vector<host::Transition>* block) {
  if (failed_) return false;
  if (live_) return nextLive(block);
  if (!readAhead(block_ + TransitionBuilder::kUnsettled)) {
    failed_ = true;
    return false;
  }
  taken_ = true;
  const size_t before = block->size();
  builder_.take(block, block_);
  // The block is appended to, so growth, not size, tells whether anything came; no growth means
  // the end.
  return block->size() > before;
}

bool BuilderStream::nextLive(std::vector<host::Transition>* block) {
  // One read a block while few entries wait, so a block comes back as soon
  // as the input gives anything, and a fast input does not pile up.
  if (!inputEnded_ && mostHeld() < block_ + TransitionBuilder::kUnsettled && !readOn(block_)) {
    failed_ = true;
    return false;
  }
  if (inputEnded_ && !endInput()) {
    failed_ = true;
    return false;
  }
  taken_ = true;
  const size_t before = block->size();
  builder_.takeLive(block, block_);
  // An empty block with true means nothing has come yet; false needs an ended input and nothing
  // left to take.
  return block->size() > before || !ended_;
}

bool BuilderStream::nextLanes(std::vector<std::vector<host::Transition>>* blocks) {
  if (failed_) return false;
  if (!readAhead(block_ + TransitionBuilder::kUnsettled)) {
    failed_ = true;
    return false;
  }
  taken_ = true;
  bool any = false;
  for (size_t k = 0; k < lanes(); ++k) {
    std::vector<host::Transition>& block = (*blocks)[k];
    const size_t before = block.size();
    laneBuilder(k).take(&block, block_);
    any = any || block.size() > before;
  }
  return any;
}

bool BuilderStream::chooseLanes(const std::vector<std::string>& names, const std::string& single,
                                const char* kind, const std::string& where,
                                std::vector<size_t>* chosen, const std::vector<size_t>& numbers) {
  chosen->clear();
  if (everyChannel_) {
    size_t none = 0;
    // With no names, names.size() - 1 below would wrap around, so selectChannel decides the
    // result.
    if (names.empty()) return selectChannel(names, single, kind, where, &none, &error_, numbers);
    for (size_t i = 0; i < names.size(); ++i)
      chosen->push_back(i);
    more_.resize(names.size() - 1);
    for (size_t k = 0; k < names.size(); ++k)
      laneInfo(k).channel = names[k];
    return true;
  }
  const std::vector<std::string> requests = requests_.empty() ? std::vector{single} : requests_;
  for (const std::string& request : requests) {
    size_t index = 0;
    if (!selectChannel(names, request, kind, where, &index, &error_, numbers)) return false;
    // Indices are compared, not request texts, so two spellings of one channel are caught too.
    // Entry k of chosen came from requests[k].
    for (size_t k = 0; k < chosen->size(); ++k) {
      if ((*chosen)[k] != index) continue;
      error_ = where + ": " + kind + " '" + names[index] + "' asked twice ('" + requests[k] +
               "' and '" + request + "'); " + kind + "s: " + listChannels(names, numbers);
      return false;
    }
    chosen->push_back(index);
  }
  // Lane 0 is builder_ and info_ themselves, so three channels need two more lanes.
  more_.resize(chosen->size() - 1);
  for (size_t k = 0; k < chosen->size(); ++k)
    laneInfo(k).channel = names[(*chosen)[k]];
  return true;
}

void BuilderStream::shareFacts() {
  for (Lane& lane : more_) {
    std::string channel = std::move(lane.info.channel);
    // A period of 0 counts as unset and takes info_'s; a lane already at 20 keeps 20.
    const int64_t period = lane.info.samplePeriodNs;
    lane.info = info_;
    lane.info.channel = std::move(channel);
    if (period != 0) lane.info.samplePeriodNs = period;
  }
}

bool BuilderStream::readRest(std::vector<host::Transition>* out) {
  if (taken_ || failed_ || !out->empty()) return TransitionStream::readRest(out);
  taken_ = true;
  // No lane can hold this many entries, so reading stops only at the input's end or an error.
  if (!readAhead(std::numeric_limits<size_t>::max())) {
    failed_ = true;
    return false;
  }
  *out = builder_.finish();
  return true;
}

}  // namespace lindec::capture
