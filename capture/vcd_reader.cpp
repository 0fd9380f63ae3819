// Reads a VCD file token by token: the header declares wires and their
// identifier codes, the body is timestamps and value changes.
#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "capture/builder_stream.h"
#include "capture/channel_select.h"
#include "capture/lane_readers.h"
#include "capture/line_reader.h"
#include "capture/numbers.h"
#include "capture/vcd.h"
#include "text/escaped.h"

namespace lindec::capture {

namespace {

constexpr uint64_t kFsPerNs = 1000000;

struct Var {
  std::string path;  // dotted through the enclosing scopes
  std::string code;
  bool oneBit;  // a wire this reader can read
};

// is_transparent, together with std::equal_to<>, lets codes_ be searched with a string_view, so
// checking a code in the body builds no std::string.
struct CodeHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// `1ns`, `10 ps`, `100us`...: the timescale in femtoseconds, or 0.
uint64_t parseTimescale(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    ++digits;
  const std::string_view number = text.substr(0, digits);
  const std::string_view unit = trimSpace(text.substr(digits));
  uint64_t factor = 0;
  // The number is compared as text, so an empty one, `01` or `5` gives 0, which the caller reports
  // as a bad timescale. The largest result, 100 s, is 1e17 fs and fits 64 bits.
  if (number == "1") {
    factor = 1;
  } else if (number == "10") {
    factor = 10;
  } else if (number == "100") {
    factor = 100;
  } else {
    return 0;
  }
  static constexpr struct {
    const char* name;
    uint64_t fs;
  } kUnits[] = {{"fs", 1},          {"ps", 1000},          {"ns", 1000000},
                {"us", 1000000000}, {"ms", 1000000000000}, {"s", 1000000000000000}};
  for (const auto& u : kUnits)
    if (unit == u.name) return factor * u.fs;
  return 0;
}

// The level a value character stands for: 0, 1, or 2 for unknown (x, z and
// the other states of nine-valued logic); -1 when it is no value.
int levelOf(char c) {
  switch (c) {
    case '0':
    case 'l':
    case 'L':
      return 0;
    case '1':
    case 'h':
    case 'H':
      return 1;
    case 'x':
    case 'X':
    case 'z':
    case 'Z':
    case 'u':
    case 'U':
    case 'w':
    case 'W':
    case '-':
      return 2;
    default:
      return -1;
  }
}

class VcdStream final : public BuilderStream {
 public:
  VcdStream(const std::string& path, const ReadOptions& options)
      : BuilderStream(options.blockTransitions, options.live), path_(path), name_(path) {}
  // Messages name the input `name` rather than the path it is read by.
  void nameAs(std::string name) { name_ = std::move(name); }

  // The header, then the transitions that settle the sample period.
  bool open(const ReadOptions& options) {
    if (!in_.open(path_, options.progress, &error_)) return false;
    if (live_) in_.readLive(options.stop);
    channelRequest_ = options.channel;
    std::string_view token;
    while (!inBody_) {
      if (!nextToken(&token)) {
        line_ = std::max<uint64_t>(in_.lineNumber(), 1);
        return fail(in_.failed() ? "read error" : "header ends without $enddefinitions");
      }
      if (!headerToken(token)) return false;
    }
    info_.format = "vcd";
    shareFacts();
    if (!readAhead(live_ ? kLivePeriodLookahead : kPeriodLookahead)) return false;
    const int64_t floor = std::max<int64_t>(1, static_cast<int64_t>(timescaleFs_ / kFsPerNs));
    for (size_t k = 0; k < lanes(); ++k)
      laneInfo(k).samplePeriodNs = std::max(laneBuilder(k).settledStepGcd(), floor);
    return true;
  }

 private:
  static bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }

  bool fail(const std::string& message) {
    error_ = name_ + ":" + std::to_string(line_) + ": " + text::escapeForMessage(message);
    return false;
  }

  // The next token of the file, across line ends; false at its end.
  bool nextToken(std::string_view* token) {
    for (;;) {
      while (at_ < text_.size() && isSpace(text_[at_]))
        ++at_;
      if (at_ < text_.size()) {
        size_t end = at_;
        while (end < text_.size() && !isSpace(text_[end]))
          ++end;
        *token = text_.substr(at_, end - at_);
        at_ = end;
        return true;
      }
      if (!in_.next(&text_)) return false;
      line_ = in_.lineNumber();
      at_ = 0;
    }
  }

  bool readOn(size_t entries) override {
    std::string_view token;
    const uint64_t refills = in_.refills();
    while (mostHeld() < entries) {
      // A live input hands on what one read gave: the lines in the buffer.
      if (live_ && in_.refills() > refills && at_ >= text_.size() && !in_.hasLine()) {
        caughtUp_ = in_.caughtUp();
        return true;
      }
      if (!nextToken(&token)) {
        inputEnded_ = true;
        return true;
      }
      if (!bodyToken(token)) return false;
    }
    return true;
  }

  bool complete() override {
    line_ = std::max<uint64_t>(in_.lineNumber(), 1);
    if (in_.failed()) return fail("read error");
    if (pendingValue_) return fail("value without identifier code");
    // Read for every wire (to see which carry anything), a wire that never
    // has a value is one without transitions, unless none has any.
    bool any = false;
    for (size_t k = 0; k < lanes(); ++k)
      any = any || !laneBuilder(k).empty();
    for (size_t k = 0; k < lanes(); ++k) {
      if (laneBuilder(k).empty() && (!asksEveryChannel() || !any))
        return fail("wire '" + laneInfo(k).channel + "' never has a value");
    }
    return true;
  }

  bool headerToken(std::string_view token) {
    if (command_.empty()) {
      if (token.front() != '$' || token == "$end") {
        return fail("unexpected '" + std::string(token) + "' in the header");
      }
      command_ = token;
      args_.clear();
      return true;
    }
    if (token != "$end") {
      args_.emplace_back(token);
      return true;
    }
    // A moved-from string has an unspecified value, so command_ is cleared explicitly: empty is
    // what tells headerToken() that the next token starts a command.
    const std::string command = std::move(command_);
    command_.clear();
    if (command == "$timescale") return timescale();
    if (command == "$scope") return scope();
    if (command == "$upscope") {
      if (!scopes_.empty()) scopes_.pop_back();
      return true;
    }
    if (command == "$var") return var();
    if (command == "$enddefinitions") return startBody();
    return true;  // $date, $version, $comment and others carry nothing we use
  }

  bool timescale() {
    std::string text;
    // Joining the arguments makes `1 ns` and `1ns` the same text.
    for (const std::string& a : args_)
      text += a;
    timescaleFs_ = parseTimescale(text);
    if (timescaleFs_ == 0) return fail("bad timescale '" + text + "'");
    return true;
  }

  bool scope() {
    if (args_.empty()) return fail("$scope without a name");
    // The name comes last, after the scope type: `$scope module top $end` pushes `top`.
    scopes_.push_back(args_.back());
    return true;
  }

  bool var() {
    // type, size, code, reference, and maybe a bit select such as [0]
    uint64_t width = 0;
    if (args_.size() < 4 || !parseUnsigned(args_[1], &width)) return fail("malformed $var");
    const std::string& type = args_[0];
    const bool value = type != "real" && type != "realtime" && type != "event" && type != "string";
    Var v;
    for (const std::string& s : scopes_)
      v.path += s + ".";
    // A bit select is joined on without a space: `$var wire 1 ! rx [0] $end` inside top and lin
    // gives the path `top.lin.rx[0]`.
    for (size_t i = 3; i < args_.size(); ++i)
      v.path += args_[i];
    v.code = args_[2];
    v.oneBit = value && width == 1;
    // Codes of variables that cannot be read are kept too, so that their changes in the body are
    // passed over instead of failing as unknown.
    codes_.insert(v.code);
    vars_.push_back(std::move(v));
    return true;
  }

  bool startBody() {
    inBody_ = true;
    std::vector<std::string> names;
    std::vector<const Var*> wires;
    for (const Var& v : vars_) {
      if (!v.oneBit) continue;
      names.push_back(v.path);
      wires.push_back(&v);
    }
    if (wires.empty()) return fail("no 1-bit wire declared");
    std::vector<size_t> chosen;
    const std::string where = path_ + ":" + std::to_string(line_);
    if (!chooseLanes(names, channelRequest_, "wire", where, &chosen)) return false;
    for (size_t index : chosen)
      chosenCodes_.push_back(wires[index]->code);
    for (size_t i = 0; i < names.size(); ++i)
      info_.channels.push_back({i, names[i]});
    return true;
  }

  bool bodyToken(std::string_view token) {
    if (skipping_) {
      skipping_ = token != "$end";
      return true;
    }
    if (pendingValue_) {
      pendingValue_ = false;
      bool chosen = false;
      for (size_t k = 0; k < chosenCodes_.size(); ++k) {
        if (token != chosenCodes_[k]) continue;
        chosen = true;
        if (pendingIsReal_) continue;
        const int level = levelOf(pendingBits_.back());
        if (level < 0) return fail("bad value 'b" + pendingBits_ + "'");
        record(k, level);
      }
      return chosen || knownCode(token);
    }
    const char first = token.front();
    if (first == '#') return setTime(token);
    if (first == '$') {
      // Value changes inside $dumpvars and the like are ordinary changes.
      skipping_ = token != "$dumpvars" && token != "$dumpall" && token != "$dumpon" &&
                  token != "$dumpoff" && token != "$end";
      return true;
    }
    if (first == 'b' || first == 'B' || first == 'r' || first == 'R') {
      if (token.size() < 2) return fail("empty value '" + std::string(token) + "'");
      pendingValue_ = true;
      pendingIsReal_ = first == 'r' || first == 'R';
      pendingBits_.assign(token.substr(1));
      return true;
    }
    const int level = levelOf(first);
    if (level < 0) return fail("unexpected '" + std::string(token) + "'");
    const std::string_view code = token.substr(1);
    if (code.empty()) return fail("value '" + std::string(token) + "' without identifier code");
    bool chosen = false;
    for (size_t k = 0; k < chosenCodes_.size(); ++k) {
      if (code != chosenCodes_[k]) continue;
      chosen = true;
      record(k, level);
    }
    return chosen || knownCode(code);
  }

  bool knownCode(std::string_view code) {
    if (codes_.find(code) != codes_.end()) return true;
    return fail("unknown identifier code '" + std::string(code) + "'");
  }

  // A value of the wire of lane k.
  void record(size_t k, int level) {
    CaptureInfo& info = laneInfo(k);
    ++info.sampleCount;
    if (level == 2) {
      ++info.unknownLevels;
      level = 1;
    }
    laneBuilder(k).sample(nowNs_, static_cast<uint8_t>(level));
  }

  bool setTime(std::string_view token) {
    uint64_t t = 0;
    // One per value change: std::from_chars, which takes digits only, as a
    // timestamp is.
    const std::string_view digits = token.substr(1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), t);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
      return fail("bad timestamp '" + std::string(token) + "'");
    if (t < now_) {
      return fail("time goes backwards: " + std::string(token) + " after #" + std::to_string(now_));
    }
    now_ = t;
    constexpr uint64_t kMaxNs = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (timescaleFs_ % kFsPerNs == 0) {
      // Whole nanoseconds a tick (most files): a product, no rounding.
      const uint64_t nsPerTick = timescaleFs_ / kFsPerNs;
      if (t > kMaxNs / nsPerTick) return fail("timestamp " + std::string(token) + " out of range");
      nowNs_ = static_cast<int64_t>(t * nsPerTick);
    } else {
      const unsigned __int128 ns =
          (static_cast<unsigned __int128>(t) * timescaleFs_ + kFsPerNs / 2) / kFsPerNs;
      if (ns > kMaxNs) return fail("timestamp " + std::string(token) + " out of range");
      nowNs_ = static_cast<int64_t>(ns);
    }
    for (size_t k = 0; k < lanes(); ++k)
      laneBuilder(k).extendTo(nowNs_);
    return true;
  }

  const std::string path_;
  std::string name_;
  LineReader in_;
  std::string_view text_;  // the line being read, valid until the next one is
  size_t at_ = 0;          // in text_
  std::string channelRequest_;
  uint64_t line_ = 0;
  bool inBody_ = false;

  // Header: the command being read, its arguments, the scopes around it.
  std::string command_;
  std::vector<std::string> args_;
  std::vector<std::string> scopes_;
  std::vector<Var> vars_;
  uint64_t timescaleFs_ = kFsPerNs;  // 1 ns when the header names none

  // Body.
  std::unordered_set<std::string, CodeHash, std::equal_to<>> codes_;
  std::vector<std::string> chosenCodes_;  // the identifier code of each lane's wire
  bool skipping_ = false;                 // inside $comment ... $end
  bool pendingValue_ = false;             // a vector or real value waiting for its code
  bool pendingIsReal_ = false;
  std::string pendingBits_;
  uint64_t now_ = 0;  // in timescale units
  int64_t nowNs_ = 0;
};

}  // namespace

std::unique_ptr<TransitionStream> openVcdStream(const std::string& path, const ReadOptions& options,
                                                std::string* error) {
  auto stream = std::make_unique<VcdStream>(path, options);
  const bool opened = stream->open(options);
  return openedOrNull(std::move(stream), opened, error);
}

std::unique_ptr<TransitionStream> openVcdStreamNamed(const std::string& path,
                                                     const std::string& name,
                                                     const ReadOptions& options,
                                                     std::string* error) {
  auto stream = std::make_unique<VcdStream>(path, options);
  stream->nameAs(name);
  const bool opened = stream->open(options);
  return openedOrNull(std::move(stream), opened, error);
}

bool readVcd(const std::string& path, const ReadOptions& options, Capture* out,
             std::string* error) {
  return readAll(openVcdStream(path, options, error), out, error);
}

std::unique_ptr<BuilderStream> openVcdLanes(const std::string& path, const ReadOptions& options,
                                            const Channels& channels, std::string* error) {
  auto stream = std::make_unique<VcdStream>(path, options);
  stream->askChannels(channels);
  const bool opened = stream->open(options);
  return lanesOrNull(std::move(stream), opened, error);
}

}  // namespace lindec::capture
