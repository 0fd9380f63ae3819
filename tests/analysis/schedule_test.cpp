// Schedule tables: read from the LDF with the decoder's tokenizer, and
// followed over synthesised traffic.
#include <gtest/gtest.h>

#include "analysis/analysis_json.h"
#include "tests/analysis/analysis_fixture.h"

namespace lindec::analysis {
namespace {

constexpr int64_t kPeriod = 1000;
constexpr double kBitsPerMs = 19.2;  // at 19200 baud

TEST(ScheduleTables, NodeConfigurationCommandsAsWritten) {
  std::string error;
  auto ldf = LdfView::load(LINDEC_FIXTURES_DIR "/ldf/c4deszes__lin_schedules.ldf", "", &error);
  ASSERT_TRUE(ldf) << error;
  std::vector<LdfWord> words;
  ASSERT_TRUE(readLdfWords(LINDEC_FIXTURES_DIR "/ldf/c4deszes__lin_schedules.ldf", &words, &error));
  std::vector<std::string> warnings;
  const auto tables = readScheduleTables(words, *ldf, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  ASSERT_EQ(tables.size(), 6u);
  auto command = [&](size_t table, size_t entry) {
    return tables[table].entries.at(entry).command.value_or("(none)");
  };
  EXPECT_EQ(tables[0].name, "AddressConfiguration_Schedule");
  EXPECT_EQ(command(0, 0), "AssignNAD { LeftLight }");
  EXPECT_EQ(command(0, 1), "SaveConfiguration { LeftLight }");
  EXPECT_EQ(command(0, 4), "ConditionalChangeNAD { 0x7F, 0x01, 0x03, 0x01, 0xFF, 0x01 }");
  EXPECT_EQ(command(1, 0), "AssignFrameIdRange { LeftLight, 0, 0x40, 0x42, 0xFF, 0xFF }");
  // "delay 10ms" with the unit glued to the number reads as well.
  EXPECT_EQ(command(1, 4), "AssignFrameId { LeftLight, LeftLightStatus }");
  EXPECT_EQ(command(1, 5), "UnassignFrameId { LeftLight, LeftLightStatus }");
  EXPECT_EQ(tables[1].entries.size(), 8u);
  EXPECT_EQ(command(2, 0), "DataDump { LeftLight, 0x10, 0x80, 0x00, 0xFF, 0xFF }");
  EXPECT_EQ(command(2, 2), "FreeFormat { 0x3C, 0xB2, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0xFF }");
  EXPECT_EQ(tables[3].entries.at(0).frame, "MasterReq");
  EXPECT_EQ(tables[4].entries.at(1).frame, "LeftLightStatus");
  EXPECT_EQ(tables[4].entries.at(1).delayMs, 20);
  EXPECT_FALSE(tables[4].entries.at(1).command);
}

TEST(ScheduleTables, MalformedEntriesWarnAndTheRestIsRead) {
  const std::string text = clusterLdf(
      "Schedule_tables {\n"
      "  Broken {\n"
      "    F1 delay 10 ms;\n"
      "    F2 10 ms;\n"                     // line 4: no delay keyword
      "    F9 delay 5 ms;\n"                // line 5: no such frame
      "    F3 delay ms;\n"                  // line 6: no number
      "    AssignNAD { Node delay 5 ms;\n"  // line 7: the braces never close in the entry
      "  }\n"
      "  Intact { F4 delay 7.5 ms; SaveConfiguration { Node } delay 20 ms; }\n"
      "}\n");
  AnalysedScript traffic;
  traffic.run("idle 10\nframe 0x10 01\n", text, kPeriod);
  const auto& result = traffic.result();
  ASSERT_GE(result.warnings.size(), 4u);
  EXPECT_NE(result.warnings[0].find("schedule table 'Broken', line "), std::string::npos);
  EXPECT_NE(result.warnings[0].find("no delay for 'F2'"), std::string::npos) << result.warnings[0];
  EXPECT_NE(result.warnings[1].find("unknown frame 'F9'"), std::string::npos) << result.warnings[1];
  EXPECT_NE(result.warnings[2].find("'F3'"), std::string::npos) << result.warnings[2];
  ASSERT_FALSE(result.tables.empty());
  EXPECT_EQ(result.tables[0].name, "Broken");
  ASSERT_GE(result.tables[0].entries.size(), 1u);
  EXPECT_EQ(result.tables[0].entries[0].frame, "F1");
  const ScheduleTable& intact = result.tables.back();
  EXPECT_EQ(intact.name, "Intact");
  ASSERT_EQ(intact.entries.size(), 2u);
  EXPECT_EQ(intact.entries[0].delayMs, 7.5);
  EXPECT_EQ(intact.entries[1].command, "SaveConfiguration { Node }");
  // The analysis goes on: the frame is measured.
  EXPECT_EQ(result.frames.size(), 1u);
}

// One header line timed so that the next header starts `delayMs` after it.
std::string slotLine(const std::string& frame, int dataBytes, double delayMs) {
  const double bits = 34 + (dataBytes > 0 ? 10.0 * (dataBytes + 1) : 0);
  return frame + " gap=" + std::to_string(delayMs * kBitsPerMs - bits) + "\n";
}

TEST(ScheduleRuns, FollowsTwoTablesAcrossASwitch) {
  const std::string ldf = clusterLdf(
      "Schedule_tables {\n"
      "  Normal { F1 delay 10 ms; F2 delay 10 ms; F3 delay 15 ms; }\n"
      "  Diagnostic { MasterReq delay 20 ms; SlaveResp delay 20 ms; AssignNAD { Node } delay 20 "
      "ms; }\n"
      "}\n");
  const std::string f1 = "frame 0x10 01", f2 = "frame 0x11 01 02", f3 = "frame 0x12 01 02 03";
  const std::string request = "frame 0x3C 10 06 B2 00 FF 7F FF FF",
                    response = "frame 0x3D 10 06 F2 FF 7F 01 02 03";
  std::string script = "idle 10\n";
  // Normal: a full round, a round without F2, a round with a foreign
  // header; F2's slot runs 0.5 ms late throughout.
  script += slotLine(f1, 1, 10) + slotLine(f2, 2, 10.5) + slotLine(f3, 3, 15);
  script += slotLine(f1, 1, 20.5) + slotLine(f3, 3, 15);
  script += slotLine(f1, 1, 10) + slotLine(f2, 2, 5) + slotLine("header 0x17", 0, 5.5) +
            slotLine(f3, 3, 15);
  // The master switches to the diagnostic table for two rounds ...
  for (int round = 0; round < 2; ++round) {
    script += slotLine(request, 8, 20) + slotLine(response, 8, 20) + slotLine(request, 8, 21);
  }
  // ... and back.
  for (int round = 0; round < 2; ++round) {
    script += slotLine(f1, 1, 10) + slotLine(f2, 2, 10.5) + slotLine(f3, 3, 15);
  }
  AnalysedScript traffic;
  traffic.run(script, ldf, kPeriod);
  const auto& result = traffic.result();
  EXPECT_TRUE(result.warnings.empty());
  ASSERT_EQ(result.tables.size(), 2u);
  EXPECT_EQ(result.tables[1].entries[2].command, "AssignNAD { Node }");

  ASSERT_EQ(result.runs.size(), 3u);
  const ScheduleRun& first = result.runs[0];
  const ScheduleRun& diagnostic = result.runs[1];
  const ScheduleRun& again = result.runs[2];
  EXPECT_EQ(first.table, "Normal");
  EXPECT_EQ(diagnostic.table, "Diagnostic");
  EXPECT_EQ(again.table, "Normal");
  // Items: 0 idle, 1-3 round one, 4-5 round two, 6-9 round three,
  // 10-15 diagnostic, 16-21 normal again.
  const double p = kPeriod;
  EXPECT_NEAR(static_cast<double>(first.start), static_cast<double>(traffic.itemStart(1)), p);
  EXPECT_NEAR(static_cast<double>(first.end), static_cast<double>(traffic.itemStart(9)), p);
  EXPECT_NEAR(static_cast<double>(diagnostic.start), static_cast<double>(traffic.itemStart(10)), p);
  EXPECT_NEAR(static_cast<double>(diagnostic.end), static_cast<double>(traffic.itemStart(15)), p);
  EXPECT_NEAR(static_cast<double>(again.start), static_cast<double>(traffic.itemStart(16)), p);
  EXPECT_EQ(first.missing, 1u);
  EXPECT_EQ(first.foreign, 1u);
  EXPECT_EQ(diagnostic.missing + diagnostic.foreign + again.missing + again.foreign, 0u);

  // Slot delays: none across the missing F2 or the foreign header.
  struct Expected {
    const ScheduleRun* run;
    size_t slot;
    double min, mean, max;
    uint64_t count;
  };
  const Expected expected[] = {
      {&first, 0, 10, 10, 10, 2},      {&first, 1, 10.5, 10.5, 10.5, 1},
      {&first, 2, 15, 15, 15, 2},      {&diagnostic, 0, 20, 20, 20, 2},
      {&diagnostic, 1, 20, 20, 20, 2}, {&diagnostic, 2, 21, 21, 21, 1},
      {&again, 0, 10, 10, 10, 2},      {&again, 1, 10.5, 10.5, 10.5, 2},
      {&again, 2, 15, 15, 15, 1},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.run->table + " slot " + std::to_string(e.slot));
    const SlotStats& slot = e.run->slots.at(e.slot);
    EXPECT_EQ(slot.count, e.count);
    ASSERT_TRUE(slot.observedNs);
    EXPECT_NEAR(slot.observedNs->min, e.min * 1e6, p);
    EXPECT_NEAR(slot.observedNs->mean, e.mean * 1e6, p);
    EXPECT_NEAR(slot.observedNs->max, e.max * 1e6, p);
  }
  EXPECT_EQ(first.slots[1].label, "F2");
  EXPECT_EQ(diagnostic.slots[2].label, "AssignNAD { Node }");
  EXPECT_EQ(diagnostic.slots[2].delayMs, 20);

  // The streamed JSON is the tree's, text for text.
  std::string streamed;
  appendAnalysisJson(&streamed, result);
  EXPECT_EQ(streamed, analysisJson(result).dump());
}

// A sporadic slot sends a header for one of its frames or nothing; a round
// without it misses nothing.
TEST(ScheduleRuns, SporadicSlotsMaySendNothing) {
  const std::string ldf = clusterLdf(
      "Sporadic_frames { SF: F4, F5; }\n"
      "Schedule_tables { Normal { F1 delay 10 ms; SF delay 10 ms; F2 delay 10 ms; } }\n");
  const std::string f1 = "frame 0x10 01", f2 = "frame 0x11 01 02", f4 = "frame 0x13 01 02 03 04",
                    f5 = "frame 0x14 01 02 03 04 05";
  std::string script = "idle 10\n";
  script += slotLine(f1, 1, 10) + slotLine(f4, 4, 10) + slotLine(f2, 2, 10);
  script += slotLine(f1, 1, 20) + slotLine(f2, 2, 10);  // SF sent nothing
  script += slotLine(f1, 1, 10) + slotLine(f5, 5, 10) + slotLine(f2, 2, 10);
  script += slotLine(f1, 1, 20) + slotLine(f2, 2, 10);
  AnalysedScript traffic;
  traffic.run(script, ldf, kPeriod);
  const auto& result = traffic.result();
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
  ASSERT_EQ(result.tables.size(), 1u);
  EXPECT_EQ(result.tables[0].entries[1].carries, (std::vector<std::string>{"F4", "F5"}));
  ASSERT_EQ(result.runs.size(), 1u);
  const ScheduleRun& run = result.runs[0];
  EXPECT_EQ(run.missing, 0u);
  EXPECT_EQ(run.foreign, 0u);
  EXPECT_EQ(run.slots[0].count, 2u);  // F1 to a sporadic header only
  EXPECT_EQ(run.slots[1].count, 2u);
  EXPECT_EQ(run.slots[2].count, 3u);  // F2 to the next F1
  EXPECT_NEAR(run.slots[0].observedNs->mean, 10e6, kPeriod);

  // A real file's sporadic frame is no unknown frame either.
  std::string error;
  const std::string path = LINDEC_FIXTURES_DIR "/ldf/c4deszes__ldf_with_sporadic_frames.ldf";
  auto real = LdfView::load(path, "", &error);
  ASSERT_TRUE(real) << error;
  std::vector<LdfWord> words;
  ASSERT_TRUE(readLdfWords(path, &words, &error)) << error;
  std::vector<std::string> warnings;
  const auto tables = readScheduleTables(words, *real, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].entries.at(0).carries, (std::vector<std::string>{"REQ_POST_RUN"}));
}

}  // namespace
}  // namespace lindec::analysis
