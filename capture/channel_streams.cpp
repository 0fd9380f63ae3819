/*
 * Reads several channels of a capture in one pass and finds out which of them change level. The
 * opener picks the lane reader from the sniffed format and dialect, and an adapter presents that
 * reader as a MultiTransitionStream, copying its facts and error as reading proceeds. The activity
 * check drains such a stream through next() and then reports from the final facts.
 */
#include "capture/channel_streams.h"

#include <mutex>
#include <utility>

#include "capture/builder_stream.h"
#include "capture/format_sniff.h"
#include "capture/lane_readers.h"

namespace lindec::capture {

namespace {

class LaneStream final : public MultiTransitionStream {
 public:
  // The facts are copied before the first read because infos() must already have one entry per
  // lane: channelActivity sizes its lists by it.
  explicit LaneStream(std::unique_ptr<BuilderStream> lanes) : lanes_(std::move(lanes)) {
    copyFacts();
  }

  bool next(std::vector<std::vector<host::Transition>>* blocks) override {
    blocks->resize(lanes_->lanes());
    const bool more = lanes_->nextLanes(blocks);
    // Counts grow as the capture is read; they are final at its end.
    copyFacts();
    return more;
  }

  bool readsLanesApart() const override { return lanes_->readsLanesApart(); }

  // May run on several threads at once, one per lane, so the shared facts are left alone while a
  // lane still delivers and are copied under the mutex when it ends.
  bool nextLane(size_t k, std::vector<host::Transition>* block) override {
    if (lanes_->nextLane(k, block)) return true;
    // The facts are final once a lane ended; each lane copies them, one at
    // a time.
    std::lock_guard lock(factsMutex_);
    copyFacts();
    return false;
  }

  void leaveLane(size_t k) override { lanes_->leaveLane(k); }

 private:
  void copyFacts() {
    infos_.resize(lanes_->lanes());
    for (size_t k = 0; k < infos_.size(); ++k)
      infos_[k] = lanes_->laneFacts(k);
    error_ = lanes_->error();
  }

  std::unique_ptr<BuilderStream> lanes_;
  std::mutex factsMutex_;
};

}  // namespace

// Null passes through, so an opener's failure reaches the caller with the *error it set.
std::unique_ptr<MultiTransitionStream> laneStream(std::unique_ptr<BuilderStream> lanes) {
  if (!lanes) return nullptr;
  return std::make_unique<LaneStream>(std::move(lanes));
}

std::unique_ptr<MultiTransitionStream> openCaptureChannels(const std::string& path,
                                                           const ReadOptions& options,
                                                           const std::vector<std::string>& channels,
                                                           std::string* error) {
  CaptureFormat format = CaptureFormat::Csv;
  CsvDialect dialect = CsvDialect::Transitions;
  if (!sniffCapture(path, &format, &dialect, error)) return nullptr;
  switch (format) {
    case CaptureFormat::Sigrok:
      return laneStream(openSigrokLanes(path, options, channels, error));
    case CaptureFormat::Vcd:
      return laneStream(openVcdLanes(path, options, channels, error));
    case CaptureFormat::Csv:
      break;
  }
  switch (dialect) {
    case CsvDialect::ChangeExport:
      return laneStream(openChangeExportLanes(path, options, channels, error));
    case CsvDialect::SigrokCsv:
      return laneStream(openSigrokCsvLanes(path, options, channels, error));
    case CsvDialect::Transitions:
      break;
  }
  return laneStream(openCsvLanes(path, options, channels, error));
}

// The stream must be unread, as each channel is judged against its first level; -1 marks a channel
// without transitions so far. One that goes 1, 1, 0 changes, and one that stays at 1 or has no
// transitions does not.
bool channelActivity(MultiTransitionStream* stream, std::vector<ChannelActivity>* out,
                     std::string* error) {
  const size_t n = stream->infos().size();
  std::vector<int> firstLevel(n, -1);
  std::vector<bool> changes(n, false);
  std::vector<std::vector<host::Transition>> blocks;
  for (;;) {
    for (auto& block : blocks)
      block.clear();
    if (!stream->next(&blocks)) break;
    for (size_t k = 0; k < n; ++k) {
      for (const host::Transition& t : blocks[k]) {
        if (firstLevel[k] < 0) firstLevel[k] = t.level;
        if (t.level != firstLevel[k]) {
          changes[k] = true;
          // Ends the scan of this block only; the other channels are still read, and a change
          // found stays recorded.
          break;
        }
      }
    }
  }
  // next() answers false both at the end and on failure, and the error text tells them apart.
  if (!stream->error().empty()) {
    *error = stream->error();
    return false;
  }
  out->clear();
  const std::vector<CaptureInfo>& infos = stream->infos();
  for (size_t k = 0; k < n; ++k) {
    // The position stands in unless the channel's own list gives a number for its name, which for
    // a sigrok probe is its bit position.
    size_t number = k;
    for (const CaptureInfo::Channel& c : infos[k].channels)
      if (c.name == infos[k].channel) number = c.number;
    out->push_back({infos[k].channel, number, changes[k]});
  }
  return true;
}

bool channelActivity(const std::string& path, const ReadOptions& options,
                     std::vector<ChannelActivity>* out, std::string* error) {
  std::unique_ptr<MultiTransitionStream> stream = openCaptureChannels(path, options, {}, error);
  return stream && channelActivity(stream.get(), out, error);
}

}  // namespace lindec::capture
