/*
 * Gathers printf-style text in a RecordArray of single bytes and passes it to the host line by
 * line. print and printList format straight into the buffer's free tail, count the characters and
 * let emitLines send each finished line; the unfinished rest waits for more text or for flush.
 * init must run first, and both the output and the growth of the buffer go through sink->host.
 */
#include "support/log_sink.h"

#include <cstdio>
#include <cstring>

namespace lindec {

namespace {

// print tries these sizes in turn: 150, 450, 750, ...
constexpr uint32_t kFirstAttemptSize = 150;
constexpr uint32_t kAttemptIncrement = 300;

char* pendingText(const LogSink* sink) {
  return reinterpret_cast<char*>(sink->buffer.data) + sink->buffer.head;
}

}  // namespace

int init(LogSink* sink, ProtoHost* host) {
  sink->host = host;
  // The buffer keeps the address of the host field, not its value, so a LogSink must stay in place
  // after init.
  return init(&sink->buffer, 1, kLogBufferCapacity, &sink->host);
}

int formatBoundedList(char* destination, size_t size, const char* format, va_list args) {
  int length = std::vsnprintf(destination, size, format, args);
  if (length >= 0 && static_cast<size_t>(length) < size) return length;
  if (size > 0) destination[size - 1] = '\0';
  return -1;
}

int formatBounded(char* destination, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = formatBoundedList(destination, size, format, args);
  va_end(args);
  return length;
}

int printList(LogSink* sink, const char* format, va_list args) {
  for (uint64_t attempt = kFirstAttemptSize; attempt <= UINT32_MAX; attempt += kAttemptIncrement) {
    char* room = static_cast<char*>(reserve(&sink->buffer, static_cast<uint32_t>(attempt)));
    if (room == nullptr) return 0;
    // Formatting uses up a va_list, so each try needs its own copy; a text of 200 characters fails
    // at 150 and fits at 450.
    va_list copy;
    va_copy(copy, args);
    int length = formatBoundedList(room, attempt, format, copy);
    va_end(copy);
    if (length >= 0) {
      append(&sink->buffer, static_cast<uint32_t>(length));
      emitLines(sink);
      return length;
    }
  }
  return 0;
}

int print(LogSink* sink, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = printList(sink, format, args);
  va_end(args);
  return length;
}

void emitLines(LogSink* sink) {
  while (sink->buffer.count > 0) {
    char* text = pendingText(sink);
    char* newline = static_cast<char*>(std::memchr(text, '\n', sink->buffer.count));
    if (newline == nullptr) return;
    *newline = '\0';
    sink->host->writeText(sink->host, text);
    // The + 1 drops the newline's own byte: of "ab\ncd" three bytes go and "cd" stays.
    consume(&sink->buffer, static_cast<uint32_t>(newline - text) + 1);
  }
}

void flush(LogSink* sink) {
  emitLines(sink);
  if (sink->buffer.count > 0) {
    // The terminator behind the pending bytes ends the text; the storage
    // always has a byte for it after a successful print.
    pendingText(sink)[sink->buffer.count] = '\0';
    sink->host->writeText(sink->host, pendingText(sink));
  }
  clear(&sink->buffer);
}

}  // namespace lindec
