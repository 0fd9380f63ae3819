/*
 * Copies a stream block by block into a freshly created temporary file and ties that file to the
 * object's life: spool() stores the path as soon as the file exists, and the destructor removes
 * the stored path. A failed copy leaves its partial file in place until then, and readers must be
 * done with path() before the object goes.
 */
#include "capture/stdin_spool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace lindec::capture {

namespace {
constexpr size_t kCopyBlock = size_t{1} << 20;
}

SpooledInput::~SpooledInput() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool SpooledInput::spool(std::FILE* in, std::string* error) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string name = (dir / "lindec-stdin-XXXXXX").string();
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = "cannot keep standard input in a temporary file in " + dir.string() + ": " +
             std::strerror(errno);
    return false;
  }
  path_ = name;
  std::FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    *error = "cannot write the temporary file " + path_ + ": " + std::strerror(errno);
    // fdopen takes over the descriptor only when it succeeds, so here it is still ours to close.
    close(fd);
    return false;
  }
  std::vector<char> buffer(kCopyBlock);
  uint64_t total = 0;
  bool written = true;
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) break;
    total += n;
    if (std::fwrite(buffer.data(), 1, n, out) != n) {
      written = false;
      break;
    }
  }
  const int writeErrno = errno;
  // fclose writes out what stdio still holds, so a full disk may show up only here.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    *error = "cannot keep standard input in the temporary file " + path_ + ": " +
             std::strerror(writeErrno);
    return false;
  }
  if (std::ferror(in)) {
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  if (total == 0) {
    *error = "standard input is empty (nothing was piped in)";
    return false;
  }
  return true;
}

}  // namespace lindec::capture
