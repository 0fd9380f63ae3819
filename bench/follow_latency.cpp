// How soon a live decode shows each frame: a raw stream of random frames of
// the bundled cluster (19200 baud, 1 MHz samples) is written to
// `lindec decode - --follow --format jsonl` in 1 ms blocks at the pace of
// the bus, and each layer-2 record's arrival is timed from the moment the
// block holding its last stop bit was written. The goal: 95th percentile
// within 50 ms, none above 100 ms. A frame script (SCRIPT.lin, such as the
// example's, with its idle gaps and unanswered headers) in place of FRAMES
// is rendered and played five times over.
// Usage: follow_latency LINDEC LDF [FRAMES|SCRIPT.lin]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlockBytes = 1000;  // 1 ms of samples at 1 MHz, one byte each

std::string readFile(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// The integer after `"key":` in a JSON line, or -1.
long long field(const std::string& line, const char* key) {
  const std::string tag = std::string("\"") + key + "\":";
  const size_t at = line.find(tag);
  return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + tag.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: follow_latency LINDEC LDF [FRAMES]\n");
    return 2;
  }
  const std::string lindec = argv[1];
  const std::string ldf = argv[2];
  const std::string frames = argc > 3 ? argv[3] : "2000";
  char dir[] = "/tmp/lindec-latency-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string stream = std::string(dir) + "/stream.bin";
  const bool script = frames.size() > 4 && frames.substr(frames.size() - 4) == ".lin";
  const std::string render =
      lindec + " synth " + (script ? "'" + frames + "'" : "--random " + frames + " --seed 11") +
      " --ldf '" + ldf + "' -o " + stream + " --output-format binary 2>/dev/null";
  if (std::system(render.c_str()) != 0) return 1;
  std::string bytes = readFile(stream);
  if (script) {
    const std::string once = bytes;
    for (int k = 1; k < 5; ++k)
      bytes += once;
  }
  bytes.append(100 * kBlockBytes, bytes.back());  // idle after the last frame

  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return 1;
  std::vector<std::string> words = {
      lindec,  "decode", "-",        "--input-format", "binary", "--samplerate", "1MHz",
      "--ldf", ldf,      "--follow", "--format",       "jsonl",  "--quiet"};
  std::vector<char*> args;
  for (auto& word : words)
    args.push_back(word.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return 1;
  close(in[0]);
  close(out[1]);
  signal(SIGPIPE, SIG_IGN);

  const size_t blocks = (bytes.size() + kBlockBytes - 1) / kBlockBytes;
  std::vector<Clock::time_point> written(blocks);
  const Clock::time_point start = Clock::now();
  std::thread writer([&] {
    for (size_t k = 0; k < blocks; ++k) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(k));
      const size_t from = k * kBlockBytes;
      const size_t n = std::min(kBlockBytes, bytes.size() - from);
      if (write(in[1], bytes.data() + from, n) != static_cast<ssize_t>(n)) break;
      written[k] = Clock::now();
    }
    close(in[1]);
  });

  std::vector<double> latencyMs;
  std::string pending;
  char buffer[1 << 16];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
    const Clock::time_point now = Clock::now();
    pending.append(buffer, static_cast<size_t>(got));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.find("\"type\":\"record\",\"layer\":2") == std::string::npos) continue;
      const long long last = field(line, "end");  // the last stop bit's end, in ns
      const size_t block = static_cast<size_t>(last / 1000000);
      if (last < 0 || block >= blocks) continue;
      latencyMs.push_back(std::chrono::duration<double, std::milli>(now - written[block]).count());
    }
  }
  writer.join();
  int status = 0;
  waitpid(pid, &status, 0);
  std::system(("rm -rf " + std::string(dir)).c_str());
  if (latencyMs.empty()) {
    std::fprintf(stderr, "follow_latency: no frames came back\n");
    return 1;
  }
  std::sort(latencyMs.begin(), latencyMs.end());
  auto at = [&](double q) {
    return latencyMs[std::min(latencyMs.size() - 1, static_cast<size_t>(q * latencyMs.size()))];
  };
  std::printf(
      "%zu frames over %.1f s of bus: latency p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms\n",
      latencyMs.size(), blocks / 1000.0, at(0.5), at(0.95), at(0.99), latencyMs.back());
  return at(0.95) <= 50 && latencyMs.back() <= 100 ? 0 : 1;
}
