// The samples of one window's pass: the prefix that rebuilds the decoder's
// state, the window's own transitions, and the recessive line up to the
// next window's first break.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/sample_source.h"
#include "host/transition.h"

namespace lindec::session {

class WindowSource final : public host::SampleSource {
 public:
  // `window` must outlive the source. `end`, when given, adds a recessive
  // sample there: the decoder then closes the last recessive phase at the
  // time the next break begins, as it does in one pass over the stream.
  WindowSource(std::vector<host::Transition> prefix, std::span<const host::Transition> window,
               std::optional<int64_t> end);

  int32_t count() const override { return count_; }
  void get(int32_t index, int64_t* time, uint32_t* level) const override;
  int64_t fallingEdges() const override { return fallingEdges_; }

 private:
  std::vector<host::Transition> prefix_;
  std::span<const host::Transition> window_;
  host::Transition final_{};
  bool hasFinal_ = false;
  int32_t count_ = 0;
  int64_t fallingEdges_ = 0;
};

}  // namespace lindec::session
