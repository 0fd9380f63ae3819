#include "tests/property/traffic_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/jitter_default.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "synth/script_renderer.h"

namespace lindec::property {
namespace {

using synth::RenderedField;

constexpr double kNsPerSecond = 1e9;
// Edges of the rendering are rounded to the nanosecond, and sample times
// to whole nanoseconds below them.
constexpr double kSlackNs = 2;
// Enough to see what went wrong without drowning in its consequences.
constexpr size_t kMaxProblems = 12;

std::string hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// A layer-1 record the decode must write.
struct ExpectedField {
  uint32_t kind;
  uint8_t value;
  uint32_t flags;
  int64_t start;
  int64_t end;   // break and sync: the rise that ends their dominant phase
  double bitNs;  // character: the true bit time of the grid it is sampled on
  size_t item;   // the script item that sent it
};

// A layer-2 record the decode must write, with the expected layer-1
// records it spans.
struct ExpectedFrame {
  uint8_t flags = 0;
  uint8_t id = 0;
  std::vector<uint8_t> data;
  uint8_t checksum = 0;
  size_t first = 0;
  size_t last = 0;
  const ClusterFrame* frame = nullptr;
  bool checksumTaken = false;
};

std::string describe(const ExpectedField& f) {
  static const char* const kKinds[] = {"break", "sync", "byte"};
  std::string out = kKinds[f.kind];
  if (f.kind == KindData) out += " " + hex(f.value) + " flags " + std::to_string(f.flags);
  return out + " at " + std::to_string(f.start) + " (item " + std::to_string(f.item) + ")";
}

std::string describe(const Layer1Record& r) {
  static const char* const kKinds[] = {"break", "sync", "byte"};
  std::string out = r.kind <= KindData ? kKinds[r.kind] : "kind " + std::to_string(r.kind);
  if (r.kind == KindData) out += " " + hex(r.value) + " flags " + std::to_string(r.flags);
  return out + " at " + std::to_string(r.startTime);
}

std::string describeBytes(const uint8_t* bytes, size_t count) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i)
    out += (i ? " " : "") + hex(bytes[i]).substr(2);
  return out + "]";
}

std::string describe(uint8_t flags, uint8_t id, const uint8_t* data, size_t count,
                     uint8_t checksum) {
  return "id " + hex(id) + " flags " + hex(flags) + " data " + describeBytes(data, count) +
         " checksum " + hex(checksum);
}

std::string describe(const ExpectedFrame& f) {
  return describe(f.flags, f.id, f.data.data(), f.data.size(), f.checksum);
}

std::string describe(const Layer2Record& r) {
  return describe(r.flags, r.id, frameData(r), r.dataCount, r.checksum);
}

// The line as a sigrok session samples it: sample i lies at
// floor(i * 1e9 / rate) and takes the level in force at that time, so an
// edge moves to the next sample and pulses between two samples vanish.
// Products stay within 64 bits: the longest case lasts some 10^10 ns, at
// a few hundred samples per bit.
std::vector<host::Transition> sampled(const std::vector<host::Transition>& line, uint64_t rate) {
  constexpr uint64_t kNs = 1'000'000'000u;
  const auto timeOf = [rate](int64_t sample) {
    return static_cast<int64_t>(static_cast<uint64_t>(sample) * kNs / rate);
  };
  const auto firstAtOrAfter = [rate](int64_t time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time) * rate + kNs - 1) / kNs);
  };
  const int64_t lastSample =
      static_cast<int64_t>(static_cast<uint64_t>(line.back().time) * rate / kNs);
  std::vector<std::pair<int64_t, uint8_t>> changes;  // sample index, level from there on
  for (const host::Transition& t : line) {
    const int64_t sample = firstAtOrAfter(t.time);
    if (sample > lastSample) break;
    const uint8_t level = t.level == 0 ? 0 : 1;
    if (!changes.empty() && changes.back().first == sample) changes.pop_back();
    if (!changes.empty() && changes.back().second == level) continue;
    changes.push_back({sample, level});
  }
  std::vector<host::Transition> out;
  for (const auto& [sample, level] : changes)
    out.push_back({timeOf(sample), level});
  if (out.back().time != timeOf(lastSample)) out.push_back({timeOf(lastSample), out.back().level});
  return out;
}

std::vector<ExpectedField> expectedLayer1(const TrafficCase& traffic,
                                          const synth::RenderedScript& rendered) {
  std::vector<ExpectedField> out;
  for (size_t i = 0; i < traffic.plans.size(); ++i) {
    const ItemPlan& plan = traffic.plans[i];
    const synth::RenderedItem& item = rendered.items[i];
    // Before the first header the decoder has no grid and discards pulses.
    if (plan.seen == Seen::Nothing || plan.gridBitNs == 0) continue;
    if (plan.seen == Seen::Pulse) {
      out.push_back({KindData, plan.pulseValue, plan.pulseFlags, item.start, 0, plan.gridBitNs, i});
      continue;
    }
    for (size_t k = 0; k < item.fieldCount; ++k) {
      const RenderedField& f = rendered.fields[item.firstField + k];
      uint8_t mask = 0;
      for (const auto& [field, bits] : plan.flips) {
        if (field == k) mask ^= bits;
      }
      const uint32_t stopFlags =
          f.stop == synth::StopBit::Dominant ? static_cast<uint32_t>(StopBitError) : 0u;
      if (plan.seen == Seen::Bytes && plan.breakAsByte && f.kind == RenderedField::Kind::Break) {
        out.push_back({KindData, 0x00, StopBitError, f.start, 0, plan.gridBitNs, i});
      } else if (plan.seen == Seen::Header && f.kind == RenderedField::Kind::Break) {
        out.push_back({KindBreak, 0, 0, f.start, f.end, plan.gridBitNs, i});
      } else if (plan.seen == Seen::Header && f.kind == RenderedField::Kind::Sync) {
        out.push_back({KindSync, 0, 0, f.start, f.end, plan.gridBitNs, i});
      } else {
        out.push_back({KindData, static_cast<uint8_t>(f.value ^ mask), stopFlags, f.start, 0,
                       plan.gridBitNs, i});
      }
    }
  }
  return out;
}

const ClusterFrame* clusterFrame(const TrafficCase& traffic, uint8_t id) {
  for (const ClusterFrame& f : traffic.cluster) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

// What layer 2 makes of the expected layer-1 records: a frame from each
// header, its response up to the LDF's length and then its checksum, and
// the characters that no header claims as runs of header-less bytes.
std::vector<ExpectedFrame> expectedLayer2(const TrafficCase& traffic,
                                          const std::vector<ExpectedField>& fields) {
  enum class State { Idle, BreakSeen, SyncSeen, InFrame, Headerless };
  std::vector<ExpectedFrame> out;
  State state = State::Idle;
  size_t breakIndex = 0;
  constexpr size_t kNone = SIZE_MAX;
  size_t open = kNone;  // the record not yet completed
  uint8_t pid = 0;
  const auto close = [&] {
    if (open == kNone) return;
    ExpectedFrame& f = out[open];
    if (f.frame != nullptr && (f.data.size() < f.frame->length || !f.checksumTaken)) {
      f.flags |= Incomplete;
    }
    open = kNone;
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    const ExpectedField& field = fields[i];
    if (field.kind == KindBreak) {
      close();
      state = State::BreakSeen;
      breakIndex = i;
      continue;
    }
    if (field.kind == KindSync) {
      state = state == State::BreakSeen ? State::SyncSeen : State::Idle;
      continue;
    }
    if (state == State::BreakSeen) continue;
    if (state == State::Idle) {
      close();
      out.push_back({Headerless, 0, {}, 0, i, i, nullptr, false});
      open = out.size() - 1;
      state = State::Headerless;
    } else if (state == State::SyncSeen) {
      out.push_back({0, 0, {}, 0, breakIndex, i, nullptr, false});
      open = out.size() - 1;
      pid = field.value;
      const uint8_t id = pid & synth::kMaxFrameId;
      if (synth::protectedId(id) != pid) {
        out.back().flags |= PidError;
        out.back().id = pid;
        state = State::Idle;
      } else {
        out.back().id = id;
        out.back().frame = clusterFrame(traffic, id);
        if (out.back().frame == nullptr) out.back().flags |= IdUndefined;
        state = out.back().frame == nullptr ? State::Idle : State::InFrame;
      }
      if (field.flags != 0) out.back().flags |= PhysicalBitError;
      continue;
    }
    ExpectedFrame& f = out[open];
    f.last = i;
    if (field.flags != 0) f.flags |= PhysicalBitError;
    if (state == State::InFrame && f.data.size() == f.frame->length) {
      f.checksum = field.value;
      f.checksumTaken = true;
      if (field.value != synth::linChecksum(f.frame->model, pid, f.data)) f.flags |= ChecksumError;
      state = State::Idle;
    } else {
      f.data.push_back(field.value);
    }
  }
  close();
  return out;
}

// The layer-2 display text of an expected record.
std::string expectedDisplay(const TrafficCase& traffic, const ExpectedFrame& f) {
  std::string out;
  if (f.flags & Headerless) {
    out = std::to_string(f.data.size()) + " data bytes";
  } else {
    out = std::string(f.flags & PidError ? "PID: " : "ID: ") + hex(f.id) + " (" +
          (clusterFrame(traffic, f.id) != nullptr ? "UF" : "NA") + ")";
  }
  for (const uint8_t b : f.data)
    out += ", " + hex(b);
  if ((f.flags & ~Headerless) == 0) return out;
  out += "    ";
  if (f.flags & PhysicalBitError) out += "Physical bit error! ";
  if (f.flags & PidError) out += "PID error! ";
  if (f.flags & Incomplete) {
    out += "Frame incomplete, " + std::to_string(f.frame->length - f.data.size()) +
           " data byte(s) + checksum are missing! ";
  }
  if (f.flags & IdUndefined) out += "ID not defined! ";
  if (f.flags & ChecksumError) out += "Checksum eror! ";
  return out;
}

// The layer-3 display text of the item of an expected record.
std::string expectedItemDisplay(const ExpectedFrame& f) {
  if (f.flags & Headerless) return "unused bus traffic Error!";
  if (f.flags & PidError) return "PID: " + hex(f.id) + " Error!";
  if (f.frame == nullptr) return "ID: " + hex(f.id) + " Error!";
  if (f.flags != 0) return f.frame->name + " Error!";
  std::string out = f.frame->name;
  for (size_t j = 0; j < f.data.size(); ++j) {
    char value[32];
    std::snprintf(value, sizeof value, "%f", static_cast<double>(f.data[j]));
    out += f.frame->name + "_" + std::to_string(j) + ": " + value + " raw ";
  }
  return out;
}

std::string joined(const std::vector<host::TextSpan>& spans) {
  std::string out;
  for (const host::TextSpan& span : spans)
    out += span.text;
  return out;
}

class Checker {
 public:
  explicit Checker(const TrafficCase& traffic)
      : traffic_(traffic), sampleNs_(kNsPerSecond / static_cast<double>(traffic.samplerateHz)) {}

  CaseReport run(const std::string& ldfPath) {
    synth::RenderOptions options;
    options.baud = traffic_.baud;
    synth::RenderedScript rendered;
    std::string error;
    if (!synth::renderScript(traffic_.script, options, &rendered, &error)) {
      return fail("the script does not render: " + error);
    }
    std::ofstream(ldfPath) << traffic_.ldf;
    host::Host host;
    host.options().set("<ldf>", ldfPath);
    const int64_t samplePeriod = std::max<int64_t>(
        1, static_cast<int64_t>((2'000'000'000u / traffic_.samplerateHz + 1) / 2));
    host.options().set("<jitterSyncFieldDiv>",
                       std::to_string(cli::jitterDivisorForSamplePeriod(samplePeriod)));
    host::TransitionSource samples(sampled(rendered.transitions, traffic_.samplerateHz));
    host.setSamples(&samples);
    if (PROTO_Interface(host.proto(), 0) != 1) return fail("the plug-in refused the host");
    std::vector<host::LayerResult> results;
    if (!host::runDecodePass(host, &results, &error)) return fail("the decode failed: " + error);
    if (results.size() != 3) return fail("layers run: " + std::to_string(results.size()));

    const std::vector<ExpectedField> fields = expectedLayer1(traffic_, rendered);
    const std::vector<ExpectedFrame> frames = expectedLayer2(traffic_, fields);
    report_.fields = fields.size();
    report_.frames = frames.size();
    const bool layer1Matches = checkLayer1(results[0], fields);
    checkLayer2(host, results[1], results[0], frames, layer1Matches);
    checkLayer3(host, results[2], results[1], frames);
    return report_;
  }

 private:
  CaseReport fail(std::string problem) {
    report_.problems.push_back(std::move(problem));
    return report_;
  }

  void problem(std::string text) {
    if (report_.problems.size() < kMaxProblems) report_.problems.push_back(std::move(text));
  }

  // Whether `observed` is where a sampled edge sent at `sent` lands.
  bool sampledFrom(int64_t observed, int64_t sent) const {
    const double late = static_cast<double>(observed - sent);
    return late >= -kSlackNs && late <= sampleNs_ + kSlackNs;
  }

  bool checkLayer1(const host::LayerResult& layer, const std::vector<ExpectedField>& fields) {
    const size_t count = static_cast<size_t>(layer.count());
    const size_t problemsBefore = report_.problems.size();
    for (size_t i = 0; i < std::min(count, fields.size()); ++i) {
      const auto& r = *static_cast<const Layer1Record*>(layer.record(static_cast<int32_t>(i)));
      const ExpectedField& f = fields[i];
      const std::string where = "layer 1 record " + std::to_string(i) + ": ";
      if (r.kind != f.kind || r.value != f.value || r.flags != f.flags) {
        problem(where + "decoded " + describe(r) + ", sent " + describe(f));
        // The records after a missing or extra one are all out of step.
        if (r.kind != f.kind) break;
        continue;
      }
      if (!sampledFrom(r.startTime, f.start)) {
        problem(where + describe(r) + " starts " + std::to_string(r.startTime - f.start) +
                " ns after the sent " + describe(f));
      }
      if (f.kind != KindData && !sampledFrom(r.endTime, f.end)) {
        problem(where + "ends at " + std::to_string(r.endTime) + ", sent until " +
                std::to_string(f.end));
      }
      // A character spans ten bits of the grid, which the sync field
      // measures to within a sample over eight bits.
      const double span = static_cast<double>(r.endTime - r.startTime);
      const double spanSlack = synth::kCharacterBits * (sampleNs_ / 8 + kSlackNs);
      if (f.kind == KindData && std::abs(span - synth::kCharacterBits * f.bitNs) > spanSlack) {
        problem(where + "spans " + std::to_string(r.endTime - r.startTime) +
                " ns, not 10 bits of " + std::to_string(f.bitNs) + " ns");
      }
    }
    if (count != fields.size()) {
      problem("layer 1 wrote " + std::to_string(count) + " records, the line carried " +
              std::to_string(fields.size()));
    }
    return report_.problems.size() == problemsBefore;
  }

  void checkLayer2(host::Host& host, const host::LayerResult& layer,
                   const host::LayerResult& layer1, const std::vector<ExpectedFrame>& frames,
                   bool layer1Matches) {
    const size_t count = static_cast<size_t>(layer.count());
    for (size_t i = 0; i < std::min(count, frames.size()); ++i) {
      const auto& r = *static_cast<const Layer2Record*>(layer.record(static_cast<int32_t>(i)));
      const ExpectedFrame& f = frames[i];
      const std::string where = "layer 2 record " + std::to_string(i) + ": ";
      const std::vector<uint8_t> data(frameData(r), frameData(r) + r.dataCount);
      if (r.flags != f.flags || r.id != f.id || data != f.data || r.checksum != f.checksum) {
        problem(where + "decoded " + describe(r) + ", expected " + describe(f));
        continue;
      }
      const std::string shown = joined(host.display(2, &r));
      if (shown != expectedDisplay(traffic_, f)) {
        problem(where + "shows \"" + shown + "\", expected \"" + expectedDisplay(traffic_, f) +
                "\"");
      }
      if (!layer1Matches) continue;
      const auto* first =
          static_cast<const Layer1Record*>(layer1.record(static_cast<int32_t>(f.first)));
      const auto* last =
          static_cast<const Layer1Record*>(layer1.record(static_cast<int32_t>(f.last)));
      if (r.startTime != first->startTime || r.endTime != last->endTime) {
        problem(where + "spans " + std::to_string(r.startTime) + " to " +
                std::to_string(r.endTime) + ", its layer-1 records " +
                std::to_string(first->startTime) + " to " + std::to_string(last->endTime));
      }
    }
    if (count != frames.size()) {
      problem("layer 2 wrote " + std::to_string(count) + " records, expected " +
              std::to_string(frames.size()));
    }
  }

  void checkLayer3(host::Host& host, const host::LayerResult& layer,
                   const host::LayerResult& layer2, const std::vector<ExpectedFrame>& frames) {
    const size_t count = static_cast<size_t>(layer.count());
    const size_t records = static_cast<size_t>(layer2.count());
    if (count != 2 * records + 1) {
      problem("layer 3 wrote " + std::to_string(count) + " records for " + std::to_string(records) +
              " frames");
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      const auto& item = *static_cast<const Layer3Record*>(layer.record(static_cast<int32_t>(i)));
      const std::string where = "layer 3 record " + std::to_string(i) + ": ";
      if (i % 2 == 0) {
        // The marker after frame k carries its end; the first one 0.
        const int64_t end =
            i == 0
                ? 0
                : static_cast<const Layer2Record*>(layer2.record(static_cast<int32_t>(i / 2 - 1)))
                      ->endTime;
        if (item.flags != IdleMarker || item.startTime != end) {
          problem(where + "not the idle marker at " + std::to_string(end));
        }
        continue;
      }
      const size_t k = i / 2;
      const auto* frame = static_cast<const Layer2Record*>(layer2.record(static_cast<int32_t>(k)));
      const uint8_t flags = frame->flags == 0           ? 0
                            : frame->flags & Headerless ? ItemError | UnusedTraffic
                                                        : ItemError;
      if (item.flags != flags || item.recordCount != 1 || item.records != frame ||
          item.startTime != frame->startTime) {
        problem(where + "flags " + hex(item.flags) + " over " + std::to_string(item.recordCount) +
                " records, not the item of layer-2 record " + std::to_string(k));
        continue;
      }
      // Layer 2 has reported a record that differs from the expected one.
      if (k >= frames.size() || frames[k].flags != frame->flags) continue;
      const ExpectedFrame& f = frames[k];
      const std::string label = host.label(3, &item);
      // Header-less bytes are labelled apart from faulty frames.
      const std::string expectedLabel = (flags & UnusedTraffic) ? "UNUSED"
                                        : flags != 0            ? "ERROR"
                                                                : f.frame->name;
      if (label != expectedLabel) problem(where + "labelled " + label + ", not " + expectedLabel);
      const std::string shown = joined(host.display(3, &item));
      if (shown != expectedItemDisplay(f)) {
        problem(where + "shows \"" + shown + "\", expected \"" + expectedItemDisplay(f) + "\"");
      }
    }
  }

  const TrafficCase& traffic_;
  double sampleNs_;
  CaseReport report_;
};

}  // namespace

CaseReport checkTrafficCase(const TrafficCase& traffic, const std::string& ldfPath) {
  return Checker(traffic).run(ldfPath);
}

std::string describeCase(const TrafficCase& traffic) {
  char text[128];
  std::snprintf(text, sizeof text, "seed %llu: %.0f baud, %u samples per bit, %zu script items",
                static_cast<unsigned long long>(traffic.seed), traffic.baud, traffic.samplesPerBit,
                traffic.script.items.size());
  return text;
}

}  // namespace lindec::property
