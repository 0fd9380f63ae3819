// The synthesiser and the decoder agree: random traffic rendered into a
// sigrok session at a given baud rate and sampling density decodes back to
// exactly the breaks and bytes that were written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/sigrok.h"
#include "lindec/records.h"
#include "synth/frame_script.h"
#include "synth/script_renderer.h"
#include "tests/cli/loaded_decoder.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

// Sends random traffic through renderScript, writeSigrok, readCapture and the loaded plug-in, then
// compares layer 1 with the renderer's own field list, index by index. The session passes through
// a real file in a scratch directory, so its writer and reader are exercised too. Baud times
// samples per bit gives the sample rate, which in turn sets the tolerance on start times.
struct Density {
  double baud;
  uint64_t samplesPerBit;
};

class RoundTrip : public testing::TestWithParam<Density> {};

TEST_P(RoundTrip, DecodesExactlyTheBreaksAndBytesWritten) {
  const Density density = GetParam();
  synth::RenderOptions options;
  options.baud = density.baud;
  options.randomFrames = 25;
  // The seed comes only from the parameters, so a failing case repeats with the same seed: 1000
  // baud gives 131008 at 8 samples per bit and 131100 at 100.
  options.seed = static_cast<uint64_t>(density.baud) * 131 + density.samplesPerBit;
  synth::RenderedScript rendered;
  std::string error;
  ASSERT_TRUE(synth::renderScript(synth::FrameScript{}, options, &rendered, &error)) << error;

  const uint64_t samplerate = static_cast<uint64_t>(density.baud) * density.samplesPerBit;
  const test_helpers::ScratchDir dir;
  const std::string path = dir.file("round-trip.sr");
  ASSERT_TRUE(capture::writeSigrok(path, rendered.transitions, samplerate, &error)) << error;
  capture::Capture capture;
  ASSERT_TRUE(capture::readCapture(path, {}, &capture, &error)) << error;

  LoadedDecoder decoder;
  decoder.decode(capture);
  // A fatal assertion inside decode only leaves decode, so the test has to stop itself before it
  // reads the results.
  if (HasFatalFailure()) return;
  const host::LayerResult& layer1 = decoder.results.at(0);
  // Equal counts keep the index into rendered.fields in range below.
  ASSERT_EQ(layer1.count(), static_cast<int32_t>(rendered.fields.size()));
  // One sample in whole nanoseconds, rounded up past the truncation: 998400 Hz gives 1001 + 1 =
  // 1002.
  const int64_t samplePeriod = static_cast<int64_t>(1e9 / samplerate) + 1;
  for (int32_t i = 0; i < layer1.count(); ++i) {
    const auto& record = *static_cast<const Layer1Record*>(layer1.record(i));
    const auto& field = rendered.fields[static_cast<size_t>(i)];
    uint32_t kind = field.kind == synth::RenderedField::Kind::Break  ? KindBreak
                    : field.kind == synth::RenderedField::Kind::Sync ? KindSync
                                                                     : KindData;
    ASSERT_EQ(record.kind, kind) << "record " << i;
    EXPECT_NEAR(record.startTime, field.start, samplePeriod) << "record " << i;
    if (kind == KindData) {
      EXPECT_EQ(record.value, field.value) << "record " << i;
      EXPECT_EQ(record.flags, 0u) << "record " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BaudsAndDensities, RoundTrip,
                         testing::Values(Density{1000, 8}, Density{1000, 100}, Density{2400, 13},
                                         Density{9600, 8}, Density{10417, 31}, Density{19200, 8},
                                         Density{19200, 52}, Density{19200, 100}, Density{20000, 8},
                                         Density{20000, 64}),
                         [](const testing::TestParamInfo<Density>& info) {
                           // The cast drops the decimals, since a test name may not hold a point.
                           return std::to_string(static_cast<int>(info.param.baud)) + "baud_" +
                                  std::to_string(info.param.samplesPerBit) + "spb";
                         });

}  // namespace
}  // namespace lindec::cli
