// Times reading a capture through its stream alone (open, then next() to
// the end), the best of a few runs per thread count, with the blocks
// dropped as they come, so that the figure is the reader's and not the
// consumer's; and, for comparison, readCapture, which joins the blocks into
// the whole list. Prints one line per thread count: threads, both times,
// transitions.
// Usage: stream_read CAPTURE [THREADS...]   (default: 1 and every core)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/transition_stream.h"
#include "parallel/ordered_tasks.h"

namespace {

constexpr int kRuns = 5;

struct Run {
  double seconds = 0;
  size_t transitions = 0;
};

bool timeRead(const std::string& path, unsigned threads, Run* run) {
  lindec::capture::ReadOptions options;
  options.threads = threads;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<lindec::capture::TransitionStream> stream =
      lindec::capture::openCapture(path, options, &error);
  if (!stream) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::vector<lindec::host::Transition> block;
  size_t transitions = 0;
  while (stream->next(&block)) {
    transitions += block.size();
    block.clear();
  }
  if (!stream->error().empty()) {
    std::fprintf(stderr, "%s\n", stream->error().c_str());
    return false;
  }
  run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run->transitions = transitions;
  return true;
}

bool timeWhole(const std::string& path, unsigned threads, Run* run) {
  lindec::capture::ReadOptions options;
  options.threads = threads;
  std::string error;
  lindec::capture::Capture capture;
  const auto start = std::chrono::steady_clock::now();
  if (!lindec::capture::readCapture(path, options, &capture, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run->transitions = capture.transitions.size();
  return true;
}

// The best of kRuns runs of `time`.
template <class Time>
bool best(Time time, const std::string& path, unsigned threads, Run* best) {
  for (int r = 0; r < kRuns; ++r) {
    Run run;
    if (!time(path, threads, &run)) return false;
    if (r == 0 || run.seconds < best->seconds) *best = run;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stream_read CAPTURE [THREADS...]\n");
    return 2;
  }
  std::vector<unsigned> counts;
  for (int i = 2; i < argc; ++i)
    counts.push_back(static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10)));
  if (counts.empty()) counts = {1, lindec::parallel::threadCount(0)};
  for (unsigned threads : counts) {
    Run stream;
    Run whole;
    if (!best(timeRead, argv[1], threads, &stream) || !best(timeWhole, argv[1], threads, &whole)) {
      return 1;
    }
    std::printf("threads %2u  stream %.3f s  whole list %.3f s  %zu transitions\n", threads,
                stream.seconds, whole.seconds, stream.transitions);
  }
  return 0;
}
