// Streams raw sample words through one buffer and scans them for changes of
// one bit, like a sigrok session's chunks.
#include "capture/raw_samples.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "capture/bit_scanner.h"
#include "capture/numbers.h"
#include "capture/transition_builder.h"

namespace lindec::capture {

namespace {

// Cut down at allocation to a whole number of samples: with unitsize 3, 1048576 becomes 349525 * 3
// = 1048575 bytes, so a full buffer ends on a sample boundary.
constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr unsigned kMaxUnitsize = 8;

// floor(i * 1e9 / rate): exact at any length, so times never drift.
unsigned __int128 sampleTimeWide(uint64_t i, uint64_t rate) {
  // The cast widens before the multiplication. In 64 bits, i * 1e9 would wrap at about 18.4
  // billion samples, under 13 minutes at 24 MHz. The rate must not be 0.
  return static_cast<unsigned __int128>(i) * 1000000000u / rate;
}

bool chooseBit(const std::string& request, unsigned unitsize, const std::string& name,
               unsigned* bit, std::string* error) {
  uint64_t n = 0;
  if (request.empty()) {
    *bit = 0;
    return true;
  }
  // The bound is exclusive: unitsize 2 accepts 0 to 15 and rejects 16.
  if (!parseUnsigned(request, &n) || n >= unitsize * 8u) {
    *error = name + ": a raw stream of unitsize " + std::to_string(unitsize) +
             " has channels 0 to " + std::to_string(unitsize * 8 - 1) + " (bit numbers), not '" +
             request + "'";
    return false;
  }
  *bit = static_cast<unsigned>(n);
  return true;
}

}  // namespace

// Resets *out first and fills it after the last check, so a failed read leaves a default Capture
// and not half a result.
bool readRawSamples(std::FILE* file, const std::string& name, const RawStreamLayout& layout,
                    const ReadOptions& options, Capture* out, std::string* error) {
  *out = Capture{};
  if (layout.samplerateHz == 0) {
    *error = name + ": a raw sample stream needs its samplerate (--samplerate HZ)";
    return false;
  }
  // Must come before chooseBit and the buffer's size, which both rely on a unitsize in range; the
  // size divides by it.
  if (layout.unitsize < 1 || layout.unitsize > kMaxUnitsize) {
    *error = name + ": unitsize " + std::to_string(layout.unitsize) + " is not 1 to 8 bytes";
    return false;
  }
  unsigned bit = 0;
  if (!chooseBit(options.channel, layout.unitsize, name, &bit, error)) return false;

  const unsigned unit = layout.unitsize;
  const BitScanner scanner(unit, bit);
  std::vector<uint8_t> buffer(kBlockBytes / unit * unit);
  std::vector<size_t> changes;
  TransitionBuilder builder;
  uint64_t done = 0;   // samples scanned
  uint64_t bytes = 0;  // bytes read
  uint8_t level = 0;
  size_t have = 0;
  for (;;) {
    // Appends after the bytes of a partial sample. Those are fewer than one unit and the buffer
    // holds at least one, so the request is not for 0 bytes and a result of 0 means the end or an
    // error.
    const size_t n = std::fread(buffer.data() + have, 1, buffer.size() - have, file);
    if (n == 0) break;
    have += n;
    bytes += n;
    const size_t samples = have / unit;
    if (samples > 0) {
      // The level starts as sample 0's own bit, so the first sample counts as the start at time 0
      // and not as a change.
      if (done == 0) {
        level = scanner.bitOf(buffer.data(), 0);
        builder.sample(0, level);
      }
      changes.clear();
      // Must be taken before the scan, which moves level on to the last sample. From level 0,
      // changes at 5 and 9 are passed on as 1 and 0.
      uint8_t changed = level ^ 1;  // the level of the first change; they alternate
      scanner.scan(buffer.data(), samples, &level, &changes);
      for (size_t s : changes) {
        // The scan's indexes count from the start of the buffer, so done makes them stream
        // indexes: done 1000 and s 5 at 1 MHz give 1005000 ns.
        const unsigned __int128 t = sampleTimeWide(done + s, layout.samplerateHz);
        if (t > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) {
          *error = name + ": the stream lasts longer than 2^63 ns";
          return false;
        }
        builder.sample(static_cast<int64_t>(t), changed);
        changed ^= 1;
      }
      done += samples;
    }
    // A partial sample waits for the next read.
    const size_t used = samples * unit;
    // With unit 4 and 10 bytes, 8 are used and 2 move to the front. When no sample is whole,
    // source and target are the same bytes, which memmove permits.
    std::memmove(buffer.data(), buffer.data() + used, have - used);
    have -= used;
    if (options.progress) options.progress(bytes, bytes);
  }
  // fread returns 0 for an error as well as for the end. Asking here, before the checks below,
  // keeps a failed read from being reported as a cut or empty stream.
  if (std::ferror(file)) {
    *error = name + ": read error: " + std::strerror(errno);
    return false;
  }
  if (have != 0) {
    *error = name + ": " + std::to_string(bytes) + " bytes are not whole samples of unitsize " +
             std::to_string(unit) + " (the unitsize must divide the stream)";
    return false;
  }
  if (done == 0) {
    *error = name + ": no samples (the stream is empty)";
    return false;
  }
  // The check in the loop sees just the changes; this one also covers a long steady tail. 1000
  // samples at 1 MHz end at 999000 ns, the time of sample 999.
  const unsigned __int128 last = sampleTimeWide(done - 1, layout.samplerateHz);
  if (last > static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max())) {
    *error = name + ": the stream lasts longer than 2^63 ns";
    return false;
  }
  builder.extendTo(static_cast<int64_t>(last));
  out->transitions = builder.finish();
  out->samplerateHz = layout.samplerateHz;
  // round(1e9 / rate): floor(2e9 / rate) is odd exactly when rounding goes up.
  out->samplePeriodNs =
      std::max<int64_t>(1, static_cast<int64_t>((2000000000u / layout.samplerateHz + 1) / 2));
  out->sampleCount = done;
  out->channel = std::to_string(bit);
  out->format = "binary";
  return true;
}

bool readRawSampleFile(const std::string& path, const RawStreamLayout& layout,
                       const ReadOptions& options, Capture* out, std::string* error) {
  // Binary mode keeps the bytes as they are on platforms that translate line ends, and the deleter
  // closes the file on each way out.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  return readRawSamples(file.get(), path, layout, options, out, error);
}

}  // namespace lindec::capture
