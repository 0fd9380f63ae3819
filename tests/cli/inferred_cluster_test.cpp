// The real sessions come without an LDF: with the cluster inferred from
// each, every frame the independent listing shows answered decodes with
// its identifier, data and checksum, and the inferred LDF, written out,
// loads cleanly and decodes the same.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "tests/cli/capture_listing.h"
#include "tests/cli/run_lindec.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

using nlohmann::json;

const fs::path kCaptures = LINDEC_SOURCE_DIR "/tests/fixtures/sessions";

// The record lines of a JSON Lines decode, by layer.
std::vector<std::vector<json>> recordsByLayer(const std::string& out) {
  // One slot for each layer number from 0 to 3, indexed by the record's own "layer" value. Within
  // a slot the records keep their output order, so layers[2][i] is the i-th layer-2 record, the
  // position that an item's "records" entries refer to.
  std::vector<std::vector<json>> layers(4);
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    json record = json::parse(line);
    // Lines of other types are dropped, so the comparison of the two decodes at the end of the
    // test covers records alone.
    if (record["type"] == "record") layers[record["layer"].get<int>()].push_back(record);
  }
  return layers;
}

// Two uppercase digits with a leading zero, as the inferred frame names have them: 5 gives "05",
// 42 gives "2A".
std::string hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// The parameter is a session's file name without its extension.
class InferredCluster : public testing::TestWithParam<const char*> {};

TEST_P(InferredCluster, DecodesEveryAnsweredFrameAsTheListingShowsIt) {
  const fs::path session = kCaptures / (std::string(GetParam()) + ".sr");
  const fs::path listing = listingOf(session);
  ASSERT_TRUE(fs::exists(session) && !listing.empty()) << "missing fixture " << session;
  capture::Capture capture;
  std::string error;
  // The capture is read here just for its samplerate, which readListing takes along with the
  // listing.
  ASSERT_TRUE(capture::readCapture(session.string(), {}, &capture, &error)) << error;
  std::vector<ListedFrame> listed;
  std::set<int> ids;
  for (const ListedFrame& frame : listedFrames(readListing(listing, capture.samplerateHz))) {
    // A negative id is left out of both the list and the set, so listed holds just the headers the
    // decode is expected to report, in the same order. Unanswered headers stay in.
    if (frame.id < 0) continue;
    listed.push_back(frame);
    ids.insert(frame.id);
  }

  // A temporary folder of its own shows that the in-memory LDF is removed.
  const test_helpers::ScratchDir scratch;
  const std::string tmp = scratch.file("tmp");
  fs::create_directories(tmp);
  // The variable must be set before the command runs and cleared straight after it, ahead of the
  // assertions: a failing ASSERT returns at once and would leave later tests pointing at a deleted
  // folder.
  setenv("TMPDIR", tmp.c_str(), 1);
  const CommandResult automatic =
      runLindec({"decode", session.string(), "--ldf", "auto", "--format", "jsonl"});
  unsetenv("TMPDIR");
  ASSERT_EQ(automatic.exitCode, 0) << automatic.err;
  EXPECT_TRUE(fs::is_empty(tmp));
  // The count is of distinct identifiers, including those seen only in unanswered headers, since
  // ids is filled before any look at the checksum.
  EXPECT_NE(automatic.err.find("inferred the cluster from the capture: " +
                               std::to_string(ids.size()) + " identifier(s)"),
            std::string::npos)
      << automatic.err;
  const auto layers = recordsByLayer(automatic.out);
  const std::vector<json>& frames = layers[2];
  // Fatal, because the loop below pairs listed[i] with frames[i] by index alone.
  ASSERT_EQ(frames.size(), listed.size());
  // The pointers go into layers[3], which is const and outlives the map. Items without a source
  // record have no key and are passed over.
  std::map<int, const json*> itemOf;  // by layer-2 index
  for (const json& item : layers[3]) {
    if (!item["records"].empty()) itemOf[item["records"][0].get<int>()] = &item;
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    const ListedFrame& frame = listed[i];
    const json& record = frames[i];
    SCOPED_TRACE("header at " + std::to_string(frame.breakNs) + " ns");
    EXPECT_LE(std::abs(record["start"].get<int64_t>() - frame.breakNs), kListingLagNs);
    EXPECT_EQ(record["id"], frame.id);
    // A negative checksum marks a response that did not complete. Such a frame is held to its
    // start, identifier and Incomplete flag; it has no full data to compare and need not have an
    // item.
    if (frame.checksum < 0) {
      EXPECT_NE(record["flags"].get<int>() & Incomplete, 0);
      continue;
    }
    EXPECT_EQ(record["flags"], 0);
    EXPECT_EQ(record["data"].get<std::vector<uint8_t>>(), frame.data);
    EXPECT_EQ(record["checksum"], frame.checksum);
    // This has to come before the lookup: operator[] on an absent key would insert a null pointer,
    // which the next line dereferences.
    ASSERT_EQ(itemOf.count(static_cast<int>(i)), 1u);
    const json& item = *itemOf[static_cast<int>(i)];
    EXPECT_EQ(item["flags"], 0);
    EXPECT_EQ(item["frame"], "Frame_0x" + hex2(frame.id));
    // One raw signal per byte.
    const std::string shown = item["display"];
    for (size_t b = 0; b < frame.data.size(); ++b) {
      // For identifier 0x2A with first byte 3 this builds "Frame_0x2A_b0: 3.000000". The display
      // carries six decimals even for whole raw values.
      const std::string value = "Frame_0x" + hex2(frame.id) + "_b" + std::to_string(b) + ": " +
                                std::to_string(frame.data[b]) + ".000000";
      EXPECT_NE(shown.find(value), std::string::npos) << shown;
    }
  }

  // Written out, the LDF loads without a complaint and decodes the same.
  const std::string ldf = scratch.file("inferred.ldf");
  const CommandResult written = runLindec({"ldf", "--infer", session.string(), "-o", ldf});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  const CommandResult checked = runLindec({"ldf", ldf, "--strict"});
  EXPECT_EQ(checked.exitCode, 0) << checked.out;
  // An exact match, so any further line on the error output fails the test too.
  EXPECT_EQ(checked.err, "0 errors, 0 warnings\n");
  const CommandResult fromFile =
      runLindec({"decode", session.string(), "--ldf", ldf, "--format", "jsonl"});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  // Compares every field of every record in all four layers, start times and flags included, not
  // only the frames checked above.
  EXPECT_EQ(recordsByLayer(fromFile.out), layers);
}

INSTANTIATE_TEST_SUITE_P(Sessions, InferredCluster,
                         testing::Values("TrailerController__TLIN_IDLE",
                                         "sigrok-dumps__lin_generated_single_frame",
                                         "sigrok-dumps__lin_generated_burst",
                                         "sigrok-dumps__lin_generated_stress",
                                         "sigrok-dumps__lin_generated_malformed",
                                         "sigrok-dumps__lin_generated_malformed2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // Keeps what follows the last underscore:
                           // "TrailerController__TLIN_IDLE" becomes "IDLE". GoogleTest rejects
                           // hyphens in these names and needs them unique, so a new session must
                           // not end in a word already used here.
                           return name.substr(name.rfind('_') + 1);
                         });

}  // namespace
}  // namespace lindec::cli
