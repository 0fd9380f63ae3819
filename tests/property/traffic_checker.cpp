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
  uint8_t diagClass = DiagNone;
};

// A layer-3 item the decode must write: `count` expected layer-2 records
// from `first` on. The idle marker after it carries the last one's end.
struct ExpectedItem {
  uint8_t flags = 0;
  uint16_t errorFrame = 0;
  size_t first = 0;
  size_t count = 1;
};

bool configurationService(uint8_t sid) {
  return (sid >= 0xB0 && sid <= 0xB7) || (sid >= 0xF0 && sid <= 0xF7);
}

// Whether layer 2 takes a complete diagnostic frame for a node-
// configuration request or response, which the traffic never sends: only
// a single frame can be one.
bool configurationFrame(const std::vector<uint8_t>& d) {
  return (d[1] >> 4) == 0 && configurationService(d[2]) && d[0] != 0 && d[0] != 0x7E &&
         d[0] <= 0x7F;
}

// The class of any other complete diagnostic frame: its PCI type.
uint8_t transportClass(const std::vector<uint8_t>& d) {
  switch (d[1] >> 4) {
    case 0:
      return SingleFrame;
    case 1:
      return FirstFrame;
    case 2:
      return ConsecutiveFrame;
    default:
      return PciUnknown;
  }
}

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

std::string describe(uint8_t flags, uint8_t id, const uint8_t* data, size_t count, uint8_t checksum,
                     uint8_t diagClass) {
  return "id " + hex(id) + " flags " + hex(flags) + " data " + describeBytes(data, count) +
         " checksum " + hex(checksum) + " class " + std::to_string(diagClass);
}

std::string describe(const ExpectedFrame& f) {
  return describe(f.flags, f.id, f.data.data(), f.data.size(), f.checksum, f.diagClass);
}

std::string describe(const Layer2Record& r) {
  return describe(r.flags, r.id, frameData(r), r.dataCount, r.checksum, r.diagClass);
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
// the characters that no header claims as runs of header-less bytes. A
// complete diagnostic frame is classed, whatever its checksum.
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
    } else if (f.frame != nullptr && f.frame->diagnostic) {
      f.diagClass = transportClass(f.data);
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
    const ClusterFrame* frame = clusterFrame(traffic, f.id);
    out = std::string(f.flags & PidError ? "PID: " : "ID: ") + hex(f.id) + " (" +
          (frame == nullptr    ? "NA"
           : frame->diagnostic ? "DF"
                               : "UF") +
          ")";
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

// Whether layer 3 takes a record as a sound frame: one without a fault in
// layer 2, and if diagnostic, of a known PCI type. The go-to-sleep command
// (NAD 0) is a command of its own whose PCI byte is no PCI.
bool soundFrame(const ExpectedFrame& f) {
  return f.flags == 0 && (f.diagClass != PciUnknown || f.data[0] == 0);
}

// Layer 3 in the decoder's way: one item per frame, but a first frame
// whose length needs more opens a message that takes the consecutive
// frames numbered 1, 2, ... modulo 16 until the length is reached. Any
// other record breaks an open message; a wrong number ends it.
std::vector<ExpectedItem> expectedLayer3(const std::vector<ExpectedFrame>& frames) {
  std::vector<ExpectedItem> out;
  bool open = false;
  uint16_t taken = 0;    // frames of the open message, its first frame included
  unsigned missing = 0;  // its bytes still to come
  for (size_t k = 0; k < frames.size(); ++k) {
    const ExpectedFrame& f = frames[k];
    const bool good = soundFrame(f);
    if (open && (!good || f.diagClass != ConsecutiveFrame)) {
      out.back().flags |= PduBroken;
      open = false;
    }
    if (!good) {
      out.push_back(
          {static_cast<uint8_t>(ItemError | (f.flags & Headerless ? UnusedTraffic : 0)), 0, k, 1});
      continue;
    }
    if (open) {
      ExpectedItem& message = out.back();
      ++message.count;
      ++taken;
      if ((f.data[1] & 0x0F) != ((taken - 1) & 0x0F)) {
        message.flags |= PduSequenceError;
        message.errorFrame = taken;
        open = false;
      } else if (missing <= 6) {
        open = false;
      } else {
        missing -= 6;
      }
      continue;
    }
    out.push_back({0, 0, k, 1});
    if (f.diagClass == ConsecutiveFrame) out.back().flags = PduBroken;
    if (f.diagClass == FirstFrame) {
      const unsigned length = (f.data[1] & 0x0Fu) * 256 + f.data[2];
      open = length > 5;
      missing = open ? length - 5 : 0;
      taken = 1;
    }
  }
  if (open) out.back().flags |= PduBroken;
  return out;
}

const char* serviceName(uint8_t sid) {
  static const std::pair<uint8_t, const char*> kServices[] = {
      {0xB0, "Assign NAD req."},          {0xB1, "Assign Frame ID req."},
      {0xB2, "Read by Identifier req."},  {0xB3, "Conditional Change NAD req."},
      {0xB4, "Data Dump req."},           {0xB5, "Assign NAD via SNPD req."},
      {0xB6, "Save Config req."},         {0xB7, "Assign Frame ID by Range req."},
      {0xF0, "Assign NAD resp."},         {0xF1, "Assign Frame ID resp."},
      {0xF2, "Read by Identifier resp."}, {0xF3, "Conditional Change NAD resp."},
      {0xF4, "Data Dump resp."},          {0xF5, "Assign NAD via SNPD resp."},
      {0xF6, "Save Config resp."},        {0xF7, "Assign Frame ID by Range resp."},
      {0x7F, "Read by Identifier resp."},
  };
  for (const auto& [service, name] : kServices) {
    if (service == sid) return name;
  }
  return nullptr;
}

// A diagnostic item: its addressee and service as its first frame shows
// them, with the transport-layer remark of that frame. A frame of an
// unknown PCI type is an error item, shown so all the same.
std::string diagnosticDisplay(const TrafficCase& traffic, const ExpectedFrame& f, uint8_t itemFlags,
                              uint16_t errorFrame) {
  const std::vector<uint8_t>& d = f.data;
  std::string out = "DiagFrame <-> ";
  if (d[0] == 0) return out + "GOTO SLEEP";
  const auto node = std::find_if(traffic.nodes.begin(), traffic.nodes.end(),
                                 [&](const ClusterNode& n) { return n.nad == d[0]; });
  out += node != traffic.nodes.end() ? node->name : hex(d[0]) + " (unknown NAD)";
  const uint8_t sid = f.diagClass == FirstFrame ? d[3] : d[2];
  const char* service = serviceName(sid);
  out += ", SID: " + (service != nullptr ? std::string(service) + " " : hex(sid));
  char remark[32] = " PCI code unknown! ";
  if (f.diagClass == SingleFrame) {
    std::snprintf(remark, sizeof remark, " (SF, %u bytes) ", d[1] & 0x0Fu);
  } else if (f.diagClass == FirstFrame) {
    std::snprintf(remark, sizeof remark, " (FF, %u bytes) ", (d[1] & 0x0Fu) * 256 + d[2]);
  } else if (f.diagClass == ConsecutiveFrame) {
    std::snprintf(remark, sizeof remark, " (CF, no. %02u) ", d[1] & 0x0Fu);
  }
  out += remark;
  if (itemFlags & ItemError) out += " Error!";
  if (itemFlags & PduBroken) out += " PDU sequence error!";
  if (itemFlags & PduSequenceError) {
    out += " PDU sequence error at frame " + std::to_string(errorFrame) + " of PDU!";
  }
  return out;
}

// The layer-3 display text of an item whose first record is `f`.
std::string expectedItemDisplay(const TrafficCase& traffic, const ExpectedFrame& f,
                                const ExpectedItem& item) {
  if (f.flags & Headerless) return "unused bus traffic Error!";
  if (f.flags & PidError) return "PID: " + hex(f.id) + " Error!";
  if (f.frame == nullptr) return "ID: " + hex(f.id) + " Error!";
  if (f.flags != 0) return f.frame->name + " Error!";
  if (f.frame->diagnostic) return diagnosticDisplay(traffic, f, item.flags, item.errorFrame);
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
    for (const ExpectedFrame& f : frames) {
      if (f.diagClass != DiagNone && configurationFrame(f.data)) {
        return fail("the case sends node-configuration service " + hex(f.data[2]) +
                    ", whose effects the check does not follow");
      }
    }
    const bool layer1Matches = checkLayer1(results[0], fields);
    const std::vector<bool> framesMatch =
        checkLayer2(host, results[1], results[0], frames, layer1Matches);
    checkLayer3(host, results[2], results[1], frames, framesMatch);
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

  // Which of the expected records were decoded as expected.
  std::vector<bool> checkLayer2(host::Host& host, const host::LayerResult& layer,
                                const host::LayerResult& layer1,
                                const std::vector<ExpectedFrame>& frames, bool layer1Matches) {
    const size_t count = static_cast<size_t>(layer.count());
    std::vector<bool> matches(frames.size(), false);
    for (size_t i = 0; i < std::min(count, frames.size()); ++i) {
      const auto& r = *static_cast<const Layer2Record*>(layer.record(static_cast<int32_t>(i)));
      const ExpectedFrame& f = frames[i];
      const std::string where = "layer 2 record " + std::to_string(i) + ": ";
      const std::vector<uint8_t> data(frameData(r), frameData(r) + r.dataCount);
      if (r.flags != f.flags || r.id != f.id || data != f.data || r.checksum != f.checksum ||
          r.diagClass != f.diagClass) {
        problem(where + "decoded " + describe(r) + ", expected " + describe(f));
        continue;
      }
      matches[i] = true;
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
    return matches;
  }

  // Items are predicted from the expected layer-2 records; when layer 2
  // wrote others, its problems say what went wrong.
  void checkLayer3(host::Host& host, const host::LayerResult& layer,
                   const host::LayerResult& layer2, const std::vector<ExpectedFrame>& frames,
                   const std::vector<bool>& framesMatch) {
    if (static_cast<size_t>(layer2.count()) != frames.size()) return;
    const auto record = [&](size_t k) {
      return static_cast<const Layer2Record*>(layer2.record(static_cast<int32_t>(k)));
    };
    const std::vector<ExpectedItem> items = expectedLayer3(frames);
    const size_t count = static_cast<size_t>(layer.count());
    if (count != 2 * items.size() + 1) {
      problem("layer 3 wrote " + std::to_string(count) + " records for " +
              std::to_string(items.size()) + " items");
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      const auto& item = *static_cast<const Layer3Record*>(layer.record(static_cast<int32_t>(i)));
      const std::string where = "layer 3 record " + std::to_string(i) + ": ";
      if (i % 2 == 0) {
        // The marker after an item carries its last record's end; the first one 0.
        const ExpectedItem* before = i == 0 ? nullptr : &items[i / 2 - 1];
        const int64_t end =
            before == nullptr ? 0 : record(before->first + before->count - 1)->endTime;
        if (item.flags != IdleMarker || item.startTime != end) {
          problem(where + "not the idle marker at " + std::to_string(end));
        }
        continue;
      }
      const ExpectedItem& e = items[i / 2];
      const Layer2Record* first = record(e.first);
      if (item.flags != e.flags || item.errorFrame != e.errorFrame || item.recordCount != e.count ||
          item.records != first || item.startTime != first->startTime) {
        problem(where + "flags " + hex(item.flags) + " error frame " +
                std::to_string(item.errorFrame) + " over " + std::to_string(item.recordCount) +
                " records, not the item of flags " + hex(e.flags) + " error frame " +
                std::to_string(e.errorFrame) + " over layer-2 records " + std::to_string(e.first) +
                " to " + std::to_string(e.first + e.count - 1));
        continue;
      }
      if (!std::all_of(framesMatch.begin() + static_cast<std::ptrdiff_t>(e.first),
                       framesMatch.begin() + static_cast<std::ptrdiff_t>(e.first + e.count),
                       [](bool match) { return match; })) {
        continue;
      }
      const ExpectedFrame& f = frames[e.first];
      const std::string label = host.label(3, &item);
      // Header-less bytes are labelled apart from faulty frames.
      const std::string expectedLabel = (e.flags & UnusedTraffic) ? "UNUSED"
                                        : e.flags != 0            ? "ERROR"
                                                                  : f.frame->name;
      if (label != expectedLabel) problem(where + "labelled " + label + ", not " + expectedLabel);
      const std::string shown = joined(host.display(3, &item));
      const std::string expectedShown = expectedItemDisplay(traffic_, f, e);
      if (shown != expectedShown) {
        problem(where + "shows \"" + shown + "\", expected \"" + expectedShown + "\"");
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

namespace lindec::property {

std::vector<host::Transition> sampledLine(const std::vector<host::Transition>& line,
                                          uint64_t samplerateHz) {
  return sampled(line, samplerateHz);
}

}  // namespace lindec::property
