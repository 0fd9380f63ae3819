// Synthesised traffic through the decoder and the bus analysis: a frame
// script rendered, sampled at a chosen period, decoded with an LDF and
// analysed, with what the script meant to send kept beside the result.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/bus_analysis.h"
#include "analysis/ldf_view.h"
#include "analysis/schedule_tables.h"
#include "cli/jitter_default.h"
#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "instance/lin_decoder.h"
#include "lindec/proto_host.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"

namespace lindec::analysis {

// The line as a logic analyser sampling every `period` ns shows it: each
// edge at the first sample at or after it.
inline std::vector<host::Transition> sampled(const std::vector<host::Transition>& exact,
                                             int64_t period) {
  std::vector<host::Transition> out;
  for (const host::Transition& t : exact) {
    const int64_t time = (t.time + period - 1) / period * period;
    if (!out.empty() && out.back().time == time) {
      out.back().level = t.level;
      if (out.size() >= 2 && out[out.size() - 2].level == t.level) out.pop_back();
    } else if (out.empty() || out.back().level != t.level || &t == &exact.back()) {
      out.push_back({time, t.level});
    }
  }
  return out;
}

inline std::string writeTestFile(const std::string& suffix, const std::string& text) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps runs of the same test in other builds apart.
  std::string name = "lindec_analysis_" + std::to_string(getpid()) + "_" + test->test_suite_name() +
                     "_" + test->name();
  std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests
  const std::filesystem::path path = std::filesystem::temp_directory_path() / (name + suffix);
  std::ofstream(path) << text;
  return path.string();
}

class AnalysedScript {
 public:
  // Renders `script`, samples it every `period` ns, decodes it with the LDF
  // text `ldf` and analyses it. Fails the test on any error.
  void run(const std::string& script, const std::string& ldf, int64_t period) {
    std::string error;
    synth::FrameScript parsed;
    ASSERT_TRUE(synth::parseFrameScript(script, "test.lin", &parsed, &error)) << error;
    script_ = parsed;
    ASSERT_TRUE(synth::renderScript(parsed, {}, &rendered_, &error)) << error;
    analyse(sampled(rendered_.transitions, period), writeTestFile(".ldf", ldf), period);
  }

  // Decodes and analyses a capture's transitions with the LDF at `ldfPath`.
  void analyse(std::vector<host::Transition> transitions, const std::string& ldfPath,
               int64_t period) {
    std::string error;
    host_.options().set("<ldf>", ldfPath);
    host_.options().set("<jitterSyncFieldDiv>",
                        std::to_string(cli::jitterDivisorForSamplePeriod(period)));
    source_ = host::TransitionSource(std::move(transitions));
    host_.setSamples(&source_);
    ASSERT_EQ(PROTO_Interface(host_.proto(), 0), 1);
    ASSERT_TRUE(host::runDecodePass(host_, &results_, &error)) << error;

    AnalysisInput& input = input_;
    input.transitions = source_.transitions();
    input.samplePeriodNs = period;
    for (const auto& result : results_) {
      if (result.count() == 0) continue;
      if (result.layer == 1) {
        input.layer1 = {static_cast<const Layer1Record*>(result.record(0)),
                        static_cast<size_t>(result.count())};
      }
      if (result.layer == 2) {
        input.layer2 =
            std::span<const Layer2Record>(static_cast<const Layer2Record*>(result.record(0)),
                                          static_cast<size_t>(result.count()));
      }
    }
    for (const auto& decoder : host_.decoders()) {
      if (decoder.layer == 2) {
        ldf_ = LdfView::ofDatabase(static_cast<const LinDecoder*>(decoder.context)->database);
      }
    }
    input.ldf = &ldf_;
    std::vector<LdfWord> words;
    ASSERT_TRUE(readLdfWords(ldfPath, &words, &error)) << error;
    std::vector<std::string> warnings;
    input.tables = readScheduleTables(words, ldf_, &warnings);
    result_ = analyseBus(input);
    result_.warnings = warnings;
  }

  const BusAnalysis& result() const { return result_; }
  // What result() was analysed from; the records live as long as this.
  const AnalysisInput& input() const { return input_; }
  const synth::RenderedScript& rendered() const { return rendered_; }
  const synth::FrameScript& script() const { return script_; }
  // Where script item `i` (0-based, lines that render something) began.
  int64_t itemStart(size_t i) const { return rendered_.items.at(i).start; }

 private:
  host::Host host_;
  host::TransitionSource source_;
  std::vector<host::LayerResult> results_;
  synth::FrameScript script_;
  synth::RenderedScript rendered_;
  LdfView ldf_;
  AnalysisInput input_;
  BusAnalysis result_;
};

// An LDF of a small cluster: frames of one to eight bytes at 0x10 to 0x17,
// the diagnostic frames, and `scheduleTables` as written.
inline std::string clusterLdf(const std::string& scheduleTables = "") {
  std::string frames, signals;
  for (int n = 1; n <= 8; ++n) {
    const std::string id = std::to_string(n);
    signals += "  S" + id + ": 8, 0, Master, Node;\n";
    frames +=
        "  F" + id + ": 0x1" + std::to_string(n - 1) + ", Master, " + id + " { S" + id + ", 0; }\n";
  }
  return "LIN_description_file;\nLIN_protocol_version = \"2.1\";\n"
         "LIN_language_version = \"2.1\";\nLIN_speed = 19.2 kbps;\n"
         "Nodes { Master: Master, 5 ms, 0.1 ms; Slaves: Node; }\n"
         "Signals {\n" +
         signals + "}\nFrames {\n" + frames +
         "}\n"
         "Diagnostic_signals { MasterReqB0: 8, 0; SlaveRespB0: 8, 0; }\n"
         "Diagnostic_frames { MasterReq: 0x3C { MasterReqB0, 0; } "
         "SlaveResp: 0x3D { SlaveRespB0, 0; } }\n"
         "Node_attributes { Node { LIN_protocol = \"2.1\"; configured_NAD = 0x10; "
         "initial_NAD = 0x10; product_id = 0x1, 0x2, 0; response_error = S1; "
         "P2_min = 50 ms; ST_min = 0 ms; configurable_frames { F1; F2; } } }\n" +
         scheduleTables;
}

}  // namespace lindec::analysis
