// Runs layer 1 of a decoder instance (linked, not loaded) over a capture
// rendered by the waveform builder, and turns the builder's record of what
// it sent into the records layer 1 must write.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/sample_source.h"
#include "host/transition.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "synth/waveform_builder.h"

namespace lindec {

inline bool operator==(const Layer1Record& a, const Layer1Record& b) {
  return a.startTime == b.startTime && a.endTime == b.endTime && a.kind == b.kind &&
         a.flags == b.flags && a.value == b.value;
}

inline void PrintTo(const Layer1Record& r, std::ostream* os) {
  *os << "{kind " << r.kind << ", " << r.startTime << ".." << r.endTime << ", value 0x" << std::hex
      << int(r.value) << std::dec << ", flags " << r.flags << "}";
}

struct Layer1Result {
  int32_t result = 0;
  std::vector<Layer1Record> records;
};

class Layer1Harness {
 public:
  // Options take effect when the instance is created, at the first run.
  void setOption(const std::string& descriptor, const std::string& value) {
    host_.options().set(descriptor, value);
  }

  // Capacity as the host sizes it (falling edges + 2) unless given.
  Layer1Result run(const std::vector<host::Transition>& transitions,
                   std::optional<int32_t> capacity = std::nullopt) {
    host::TransitionSource source(transitions);
    return run(source, capacity);
  }

  Layer1Result run(const host::SampleSource& source, std::optional<int32_t> capacity) {
    createInstance();
    host_.setSamples(&source);
    int32_t room = capacity.value_or(static_cast<int32_t>(source.fallingEdges() + 2));
    Layer1Result out;
    out.records.resize(static_cast<size_t>(room) + 1);
    const auto& layer1 = host_.decoders().at(0);
    out.result = layer1.decode(host_.proto(), out.records.data(), room, nullptr, source.count(),
                               layer1.context);
    out.records.resize(out.result > 0 ? static_cast<size_t>(out.result) : 0);
    return out;
  }

  host::Host& host() { return host_; }

 private:
  void createInstance() {
    if (created_) return;
    ASSERT_EQ(PROTO_Interface(host_.proto(), 0), 1);
    ASSERT_EQ(host_.decoders().size(), 1u);
    created_ = true;
  }

  host::Host host_;
  bool created_ = false;
};

// What layer 1 must write for the fields the builder rendered.
inline std::vector<Layer1Record> expectedRecords(const synth::WaveformBuilder& wave) {
  std::vector<Layer1Record> records;
  for (const auto& field : wave.fields()) {
    Layer1Record r{};
    r.startTime = field.start;
    r.endTime = field.end;
    switch (field.kind) {
      case synth::RenderedField::Kind::Break:
        r.kind = KindBreak;
        break;
      case synth::RenderedField::Kind::Sync:
        r.kind = KindSync;
        break;
      case synth::RenderedField::Kind::Byte:
        r.kind = KindData;
        r.value = field.value;
        r.flags = field.stop == synth::StopBit::Dominant ? uint32_t{StopBitError} : 0u;
        break;
    }
    records.push_back(r);
  }
  return records;
}

inline std::vector<uint32_t> kindsOf(const std::vector<Layer1Record>& records) {
  std::vector<uint32_t> kinds;
  for (const auto& r : records)
    kinds.push_back(r.kind);
  return kinds;
}

inline size_t countKind(const std::vector<Layer1Record>& records, uint32_t kind) {
  size_t n = 0;
  for (const auto& r : records)
    n += r.kind == kind;
  return n;
}

}  // namespace lindec
