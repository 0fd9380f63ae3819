// pcapng files read back by their consumer, tshark: every packet's
// identifier, protected identifier, checksum, checksum type, error bits and
// data equal our layer-2 record, on the bundled example and the real
// sessions; go-to-sleep commands come with their event message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lindec/records.h"
#include "tests/cli/run_shell.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSource = LINDEC_SOURCE_DIR;

bool haveTshark() {
  return runShell("command -v tshark").exitCode == 0;
}

std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator))
    parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string hex2(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", v & 0xFF);
  return text;
}

// The error bits of the LIN message format for a record's flags.
int expectedErrorBits(const json& r) {
  const int flags = r["flags"];
  const int count = r["dataCount"];
  int bits = 0;
  if (flags & Incomplete) bits |= count == 0 ? 0x01 : 0x02;
  if ((flags & PhysicalBitError) || count > 8) bits |= 0x02;
  if (flags & PidError) bits |= 0x04;
  if (flags & ChecksumError) bits |= 0x08;
  if (flags & IdUndefined) bits |= 0x10;
  return bits;
}

struct Decoded {
  std::vector<json> frames;          // layer-2 records with a header
  std::vector<std::string> packets;  // tshark's field lines, LIN frames only
  std::string events;                // tshark's lines of event messages
};

// Decodes `capture` (shell words) to JSON Lines and to pcapng, and reads the
// pcapng back with tshark.
Decoded decodeBoth(const std::string& capture, const std::string& ldf) {
  Decoded d;
  const std::string decode = "$LINDEC decode " + capture + " --ldf " + shellQuoted(ldf);
  const CommandResult records = runShell(decode + " --layers 2 --format jsonl");
  EXPECT_EQ(records.exitCode, 0) << records.err;
  for (const std::string& line : splitOn(records.out, '\n')) {
    if (line.empty()) continue;
    json r = json::parse(line);
    if (r["type"] == "record" && !(r["flags"].get<int>() & Headerless)) d.frames.push_back(r);
  }
  const CommandResult tshark =
      runShell(decode +
               " --format pcapng -o \"$TMP/c.pcapng\" 2>/dev/null && "
               "tshark -r \"$TMP/c.pcapng\" --disable-protocol iso15765 -T fields -E separator=';' "
               "-e frame.time_epoch -e frame.interface_name -e lin.message_type -e lin.frame_id "
               "-e lin.protected_id -e lin.checksum -e lin.checksum_type -e lin.errors "
               "-e data.data -e lin.event_id");
  EXPECT_EQ(tshark.exitCode, 0) << tshark.err;
  for (const std::string& line : splitOn(tshark.out, '\n')) {
    if (line.empty()) continue;
    const std::vector<std::string> f = splitOn(line, ';');
    if (f.size() > 2 && f[2] == "3") {
      d.events += line + "\n";
    } else {
      d.packets.push_back(line);
    }
  }
  return d;
}

void expectPacketsMatchRecords(const Decoded& d, const std::string& channel) {
  ASSERT_EQ(d.packets.size(), d.frames.size());
  for (size_t i = 0; i < d.frames.size(); ++i) {
    const json& r = d.frames[i];
    const std::vector<std::string> f = splitOn(d.packets[i], ';');
    ASSERT_EQ(f.size(), 10u) << d.packets[i];
    const int64_t start = r["start"];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%lld.%09lld",
                  static_cast<long long>(start / 1000000000),
                  static_cast<long long>(start % 1000000000));
    const int flags = r["flags"];
    const int pid = flags & PidError ? r["id"].get<int>() : -1;
    std::string data;
    for (size_t k = 0; k < r["data"].size() && k < 8; ++k) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02x", r["data"][k].get<int>());
      data += byte;
    }
    SCOPED_TRACE("record " + r.dump());
    EXPECT_EQ(f[0], seconds);
    EXPECT_EQ(f[1], channel);
    EXPECT_EQ(f[2], "0");
    EXPECT_EQ(f[3], hex2(pid >= 0 ? (pid & 0x3F) : r["id"].get<int>()));
    if (pid >= 0) {
      EXPECT_EQ(f[4], hex2(pid));
    } else {
      EXPECT_EQ(f[4].substr(0, 2), "0x");
      EXPECT_EQ(std::stoi(f[4], nullptr, 16) & 0x3F, r["id"].get<int>());
    }
    EXPECT_EQ(f[5], hex2(r["checksum"]));
    // The model is the LDF's, a wrong or missing checksum or not: diagnostic
    // frames always sum classically, and the LDFs here are LIN 2.x. Only a
    // frame with no data or a header with a parity error has none.
    const int id = r["id"];
    const bool noModel = (flags & PidError) || r["data"].empty();
    const std::string model = noModel ? "0" : (id == 0x3C || id == 0x3D) ? "1" : "2";
    // Layer 2 checks no checksum of an identifier the LDF does not define,
    // so the model of such a frame is only what its bytes happen to satisfy.
    if (!(flags & IdUndefined)) {
      EXPECT_EQ(f[6], model);
    }
    EXPECT_EQ(f[7], hex2(expectedErrorBits(r)));
    EXPECT_EQ(f[8], data);
  }
}

TEST(PcapngForTshark, BundledExampleFrameByFrame) {
  if (!haveTshark()) GTEST_SKIP() << "tshark is not installed (make test installs it)";
  const Decoded d = decodeBoth(shellQuoted(kSource + "/examples/body_cluster.vcd"),
                               kSource + "/examples/body_cluster.ldf");
  EXPECT_GT(d.frames.size(), 20u);
  expectPacketsMatchRecords(d, "top.lin");  // the VCD wire
  // The example's wrong checksum byte still shows the model that was due.
  size_t wrongChecksums = 0;
  for (size_t i = 0; i < d.frames.size(); ++i) {
    if (!(d.frames[i]["flags"].get<int>() & ChecksumError)) continue;
    ++wrongChecksums;
    EXPECT_EQ(splitOn(d.packets[i], ';')[6], "2") << d.packets[i];
  }
  EXPECT_GT(wrongChecksums, 0u);
  // The example's go-to-sleep command is followed by its event, at the
  // command's end.
  std::string sleeps;
  for (const json& r : d.frames) {
    if (r["id"] == 0x3C && !r["data"].empty() && r["data"][0] == 0) {
      const int64_t end = r["end"];
      char line[96];
      std::snprintf(line, sizeof line, "%lld.%09lld;top.lin;3;;;;;0x00;;0xb0b0b0b0\n",
                    static_cast<long long>(end / 1000000000),
                    static_cast<long long>(end % 1000000000));
      sleeps += line;
    }
  }
  EXPECT_FALSE(sleeps.empty());
  EXPECT_EQ(d.events, sleeps);
}

TEST(PcapngForTshark, RealSessionsFrameByFrame) {
  if (!haveTshark()) GTEST_SKIP() << "tshark is not installed (make test installs it)";
  const std::string trailerLdf = kSource + "/tests/fixtures/ldf/trailer.ldf";
  struct Session {
    std::string path;
    std::string channel;
  };
  std::vector<Session> sessions = {{kSource + "/tests/fixtures/captures/TLIN_IDLE.sr", "D2"},
                                   {kSource + "/tests/fixtures/captures/burst.sr", "LIN-Bus"}};
  // The other real sessions: the trailer LDF leaves their identifiers
  // undefined, which the error bits must say.
  const fs::path real = kSource + "/tests/fixtures/sessions";
  for (const char* name : {"single_frame", "stress", "malformed", "malformed2"}) {
    sessions.push_back(
        {(real / ("sigrok-dumps__lin_generated_" + std::string(name) + ".sr")).string(),
         "LIN-Bus"});
  }
  for (const Session& s : sessions) {
    SCOPED_TRACE(s.path);
    const Decoded d = decodeBoth(shellQuoted(s.path), trailerLdf);
    EXPECT_FALSE(d.frames.empty());
    expectPacketsMatchRecords(d, s.channel);
  }
}

TEST(PcapngForTshark, GoToSleepCommandIsAlsoAnEvent) {
  if (!haveTshark()) GTEST_SKIP() << "tshark is not installed (make test installs it)";
  const CommandResult r = runShell(
      "printf 'baud 19200\\ngap 30\\nframe 0x10 05 50 C8 00\\n"
      "frame 0x3C 00 FF FF FF FF FF FF FF\\n' > \"$TMP/s.lin\" && "
      "$LINDEC synth \"$TMP/s.lin\" -o \"$TMP/s.vcd\" >/dev/null && "
      "$LINDEC decode \"$TMP/s.vcd\" --ldf " +
      shellQuoted(kSource + "/examples/body_cluster.ldf") +
      " --format pcapng 2>/dev/null > \"$TMP/s.pcapng\" && "
      "tshark -r \"$TMP/s.pcapng\" --disable-protocol iso15765 -T fields -E separator=';' -e "
      "lin.message_type "
      "-e lin.frame_id -e data.data -e lin.event_id");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = splitOn(r.out, '\n');
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "0;0x10;0550c800;");
  EXPECT_EQ(lines[1], "0;0x3c;00ffffffffffffff;");
  EXPECT_EQ(lines[2], "3;;;0xb0b0b0b0");
}

}  // namespace
}  // namespace lindec::cli
