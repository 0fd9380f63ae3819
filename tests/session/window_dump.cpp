/*
 * Decodes a list of transitions through the window engine and turns the records into text that can
 * be compared between runs. A read callback feeds the engine, either in fixed blocks or by a
 * simulated stream clock. The consumer's format step writes a window's records as lines, and its
 * take step sorts those lines by layer. The dump is read only after the engine has returned. It
 * depends on windows being taken one at a time in stream order, since the layer strings are
 * appended to without a lock.
 */
#include "tests/session/window_dump.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace lindec::session {

namespace {

// Style and span borders are kept, so the same words split or styled differently give another
// dump: style 2 with text "ID" becomes "2:ID|".
std::string textOf(const std::vector<host::TextSpan>& spans) {
  std::string text;
  for (const host::TextSpan& span : spans)
    text += std::to_string(span.style) + ":" + span.text + "|";
  return text;
}

class DumpConsumer final : public WindowConsumer {
 public:
  // Writes only to `out` and locals; the shared strings are left to take, so windows can be
  // formatted in parallel.
  void format(const DecodedWindow& window, std::string* out) override {
    host::Host& host = *window.pass->host;
    const host::LayerResult* frames = window.pass->layer(2);
    char line[256];
    for (const host::LayerResult& layer : window.pass->results) {
      for (int32_t i = 0; i < layer.count(); ++i) {
        const void* record = layer.record(i);
        // Record numbers restart in each window, so the window's first index is added: record 3 of
        // a window starting at 120 prints as #123.
        const int64_t index = window.firstIndex[layer.layer] + i;
        switch (layer.layer) {
          case 1: {
            const auto& r = *static_cast<const Layer1Record*>(record);
            std::snprintf(line, sizeof line, "L1 #%lld %lld-%lld k%u f%u v%u ",
                          static_cast<long long>(index), static_cast<long long>(r.startTime),
                          static_cast<long long>(r.endTime), r.kind, r.flags, r.value);
            break;
          }
          case 2: {
            const auto& r = *static_cast<const Layer2Record*>(record);
            std::snprintf(line, sizeof line, "L2 #%lld %lld-%lld g%u f%u d%u id%u n%u cs%u ",
                          static_cast<long long>(index), static_cast<long long>(r.startTime),
                          static_cast<long long>(r.endTime), r.configGeneration, r.flags,
                          r.diagClass, r.id, r.dataCount, r.checksum);
            *out += line;
            const uint8_t* data = frameData(r);
            // The data goes straight to `out` because its length varies. On a null pointer no
            // bytes are written, though n still shows the count.
            for (uint32_t b = 0; b < r.dataCount && data != nullptr; ++b)
              *out += std::to_string(data[b]) + ",";
            // The header part is already in `out`; without this the append after the switch would
            // write it twice.
            line[0] = '\0';
            break;
          }
          case 3: {
            const auto& r = *static_cast<const Layer3Record*>(record);
            // A pointer would differ from run to run, so the item's first frame is written as a
            // global index. The subtraction needs r.records to point into this window's layer 2
            // array: two records in, with a first index of 40, gives r42. Without frames it stays
            // -1.
            int64_t firstFrame = -1;
            if (frames != nullptr && r.records != nullptr && frames->count() > 0) {
              firstFrame = (r.records - static_cast<const Layer2Record*>(frames->record(0))) +
                           window.firstIndex[2];
            }
            std::snprintf(line, sizeof line, "L3 #%lld %lld f%u e%u fr%u n%u r%lld+%u [%s] ",
                          static_cast<long long>(index), static_cast<long long>(r.startTime),
                          r.flags, r.errorFrame, r.frame, r.node,
                          static_cast<long long>(firstFrame), r.recordCount,
                          host.label(3, record).c_str());
            break;
          }
          default:
            line[0] = '\0';
        }
        *out += line;
        *out += textOf(host.display(layer.layer, record));
        *out += '\n';
      }
    }
  }

  // Lines start with their layer: each layer's lines go to its own part,
  // so that the dump is the same however the stream was windowed.
  bool take(const DecodedWindow&, std::string& out) override {
    size_t begin = 0;
    while (begin < out.size()) {
      const size_t end = out.find('\n', begin);
      // The digit after the "L" picks the part: "L2" gives 1. This needs display texts and labels
      // free of newlines, as the rest of a split line would be filed by its own second character.
      const size_t layer = static_cast<size_t>(out[begin + 1] - '1');
      byLayer[std::min<size_t>(layer, 2)].append(out, begin, end - begin + 1);
      begin = end + 1;
    }
    return true;
  }

  std::string byLayer[3];
};

// The engine set up for `options` as the command sets it up.
EngineOptions engineFor(const std::vector<std::pair<std::string, std::string>>& options,
                        uint64_t framesPerWindow, unsigned threads) {
  EngineOptions engine;
  engine.recipe.entry = &PROTO_Interface;
  engine.recipe.options = options;
  // The cutter judges breaks by itself, so it must get the same values as the decoder; an option
  // not given leaves the cutter's default.
  for (const auto& [descriptor, value] : options) {
    if (descriptor == "<jitterSyncFieldDiv>")
      engine.cutter.breaks.jitterSyncFieldDiv = std::stoi(value);
    if (descriptor == "<maxSpikeTime>") engine.cutter.breaks.maxSpikeTime = std::stoll(value);
  }
  engine.cutter.framesPerWindow = framesPerWindow;
  engine.threads = threads;
  engine.ahead = threads + 2;
  return engine;
}

DumpRun dumpWith(const EngineOptions& engine,
                 const std::function<bool(std::vector<host::Transition>*)>& read) {
  DumpConsumer consumer;
  DumpRun run;
  run.result = runWindowEngine(engine, read, consumer);
  run.dump = consumer.byLayer[0] + consumer.byLayer[1] + consumer.byLayer[2];
  return run;
}

}  // namespace

DumpRun dumpDecode(const std::vector<host::Transition>& transitions,
                   const std::vector<std::pair<std::string, std::string>>& options,
                   uint64_t framesPerWindow, unsigned threads) {
  size_t fed = 0;
  // Blocks of an odd size, so that block borders fall anywhere.
  constexpr size_t kBlock = 37;
  return dumpWith(engineFor(options, framesPerWindow, threads),
                  [&](std::vector<host::Transition>* block) {
                    // 100 transitions arrive as 37, 37 and 26, and the fourth read ends the input.
                    if (fed >= transitions.size()) return false;
                    const size_t n = std::min(kBlock, transitions.size() - fed);
                    block->assign(transitions.begin() + static_cast<std::ptrdiff_t>(fed),
                                  transitions.begin() + static_cast<std::ptrdiff_t>(fed + n));
                    fed += n;
                    return true;
                  });
}

// `stepNs` must be positive, or later transitions would never be reached.
DumpRun dumpLiveDecode(const std::vector<host::Transition>& transitions,
                       const std::vector<std::pair<std::string, std::string>>& options,
                       uint64_t framesPerWindow, unsigned threads, int64_t stepNs) {
  EngineOptions engine = engineFor(options, framesPerWindow, threads);
  size_t fed = 0;
  int64_t reached = transitions.empty() ? 0 : transitions.front().time;
  std::atomic<int64_t> streamTime = reached;
  engine.live.enabled = true;
  engine.live.streamTime = [&] { return streamTime.load(); };
  engine.live.caughtUp = [] { return true; };
  return dumpWith(engine, [&](std::vector<host::Transition>* block) {
    if (fed >= transitions.size()) return false;
    reached += stepNs;
    // With transitions at 0, 500 and 900 and steps of 400, the reads give one transition each, at
    // clock 400, 800 and 1200.
    while (fed < transitions.size() && transitions[fed].time <= reached)
      block->push_back(transitions[fed++]);
    // After the last transition the clock stops at its time, not at the end of the step. It still
    // never runs backwards, as that transition lay beyond the previous step.
    streamTime = fed < transitions.size() ? reached : transitions.back().time;
    return true;
  });
}

}  // namespace lindec::session
