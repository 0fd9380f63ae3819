#include "cli/line_noise.h"

#include <cstdio>

#include "cli/decode_request.h"

namespace lindec::cli {

namespace {

// Short pulses this often (per second, on average) are worth a filter even
// when no field failed beside them.
constexpr double kFrequentPerSecond = 1;

}  // namespace

std::string busPrefix(const std::string& busName) {
  return busName.empty() ? "lindec: " : "lindec: bus " + busName + ": ";
}

bool wantsLinePulses(const DecodeRequest& request, bool withLdf) {
  // The tap looks ahead over the first sync fields before it hands the line
  // on: a live frame view would hold its first frames back for a hint that
  // comes only at the end, so it goes without.
  const bool hint =
      request.format == OutputFormat::Text && !request.recordsView && withLdf && !request.follow;
  return request.stats || hint;
}

LineNoise::LineNoise(const DecodeRequest& request, bool tapPulses, std::string busName)
    : quiet_(request.quiet),
      filtering_(request.glitch.kind != noise::GlitchRequest::Kind::Off),
      tapPulses_(tapPulses),
      busName_(std::move(busName)),
      stage_(request.glitch, tapPulses ? &pulses_ : nullptr) {}

bool LineNoise::next(const std::function<bool(std::vector<host::Transition>*)>& read,
                     std::vector<host::Transition>* block) {
  while (!ended_) {
    raw_.clear();
    if (!read(&raw_)) {
      ended_ = true;
      stage_.finish(block);
      noteWidth();
      return !block->empty();
    }
    stage_.feed(raw_, block);
    noteWidth();
    // A live input answers with nothing now and then, so that the decode
    // can see time pass: so does the stage.
    if (!block->empty() || raw_.empty()) return true;
  }
  return false;
}

void LineNoise::push(const std::vector<host::Transition>& raw, std::vector<host::Transition>* out) {
  stage_.feed(raw, out);
  noteWidth();
}

void LineNoise::end(std::vector<host::Transition>* out) {
  if (ended_) return;
  ended_ = true;
  stage_.finish(out);
  noteWidth();
}

void LineNoise::filterWhole(capture::Capture* capture) {
  setSamplePeriod(capture->samplePeriodNs);
  std::vector<host::Transition> filtered;
  filtered.reserve(capture->transitions.size());
  stage_.feed(capture->transitions, &filtered);
  stage_.finish(&filtered);
  noteWidth();
  capture->transitions.swap(filtered);
}

std::unique_ptr<analysis::LineQualityMeter> LineNoise::meter(int64_t samplePeriodNs) {
  if (!tapPulses_) return nullptr;
  // The hint says how many pulses and where, not how fast each sender is.
  return std::make_unique<analysis::LineQualityMeter>(&pulses_, samplePeriodNs, false, false);
}

void LineNoise::noteWidth() {
  if (noted_ || !filtering_ || !stage_.settled()) return;
  noted_ = true;
  const noise::GlitchWidth& width = stage_.width();
  // Every pulse of a sampled capture lasts a sample or more.
  const bool useless = width.ns > 0 && width.ns <= samplePeriodNs_;
  // A cap changes what the user asked for, and a width that removes
  // nothing is a mistake: both are said even with --quiet.
  if (quiet_ && !width.capped && !useless) return;
  std::string note = width.note;
  if (useless) {
    note += "; it removes nothing, since no pulse is shorter than a sample (" +
            noise::widthText(static_cast<double>(samplePeriodNs_)) + ")";
  }
  std::fprintf(stderr, "%s%s: %s\n", busPrefix(busName_).c_str(),
               width.capped || useless ? "warning" : "note", note.c_str());
}

void LineNoise::hint(const analysis::LineQuality& line) const {
  if (filtering_ || quiet_ || line.pulses == 0) return;
  if (line.perSecond < kFrequentPerSecond && line.nearFaults == 0) return;
  std::string at;
  if (line.nearFaults > 0) {
    at = ", " + std::to_string(line.nearFaults) + " of them at fields that failed";
  }
  std::fprintf(stderr,
               "%snote: the line has %llu pulses shorter than a quarter bit (%s to %s)%s; "
               "--glitch-filter auto removes them before the decode\n",
               busPrefix(busName_).c_str(), static_cast<unsigned long long>(line.pulses),
               noise::widthText(static_cast<double>(line.shortestNs)).c_str(),
               noise::widthText(static_cast<double>(line.longestNs)).c_str(), at.c_str());
}

}  // namespace lindec::cli
