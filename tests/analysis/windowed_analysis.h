// A decode cut into windows as the stream cuts it: in bus idle just
// before a break record, every `framesPerWindow` breaks, and the analysis
// fed window by window compared with the analysis of the whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "analysis/analysis_json.h"
#include "analysis/analysis_text.h"
#include "analysis/bus_accumulator.h"
#include "analysis/bus_analysis.h"

namespace lindec::analysis {

// With `emptyBetween`, a window without transitions or records follows
// each one.
inline std::vector<AnalysisWindow> cutIntoWindows(const AnalysisInput& input,
                                                  size_t framesPerWindow, bool emptyBetween) {
  std::vector<size_t> cuts;  // layer-1 indexes of the breaks that open a window
  size_t breaks = 0;
  for (size_t i = 0; i < input.layer1.size(); ++i) {
    if (input.layer1[i].kind != KindBreak) continue;
    if (breaks > 0 && breaks % framesPerWindow == 0) cuts.push_back(i);
    ++breaks;
  }
  cuts.push_back(input.layer1.size());
  std::vector<AnalysisWindow> windows;
  size_t layer1From = 0, transitionFrom = 0, layer2From = 0;
  const auto layer2 = input.layer2.value_or(std::span<const Layer2Record>());
  for (size_t cut : cuts) {
    const bool last = cut == input.layer1.size();
    const int64_t time = last ? INT64_MAX : input.layer1[cut].startTime;
    const size_t transitionTo = static_cast<size_t>(
        std::lower_bound(input.transitions.begin(), input.transitions.end(), time,
                         [](const host::Transition& t, int64_t at) { return t.time < at; }) -
        input.transitions.begin());
    size_t layer2To = layer2From;
    while (layer2To < layer2.size() && (last || layer2[layer2To].startTime < time))
      ++layer2To;
    AnalysisWindow window;
    window.transitions = input.transitions.subspan(transitionFrom, transitionTo - transitionFrom);
    window.layer1 = input.layer1.subspan(layer1From, cut - layer1From);
    if (input.layer2) window.layer2 = layer2.subspan(layer2From, layer2To - layer2From);
    window.firstLayer2Index = static_cast<int64_t>(layer2From);
    windows.push_back(window);
    if (emptyBetween) {
      AnalysisWindow empty;
      if (input.layer2) empty.layer2.emplace();
      empty.firstLayer2Index = static_cast<int64_t>(layer2To);
      windows.push_back(empty);
    }
    layer1From = cut;
    transitionFrom = transitionTo;
    layer2From = layer2To;
  }
  return windows;
}

inline std::string jsonText(const BusAnalysis& analysis) {
  std::string text;
  appendAnalysisJson(&text, analysis);
  return text;
}

// The windowed analysis gives the whole one's text and JSON, frames
// included, and each window's frames measured alone give the same timing.
inline void expectSameWindowed(const AnalysisInput& input) {
  const BusAnalysis whole = analyseBus(input);
  const std::string wholeText = analysisText(whole);
  const std::string wholeJson = jsonText(whole);
  for (size_t perWindow : {1, 2, 7, 1'000'000}) {
    for (bool emptyBetween : {false, true}) {
      SCOPED_TRACE(testing::Message() << perWindow << " frames a window"
                                      << (emptyBetween ? ", empty windows between" : ""));
      const auto windows = cutIntoWindows(input, perWindow, emptyBetween);
      BusAccumulator accumulator(
          {input.samplePeriodNs, input.ldf, input.tables, input.layer2.has_value(), true, nullptr});
      std::string timing;
      for (const AnalysisWindow& window : windows) {
        accumulator.add(window);
        for (const FrameTiming& frame : measureWindowFrames(window, input.ldf))
          timing += frameTimingText(frame);
      }
      const BusAnalysis windowed = accumulator.finish();
      EXPECT_EQ(analysisText(windowed), wholeText);
      EXPECT_EQ(jsonText(windowed), wholeJson);
      std::string wholeTiming;
      for (const FrameTiming& frame : whole.frames)
        wholeTiming += frameTimingText(frame);
      EXPECT_EQ(timing, wholeTiming);
    }
  }
}

// The same decode read without layer 2, as without an LDF.
inline AnalysisInput layer1Only(AnalysisInput input) {
  input.layer2.reset();
  input.ldf = nullptr;
  input.tables.clear();
  return input;
}

}  // namespace lindec::analysis
