// The LDF written for an inferred cluster loads without a complaint and
// gives back every frame's length and checksum model, the diagnostic
// frames and the speed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli/ldf_frames.h"
#include "decoder_access/ldf_database.h"
#include "decoder_access/ldf_load.h"
#include "infer/ldf_writer.h"
#include "tests/helpers/scratch_dir.h"

namespace lindec::cli {
namespace {

using access::LdfLoad;
using access::LdfLoadResult;
using access::loadLdfFile;
using synth::ChecksumModel;

// Builds a frame seen in three headers. With answered false, the responses and length votes are 0
// and the model counts as unknown, yet length and model are still filled in, as the defaults the
// writer has to put down.
infer::InferredFrame frame(uint8_t id, uint8_t length, ChecksumModel model, bool answered = true) {
  infer::InferredFrame f;
  f.id = id;
  f.headers = 3;
  f.responses = answered ? 3 : 0;
  f.length = length;
  f.lengthVotes = f.responses;
  f.model = model;
  f.answered = answered;
  f.modelKnown = answered;
  return f;
}

// The host is declared first, so the load made through it is destroyed before it.
struct Loaded {
  host::Host host;
  LdfLoad load;
};

// Returns through a pointer because GoogleTest's ASSERT macros need a void function. A failed
// ASSERT leaves only this helper, so a caller that goes on to use the database must check
// HasFatalFailure first.
void loadWritten(const infer::InferredCluster& cluster, Loaded* loaded) {
  const test_helpers::ScratchDir scratch;
  const std::string path = scratch.write("inferred.ldf", infer::writeLdf(cluster, "capture.sr"));
  loaded->load = loadLdfFile(loaded->host, path, "");
  ASSERT_EQ(loaded->load.result, LdfLoadResult::Loaded);
  // A load can succeed and still log complaints, so the result alone does not show that the file
  // is clean.
  for (const std::string& line : loaded->host.log()) {
    EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
  }
}

TEST(InferredLdf, LoadsCleanlyWithEveryFrameAsInferred) {
  infer::InferredCluster cluster;
  // The mix covers a frame nobody answered (0x05), one frame of each checksum model, the two
  // diagnostic frames and 0x3E, which lies above them.
  cluster.frames = {
      frame(0x05, 2, ChecksumModel::Enhanced, false), frame(0x10, 2, ChecksumModel::Enhanced),
      frame(0x21, 4, ChecksumModel::Classic),         frame(0x3C, 8, ChecksumModel::Classic),
      frame(0x3D, 8, ChecksumModel::Classic),         frame(0x3E, 2, ChecksumModel::Enhanced)};
  cluster.bitsPerSecond = 10380;
  cluster.measuredSyncFields = 7;
  Loaded loaded;
  loadWritten(cluster, &loaded);
  if (HasFatalFailure()) return;
  const LdfDatabase& database = *loaded.load.database();
  const std::vector<synth::RandomFrameShape> shapes = ldfRandomFrameShapes(database);
  // Six frames go in and three come back: 0x3C, 0x3D and 0x3E are not among the shapes. The check
  // is fatal because lengths has just three entries for the loop to index.
  ASSERT_EQ(shapes.size(), 3u);
  const std::pair<uint8_t, size_t> lengths[] = {{0x05, 2}, {0x10, 2}, {0x21, 4}};
  for (size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(shapes[i].id, lengths[i].first);
    // One byte-wide signal per byte covers every bit.
    EXPECT_EQ(shapes[i].signalBits, std::vector<uint8_t>(lengths[i].second, 0xFF));
  }
  EXPECT_EQ(shapes[0].model, ChecksumModel::Enhanced);
  EXPECT_EQ(shapes[1].model, ChecksumModel::Enhanced);
  EXPECT_EQ(shapes[2].model, ChecksumModel::Classic);
  // The diagnostic frames are looked up by identifier, since the shapes above do not include them.
  EXPECT_EQ(ldfChecksumModel(database, 0x3C), ChecksumModel::Classic);
  EXPECT_EQ(ldfChecksumModel(database, 0x3D), ChecksumModel::Classic);
  // 10380 bit/s is 37 below 10417, about 0.4 %, so the written speed is the usual rate and not the
  // measured one.
  EXPECT_DOUBLE_EQ(database.speedKbps, 10.417);  // the usual rate within 2 %
}

TEST(InferredLdf, SaysWhichValuesAreDefaults) {
  infer::InferredCluster cluster;
  infer::InferredFrame unfitting = frame(0x11, 3, ChecksumModel::Enhanced);
  // Overrides what frame() set: this one was answered, so its length is known, but its checksums
  // fitted neither model. The cluster's speed and sync field count are left untouched, which leads
  // to the default speed expected below.
  unfitting.modelKnown = false;
  cluster.frames = {frame(0x05, 2, ChecksumModel::Enhanced, false), unfitting};
  const std::string ldf = infer::writeLdf(cluster, "capture.sr");
  // The 3 and 0 are the counts frame() gives an unanswered identifier.
  EXPECT_NE(ldf.find("0x05: 3 header(s), 0 answered; never answered, so length and checksum "
                     "model are unknown:\n     2 bytes (as the identifier codes it for LIN 1.x) "
                     "and the enhanced model are defaults"),
            std::string::npos)
      << ldf;
  EXPECT_NE(ldf.find("no checksum fits either model, so the model is unknown: enhanced is the "
                     "default"),
            std::string::npos)
      << ldf;
  EXPECT_NE(ldf.find("LIN_speed = 19.2 kbps;  /* no sync field could be timed: a default */"),
            std::string::npos);
  EXPECT_EQ(ldf.find("Classic_LIN13"), std::string::npos);  // no classic frame, no such node
  Loaded loaded;
  // The added remarks must not disturb the parser. Nothing follows that uses the database, so no
  // check for a fatal failure is needed here.
  loadWritten(cluster, &loaded);
}

}  // namespace
}  // namespace lindec::cli
