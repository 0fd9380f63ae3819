/*
 * Swaps a streamed LDF for a temporary copy by rewriting the option's value, so later readers take
 * the new path from the same options.
 */
#include "cli/ldf_spool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "decoder_access/ldf_file_error.h"

namespace lindec::cli {

bool readOnlyOnce(const std::string& path) {
  std::error_code failed;
  const auto status = std::filesystem::status(path, failed);
  // Links are followed, so one to a regular file is not a stream. A path that is missing or cannot
  // be examined gives false and is left for later readers.
  return !failed && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

bool spoolStreamedLdf(PluginOptions* options, TemporaryLdf* copy, std::string* error) {
  const std::string path = optionValue(*options, kLdfDescriptor);
  if (path.empty() || !readOnlyOnce(path)) return true;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = access::ldfFileError(access::LdfFileProblem::CannotOpen, path, std::strerror(errno));
    return false;
  }
  std::string text;
  char block[1 << 16];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
    text.append(block, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = access::ldfFileError(access::LdfFileProblem::CannotOpen, path, std::strerror(errno));
    return false;
  }
  // The options change only after the copy is written; a failure leaves them as they were.
  if (!copy->write(text, error, "lindec-ldf")) return false;
  for (auto& [descriptor, value] : *options)
    if (descriptor == kLdfDescriptor) value = copy->path();
  return true;
}

}  // namespace lindec::cli
