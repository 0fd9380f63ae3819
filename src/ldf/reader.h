// One load of one LIN description file: the open file, the growable byte
// buffer the tokenizer scans, the load's status, the current token and the
// grammar's state. The database the parser fills belongs to the caller; the
// reader keeps nothing after closeReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ldf/parser_state.h"
#include "ldf/reader_status.h"
#include "ldf/token.h"
#include "support/record_array.h"
#include "support/value_stack.h"

namespace lindec {

struct LogSink;
struct LdfDatabase;

constexpr uint32_t kFileNameLength = 260;      // characters kept for messages
constexpr uint32_t kReadBufferSize = 1000000;  // holds a typical LDF whole
constexpr uint32_t kContextStackCapacity = 10;
// Room for any status message: the longest template with the longest name.
constexpr uint32_t kStatusMessageSize = kStatusMessageLength + kFileNameLength + 1;

struct LdfReader {
  // Receives the load's log; its host field owns the containers.
  LogSink* log;
  ReaderStatus status;
  char fileName[kFileNameLength + 1];  // the path's first 260 characters, NUL-terminated
  FILE* file;                          // null when none is open
  LdfDatabase* database;               // set by the parser
  ParserState parser;
  ValueStack contextStack;  // block contexts, kGlobalContext at the bottom
  // Unconsumed bytes of the file. The head is the first character of the
  // token being scanned or of the white space before it.
  RecordArray buffer;
  LdfToken token;
};

// Opens `path` (under its full name, however long) with a read buffer of
// `bufferSize` bytes and the context stack holding kGlobalContext. Returns
// 1 when the file, the stack and the buffer all exist; otherwise 0 with the
// status OpenFailed, StackMemory or BufferMemory (the last failure wins).
// The buffer is created even when the file does not open, and the reader
// is in a state closeReader and the status report accept either way.
int openReader(LdfReader* reader, LogSink* log, const char* path, uint32_t bufferSize);

// Prepares a reader for a load that cannot start because its database
// could not be created: nothing is opened or allocated, the status is
// DataMemory (memory exhausted while building the LDF data), and the name
// is kept for the messages. closeReader and the status report accept it.
void initUnopenedReader(LdfReader* reader, LogSink* log, const char* path);

// Closes the file and releases the containers; the status becomes Disabled
// and every other field is cleared. Safe on a reader closed before.
void closeReader(LdfReader* reader);

// The byte `offset` places after the buffer head as 0 to 255 (every byte
// value is an ordinary character), reading more of the file as needed; -1
// when no more input comes, the status then telling why (EndOfFile,
// ReadFailed or BufferMemory).
int charAtRefilling(LdfReader* reader, uint32_t offset);
inline int charAt(LdfReader* reader, uint32_t offset) {
  const RecordArray& buffer = reader->buffer;
  if (offset < buffer.count) return buffer.data[buffer.head + offset];
  return charAtRefilling(reader, offset);
}

// Makes room and reads more of the file behind the buffered bytes: room is
// made by moving the unconsumed bytes to the front, and the storage doubles
// only when they fill it. 1 when bytes were added. 0 when none were, with
// the status set (EndOfFile, ReadFailed, BufferMemory), or when no file is
// open, with the status unchanged.
int refill(LdfReader* reader);

// The buffer's producer: reads up to `*room` (at least 1) bytes of the file
// into `destination` and stores the number read in `*room`. 1 when bytes
// were read; 0 with ReadFailed when the stream reports an error (bytes of
// that read are dropped), or with EndOfFile when the file has no more.
int readChunk(LdfReader* reader, uint8_t* destination, uint32_t* room);

// The text that the current status's message puts in place of its "%s":
// the file name, the failed container's status text, or "" for messages
// without placeholder.
const char* statusArgument(const LdfReader* reader);

// The current status's message, as the result line prints it after
// "LDFParser: ". Returns formatBounded's result (the length, or -1 when
// `size` was too small; kStatusMessageSize always suffices).
int formatStatusMessage(const LdfReader* reader, char* destination, size_t size);

}  // namespace lindec
