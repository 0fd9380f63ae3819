/*
 * Runs synthetic frames at 19200 baud through the whole glitch stage, from the request text to the
 * filtered line, the settled width and the queue of noted pulses. The frames come from one
 * builder, with or without glitches, so the clean line serves as the expected result for the noisy
 * one. The last two tests need no line: they check how a request is parsed and how it becomes a
 * width for a given bit time.
 */
#include "noise/glitch_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "noise/glitch_width.h"
#include "synth/waveform_builder.h"

namespace lindec::noise {
namespace {

using host::Transition;
using Line = std::vector<Transition>;

constexpr double kBitNs = 1e9 / 19200;

// Compares levels as zero or not zero, so two lines that write the recessive level with different
// values still count as equal.
bool sameLine(const Line& a, const Line& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].time != b[i].time || (a[i].level != 0) != (b[i].level != 0)) return false;
  return true;
}

// Ten frames at 19200 baud; `glitchy` lays a dominant glitch in the idle
// after each, a recessive one in the middle of each first data byte's start
// bit, and one in the start bit of every other sync field (the others stay
// clean, for the bit time).
Line frames(bool glitchy, std::vector<ShortPulse>* placed = nullptr) {
  synth::WaveformBuilder line(kBitNs);
  line.idle(20);
  for (int i = 0; i < 10; ++i) {
    const int64_t start = line.now();
    const uint8_t data[] = {0x12, static_cast<uint8_t>(i)};
    line.frame(0x10, data, synth::ChecksumModel::Enhanced);
    const int64_t end = line.now();
    line.idle(30);
    if (!glitchy) continue;
    // The offsets are counted in bits from the start of the frame. 14.5 is the middle of the sync
    // field's start bit. The sync field and the identifier take ten bits each, which puts the
    // middle of the first data byte's start bit at 34.5.
    const int64_t sync = start + std::llround(14.5 * kBitNs);
    const int64_t byte = start + std::llround(34.5 * kBitNs);
    const int64_t idle = end + std::llround(10 * kBitNs);
    for (auto [at, width, level] : {std::tuple{sync, 8000, 1}, {byte, 3000, 1}, {idle, 2000, 0}}) {
      // Only odd frames get the sync glitch, so the ten frames carry 5 + 10 + 10 = 25 glitches.
      if (at == sync && i % 2 == 0) continue;
      line.glitch(at, width);
      if (placed != nullptr) placed->push_back({at, width, static_cast<uint8_t>(level)});
    }
  }
  std::vector<Transition> out = line.finish();
  if (placed != nullptr) {
    std::sort(placed->begin(), placed->end(),
              [](const ShortPulse& a, const ShortPulse& b) { return a.start < b.start; });
  }
  return out;
}

// Parses the request and feeds the line in blocks, by default of 97 transitions, so that the stage
// has to carry its state from one block to the next.
Line staged(const Line& in, const char* request, PulseQueue* pulses = nullptr,
            GlitchWidth* width = nullptr, size_t block = 97) {
  GlitchRequest parsed;
  std::string error;
  EXPECT_TRUE(parseGlitchRequest(request, &parsed, &error)) << error;
  GlitchStage stage(parsed, pulses);
  Line out;
  for (size_t at = 0; at < in.size(); at += block)
    stage.feed(std::span(in).subspan(at, std::min(block, in.size() - at)), &out);
  stage.finish(&out);
  // Read after finish, because for some requests the width depends on the bit time found in the
  // line itself.
  if (width != nullptr) *width = stage.width();
  return out;
}

TEST(GlitchStage, AutoRestoresTheCleanLineAndNotesEveryGlitch) {
  std::vector<ShortPulse> placed;
  const Line noisy = frames(true, &placed);
  PulseQueue pulses;
  GlitchWidth width;
  EXPECT_TRUE(sameLine(staged(noisy, "auto", &pulses, &width), frames(false)));
  // A quarter of a bit of 52083 ns is 13021 ns, which is above the widest glitch laid, 8000 ns.
  EXPECT_EQ(width.ns, std::llround(kBitNs / 4));
  EXPECT_NE(width.note.find("19200 baud"), std::string::npos) << width.note;
  std::vector<ShortPulse> found;
  pulses.takeBefore(INT64_MAX, &found);
  ASSERT_EQ(found.size(), placed.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].start, placed[i].start);
    EXPECT_EQ(found[i].width, placed[i].width);
    EXPECT_EQ(found[i].level, placed[i].level);
  }
  EXPECT_NEAR(pulses.bound(), kBitNs / 4, 1);  // edges to the ns
}

TEST(GlitchStage, OffPassesTheRawLineButStillNotesPulses) {
  const Line noisy = frames(true);
  PulseQueue pulses;
  EXPECT_TRUE(sameLine(staged(noisy, "off", &pulses, nullptr, 1), noisy));
  std::vector<ShortPulse> found;
  pulses.takeBefore(INT64_MAX, &found);
  // The five sync, ten data byte and ten idle glitches are all noted, though none is removed.
  EXPECT_EQ(found.size(), 25u);
}

TEST(GlitchStage, AWidthThatWouldEatBitsIsCappedAtHalfABit) {
  GlitchWidth width;
  const Line clean = frames(false);
  // Half a bit is 26042 ns, so 40 us is cut down to that. The shortest real phase is a whole bit,
  // and the line comes through unchanged.
  EXPECT_TRUE(sameLine(staged(clean, "40us", nullptr, &width), clean));
  EXPECT_TRUE(width.capped);
  EXPECT_EQ(width.ns, std::llround(kBitNs / 2));
  EXPECT_NE(width.note.find("would remove real bits"), std::string::npos) << width.note;
  // Exactly half a bit is still allowed: the cap applies only above it.
  staged(clean, "0.5bit", nullptr, &width);
  EXPECT_FALSE(width.capped);
}

TEST(GlitchWidth, SettlesEachRequest) {
  struct Case {
    const char* text;
    std::optional<double> bit;
    int64_t ns;
    bool capped;
  };
  // With a bit of 52000 ns, auto gives a quarter, 13000. 0.6 bits would be 31200 and is capped at
  // 26000, as is 1 ms. A width in time needs no bit time, so 2us stands without one, and uncapped.
  const Case cases[] = {
      {"off", 52000, 0, false},
      {"auto", 52000, 13000, false},
      {"2us", 52000, 2000, false},
      {"8000ns", 52000, 8000, false},
      {"0.25bit", 52000, 13000, false},
      {"0.6bits", 52000, 26000, true},
      {"1ms", 52000, 26000, true},
      {"2us", std::nullopt, 2000, false},
      // Without a bit time neither auto nor bits can be placed: no filter.
      {"auto", std::nullopt, 0, false},
      {"0.5bit", std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    GlitchRequest request;
    std::string error;
    ASSERT_TRUE(parseGlitchRequest(c.text, &request, &error)) << c.text << ": " << error;
    const GlitchWidth width = settleGlitchWidth(request, c.bit);
    EXPECT_EQ(width.ns, c.ns) << c.text;
    EXPECT_EQ(width.capped, c.capped) << c.text;
    // Only a filter switched off with the bit time known has nothing to tell. A width of 0 for
    // want of a bit time must come with a note.
    EXPECT_EQ(width.note.empty(), c.ns == 0 && c.bit.has_value()) << c.text << ": " << width.note;
  }
}

TEST(GlitchWidth, RefusesWhatIsNoWidth) {
  // Covers a missing number or unit, a negative or zero width, a space before the unit, trailing
  // letters, and words or units that are not known.
  for (const char* text : {"", "2", "us", "-2us", "0us", "2 us", "2uss", "fast", "2s"}) {
    GlitchRequest request;
    std::string error;
    EXPECT_FALSE(parseGlitchRequest(text, &request, &error)) << text;
    EXPECT_NE(error.find("--glitch-filter"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace lindec::noise
