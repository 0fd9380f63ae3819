/*
 * Turns the reader's current token into a version, integer, float or keyword number, and logs
 * warnings about values and features that do not fit. The numeric conversions first copy the token
 * into a bounded local array, since sscanf and strtoll need a terminated string. The range check
 * only logs: it neither rejects nor corrects the value.
 */
#include "ldf/parser_conversions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ldf/log_location.h"
#include "ldf/token_kinds.h"
#include "ldf/tokenizer.h"
#include "support/log_sink.h"

namespace lindec {

namespace {

constexpr uint32_t kVersionTextLimit = 5;
constexpr unsigned kMaxVersionPart = 99;

struct BitRange {
  int bits;
  int32_t low;
  int32_t high;
};

// The 8 and 16 bit rows join the signed and unsigned ranges, so with 8 bits both -128 and 255 pass
// while 256 is logged. A width without a row is not checked.
constexpr BitRange kBitRanges[] = {{8, -128, 255}, {16, -32768, 65535}, {6, 0, 63}};

}  // namespace

int parseVersion(const LdfReader* reader, LinVersion* version) {
  // Must come before the copy: "12.345" has six characters and, cut to five, would pass as 12.34.
  if (reader->token.textLength > kVersionTextLimit) return 0;
  char text[kVersionTextLimit + 1];
  copyTokenText(reader, text, kVersionTextLimit);
  unsigned major = 0;
  unsigned minor = 0;
  // The parts are separate integers, so "2.10" gives 2 and 10; "2" alone converts one part and
  // fails.
  if (std::sscanf(text, "%u.%u", &major, &minor) != 2) return 0;
  if (major > kMaxVersionPart || minor > kMaxVersionPart || (major == 0 && minor == 0)) return 0;
  version->major = static_cast<uint8_t>(major);
  version->minor = static_cast<uint8_t>(minor);
  return 1;
}

int32_t parseInteger(const LdfReader* reader) {
  char text[kNumberTextLimit + 1];
  copyTokenText(reader, text, kNumberTextLimit);
  if (reader->token.classFlags & NUMBER) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
  }
  if (reader->token.classFlags & HEXNUMBER) {
    // Going through uint32_t keeps the bit pattern, so 0xFFFFFFFF becomes -1.
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(text, nullptr, 16)));
  }
  return 0;
}

void parseFloat(const LdfReader* reader, double* value) {
  if (!(reader->token.classFlags & FLOAT)) return;
  char text[kNumberTextLimit + 1];
  copyTokenText(reader, text, kNumberTextLimit);
  double read = 0;
  if (std::sscanf(text, "%lf", &read) == 1) *value = read;
}

uint32_t matchKeyword(const char* text, uint32_t length, const char (*table)[kKeywordSize]) {
  for (uint32_t i = 0; table[i][0] != '\0'; ++i) {
    // Comparing lengths first rules out prefixes and keeps memcmp inside both strings; i + 1
    // leaves 0 free for "no match".
    if (std::strlen(table[i]) == length && std::memcmp(table[i], text, length) == 0) return i + 1;
  }
  return 0;
}

uint32_t matchTokenKeyword(const LdfReader* reader, const char (*table)[kKeywordSize]) {
  const char* text = tokenText(reader);
  return text != nullptr ? matchKeyword(text, reader->token.textLength, table) : 0;
}

void warnOverflow(LdfReader* reader, int bits) {
  char text[kMessageTextLimit + 1];
  messageTokenText(reader, text, kMessageTextLimit);
  logLocation(reader);
  print(reader->log, " WARNING: token '%s' overflows, only %d bit values are allowed!\n", text,
        bits);
}

void checkOverflow(LdfReader* reader, int32_t value, int bits) {
  for (const BitRange& range : kBitRanges) {
    if (range.bits == bits && (value < range.low || value > range.high)) warnOverflow(reader, bits);
  }
}

void warnVersionFeature(LdfReader* reader, const char* version) {
  char text[kMessageTextLimit + 1];
  messageTokenText(reader, text, kMessageTextLimit);
  logLocation(reader);
  print(reader->log,
        " WARNING: token '%s' is a feature not allowed in lin protocol versions prior to '%s'!\n",
        text, version);
}

}  // namespace lindec
