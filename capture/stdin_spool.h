// Standard input kept in a temporary file, for the readers that need a file
// they can open by name and read more than once (a sigrok session is a zip
// archive, read by random access).
#pragma once

#include <cstdio>
#include <string>

namespace lindec::capture {

class SpooledInput {
 public:
  SpooledInput() = default;
  SpooledInput(const SpooledInput&) = delete;
  SpooledInput& operator=(const SpooledInput&) = delete;
  // Removes the file.
  ~SpooledInput();

  // Copies all of `in` into a new file in the temporary directory ($TMPDIR,
  // else /tmp). False with *error when the file cannot be made or written,
  // or when `in` holds nothing at all.
  bool spool(std::FILE* in, std::string* error);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace lindec::capture
