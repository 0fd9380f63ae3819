// The frame-script writer against its parser and against the decoder: what
// it writes reads back as the same items, and frames the decoder saw on a
// rendered script write back as that script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/frame_script.h"
#include "synth/lin_math.h"
#include "synth/script_renderer.h"
#include "tests/frame/decode_pass_fixture.h"
#include "tests/frame/frame_bytes.h"
#include "tests/helpers/ldf_text.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::synth {
namespace {

std::vector<ScriptItem> itemsOf(const std::string& text) {
  FrameScript script;
  std::string error;
  EXPECT_TRUE(parseFrameScript(text, "t.lin", &script, &error)) << error << "\n" << text;
  // Only what the items say counts, not where they stood.
  for (ScriptItem& item : script.items)
    item.line = 0;
  return script.items;
}

// One line for each word the parser knows, with values that a fixed
// number of decimals would not keep.
TEST(FrameScriptWriter, EveryFaultWordReadsBackAsWritten) {
  const char* const lines[] = {
      "baud 19200.5",
      "gap 2.3333333333333335",
      "idle 0.1",
      "dominant 13.000000001",
      "frame 0x10 01 02 classic",
      "frame 0x10 01 02 enhanced parity=p0 sync=0x54 checksum=0xAB",
      "frame 0x10 01 02 03 truncate=1 stop=dominant@0 stop=dominant@pid",
      "frame 0x10 01 02 nochecksum break=11.5 delimiter=2.25 space=0.7 interbyte=1e-3",
      "frame 0x10 01 stop=dominant@checksum baud=-3.5% responsebaud=+12.25% gap=0",
      "frame 0x3C 01 02 03 04 05 06 07 08 baud=9600 glitch=3.3:100 glitch=20:7",
      "header 0x22 parity=p1 sync=0 break=20 delimiter=1 baud=+0% glitch=1.5:40",
      "header 0x3F parity=bad gap=4",
      "bytes 00 FF 55 stop=dominant@2 interbyte=0.5 baud=10400 glitch=0.25:10 gap=1",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const std::vector<ScriptItem> parsed = itemsOf(line);
    FrameScript script{"t.lin", parsed};
    const std::string written = writeFrameScript(script);
    EXPECT_EQ(itemsOf(written), parsed) << written;
    // Written text is its own fixed point.
    script.items = itemsOf(written);
    EXPECT_EQ(writeFrameScript(script), written);
  }
}

// Frame lengths and checksum models come from the LDF, as they would in a
// real cluster.
using test_helpers::kModernLegacyLdf;

// The frames the decoder reported, as script items: the checksum model is
// the one the received checksum was computed with.
FrameScript scriptOfDecoded(const std::vector<Layer2Record>& records) {
  FrameScript script;
  for (const Layer2Record& record : records) {
    EXPECT_EQ(record.flags, 0) << "frame 0x" << std::hex << int{record.id};
    FrameItem frame;
    frame.id = record.id;
    frame.data = dataOf(record);
    frame.model =
        linChecksum(ChecksumModel::Classic, protectedId(record.id), frame.data) == record.checksum
            ? ChecksumModel::Classic
            : ChecksumModel::Enhanced;
    script.items.push_back({0, frame});
  }
  return script;
}

TEST(FrameScriptWriter, DecodedFramesWriteBackAsTheScriptThatMadeThem) {
  const std::string text =
      "frame 16 01 02 enhanced\n"
      "frame 17 42 classic\n"
      "frame 32 0A 0B 0C enhanced\n"
      "frame 16 FF 00 enhanced\n"
      "frame 17 00 classic\n";
  FrameScript script;
  std::string error;
  ASSERT_TRUE(parseFrameScript(text, "t.lin", &script, &error)) << error;
  ASSERT_EQ(writeFrameScript(script), text);

  RenderedScript rendered;
  ASSERT_TRUE(renderScript(script, RenderOptions{}, &rendered, &error)) << error;
  test_helpers::ScratchDir dir;
  DecodePass pass;
  ASSERT_TRUE(
      pass.run(dir.write("cluster.ldf", kModernLegacyLdf), rendered.transitions, 200, &error))
      << error;
  EXPECT_EQ(writeFrameScript(scriptOfDecoded(pass.layer2())), text);
}

}  // namespace
}  // namespace lindec::synth
