// Synthesised bus traffic through layer 1 and layer 2 with an LDF read from
// text: checksum models as the file and the link pass settle them, and the
// faults a real bus shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/lin_math.h"
#include "synth/waveform_builder.h"
#include "tests/frame/decode_pass_fixture.h"
#include "tests/helpers/ldf_text.h"

namespace lindec {
namespace {

using synth::ChecksumModel;
using synth::StopBit;

constexpr double kBitTime = 1e9 / 19200;

using test_helpers::kModernLegacyLdf;

struct Expected {
  uint8_t id;
  uint8_t flags;
  std::vector<uint8_t> data;
  const char* shown;
};

TEST(SynthesizedTrafficTest, FramesDecodeWithTheChecksumModelTheFileGives) {
  synth::WaveformBuilder wave(kBitTime);
  wave.idle(4);
  const std::vector<uint8_t> request = {0x7F, 0x06, 0xB0, 0xFF, 0x7F, 0xFF, 0xFF, 0x05};
  wave.frame(0x10, std::vector<uint8_t>{0x01, 0x02}, ChecksumModel::Enhanced).idle(3);
  wave.frame(0x11, std::vector<uint8_t>{0x42}, ChecksumModel::Classic).idle(3);
  wave.frame(0x3C, request, ChecksumModel::Classic).idle(3);
  // Wrong models: the enhanced frame sent classic, the classic one enhanced.
  wave.frame(0x20, std::vector<uint8_t>{1, 2, 3}, ChecksumModel::Classic).idle(3);
  wave.frame(0x11, std::vector<uint8_t>{0x42}, ChecksumModel::Enhanced).idle(3);
  // A response cut short by the next header.
  wave.header(synth::protectedId(0x20)).byte(0x09).idle(3);
  // A data byte whose stop bit is dominant.
  wave.header(synth::protectedId(0x10)).byte(0x01, StopBit::Dominant).idle(1);
  wave.byte(0x02).byte(
      synth::linChecksum(ChecksumModel::Enhanced, 0x50, std::vector<uint8_t>{0x01, 0x02}));

  DecodePass pass;
  std::string error;
  ASSERT_TRUE(pass.run(DecodePass::writeLdf(kModernLegacyLdf), wave.finish(4), 200, &error))
      << error;
  const std::vector<Layer2Record> records = pass.layer2();
  const Expected expected[] = {
      {0x10, 0, {0x01, 0x02}, "ID: 0x10 (UF), 0x01, 0x02"},
      {0x11, 0, {0x42}, "ID: 0x11 (UF), 0x42"},
      {0x3C, 0, request, "ID: 0x3C (DF), 0x7F, 0x06, 0xB0, 0xFF, 0x7F, 0xFF, 0xFF, 0x05"},
      {0x20, ChecksumError, {1, 2, 3}, "ID: 0x20 (UF), 0x01, 0x02, 0x03    Checksum eror! "},
      {0x11, ChecksumError, {0x42}, "ID: 0x11 (UF), 0x42    Checksum eror! "},
      {0x20,
       Incomplete,
       {0x09},
       "ID: 0x20 (UF), 0x09    Frame incomplete, 2 data byte(s) + checksum are missing! "},
      {0x10, PhysicalBitError, {0x01, 0x02}, "ID: 0x10 (UF), 0x01, 0x02    Physical bit error! "},
  };
  ASSERT_EQ(records.size(), std::size(expected));
  // Each record spans its break to its last byte, as layer 1 timed them.
  const std::vector<Layer1Record> layer1 = pass.layer1();
  size_t next = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const Layer2Record& record = records[i];
    EXPECT_EQ(record.id, expected[i].id);
    EXPECT_EQ(record.flags, expected[i].flags);
    EXPECT_EQ(dataOf(record), expected[i].data);
    EXPECT_EQ(pass.shown(record), expected[i].shown);
    ASSERT_EQ(layer1.at(next).kind, KindBreak);
    EXPECT_EQ(record.startTime, layer1[next].startTime);
    do {
      ++next;
    } while (next < layer1.size() && layer1[next].kind != KindBreak);
    EXPECT_EQ(record.endTime, layer1[next - 1].endTime);
  }
}

}  // namespace
}  // namespace lindec
