/*
 * Manages one load from opening to closing, feeds file bytes to the scanner on demand and records
 * why input stopped. A request beyond the buffered bytes goes from charAtRefilling to refill,
 * which makes room and hands fillTail the callback produceFromFile, and so reaches readChunk.
 * Failures come back as 0 or -1, with the reason left in the reader's status. A reader has to go
 * through openReader or initUnopenedReader before characters are requested or its status is
 * reported.
 */
#include "ldf/reader.h"

#include <cstring>

#include "support/log_sink.h"

namespace lindec {

namespace {

// Keeps at most kFileNameLength characters of `path` for the messages; the
// file itself is always opened under the full path.
void keepFileName(LdfReader* reader, const char* path) {
  size_t length = path != nullptr ? strnlen(path, kFileNameLength) : 0;
  if (length > 0) std::memcpy(reader->fileName, path, length);
  reader->fileName[length] = '\0';
}

// No file, no containers, nothing parsed yet, position at the first
// character.
void clearLoadState(LdfReader* reader) {
  // Only forgets the handle, so closeReader has to call fclose before it comes here, or the file
  // would stay open.
  reader->file = nullptr;
  reader->database = nullptr;
  reader->parser = ParserState{};
  release(&reader->contextStack);
  release(&reader->buffer);
  reader->token = LdfToken{};
  reader->token.line = 1;
  reader->token.column = 1;
}

int produceFromFile(void* reader, void* destination, uint32_t* room) {
  return readChunk(static_cast<LdfReader*>(reader), static_cast<uint8_t*>(destination), room);
}

}  // namespace

int openReader(LdfReader* reader, LogSink* log, const char* path, uint32_t bufferSize) {
  reader->log = log;
  reader->status = ReaderStatus::Ok;
  // fopen needs a valid string; an empty path simply fails to open and ends as OpenFailed.
  if (path == nullptr) path = "";
  keepFileName(reader, path);
  clearLoadState(reader);

  reader->file = std::fopen(path, "r");
  if (reader->file == nullptr) reader->status = ReaderStatus::OpenFailed;

  bool stackReady = false;
  if (reader->file != nullptr) {
    if (!init(&reader->contextStack, kContextStackCapacity, &log->host)) {
      reader->status = ReaderStatus::StackMemory;
    } else {
      stackReady = push(&reader->contextStack, kGlobalContext) == 1;
    }
  }
  bool bufferReady = init(&reader->buffer, 1, bufferSize, &log->host) == 1;
  if (!bufferReady) reader->status = ReaderStatus::BufferMemory;

  return reader->file != nullptr && stackReady && bufferReady ? 1 : 0;
}

void initUnopenedReader(LdfReader* reader, LogSink* log, const char* path) {
  reader->log = log;
  // This status lasts: with no file open, refill returns before it could set another.
  reader->status = ReaderStatus::DataMemory;
  keepFileName(reader, path);
  clearLoadState(reader);
}

void closeReader(LdfReader* reader) {
  reader->log = nullptr;
  reader->status = ReaderStatus::Disabled;
  if (reader->file != nullptr) std::fclose(reader->file);
  reader->fileName[0] = '\0';
  clearLoadState(reader);
  reader->token.line = 0;
  reader->token.column = 0;
}

int charAtRefilling(LdfReader* reader, uint32_t offset) {
  // Each successful refill adds at least one byte, so this ends.
  while (offset >= size(&reader->buffer)) {
    if (!refill(reader)) return -1;
  }
  // The address is taken only after the loop, because a refill may move the bytes or replace their
  // storage.
  return *static_cast<const uint8_t*>(at(&reader->buffer, offset));
}

int refill(LdfReader* reader) {
  RecordArray* buffer = &reader->buffer;
  // A closed reader, or one whose buffer was never created, has nothing to
  // read into; its status already says why.
  if (reader->file == nullptr || buffer->data == nullptr) return 0;
  // With room for 100 bytes and 30 unconsumed, compacting leaves 70 free behind them. Only 100
  // unconsumed bytes, as a very long token can cause, make the storage grow.
  if (!isFull(buffer)) {
    compact(buffer);
  } else if (!grow(buffer, 0)) {
    reader->status = ReaderStatus::BufferMemory;
    return 0;
  }
  return fillTail(buffer, reader, produceFromFile);
}

int readChunk(LdfReader* reader, uint8_t* destination, uint32_t* room) {
  size_t read = std::fread(destination, 1, *room, reader->file);
  *room = static_cast<uint32_t>(read);
  if (std::ferror(reader->file)) {
    reader->status = ReaderStatus::ReadFailed;
    return 0;
  }
  // A short read still succeeds; the end shows only when a read yields nothing. A 10-byte file
  // read with room for 100 gives 1 first, then 0 with EndOfFile. A room of 0 would look like the
  // end too.
  if (read == 0) {
    reader->status = ReaderStatus::EndOfFile;
    return 0;
  }
  return 1;
}

const char* statusArgument(const LdfReader* reader) {
  switch (reader->status) {
    case ReaderStatus::WrongInput:
    case ReaderStatus::OpenFailed:
    case ReaderStatus::ReadFailed:
    case ReaderStatus::EndOfFile:
    case ReaderStatus::EofInToken:
      return reader->fileName;
    case ReaderStatus::BufferMemory:
      return statusText(&reader->buffer);
    case ReaderStatus::StackMemory:
      return statusText(&reader->contextStack);
    default:
      return "";
  }
}

int formatStatusMessage(const LdfReader* reader, char* destination, size_t size) {
  return formatBounded(destination, size, readerStatusMessage(reader->status),
                       statusArgument(reader));
}

}  // namespace lindec
