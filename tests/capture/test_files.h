// Scratch files and list checks shared by the capture tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture.h"
#include "host/transition.h"

namespace lindec::capture::test {

// The start of the names of a test's scratch files (test_files.cpp removes
// them when the test passes). The process id is part of it: the temporary
// directory is shared with every other run of the suite on the machine,
// other builds' included, which may run the same test at the same time.
inline std::string scratchPrefix(const ::testing::TestInfo& info) {
  std::string name = std::string(info.test_suite_name()) + "_" + info.name();
  for (char& c : name)
    if (c == '/') c = '_';
  return "lindec_capture_" + std::to_string(getpid()) + "_" + name + "_";
}

// A path in the test temp directory, unique to the running test, so tests
// may run in parallel.
inline std::string tempPath(const std::string& leaf) {
  return ::testing::TempDir() +
         scratchPrefix(*::testing::UnitTest::GetInstance()->current_test_info()) + leaf;
}

inline std::string writeTemp(const std::string& leaf, const std::string& content) {
  const std::string path = tempPath(leaf);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Two reads of one capture agree on every fact of it.
inline void expectSameFacts(const CaptureInfo& a, const CaptureInfo& b) {
  EXPECT_EQ(a.format, b.format);
  EXPECT_EQ(a.channel, b.channel);
  EXPECT_EQ(a.channels.size(), b.channels.size());
  EXPECT_EQ(a.samplerateHz, b.samplerateHz);
  EXPECT_EQ(a.samplePeriodNs, b.samplePeriodNs);
  EXPECT_EQ(a.sampleCount, b.sampleCount);
  EXPECT_EQ(a.unknownLevels, b.unknownLevels);
  EXPECT_EQ(a.note, b.note);
}

// (time, level) pairs: comparable and printable by GoogleTest.
using Edge = std::pair<int64_t, int>;

inline std::vector<Edge> edges(const std::vector<host::Transition>& line) {
  std::vector<Edge> out;
  for (const host::Transition& t : line)
    out.emplace_back(t.time, t.level);
  return out;
}

inline std::vector<host::Transition> transitions(const std::vector<Edge>& list) {
  std::vector<host::Transition> out;
  for (const Edge& e : list)
    out.push_back({e.first, static_cast<uint8_t>(e.second)});
  return out;
}

// The shape the host requires: times strictly increase, levels are 0 or 1
// and alternate, except that the last entry may repeat the level.
inline ::testing::AssertionResult isWellFormed(const std::vector<host::Transition>& line) {
  if (line.empty()) return ::testing::AssertionFailure() << "empty list";
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i].level > 1) return ::testing::AssertionFailure() << "level at entry " << i;
    if (i == 0) continue;
    if (line[i].time <= line[i - 1].time) {
      return ::testing::AssertionFailure() << "time not increasing at entry " << i;
    }
    if (i + 1 < line.size() && line[i].level == line[i - 1].level) {
      return ::testing::AssertionFailure() << "no level change at entry " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace lindec::capture::test
