#include "session/window_pass.h"

#include <algorithm>
#include <cstring>

#include "lindec/records.h"

namespace lindec::session {

namespace {

// Response services that may advance the configuration generation: assign
// NAD, assign frame identifier, conditional change NAD and assign frame
// identifier range. The others never change an assignment.
bool mayAdvanceGeneration(uint8_t sid) {
  return sid == 0xF0 || sid == 0xF1 || sid == 0xF3 || sid == 0xF7;
}

bool isRequest(const Layer2Record& r) {
  return r.diagClass == ConfigRequest || r.diagClass == ConfigRequestUndefined;
}

// A response the tracker applied to a pending request.
bool isAppliedResponse(const Layer2Record& r) {
  return r.diagClass == ConfigResponse || r.diagClass == UnknownSideEffect ||
         r.diagClass == ResponseUndefined;
}

// The bit time of the header a restart slot begins with: its sync field's
// five falling edges span eight bits.
int64_t slotBitTime(const Slot& slot) {
  constexpr size_t kFirstSyncFall = 2, kLastSyncFall = 10;
  if (!slot.restart || slot.transitions.size() <= kLastSyncFall) return 0;
  return (slot.transitions[kLastSyncFall].time - slot.transitions[kFirstSyncFall].time) / 8;
}

// An unanswered header of identifier 0 (protected identifier 0x80) at
// `later`'s bit time, ending 16 bits before it: a break of 13 bits, a bit of
// delimiter, the sync field 0x55 and the identifier's start bit and seven
// dominant data bits.
void addSeparator(const Slot& earlier, const Slot& later, std::vector<host::Transition>* out) {
  const int64_t bit = slotBitTime(later);
  constexpr int64_t kHeaderBits = 48;  // from the break to the next slot
  if (bit <= 0 || earlier.transitions.empty()) return;
  const int64_t t0 = later.start - kHeaderBits * bit;
  if (t0 - earlier.transitions.back().time < 2 * bit) return;  // no room: leave it out
  auto edge = [&](int64_t bits, uint8_t level) { out->push_back({t0 + bits * bit, level}); };
  edge(0, 0);
  edge(13, 1);
  for (int64_t k = 0; k < 5; ++k) {
    edge(14 + 2 * k, 0);
    edge(15 + 2 * k, 1);
  }
  edge(24, 0);
  edge(32, 1);
}

int64_t startOf(const host::LayerResult& result, int32_t writtenIndex) {
  int64_t start = 0;  // every record begins with its start time
  std::memcpy(&start, result.writtenRecord(writtenIndex), sizeof start);
  return start;
}

void addSlot(std::vector<SlotRef>* slots, const SlotRef& slot) {
  if (!slot) return;
  for (const SlotRef& held : *slots)
    if (held->start == slot->start) return;
  slots->push_back(slot);
}

// The records of `result` (hidden ones included) that start in [from, to).
std::pair<int32_t, int32_t> recordsBetween(const host::LayerResult& result, int64_t from,
                                           int64_t to) {
  int32_t begin = 0;
  while (begin < result.written() && startOf(result, begin) < from)
    ++begin;
  int32_t end = begin;
  while (end < result.written() && startOf(result, end) < to)
    ++end;
  return {begin, end};
}

bool sameRecord(uint32_t layer, const void* a, const void* b) {
  switch (layer) {
    case 1:
      return std::memcmp(a, b, sizeof(Layer1Record)) == 0;
    case 2: {
      const auto& x = *static_cast<const Layer2Record*>(a);
      const auto& y = *static_cast<const Layer2Record*>(b);
      if (x.startTime != y.startTime || x.endTime != y.endTime ||
          x.configGeneration != y.configGeneration || x.flags != y.flags ||
          x.diagClass != y.diagClass || x.id != y.id || x.dataCount != y.dataCount ||
          x.checksum != y.checksum || (x.text == 0) != (y.text == 0)) {
        return false;
      }
      const uint8_t* dx = frameData(x);
      const uint8_t* dy = frameData(y);
      return x.dataCount == 0 || (dx && dy && std::memcmp(dx, dy, x.dataCount) == 0);
    }
    case 3: {
      const auto& x = *static_cast<const Layer3Record*>(a);
      const auto& y = *static_cast<const Layer3Record*>(b);
      return x.startTime == y.startTime && x.flags == y.flags && x.errorFrame == y.errorFrame &&
             x.frame == y.frame && x.node == y.node && x.recordCount == y.recordCount;
    }
    default:
      return true;
  }
}

}  // namespace

const host::LayerResult* WindowPass::layer(uint32_t number) const {
  for (const host::LayerResult& result : results)
    if (result.layer == number) return &result;
  return nullptr;
}

std::vector<SlotRef> prefixSlots(const Carry& carry, const std::vector<SlotRef>& tail) {
  std::vector<SlotRef> slots;
  for (const SlotRef& slot : carry.configuration)
    addSlot(&slots, slot);
  addSlot(&slots, carry.lastRequest);
  for (const SlotRef& slot : tail)
    addSlot(&slots, slot);
  std::sort(slots.begin(), slots.end(),
            [](const SlotRef& a, const SlotRef& b) { return a->start < b->start; });
  return slots;
}

void runWindowPass(const PassRecipe& recipe, const Window& window,
                   const std::vector<SlotRef>& prefix, WindowPass* pass) {
  std::vector<host::Transition> leading;
  pass->prefixSlots.clear();
  const Slot* previous = nullptr;
  for (const SlotRef& slot : prefix) {
    if (previous != nullptr && previous->lastOrdinal + 1 != slot->ordinal) {
      addSeparator(*previous, *slot, &leading);
    }
    previous = slot.get();
    // Before a break the line is recessive: without that sample the decoder
    // would take the break for a line dominant from the start.
    if (leading.empty() && !slot->captureStart && !slot->transitions.empty())
      leading.push_back({slot->transitions.front().time - 1, 1});
    leading.insert(leading.end(), slot->transitions.begin(), slot->transitions.end());
    pass->prefixSlots.push_back(slot->start);
  }
  // An empty window (the end of a live stream after an idle close) keeps
  // none of its prefix's records.
  const bool hidesPrefix = !prefix.empty();
  const int64_t cut = !hidesPrefix                 ? 0
                      : window.transitions.empty() ? INT64_MAX
                                                   : window.transitions.front().time;

  pass->entry = recipe.entry;
  pass->host = std::make_unique<host::Host>();
  pass->samples =
      std::make_unique<WindowSource>(std::move(leading), window.transitions, window.end);
  pass->results.clear();
  pass->passed = false;
  host::Host& host = *pass->host;
  for (const auto& [descriptor, value] : recipe.options)
    host.options().set(descriptor, value);
  pass->started = recipe.entry(host.proto(), 0) == 1;
  if (!pass->started) {
    pass->error = "the plug-in could not create a decoder (PROTO_Interface answered -1)";
    return;
  }
  host.setSamples(pass->samples.get());
  if (recipe.cancelled) host.setPollHook(recipe.cancelled);
  pass->passed = host::runDecodePass(host, &pass->results, &pass->error, recipe.lastLayer);
  host.setPollHook({});
  host.setSamples(nullptr);
  // Each window keeps the records that start from its first transition on
  // and before the next window's: the windows share out the records of one
  // pass by their start times.
  for (host::LayerResult& result : pass->results) {
    if (hidesPrefix) result.first = recordsBetween(result, INT64_MIN, cut).second;
    if (window.end) {
      int32_t end = result.written();
      while (end > result.first && startOf(result, end - 1) >= *window.end)
        --end;
      result.end = end;
    }
  }
}

SlotRef slotAt(const Window& window, int64_t t) {
  const auto& starts = window.slotStarts;
  auto it = std::upper_bound(starts.begin(), starts.end(), t);
  if (it == starts.begin()) return nullptr;
  auto plain = [&](std::vector<int64_t>::const_iterator at) { return isPlainSlot(window, *at); };
  auto first = it - 1;
  while (first != starts.begin() && plain(first))
    --first;
  auto next = first + 1;
  while (next != starts.end() && plain(next))
    ++next;
  const int64_t start = *first;
  const bool last = next == starts.end();
  auto byTime = [](const host::Transition& a, int64_t time) { return a.time < time; };
  const auto& all = window.transitions;
  auto from = std::lower_bound(all.begin(), all.end(), start, byTime);
  auto to = last ? all.end() : std::lower_bound(from, all.end(), *next, byTime);
  auto slot = std::make_shared<Slot>();
  slot->start = start;
  slot->end = last ? window.end.value_or(INT64_MAX) : *next;
  slot->restart = (window.number > 0 || first != starts.begin()) && !plain(first);
  slot->captureStart = window.number == 0 && from == all.begin();
  slot->ordinal = window.firstSlot + static_cast<uint64_t>(first - starts.begin());
  slot->lastOrdinal = window.firstSlot + static_cast<uint64_t>(next - starts.begin()) - 1;
  slot->transitions.assign(from, to);
  return slot;
}

Carry carryAfter(const Carry& before, const Window& window, const WindowPass& pass) {
  Carry carry = before;
  const host::LayerResult* frames = pass.layer(2);
  if (frames == nullptr) return carry;
  for (int32_t i = 0; i < frames->count(); ++i) {
    const auto& r = *static_cast<const Layer2Record*>(frames->record(i));
    if (isRequest(r)) {
      carry.lastRequest = slotAt(window, r.startTime);
    } else if (isAppliedResponse(r) && r.dataCount > 2 && mayAdvanceGeneration(frameData(r)[2])) {
      addSlot(&carry.configuration, carry.lastRequest);
      addSlot(&carry.configuration, slotAt(window, r.startTime));
    }
  }
  return carry;
}

bool endsInOpenPdu(const WindowPass& pass) {
  const host::LayerResult* items = pass.layer(3);
  const host::LayerResult* frames = pass.layer(2);
  if (items == nullptr || frames == nullptr || frames->written() == 0) return false;
  const auto* lastFrame =
      static_cast<const Layer2Record*>(frames->writtenRecord(frames->written() - 1));
  for (int32_t i = items->written() - 1; i >= 0; --i) {
    const auto& item = *static_cast<const Layer3Record*>(items->writtenRecord(i));
    if (item.flags == IdleMarker) continue;
    if (!(item.flags & PduBroken) || item.records == nullptr) return false;
    const Layer2Record* itemLast = item.records + (item.recordCount - 1);
    return itemLast == lastFrame && (item.recordCount > 1 || lastFrame->diagClass == FirstFrame);
  }
  return false;
}

bool endsSettled(const WindowPass& pass) {
  if (endsInOpenPdu(pass)) return false;
  const host::LayerResult* frames = pass.layer(2);
  if (frames == nullptr || frames->written() == 0) return true;
  const auto& last =
      *static_cast<const Layer2Record*>(frames->writtenRecord(frames->written() - 1));
  return (last.flags & (Incomplete | Headerless)) == 0;
}

bool borderAgrees(const Window& window, const WindowPass& pass, const WindowPass& next) {
  if (window.slotStarts.empty() || !window.end) return true;
  const int64_t from = window.slotStarts.back();
  const int64_t to = *window.end;
  for (const host::LayerResult& ours : pass.results) {
    const host::LayerResult* theirs = next.layer(ours.layer);
    if (theirs == nullptr) continue;
    const auto [a, aEnd] = recordsBetween(ours, from, to);
    const auto [b, bEnd] = recordsBetween(*theirs, from, to);
    if (aEnd - a != bEnd - b) return false;
    for (int32_t k = 0; k < aEnd - a; ++k) {
      if (!sameRecord(ours.layer, ours.writtenRecord(a + k), theirs->writtenRecord(b + k)))
        return false;
    }
  }
  return true;
}

}  // namespace lindec::session
