// The common part of the streams whose readers feed samples one at a time
// through a TransitionBuilder: cutting its settled front into blocks, and
// reading ahead for the facts a stream must know when it opens. Such a
// stream can read several channels in the same pass: one lane (a builder and
// its facts) per channel asked, the first lane being the one-channel
// stream's own builder_ and info_.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "capture/transition_builder.h"
#include "capture/transition_stream.h"

namespace lindec::capture {

// Transitions read ahead when a stream opens, to settle the sample period
// of the formats that give none (VCD and CSV): the gcd of the steps between
// them. The whole file would give the exact gcd, but it is needed before the
// first block is decoded, and a first pass would read a 20 GB file twice.
// A capture of at most this many transitions (every file the tests read)
// gets exactly the whole file's value; a longer one the value of its start,
// which for a sampled capture is the sample period after a few edges.
// 4 MiB of transitions.
inline constexpr size_t kPeriodLookahead = size_t{1} << 18;

// A live input cannot wait for that many before its first block: its
// sample period is settled on the first 1024 level changes (ten frames or
// so), or all of a shorter stream.
inline constexpr size_t kLivePeriodLookahead = 1024;

class BuilderStream : public TransitionStream {
 public:
  bool next(std::vector<host::Transition>* block) final;
  // Before any block was taken the builder's own list is the list: it is
  // read to the end and handed over, rather than copied out block by block.
  bool readRest(std::vector<host::Transition>* out) override;

  // Channels to read instead of ReadOptions::channel, asked before the
  // reader opens (the reader calls chooseLanes as it opens); none asks for
  // every channel the capture has.
  void askChannels(std::vector<std::string> requests) {
    requests_ = std::move(requests);
    everyChannel_ = requests_.empty();
  }
  // Appends the next transitions of lane k to (*blocks)[k] (sized by the
  // caller to lanes()), each continuing its own lane; the joined blocks of a
  // lane are what the one-channel stream of that channel gives. False at the
  // end of the capture or on an error (error() set).
  bool nextLanes(std::vector<std::vector<host::Transition>>* blocks);
  size_t lanes() const { return 1 + more_.size(); }
  int64_t streamTime() const override { return builder_.lastTime(); }
  bool caughtUp() const override { return caughtUp_; }
  const CaptureInfo& laneFacts(size_t k) const { return k == 0 ? info_ : more_[k - 1].info; }

  // Whether each lane can be read on a thread of its own with nextLane.
  virtual bool readsLanesApart() const { return false; }
  // Where it can: as nextLanes for lane k alone, so that the lanes' blocks
  // are made side by side. Each lane is read by one thread at a time, several
  // lanes at once; a stream is read either this way or with nextLanes.
  virtual bool nextLane(size_t /*k*/, std::vector<host::Transition>* /*block*/) { return false; }
  // Lane k is read no more: it no longer holds the others back.
  virtual void leaveLane(size_t /*k*/) {}

 protected:
  explicit BuilderStream(size_t blockTransitions, bool live = false)
      : live_(live), block_(blockTransitions > 0 ? blockTransitions : 1) {}

  // Picks a channel among `names` for each request (askChannels', else
  // `single`), as selectChannel does, into *chosen, one lane each with its
  // facts' channel set. Asking a channel twice is an error naming it.
  bool chooseLanes(const std::vector<std::string>& names, const std::string& single,
                   const char* kind, const std::string& where, std::vector<size_t>* chosen,
                   const std::vector<size_t>& numbers = {});
  // The channels askChannels gave; empty for one channel (ReadOptions') or
  // every one.
  const std::vector<std::string>& askedChannels() const { return requests_; }
  size_t blockTransitions() const { return block_; }
  bool asksEveryChannel() const { return everyChannel_; }
  TransitionBuilder& laneBuilder(size_t k) { return k == 0 ? builder_ : more_[k - 1].builder; }
  CaptureInfo& laneInfo(size_t k) { return k == 0 ? info_ : more_[k - 1].info; }
  // The most entries a lane holds: reading goes on until one of them holds a
  // block, so a quiet lane never makes the busy ones pile up.
  size_t mostHeld() const {
    size_t most = builder_.held();
    for (const Lane& lane : more_)
      most = std::max(most, lane.builder.held());
    return most;
  }
  // info_ (the facts every lane shares) into the other lanes, each keeping
  // its channel and, once set, its sample period; the reader sets what else
  // differs by lane.
  void shareFacts();

  // Feeds samples to the lanes until one holds `entries` or more
  // (mostHeld), or the input ends (inputEnded_ set). The entries held may overshoot by what one
  // read of the input gives. False with error_ set.
  virtual bool readOn(size_t entries) = 0;
  // Once the input ended and before the last sample is added: the checks
  // and facts of the end. False with error_ set.
  virtual bool complete() = 0;

  // Reads on until `entries` are held or the input ends, completing it if
  // it did. False with error_ set.
  bool readAhead(size_t entries);

  TransitionBuilder builder_;
  bool inputEnded_ = false;
  // A live input: readOn returns after one read of the input (which may
  // give no entry), and the reader keeps caughtUp_ and the lanes' latest
  // sample time (extendTo) up to date.
  const bool live_;
  bool caughtUp_ = false;

 private:
  struct Lane {
    TransitionBuilder builder;
    CaptureInfo info;
  };

  bool endInput();
  bool nextLive(std::vector<host::Transition>* block);

  std::vector<std::string> requests_;
  bool everyChannel_ = false;
  std::vector<Lane> more_;  // the lanes after the first

  const size_t block_;
  bool ended_ = false;   // complete() done, builder_ ended
  bool failed_ = false;  // error_ set
  bool taken_ = false;   // a block was taken from builder_
};

}  // namespace lindec::capture
