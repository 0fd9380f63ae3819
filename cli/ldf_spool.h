// An LDF given as a pipe or another stream (`--ldf <(cat x.ldf)`) can be
// read only once, while a report reads its LDF several times: for the
// decode, for the analysis and for the page's database. Such an LDF is read
// once into a temporary file, and that file is what every reader opens.
#pragma once

#include <string>

#include "cli/decode_setup.h"
#include "cli/decode_steps.h"

namespace lindec::cli {

// Whether `path` names something other than a regular file (a pipe, a
// terminal, a character device): what can be read only once.
bool readOnlyOnce(const std::string& path);

// Every LDF option of `options` that names such a stream is replaced by a
// copy of its text in *copy (one LDF at most: the last given is the one
// the decoder loads). False with *error when it cannot be read or copied.
bool spoolStreamedLdf(PluginOptions* options, TemporaryLdf* copy, std::string* error);

}  // namespace lindec::cli
