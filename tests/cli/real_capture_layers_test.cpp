// The real sessions decoded at every layer through the loaded plug-in, each
// with an LDF that fits its bus, and compared frame by frame with the
// independent decoder's listing: every listed header is one layer-2 record
// at the same place with the same identifier, every listed response the
// same bytes with a good checksum, every header the listing leaves
// unanswered incomplete; and every good frame is one layer-3 item whose
// signal values are the listed bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "lindec/records.h"
#include "tests/cli/capture_listing.h"
#include "tests/cli/loaded_decoder.h"
#include "tests/helpers/ldf_text.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

const fs::path kCaptures = LINDEC_SOURCE_DIR "/tests/fixtures/sessions";

std::string byteSignal(int id, size_t index) {
  char name[48];
  std::snprintf(name, sizeof name, "F%02X_B%zu", id, index);
  return name;
}

// No LDF describes the generated sessions' bus: this one is written from
// the listing, one frame per identifier answered there with as many bytes
// as were listed, one byte-wide signal per byte shown as its plain value.
std::string ldfFromListing(const std::vector<ListedFrame>& frames) {
  std::map<int, size_t> lengths;
  for (const ListedFrame& frame : frames)
    if (frame.id >= 0 && frame.checksum >= 0) lengths[frame.id] = frame.data.size();
  std::string signals, layout, representation;
  for (const auto& [id, length] : lengths) {
    char head[64];
    std::snprintf(head, sizeof head, "  Frame%02X: 0x%02X, Slave, %zu {", id, id, length);
    layout += head;
    for (size_t i = 0; i < length; ++i) {
      signals += "  " + byteSignal(id, i) + ": 8, 0, Slave, Master;\n";
      layout += " " + byteSignal(id, i) + ", " + std::to_string(8 * i) + ";";
      representation += (representation.empty() ? "" : ", ") + byteSignal(id, i);
    }
    layout += " }\n";
  }
  return test_helpers::ldfWithPreamble(
             "Nodes { Master: Master, 5 ms, 0.1 ms; Slaves: Slave; }\n"
             "Signals {\n") +
         signals + "}\nFrames {\n" + layout +
         "}\n"
         "Node_attributes { Slave { LIN_protocol = \"2.1\"; configured_NAD = 0x01; } }\n"
         "Signal_encoding_types { Plain { physical_value, 0, 255, 1, 0, \"raw\"; } }\n"
         "Signal_representation { Plain: " +
         representation + "; }\n";
}

struct Session {
  const char* name;
  const char* ldf;  // a fixture; null: written from the listing
};

class RealCaptureLayers : public testing::TestWithParam<Session> {};

TEST_P(RealCaptureLayers, DecodesAsTheListingAtEveryLayer) {
  const fs::path session = kCaptures / (std::string(GetParam().name) + ".sr");
  const fs::path listing = listingOf(session);
  ASSERT_TRUE(fs::exists(session) && !listing.empty()) << "missing fixture " << session;
  std::string error;
  capture::Capture capture;
  ASSERT_TRUE(capture::readCapture(session.string(), {}, &capture, &error)) << error;
  const std::vector<ListedFrame> listed = listedFrames(readListing(listing, capture.samplerateHz));
  ASSERT_FALSE(listed.empty());

  std::string ldf;
  const test_helpers::ScratchDir dir;
  if (GetParam().ldf != nullptr) {
    ldf = std::string(LINDEC_SOURCE_DIR "/tests/fixtures/ldf/") + GetParam().ldf;
  } else {
    ldf = dir.write(std::string(GetParam().name) + ".ldf", ldfFromListing(listed));
  }
  LoadedDecoder decoder;
  decoder.host.options().set("<ldf>", ldf);
  decoder.decode(capture);
  if (HasFatalFailure()) return;
  for (const std::string& line : decoder.host.log())
    EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
  ASSERT_EQ(decoder.results.size(), 3u);

  std::vector<const Layer2Record*> headers;
  const host::LayerResult& layer2 = decoder.results[1];
  for (int32_t i = 0; i < layer2.count(); ++i) {
    const auto* record = static_cast<const Layer2Record*>(layer2.record(i));
    EXPECT_EQ(record->flags & Headerless, 0) << "bytes without a header at " << record->startTime;
    headers.push_back(record);
  }
  // A break and sync field with no identifier after them begin no record.
  std::vector<ListedFrame> withId;
  for (const ListedFrame& frame : listed)
    if (frame.id >= 0) withId.push_back(frame);
  ASSERT_EQ(headers.size(), withId.size());

  std::map<const Layer2Record*, const Layer3Record*> items;
  const host::LayerResult& layer3 = decoder.results[2];
  for (int32_t i = 0; i < layer3.count(); ++i) {
    const auto* item = static_cast<const Layer3Record*>(layer3.record(i));
    if (item->recordCount > 0) items[item->records] = item;
  }

  for (size_t i = 0; i < withId.size(); ++i) {
    const ListedFrame& frame = withId[i];
    const Layer2Record& record = *headers[i];
    SCOPED_TRACE("header at " + std::to_string(frame.breakNs) + " ns");
    EXPECT_LE(std::abs(record.startTime - frame.breakNs), kListingLagNs);
    ASSERT_EQ(record.flags & PidError, 0);
    EXPECT_EQ(record.id, frame.id);
    if (frame.checksum < 0) {
      // Unanswered; a break the capture cuts off is read as a 0x00 byte
      // whose stop bit is dominant.
      std::vector<uint8_t> bytes = frame.data;
      if (frame.cutOffBreakFollows) bytes.push_back(0x00);
      EXPECT_EQ(record.flags,
                frame.cutOffBreakFollows ? Incomplete | PhysicalBitError : Incomplete);
      EXPECT_EQ(std::vector<uint8_t>(frameData(record), frameData(record) + record.dataCount),
                bytes);
      continue;
    }
    EXPECT_EQ(record.flags, 0);
    ASSERT_EQ(record.dataCount, frame.data.size());
    EXPECT_EQ(std::vector<uint8_t>(frameData(record), frameData(record) + record.dataCount),
              frame.data);
    EXPECT_EQ(record.checksum, frame.checksum);

    ASSERT_EQ(items.count(&record), 1u) << "no item for the frame";
    const Layer3Record& item = *items[&record];
    EXPECT_EQ(item.flags & ItemError, 0);
    EXPECT_NE(item.frame, kNoFrame);
    std::string shown;
    for (const auto& span : decoder.host.display(3, &item))
      shown += span.text;
    if (GetParam().ldf != nullptr) continue;  // the fixture's signals are its own
    for (size_t b = 0; b < frame.data.size(); ++b) {
      const std::string value =
          byteSignal(frame.id, b) + ": " + std::to_string(frame.data[b]) + ".000000 raw";
      EXPECT_NE(shown.find(value), std::string::npos) << shown;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, RealCaptureLayers,
    testing::Values(Session{"TrailerController__TLIN_IDLE", "trailer.ldf"},
                    Session{"sigrok-dumps__lin_generated_single_frame", nullptr},
                    Session{"sigrok-dumps__lin_generated_burst", nullptr},
                    Session{"sigrok-dumps__lin_generated_stress", nullptr},
                    Session{"sigrok-dumps__lin_generated_malformed", nullptr},
                    Session{"sigrok-dumps__lin_generated_malformed2", nullptr}),
    [](const testing::TestParamInfo<Session>& info) {
      std::string name = info.param.name;
      return name.substr(name.rfind('_') + 1);
    });

}  // namespace
}  // namespace lindec::cli
