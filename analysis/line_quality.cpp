#include "analysis/line_quality.h"

#include <algorithm>

#include "analysis/bus_analysis.h"
#include "lin/character.h"
#include "lin/frame_ids.h"
#include "lin/sync_field.h"

namespace lindec::analysis {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kFinestBinNs = 1000;
using lin::kCharacterBits;
// A rate measured over fewer bit times says more of the sampling than of
// the sender.
constexpr int kMinSpanBits = 4;

// A frame the line spoilt: framing, parity or checksum errors, bytes with
// no header, or a response that broke off after some bytes. A header
// nobody answered is no fault: only its slave had nothing to say.
bool spoilt(const Layer2Record& r) {
  constexpr uint8_t kFaults = PhysicalBitError | PidError | ChecksumError | Headerless;
  return (r.flags & kFaults) != 0 || ((r.flags & Incomplete) != 0 && r.dataCount > 0);
}

}  // namespace

LineQualityMeter::LineQualityMeter(noise::PulseQueue* pulses, int64_t samplePeriodNs, bool keep,
                                   bool senders)
    : queue_(pulses), keep_(keep), senders_(senders) {
  q_.samplePeriodNs = samplePeriodNs;
  q_.binNs = std::max(samplePeriodNs, kFinestBinNs);
}

void LineQualityMeter::addRate(Rates* rates, double bitNs, double spanNs) {
  const double baud = 1e9 / bitNs;
  rates->min = rates->count == 0 ? baud : std::min(rates->min, baud);
  rates->max = rates->count == 0 ? baud : std::max(rates->max, baud);
  rates->shortestSpan = rates->count == 0 ? spanNs : std::min(rates->shortestSpan, spanNs);
  ++rates->count;
}

void LineQualityMeter::addSync(double bitNs) {
  if (bitNs > 0) addRate(&master_, bitNs, lin::kSyncFallSpanBits * bitNs);
}

// A byte's bit time from its own edges: the start bit's fall to the last
// falling edge its value puts inside it, a known number of bits later.
void LineQualityMeter::measureResponse(std::span<const host::Transition> transitions,
                                       const Layer1Record& byte, uint8_t id) {
  if (byte.flags != 0) return;
  int lastFall = 0;
  int falls = 0;
  for (int bit = 1; bit <= lin::kDataBits; ++bit) {
    const bool low = ((byte.value >> (bit - 1)) & 1) == 0;
    const bool highBefore = bit == 1 ? false : ((byte.value >> (bit - 2)) & 1) != 0;
    if (low && highBefore) {
      lastFall = bit;
      ++falls;
    }
  }
  if (lastFall < kMinSpanBits) return;
  const double bit = static_cast<double>(byte.endTime - byte.startTime) / kCharacterBits;
  const auto from =
      std::lower_bound(transitions.begin(), transitions.end(), byte.startTime,
                       [](const host::Transition& t, int64_t time) { return t.time < time; });
  const double until = static_cast<double>(byte.startTime) + (lastFall + 0.5) * bit;
  int seen = 0;
  int64_t fallTime = 0;
  for (auto it = from; it != transitions.end() && static_cast<double>(it->time) < until; ++it) {
    if (it == transitions.begin() || it->time == byte.startTime) continue;
    if (it->level == 0 && std::prev(it)->level != 0) {
      ++seen;
      fallTime = it->time;
    }
  }
  if (seen != falls) return;
  const double span = static_cast<double>(fallTime - byte.startTime);
  addRate(&responses_[id], span / lastFall, span);
}

void LineQualityMeter::count(const noise::ShortPulse& pulse, PulsePlace place, bool nearFault) {
  ++q_.pulses;
  if (keep_) q_.kept.push_back(pulse);
  ++q_.byLevel[pulse.level != 0 ? 1 : 0];
  ++q_.byPlace[static_cast<size_t>(place)];
  q_.nearFaults += nearFault;
  q_.shortestNs = q_.pulses == 1 ? pulse.width : std::min(q_.shortestNs, pulse.width);
  q_.longestNs = std::max(q_.longestNs, pulse.width);
  ++bins_[pulse.width / q_.binNs * q_.binNs];
  const int64_t second = (pulse.start - firstTime_) / kNsPerSecond;
  if (second != currentSecond_) {
    currentSecond_ = second;
    inSecond_ = 0;
  }
  if (++inSecond_ > q_.worstSecondPulses) {
    q_.worstSecondPulses = inSecond_;
    q_.worstSecondStart = firstTime_ + second * kNsPerSecond;
  }
}

void LineQualityMeter::add(const AnalysisWindow& window) {
  if (window.transitions.empty()) return;
  if (firstTime_ < 0) firstTime_ = window.transitions.front().time;
  lastTime_ = window.transitions.back().time;
  // The window's fields, each with the place it stands for; a header whose
  // break has no sync field after it failed, and everything up to the
  // next break with it.
  fields_.clear();
  const std::span<const Layer1Record> records = window.layer1;
  bool frameFailed = false;
  int afterBreak = -1;  // records since the latest break: 1 sync, 2 identifier
  uint8_t id = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const Layer1Record& r = records[i];
    const int64_t next = i + 1 < records.size() ? records[i + 1].startTime : r.endTime;
    switch (r.kind) {
      case KindBreak:
        frameFailed = i + 1 >= records.size() ? false : records[i + 1].kind != KindSync;
        afterBreak = 0;
        fields_.push_back({r.startTime, std::max(r.endTime, next), PulsePlace::Break, frameFailed});
        break;
      case KindSync:
        afterBreak = 1;
        fields_.push_back({r.startTime, next > r.startTime ? next : r.endTime,
                           PulsePlace::SyncField, frameFailed});
        break;
      default: {
        const bool failed = frameFailed || r.flags != 0;
        if (afterBreak == 1) {
          afterBreak = 2;
          id = r.value & lin::kFrameIdMask;
          fields_.push_back({r.startTime, r.endTime, PulsePlace::Header, failed});
          break;
        }
        // A response reaches back over the space before its byte.
        const int64_t from = afterBreak == 2 && !fields_.empty() ? fields_.back().end : r.startTime;
        fields_.push_back({from, r.endTime, PulsePlace::Response, failed});
        if (afterBreak == 2 && senders_) measureResponse(window.transitions, r, id);
        break;
      }
    }
  }
  // Frames with faults, from layer 2 when it ran.
  spoilt_.clear();
  if (window.layer2) {
    for (const Layer2Record& r : *window.layer2)
      if (spoilt(r)) spoilt_.push_back({r.startTime, r.endTime, PulsePlace::Response, true});
  }
  taken_.clear();
  if (queue_ != nullptr) queue_->takeBefore(window.transitions.back().time + 1, &taken_);
  size_t f = 0;
  size_t s = 0;
  for (const noise::ShortPulse& pulse : taken_) {
    while (s < spoilt_.size() && spoilt_[s].end < pulse.start)
      ++s;
    const bool inSpoilt = s < spoilt_.size() && spoilt_[s].start <= pulse.start;
    while (f < fields_.size() && fields_[f].end <= pulse.start) {
      anyFrame_ = true;
      lastFrameEnd_ = fields_[f].end;
      ++f;
    }
    if (f < fields_.size() && fields_[f].start <= pulse.start) {
      count(pulse, fields_[f].place, fields_[f].failed || inSpoilt);
      continue;
    }
    const bool afterFault = (f > 0 && fields_[f - 1].failed) || inSpoilt;
    const bool idle = !anyFrame_ || pulse.start - lastFrameEnd_ >= kIdleGapNs;
    count(pulse, idle ? PulsePlace::Idle : PulsePlace::BetweenFrames, afterFault);
  }
  for (; f < fields_.size(); ++f) {
    anyFrame_ = true;
    lastFrameEnd_ = fields_[f].end;
  }
}

LineQuality LineQualityMeter::finish() {
  LineQuality out = q_;
  const int64_t captureStart = std::max<int64_t>(firstTime_, 0);
  const int64_t captureEnd = lastTime_;
  if (queue_ != nullptr) out.boundNs = queue_->bound();
  const double span = static_cast<double>(captureEnd - captureStart) / kNsPerSecond;
  out.perSecond = span > 0 ? static_cast<double>(out.pulses) / span : 0;
  out.histogram.assign(bins_.begin(), bins_.end());
  const double period = static_cast<double>(q_.samplePeriodNs);
  auto sender = [&](std::string name, const Rates& rates) {
    if (rates.count == 0) return;
    // One sample more or less over the shortest span, at the fastest rate.
    const double uncertainty = rates.max * period / rates.shortestSpan;
    out.senders.push_back({std::move(name), rates.count, rates.min, rates.max, uncertainty});
  };
  sender("master", master_);
  for (const auto& [id, rates] : responses_) {
    char name[8];
    std::snprintf(name, sizeof name, "0x%02X", id);
    sender(name, rates);
  }
  return out;
}

}  // namespace lindec::analysis
