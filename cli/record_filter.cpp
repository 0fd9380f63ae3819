/*
 * Works out which records of a decode a frame filter keeps. The constructor settles the layer-2
 * frames first, counting failed layer-3 items as errors of their frames, then derives the layer-1
 * fields and layer-3 items from the frames kept. The answers sit in one flag list per layer, which
 * keeps() looks up.
 */
#include "cli/record_filter.h"

#include "faults/frame_faults.h"
#include "lindec/records.h"

namespace lindec::cli {

namespace {

// A transport PDU that broke off or lost its order; an item that fails
// only because its frame's flags do (the decoder's error item of a faulty
// frame) adds nothing to the frame's own faults, and a slave-response
// header that no slave answered has none.
bool itemFails(const Layer3Record& item, const Layer2Record& record) {
  if (item.flags & (PduBroken | PduSequenceError)) return true;
  // ItemError counts only against a frame with no flags of its own, while a broken or out-of-order
  // PDU counts whatever the flags.
  return (item.flags & ItemError) != 0 && record.flags == 0;
}

const host::LayerResult* layerOf(const std::vector<host::LayerResult>& results, uint32_t layer) {
  for (const auto& result : results) {
    if (result.layer == layer) return &result;
  }
  return nullptr;
}

template <typename Record>
const Record& recordAt(const host::LayerResult& result, int32_t index) {
  return *static_cast<const Record*>(result.record(index));
}

bool frameMatches(const Layer2Record& record, bool itemError, const FrameFilter& filter) {
  // Both conditions must hold: with errorsOnly and ids {0x10}, a faulty 0x11 is dropped, and so is
  // a 0x10 without faults or failed items.
  if (filter.errorsOnly && faults::faultsOf(record) == 0 && !itemError) return false;
  if (filter.ids.empty()) return true;
  // A header-less run or a faulty identifier names no frame.
  return (record.flags & (Headerless | PidError)) == 0 && filter.ids.count(record.id) != 0;
}

}  // namespace

int32_t firstRecordIndex(const host::LayerResult& layer2, const Layer3Record& item) {
  if (item.recordCount == 0 || item.records == nullptr || layer2.count() == 0) return -1;
  const auto* base = static_cast<const Layer2Record*>(layer2.record(0));
  // Pointer subtraction gives the index, so item.records has to point into layer 2's own array:
  // base + 5 gives 5, and an index outside the array becomes -1.
  const std::ptrdiff_t index = item.records - base;
  return index >= 0 && index < layer2.count() ? static_cast<int32_t>(index) : -1;
}

KeptRecords::KeptRecords(const std::vector<host::LayerResult>& results, const FrameFilter& filter) {
  const host::LayerResult* layer1 = layerOf(results, 1);
  const host::LayerResult* layer2 = layerOf(results, 2);
  const host::LayerResult* layer3 = layerOf(results, 3);
  kept_.resize(3);
  const bool all = !filter.active();
  if (layer1 != nullptr) kept_[0].assign(static_cast<size_t>(layer1->count()), all);
  if (layer2 != nullptr) kept_[1].assign(static_cast<size_t>(layer2->count()), all);
  // Items start as dropped, and the idle markers skipped below stay so even without an active
  // filter.
  if (layer3 != nullptr) kept_[2].assign(static_cast<size_t>(layer3->count()), false);

  std::vector<bool> itemError(kept_[1].size(), false);
  if (layer2 != nullptr && layer3 != nullptr) {
    for (int32_t i = 0; i < layer3->count(); ++i) {
      const Layer3Record& item = recordAt<Layer3Record>(*layer3, i);
      const int32_t first = firstRecordIndex(*layer2, item);
      for (uint32_t k = 0; first >= 0 && k < item.recordCount; ++k) {
        const size_t index = static_cast<size_t>(first) + k;
        if (index < itemError.size() && itemFails(item, recordAt<Layer2Record>(*layer2, index)))
          itemError[index] = true;
      }
    }
  }
  if (!all && layer2 != nullptr) {
    for (int32_t i = 0; i < layer2->count(); ++i) {
      kept_[1][i] = frameMatches(recordAt<Layer2Record>(*layer2, i), itemError[i], filter);
    }
  }
  // A field belongs to the frame whose span holds its start.
  if (!all && layer1 != nullptr && layer2 != nullptr) {
    // The cursor only moves forward, which relies on both layers being in time order. With frames
    // 100-200 and 300-400, a field starting at 200 belongs to the first, while one at 250 moves
    // the cursor on and is dropped, as the second starts later.
    int32_t frame = 0;
    for (int32_t i = 0; i < layer1->count(); ++i) {
      const int64_t start = recordAt<Layer1Record>(*layer1, i).startTime;
      while (frame < layer2->count() && recordAt<Layer2Record>(*layer2, frame).endTime < start)
        ++frame;
      kept_[0][i] = frame < layer2->count() && kept_[1][frame] &&
                    recordAt<Layer2Record>(*layer2, frame).startTime <= start;
    }
  }
  for (int32_t i = 0; layer3 != nullptr && i < layer3->count(); ++i) {
    const Layer3Record& item = recordAt<Layer3Record>(*layer3, i);
    if (item.flags & IdleMarker) continue;
    const int32_t first = layer2 != nullptr ? firstRecordIndex(*layer2, item) : -1;
    // One kept frame is enough to keep an item that spans several; under an active filter, an item
    // without frames is dropped.
    bool keep = all;
    for (uint32_t k = 0; !keep && first >= 0 && k < item.recordCount; ++k) {
      const size_t index = static_cast<size_t>(first) + k;
      keep = index < kept_[1].size() && kept_[1][index];
    }
    kept_[2][i] = keep;
  }
}

bool KeptRecords::keeps(uint32_t layer, int32_t index) const {
  if (layer < 1 || layer > kept_.size()) return true;  // a layer no filter knows
  const std::vector<bool>& kept = kept_[layer - 1];
  // A layer absent from the results has an empty list, so none of its indexes is kept.
  return index >= 0 && static_cast<size_t>(index) < kept.size() && kept[index];
}

}  // namespace lindec::cli
