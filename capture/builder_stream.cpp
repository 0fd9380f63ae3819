#include "capture/builder_stream.h"

#include <limits>

namespace lindec::capture {

bool BuilderStream::endInput() {
  if (ended_) return true;
  if (!complete()) return false;
  builder_.end();
  ended_ = true;
  return true;
}

bool BuilderStream::readAhead(size_t entries) {
  while (!inputEnded_ && builder_.held() < entries) {
    if (!readOn(entries)) return false;
  }
  return !inputEnded_ || endInput();
}

bool BuilderStream::next(std::vector<host::Transition>* block) {
  if (failed_) return false;
  if (!readAhead(block_ + TransitionBuilder::kUnsettled)) {
    failed_ = true;
    return false;
  }
  taken_ = true;
  const size_t before = block->size();
  builder_.take(block, block_);
  return block->size() > before;
}

bool BuilderStream::readRest(std::vector<host::Transition>* out) {
  if (taken_ || failed_ || !out->empty()) return TransitionStream::readRest(out);
  taken_ = true;
  if (!readAhead(std::numeric_limits<size_t>::max())) {
    failed_ = true;
    return false;
  }
  *out = builder_.finish();
  return true;
}

}  // namespace lindec::capture
