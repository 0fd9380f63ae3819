// Scratch files of the synth command's tests, named after the running test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace lindec::synth::test {

// A path in the test temp directory, unique to the running test.
inline std::string tempPath(const std::string& leaf) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "lindec_synth_" + info->test_suite_name() + "_" + info->name() + "_" +
         leaf;
}

inline std::string writeTemp(const std::string& leaf, const std::string& text) {
  const std::string path = tempPath(leaf);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace lindec::synth::test
