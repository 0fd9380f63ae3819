// Host memory failing at every allocation a whole pass makes: the entry
// point, the LDF load of the bundled cluster and all three layers over its
// traffic, extended with a multi-frame diagnostic exchange and a long run of
// bytes without a header. Each failure must end in the documented answer
// (-1 from the entry point, -2 from a layer) or be absorbed without changing
// a record; whatever was written must display safely; and the instance must
// decode the capture exactly as before once memory is back.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/decode_pass.h"
#include "host/host.h"
#include "host/sample_source.h"
#include "lindec/proto_host.h"
#include "lindec/records.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"

namespace lindec {
namespace {

const std::string kExamples = LINDEC_EXAMPLES_DIR;

// A diagnostic read whose request and response are both segmented, then
// 300 bytes with no header before them.
std::string extraTraffic() {
  std::string script =
      "frame 0x3C 10 10 0B 22 01 90 01 91\n"
      "frame 0x3C 10 21 01 92 01 93 01 94\n"
      "frame 0x3D 10 10 09 62 01 90 41 42\n"
      "frame 0x3D 10 21 43 44 45 46 FF FF\n"
      "bytes";
  for (int i = 0; i < 300; ++i)
    script += " " + std::to_string(10 + i % 90);
  return script + "\nidle 20\n";
}

std::vector<host::Transition> capture() {
  std::ifstream in(kExamples + "/body_cluster.lin");
  std::stringstream text;
  text << in.rdbuf() << extraTraffic();
  synth::FrameScript script;
  synth::RenderedScript rendered;
  std::string error;
  EXPECT_TRUE(synth::parseFrameScript(text.str(), "traffic", &script, &error)) << error;
  EXPECT_TRUE(synth::renderScript(script, {}, &rendered, &error)) << error;
  return rendered.transitions;
}

// Everything a pass wrote that a user could see, one line per record: the
// fields, the data, the display text and label.
std::string digest(host::Host& host, const std::vector<host::LayerResult>& results) {
  std::ostringstream out;
  const Layer2Record* firstFrame = nullptr;
  for (const auto& result : results) {
    for (int32_t i = 0; i < result.count(); ++i) {
      const void* record = result.record(i);
      out << "L" << result.layer << " ";
      if (result.layer == 1) {
        const auto* r = static_cast<const Layer1Record*>(record);
        out << r->startTime << " " << r->endTime << " " << r->kind << " " << r->flags << " "
            << int{r->value};
      } else if (result.layer == 2) {
        const auto* r = static_cast<const Layer2Record*>(record);
        if (i == 0) firstFrame = r;
        out << r->startTime << " " << r->configGeneration << " " << int{r->flags} << " "
            << int{r->diagClass} << " " << int{r->id} << " " << r->dataCount << " :";
        for (int b = 0; b < r->dataCount; ++b)
          out << " " << int{frameData(*r)[b]};
        out << " / " << int{r->checksum};
      } else {
        const auto* r = static_cast<const Layer3Record*>(record);
        out << r->startTime << " " << int{r->flags} << " " << r->errorFrame << " " << r->frame
            << " " << r->node << " " << r->recordCount << " @"
            << (r->records != nullptr && firstFrame != nullptr ? r->records - firstFrame : -1);
      }
      out << " |";
      for (const auto& span : host.display(result.layer, record))
        out << span.text;
      out << "| " << host.label(result.layer, record) << "\n";
    }
  }
  return out.str();
}

struct Pass {
  int32_t entry = 0;              // PROTO_Interface's answer
  bool ok = false;                // the decode pass's
  int32_t failedLayerResult = 0;  // the failing layer's answer, when one failed
  std::string shown;              // digest of what was written
  std::string shownAgain;         // digest of a second pass with memory back
  uint64_t allocations = 0;
};

enum class Fault { OnlyK, FromK };

Pass runPass(const std::vector<host::Transition>& transitions, Fault fault, uint64_t k) {
  Pass pass;
  host::Host host;
  host.options().set("<ldf>", kExamples + "/body_cluster.ldf");
  host::TransitionSource source(transitions);
  host.setSamples(&source);
  if (k > 0) {
    if (fault == Fault::OnlyK)
      host.arena().failAllocation(k);
    else
      host.arena().failFrom(k);
  }
  pass.entry = PROTO_Interface(host.proto(), 0);
  if (pass.entry != 1) return pass;
  std::vector<host::LayerResult> results;
  std::string error;
  pass.ok = host::runDecodePass(host, &results, &error);
  if (!pass.ok && !results.empty()) pass.failedLayerResult = results.back().result;
  pass.shown = digest(host, results);
  pass.allocations = host.arena().allocations();
  host.arena().clearFaults();
  std::vector<host::LayerResult> again;
  EXPECT_TRUE(host::runDecodePass(host, &again, &error)) << error;
  pass.shownAgain = digest(host, again);
  return pass;
}

class FullPassMemory : public testing::TestWithParam<Fault> {};

TEST_P(FullPassMemory, EveryAllocationFailureIsReportedOrAbsorbed) {
  const auto transitions = capture();
  const Pass clean = runPass(transitions, GetParam(), 0);
  ASSERT_EQ(clean.entry, 1);
  ASSERT_TRUE(clean.ok);
  ASSERT_EQ(clean.shown, clean.shownAgain);
  // The traffic has what it is meant to: both segmented messages as one
  // item each, the bytes without a header, and the node configuration.
  for (const char* shown :
       {"(FF, 11 bytes)", "(FF, 9 bytes)", "unused bus traffic", "'DoorFR' <- 0x12 (NAD)"}) {
    EXPECT_NE(clean.shown.find(shown), std::string::npos) << shown;
  }
  int entryFailures = 0, layerFailures = 0, absorbed = 0;
  for (uint64_t k = 1; k <= clean.allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    const Pass pass = runPass(transitions, GetParam(), k);
    if (pass.entry != 1) {
      EXPECT_EQ(pass.entry, -1);
      ++entryFailures;
      continue;
    }
    if (pass.ok) {
      EXPECT_EQ(pass.shown, clean.shown) << "a failure that was absorbed changed the output";
      ++absorbed;
    } else {
      EXPECT_EQ(pass.failedLayerResult, -2);
      ++layerFailures;
    }
    EXPECT_EQ(pass.shownAgain, clean.shown) << "the instance did not recover";
    if (HasFailure()) break;  // one allocation's report is enough
  }
  // The sweep reached the entry point and the layers alike.
  EXPECT_GT(entryFailures, 0);
  EXPECT_GT(layerFailures, 0);
  RecordProperty("allocations", static_cast<int>(clean.allocations));
  RecordProperty("absorbed", absorbed);
}

INSTANTIATE_TEST_SUITE_P(Faults, FullPassMemory, testing::Values(Fault::OnlyK, Fault::FromK),
                         [](const auto& info) {
                           return info.param == Fault::OnlyK ? "OnlyAllocationK"
                                                             : "EveryAllocationFromK";
                         });

}  // namespace
}  // namespace lindec
