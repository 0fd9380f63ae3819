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
#include "tests/cli/capture_listing.h"
#include "tests/cli/loaded_decoder.h"

namespace lindec::cli {
namespace {

namespace fs = std::filesystem;

class RealCapture : public testing::TestWithParam<const char*> {};

TEST_P(RealCapture, FindsEveryListedHeaderAndByte) {
  const fs::path dir = LINDEC_SOURCE_DIR "/tests/fixtures/sessions";
  const fs::path session = dir / (std::string(GetParam()) + ".sr");
  const fs::path listing = listingOf(session);
  ASSERT_TRUE(fs::exists(session) && !listing.empty()) << "missing fixture " << session;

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
