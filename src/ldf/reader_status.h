// The status of one LDF load and the message the result line prints for it.
#pragma once

#include <cstdint>

namespace lindec {

// ORDER ReaderStatus: kReaderStatusMessages follows it.
enum class ReaderStatus : uint32_t {
  Ok = 0,
  Disabled = 1,
  WrongInput = 2,
  OpenFailed = 3,
  ReadFailed = 4,
  EndOfFile = 5,
  EofInToken = 6,
  BufferMemory = 7,
  StackMemory = 8,
  DataMemory = 9,
};

constexpr uint32_t kReaderStatusCount = 10;
constexpr uint32_t kStatusMessageLength = 80;

// The "%s" stands for the file name (WrongInput to EofInToken) or for the
// status text of the container that failed (BufferMemory, StackMemory).
// ORDER ReaderStatus
inline constexpr char kReaderStatusMessages[][kStatusMessageLength + 1] = {
    "everything ok.",
    "disabled.",
    "ERROR: wrong input file '%s'! (missing \"LIN_description_file;\"?)",
    "ERROR: Can't open file '%s'!",
    "ERROR: reading file '%s' failed!",
    "EOF reached ('%s').",
    "ERROR: EOF while inside token ('%s')!",
    "%s",
    "%s",
    "ERROR: memory exhausted! Building LDF data failed!",
};
static_assert(sizeof(kReaderStatusMessages) / sizeof(kReaderStatusMessages[0]) ==
              kReaderStatusCount);

// The statuses' names, as dumps of a load show them.
// ORDER ReaderStatus
inline constexpr const char* kReaderStatusNames[] = {
    "Ok",        "Disabled",   "WrongInput",   "OpenFailed",  "ReadFailed",
    "EndOfFile", "EofInToken", "BufferMemory", "StackMemory", "DataMemory",
};
static_assert(sizeof(kReaderStatusNames) / sizeof(kReaderStatusNames[0]) == kReaderStatusCount);

inline const char* readerStatusName(ReaderStatus status) {
  uint32_t code = static_cast<uint32_t>(status);
  return code < kReaderStatusCount ? kReaderStatusNames[code] : "Unknown";
}

// The message template of `status`; statuses outside the table have none
// and get a fixed text without placeholder.
inline const char* readerStatusMessage(ReaderStatus status) {
  uint32_t code = static_cast<uint32_t>(status);
  return code < kReaderStatusCount ? kReaderStatusMessages[code] : "unknown status.";
}

}  // namespace lindec
