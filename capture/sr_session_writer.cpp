#include "capture/sr_session_writer.h"

#include <algorithm>

#include "capture/sr_archive.h"

namespace lindec::capture {

namespace {

bool addEntry(zip_t* zip, const std::string& path, const std::string& name, zip_source_t* source,
              std::string* error) {
  const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) : -1;
  // The fastest deflate level: on LIN-like samples it writes about ten times
  // faster than the default, for a file 2.5 times larger that is still some
  // sixty times smaller than the samples.
  if (index < 0 ||
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0) {
    *error = path + ": " + name + ": cannot add: " + zip_strerror(zip);
    if (source && index < 0) zip_source_free(source);
    return false;
  }
  return true;
}

}  // namespace

uint64_t samplesUpTo(int64_t lastNs, uint64_t samplerateHz) {
  // i * 1e9 / rate < last + 1.
  return static_cast<uint64_t>(
      (static_cast<unsigned __int128>(lastNs + 1) * samplerateHz + 999999999u) / 1000000000u);
}

uint64_t firstSampleAt(int64_t timeNs, uint64_t samplerateHz) {
  if (timeNs <= 0) return 0;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(timeNs) * samplerateHz;
  return static_cast<uint64_t>((scaled + 999999999u) / 1000000000u);
}

bool writeSession(const std::string& path, const SessionLayout& layout, uint64_t samples,
                  uint64_t chunkSamples, const ChunkSourceMaker& makeSource, std::string* error) {
  int code = 0;
  Archive zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    *error = path + ": cannot create: " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  // libzip reads buffer sources only at zip_close, so the text must live on.
  static constexpr char kVersion[] = "2";
  const std::string metadata = formatSessionMetadata(layout);
  if (!addEntry(zip.get(), path, "version",
                zip_source_buffer(zip.get(), kVersion, sizeof kVersion - 1, 0), error) ||
      !addEntry(zip.get(), path, "metadata",
                zip_source_buffer(zip.get(), metadata.data(), metadata.size(), 0), error)) {
    return false;
  }
  uint64_t chunk = 1;
  for (uint64_t begin = 0; begin < samples; begin += chunkSamples, ++chunk) {
    const uint64_t end = std::min(samples, begin + chunkSamples);
    if (!addEntry(zip.get(), path, layout.capturefile + "-" + std::to_string(chunk),
                  makeSource(zip.get(), begin, end), error)) {
      return false;
    }
  }
  if (zip_close(zip.get()) != 0) {
    *error = path + ": cannot write: " + zip_strerror(zip.get());
    return false;
  }
  zip.release();  // zip_close freed it
  return true;
}

}  // namespace lindec::capture
