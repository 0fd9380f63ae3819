#include "synth/script_renderer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>
#include <variant>

namespace lindec::synth {

namespace {

constexpr double kNsPerSecond = 1e9;
constexpr uint64_t kByteValues = 256;

double bitTimeFor(double baud) {
  return kNsPerSecond / baud;
}

// A value in [0, bound), each equally likely: draws from the top partial
// range of the generator are thrown away rather than folded in.
uint64_t boundedDraw(std::mt19937_64& rng, uint64_t bound) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const uint64_t limit = kMax - kMax % bound;
  uint64_t value = rng();
  while (value >= limit)
    value = rng();
  return value % bound;
}

StopBit stopFor(const FrameFaults& faults, int index) {
  const auto& stops = faults.dominantStops;
  return std::find(stops.begin(), stops.end(), index) != stops.end() ? StopBit::Dominant
                                                                     : StopBit::Recessive;
}

// "door.lin:7: ", or "door.lin: " for generated items.
std::string where(const FrameScript& script, int line) {
  std::string out = script.fileName;
  if (line > 0) out.append(":").append(std::to_string(line));
  return out.append(": ");
}

std::string shortest(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Healthy frames drawn from one seed; see randomFrames.
class RandomFrames {
 public:
  RandomFrames(uint64_t seed, std::span<const RandomFrameShape> shapes)
      : rng_(seed), shapes_(shapes) {}

  FrameItem next() {
    if (!shapes_.empty())
      return fromShape(shapes_[static_cast<size_t>(boundedDraw(rng_, shapes_.size()))]);
    FrameItem frame;
    frame.id = static_cast<uint8_t>(boundedDraw(rng_, uint64_t{kMaxRandomId} + 1));
    const uint64_t length =
        kMinFrameDataBytes + boundedDraw(rng_, kMaxFrameDataBytes - kMinFrameDataBytes + 1);
    for (uint64_t i = 0; i < length; ++i)
      frame.data.push_back(static_cast<uint8_t>(boundedDraw(rng_, kByteValues)));
    frame.model = defaultChecksumModel(frame.id);
    return frame;
  }

 private:
  FrameItem fromShape(const RandomFrameShape& shape) {
    FrameItem frame;
    frame.id = shape.id;
    for (const uint8_t signalBits : shape.signalBits) {
      const auto drawn = static_cast<uint8_t>(boundedDraw(rng_, kByteValues));
      frame.data.push_back(static_cast<uint8_t>((drawn & signalBits) | ~signalBits));
    }
    frame.model = shape.model;
    return frame;
  }

  std::mt19937_64 rng_;
  std::span<const RandomFrameShape> shapes_;
};

class ScriptRenderer {
 public:
  ScriptRenderer(const FrameScript& script, const RenderOptions& options)
      : script_(script),
        builder_(bitTimeFor(options.baud)),
        baud_(options.baud),
        scriptBaud_(options.baud),
        gapBits_(options.gapBits) {
    builder_.idle(options.leadBits);
  }

  void render(const ScriptItem& item) {
    line_ = item.line;
    RenderedItem& span = items_.emplace_back();
    span.firstField = builder_.fields().size();
    span.start = builder_.now();
    std::visit([this](const auto& what) { renderItem(what); }, item.what);
    span.end = builder_.now();
    span.fieldCount = builder_.fields().size() - span.firstField;
  }

  bool finish(RenderedScript* out, std::string* error) {
    const int64_t end = builder_.now();
    for (const Glitch& glitch : glitches_) {
      if (glitch.time + glitch.widthNs > end) {
        *error = where(script_, glitch.line) + "the glitch at " + shortest(glitch.positionBits) +
                 " bits ends after the capture (add idle after it)";
        return false;
      }
      builder_.glitch(glitch.time, glitch.widthNs);
    }
    for (const Burst& burst : bursts_) {
      const GlitchBurstItem& b = burst.item;
      const int64_t last = burst.start + static_cast<int64_t>(b.count - 1) * b.periodNs;
      if (last + b.widthNs > end) {
        *error =
            where(script_, burst.line) + "the glitches end after the capture (add idle after them)";
        return false;
      }
      for (uint64_t i = 0; i < b.count; ++i)
        builder_.force(burst.start + static_cast<int64_t>(i) * b.periodNs, b.widthNs, b.level);
    }
    out->transitions = builder_.finish(0);
    out->fields = builder_.fields();
    out->items = std::move(items_);
    return true;
  }

 private:
  // Placed when the capture's end is known, so the check can name the line.
  struct Glitch {
    int64_t time;
    int64_t widthNs;
    double positionBits;
    int line;
  };

  struct Burst {
    GlitchBurstItem item;
    int64_t start;
    int line;
  };

  // Placed by bus time, laid over the line when it is complete.
  void renderItem(const GlitchBurstItem& burst) {
    bursts_.push_back({burst, burst.atNs.value_or(builder_.now()), line_});
  }

  void renderItem(const BaudItem& baud) {
    scriptBaud_ = baud.baud;
    useRate(scriptBaud_);
  }

  void renderItem(const GapItem& gap) { gapBits_ = gap.bits; }

  void renderItem(const LevelItem& hold) {
    if (hold.durationNs) {
      builder_.levelFor(hold.level, *hold.durationNs);
    } else {
      builder_.level(hold.level, hold.bits);
    }
  }

  void renderItem(const FrameItem& frame) {
    const FrameFaults& faults = frame.faults;
    startItem(faults);
    builder_.breakField(faults.breakBits, faults.delimiterBits);
    if (faults.sync) {
      builder_.byte(*faults.sync);
    } else {
      builder_.syncField();
    }
    // Computed over the identifier as sent, so that a parity fault is the
    // only fault a receiver finds.
    const uint8_t pid = protectedId(frame.id) ^ faults.pidFlip;
    builder_.byte(pid, stopFor(faults, kPidByte));
    if (frame.hasResponse) {
      if (faults.responseBaud) useRate(faults.responseBaud->applyTo(scriptBaud_));
      std::vector<uint8_t> response = frame.data;
      response.push_back(faults.checksum.value_or(linChecksum(frame.model, pid, frame.data)));
      size_t sent = response.size();
      if (faults.truncate) {
        sent = std::min(*faults.truncate, frame.data.size());
      } else if (faults.noChecksum) {
        sent = frame.data.size();
      }
      if (sent > 0) builder_.idle(faults.responseSpaceBits);
      renderCharacters(std::span(response).first(sent), faults);
    }
    endItem(faults);
  }

  void renderItem(const BytesItem& bytes) {
    startItem(bytes.faults);
    renderCharacters(bytes.data, bytes.faults);
    endItem(bytes.faults);
  }

  void startItem(const FrameFaults& faults) {
    useRate(faults.baud ? faults.baud->applyTo(scriptBaud_) : scriptBaud_);
    const int64_t origin = builder_.now();
    for (const GlitchSpec& glitch : faults.glitches) {
      const int64_t offset = std::llround(glitch.positionBits * builder_.bitTime());
      glitches_.push_back({origin + offset, glitch.widthNs, glitch.positionBits, line_});
    }
  }

  void renderCharacters(std::span<const uint8_t> values, const FrameFaults& faults) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) builder_.interByteSpace(faults.interByteBits);
      builder_.byte(values[i], stopFor(faults, static_cast<int>(i)));
    }
  }

  void endItem(const FrameFaults& faults) {
    useRate(scriptBaud_);
    builder_.idle(faults.gapBits.value_or(gapBits_));
  }

  // setBitTime re-anchors the builder at a whole nanosecond, so it is only
  // called on a real change: fractional bit times then never drift. The
  // change is judged on the baud rates, not on a freshly divided bit time:
  // on x87 (32-bit x86) that quotient keeps extended precision and never
  // equals the bit time the builder stored, so every item would re-anchor.
  void useRate(double baud) {
    if (baud == baud_) return;
    baud_ = baud;
    builder_.setBitTime(bitTimeFor(baud));
  }

  const FrameScript& script_;
  WaveformBuilder builder_;
  double baud_;  // the rate builder_ renders at
  double scriptBaud_;
  double gapBits_;
  int line_ = 0;
  std::vector<Glitch> glitches_;
  std::vector<Burst> bursts_;
  std::vector<RenderedItem> items_;
};

}  // namespace

std::vector<ScriptItem> randomFrames(size_t count, uint64_t seed,
                                     std::span<const RandomFrameShape> shapes) {
  RandomFrames source(seed, shapes);
  std::vector<ScriptItem> items;
  items.reserve(count);
  for (size_t i = 0; i < count; ++i)
    items.push_back({0, source.next()});
  return items;
}

bool renderScript(const FrameScript& script, const RenderOptions& options, RenderedScript* out,
                  std::string* error) {
  if (!(options.baud >= kMinBaud && options.baud <= kMaxBaud)) {
    *error = where(script, 0) + "baud rate out of range";
    return false;
  }
  // Items built by hand rather than parsed may hold values the builder
  // refuses; those come back as errors on their line.
  int line = 0;
  try {
    ScriptRenderer renderer(script, options);
    for (const ScriptItem& item : script.items) {
      line = item.line;
      renderer.render(item);
    }
    // One at a time: a benchmark's million frames never exist as items.
    line = 0;
    RandomFrames source(options.seed, options.randomShapes);
    for (size_t i = 0; i < options.randomFrames; ++i)
      renderer.render({0, source.next()});
    return renderer.finish(out, error);
  } catch (const std::exception& e) {
    *error = where(script, line) + "cannot render: " + e.what();
    return false;
  }
}

}  // namespace lindec::synth
