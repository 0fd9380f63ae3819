// A line-buffered log: text is gathered from printf-style pieces and each
// complete line goes to the host's writeText, without its newline, as soon
// as the newline arrives.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "lindec/proto_host.h"
#include "support/record_array.h"

namespace lindec {

struct LogSink {
  ProtoHost* host;     // the record of the call in progress; receives the lines
  RecordArray buffer;  // pending bytes; a NUL stands just behind them
};

constexpr uint32_t kLogBufferCapacity = 300;

// Stores the host and creates the buffer; 0 when its storage failed.
int init(LogSink* sink, ProtoHost* host);
// Appends formatted text and sends every complete line. Returns the number
// of characters appended, or 0 when memory ran out (the text is lost).
int print(LogSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
int printList(LogSink* sink, const char* format, va_list args);
// Sends each complete pending line and removes it.
void emitLines(LogSink* sink);
// emitLines, then sends what remains as one line and empties the buffer.
void flush(LogSink* sink);

// vsnprintf into at most `size` bytes. Returns the length when the text and
// its terminator fit; otherwise the destination ends in a NUL and the
// result is -1.
int formatBoundedList(char* destination, size_t size, const char* format, va_list args);
int formatBounded(char* destination, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace lindec
