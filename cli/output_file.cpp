/*
 * Writes output under a hidden temporary name beside its target and renames it into place on
 * commit; an existing target that is not a regular file is opened directly instead. open() must
 * succeed before anything is written, commit() ends the writing, and a destructor that finds the
 * file still open discards the temporary.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lindec::cli {

namespace {

// The mode a newly created file gets: what the umask leaves of rw-rw-rw-.
mode_t newFileMode() {
  // The umask can only be read by setting it, so it is cleared and put straight back; a mask of
  // 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

OutputFile::~OutputFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    if (!direct_) unlink(temporary_.c_str());
  }
}

bool OutputFile::open(const std::string& given, std::string* error) {
  // A device or a pipe (-o /dev/stdout) is written as it is; a symbolic
  // link is followed, so that the file it names gets the output.
  std::string path = given;
  struct stat status {};
  if (stat(given.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      file_ = std::fopen(given.c_str(), "wb");
      if (file_ == nullptr) *error = given + ": cannot write: " + std::strerror(errno);
      direct_ = true;
      path_ = given;
      return file_ != nullptr;
    }
    if (char* resolved = realpath(given.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
  }
  path_ = path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // For out/a.csv this gives out/.a.csv.lindec-XXXXXX, whose X's mkstemp fills in; it shares the
  // target's folder because rename cannot cross file systems.
  std::string pattern =
      (slash == std::string::npos ? std::string() : folder) + "." + name + ".lindec-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    *error = given + ": cannot write: " + std::strerror(errno);
    return false;
  }
  // mkstemp creates the file with mode 0600, which the rename would carry over to the finished
  // output.
  fchmod(fd, newFileMode());
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    *error = given + ": cannot write: " + std::strerror(errno);
    close(fd);
    unlink(pattern.c_str());
    return false;
  }
  temporary_ = pattern;
  return true;
}

bool OutputFile::commit(std::string* error) {
  if (file_ == nullptr) return true;
  bool ok = std::fflush(file_) == 0;
  // fclose stands before ok so that the file is closed even when the flush failed.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (direct_) {
    if (!ok) *error = std::strerror(errno);
    return ok;
  }
  if (ok && std::rename(temporary_.c_str(), path_.c_str()) == 0) return true;
  *error = std::strerror(errno);
  unlink(temporary_.c_str());
  return false;
}

}  // namespace lindec::cli
