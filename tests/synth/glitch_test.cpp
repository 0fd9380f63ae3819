/*
 * Draws short level disturbances over a synthesised bus waveform and compares the resulting edge
 * lists with hand-computed ones. The fixture cases write one fixed line with WaveformBuilder,
 * place inverting glitches or forced levels on it, and read the edges that finish() returns once
 * the trailing bits have fixed the end of the capture. The burst test reaches the same kind of
 * edge list from script text, through the parser and the renderer. Input that cannot be placed
 * must be refused: by exception from the builder and invertOver, by a false return and a message
 * naming the line from the script functions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "synth/frame_script.h"
#include "synth/inversion_overlay.h"
#include "synth/level_overlay.h"
#include "synth/script_renderer.h"
#include "synth/waveform_builder.h"
#include "tests/synth/transition_checks.h"

namespace lindec::synth {
namespace {

using test::Edge;
using test::edges;

// Nanoseconds per bit, so 20000 baud. The times in the tables below are multiples of it, and
// changing it means recomputing them.
constexpr double kBit = 50'000;

// The line every case glitches: recessive to 100000, dominant for the nine
// low bits of a 0x00 character to 550000, recessive to the end at 700000.
class GlitchOverlay : public testing::Test {
 protected:
  static void renderBase(WaveformBuilder& builder) { builder.idle(2).byte(0x00); }
  // The stop bit after the nine low bits ends at 600000, and two more bits of 50000 give kEnd.
  // Change either constant together with the other.
  static constexpr double kTrailingBits = 2;
  static constexpr int64_t kEnd = 700'000;
};

struct GlitchCase {
  const char* name;
  std::vector<Interval> glitches;  // [start, end)
  // Starts with the level at time 0 and closes with an entry at kEnd, which is present even when
  // the level does not change there.
  std::vector<Edge> expected;
};

TEST_F(GlitchOverlay, InvertsTheLineWhereverTheGlitchFalls) {
  // Each glitch boundary flips the line, so a boundary that meets an edge of the line removes it.
  // For 99000 to 100000, the start makes the line dominant early, and at 100000 the glitch's end
  // and the line's own fall cancel, leaving one fall at 99000. Two glitches flip twice where they
  // overlap, which restores the original level.
  const GlitchCase cases[] = {
      {"none", {}, {{0, 1}, {100'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"inside the dominant phase",
       {{200'000, 201'000}},
       {{0, 1}, {100'000, 0}, {200'000, 1}, {201'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"inside the recessive idle",
       {{20'000, 20'500}},
       {{0, 1}, {20'000, 0}, {20'500, 1}, {100'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"ending at the fall moves it earlier",
       {{99'000, 100'000}},
       {{0, 1}, {99'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"starting at the fall delays it",
       {{100'000, 101'000}},
       {{0, 1}, {101'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"straddling the rise",
       {{549'000, 551'000}},
       {{0, 1}, {100'000, 0}, {549'000, 1}, {550'000, 0}, {551'000, 1}, {kEnd, 1}}},
      {"at the first sample",
       {{0, 1'000}},
       {{0, 0}, {1'000, 1}, {100'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"up to the last sample, whose change is the last entry",
       {{699'000, kEnd}},
       {{0, 1}, {100'000, 0}, {550'000, 1}, {699'000, 0}, {kEnd, 1}}},
      {"overlapping ones cancel where they overlap",
       {{10'000, 30'000}, {20'000, 40'000}},
       {{0, 1},
        {10'000, 0},
        {20'000, 1},
        {30'000, 0},
        {40'000, 1},
        {100'000, 0},
        {550'000, 1},
        {kEnd, 1}}},
      {"identical ones cancel",
       {{10'000, 20'000}, {10'000, 20'000}},
       {{0, 1}, {100'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"zero width", {{300'000, 300'000}}, {{0, 1}, {100'000, 0}, {550'000, 1}, {kEnd, 1}}},
  };
  for (const GlitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Once placed before the waveform is written and once after: the
    // result must not depend on the order.
    WaveformBuilder before(kBit);
    // The builder takes a start and a width, while the table holds start and end.
    for (const Interval& g : c.glitches)
      before.glitch(g.start, g.end - g.start);
    renderBase(before);
    EXPECT_EQ(edges(before.finish(kTrailingBits)), c.expected);

    WaveformBuilder after(kBit);
    renderBase(after);
    for (const Interval& g : c.glitches)
      after.glitch(g.start, g.end - g.start);
    EXPECT_EQ(edges(after.finish(kTrailingBits)), c.expected);
  }
}

TEST_F(GlitchOverlay, RejectsGlitchesOutsideTheCapture) {
  // A nonzero start shows that the lower bound is the capture's own start: 999 is a valid positive
  // time, yet it lies before this capture.
  constexpr int64_t kStart = 1'000;
  WaveformBuilder early(kBit, kStart);
  EXPECT_THROW(early.glitch(kStart - 1, 10), std::out_of_range);
  EXPECT_THROW(early.glitch(kStart, -1), std::invalid_argument);

  WaveformBuilder late(kBit);
  renderBase(late);
  // Ends at 700001, one past the capture. The call itself is accepted because the end is not known
  // until finish() adds the trailing bits, so the exception is expected there.
  late.glitch(kEnd - 10, 11);
  EXPECT_THROW(late.finish(kTrailingBits), std::out_of_range);
}

TEST(InvertOver, RejectsAnEmptyLineAndReversedIntervals) {
  const std::vector<host::Transition> line = {{0, 1}, {100, 1}};
  const std::vector<Interval> reversed = {{50, 40}};
  EXPECT_THROW(invertOver({}, {}), std::invalid_argument);
  EXPECT_THROW(invertOver(line, reversed), std::invalid_argument);
}

// Forced levels on the same line: recessive to 100000, dominant to 550000.
TEST_F(GlitchOverlay, ForcesALevelOnlyWhereTheLineHasTheOther) {
  struct ForceCase {
    const char* name;
    std::vector<ForcedInterval> forced;
    std::vector<Edge> expected;
  };
  // Forcing sets a level instead of flipping it, so it leaves no edge where the line already has
  // that level. In the last case the recessive span from 20000 is invisible on the idle line and
  // only the dominant part from 25000 to 27000 shows; inside the dominant phase both show.
  const ForceCase cases[] = {
      {"dominant in the idle",
       {{{20'000, 22'000}, kDominant}},
       {{0, 1}, {20'000, 0}, {22'000, 1}, {100'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"dominant on a dominant phase changes nothing",
       {{{200'000, 202'000}, kDominant}},
       {{0, 1}, {100'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"recessive inside the dominant phase",
       {{{200'000, 201'000}, kRecessive}},
       {{0, 1}, {100'000, 0}, {200'000, 1}, {201'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"straddling the fall, dominant pulls it earlier",
       {{{99'000, 101'000}, kDominant}},
       {{0, 1}, {99'000, 0}, {550'000, 1}, {kEnd, 1}}},
      {"where dominant and recessive overlap, dominant wins",
       {{{20'000, 30'000}, kRecessive},
        {{25'000, 27'000}, kDominant},
        {{300'000, 310'000}, kRecessive},
        {{305'000, 307'000}, kDominant}},
       {{0, 1},
        {25'000, 0},
        {27'000, 1},
        {100'000, 0},
        {300'000, 1},
        {305'000, 0},
        {307'000, 1},
        {310'000, 0},
        {550'000, 1},
        {kEnd, 1}}},
  };
  for (const ForceCase& c : cases) {
    SCOPED_TRACE(c.name);
    WaveformBuilder builder(kBit);
    renderBase(builder);
    for (const ForcedInterval& f : c.forced)
      builder.force(f.span.start, f.span.end - f.span.start, f.level);
    EXPECT_EQ(edges(builder.finish(kTrailingBits)), c.expected);
  }
}

// `glitches` lines place bursts by bus time, from the script's position or
// from a time given.
TEST(GlitchBursts, RenderEveryGlitchOfTheBurstAndRefuseBadLines) {
  // The first burst starts at the script's position, 300000, and repeats every 20000. It takes no
  // bus time: the ten idle bits still count from 300000 and end the capture at 800000. The second
  // burst has its own start time, so its pulses at 5000 and 105000 land before that position.
  FrameScript script;
  std::string error;
  ASSERT_TRUE(
      parseFrameScript("baud 20000\nidle 4\nglitches dominant 3 2us every 20us\n"
                       "idle 10\nglitches RECESSIVE 2 1000ns every 0.1ms at 5us\n",
                       "noise.lin", &script, &error))
      << error;
  RenderedScript rendered;
  RenderOptions at20k;
  at20k.baud = 20'000;  // 50 us bits from the lead on
  ASSERT_TRUE(renderScript(script, at20k, &rendered, &error)) << error;
  // The recessive burst falls on a recessive line and shows nowhere.
  const std::vector<Edge> expected = {{0, 1},       {300'000, 0}, {302'000, 1}, {320'000, 0},
                                      {322'000, 1}, {340'000, 0}, {342'000, 1}, {800'000, 1}};
  EXPECT_EQ(edges(rendered.transitions), expected);
  // What the writer writes reads back as the same items.
  FrameScript again;
  ASSERT_TRUE(parseFrameScript(writeFrameScript(script), "again.lin", &again, &error)) << error;
  // Compares only what each item says, leaving out the line it stood on.
  for (size_t i = 0; i < script.items.size(); ++i)
    EXPECT_EQ(again.items[i].what, script.items[i].what) << i;

  // In order: no period, an unknown level, a count of zero, a width without a unit, a period
  // shorter than the width, and wrong words in place of "every" and "at".
  for (const char* bad : {"glitches dominant 3 2us", "glitches loud 3 2us every 1ms",
                          "glitches dominant 0 2us every 1ms", "glitches dominant 3 2 every 1ms",
                          "glitches dominant 3 2us every 1us", "glitches dominant 3 2us each 1ms",
                          "glitches dominant 3 2us every 1ms from 2ms"}) {
    EXPECT_FALSE(parseFrameScript(bad, "bad.lin", &script, &error)) << bad;
    // A match at position 0 means that the message begins with the script name and line.
    EXPECT_EQ(error.rfind("bad.lin:1: ", 0), 0u) << error;
  }
  // This script parses, since only rendering knows where the capture ends. The third pulse ends
  // 2.002 ms after the burst starts, and no idle follows to make room for it.
  ASSERT_TRUE(
      parseFrameScript("idle 4\nglitches dominant 3 2us every 1ms\n", "late.lin", &script, &error));
  EXPECT_FALSE(renderScript(script, {}, &rendered, &error));
  EXPECT_NE(error.find("late.lin:2: the glitches end after the capture"), std::string::npos)
      << error;
}

}  // namespace
}  // namespace lindec::synth
