#include "host/plugin_loader.h"

#include <dlfcn.h>

#include <utility>

namespace lindec::host {
namespace {

constexpr const char* kEntryPoint = "PROTO_Interface";

}  // namespace

PluginLoader::~PluginLoader() {
  unload();
}

PluginLoader::PluginLoader(PluginLoader&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)),
      path_(std::move(other.path_)) {}

PluginLoader& PluginLoader::operator=(PluginLoader&& other) noexcept {
  if (this != &other) {
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
    entry_ = std::exchange(other.entry_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void PluginLoader::unload() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  entry_ = nullptr;
  path_.clear();
}

bool PluginLoader::load(const std::string& path, std::string* error) {
  unload();
  // Without a slash the loader would search the library path instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    if (error != nullptr) {
      *error = "cannot load plug-in '" + path + "': " + (reason != nullptr ? reason : "unknown");
    }
    return false;
  }
  dlerror();  // a stale message must not be taken for this lookup's
  void* symbol = dlsym(handle, kEntryPoint);
  if (symbol == nullptr) {
    dlclose(handle);
    if (error != nullptr) {
      *error = "plug-in '" + path + "' has no " + kEntryPoint + " entry point";
    }
    return false;
  }
  handle_ = handle;
  // POSIX guarantees a function's address survives the trip through void*.
  entry_ = reinterpret_cast<EntryFn>(symbol);
  path_ = path;
  return true;
}

}  // namespace lindec::host
