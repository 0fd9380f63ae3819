// A directory of its own under the system's temporary directory, removed
// with everything in it at the end: tests that write files cannot meet one
// another's, even when ctest runs them side by side.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace lindec::test_helpers {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lindec_XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot make a scratch directory from " << pattern;
    if (made != nullptr) path_ = made;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path `name` has in the directory; nothing is written.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Writes `content` byte for byte (folders in `name` are made) and returns
  // the file's path. A write that fails fails the running test.
  std::string write(const std::string& name, const std::string& content) const {
    const std::filesystem::path file = path_ / name;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    EXPECT_NE(stream, nullptr) << file;
    if (stream == nullptr) return file.string();
    EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), stream), content.size()) << file;
    std::fclose(stream);
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace lindec::test_helpers
