// The LDF load that opens every layer-1 run.
#pragma once

#include "ldf/reader_status.h"
#include "plugin/lin_decoder.h"

namespace lindec {

// Builds the instance's database for this run from the "<ldf>" file, with
// the start line, the parser's messages and the result line in the log.
// Returns 1 when decoding may go on, 0 when the layer-1 run must end with
// -2. `finalStatus`, when given, receives the reader's last status (Ok when
// no file was read).
int loadLdf(LinDecoder* decoder, ReaderStatus* finalStatus = nullptr);

}  // namespace lindec
