// Random traffic from a fixed set of seeds, decoded through all three layers
// and compared with the script that made it. `make soak` runs the same
// check on new seeds for as long as it is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <variant>

#include "tests/helpers/scratch_dir.h"
#include "tests/property/random_traffic.h"
#include "tests/property/traffic_checker.h"

namespace lindec::property {
namespace {

constexpr uint64_t kFirstSeed = 1;
constexpr uint64_t kSeeds = 500;

std::string ldfPath() {
  static const test_helpers::ScratchDir dir;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return dir.file(std::string(test->name()) + ".ldf");
}

// What the diagnostic frame of `plan` adds to the transport traffic.
void transportOf(const TrafficCase& traffic, const ItemPlan& plan, const synth::FrameItem& frame,
                 std::set<std::string>* out) {
  const uint8_t nad = frame.data.empty() ? 0 : frame.data[0];
  bool known = false;
  for (const ClusterNode& node : traffic.nodes)
    known = known || node.nad == nad;
  if (!known && nad != 0) out->insert("unknown NAD");
  switch (plan.transport) {
    case Transport::Single:
      out->insert("single frame");
      break;
    case Transport::First:
      out->insert("segmented message");
      break;
    case Transport::Consecutive:
      if (frame.data.size() > 1 && (frame.data[1] & 0x0F) == 0) out->insert("sequence wrap");
      break;
    case Transport::Lone:
      out->insert("consecutive frame alone");
      break;
    case Transport::UnknownPci:
      out->insert(nad == 0 ? "sleep command" : "unknown PCI");
      break;
    case Transport::None:
      break;
  }
  switch (plan.messageFault) {
    case MessageFault::WrongSequence:
      out->insert("wrong sequence number");
      break;
    case MessageFault::Missing:
      out->insert("consecutive frame missing");
      break;
    case MessageFault::FrameBetween:
      out->insert("frame inside a message");
      break;
    case MessageFault::FaultBetween:
      out->insert("fault inside a message");
      break;
    case MessageFault::None:
      break;
  }
}

// The faults and variations a case holds, by name.
std::set<std::string> faultsOf(const TrafficCase& traffic) {
  std::set<std::string> out;
  for (size_t i = 0; i < traffic.script.items.size(); ++i) {
    const ItemPlan& plan = traffic.plans[i];
    const auto& what = traffic.script.items[i].what;
    if (plan.seen == Seen::Pulse) out.insert(plan.pulseFlags ? "long pulse" : "short pulse");
    if (!plan.flips.empty()) out.insert("bit flip");
    const synth::FrameFaults* faults = nullptr;
    if (const auto* bytes = std::get_if<synth::BytesItem>(&what)) {
      out.insert("bytes line");
      faults = &bytes->faults;
    } else if (const auto* frame = std::get_if<synth::FrameItem>(&what)) {
      faults = &frame->faults;
      const ClusterFrame* known = nullptr;
      for (const ClusterFrame& f : traffic.cluster) {
        if (f.id == frame->id) known = &f;
      }
      if (plan.seen == Seen::Bytes) out.insert(faults->sync ? "bad sync" : "short break");
      if (plan.seen == Seen::Header && known == nullptr) out.insert("undefined id");
      if (plan.transport != Transport::None) transportOf(traffic, plan, *frame, &out);
      if (plan.seen == Seen::Header && known != nullptr && !known->diagnostic) {
        out.insert(known->model == synth::ChecksumModel::Classic ? "classic" : "enhanced");
        if (frame->hasResponse && frame->data.size() != known->length) out.insert("length");
        if (frame->model != known->model) out.insert("checksum model");
      }
      if (!frame->hasResponse) out.insert("header only");
      if (faults->pidFlip != 0) out.insert("parity");
      if (faults->checksum) out.insert("checksum value");
      if (faults->noChecksum) out.insert("no checksum");
      if (faults->truncate) out.insert("truncate");
      if (faults->responseBaud) out.insert("response baud");
      if (faults->baud && plan.seen == Seen::Header) out.insert("frame baud");
      if (faults->breakBits > synth::kBreakBits) out.insert("long break");
    }
    if (faults == nullptr) continue;
    if (!faults->dominantStops.empty()) out.insert("dominant stop");
    if (faults->glitches.size() > plan.flips.size()) out.insert("spike");
  }
  return out;
}

// Each seed's problems come out as one failure naming the seed, which
// `lindec_soak --seed N` replays.
TEST(RandomTraffic, DecodesAsTheScriptSaysOnEverySeed) {
  const std::string ldf = ldfPath();
  for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeeds; ++seed) {
    const TrafficCase traffic = drawTrafficCase(seed);
    const CaseReport report = checkTrafficCase(traffic, ldf);
    if (report.problems.empty()) continue;
    std::string text = describeCase(traffic);
    for (const std::string& problem : report.problems)
      text += "\n  " + problem;
    ADD_FAILURE() << text;
  }
  std::filesystem::remove(ldf);
}

// The seeds above are worth running only while they hold every fault the
// generator knows, at coarse and fine sampling alike.
TEST(RandomTraffic, TheSeedsCoverEveryFault) {
  std::set<std::string> coarse;
  std::set<std::string> fine;
  for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeeds; ++seed) {
    const TrafficCase traffic = drawTrafficCase(seed);
    const std::set<std::string> faults = faultsOf(traffic);
    (traffic.samplesPerBit < 32 ? coarse : fine).insert(faults.begin(), faults.end());
  }
  std::set<std::string> everyFault = {
      "bad sync",      "bit flip",      "bytes line",  "checksum model", "checksum value",
      "classic",       "dominant stop", "enhanced",    "frame baud",     "header only",
      "length",        "long break",    "long pulse",  "no checksum",    "parity",
      "response baud", "short break",   "short pulse", "truncate",       "undefined id"};
  // And those of the diagnostic transport traffic.
  everyFault.insert({"consecutive frame alone", "consecutive frame missing",
                     "fault inside a message", "frame inside a message", "segmented message",
                     "sequence wrap", "single frame", "sleep command", "unknown NAD", "unknown PCI",
                     "wrong sequence number"});
  for (const std::string& fault : everyFault) {
    EXPECT_TRUE(coarse.count(fault)) << fault << " at coarse sampling";
    EXPECT_TRUE(fine.count(fault)) << fault << " at fine sampling";
  }
  // Spikes the filter drops need a sample period under 1/32 of a bit.
  EXPECT_TRUE(fine.count("spike"));
}

// A plan that disagrees with the line by one bit must be reported, at each
// layer that shows it: the check is not blind.
TEST(RandomTraffic, AMisplannedBitIsReported) {
  TrafficCase traffic = drawTrafficCase(kFirstSeed);
  size_t header = 0;
  while (traffic.plans[header].seen != Seen::Header)
    ++header;
  traffic.plans[header].flips.push_back({2, 0x01});  // the identifier's bit 0
  const CaseReport report = checkTrafficCase(traffic, ldfPath());
  std::filesystem::remove(ldfPath());
  ASSERT_FALSE(report.problems.empty());
  EXPECT_NE(report.problems[0].find("layer 1 record"), std::string::npos) << report.problems[0];
}

}  // namespace
}  // namespace lindec::property
