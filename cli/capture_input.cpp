/*
 * Picks the reader for a capture from two facts: whether the path is "-" and whether the input is
 * a raw sample stream. A named file, and raw samples on standard input, go straight to the capture
 * readers. Another format on standard input goes through a wrapper stream, which spools it to a
 * file, opens that file, and passes on the reader's blocks, facts and error with the file's path
 * replaced in the text. A live read of one channel from standard input takes neither way and opens
 * as VCD.
 */
#include "cli/capture_input.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "capture/numbers.h"
#include "capture/raw_samples.h"
#include "capture/stdin_spool.h"
#include "capture/vcd.h"

namespace lindec::cli {

namespace {

constexpr const char* kStdinName = "standard input";

// The search goes on after the inserted text, so a `to` that contains `from` is not replaced
// again. An empty `from` is found at every position and would keep the loop inserting without end,
// hence the return.
void replaceAll(std::string* text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// A stream of a capture kept in a temporary file: the file goes with the
// stream, and messages name standard input rather than the file.
class SpooledStream final : public capture::TransitionStream {
 public:
  // The other methods use inner_ unchecked, so the stream may be handed out only after this
  // returned true, as openCaptureInput does.
  bool open(const capture::ReadOptions& options, std::string* error) {
    if (!spooled_.spool(stdin, error)) return false;
    inner_ = capture::openCapture(spooled_.path(), options, error);
    if (!inner_) {
      replaceAll(error, spooled_.path(), kStdinName);
      return false;
    }
    copyFacts();
    return true;
  }

  bool next(std::vector<host::Transition>* block) override {
    const bool more = inner_->next(block);
    // The facts are refreshed when the stream ends, not at each block: until then info_ and error_
    // hold what open() copied.
    if (!more) copyFacts();
    return more;
  }

  bool readRest(std::vector<host::Transition>* out) override {
    const bool ok = inner_->readRest(out);
    // Copied on failure too, since the reason is in the inner reader's error.
    copyFacts();
    return ok;
  }

 private:
  void copyFacts() {
    info_ = inner_->info();
    replaceAll(&info_.note, spooled_.path(), kStdinName);
    error_ = inner_->error();
    replaceAll(&error_, spooled_.path(), kStdinName);
  }

  // Declared first, so the file outlives the reader that has it open.
  capture::SpooledInput spooled_;
  std::unique_ptr<capture::TransitionStream> inner_;
};

// The same for several channels.
class SpooledChannels final : public capture::MultiTransitionStream {
 public:
  bool open(const capture::ReadOptions& options, const std::vector<std::string>& channels,
            std::string* error) {
    if (!spooled_.spool(stdin, error)) return false;
    inner_ = capture::openCaptureChannels(spooled_.path(), options, channels, error);
    if (!inner_) {
      replaceAll(error, spooled_.path(), kStdinName);
      return false;
    }
    copyFacts();
    return true;
  }

  bool next(std::vector<std::vector<host::Transition>>* blocks) override {
    const bool more = inner_->next(blocks);
    // Unlike SpooledStream, the facts are refreshed after every block.
    copyFacts();
    return more;
  }

 private:
  void copyFacts() {
    infos_ = inner_->infos();
    for (capture::CaptureInfo& info : infos_)
      replaceAll(&info.note, spooled_.path(), kStdinName);
    error_ = inner_->error();
    replaceAll(&error_, spooled_.path(), kStdinName);
  }

  // Members are destroyed in reverse order, so here too the reader goes before the file it reads.
  capture::SpooledInput spooled_;
  std::unique_ptr<capture::MultiTransitionStream> inner_;
};

}  // namespace

std::unique_ptr<capture::MultiTransitionStream> openCaptureInputChannels(
    const CaptureInput& input, const capture::ReadOptions& options,
    const std::vector<std::string>& channels, std::string* error) {
  const capture::RawStreamLayout layout{input.samplerateHz, input.unitsize};
  if (input.path != "-") {
    return input.rawStream
               ? capture::openRawSampleFileChannels(input.path, layout, options, channels, error)
               : capture::openCaptureChannels(input.path, options, channels, error);
  }
  if (input.rawStream) {
    return capture::openRawSampleChannels(stdin, kStdinName, layout, options, channels, error);
  }
  auto spooled = std::make_unique<SpooledChannels>();
  if (!spooled->open(options, channels, error)) return nullptr;
  return spooled;
}

std::unique_ptr<capture::TransitionStream> openCaptureInput(const CaptureInput& input,
                                                            const capture::ReadOptions& options,
                                                            std::string* error) {
  const capture::RawStreamLayout layout{input.samplerateHz, input.unitsize};
  if (input.path != "-") {
    return input.rawStream ? capture::openRawSampleFile(input.path, layout, options, error)
                           : capture::openCapture(input.path, options, error);
  }
  if (input.rawStream) return capture::openRawSamples(stdin, kStdinName, layout, options, error);
  // A live pipe cannot be kept to its end first: it is read as the VCD it
  // must then be.
  if (options.live) {
    // The reader opens the first name; the second is the one for messages.
    auto stream = capture::openVcdStreamNamed("/dev/stdin", kStdinName, options, error);
    if (!stream) {
      *error +=
          " (a live standard input is read as VCD, or as a raw sample stream with "
          "--input-format binary)";
    }
    return stream;
  }
  auto spooled = std::make_unique<SpooledStream>();
  if (!spooled->open(options, error)) return nullptr;
  return spooled;
}

bool readCaptureInput(const CaptureInput& input, const capture::ReadOptions& options,
                      capture::Capture* out, std::string* error) {
  return capture::readAll(openCaptureInput(input, options, error), out, error);
}

bool parseSamplerateOption(const std::string& text, uint64_t* hz) {
  std::string spelled = text;
  // A bare multiplier stands for that many Hz: `500k` is 500 kHz.
  if (!spelled.empty()) {
    const char last = spelled.back();
    // `500k` becomes `500kHz`, while `200000` and `2MHz` end in other characters and pass
    // unchanged. A lower-case `m` is not taken as a multiplier.
    if (last == 'k' || last == 'K' || last == 'M' || last == 'G' || last == 'g') spelled += "Hz";
  }
  return capture::parseSamplerate(spelled, hz);
}

}  // namespace lindec::cli
