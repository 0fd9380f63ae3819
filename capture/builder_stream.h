// The common part of the streams whose readers feed samples one at a time
// through a TransitionBuilder: cutting its settled front into blocks, and
// reading ahead for the facts a stream must know when it opens.
#pragma once

#include <cstddef>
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

class BuilderStream : public TransitionStream {
 public:
  bool next(std::vector<host::Transition>* block) final;
  // Before any block was taken the builder's own list is the list: it is
  // read to the end and handed over, rather than copied out block by block.
  bool readRest(std::vector<host::Transition>* out) override;

 protected:
  explicit BuilderStream(size_t blockTransitions)
      : block_(blockTransitions > 0 ? blockTransitions : 1) {}

  // Feeds samples to builder_ until it holds `entries` or more, or the input
  // ends (inputEnded_ set). The entries held may overshoot by what one read
  // of the input gives. False with error_ set.
  virtual bool readOn(size_t entries) = 0;
  // Once the input ended and before the last sample is added: the checks
  // and facts of the end. False with error_ set.
  virtual bool complete() = 0;

  // Reads on until `entries` are held or the input ends, completing it if
  // it did. False with error_ set.
  bool readAhead(size_t entries);

  TransitionBuilder builder_;
  bool inputEnded_ = false;

 private:
  bool endInput();

  const size_t block_;
  bool ended_ = false;   // complete() done, builder_ ended
  bool failed_ = false;  // error_ set
  bool taken_ = false;   // a block was taken from builder_
};

}  // namespace lindec::capture
