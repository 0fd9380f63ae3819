// Faults placed where their outcome is settled: dominant stop bits with
// room behind them, bit flips inside one window, spikes the filter drops,
// and the bounds on drift and spike width they rest on.
#include "tests/property/case_builder.h"

#include <stdexcept>
#include <string>
#include <variant>

#include "synth/script_renderer.h"
#include "synth/waveform_builder.h"

namespace lindec::property {

// How far a response's bit time may stray from its header's before an
// edge at the end of a character drifts by more than kMaxDrift.
double CaseBuilder::maxResponseStrayNs(double headerBitNs) const {
  const double stray =
      (kMaxDrift * minGridNs(headerBitNs) - sampleNs_ - kSlackNs) / synth::kCharacterBits -
      sampleNs_ / 8 - kSlackNs;
  if (stray < 0) throw std::logic_error("sampling too coarse for the drift budget");
  return std::min(stray, kMaxResponseDeviation * headerBitNs);
}

// The widest glitch that the spike filter of a grid measured from
// `gridBitNs` (0: none yet) still drops, however sampling widens it.
int64_t CaseBuilder::maxSpikeNs(double gridBitNs) const {
  const double threshold = gridBitNs > 0 ? std::floor(minGridNs(gridBitNs) / 32) : kDefaultSpikeNs;
  return static_cast<int64_t>(threshold - sampleNs_ - kSlackNs);
}

// Dominant stop bits on some of `sent` characters (kPidByte for the
// identifier, else response indexes), with room behind each: the sampler
// skips the rest of a character's dominant phase after a dominant stop
// bit, so a start bit right behind it would be lost.
void CaseBuilder::addStops(FrameFaults& faults, const std::vector<int>& sent, bool hasPid) {
  if (sent.empty() || !draw_.chance(0.08)) return;
  const int count = draw_.between(1, std::min<int>(2, static_cast<int>(sent.size())));
  for (int i = 0; i < count; ++i) {
    const size_t at = draw_.below(sent.size());
    const int index = sent[at];
    if (std::find(faults.dominantStops.begin(), faults.dominantStops.end(), index) !=
        faults.dominantStops.end()) {
      continue;
    }
    faults.dominantStops.push_back(index);
    const bool last = at + 1 == sent.size();
    if (last) {
      faults.gapBits = std::max(faults.gapBits.value_or(0), draw_.uniform(1, 4));
    } else if (hasPid && index == synth::kPidByte) {
      faults.responseSpaceBits = std::max(faults.responseSpaceBits, draw_.uniform(0.5, 3));
    } else {
      faults.interByteBits = std::max(faults.interByteBits, draw_.uniform(0.5, 3));
    }
  }
}

// Glitches that invert one recessive data bit of a sent character, so that
// the decoder receives a well-formed character of another value. Only
// recessive bits are flipped: any sliver a glitch leaves at a bit's edge is
// then recessive inside a dominant phase, which the decoder either filters
// or samples as the level around it. The value at index `kept` is left
// as sent.
void CaseBuilder::addFlips(ItemPlan& plan, const std::vector<uint8_t>& values, size_t firstOffset,
                           double lineNs, const std::vector<double>& byteNs, size_t kept) {
  if (values.empty() || !draw_.chance(0.12)) return;
  const int count = draw_.between(1, 2);
  for (int i = 0; i < count; ++i) {
    const size_t at = draw_.below(values.size());
    const int bit = draw_.between(0, synth::kDataBits - 1);
    if (((values[at] >> bit) & 1) == 0 || at == kept) continue;
    const size_t field = firstOffset + at;
    // Two glitches in windows next to each other would overlap and cancel.
    bool clash = false;
    for (const GlitchRequest& r : requests_) {
      if (r.item == out_.script.items.size() && r.kind == GlitchRequest::Kind::Flip &&
          r.field == field && std::abs(r.window - (bit + 1)) < 2) {
        clash = true;
      }
    }
    if (clash) continue;
    plan.flips.push_back({field, static_cast<uint8_t>(1u << bit)});
    requests_.push_back({GlitchRequest::Kind::Flip, out_.script.items.size(), field, bit + 1,
                         lineNs, byteNs[at], 0});
  }
}

// Spikes the filter drops: recessive ones inside start bits and the break,
// dominant ones in the gap after the last character.
void CaseBuilder::addSpikes(size_t sentFields, double lineNs, const std::vector<double>& byteNs,
                            double gridNs, double breakGridNs, FrameFaults& faults) {
  if (!draw_.chance(0.15)) return;
  const int count = draw_.between(1, 3);
  for (int i = 0; i < count; ++i) {
    const uint64_t where = draw_.below(3);
    GlitchRequest r{
        GlitchRequest::Kind::StartBitSpike, out_.script.items.size(), 0, 0, lineNs, 0, gridNs};
    int64_t widest = maxSpikeNs(gridNs);
    if (where == 0 && sentFields > 0) {
      const size_t at = draw_.below(sentFields);
      r.field = 2 + at;
      r.byteBitNs = byteNs[at];
    } else if (where == 1) {
      r.kind = GlitchRequest::Kind::BreakSpike;
      widest = maxSpikeNs(breakGridNs);
    } else {
      r.kind = GlitchRequest::Kind::GapSpike;
      r.field = 2 + sentFields - 1;
      faults.gapBits = std::max(faults.gapBits.value_or(0), draw_.uniform(2, 6));
    }
    // Two spikes close together would act as one wider pulse.
    bool taken = widest < 1;
    for (const GlitchRequest& other : requests_) {
      if (other.item == r.item && other.kind == r.kind && other.field == r.field) taken = true;
    }
    if (taken) continue;
    r.widthNs = 1 + static_cast<int64_t>(draw_.below(static_cast<uint64_t>(widest)));
    requests_.push_back(r);
  }
}

void CaseBuilder::placeGlitches() {
  if (requests_.empty()) return;
  synth::RenderOptions options;
  options.baud = out_.baud;
  synth::RenderedScript plain;
  std::string error;
  if (!synth::renderScript(out_.script, options, &plain, &error)) throw std::logic_error(error);
  for (const GlitchRequest& r : requests_) {
    const synth::RenderedItem& item = plain.items[r.item];
    const synth::RenderedField& field = plain.fields[item.firstField + r.field];
    double start = 0;
    int64_t width = r.widthNs;
    switch (r.kind) {
      case GlitchRequest::Kind::Flip: {
        // Exactly the window: with the drift below kMaxDrift the fall stays
        // before the decoder's half bit and the rise after its sample
        // point. A glitch reaching into a dominant neighbour would leave a
        // recessive sliver there, an edge of its own: after a long
        // dominant character (0x00) such edges can form a sync field the
        // line never carried, and the decoder rightly takes a header.
        start = static_cast<double>(field.start) + r.window * r.byteBitNs;
        width = std::llround(r.byteBitNs);
        break;
      }
      case GlitchRequest::Kind::StartBitSpike:
        start = static_cast<double>(field.start) + draw_.uniform(0.3, 0.6) * r.byteBitNs;
        break;
      case GlitchRequest::Kind::BreakSpike:
        start = static_cast<double>(item.start) + draw_.uniform(1, 11) * r.lineBitNs;
        break;
      case GlitchRequest::Kind::GapSpike: {
        // After the sampler has finished the last character, and before
        // whatever follows the gap.
        const double from = static_cast<double>(field.end) + 0.5 * r.gridBitNs;
        const double to = static_cast<double>(item.end) - 0.5 * r.lineBitNs - r.widthNs;
        if (to <= from) continue;
        start = draw_.uniform(from, to);
        break;
      }
    }
    FrameFaults& faults = std::visit(
        [](auto& what) -> FrameFaults& {
          if constexpr (requires { what.faults; }) {
            return what.faults;
          } else {
            throw std::logic_error("a glitch on an item without faults");
          }
        },
        out_.script.items[r.item].what);
    faults.glitches.push_back({(start - static_cast<double>(item.start)) / r.lineBitNs, width});
  }
}

}  // namespace lindec::property
