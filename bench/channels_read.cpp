// Times reading several channels of a capture in one pass against reading
// each through its own one-channel stream, the best of a few runs, blocks
// dropped as they come. Prints the two times and the transitions of each.
// Usage: channels_read CAPTURE THREADS CHANNEL...   (no channel: every one)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/channel_streams.h"
#include "capture/transition_stream.h"

namespace {

constexpr int kRuns = 5;

// The steady clock never goes backwards, so a change of the system time cannot distort a run.
double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pass over every channel; false with the message printed.
bool timeTogether(const std::string& path, const lindec::capture::ReadOptions& options,
                  const std::vector<std::string>& channels, double* seconds, size_t* transitions) {
  std::string error;
  // The clock starts before the stream is opened, so the cost of opening counts here as it does in
  // timeApart.
  const auto start = std::chrono::steady_clock::now();
  auto stream = lindec::capture::openCaptureChannels(path, options, channels, &error);
  if (!stream) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::vector<std::vector<lindec::host::Transition>> blocks;
  *transitions = 0;
  while (stream->next(&blocks)) {
    for (auto& block : blocks) {
      *transitions += block.size();
      // Clearing drops the transitions but keeps the vector's capacity, so memory stays bounded by
      // the blocks and not by the length of the capture.
      block.clear();
    }
  }
  // The loop ends on a failure as well as at the end of the capture; only the error text tells
  // them apart.
  if (!stream->error().empty()) {
    std::fprintf(stderr, "%s\n", stream->error().c_str());
    return false;
  }
  *seconds = since(start);
  return true;
}

// A pass per channel.
bool timeApart(const std::string& path, lindec::capture::ReadOptions options,
               const std::vector<std::string>& channels, double* seconds, size_t* transitions) {
  // One clock spans the whole loop, so the result is the sum over the channels, with one opening
  // of the capture for each.
  const auto start = std::chrono::steady_clock::now();
  *transitions = 0;
  for (const std::string& channel : channels) {
    // The options were taken by value, so choosing a channel here does not reach the caller's
    // copy, which timeTogether uses again in the next run.
    options.channel = channel;
    std::string error;
    auto stream = lindec::capture::openCapture(path, options, &error);
    if (!stream) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    std::vector<lindec::host::Transition> block;
    while (stream->next(&block)) {
      *transitions += block.size();
      block.clear();
    }
  }
  *seconds = since(start);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: channels_read CAPTURE THREADS CHANNEL...\n");
    return 2;
  }
  lindec::capture::ReadOptions options;
  options.threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  // With three arguments both pointers are equal and the list is empty; the check on argc above
  // keeps the range valid.
  std::vector<std::string> channels(argv + 3, argv + argc);
  if (channels.empty()) {
    std::string error;
    // This stream is opened only to learn the channel names, which timeApart needs one by one. It
    // closes at the end of the block, before any timing starts.
    auto stream = lindec::capture::openCaptureChannels(argv[1], options, {}, &error);
    if (!stream) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (const lindec::capture::CaptureInfo& info : stream->infos())
      channels.push_back(info.channel);
  }
  double together = 0;
  double apart = 0;
  size_t transitions = 0;
  // The two ways take turns within each run, so a slow change in the machine's load touches both,
  // and keeping the minimum drops runs slowed by a cold file cache.
  for (int r = 0; r < kRuns; ++r) {
    double seconds = 0;
    if (!timeTogether(argv[1], options, channels, &seconds, &transitions)) return 1;
    // The first run must set the value outright: the minimum starts at 0, which no measured time
    // would go below.
    if (r == 0 || seconds < together) together = seconds;
    size_t check = 0;
    if (!timeApart(argv[1], options, channels, &seconds, &check)) return 1;
    if (r == 0 || seconds < apart) apart = seconds;
    // Times are comparable only if both ways delivered the same amount. This compares the totals
    // over the channels, not each channel's own count.
    if (check != transitions) {
      std::fprintf(stderr, "%zu transitions apart, %zu together\n", check, transitions);
      return 1;
    }
  }
  std::printf("%zu channels  one pass %.3f s  a pass each %.3f s  %zu transitions\n",
              channels.size(), together, apart, transitions);
  return 0;
}
