/*
 * Gathers transitions in current_ and splits them into windows at the restart points the finder
 * reports. feed() appends and decides, close() splits at an index, and handOver() passes the
 * finished window out and installs the next. Indexes are relative to the current window, so
 * slotIndexes_, lastFall_ and consumed_ have to move with each cut. finish() comes last.
 */
#include "session/window_cutter.h"

#include <utility>

namespace lindec::session {

WindowCutter::WindowCutter(CutterOptions options) : options_(options), finder_(options.breaks) {}

void WindowCutter::feed(std::span<const host::Transition> block, std::vector<Window>* ready) {
  // Refers to the member, so after a close inside the loop it is the next window's transitions.
  std::vector<host::Transition>& held = current_.transitions;
  for (const host::Transition& transition : block) {
    const size_t local = held.size();
    if (local > 0 && transition.level == 0 && held.back().level != 0) lastFall_ = local;
    if (local == 0 && current_.slotStarts.empty()) {
      current_.slotStarts.push_back(transition.time);
      slotIndexes_.push_back(0);
      // Until it proves a restart point, the first slot after an idle close
      // is plain.
      if (current_.number > 0 && current_.plainSlots.empty() && afterIdle_)
        current_.plainSlots.push_back(transition.time);
    }
    held.push_back(transition);
    const std::optional<uint64_t> restart = finder_.take(consumed_ + local, transition);
    if (restart && *restart == consumed_ && !current_.plainSlots.empty() &&
        current_.plainSlots.front() == held.front().time) {
      current_.plainSlots.clear();
    }
    if (options_.framesPerWindow == 0) continue;
    if (restart && *restart > consumed_) {
      const size_t at = static_cast<size_t>(*restart - consumed_);
      // Window 0's first slot starts at the first sample, not at a restart point, so it does not
      // count: with framesPerWindow 2, window 0 closes at the third restart point after its start.
      const uint64_t frames = current_.slotStarts.size() - (current_.number == 0 ? 1 : 0);
      if (frames >= options_.framesPerWindow) {
        close(at, false, ready);
      } else {
        current_.slotStarts.push_back(held[at].time);
        slotIndexes_.push_back(at);
      }
    }
    if (held.size() > options_.maxTransitions) {
      if (slotIndexes_.size() > 1) {
        close(slotIndexes_.back(), false, ready);
      } else if (lastFall_ > 0) {
        close(lastFall_, true, ready);
      }
    }
  }
}

void WindowCutter::close(size_t at, bool forced, std::vector<Window>* ready) {
  std::vector<host::Transition>& held = current_.transitions;
  Window next;
  next.forced = forced;
  next.transitions.assign(held.begin() + static_cast<std::ptrdiff_t>(at), held.end());
  std::vector<size_t> nextIndexes;
  if (!next.transitions.empty()) {
    next.slotStarts.push_back(next.transitions.front().time);
    nextIndexes.push_back(0);
  }
  size_t keep = 0;
  // With 100 transitions held, slots at 0, 40 and 90 and a cut at 90, keep ends at 2 and the next
  // window gets 10 transitions; the slot at 90 matches neither branch, as the next window already
  // has it at index 0.
  for (size_t k = 0; k < slotIndexes_.size(); ++k) {
    if (slotIndexes_[k] < at) {
      keep = k + 1;
    } else if (slotIndexes_[k] > at) {
      next.slotStarts.push_back(current_.slotStarts[k]);
      nextIndexes.push_back(slotIndexes_[k] - at);
    }
  }
  current_.slotStarts.resize(keep);
  held.resize(at);
  if (!next.transitions.empty()) current_.end = next.transitions.front().time;
  if (options_.live) current_.following = next.transitions;
  handOver(std::move(next), ready);
  slotIndexes_ = std::move(nextIndexes);
  consumed_ += at;
}

void WindowCutter::handOver(Window next, std::vector<Window>* ready) {
  afterIdle_ = false;
  next.number = current_.number + 1;
  // Counts the slots left in the closed window, so close() has to trim slotStarts before handing
  // over.
  next.firstSlot = current_.firstSlot + current_.slotStarts.size();
  ready->push_back(std::move(current_));
  current_ = std::move(next);
  lastFall_ = 0;
}

void WindowCutter::closeAtLastRestart(std::vector<Window>* ready) {
  if (slotIndexes_.size() > 1) close(slotIndexes_.back(), false, ready);
}

bool WindowCutter::closeIdle(int64_t now, std::vector<Window>* ready) {
  const std::vector<host::Transition>& held = current_.transitions;
  if (!options_.live || held.empty() || !finder_.quiet()) return false;
  if (now - held.back().time < kIdleCutBits * finder_.longestBit()) return false;
  current_.end = now;
  current_.idle = true;
  // Added before handOver(), which moves the transitions out from under held.
  consumed_ += held.size();
  slotIndexes_.clear();
  handOver(Window{}, ready);
  // handOver() clears this flag, so it is set afterwards.
  afterIdle_ = true;
  return true;
}

void WindowCutter::finish(std::vector<Window>* ready) {
  current_.end.reset();
  // Goes out even when empty, as right after an idle close.
  ready->push_back(std::move(current_));
  current_ = Window{};  // nothing is fed after the end
}

}  // namespace lindec::session
