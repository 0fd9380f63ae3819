// lindec_soak: random traffic through the decoder for as long as asked.
//
//   lindec_soak --seconds 600        new seeds from a random start until time is up
//   lindec_soak --seconds 60 --from 5000
//   lindec_soak --seed 1234          one case, its problems in full
//   lindec_soak --seed 1234 --keep DIR   and its script and LDF, for lindec synth
//
// Every failing seed is printed so that --seed replays it; the exit status
// is 1 when any seed failed, 2 for a bad command line.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "tests/property/random_traffic.h"
#include "tests/property/traffic_checker.h"

namespace {

using lindec::property::CaseReport;

// A soak that finds this many failing seeds has said what it can.
constexpr int kMaxFailures = 20;

struct Arguments {
  double seconds = 600;
  std::optional<uint64_t> from;
  std::optional<uint64_t> seed;
  std::string keep;  // with --seed: where to write the case's script and LDF
};

bool parseNumber(const char* text, uint64_t* out) {
  char* end = nullptr;
  *out = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

bool parse(int argc, char** argv, Arguments* out) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      out->keep = argv[++i];
      continue;
    }
    uint64_t value = 0;
    if (i + 1 >= argc || !parseNumber(argv[i + 1], &value)) return false;
    if (std::strcmp(argv[i], "--seconds") == 0) {
      out->seconds = static_cast<double>(value);
    } else if (std::strcmp(argv[i], "--from") == 0) {
      out->from = value;
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      out->seed = value;
    } else {
      return false;
    }
    ++i;
  }
  return true;
}

void printFailure(const lindec::property::TrafficCase& traffic, const CaseReport& report) {
  std::printf("FAILED %s\n", lindec::property::describeCase(traffic).c_str());
  for (const std::string& problem : report.problems)
    std::printf("  %s\n", problem.c_str());
  std::printf("  replay: lindec_soak --seed %llu\n", static_cast<unsigned long long>(traffic.seed));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!parse(argc, argv, &args)) {
    std::fprintf(stderr,
                 "usage: lindec_soak [--seconds N] [--from SEED] | --seed SEED [--keep DIR]\n");
    return 2;
  }
  const std::string ldfPath = "/tmp/lindec_soak_" + std::to_string(getpid()) + ".ldf";
  if (args.seed) {
    const auto traffic = lindec::property::drawTrafficCase(*args.seed);
    const CaseReport report = lindec::property::checkTrafficCase(traffic, ldfPath);
    std::remove(ldfPath.c_str());
    if (!args.keep.empty()) {
      const std::string stem = args.keep + "/seed-" + std::to_string(*args.seed);
      std::ofstream(stem + ".lin") << lindec::property::scriptText(traffic);
      std::ofstream(stem + ".ldf") << traffic.ldf;
      std::printf("wrote %s.lin and %s.ldf\n", stem.c_str(), stem.c_str());
    }
    if (!report.problems.empty()) {
      printFailure(traffic, report);
      return 1;
    }
    std::printf("ok %s: %zu frames\n", lindec::property::describeCase(traffic).c_str(),
                report.frames);
    return 0;
  }

  // Above 2^32, clear of the seeds the test runs.
  const uint64_t from = args.from.value_or(std::random_device{}() | 1ull << 32);
  std::printf("soak for %.0f s from seed %llu\n", args.seconds,
              static_cast<unsigned long long>(from));
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  uint64_t seeds = 0;
  uint64_t frames = 0;
  uint64_t fields = 0;
  int failures = 0;
  for (uint64_t seed = from; elapsed() < args.seconds && failures < kMaxFailures; ++seed) {
    const auto traffic = lindec::property::drawTrafficCase(seed);
    const CaseReport report = lindec::property::checkTrafficCase(traffic, ldfPath);
    ++seeds;
    frames += report.frames;
    fields += report.fields;
    if (!report.problems.empty()) {
      ++failures;
      printFailure(traffic, report);
    }
  }
  std::remove(ldfPath.c_str());
  std::printf("%llu seeds, %llu frames, %llu layer-1 records in %.1f s: %d failed\n",
              static_cast<unsigned long long>(seeds), static_cast<unsigned long long>(frames),
              static_cast<unsigned long long>(fields), elapsed(), failures);
  return failures == 0 ? 0 : 1;
}
