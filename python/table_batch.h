// A decode's records as the columns of the Python module's tables, one
// batch per window of the stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lindec::python {

// One row per layer-2 record, as the frame view lists them. -1 stands for
// "none" in the small integer columns.
struct FrameRows {
  std::vector<int64_t> start;
  std::vector<int64_t> end;
  std::vector<int16_t> id;   // the identifier; the byte received for a PID error
  std::vector<int16_t> pid;  // the protected identifier (received byte for a PID error)
  std::vector<std::string> name;
  std::vector<bool> named;           // false: the LDF names no frame for it
  std::vector<const char*> kind;     // "UF", "ET", ...; null for header-less bytes
  std::vector<std::string> data;     // the data bytes, checksum not included
  std::vector<int16_t> checksum;     // none when the frame has no checksum byte
  std::vector<uint8_t> flags;        // Layer2Flags
  std::vector<uint16_t> faults;      // faults::FaultSet: what the views call its errors
  std::vector<std::string> remarks;  // the remarks of its display

  size_t size() const { return start.size(); }
};

// One row per decoded signal value, the columns of the signal tables.
struct SignalRows {
  std::vector<int64_t> time;
  std::vector<std::string> frame;
  std::vector<int16_t> id;
  std::vector<std::string> signal;
  std::vector<std::string> raw;
  std::vector<bool> rawIsNumber;
  std::vector<double> value;  // NaN when there is none
  std::vector<std::string> unit;
  std::vector<std::string> text;
  std::vector<bool> error;

  size_t size() const { return time.size(); }
};

// Every record of one layer with the plug-in's own text for it.
struct RecordRows {
  std::vector<int64_t> index;  // in the whole decode
  std::vector<int64_t> start;
  std::vector<int64_t> end;  // layers 1 and 2
  std::vector<std::string> display;
  std::vector<std::string> label;  // layer 3

  size_t size() const { return index.size(); }
};

struct TableBatch {
  size_t bus = 0;       // index among the decode's buses
  std::string busName;  // its channel's name
  FrameRows frames;
  SignalRows signals;
  std::array<RecordRows, 4> records;  // by layer; 0 unused
};

}  // namespace lindec::python
