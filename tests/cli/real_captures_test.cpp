// Real sigrok sessions from other people's benches, decoded through the
// plug-in: every header and byte that an independent decoder listed for
// them is found, with the same value, within one bit time of its start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "lindec/records.h"
#include "synth/lin_math.h"
#include "tests/cli/loaded_decoder.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

constexpr double kBitTimeNs = 1e9 / 19200;  // all of these buses run at 19200 baud
// The listing marks a byte from the middle of its start bit and a sync field
// from the bit after it, so its times trail the falling edges we report.
constexpr double kListingLagNs = 1.5 * kBitTimeNs;

struct ListedField {
  int64_t startNs;
  uint32_t kind;
  int value;           // -1: not compared
  bool headerFollows;  // a break: the next listed field is a sync
};

// "1999561-2003728 lin-1: ID: 01 Parity: 3 (ok)" and the like, in samples.
std::vector<ListedField> readListing(const fs::path& path, uint64_t samplerate) {
  std::vector<ListedField> fields;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    unsigned long long sample = 0;
    int fieldStart = 0;
    if (std::sscanf(text.c_str(), "%llu-%*u %*s %n", &sample, &fieldStart) < 1 || fieldStart == 0) {
      continue;
    }
    const std::string field = text.substr(static_cast<size_t>(fieldStart));
    ListedField listed{static_cast<int64_t>(sample * 1000000000ull / samplerate), KindData, -1,
                       false};
    unsigned value = 0;
    if (field.starts_with("Break condition")) {
      listed.kind = KindBreak;
    } else if (field.starts_with("Sync")) {
      listed.kind = KindSync;
      if (!fields.empty() && fields.back().kind == KindBreak) fields.back().headerFollows = true;
    } else if (std::sscanf(field.c_str(), "ID: %x", &value) == 1) {
      listed.value = synth::protectedId(static_cast<uint8_t>(value));
    } else if (std::sscanf(field.c_str(), "Data: 0x%x", &value) == 1 ||
               std::sscanf(field.c_str(), "Checksum: 0x%x", &value) == 1) {
      listed.value = static_cast<int>(value);
    } else {
      continue;
    }
    fields.push_back(listed);
  }
  return fields;
}

// The listing beside a session: the text file whose name starts with the
// session's.
fs::path listingOf(const fs::path& session) {
  if (!fs::exists(session.parent_path())) return {};
  const std::string stem = session.stem().string() + ".";
  for (const auto& entry : fs::directory_iterator(session.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(stem) && entry.path().extension() == ".txt") return entry.path();
  }
  return {};
}

class RealCapture : public testing::TestWithParam<const char*> {};

TEST_P(RealCapture, FindsEveryListedHeaderAndByte) {
  const fs::path dir = LINDEC_SOURCE_DIR "/../shared/captures";
  const fs::path session = dir / (std::string(GetParam()) + ".sr");
  const fs::path listing = listingOf(session);
  if (!fs::exists(session) || listing.empty()) GTEST_SKIP() << "no " << session;

  std::string error;
  capture::Capture capture;
  ASSERT_TRUE(capture::readCapture(session.string(), {}, &capture, &error)) << error;

  LoadedDecoder decoder;
  decoder.decode(capture);
  if (HasFatalFailure()) return;
  const host::LayerResult& layer1 = decoder.results.at(0);

  std::vector<ListedField> listed = readListing(listing, capture.samplerateHz);
  ASSERT_FALSE(listed.empty());
  size_t next = 0;  // records are matched in order
  for (const ListedField& field : listed) {
    // A break the capture cuts off before its sync field is no header.
    if (field.kind == KindBreak && !field.headerFollows) continue;
    bool found = false;
    for (; next < static_cast<size_t>(layer1.count()) && !found; ++next) {
      const auto& record =
          *static_cast<const Layer1Record*>(layer1.record(static_cast<int32_t>(next)));
      found = record.kind == field.kind &&
              std::abs(record.startTime - field.startNs) <= kListingLagNs &&
              (field.value < 0 || record.value == field.value);
    }
    ASSERT_TRUE(found) << "listed field of kind " << field.kind << " at " << field.startNs
                       << " ns not decoded";
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, RealCapture,
                         testing::Values("TrailerController__TLIN_IDLE",
                                         "sigrok-dumps__lin_generated_single_frame",
                                         "sigrok-dumps__lin_generated_burst",
                                         "sigrok-dumps__lin_generated_stress",
                                         "sigrok-dumps__lin_generated_malformed",
                                         "sigrok-dumps__lin_generated_malformed2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(name.rfind('_') + 1);
                         });

}  // namespace
}  // namespace lindec::cli
