// The decoder instance: one per PROTO_Interface call, handed to every
// callback as its context. It is allocated through the host and never
// released; option values persist in it between runs.
#pragma once

#include <cstdint>

#include "ldf/reader_status.h"
#include "lindec/proto_host.h"
#include "support/log_sink.h"
#include "support/record_array.h"

namespace lindec {

struct LdfDatabase;

struct LinDecoder {
  // First field, so the instance's address is also its log's and the
  // address of the current host pointer: every container owned by the
  // instance allocates through the call in progress.
  LogSink log;
  LdfDatabase* database;                  // built by the latest layer-1 run, or null
  char ldf[kFilePathSize];                // option "<ldf>"
  char compositeConfig[kOptionTextSize];  // option "<compositeConfig>"
  int64_t maxSpikeTime;                   // option "<maxSpikeTime>", sample-time units
  int32_t jitterSyncFieldDiv;             // option "<jitterSyncFieldDiv>"
  uint8_t hideNoenc;                      // option "SHOWnoenc,HIDEnoenc"
  // Texts that layer-2 records refer to by id (id - 1 indexes this table of
  // char*). Append-only and never released, so a record's text stays valid
  // as long as the host keeps its memory. Created with the first text.
  RecordArray texts;
};

// The owner through which the instance's containers allocate.
inline HostOwner ownerOf(LinDecoder* decoder) {
  return &decoder->log.host;
}

// Every callback that allocates or logs first makes its own host record
// the instance's.
inline void useHost(LinDecoder* decoder, ProtoHost* host) {
  decoder->log.host = host;
}

// Sets every field to its initial value and creates the log. 0 when the
// log's buffer could not be allocated.
int initDecoder(LinDecoder* decoder, ProtoHost* host);

// Keeps `text` (host memory, NUL-terminated) in the text table and returns
// its id (1 or more), or 0 when the table could not take it.
uint32_t storeText(LinDecoder* decoder, char* text);
// The text of a nonzero id, or null for 0 and unknown ids.
const char* textById(const LinDecoder* decoder, uint32_t id);

// The LDF load of a layer-1 run (loadLdf) for the instance's "<ldf>" and
// "<compositeConfig>" options, into its database and its log.
int loadLdf(LinDecoder* decoder, ReaderStatus* finalStatus = nullptr);

}  // namespace lindec
