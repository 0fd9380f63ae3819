// The one wording of each way an LDF file can fail a command, whichever
// command met it.
#pragma once

#include <string>

namespace lindec::access {

enum class LdfFileProblem {
  CannotOpen,       // detail: the system's reason
  IsDirectory,      //
  CannotReadToEnd,  // the reader stopped before the end of the file
  LoadFailed,       // detail: where its messages are
  NotAnLdf,         // detail: what its load reported ("131 errors")
  NoInstance,       // no memory for the decoder instance that reads it
};

// The message, naming the file; `detail` as each problem describes.
std::string ldfFileError(LdfFileProblem problem, const std::string& path,
                         const std::string& detail = {});

}  // namespace lindec::access
