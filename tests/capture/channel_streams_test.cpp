// Several channels of a capture read in one pass: each channel's blocks
// joined, its facts and its errors are what the one-channel stream of that
// channel gives, in every format, at any block size and thread count.
#include "capture/channel_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/raw_samples.h"
#include "tests/capture/session_files.h"
#include "tests/capture/test_files.h"

namespace lindec::capture {
namespace {

using test::expectSameFacts;

using test::edges;

// The build supplies the directory as a macro. It has no closing slash to count on, so the names
// appended below begin with one.
const std::string kFixtures = std::string(LINDEC_CAPTURES_DIR_IN_TREE);

// A reproducible run of pseudo-random numbers.
struct Noise {
  // The seed is fixed and each generator makes its own Noise, so one generator's draws do not
  // shift another's.
  uint32_t state = 12345;
  uint32_t next() {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly: bit 0 of the state simply flips on each
    // step, as both constants are odd. The callers take remainders by small numbers, so they are
    // given the upper half, 0 to 65535.
    return state >> 16;
  }
};

// Entry k of lines and infos belongs to the k-th channel asked for, not to the k-th in the file.
// If the open fails, both stay empty and error holds the reason.
struct Read {
  std::vector<std::vector<host::Transition>> lines;
  std::vector<CaptureInfo> infos;
  std::string error;
};

// The channels advance together here: one call of next brings a block for each of them, and the
// loop joins the blocks channel by channel.
Read readChannels(const std::string& path, ReadOptions options,
                  const std::vector<std::string>& channels) {
  Read out;
  std::unique_ptr<MultiTransitionStream> stream =
      openCaptureChannels(path, options, channels, &out.error);
  if (!stream) return out;
  std::vector<std::vector<host::Transition>> blocks;
  for (;;) {
    // Emptying the blocks first makes the size checked below the count of a single call.
    for (auto& block : blocks)
      block.clear();
    if (!stream->next(&blocks)) break;
    // Only the first block changes the size; later calls keep what has been joined so far.
    out.lines.resize(blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
      EXPECT_LE(blocks[k].size(), options.blockTransitions);
      out.lines[k].insert(out.lines[k].end(), blocks[k].begin(), blocks[k].end());
    }
  }
  // next returns false at the end of the capture and on a fault alike, so only the error text
  // tells the two apart.
  out.error = stream->error();
  out.infos = stream->infos();
  return out;
}

// Every channel read on a thread of its own, all at once, as a decoder of
// several buses reads them.
Read readLanesApart(const std::string& path, ReadOptions options,
                    const std::vector<std::string>& channels) {
  Read out;
  std::unique_ptr<MultiTransitionStream> stream =
      openCaptureChannels(path, options, channels, &out.error);
  if (!stream) return out;
  EXPECT_TRUE(stream->readsLanesApart());
  // The outer vector gets its final size before a thread starts. Growing it later would move the
  // entries the other threads are appending to.
  out.lines.resize(stream->infos().size());
  std::vector<std::thread> lanes;
  for (size_t k = 0; k < out.lines.size(); ++k) {
    // k is copied because the loop goes on changing it while the thread runs. The rest is taken by
    // reference, which holds because the threads are joined before this function returns.
    lanes.emplace_back([&, k] {
      std::vector<host::Transition> block;
      while (stream->nextLane(k, &block)) {
        EXPECT_LE(block.size(), options.blockTransitions);
        // Each thread appends to its own entry only, so no lock is needed.
        out.lines[k].insert(out.lines[k].end(), block.begin(), block.end());
        block.clear();
      }
    });
  }
  // The joins must come before error and infos are read, and before the stream is destroyed on
  // return.
  for (std::thread& lane : lanes)
    lane.join();
  out.error = stream->error();
  out.infos = stream->infos();
  return out;
}

using ReadAll =
    std::function<Read(const std::string&, ReadOptions, const std::vector<std::string>&)>;

// Each channel read alone (readCapture) against all of them read at once.
void expectSameAsOneByOne(const std::string& path, const std::vector<std::string>& channels,
                          unsigned threads, const ReadAll& read = readChannels) {
  // Size 1 puts a block border at each transition, 3 and 64 put borders at varying places, and
  // 100000 holds any generated line whole, since the longest generated file here has 4200 samples.
  for (size_t block : {1, 3, 64, 100000}) {
    SCOPED_TRACE(path + " threads " + std::to_string(threads) + " block " + std::to_string(block));
    ReadOptions options;
    options.threads = threads;
    options.blockTransitions = block;
    // options is new for each block size and its channel is set only further down, so the joint
    // read is steered by the channel list alone.
    const Read all = read(path, options, channels);
    ASSERT_EQ(all.error, "");
    // The sizes must agree before infos is indexed. A failed ASSERT leaves only this helper, so
    // the calling test goes on to its next case.
    ASSERT_EQ(all.infos.size(), channels.size());
    for (size_t k = 0; k < channels.size(); ++k) {
      SCOPED_TRACE("channel " + channels[k]);
      options.channel = channels[k];
      Capture one;
      std::string error;
      ASSERT_TRUE(readCapture(path, options, &one, &error)) << error;
      // lines stays empty when no block ever arrived. An empty list then stands in, so the
      // comparison fails instead of indexing past the end.
      const std::vector<host::Transition> none;
      EXPECT_EQ(edges(k < all.lines.size() ? all.lines[k] : none), edges(one.transitions));
      expectSameFacts(all.infos[k], one);
    }
  }
}

std::string csvOfThree() {
  Noise noise;
  std::string csv = "time_ns,a,b,c\n";
  int64_t t = 0;
  for (int i = 0; i < 400; ++i) {
    // Now and then a row at the time of the one before, which replaces it.
    t += noise.next() % 4 == 0 ? 0 : 5 + noise.next() % 40;
    // Column b is 1 in about one row of five, and c is 1 in each row, so c never changes level;
    // the activity test relies on that.
    csv += std::to_string(t) + "," + std::to_string(noise.next() % 2) + "," +
           std::to_string(noise.next() % 5 == 0) + ",1\n";
  }
  return csv;
}

std::string vcdOfThree() {
  Noise noise;
  // rx and alias share the code !, so they are two names for one line. The four-bit bus is there
  // to be passed over, and its code # is also the character that opens a time mark.
  std::string vcd =
      "$timescale 10 ns $end\n$scope module top $end\n$var wire 1 ! rx $end\n"
      "$var wire 1 \" tx $end\n$var wire 1 ! alias $end\n$var wire 4 # bus $end\n"
      "$upscope $end\n$enddefinitions $end\n";
  // The value 1 is listed twice and so comes up about half the time, with 0 and x at a quarter
  // each.
  static const char* const kValues[] = {"0", "1", "x", "1"};
  for (int t = 0; t < 300; ++t) {
    // The draw adds 0 to 2 to steps of 3, so times strictly increase: step 1 ends at 5 at the
    // latest and step 2 begins at 6. In units of 10 ns, #5 is 50 ns.
    vcd += "#" + std::to_string(t * 3 + noise.next() % 3) + "\n";
    vcd += std::string(kValues[noise.next() % 4]) + "!\n";
    if (noise.next() % 2) vcd += std::string(kValues[noise.next() % 4]) + "\"\n";
    if (noise.next() % 3 == 0) vcd += "b1010 #\n";
    // This can give rx a second value at the same time mark, after the one written above.
    if (noise.next() % 4 == 0) vcd += std::string(kValues[noise.next() % 4]) + "!\n";
  }
  return vcd;
}

std::string exportOfFour() {
  Noise noise;
  std::string csv = "Time [s],Channel 0,Channel 1,Channel 2,Channel 3\r\n";
  for (int i = 0; i < 300; ++i) {
    // The fraction keeps nine digits, so it counts nanoseconds. Row 2 with a draw of 3 gives
    // 100002150, written as 12.100002150. The draw adds at most 300 to steps of 1000, so times
    // increase.
    csv += "12." + std::to_string(100000000 + i * 1000 + noise.next() % 7 * 50) + ",";
    csv += std::to_string(noise.next() % 2) + "," + std::to_string(noise.next() % 2) + ",0," +
           std::to_string(noise.next() % 9 == 0) + "\r\n";
  }
  return csv;
}

std::string sigrokCsvOfThree(bool timeColumn) {
  Noise noise;
  std::string csv = "; CSV of three probes\n; Channels (3/8): D0, D1, D5\n; Samplerate: 1 MHz\n";
  csv += timeColumn ? "Time,D0,D1,D5\n" : "logic,logic,logic\n";
  int64_t us = 0;
  for (int i = 0; i < 300; ++i) {
    // The step is drawn even when no time is written, so both forms use the same number of draws
    // per row and carry the same levels.
    us += 1 + noise.next() % 3;
    if (timeColumn) csv += std::to_string(us) + ",";
    csv += std::to_string(noise.next() % 2) + "," + std::to_string(noise.next() % 7 == 0) + "," +
           std::to_string(noise.next() % 2) + "\n";
  }
  return csv;
}

// A session of unitsize `unitsize` in many chunks, probes on the bits given.
std::string sessionOf(const std::string& leaf, int unitsize,
                      const std::vector<std::pair<int, std::string>>& probes) {
  Noise noise;
  test::ZipEntries entries = {{"version", "2"},
                              {"metadata", test::metadata("2 MHz", unitsize, probes)}};
  // The sample lives outside the chunk loop, so a level can last across the border between two
  // chunks.
  std::string sample(static_cast<size_t>(unitsize), '\0');
  for (int chunk = 1; chunk <= 6; ++chunk) {
    std::string data;
    for (int i = 0; i < 700; ++i) {
      // About one sample in five is altered; the others repeat the one before, which leaves runs
      // without an edge.
      if (noise.next() % 5 == 0) {
        for (char& byte : sample)
          byte = static_cast<char>(byte ^ (noise.next() & 0xff));
      }
      data += sample;
    }
    entries.emplace_back("logic-1-" + std::to_string(chunk), data);
  }
  const std::string path = test::tempPath(leaf);
  // The function returns a value, so ASSERT cannot be used here, and a failed write is reported
  // without ending the test.
  EXPECT_TRUE(test::writeZip(path, entries));
  return path;
}

TEST(ChannelStreams, EachChannelIsWhatItsOwnStreamGivesInEveryFormat) {
  // Channels are asked for out of file order and in different spellings. Probes count from 1 in
  // the metadata but from 0 when asked by number, so "2" in byte.sr is probe 3, lin2. In word.sr,
  // probes 10 and 16 lie in the second byte of a sample.
  const struct {
    std::string path;
    std::vector<std::string> channels;
  } cases[] = {
      {test::writeTemp("three.csv", csvOfThree()), {"c", "a", "b"}},
      {test::writeTemp("three.vcd", vcdOfThree()), {"rx", "top.tx", "alias"}},
      {test::writeTemp("four.csv", exportOfFour()), {"Channel 3", "0", "Channel 1", "2"}},
      {kFixtures + "/burst.export_spaced.csv",
       {"Channel 0", "Channel 1", "Channel 2", "Channel 3"}},
      {test::writeTemp("rows.sigrok.csv", sigrokCsvOfThree(false)), {"D0", "D1", "D5"}},
      {test::writeTemp("dedup.sigrok.csv", sigrokCsvOfThree(true)), {"D5", "D0"}},
      {sessionOf("byte.sr", 1, {{1, "lin1"}, {3, "lin2"}, {8, "lin3"}}), {"lin3", "lin1", "2"}},
      {sessionOf("word.sr", 2, {{1, "a"}, {10, "b"}, {16, "c"}, {5, "d"}}), {"a", "b", "c", "d"}},
      {kFixtures + "/TLIN_IDLE.sr", {"D2"}},
  };
  for (const auto& c : cases) {
    for (unsigned threads : {1u, 3u})
      expectSameAsOneByOne(c.path, c.channels, threads);
  }
}

// A session's channels read each on a thread of its own: the lanes share
// the chunks, and the one read ahead waits for the others.
TEST(ChannelStreams, SessionChannelsReadApartAreWhatTheirOwnStreamsGive) {
  // In odd.sr, probe 24 is bit 23, the last one of a three-byte sample, a width that no integer
  // type matches.
  const struct {
    std::string path;
    std::vector<std::string> channels;
  } cases[] = {
      {sessionOf("byte.sr", 1, {{1, "lin1"}, {3, "lin2"}, {8, "lin3"}}), {"lin3", "lin1", "2"}},
      {sessionOf("word.sr", 2, {{1, "a"}, {10, "b"}, {16, "c"}, {5, "d"}}), {"a", "b", "c", "d"}},
      {sessionOf("odd.sr", 3, {{1, "a"}, {24, "b"}}), {"b", "a"}},
  };
  for (const auto& c : cases) {
    for (unsigned threads : {1u, 3u})
      expectSameAsOneByOne(c.path, c.channels, threads, readLanesApart);
  }
}

// A damaged chunk after the first ends every lane with the one-channel
// stream's message; a lane that leaves holds the others back no more.
TEST(ChannelStreams, SessionLanesReadApartEndOnAFaultOrGoOnWhenOneLeaves) {
  // Probe b is the second bit: low for samples 0 to 9, high for 10 to 19, and so on. That gives
  // hundreds of edges per chunk, far more than one block of two.
  std::string chunk;  // samples of two bytes, both probes changing now and then
  for (int i = 0; i < 4000; ++i)
    chunk += {static_cast<char>((i / 5) % 4 | (i % 7 == 0 ? 1 : 0)), '\0'};
  const std::string metadata = test::metadata("1 MHz", 2, {{1, "a"}, {2, "b"}});
  const std::string whole = test::tempPath("whole.sr");
  // The middle chunk is empty, and the read has to go on past it to the third.
  ASSERT_TRUE(test::writeZip(whole, {{"version", "2"},
                                     {"metadata", metadata},
                                     {"logic-1-1", chunk},
                                     {"logic-1-2", ""},
                                     {"logic-1-3", chunk}}));
  const std::string damaged = test::tempPath("damaged.sr");
  // The extra byte makes the second chunk 8001 bytes long, which is no whole number of two-byte
  // samples.
  ASSERT_TRUE(test::writeZip(damaged, {{"version", "2"},
                                       {"metadata", metadata},
                                       {"logic-1-1", chunk},
                                       {"logic-1-2", chunk + "x"},
                                       {"logic-1-3", chunk}}));
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    ReadOptions options;
    options.threads = threads;
    options.blockTransitions = 2;
    options.channel = "b";
    Capture one;
    std::string error;
    // This read fails on purpose, to get the message that the lanes must repeat.
    ASSERT_FALSE(readCapture(damaged, options, &one, &error));
    const Read all = readLanesApart(damaged, options, {"a", "b"});
    EXPECT_EQ(all.error, error);

    // This overwrites one with the intact capture, which the comparison at the end of the loop
    // needs.
    ASSERT_TRUE(readCapture(whole, options, &one, &error)) << error;
    // Lane a leaves at once; lane b reads the whole capture, far past the
    // chunks that would otherwise make it wait for a.
    auto stream = openCaptureChannels(whole, options, {"a", "b"}, &error);
    ASSERT_TRUE(stream) << error;
    // Lane 0 is a, the first name asked for. No other thread reads it, so without this call the
    // loop below could wait for it forever.
    stream->leaveLane(0);
    std::vector<host::Transition> line, block;
    while (stream->nextLane(1, &block)) {
      line.insert(line.end(), block.begin(), block.end());
      block.clear();
    }
    EXPECT_EQ(stream->error(), "");
    EXPECT_EQ(edges(line), edges(one.transitions));
    expectSameFacts(stream->infos()[1], one);
  }
}

// Raw sample streams name their channels by bit.
TEST(ChannelStreams, RawStreamBitsAreWhatTheirOwnStreamsGive) {
  Noise noise;
  std::string words;
  uint16_t word = 0;
  for (int i = 0; i < 5000; ++i) {
    if (noise.next() % 6 == 0) word = static_cast<uint16_t>(word ^ noise.next());
    // The low byte goes first: the word 0x0203 is written as 03 02. Bits 8 to 15 are therefore
    // found in the second byte.
    words += static_cast<char>(word & 0xff);
    words += static_cast<char>(word >> 8);
  }
  const std::string path = test::writeTemp("words.bin", words);
  const RawStreamLayout layout{1000000, 2};
  // Bits 7 and 8 lie on either side of the byte border, and 0 and 15 are the outermost ones.
  const std::vector<std::string> bits = {"15", "0", "7", "8"};
  for (size_t block : {1, 5, 100000}) {
    ReadOptions options;
    options.blockTransitions = block;
    std::string error;
    std::unique_ptr<MultiTransitionStream> stream =
        openRawSampleFileChannels(path, layout, options, bits, &error);
    ASSERT_TRUE(stream) << error;
    std::vector<std::vector<host::Transition>> blocks, lines(bits.size());
    while (stream->next(&blocks)) {
      for (size_t k = 0; k < bits.size(); ++k) {
        lines[k].insert(lines[k].end(), blocks[k].begin(), blocks[k].end());
        blocks[k].clear();
      }
    }
    ASSERT_EQ(stream->error(), "");
    for (size_t k = 0; k < bits.size(); ++k) {
      options.channel = bits[k];
      Capture one;
      ASSERT_TRUE(readRawSampleFile(path, layout, options, &one, &error)) << error;
      EXPECT_EQ(edges(lines[k]), edges(one.transitions)) << "bit " << bits[k];
      expectSameFacts(stream->infos()[k], one);
    }
  }
  std::string error;
  // Two-byte samples have bits 0 to 15, so 16 is the first number refused.
  EXPECT_EQ(openRawSampleFileChannels(path, layout, {}, {"3", "16"}, &error), nullptr);
  EXPECT_NE(error.find("channels 0 to 15"), std::string::npos) << error;
  // Both spellings mean bit 3, so a repeat is found by the bit and not by the text.
  EXPECT_EQ(openRawSampleFileChannels(path, layout, {}, {"3", "03"}, &error), nullptr);
  EXPECT_NE(error.find("'3' asked twice"), std::string::npos) << error;
}

TEST(ChannelStreams, UnknownOrRepeatedChannelsAreNamedWithTheCapturesChannels) {
  const std::string csv = test::writeTemp("three.csv", csvOfThree());
  const std::string sr = sessionOf("byte.sr", 1, {{1, "lin1"}, {3, "lin2"}});
  // A repeat can hide behind two spellings: 'b' and '1' are the same column. The list in the
  // message gives the numbers that can be asked for, so probe 3 appears as 2.
  const struct {
    std::string path;
    std::vector<std::string> channels;
    std::vector<std::string> said;
  } cases[] = {
      {csv, {"a", "nope"}, {"'nope'", "0 'a', 1 'b', 2 'c'"}},
      {csv, {"b", "1"}, {"'b' asked twice", "'b' and '1'", "0 'a', 1 'b', 2 'c'"}},
      {sr, {"lin2", "2"}, {"'lin2' asked twice", "0 'lin1', 2 'lin2'"}},
      {sr, {"lin9"}, {"'lin9'", "0 'lin1', 2 'lin2'"}},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(openCaptureChannels(c.path, {}, c.channels, &error), nullptr);
    for (const std::string& part : c.said)
      EXPECT_NE(error.find(part), std::string::npos) << error << " lacks " << part;
  }
}

// A fault of one channel, or of a row past the first blocks, ends the read
// with the message the one-channel stream gives.
TEST(ChannelStreams, AFaultEndsTheReadWithTheOneChannelMessage) {
  std::string lateCsv = "time_ns,a,b\n";
  for (int i = 0; i < 500; ++i)
    lateCsv += std::to_string(i * 10) + "," + std::to_string(i % 2) + ",0\n";
  // The level 2 is in column b, yet reading a alone has to fail as well, so a row is checked
  // beyond the column asked for. The 500 rows before it make many blocks of four, so the fault
  // comes late in the read.
  lateCsv += "6000,1,2\n";
  // tx is declared but never given a value. rx is sound, yet the joint read must end with the
  // error of tx.
  const std::string silentVcd =
      "$var wire 1 ! rx $end\n$var wire 1 \" tx $end\n$enddefinitions $end\n#0 1!\n#5 0!\n#9\n";
  const struct {
    std::string path;
    std::string failing;  // the channel whose own read fails the same way
    std::vector<std::string> channels;
  } cases[] = {
      {test::writeTemp("late.csv", lateCsv), "a", {"a", "b"}},
      {test::writeTemp("silent.vcd", silentVcd), "tx", {"rx", "tx"}},
  };
  for (const auto& c : cases) {
    ReadOptions options;
    options.blockTransitions = 4;
    const Read all = readChannels(c.path, options, c.channels);
    // The channel is set only after the joint read, for the single read that supplies the expected
    // message.
    options.channel = c.failing;
    Capture one;
    std::string error;
    ASSERT_FALSE(readCapture(c.path, options, &one, &error));
    EXPECT_EQ(all.error, error);
  }
}

TEST(ChannelStreams, ActivitySaysWhichChannelsChangeLevel) {
  // Results come in the capture's order with numbers from 0, so probe 4 is number 3. A line that
  // gets one value, like en, or none, like tx, counts as unchanging; for tx this is no error here,
  // although reading it is.
  const struct {
    std::string path;
    std::vector<ChannelActivity> expected;
  } cases[] = {
      {test::writeTemp("three.csv", csvOfThree()),
       {{"a", 0, true}, {"b", 1, true}, {"c", 2, false}}},
      {sessionOf("byte.sr", 1, {{1, "lin1"}, {4, "lin2"}}), {{"lin1", 0, true}, {"lin2", 3, true}}},
      {test::writeTemp("silent.vcd",
                       "$var wire 1 ! rx $end\n$var wire 1 \" tx $end\n"
                       "$var wire 1 # en $end\n$enddefinitions $end\n"
                       "#0 1! 1#\n#5 0!\n#9\n"),
       {{"rx", 0, true}, {"tx", 1, false}, {"en", 2, false}}},
      {kFixtures + "/burst.export_spaced.csv",
       {{"Channel 0", 0, true},
        {"Channel 1", 1, false},
        {"Channel 2", 2, false},
        {"Channel 3", 3, false}}},
  };
  for (const auto& c : cases) {
    std::vector<ChannelActivity> activity;
    std::string error;
    ASSERT_TRUE(channelActivity(c.path, {}, &activity, &error)) << error;
    // The sizes are compared first because the loop indexes both lists.
    ASSERT_EQ(activity.size(), c.expected.size()) << c.path;
    for (size_t k = 0; k < activity.size(); ++k) {
      EXPECT_EQ(activity[k].name, c.expected[k].name);
      EXPECT_EQ(activity[k].number, c.expected[k].number);
      EXPECT_EQ(activity[k].changes, c.expected[k].changes) << activity[k].name;
    }
  }
}

}  // namespace
}  // namespace lindec::capture
