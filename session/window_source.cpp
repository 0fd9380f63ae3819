/*
 * Joins the prefix, the window and an optional closing sample into one indexed sequence; the
 * constructor counts falling edges through get, so the parts and count_ must be set before that
 * loop.
 */
#include "session/window_source.h"

#include <algorithm>
#include <climits>

namespace lindec::session {

WindowSource::WindowSource(std::vector<host::Transition> prefix,
                           std::span<const host::Transition> window, std::optional<int64_t> end)
    : prefix_(std::move(prefix)), window_(window) {
  // A last transition at 900 with an end of 1000 adds {1000, 1}; one already at 1000 adds nothing,
  // so no time repeats.
  if (end && (window_.empty() || window_.back().time < *end)) {
    final_ = host::Transition{*end, 1};
    hasFinal_ = true;
  }
  const uint64_t total = prefix_.size() + window_.size() + (hasFinal_ ? 1 : 0);
  count_ = static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX));
  bool previousLow = false;
  bool any = false;
  for (int32_t i = 0; i < count_; ++i) {
    int64_t time = 0;
    uint32_t level = 0;
    get(i, &time, &level);
    // A low first sample has no high before it: levels 0, 1, 0 count one edge.
    if (any && level == 0 && !previousLow) ++fallingEdges_;
    previousLow = level == 0;
    any = true;
  }
}

void WindowSource::get(int32_t index, int64_t* time, uint32_t* level) const {
  if (count_ == 0) {
    *time = 0;
    *level = 1;
    return;
  }
  // An index out of range, negative included, reads the last sample.
  if (index < 0 || index >= count_) index = count_ - 1;
  const size_t i = static_cast<size_t>(index);
  const host::Transition* t;
  if (i < prefix_.size()) {
    t = &prefix_[i];
  } else if (i - prefix_.size() < window_.size()) {
    t = &window_[i - prefix_.size()];
  } else {
    t = &final_;
  }
  *time = t->time;
  *level = t->level != 0 ? 1 : 0;
}

}  // namespace lindec::session
