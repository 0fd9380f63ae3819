#include "capture/builder_stream.h"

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
  const size_t before = block->size();
  builder_.take(block, block_);
  return block->size() > before;
}

}  // namespace lindec::capture
