/*
 * Finds a sync field's falling edges in time-ordered transitions and turns the span from first to
 * fifth into a bit time; the count and last level are kept, so a scan can resume.
 */
#include "lin/sync_field.h"

#include <algorithm>

namespace lindec::lin {

SyncEdges SyncEdges::from(std::span<const host::Transition> transitions, int64_t syncStart) {
  SyncEdges edges;
  auto at = std::lower_bound(transitions.begin(), transitions.end(), syncStart,
                             [](const host::Transition& t, int64_t time) { return t.time < time; });
  // With nothing before syncStart the line counts as recessive, so a first entry at level 0 is an
  // edge.
  edges.previous = at == transitions.begin() ? 1 : (at - 1)->level;
  edges.scan({at, transitions.end()});
  return edges;
}

void SyncEdges::scan(std::span<const host::Transition> transitions) {
  // Two entries of one level in a row are the capture's last sample, not
  // an edge.
  for (auto at = transitions.begin(); at != transitions.end() && !complete(); ++at) {
    if (at->level == 0 && previous != 0) falls[found++] = at->time;
    previous = at->level;
  }
}

double SyncEdges::bitTimeNs() const {
  if (!complete() || falls[kSyncFalls - 1] <= falls[0]) return 0;
  return syncBitTimeNs(falls[kSyncFalls - 1] - falls[0]);
}

}  // namespace lindec::lin
