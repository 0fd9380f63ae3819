// A whole decoding pass through our host: an LDF file, a capture as
// transitions, layer 1 loading the file and layer 2 reading layer 1.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "host/text_sink.h"
#include "host/transition.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "tests/frame/frame_bytes.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec {

class DecodePass {
 public:
  // Writes `text` to a file of the running test's name in a scratch
  // directory of the test program and returns its path.
  static std::string writeLdf(const std::string& text) {
    static const test_helpers::ScratchDir dir;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return dir.write(std::string(test->test_suite_name()) + "_" + test->name() + ".ldf", text);
  }

  // Runs every registered layer over `transitions` with `ldfPath` as the
  // "<ldf>" option. False with the host's error when a layer failed.
  bool run(const std::string& ldfPath, std::vector<host::Transition> transitions,
           int32_t jitterSyncFieldDiv = 200, std::string* error = nullptr) {
    host_.options().set("<ldf>", ldfPath);
    host_.options().set("<jitterSyncFieldDiv>", std::to_string(jitterSyncFieldDiv));
    source_ = host::TransitionSource(std::move(transitions));
    host_.setSamples(&source_);
    if (PROTO_Interface(host_.proto(), 0) != 1) return false;
    std::string message;
    const bool ok = host::runDecodePass(host_, &results_, &message);
    if (error != nullptr) *error = message;
    return ok;
  }

  // The records of a layer's result; empty when the layer did not run.
  template <typename Record>
  std::vector<Record> records(uint32_t layer) const {
    std::vector<Record> out;
    for (const auto& result : results_) {
      if (result.layer != layer) continue;
      for (int32_t i = 0; i < result.count(); ++i)
        out.push_back(*static_cast<const Record*>(result.record(i)));
    }
    return out;
  }
  std::vector<Layer1Record> layer1() const { return records<Layer1Record>(1); }
  std::vector<Layer2Record> layer2() const { return records<Layer2Record>(2); }

  std::string shown(const Layer2Record& record) {
    std::string text;
    for (const auto& span : host_.display(2, &record))
      text += span.text;
    return text;
  }
  host::Host& host() { return host_; }

 private:
  host::Host host_;
  host::TransitionSource source_;
  std::vector<host::LayerResult> results_;
};

}  // namespace lindec
