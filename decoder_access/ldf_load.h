// An LDF loaded outside a decode by the decoder's own code, as a decode
// loads it: for `lindec ldf` and for `lindec synth --ldf`.
#pragma once

#include <string>

#include "decoder_access/ldf_database.h"
#include "host/host.h"

namespace lindec {

struct LdfDatabase;
struct LinDecoder;

}  // namespace lindec

namespace lindec::access {

enum class LdfLoadResult {
  Loaded,      // loadLdf succeeded; the database may still have link errors
  Failed,      // loadLdf failed; the log says why
  NoInstance,  // no memory for the decoder instance; nothing was read
  DoesNotFit,  // the path or the configuration is too long; nothing was read
};

struct LdfLoad {
  LdfLoadResult result = LdfLoadResult::NoInstance;
  ReaderStatus status = ReaderStatus::Ok;  // the reader's last status
  LinDecoder* decoder = nullptr;           // the instance, in the host's memory
  std::string error;                       // for NoInstance and DoesNotFit

  // The database the load built, or null.
  const LdfDatabase* database() const;
};

// Loads `path` with the composite configuration `compositeConfig` (none
// when empty) into a fresh decoder instance on `host`. The load's messages
// are in host.log(), and the database lives as long as `host`.
LdfLoad loadLdfFile(host::Host& host, const std::string& path, const std::string& compositeConfig);

// Whether `path` can be opened for reading: a file that cannot is an input
// error of the command line, not a failed load. False with *error naming
// the file.
bool ldfReadable(const std::string& path, std::string* error);

}  // namespace lindec::access
