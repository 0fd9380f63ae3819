#include "synth/frame_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include "text/ascii_case.h"
#include "text/integers.h"

namespace lindec::synth {

namespace {

constexpr char kCommentMark = '#';
// Carriage return counts as white space, so lines ending in CR LF parse like those ending in LF;
// the newline itself is cut off by parseFrameScript.
constexpr std::string_view kWhitespace = " \t\r\v\f";
constexpr int kHexBase = 16;
constexpr size_t kByteDigits = 2;
constexpr uint64_t kMaxByte = 0xFF;
constexpr double kPercent = 100;
// A glitch longer than a second is no glitch any more.
constexpr int64_t kMaxGlitchNs = 1'000'000'000;

// Which lines a fault may appear on.
enum LineKind : unsigned {
  // The kinds are separate bits so that a FaultRule can name several of them in its lines mask.
  kFrameLine = 1u << 0,
  kHeaderLine = 1u << 1,
  kBytesLine = 1u << 2,
};

using text::hasHexPrefix;

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decimal, or hexadecimal after 0x; nothing else may follow.
bool parseCount(std::string_view text, uint64_t* value) {
  return text::parseDecimalOrHex(text, value) == text::IntegerParse::Ok;
}

// A decimal that may have a fraction, or a whole number in hex.
bool parseReal(std::string_view text, double* value) {
  // from_chars in its default format would stop after the 0 of 0x4B00, so hex goes through
  // parseCount; 0x4B00 gives 19200.
  if (hasHexPrefix(text)) {
    uint64_t whole = 0;
    if (!parseCount(text, &whole)) return false;
    *value = static_cast<double>(whole);
    return true;
  }
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // from_chars is content with a leading part and also accepts inf and nan, so the end pointer has
  // to reach the end of the text and the result has to be finite: 12x and nan both fail here.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// Data bytes are two hex digits (`0A`), or a number after 0x (`0xA`).
bool parseDataByte(std::string_view text, uint8_t* value) {
  uint64_t parsed = 0;
  if (hasHexPrefix(text)) {
    if (!parseCount(text, &parsed) || parsed > kMaxByte) return false;
  } else {
    // Without a prefix exactly two digits are required, so A is refused while 0A and 0xA both give
    // 10. The digits are hex even without 0x: the data byte 10 is 16.
    if (text.size() != kByteDigits ||
        text::parseInteger(text, &parsed, kHexBase) != text::IntegerParse::Ok) {
      return false;
    }
  }
  *value = static_cast<uint8_t>(parsed);
  return true;
}

// Words that were meant as data bytes, even if they are not valid ones.
bool looksLikeByte(std::string_view text) {
  // Decides which error a bad word gets on a frame line: G1, 0x1FF and ABC are reported as bad
  // data bytes, while nocheck goes on to parseFault and is reported as an unknown fault.
  if (text.size() <= kByteDigits || hasHexPrefix(text)) return true;
  return std::all_of(text.begin(), text.end(), isHexDigit);
}

// Fixed notation, so that limits read naturally in messages: 1000000
// rather than 1e+06.
std::string formatNumber(double value) {
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // A value whose fixed notation needs more than 64 characters gives an empty string.
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string quoted(std::string_view text) {
  std::string out = "'";
  out.append(text).append("'");
  return out;
}

// The words are views into the caller's text and are valid only as long as that text is. A comment
// mark ends the line wherever it stands, even inside a word, so 0A#x gives the one word 0A.
std::vector<std::string_view> splitWords(std::string_view line) {
  line = line.substr(0, line.find(kCommentMark));
  std::vector<std::string_view> words;
  size_t at = line.find_first_not_of(kWhitespace);
  while (at != std::string_view::npos) {
    // The last word may reach the end of the line, where find_first_of gives npos; the line's size
    // takes its place so that the length comes out right.
    const size_t end = std::min(line.find_first_of(kWhitespace, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(kWhitespace, end);
  }
  return words;
}

// Where a line is, for messages, and the rule for frames that name no
// checksum model.
struct LineContext {
  std::string_view fileName;
  int line;
  std::string* error;
  const ChecksumRule& checksumRule;

  // Returns false so that a parser can report and give up in one statement. A message reads like
  // demo.txt:3: unknown keyword 'fram'.
  bool fail(const std::string& message) const {
    *error = std::string(fileName) + ":" + std::to_string(line) + ": " + message;
    return false;
  }
};

// text is the number to read and word is what the message quotes, so a bad position in a glitch
// still shows the whole fault word. Both limits are allowed values. On a range error *value has
// already been overwritten; the callers here give the line up at once.
bool parseInRange(const LineContext& at, std::string_view word, std::string_view text, double min,
                  double max, double* value) {
  if (!parseReal(text, value)) return at.fail("bad number in " + quoted(word));
  if (*value < min || *value > max) {
    return at.fail(quoted(word) + " out of range (" + formatNumber(min) + " to " +
                   formatNumber(max) + ")");
  }
  return true;
}

bool parseBits(const LineContext& at, std::string_view word, std::string_view text, double* value) {
  return parseInRange(at, word, text, 0, kMaxPhaseBits, value);
}

// A plain number is decimal here, unlike a data byte: sync=55 means 55 and sync=0x55 means 85.
bool parseByteValue(const LineContext& at, std::string_view word, std::string_view text,
                    uint8_t* value) {
  uint64_t parsed = 0;
  if (!parseCount(text, &parsed)) return at.fail("bad number in " + quoted(word));
  if (parsed > kMaxByte) return at.fail(quoted(word) + " out of range (0x00 to 0xFF)");
  *value = static_cast<uint8_t>(parsed);
  return true;
}

// `19000`, or a deviation from the script's rate: `+2%`, `-1.5%`.
bool parseRate(const LineContext& at, std::string_view word, std::string_view text,
               RateChange* rate) {
  // The last character decides the kind. The plus sign is removed because from_chars rejects it,
  // while a minus sign is left in: +2% gives Percent with 2, -1.5% gives Percent with -1.5, and
  // 19000 gives Absolute.
  if (!text.empty() && text.back() == '%') {
    text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    rate->kind = RateChange::Kind::Percent;
    return parseInRange(at, word, text, -kMaxBaudDeviationPercent, kMaxBaudDeviationPercent,
                        &rate->value);
  }
  rate->kind = RateChange::Kind::Absolute;
  return parseInRange(at, word, text, kMinBaud, kMaxBaud, &rate->value);
}

// A dominant stop bit asked for before the line's length is known:
// resolved to a byte index when the whole line has been read.
struct StopRequest {
  enum class Target { Pid, Checksum, Index };
  Target target;
  size_t index;
  // The word as the script spells it, kept for messages; it views the script text, not the lowered
  // copy that parseStop works on.
  std::string_view word;
};

// What is known while the words of a frame, header or bytes line are read.
struct FaultLine {
  LineKind kind;
  // Settled before the first fault is read: it is the upper limit for truncate and the base for
  // the stop indexes.
  size_t dataBytes;
  FrameFaults* faults;
  std::optional<ChecksumModel>* model;                         // null unless a frame line
  // The keys are lowered copies, so Parity=bad after parity=p0 counts as a duplicate.
  std::vector<std::pair<std::string, std::string_view>> seen;  // key, word
  std::vector<StopRequest> stops;
};

using FaultParser = bool (*)(const LineContext&, std::string_view word, std::string_view value,
                             FaultLine*);

// Appends the fault's words, each after a space, when `faults` has it.
using FaultWriter = void (*)(std::string_view key, const FrameFaults& faults, std::string* out);

// One fault word: how it is read and how it is written back, so that the
// two cannot drift apart.
struct FaultRule {
  std::string_view key;
  unsigned lines;   // LineKind bits
  bool takesValue;  // key=value, else a bare word
  bool repeatable;  // several may appear, each different
  FaultParser parse;
  FaultWriter write;  // null for the checksum model words, written with the data
};

// The shortest text that reads back as exactly `value`.
std::string numberText(double value) {
  // The shortest exact form of a double has at most 24 characters, as in -1.7976931348623157e+308,
  // so 32 are enough.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

// A percentage is written with its sign: 2 becomes +2% and -1.5 becomes -1.5%, where the minus
// comes from numberText. The percent sign is what makes parseRate read a deviation and not a rate.
std::string rateText(const RateChange& rate) {
  if (rate.kind == RateChange::Kind::Absolute) return numberText(rate.value);
  return (rate.value >= 0 ? "+" : "") + numberText(rate.value) + "%";
}

void appendWord(std::string_view key, std::string_view value, std::string* out) {
  out->append(" ").append(key).append("=").append(value);
}

template <typename T>
void writeOptionalCount(std::string_view key, const std::optional<T>& value, std::string* out) {
  // Tests for presence and not for a nonzero value, so truncate=0 and checksum=0 are written too.
  if (value) appendWord(key, std::to_string(*value), out);
}

// plain is the length that needs no mention, and a value equal to it is left out. Reading the text
// back gives the same length only while FrameFaults starts from the same plain value.
void writeBitsIfNot(std::string_view key, double bits, double plain, std::string* out) {
  if (bits != plain) appendWord(key, numberText(bits), out);
}

// bad sets both parity bits in the mask, p0 and p1 set one each. writeParity maps the masks back
// to these three words, so the two have to change together.
bool parseParity(const LineContext& at, std::string_view word, std::string_view value,
                 FaultLine* line) {
  const std::string how = text::loweredAscii(value);
  if (how == "bad") {
    line->faults->pidFlip = kParity0Mask | kParity1Mask;
  } else if (how == "p0") {
    line->faults->pidFlip = kParity0Mask;
  } else if (how == "p1") {
    line->faults->pidFlip = kParity1Mask;
  } else {
    return at.fail("unknown fault " + quoted(word) + " (parity=bad, parity=p0 or parity=p1)");
  }
  return true;
}

bool parseSync(const LineContext& at, std::string_view word, std::string_view value,
               FaultLine* line) {
  uint8_t sync = 0;
  if (!parseByteValue(at, word, value, &sync)) return false;
  line->faults->sync = sync;
  return true;
}

bool parseChecksum(const LineContext& at, std::string_view word, std::string_view value,
                   FaultLine* line) {
  uint8_t checksum = 0;
  if (!parseByteValue(at, word, value, &checksum)) return false;
  line->faults->checksum = checksum;
  return true;
}

bool parseTruncate(const LineContext& at, std::string_view word, std::string_view value,
                   FaultLine* line) {
  uint64_t count = 0;
  if (!parseCount(value, &count)) return at.fail("bad number in " + quoted(word));
  // A count equal to the number of data bytes is allowed: it sends all the data and no checksum.
  // With 8 data bytes, 0 to 8 pass and 9 is refused.
  if (count > line->dataBytes) {
    return at.fail(quoted(word) + " out of range (0 to " + std::to_string(line->dataBytes) +
                   ", the number of data bytes)");
  }
  line->faults->truncate = static_cast<size_t>(count);
  return true;
}

bool parseNoChecksum(const LineContext&, std::string_view, std::string_view, FaultLine* line) {
  line->faults->noChecksum = true;
  return true;
}

// line->model is null on a bytes line. The row in kFaultRules admits this word on frame lines
// only, and parseFault checks that before calling; the same holds for parseEnhanced.
bool parseClassic(const LineContext&, std::string_view, std::string_view, FaultLine* line) {
  *line->model = ChecksumModel::Classic;
  return true;
}

bool parseEnhanced(const LineContext&, std::string_view, std::string_view, FaultLine* line) {
  *line->model = ChecksumModel::Enhanced;
  return true;
}

bool parseStop(const LineContext& at, std::string_view word, std::string_view value,
               FaultLine* line) {
  constexpr std::string_view kDominantAt = "dominant@";
  const std::string how = text::loweredAscii(value);
  if (!how.starts_with(kDominantAt)) {
    return at.fail("unknown fault " + quoted(word) +
                   " (stop=dominant@K, stop=dominant@pid or stop=dominant@checksum)");
  }
  // target views the lowered copy, which ends with this function, so the request stores word and
  // never target.
  const std::string_view target = std::string_view(how).substr(kDominantAt.size());
  StopRequest stop{StopRequest::Target::Index, 0, word};
  uint64_t index = 0;
  if (target == "pid") {
    stop.target = StopRequest::Target::Pid;
  } else if (target == "checksum") {
    stop.target = StopRequest::Target::Checksum;
  } else if (parseCount(target, &index)) {
    // Where size_t is narrower than 64 bits, a huge index is held at SIZE_MAX so that it fails the
    // range check in resolveStops instead of wrapping to a small one.
    stop.index = static_cast<size_t>(std::min<uint64_t>(index, SIZE_MAX));
  } else {
    return at.fail("bad byte position in " + quoted(word));
  }
  // The position is not checked yet, because a nochecksum or truncate later on the line changes
  // how many bytes are sent.
  line->stops.push_back(stop);
  return true;
}

bool parseBreak(const LineContext& at, std::string_view word, std::string_view value,
                FaultLine* line) {
  if (!parseBits(at, word, value, &line->faults->breakBits)) return false;
  // parseBits lets 0 through, which a delimiter or a space may have but a break may not.
  if (line->faults->breakBits <= 0) return at.fail(quoted(word) + ": a break needs some length");
  return true;
}

bool parseDelimiter(const LineContext& at, std::string_view word, std::string_view value,
                    FaultLine* line) {
  return parseBits(at, word, value, &line->faults->delimiterBits);
}

bool parseSpace(const LineContext& at, std::string_view word, std::string_view value,
                FaultLine* line) {
  return parseBits(at, word, value, &line->faults->responseSpaceBits);
}

bool parseInterByte(const LineContext& at, std::string_view word, std::string_view value,
                    FaultLine* line) {
  return parseBits(at, word, value, &line->faults->interByteBits);
}

bool parseGap(const LineContext& at, std::string_view word, std::string_view value,
              FaultLine* line) {
  double bits = 0;
  if (!parseBits(at, word, value, &bits)) return false;
  // gap=0 sets the optional and so stays different from a line without gap; writeGap tests for
  // exactly this.
  line->faults->gapBits = bits;
  return true;
}

bool parseBaud(const LineContext& at, std::string_view word, std::string_view value,
               FaultLine* line) {
  RateChange rate;
  // The rate is read into a local first, so the optional is set only with a value that passed its
  // range check.
  if (!parseRate(at, word, value, &rate)) return false;
  line->faults->baud = rate;
  return true;
}

bool parseResponseBaud(const LineContext& at, std::string_view word, std::string_view value,
                       FaultLine* line) {
  RateChange rate;
  if (!parseRate(at, word, value, &rate)) return false;
  line->faults->responseBaud = rate;
  return true;
}

bool parseGlitch(const LineContext& at, std::string_view word, std::string_view value,
                 FaultLine* line) {
  // glitch=12.5:300 gives a position of 12.5 bits and a width of 300 ns. The position may have a
  // fraction, the width may not.
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) return at.fail(quoted(word) + ": write glitch=POS:WIDTH");
  GlitchSpec glitch;
  if (!parseBits(at, word, value.substr(0, colon), &glitch.positionBits)) return false;
  uint64_t width = 0;
  if (!parseCount(value.substr(colon + 1), &width)) {
    return at.fail("bad width in " + quoted(word) + " (whole ns)");
  }
  // Checked while still unsigned, so the cast to int64_t below cannot change the value.
  if (width == 0 || width > static_cast<uint64_t>(kMaxGlitchNs)) {
    return at.fail(quoted(word) + ": width out of range (1 to " + std::to_string(kMaxGlitchNs) +
                   " ns)");
  }
  glitch.widthNs = static_cast<int64_t>(width);
  std::vector<GlitchSpec>& glitches = line->faults->glitches;
  // parseFault lets a repeatable key through as often as it comes, so equal glitches have to be
  // caught here.
  if (std::find(glitches.begin(), glitches.end(), glitch) != glitches.end()) {
    return at.fail("duplicate fault " + quoted(word));
  }
  glitches.push_back(glitch);
  return true;
}

void writeParity(std::string_view key, const FrameFaults& f, std::string* out) {
  if (f.pidFlip == 0) return;
  // A mask other than the two single ones is written as bad, which reads back as both bits.
  appendWord(key, f.pidFlip == kParity0Mask ? "p0" : f.pidFlip == kParity1Mask ? "p1" : "bad", out);
}

void writeSync(std::string_view key, const FrameFaults& f, std::string* out) {
  writeOptionalCount(key, f.sync, out);
}

void writeChecksum(std::string_view key, const FrameFaults& f, std::string* out) {
  writeOptionalCount(key, f.checksum, out);
}

void writeTruncate(std::string_view key, const FrameFaults& f, std::string* out) {
  writeOptionalCount(key, f.truncate, out);
}

void writeNoChecksum(std::string_view key, const FrameFaults& f, std::string* out) {
  if (f.noChecksum) out->append(" ").append(key);
}

void writeStops(std::string_view key, const FrameFaults& f, std::string* out) {
  // A stop on the checksum is written by its index: with 8 data bytes dominant@checksum comes out
  // as dominant@8, which resolves to the same byte when read back.
  for (const int stop : f.dominantStops)
    appendWord(key, "dominant@" + (stop == kPidByte ? std::string("pid") : std::to_string(stop)),
               out);
}

void writeBreak(std::string_view key, const FrameFaults& f, std::string* out) {
  writeBitsIfNot(key, f.breakBits, kBreakBits, out);
}

void writeDelimiter(std::string_view key, const FrameFaults& f, std::string* out) {
  writeBitsIfNot(key, f.delimiterBits, kBreakDelimiterBits, out);
}

void writeSpace(std::string_view key, const FrameFaults& f, std::string* out) {
  writeBitsIfNot(key, f.responseSpaceBits, 0, out);
}

void writeInterByte(std::string_view key, const FrameFaults& f, std::string* out) {
  writeBitsIfNot(key, f.interByteBits, 0, out);
}

void writeGlitches(std::string_view key, const FrameFaults& f, std::string* out) {
  for (const GlitchSpec& g : f.glitches)
    appendWord(key, numberText(g.positionBits) + ":" + std::to_string(g.widthNs), out);
}

void writeBaud(std::string_view key, const FrameFaults& f, std::string* out) {
  if (f.baud) appendWord(key, rateText(*f.baud), out);
}

void writeResponseBaud(std::string_view key, const FrameFaults& f, std::string* out) {
  if (f.responseBaud) appendWord(key, rateText(*f.responseBaud), out);
}

void writeGap(std::string_view key, const FrameFaults& f, std::string* out) {
  if (f.gapBits) appendWord(key, numberText(*f.gapBits), out);
}

constexpr unsigned kAnyLine = kFrameLine | kHeaderLine | kBytesLine;
constexpr unsigned kFramed = kFrameLine | kHeaderLine;

// faultsText walks the rows from top to bottom, so their order is the order of the written words.
// Keys are in lower case because parseFault lowers the word before comparing. A key without a
// value also has to fail looksLikeByte, or a frame line would report it as a bad data byte.
constexpr FaultRule kFaultRules[] = {
    {"parity", kFramed, true, false, parseParity, writeParity},
    {"sync", kFramed, true, false, parseSync, writeSync},
    {"checksum", kFrameLine, true, false, parseChecksum, writeChecksum},
    {"truncate", kFrameLine, true, false, parseTruncate, writeTruncate},
    {"nochecksum", kFrameLine, false, false, parseNoChecksum, writeNoChecksum},
    {"classic", kFrameLine, false, false, parseClassic, nullptr},
    {"enhanced", kFrameLine, false, false, parseEnhanced, nullptr},
    {"stop", kAnyLine, true, true, parseStop, writeStops},
    {"break", kFramed, true, false, parseBreak, writeBreak},
    {"delimiter", kFramed, true, false, parseDelimiter, writeDelimiter},
    {"space", kFrameLine, true, false, parseSpace, writeSpace},
    {"interbyte", kFrameLine | kBytesLine, true, false, parseInterByte, writeInterByte},
    {"glitch", kAnyLine, true, true, parseGlitch, writeGlitches},
    {"baud", kAnyLine, true, false, parseBaud, writeBaud},
    {"responsebaud", kFrameLine, true, false, parseResponseBaud, writeResponseBaud},
    {"gap", kAnyLine, true, false, parseGap, writeGap},
};

// Faults that cannot both be on one line.
constexpr std::pair<std::string_view, std::string_view> kConflicts[] = {
    {"checksum", "nochecksum"},
    {"checksum", "truncate"},
    {"truncate", "nochecksum"},
    {"classic", "enhanced"},
};

const char* lineName(LineKind kind) {
  switch (kind) {
    case kFrameLine:
      return "a frame";
    case kHeaderLine:
      return "a header";
    case kBytesLine:
      return "a bytes line";
  }
  // Reached for a value that is not exactly one kind, such as two bits combined.
  return "this line";
}

// Settles in turn that the key is known, that a value is there or not as the rule asks, that the
// fault fits the kind of line, and that it neither repeats nor conflicts with an earlier one. The
// rule's parser runs last and can rely on all of this.
bool parseFault(const LineContext& at, std::string_view word, FaultLine* line) {
  // Only the first equals sign splits the word. Without one, find gives npos and the whole word
  // becomes the key.
  const size_t equals = word.find('=');
  const std::string key = text::loweredAscii(word.substr(0, equals));
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
  const auto rule = std::find_if(std::begin(kFaultRules), std::end(kFaultRules),
                                 [&](const FaultRule& r) { return r.key == key; });
  if (rule == std::end(kFaultRules)) return at.fail("unknown fault " + quoted(word));
  // parity= has an equals sign and passes as having a value; refusing the empty text is left to
  // the rule's parser.
  if (rule->takesValue != (equals != std::string_view::npos)) {
    return at.fail(quoted(word) + (rule->takesValue ? " needs a value" : " takes no value"));
  }
  if ((rule->lines & line->kind) == 0) {
    return at.fail(quoted(word) + " does not apply to " + lineName(line->kind));
  }
  for (const auto& [seenKey, seenWord] : line->seen) {
    if (seenKey == key && !rule->repeatable) return at.fail("duplicate fault " + quoted(word));
    for (const auto& [a, b] : kConflicts) {
      // Each pair is tried both ways round, since the two faults may come in either order.
      if ((seenKey == a && key == b) || (seenKey == b && key == a)) {
        return at.fail(quoted(word) + " conflicts with " + quoted(seenWord));
      }
    }
  }
  line->seen.emplace_back(key, word);
  return rule->parse(at, word, value, line);
}

// The response bytes a frame line sends, counting the checksum.
size_t responseBytesSent(const FaultLine& line) {
  const FrameFaults& faults = *line.faults;
  if (line.kind == kHeaderLine) return 0;
  // truncate is tested first because it drops the checksum as well. A frame with 8 data bytes
  // sends 9 bytes, 8 with nochecksum and 3 with truncate=3; a bytes line counts its data alone.
  if (faults.truncate) return *faults.truncate;
  const bool checksum = line.kind == kFrameLine && !faults.noChecksum;
  return line.dataBytes + (checksum ? 1 : 0);
}

// Runs after the last fault word, when the number of bytes sent is settled, so a stop may stand
// before the truncate that limits it.
bool resolveStops(const LineContext& at, FaultLine* line) {
  const size_t sent = responseBytesSent(*line);
  const bool checksumSent =
      line->kind == kFrameLine && !line->faults->noChecksum && !line->faults->truncate;
  std::vector<int>& stops = line->faults->dominantStops;
  for (const StopRequest& stop : line->stops) {
    int index = 0;
    switch (stop.target) {
      case StopRequest::Target::Pid:
        if (line->kind == kBytesLine) return at.fail(quoted(stop.word) + ": no identifier sent");
        index = kPidByte;
        break;
      case StopRequest::Target::Checksum:
        if (!checksumSent) return at.fail(quoted(stop.word) + ": no checksum sent");
        // sent includes the checksum here, so sent - 1 is its index, equal to the number of data
        // bytes.
        index = static_cast<int>(sent - 1);
        break;
      case StopRequest::Target::Index:
        // Tested before the range, because sent - 1 in the next message would wrap if sent were 0.
        if (sent == 0) return at.fail(quoted(stop.word) + ": no response bytes sent");
        if (stop.index >= sent) {
          return at.fail(quoted(stop.word) + " out of range (0 to " + std::to_string(sent - 1) +
                         ", the response bytes sent)");
        }
        index = static_cast<int>(stop.index);
        break;
    }
    // Compared after resolving, so dominant@checksum and dominant@8 on a frame of 8 data bytes
    // count as the same stop.
    if (std::find(stops.begin(), stops.end(), index) != stops.end()) {
      return at.fail("duplicate fault " + quoted(stop.word));
    }
    stops.push_back(index);
  }
  // Sorting makes the list, and what writeStops writes, independent of the order of the words in
  // the script.
  std::sort(stops.begin(), stops.end());
  return true;
}

bool parseFaults(const LineContext& at, std::span<const std::string_view> words, FaultLine* line) {
  for (const std::string_view word : words) {
    uint8_t unused = 0;
    // parseDataBytes has already taken the bytes at the front, so a valid one found here stands
    // behind a fault, as the 0B in frame 1 0A classic 0B.
    if (line->kind != kHeaderLine && parseDataByte(word, &unused)) {
      return at.fail("data byte " + quoted(word) + " after the faults (data bytes come first)");
    }
    // No data bytes are read for a header, so words such as 0A first turn up here and get a
    // message that points to the frame keyword.
    if (line->kind == kHeaderLine && looksLikeByte(word) && word.find('=') == word.npos) {
      return at.fail("a header sends no data bytes: " + quoted(word) + " (use 'frame')");
    }
    if (!parseFault(at, word, line)) return false;
  }
  return resolveStops(at, line);
}

// Reads the data bytes at the front of `words`, leaving the rest.
bool parseDataBytes(const LineContext& at, std::span<const std::string_view>* words,
                    std::vector<uint8_t>* data) {
  while (!words->empty()) {
    const std::string_view word = words->front();
    // Tested before the byte forms, because looksLikeByte takes every word of up to two characters
    // for a byte, even x=; with an equals sign the word belongs to parseFaults.
    if (word.find('=') != word.npos) break;
    uint8_t value = 0;
    if (!parseDataByte(word, &value)) {
      if (looksLikeByte(word)) {
        return at.fail("bad data byte " + quoted(word) + " (two hex digits, such as 0A)");
      }
      // The first word that does not look like a byte ends the data. It stays at the front of
      // words for parseFaults.
      break;
    }
    data->push_back(value);
    *words = words->subspan(1);
  }
  return true;
}

// Takes the identifier off the front of words, leaving the data bytes and faults. Without 0x it is
// decimal, so in frame 10 10 the identifier is ten and the data byte is 16.
bool parseId(const LineContext& at, std::string_view keyword,
             std::span<const std::string_view>* words, uint8_t* id) {
  if (words->empty()) return at.fail(quoted(keyword) + " needs a frame identifier");
  const std::string_view word = words->front();
  uint64_t value = 0;
  if (!parseCount(word, &value)) return at.fail("bad frame identifier " + quoted(word));
  // The range in the message is spelled out and has to follow kMaxFrameId.
  if (value > kMaxFrameId) {
    return at.fail("frame identifier " + quoted(word) + " out of range (0x00 to 0x3F)");
  }
  *id = static_cast<uint8_t>(value);
  *words = words->subspan(1);
  return true;
}

bool parseFrameLine(const LineContext& at, std::string_view keyword,
                    std::span<const std::string_view> words, bool hasResponse, ScriptItem* item) {
  FrameItem frame;
  frame.hasResponse = hasResponse;
  if (!parseId(at, keyword, &words, &frame.id)) return false;
  if (hasResponse) {
    if (!parseDataBytes(at, &words, &frame.data)) return false;
    // Checked before the faults are read, so a wrong number of bytes is reported ahead of a bad
    // fault word. The message spells out both limits and has to follow the two constants.
    if (frame.data.size() < kMinFrameDataBytes || frame.data.size() > kMaxFrameDataBytes) {
      return at.fail("a frame carries 1 to 8 data bytes, not " + std::to_string(frame.data.size()) +
                     " (use 'header' for a header alone)");
    }
  }
  std::optional<ChecksumModel> model;
  // line points at frame.faults and at model, so it has to be finished with before frame is moved
  // into the item.
  FaultLine line{
      hasResponse ? kFrameLine : kHeaderLine, frame.data.size(), &frame.faults, &model, {}, {}};
  if (!parseFaults(at, words, &line)) return false;
  // A classic or enhanced word on the line wins over the rule. The rule is asked for a header too,
  // although a header has no response.
  frame.model = model ? *model : at.checksumRule(frame.id);
  item->what = std::move(frame);
  return true;
}

bool parseFrame(const LineContext& at, std::string_view keyword,
                std::span<const std::string_view> words, ScriptItem* item) {
  return parseFrameLine(at, keyword, words, true, item);
}

bool parseHeader(const LineContext& at, std::string_view keyword,
                 std::span<const std::string_view> words, ScriptItem* item) {
  return parseFrameLine(at, keyword, words, false, item);
}

bool parseBytes(const LineContext& at, std::string_view keyword,
                std::span<const std::string_view> words, ScriptItem* item) {
  BytesItem bytes;
  if (!parseDataBytes(at, &words, &bytes.data)) return false;
  if (bytes.data.empty()) return at.fail(quoted(keyword) + " needs at least one byte");
  // The null model holds because the only rules that write through it, classic and enhanced,
  // exclude bytes lines. There is also no upper limit on the data here, unlike for a frame.
  FaultLine line{kBytesLine, bytes.data.size(), &bytes.faults, nullptr, {}, {}};
  if (!parseFaults(at, words, &line)) return false;
  item->what = std::move(bytes);
  return true;
}

// The one value of a `baud`, `gap`, `idle` or `dominant` line.
bool singleValue(const LineContext& at, std::string_view keyword,
                 std::span<const std::string_view> words, std::string_view* value) {
  if (words.size() != 1) return at.fail(quoted(keyword) + " takes one value");
  *value = words.front();
  return true;
}

bool parseBaudLine(const LineContext& at, std::string_view keyword,
                   std::span<const std::string_view> words, ScriptItem* item) {
  std::string_view value;
  BaudItem baud;
  // Keyword and value are joined so that a message quotes both, as in 'baud 5'. The joined string
  // lasts until parseInRange has returned, which is long enough since only the message text is
  // kept.
  if (!singleValue(at, keyword, words, &value) ||
      !parseInRange(at, std::string(keyword) + " " + std::string(value), value, kMinBaud, kMaxBaud,
                    &baud.baud)) {
    return false;
  }
  item->what = baud;
  return true;
}

bool parseGapLine(const LineContext& at, std::string_view keyword,
                  std::span<const std::string_view> words, ScriptItem* item) {
  std::string_view value;
  GapItem gap;
  if (!singleValue(at, keyword, words, &value) ||
      !parseBits(at, std::string(keyword) + " " + std::string(value), value, &gap.bits)) {
    return false;
  }
  item->what = gap;
  return true;
}

// `4s`, `1.5ms`, `300us`: a time in place of bit times.
bool parseDuration(const LineContext& at, std::string_view word, std::string_view text,
                   int64_t* ns) {
  // "ns" before "s", which it ends with.
  constexpr std::pair<std::string_view, double> kUnits[] = {
      {"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
  for (const auto& [unit, scale] : kUnits) {
    if (!text.ends_with(unit)) continue;
    double value = 0;
    if (!parseInRange(at, word, text.substr(0, text.size() - unit.size()), 0,
                      kMaxLevelSeconds * 1e9 / scale, &value)) {
      return false;
    }
    *ns = static_cast<int64_t>(std::llround(value * scale));
    return true;
  }
  return at.fail("bad time in " + quoted(word) + " (such as 4s, 1.5ms or 300us)");
}

bool hasTimeUnit(std::string_view text) {
  // All three units end in s, so that letter is enough to tell a time from a bit count;
  // parseDuration then checks the rest. Hex text is left to parseBits.
  return !text.empty() && text.back() == 's' && !hasHexPrefix(text);
}

// Shared by idle and dominant, which differ only in level. A time fills durationNs and leaves bits
// at 0; a plain number fills bits and leaves durationNs empty.
bool parseLevelLine(const LineContext& at, std::string_view keyword,
                    std::span<const std::string_view> words, uint8_t level, ScriptItem* item) {
  std::string_view value;
  LevelItem hold{level, 0, std::nullopt};
  // The size is tested first because front needs a word to return. Any other number of words falls
  // through to singleValue, which has the message for it.
  if (words.size() == 1 && hasTimeUnit(words.front())) {
    int64_t ns = 0;
    const std::string word = std::string(keyword) + " " + std::string(words.front());
    if (!parseDuration(at, word, words.front(), &ns)) return false;
    hold.durationNs = ns;
    item->what = hold;
    return true;
  }
  if (!singleValue(at, keyword, words, &value) ||
      !parseBits(at, std::string(keyword) + " " + std::string(value), value, &hold.bits)) {
    return false;
  }
  item->what = hold;
  return true;
}

bool parseIdleLine(const LineContext& at, std::string_view keyword,
                   std::span<const std::string_view> words, ScriptItem* item) {
  return parseLevelLine(at, keyword, words, kRecessive, item);
}

bool parseDominantLine(const LineContext& at, std::string_view keyword,
                       std::span<const std::string_view> words, ScriptItem* item) {
  return parseLevelLine(at, keyword, words, kDominant, item);
}

// glitches dominant|recessive COUNT WIDTH every PERIOD [at TIME]
bool parseGlitchesLine(const LineContext& at, std::string_view keyword,
                       std::span<const std::string_view> words, ScriptItem* item) {
  const std::string usage = quoted(keyword) +
                            " takes dominant|recessive COUNT WIDTH every PERIOD [at TIME], such "
                            "as 'glitches dominant 10 2us every 1ms'";
  if (words.size() != 5 && words.size() != 7) return at.fail(usage);
  GlitchBurstItem burst;
  const std::string level = text::loweredAscii(words[0]);
  if (level != "dominant" && level != "recessive") return at.fail(usage);
  burst.level = level == "dominant" ? kDominant : kRecessive;
  if (!parseCount(words[1], &burst.count) || burst.count == 0 || burst.count > kMaxBurstGlitches) {
    return at.fail(quoted(words[1]) + ": the count of glitches is 1 to " +
                   std::to_string(kMaxBurstGlitches));
  }
  if (text::loweredAscii(words[3]) != "every") return at.fail(usage);
  if (!parseDuration(at, std::string(words[2]), words[2], &burst.widthNs) ||
      !parseDuration(at, std::string(words[4]), words[4], &burst.periodNs)) {
    return false;
  }
  if (burst.widthNs == 0 || burst.widthNs > kMaxGlitchNs) {
    return at.fail(quoted(words[2]) + ": width out of range (1 ns to 1 s)");
  }
  if (burst.count > 1 && burst.periodNs <= burst.widthNs) {
    return at.fail(quoted(words[4]) + ": the period must be longer than the width");
  }
  if (words.size() == 7) {
    if (text::loweredAscii(words[5]) != "at") return at.fail(usage);
    int64_t start = 0;
    if (!parseDuration(at, std::string(words[6]), words[6], &start)) return false;
    burst.atNs = start;
  }
  item->what = burst;
  return true;
}

using LineParser = bool (*)(const LineContext&, std::string_view keyword,
                            std::span<const std::string_view> words, ScriptItem*);

constexpr std::pair<std::string_view, LineParser> kKeywords[] = {
    {"baud", parseBaudLine},         {"gap", parseGapLine},           {"idle", parseIdleLine},
    {"dominant", parseDominantLine}, {"frame", parseFrame},           {"header", parseHeader},
    {"bytes", parseBytes},           {"glitches", parseGlitchesLine},
};

std::string faultsText(const FrameFaults& faults) {
  std::string out;
  for (const FaultRule& rule : kFaultRules) {
    if (rule.write != nullptr) rule.write(rule.key, faults, &out);
  }
  return out;
}

std::string bytesText(const std::vector<uint8_t>& data) {
  std::string out;
  for (const uint8_t b : data) {
    char text[4];
    // A space, two digits and the terminator fill the four characters exactly.
    std::snprintf(text, sizeof text, " %02X", b);
    out += text;
  }
  return out;
}

}  // namespace

// The identifiers from kMasterRequestId up include the LIN diagnostic frames, which carry the
// classic checksum over the data alone; the enhanced one also covers the protected identifier.
ChecksumModel defaultChecksumModel(uint8_t id) {
  return id >= kMasterRequestId ? ChecksumModel::Classic : ChecksumModel::Enhanced;
}

double RateChange::applyTo(double scriptBaud) const {
  // A deviation of +2 percent on 19200 gives 19200 * 1.02 = 19584; an absolute rate ignores
  // scriptBaud.
  return kind == Kind::Absolute ? value : scriptBaud * (1 + value / kPercent);
}

std::string writeFrameScript(const FrameScript& script) {
  std::string out;
  for (const ScriptItem& item : script.items) {
    if (const auto* baud = std::get_if<BaudItem>(&item.what)) {
      out += "baud " + numberText(baud->baud);
    } else if (const auto* gap = std::get_if<GapItem>(&item.what)) {
      out += "gap " + numberText(gap->bits);
    } else if (const auto* level = std::get_if<LevelItem>(&item.what)) {
      out += (level->level == kDominant ? "dominant " : "idle ") + numberText(level->bits);
    } else if (const auto* frame = std::get_if<FrameItem>(&item.what)) {
      out += (frame->hasResponse ? "frame " : "header ") + std::to_string(frame->id);
      if (frame->hasResponse) {
        out += bytesText(frame->data);
        out += frame->model == ChecksumModel::Classic ? " classic" : " enhanced";
      }
      out += faultsText(frame->faults);
    } else if (const auto* line = std::get_if<BytesItem>(&item.what)) {
      out += "bytes" + bytesText(line->data) + faultsText(line->faults);
    } else if (const auto* burst = std::get_if<GlitchBurstItem>(&item.what)) {
      out += std::string("glitches ") + (burst->level == kDominant ? "dominant " : "recessive ") +
             std::to_string(burst->count) + " " + std::to_string(burst->widthNs) + "ns every " +
             std::to_string(burst->periodNs) + "ns";
      if (burst->atNs) out += " at " + std::to_string(*burst->atNs) + "ns";
    }
    out += "\n";
  }
  return out;
}

// On an error the result is false, error holds the message and out keeps the items of the lines
// before the bad one. An empty text gives an empty list and true, and error is left alone on
// success.
bool parseFrameScript(std::string_view text, std::string_view fileName, FrameScript* out,
                      std::string* error, const ChecksumRule& checksumRule) {
  out->fileName = std::string(fileName);
  out->items.clear();
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view lineText = text.substr(0, newline);
    // A final newline leaves nothing behind it and so adds no extra line; a last line without a
    // newline empties the text and ends the loop as well.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;

    const std::vector<std::string_view> words = splitWords(lineText);
    // Blank and comment lines have already been counted, so line numbers in messages and items
    // match the file.
    if (words.empty()) continue;
    const LineContext at{fileName, lineNumber, error, checksumRule};
    const std::string keyword = text::loweredAscii(words.front());
    const auto entry = std::find_if(std::begin(kKeywords), std::end(kKeywords),
                                    [&](const auto& k) { return k.first == keyword; });
    if (entry == std::end(kKeywords)) return at.fail("unknown keyword " + quoted(words.front()));
    ScriptItem item;
    item.line = lineNumber;
    // words holds at least the keyword here, so subspan(1) is valid but may be empty; the line's
    // parser reports what is missing.
    if (!entry->second(at, words.front(), std::span(words).subspan(1), &item)) return false;
    out->items.push_back(std::move(item));
  }
  return true;
}

}  // namespace lindec::synth
