/*
 * Checks the Host through the ProtoHost record, the table of function slots that a plug-in is
 * given. The tests call the slots as a plug-in would, passing the record as first argument, and
 * then look at the Host for the effect: arena counters, log lines, registrations, option values.
 * Display functions take a second route: host.display() hands them another record, whose text
 * becomes styled spans instead of log lines, while memory still comes from the same arena.
 * Sources, hooks and user options are set on the Host before the slot that uses them is called.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "lindec/proto_host.h"

namespace lindec::host {
namespace {

// Calls the writeFormatted slot the way a plug-in's own printf wrapper does.
int32_t writeFormatted(ProtoHost* proto, const char* format, ...) {
  // The slot takes a va_list, so the variable arguments are opened here and closed after the call,
  // once the text has been formatted.
  va_list args;
  va_start(args, format);
  const int32_t result = proto->writeFormatted(proto, format, args);
  va_end(args);
  return result;
}

// Only its address matters here: the tests register it and compare the pointer, but do not run it.
int32_t decodeNothing(ProtoHost*, void*, int32_t, const void*, int32_t, void*) {
  return 0;
}

TEST(Host, FillsEverySlotAndLeavesPluginVersionToThePlugin) {
  for (uint32_t version : {1u, 2u, 3u}) {
    Host host(version);
    ProtoHost* p = host.proto();
    EXPECT_EQ(p->version, version);
    EXPECT_EQ(p->pluginVersion, 0u);
    ASSERT_NE(p->allocate, nullptr);
    ASSERT_NE(p->slot2, nullptr);
    ASSERT_NE(p->setLayerCount, nullptr);
    ASSERT_NE(p->registerOption, nullptr);
    ASSERT_NE(p->pollCancel, nullptr);
    ASSERT_NE(p->getSample, nullptr);
    ASSERT_NE(p->writeText, nullptr);
    ASSERT_NE(p->writeFormatted, nullptr);
    ASSERT_NE(p->setTextStyle, nullptr);
    ASSERT_NE(p->registerDecoder, nullptr);
    ASSERT_NE(p->registerDisplay, nullptr);
    ASSERT_NE(p->registerLabel, nullptr);
    // The value is arbitrary; the call only has to return and leave no trace in the checks below.
    p->slot2(p, 5);
    for (ReservedFn slot : p->reserved) {
      ASSERT_NE(slot, nullptr);
      slot(p);
    }
    // The unused slots changed nothing a caller can see.
    EXPECT_EQ(host.arena().allocations(), 0u);
    EXPECT_TRUE(host.log().empty());
    EXPECT_EQ(p->pluginVersion, 0u);
    p->pluginVersion = 2;  // the plug-in's answer stays where it wrote it
    // Read through a fresh proto() call, so the host must hand out the same record and not refill
    // it.
    EXPECT_EQ(host.proto()->pluginVersion, 2u);
  }
}

// A slot is a plain function and finds its host from the record passed in. Two hosts side by side
// show that neither the arena nor the log is shared.
TEST(Host, SlotsActOnTheHostWhoseRecordTheyGet) {
  Host a;
  Host b;
  ASSERT_NE(a.proto()->allocate(a.proto(), 8), nullptr);
  b.proto()->writeText(b.proto(), "to b");
  EXPECT_EQ(a.arena().allocations(), 1u);
  EXPECT_EQ(b.arena().allocations(), 0u);
  EXPECT_TRUE(a.log().empty());
  EXPECT_EQ(b.log(), std::vector<std::string>{"to b"});
}

TEST(Host, AllocateUsesTheArenaAndItsFaults) {
  Host host;
  host.arena().failAllocation(2);
  ProtoHost* p = host.proto();
  EXPECT_NE(p->allocate(p, 16), nullptr);
  // The arena's fault reaches the plug-in as a null answer, and the refused 16 bytes stay out of
  // the total.
  EXPECT_EQ(p->allocate(p, 16), nullptr);
  EXPECT_EQ(host.arena().bytesAllocated(), 16u);
}

TEST(Host, PollCancelAnswersNonzeroAfterTheGivenPolls) {
  Host host;
  ProtoHost* p = host.proto();
  EXPECT_EQ(p->pollCancel(p), 0);  // no limit set
  // The poll above was the first, so the two below are the second and third and still pass; the
  // fourth is the first to be cancelled.
  host.cancelAfterPolls(3);        // counted from the first poll
  EXPECT_EQ(p->pollCancel(p), 0);
  EXPECT_EQ(p->pollCancel(p), 0);
  EXPECT_NE(p->pollCancel(p), 0);
  EXPECT_NE(p->pollCancel(p), 0);
  // Cancelled polls count too: 1 + 2 + 2.
  EXPECT_EQ(host.polls(), 5u);
}

TEST(Host, PollHookRunsOnEveryPollAndCanCancel) {
  Host host;
  int calls = 0;
  // True only on its second call. The third poll answers 0 again, so a cancel from the hook holds
  // for that poll alone, unlike the poll limit, which keeps cancelling once it is passed.
  host.setPollHook([&calls] { return ++calls == 2; });
  ProtoHost* p = host.proto();
  EXPECT_EQ(p->pollCancel(p), 0);
  EXPECT_NE(p->pollCancel(p), 0);
  EXPECT_EQ(p->pollCancel(p), 0);
  EXPECT_EQ(calls, 3);

  Host limited;
  int limitedCalls = 0;
  // With a limit of 0 the very first poll is cancelled.
  limited.cancelAfterPolls(0);
  limited.setPollHook([&limitedCalls] {
    ++limitedCalls;
    return false;
  });
  EXPECT_NE(limited.proto()->pollCancel(limited.proto()), 0);
  EXPECT_EQ(limitedCalls, 1);  // still told, for the progress display
}

TEST(Host, TextOutsideDisplayIsTheLogOneLinePerCall) {
  Host host;
  ProtoHost* p = host.proto();
  p->writeText(p, "LDF loaded");
  p->setTextStyle(p, kStyleError);  // the log has no styles
  writeFormatted(p, "frame %s: id 0x%02X, %d bytes", "MotorCtrl", 0x10, 4);
  // The formatted line comes to 1002 characters, so an implementation that cut text at a smaller
  // fixed buffer would fail here.
  const std::string longName(1000, 'n');
  writeFormatted(p, "<%s>", longName.c_str());
  // Null text adds no line, which is why three lines are expected below.
  p->writeText(p, nullptr);

  ASSERT_EQ(host.log().size(), 3u);
  EXPECT_EQ(host.log()[0], "LDF loaded");
  EXPECT_EQ(host.log()[1], "frame MotorCtrl: id 0x10, 4 bytes");
  EXPECT_EQ(host.log()[2], "<" + longName + ">");
}

TEST(Host, RecordsRegistrationsInOrder) {
  Host host;
  ProtoHost* p = host.proto();
  // Left without values because only the addresses are compared, to tell the contexts apart.
  int contexts[3];
  // Without captures, so that the lambda converts to the plain function pointer the slot takes;
  // data comes through the context argument instead.
  auto display = [](ProtoHost*, const void*, void*) {};
  auto label = [](ProtoHost*, const void*, void*) -> const char* { return "x"; };
  p->setLayerCount(p, 2);
  // The later count replaces the first, and both calls are counted.
  p->setLayerCount(p, 3);
  p->registerDecoder(p, decodeNothing, &contexts[0], 32, 1);
  p->registerDecoder(p, decodeNothing, &contexts[1], 48, 2);
  p->registerDisplay(p, display, &contexts[2], 2);
  p->registerLabel(p, label, &contexts[1], 3);

  EXPECT_EQ(host.layerCount(), 3u);
  EXPECT_EQ(host.setLayerCountCalls(), 2u);
  ASSERT_EQ(host.decoders().size(), 2u);
  EXPECT_EQ(host.decoders()[0].decode, &decodeNothing);
  EXPECT_EQ(host.decoders()[0].context, &contexts[0]);
  EXPECT_EQ(host.decoders()[0].recordSize, 32u);
  EXPECT_EQ(host.decoders()[1].recordSize, 48u);
  EXPECT_EQ(host.decoders()[1].layer, 2u);
  ASSERT_EQ(host.displays().size(), 1u);
  EXPECT_EQ(host.displays()[0].context, &contexts[2]);
  EXPECT_EQ(host.displays()[0].layer, 2u);
  ASSERT_EQ(host.labels().size(), 1u);
  EXPECT_EQ(host.labels()[0].layer, 3u);
  EXPECT_EQ(Host().layerCount(), 0u);
}

TEST(Host, RegisterOptionFillsFromTheUsersValues) {
  Host host;
  // Set before the registration, since registerOption() fills the plug-in's variable during the
  // call.
  host.options().set("<maxSpikeTime>", "4000");
  // Differs from the registered name by one character: names must match in full, so this value is
  // left over and reported.
  host.options().set("<maxSpikeTime2>", "x");
  int32_t spike = 12800;
  ProtoHost* p = host.proto();
  p->registerOption(p, &spike, "<maxSpikeTime>", OptionInt32);
  EXPECT_EQ(spike, 4000);
  EXPECT_EQ(host.options().registered().size(), 1u);
  EXPECT_EQ(host.options().unregisteredValues(), std::vector<std::string>{"<maxSpikeTime2>"});
}

TEST(Host, GetSampleReadsTheSourceSet) {
  Host host;
  ProtoHost* p = host.proto();
  // Neither start value is a possible answer of the empty capture, so the checks show that both
  // outputs were written.
  int64_t time = -1;
  uint32_t level = 99;
  p->getSample(p, 0, &time, &level);  // no source: an empty capture
  // An empty capture reads as time 0 at level 1.
  EXPECT_EQ(time, 0);
  EXPECT_EQ(level, 1u);

  const TransitionSource source({{100, 1}, {250, 0}, {300, 1}});
  host.setSamples(&source);
  p->getSample(p, 1, &time, &level);
  EXPECT_EQ(time, 250);
  EXPECT_EQ(level, 0u);
  // The host refers to the caller's source and does not copy it, so the source must outlive its
  // use.
  EXPECT_EQ(&host.samples(), &source);
}

// A display function as a plug-in writes one: everything through the record
// it is handed.
struct DisplaySeen {
  // The record handed to the display function; the test compares its address with the host's own.
  ProtoHost* output = nullptr;
  uint32_t version = 0;
  void* memory = nullptr;
};

void displayByte(ProtoHost* out, const void* record, void* context) {
  auto* seen = static_cast<DisplaySeen*>(context);
  seen->output = out;
  seen->version = out->version;
  seen->memory = out->allocate(out, 4);
  // Written before any style is set, so this piece shows the style a display starts in, which is
  // 1.
  out->writeText(out, "byte ");
  out->setTextStyle(out, 2);
  writeFormatted(out, "0x%02X", *static_cast<const uint8_t*>(record));
  out->setTextStyle(out, kStyleError);
  out->writeText(out, " stop bit");
}

TEST(Host, DisplayWritesThroughASecondRecordIntoSpans) {
  Host host(2);
  DisplaySeen seen;
  host.proto()->registerDisplay(host.proto(), displayByte, &seen, 1);
  const uint8_t value = 0x5A;

  const std::vector<TextSpan> spans = host.display(1, &value);
  // Each change of style begins a new span, and the last span carries kStyleError, which is 19.
  // The second call below expects the same list, so that style must not leak into its first span.
  const std::vector<TextSpan> expected = {{1, "byte "}, {2, "0x5A"}, {19, " stop bit"}};
  EXPECT_EQ(spans, expected);
  EXPECT_NE(seen.output, host.proto());
  EXPECT_EQ(seen.version, 2u);
  EXPECT_NE(seen.memory, nullptr);
  EXPECT_EQ(host.arena().allocations(), 1u);  // the same host behind both records
  EXPECT_TRUE(host.log().empty());

  // Each call starts afresh in the plain style.
  EXPECT_EQ(host.display(1, &value), expected);
  // A layer with no display function gives no spans.
  EXPECT_TRUE(host.display(2, &value).empty());
}

TEST(Host, LatestDisplayForALayerWins) {
  Host host;
  auto first = [](ProtoHost* out, const void*, void*) { out->writeText(out, "first"); };
  auto second = [](ProtoHost* out, const void*, void*) { out->writeText(out, "second"); };
  // Both are registered for layer 3. Only the text of the second may appear, so the first is
  // replaced and not run before it.
  host.proto()->registerDisplay(host.proto(), first, nullptr, 3);
  host.proto()->registerDisplay(host.proto(), second, nullptr, 3);
  EXPECT_EQ(host.display(3, nullptr), (std::vector<TextSpan>{{1, "second"}}));
}

TEST(Host, LabelCallsTheRegisteredFunction) {
  Host host;
  static const char kName[] = "MotorSpeed";
  auto named = [](ProtoHost*, const void* record, void* context) -> const char* {
    // Compares the two pointers to show that the record and the context both arrive unchanged.
    // kName is static, so the text outlives the call and the lambda can use it without a capture.
    return record == context ? kName : nullptr;
  };
  int item = 0;
  host.proto()->registerLabel(host.proto(), named, &item, 3);
  EXPECT_EQ(host.label(3, &item), "MotorSpeed");
  // label() turns a null answer into an empty string, the same answer as for a layer without a
  // label function.
  EXPECT_EQ(host.label(3, nullptr), "");  // answered null
  EXPECT_EQ(host.label(2, &item), "");    // nothing registered
}

}  // namespace
}  // namespace lindec::host
