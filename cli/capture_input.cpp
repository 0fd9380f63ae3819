/*
 * Routes a capture request to the matching reader and normalises samplerate text. A named file
 * goes straight to the raw or the content-detecting reader. Standard input is read directly when
 * raw, and otherwise spooled to a file that is then read by name.
 */
#include "cli/capture_input.h"

#include <cstdio>

#include "capture/numbers.h"
#include "capture/raw_samples.h"
#include "capture/stdin_spool.h"

namespace lindec::cli {

namespace {

constexpr const char* kStdinName = "standard input";

void replaceAll(std::string* text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // cannot loop for ever.
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

}  // namespace

bool readCaptureInput(const CaptureInput& input, const capture::ReadOptions& options,
                      capture::Capture* out, std::string* error) {
  const capture::RawStreamLayout layout{input.samplerateHz, input.unitsize};
  if (input.path != "-") {
    return input.rawStream ? capture::readRawSampleFile(input.path, layout, options, out, error)
                           : capture::readCapture(input.path, options, out, error);
  }
  if (input.rawStream) {
    if (!capture::readRawSamples(stdin, kStdinName, layout, options, out, error)) return false;
    return true;
  }
  capture::SpooledInput spooled;
  if (!spooled.spool(stdin, error)) return false;
  const bool read = capture::readCapture(spooled.path(), options, out, error);
  // The spool file's name would mean nothing to the user, so it is replaced in both texts a reader
  // may have filled, whether or not the read succeeded.
  replaceAll(error, spooled.path(), kStdinName);
  replaceAll(&out->note, spooled.path(), kStdinName);
  return read;
}

bool parseSamplerateOption(const std::string& text, uint64_t* hz) {
  std::string spelled = text;
  // A bare multiplier stands for that many Hz: `500k` is 500 kHz.
  if (!spelled.empty()) {
    const char last = spelled.back();
    if (last == 'k' || last == 'K' || last == 'M' || last == 'G' || last == 'g') spelled += "Hz";
  }
  return capture::parseSamplerate(spelled, hz);
}

}  // namespace lindec::cli
