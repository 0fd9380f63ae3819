// The decoded value of every signal of a layer-3 item, as data rather than
// display text: the one source of the signal tables and of the "signals"
// of layer-3 JSON records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder_access/instance_view.h"
#include "lindec/records.h"

namespace lindec::access {

struct SignalValue {
  std::string name;
  // Signals of up to 16 bits: the raw value in decimal. Longer ones (byte
  // arrays): their value bytes in hex, value byte 0 first.
  std::string raw;
  bool rawIsNumber = true;
  // The physical value, the raw number of a logical value, or the number
  // BCD digits spell; none for ASCII, for digits above 9 and for signals
  // without an encoding rule that fits. A physical value is rounded to the
  // decimals its scale and offset are written with: a scale of 0.1 gives
  // 0.3 for the raw value 3, not the 0.30000000000000004 of the binary
  // product, and a whole scale and offset give a whole number.
  std::optional<double> value;
  std::string unit;  // physical values only
  // The logical value's text, the BCD digits ('?' for a nibble above 9) or
  // the ASCII text (trailing NULs dropped, inner ones as blanks).
  std::string text;
  // The rule that gave the value; None for a signal whose LDF gives no
  // encoding, or none that fits the raw value.
  enum class Rule { None, Logical, Physical, Bcd, Ascii } rule = Rule::None;
};

struct ItemSignals {
  int64_t startTime = 0;  // of the frame, ns
  std::string frame;      // the frame whose signals these are (an event-triggered
                          // frame's: the associated frame that answered)
  uint8_t id = 0;         // the identifier received
  bool error = false;     // the item is a faulty frame or a broken PDU
  std::vector<SignalValue> values;
};

// The signals of `item` through the LDF database of the instance `view`
// shows (an empty view, of another plug-in, gives nothing).
// False for items without signals: idle markers, header-less traffic,
// diagnostic frames and PDUs, frames the database does not name. An empty
// event-triggered slot (a header nobody answered) is a frame with none. Signals
// that do not lie within the frame's length and the bytes received, and
// signals the LDF never defined, are left out.
bool itemSignals(const InstanceView& view, const Layer3Record& item, ItemSignals* out);

// A signal's number as every view writes it: the shortest decimal that
// reads back as it, so a whole number has no decimals.
std::string formatSignalNumber(double value);

// A signal's value as a view shows it beside its name: a physical value
// with its unit, a logical value's text, the BCD digits or the ASCII text,
// and the raw value of a signal without an encoding.
std::string shownSignalValue(const SignalValue& value);

}  // namespace lindec::access
