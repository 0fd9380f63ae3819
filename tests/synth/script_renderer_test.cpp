#include "synth/script_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "synth/frame_script.h"
#include "synth/waveform_builder.h"
#include "tests/synth/transition_checks.h"

namespace lindec::synth {
namespace {

using test::edges;
using Kind = RenderedField::Kind;

// 20000 baud: a bit time of exactly 50 us keeps expected times exact.
constexpr double kBaud = 20'000;
constexpr int64_t kBitNs = 50'000;

RenderOptions options(double baud = kBaud) {
  RenderOptions o;
  o.baud = baud;
  return o;
}

RenderedScript render(const std::string& text, const RenderOptions& o = options()) {
  FrameScript script;
  RenderedScript out;
  std::string error;
  EXPECT_TRUE(parseFrameScript(text, "t.lin", &script, &error)) << error;
  EXPECT_TRUE(renderScript(script, o, &out, &error)) << error;
  return out;
}

// "break sync 50 01! AC": the fields in order, bytes in hex, a dominant
// stop bit marked with '!'.
std::string describe(const std::vector<RenderedField>& fields) {
  std::string out;
  for (const RenderedField& f : fields) {
    if (!out.empty()) out += ' ';
    if (f.kind == Kind::Break) {
      out += "break";
    } else if (f.kind == Kind::Sync) {
      out += "sync";
    } else {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", f.value);
      out += hex;
      if (f.stop == StopBit::Dominant) out += '!';
    }
  }
  return out;
}

int levelAt(const std::vector<host::Transition>& line, int64_t time) {
  int level = line.front().level;
  for (const host::Transition& t : line) {
    if (t.time > time) break;
    level = t.level;
  }
  return level;
}

struct HealthyCase {
  const char* line;
  uint8_t id;
  std::vector<uint8_t> data;
  ChecksumModel model;
};

// A healthy frame is what the builder renders for it, at a fractional bit
// time and over several frames, so no rate handling shifts an edge.
TEST(ScriptRenderer, HealthyFramesMatchTheBuilder) {
  const HealthyCase cases[] = {
      {"frame 0x10 01 02 03", 0x10, {0x01, 0x02, 0x03}, ChecksumModel::Enhanced},
      {"frame 0x3C 01 02 03 04 05 06 07 08",
       0x3C,
       {1, 2, 3, 4, 5, 6, 7, 8},
       ChecksumModel::Classic},
      {"frame 0x10 01 classic", 0x10, {0x01}, ChecksumModel::Classic},
      {"frame 0x3D 01 enhanced", 0x3D, {0x01}, ChecksumModel::Enhanced},
  };
  constexpr int kRepeats = 3;
  for (const HealthyCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text;
    WaveformBuilder builder(1e9 / kDefaultBaud);
    builder.idle(kDefaultLeadBits);
    for (int i = 0; i < kRepeats; ++i) {
      text += std::string(c.line) + "\n";
      builder.frame(c.id, c.data, c.model).idle(kDefaultGapBits);
    }
    const RenderedScript out = render(text, RenderOptions{});
    EXPECT_EQ(edges(out.transitions), edges(builder.finish(0)));
    EXPECT_EQ(out.fields, builder.fields());
  }
}

struct SentCase {
  const char* script;
  const char* sent;
};

// Identifier 0x10 is sent as 0x50; 01 02 give the enhanced checksum AC and
// the classic FC. The checksum follows the identifier as sent.
TEST(ScriptRenderer, FaultsChangeWhatIsSent) {
  const SentCase cases[] = {
      {"frame 0x10 01 02", "break sync 50 01 02 AC"},
      {"frame 0x10 01 02 classic", "break sync 50 01 02 FC"},
      {"frame 0x3C 01 02", "break sync 3C 01 02 FC"},
      {"frame 0x10 01 02 parity=bad", "break sync 90 01 02 6C"},
      {"frame 0x10 01 02 parity=p0", "break sync 10 01 02 EC"},
      {"frame 0x10 01 02 parity=p1", "break sync D0 01 02 2C"},
      {"frame 0x10 01 02 checksum=0x12", "break sync 50 01 02 12"},
      {"frame 0x10 01 02 truncate=1", "break sync 50 01"},
      {"frame 0x10 01 02 truncate=0", "break sync 50"},
      {"frame 0x10 01 02 nochecksum", "break sync 50 01 02"},
      {"frame 0x10 01 02 stop=dominant@1", "break sync 50 01 02! AC"},
      {"frame 0x10 01 02 stop=dominant@pid stop=dominant@checksum", "break sync 50! 01 02 AC!"},
      {"frame 0x10 01 02 sync=0x54", "break 54 50 01 02 AC"},
      {"header 0x10", "break sync 50"},
      {"header 0x10 parity=bad stop=dominant@pid", "break sync 90!"},
      {"bytes 01 02 stop=dominant@0", "01! 02"},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(describe(render(c.script).fields), c.sent);
  }
}

struct TimingCase {
  const char* script;
  std::vector<double> startBits;  // of every field
  double breakEndBits;
  double endBits;  // of the capture
};

TEST(ScriptRenderer, TimingFaultsAndLinesPlaceFieldsWhereAsked) {
  // Each capture opens with two bits of idle.
  const TimingCase cases[] = {
      {"frame 0x10 01", {2, 16, 26, 36, 46}, 15, 58},
      {"frame 0x10 01 break=15 delimiter=2", {2, 19, 29, 39, 49}, 17, 61},
      {"frame 0x10 01 02 space=1.5 interbyte=0.5", {2, 16, 26, 37.5, 48, 58.5}, 15, 70.5},
      {"frame 0x10 01 gap=5\nframe 0x11 01", {2, 16, 26, 36, 46, 61, 75, 85, 95, 105}, 15, 117},
      {"gap 0\nframe 0x10 01\nidle 3.5\ndominant 2\nbytes 01 02 interbyte=1",
       {2, 16, 26, 36, 46, 61.5, 72.5},
       15,
       82.5},
      {"header 0x10 break=20.5", {2, 23.5, 33.5}, 22.5, 45.5},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.script);
    const RenderedScript out = render(c.script);
    ASSERT_EQ(out.fields.size(), c.startBits.size());
    for (size_t i = 0; i < c.startBits.size(); ++i)
      EXPECT_EQ(out.fields[i].start, std::llround(c.startBits[i] * kBitNs)) << "field " << i;
    EXPECT_EQ(out.fields[0].end, std::llround(c.breakEndBits * kBitNs));
    EXPECT_TRUE(test::isWellFormed(out.transitions, 0, std::llround(c.endBits * kBitNs)));
  }
}

// Each line's span of the capture and of the fields, gaps included, so that
// a test can tell which line sent what (a dominant line sends no field).
TEST(ScriptRenderer, ItemsRecordWhereEachLineLandedAndWhatItSent) {
  const RenderedScript out =
      render("gap 0\nframe 0x10 01\nidle 3.5\ndominant 2\nbytes 01 02 interbyte=1 gap=3");
  struct Span {
    double startBits, endBits;
    size_t firstField, fieldCount;
  };
  const Span expected[] = {
      {2, 2, 0, 0}, {2, 56, 0, 5}, {56, 59.5, 5, 0}, {59.5, 61.5, 5, 0}, {61.5, 85.5, 5, 2}};
  ASSERT_EQ(out.items.size(), std::size(expected));
  for (size_t i = 0; i < out.items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(out.items[i].start, std::llround(expected[i].startBits * kBitNs));
    EXPECT_EQ(out.items[i].end, std::llround(expected[i].endBits * kBitNs));
    EXPECT_EQ(out.items[i].firstField, expected[i].firstField);
    EXPECT_EQ(out.items[i].fieldCount, expected[i].fieldCount);
  }
}

struct RateCase {
  const char* script;  // a frame 0x10 01 line; a healthy frame follows it
  double headerBaud;
  double responseBaud;
  double nextBaud;  // of the healthy frame
};

// baud= scales the rate, so +2% gives bits of 1/1.02 the length, and
// lasts for its own frame only.
TEST(ScriptRenderer, RateFaultsRescaleTheirFrameOnly) {
  const RateCase cases[] = {
      {"frame 0x10 01 baud=+2%", 20'400, 20'400, kBaud},
      {"frame 0x10 01 baud=-1.5%", 19'700, 19'700, kBaud},
      {"frame 0x10 01 baud=19000", 19'000, 19'000, kBaud},
      {"frame 0x10 01 responsebaud=+3%", kBaud, 20'600, kBaud},
      {"frame 0x10 01 baud=-2% responsebaud=+3%", 19'600, 20'600, kBaud},
      {"baud 10000\nframe 0x10 01 baud=+2%", 10'200, 10'200, 10'000},
  };
  constexpr double kEdgeRounding = 1;  // ns: each edge is rounded on its own
  const auto bits = [](const RenderedField& f, double baud) {
    return static_cast<double>(f.end - f.start) * baud / 1e9;
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.script);
    const RenderedScript out = render(std::string(c.script) + "\nframe 0x11 01");
    ASSERT_EQ(out.fields.size(), 10u);
    const double tolerance = kEdgeRounding * c.headerBaud / 1e9;
    EXPECT_NEAR(bits(out.fields[0], c.headerBaud), kBreakBits, tolerance);
    EXPECT_NEAR(bits(out.fields[2], c.headerBaud), kCharacterBits, tolerance);
    EXPECT_NEAR(bits(out.fields[3], c.responseBaud), kCharacterBits, tolerance);
    EXPECT_NEAR(bits(out.fields[4], c.responseBaud), kCharacterBits, tolerance);
    EXPECT_NEAR(bits(out.fields[5], c.nextBaud), kBreakBits, tolerance);
    EXPECT_NEAR(bits(out.fields[9], c.nextBaud), kCharacterBits, tolerance);
  }
}

struct GlitchCase {
  const char* glitched;
  const char* plain;
  int64_t start;
  int64_t width;
};

TEST(ScriptRenderer, GlitchInvertsTheLineAtItsPosition) {
  const GlitchCase cases[] = {
      // Inside the break, which starts after the two bits of opening idle.
      {"frame 0x10 01 glitch=5:1000", "frame 0x10 01", 2 * kBitNs + 5 * kBitNs, 1000},
      // Counted in the frame's own bit times: 5.5 x 1e9 / 20400 = 269607.8.
      {"frame 0x10 01 baud=+2% glitch=5.5:300", "frame 0x10 01 baud=+2%", 2 * kBitNs + 269'608,
       300},
      // A bytes line counts from its first start bit.
      {"idle 1\nbytes 00 glitch=0.5:100", "idle 1\nbytes 00", 3 * kBitNs + kBitNs / 2, 100},
  };
  for (const GlitchCase& c : cases) {
    SCOPED_TRACE(c.glitched);
    const RenderedScript glitched = render(c.glitched);
    const RenderedScript plain = render(c.plain);
    const auto& g = glitched.transitions;
    const auto& p = plain.transitions;
    const int64_t end = c.start + c.width;
    EXPECT_EQ(levelAt(g, c.start - 1), levelAt(p, c.start - 1));
    EXPECT_NE(levelAt(g, c.start), levelAt(p, c.start));
    EXPECT_NE(levelAt(g, end - 1), levelAt(p, end - 1));
    EXPECT_EQ(levelAt(g, end), levelAt(p, end));
    EXPECT_EQ(g.size(), p.size() + 2);
    EXPECT_EQ(glitched.fields, plain.fields);
  }
}

TEST(ScriptRenderer, AGlitchMayEndWithTheCaptureButNotAfterIt) {
  // The frame's break starts at 2 bits; the capture ends at 58 bits,
  // 2.9 ms, and a glitch at 55.98 bits from the break starts 1000 ns before.
  FrameScript script;
  RenderedScript out;
  std::string error;
  ASSERT_TRUE(
      parseFrameScript("idle 0\nframe 0x10 01 glitch=55.98:1000", "t.lin", &script, &error));
  ASSERT_TRUE(renderScript(script, options(), &out, &error)) << error;
  EXPECT_EQ(out.transitions.back().time, 2'900'000);

  ASSERT_TRUE(
      parseFrameScript("idle 0\nframe 0x10 01 glitch=55.98:1001", "t.lin", &script, &error));
  EXPECT_FALSE(renderScript(script, options(), &out, &error));
  EXPECT_EQ(error, "t.lin:2: the glitch at 55.98 bits ends after the capture (add idle after it)");
}

TEST(ScriptRenderer, ItemsTheBuilderRefusesComeBackAsErrorsOnTheirLine) {
  FrameItem wide;
  wide.id = 0x40;
  wide.data = {0x01};
  const FrameScript script{"x.lin", {{4, wide}}};
  RenderedScript out;
  std::string error;
  EXPECT_FALSE(renderScript(script, options(), &out, &error));
  EXPECT_EQ(error.rfind("x.lin:4: cannot render: ", 0), 0u) << error;
}

RenderOptions randomOptions(size_t count, uint64_t seed) {
  RenderOptions o = options();
  o.randomFrames = count;
  o.seed = seed;
  return o;
}

TEST(RandomFrames, TheSeedFixesTheTraffic) {
  const RenderedScript a = render("", randomOptions(50, 7));
  const RenderedScript b = render("", randomOptions(50, 7));
  const RenderedScript c = render("", randomOptions(50, 8));
  EXPECT_EQ(edges(a.transitions), edges(b.transitions));
  EXPECT_NE(edges(a.transitions), edges(c.transitions));

  // std::mt19937_64 is the same everywhere and the draws are our own, so
  // these frames do not depend on the standard library. The values were
  // checked against a separate implementation of the generator.
  const std::vector<ScriptItem> frames = randomFrames(3, 1);
  ASSERT_EQ(frames.size(), 3u);
  const FrameItem& first = std::get<FrameItem>(frames[0].what);
  const FrameItem& last = std::get<FrameItem>(frames[2].what);
  EXPECT_EQ(first.id, 0x08);
  EXPECT_EQ(first.data, (std::vector<uint8_t>{0x9A, 0x8E, 0x38, 0x49, 0xB4, 0x09, 0x00}));
  EXPECT_EQ(last.id, 0x11);
  EXPECT_EQ(last.data, (std::vector<uint8_t>{0xDC, 0x99, 0xC1, 0xBA}));
}

TEST(RandomFrames, CoverEveryIdentifierAndLengthAndNoMore) {
  constexpr size_t kCount = 5000;
  std::set<int> ids;
  std::set<size_t> lengths;
  for (const ScriptItem& item : randomFrames(kCount, 3)) {
    const FrameItem& frame = std::get<FrameItem>(item.what);
    ids.insert(frame.id);
    lengths.insert(frame.data.size());
    EXPECT_EQ(frame.model, ChecksumModel::Enhanced);
    EXPECT_TRUE(frame.hasResponse);
    EXPECT_EQ(frame.faults, FrameFaults{});
  }
  EXPECT_EQ(ids.size(), size_t{kMaxRandomId} + 1);
  EXPECT_EQ(*ids.rbegin(), kMaxRandomId);
  EXPECT_EQ(lengths, (std::set<size_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(RandomFrames, FollowTheScript) {
  const std::string script = "frame 0x3C 01\nbaud 10000";
  const RenderedScript both = render(script, randomOptions(4, 5));
  const RenderedScript scriptOnly = render(script);
  const RenderedScript randomOnly = render("", randomOptions(4, 5));
  EXPECT_EQ(describe(both.fields), describe(scriptOnly.fields) + " " + describe(randomOnly.fields));
  // At the rate the script left: the random frames' breaks are 13 bits of
  // 10000 baud.
  EXPECT_EQ(both.fields[5].end - both.fields[5].start, 13 * 100'000);
}

}  // namespace
}  // namespace lindec::synth
