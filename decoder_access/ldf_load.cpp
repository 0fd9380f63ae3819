/*
 * Loads an LDF into a decoder instance taken from the host's arena, and separately tests whether a
 * path can be opened at all. The instance must be initialised first, then the path and the
 * configuration go into its fixed-size text fields, and loadLdf runs last because it takes its
 * input from the instance. The outcome is returned as data, with a message here for failures that
 * come before the load.
 */
#include "decoder_access/ldf_load.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "decoder_access/ldf_file_error.h"
#include "instance/lin_decoder.h"

namespace lindec::access {

namespace {

// Copies `value` into a plug-in text field, refusing what does not fit.
bool fitInto(char* field, size_t size, const std::string& value) {
  // The terminator needs a byte too, so a field of 256 bytes takes at most 255 characters. A NUL
  // inside the value is refused because a C string would end there and name something else.
  if (value.size() >= size || value.find('\0') != std::string::npos) return false;
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

}  // namespace

const LdfDatabase* LdfLoad::database() const {
  return decoder != nullptr ? decoder->database : nullptr;
}

LdfLoad loadLdfFile(host::Host& host, const std::string& path, const std::string& compositeConfig) {
  LdfLoad load;
  auto* decoder = static_cast<LinDecoder*>(host.arena().allocate(sizeof(LinDecoder)));
  if (decoder == nullptr || !initDecoder(decoder, host.proto())) {
    load.error = ldfFileError(LdfFileProblem::NoInstance, path);
    return load;
  }
  load.decoder = decoder;
  // Set ahead of both copies so that either early return carries it. The return above relies on
  // the default result, NoInstance, in the same way.
  load.result = LdfLoadResult::DoesNotFit;
  if (!fitInto(decoder->ldf, sizeof decoder->ldf, path)) {
    load.error = "the LDF path does not fit " + std::to_string(sizeof decoder->ldf - 1) + " bytes";
    return load;
  }
  if (!fitInto(decoder->compositeConfig, sizeof decoder->compositeConfig, compositeConfig)) {
    load.error = "--composite-config does not fit " +
                 std::to_string(sizeof decoder->compositeConfig - 1) + " bytes";
    return load;
  }
  load.result = loadLdf(decoder, &load.status) ? LdfLoadResult::Loaded : LdfLoadResult::Failed;
  return load;
}

bool ldfReadable(const std::string& path, std::string* error) {
  // A directory opens as a stream too.
  std::error_code ignored;
  // The error-code overload reports failure without throwing. A path that cannot be examined
  // counts as no directory here and goes on to fopen, whose errno then gives the reason.
  if (std::filesystem::is_directory(path, ignored)) {
    *error = ldfFileError(LdfFileProblem::IsDirectory, path);
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = ldfFileError(LdfFileProblem::CannotOpen, path, std::strerror(errno));
    return false;
  }
  std::fclose(file);
  return true;
}

}  // namespace lindec::access
