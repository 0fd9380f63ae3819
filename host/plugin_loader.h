// Loads a plug-in shared object and finds its entry point.
#pragma once

#include <cstdint>
#include <string>

#include "lindec/proto_host.h"

namespace lindec::host {

using EntryFn = int32_t (*)(ProtoHost* host, uint32_t unused);

// Owns one loaded plug-in; it is unloaded when this object goes away, so
// everything the plug-in registered must be done with by then.
class PluginLoader {
 public:
  PluginLoader() = default;
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;
  PluginLoader(PluginLoader&& other) noexcept;
  PluginLoader& operator=(PluginLoader&& other) noexcept;

  // Loads the file at `path` (a bare file name means one in the current
  // directory, not a library search) with every symbol bound now and none
  // shared with later loads. Unloads any plug-in held before. False with
  // *error when the file cannot be loaded or has no PROTO_Interface.
  bool load(const std::string& path, std::string* error);
  void unload();

  bool loaded() const { return handle_ != nullptr; }
  // Null when nothing is loaded.
  EntryFn entry() const { return entry_; }
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  EntryFn entry_ = nullptr;
  std::string path_;
};

}  // namespace lindec::host
