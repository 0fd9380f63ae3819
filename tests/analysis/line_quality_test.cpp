// Where the line-quality figures place each pulse among the decoded fields,
// and the rate they read from a response's own edges.
#include "analysis/line_quality.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/bus_analysis.h"

namespace lindec::analysis {
namespace {

constexpr int64_t kBit = 1000;        // the decoder's bit time, ns
constexpr int64_t kSenderBit = 1040;  // the responder's own, a little slower

Layer1Record field(Layer1Kind kind, int64_t start, int64_t end, uint8_t value = 0) {
  Layer1Record r{};
  r.startTime = start;
  r.endTime = end;
  r.kind = kind;
  r.value = value;
  return r;
}

TEST(LineQualityMeter, PlacesEachPulseAndReadsTheResponderRate) {
  // A frame whose response is 0x55 at the responder's rate: its falling
  // edges at 2, 4, 6 and 8 of its bit times.
  const int64_t byte = 134'000;
  std::vector<host::Transition> line = {{0, 1}, {100'000, 0}, {113'000, 1}};
  for (int bit = 0; bit < 10; ++bit)
    line.push_back({114'000 + bit * kBit, static_cast<uint8_t>(bit % 2)});  // sync 0x55
  for (int bit = 0; bit < 10; ++bit)
    line.push_back({124'000 + bit * kBit,
                    static_cast<uint8_t>(bit == 9 || (bit > 0 && (0x22 >> (bit - 1)) & 1))});
  for (int bit = 0; bit < 10; ++bit)
    line.push_back({byte + bit * kSenderBit, static_cast<uint8_t>(bit % 2)});
  line.push_back({300'000'000, 1});
  const int64_t failed = 200'000'000;  // a break with no sync field after it
  const std::vector<Layer1Record> fields = {
      field(KindBreak, 100'000, 113'000),        field(KindSync, 114'000, 115'000),
      field(KindData, 124'000, 134'000, 0x22),   field(KindData, byte, byte + 10 * kBit, 0x55),
      field(KindBreak, failed, failed + 13'000), field(KindData, failed + 14'000, failed + 24'000),
  };
  noise::PulseQueue pulses;
  const std::vector<std::pair<int64_t, PulsePlace>> placed = {
      {50'000, PulsePlace::Idle},
      {105'000, PulsePlace::Break},
      {120'000, PulsePlace::SyncField},
      {130'000, PulsePlace::Header},
      {139'500, PulsePlace::Response},
      {150'000, PulsePlace::BetweenFrames},
      {100'150'000, PulsePlace::Idle},
      {failed + 5'000, PulsePlace::Break},
      {failed + 20'000, PulsePlace::Response},
  };
  std::vector<noise::ShortPulse> list;
  for (const auto& [at, place] : placed)
    list.push_back({at, 300, 0});
  pulses.push(list);
  pulses.setBound(250);

  LineQualityMeter meter(&pulses, 100);
  AnalysisWindow window;
  window.transitions = line;
  window.layer1 = fields;
  meter.add(window);
  const LineQuality q = meter.finish();
  EXPECT_EQ(q.pulses, placed.size());
  std::array<uint64_t, kPlaceCount> expected{};
  for (const auto& [at, place] : placed)
    ++expected[static_cast<size_t>(place)];
  EXPECT_EQ(q.byPlace, expected);
  // The two in the header that failed, break and byte.
  EXPECT_EQ(q.nearFaults, 2u);
  EXPECT_EQ(q.byLevel[0], placed.size());
  EXPECT_EQ(q.histogram, (std::vector<std::pair<int64_t, uint64_t>>{{0, placed.size()}}));
  ASSERT_EQ(q.senders.size(), 1u);
  EXPECT_EQ(q.senders[0].sender, "0x22");
  EXPECT_DOUBLE_EQ(q.senders[0].min, 1e9 / kSenderBit);
  // One 100 ns sample over the eight bits from its start to its last fall.
  EXPECT_NEAR(q.senders[0].uncertainty, 1e9 / kSenderBit * 100 / (8 * kSenderBit), 1e-6);
}

}  // namespace
}  // namespace lindec::analysis
