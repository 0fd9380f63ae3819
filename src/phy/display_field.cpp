/*
 * Turns one layer-1 record into styled host text: its kind picks the wording, and only a data byte
 * shows a value and error flags.
 */
#include "phy/display_field.h"

#include "lindec/records.h"
#include "lindec/text_styles.h"
#include "support/host_output.h"

namespace lindec {

namespace {}  // namespace

void displayField(ProtoHost* output, const void* record, void* /*context*/) {
  const auto* field = static_cast<const Layer1Record*>(record);
  setTextStyle(output, kStylePlain);
  switch (field->kind) {
    case KindBreak:
      writeFormatted(output, "breakfield");
      break;
    case KindSync:
      writeFormatted(output, "syncfield");
      break;
    case KindData:
      setTextStyle(output, kStyleLabel);
      writeFormatted(output, "databyte: ");
      setTextStyle(output, kStylePlain);
      writeFormatted(output, "0x%.2x", field->value);
      if (field->flags != 0) {
        setTextStyle(output, kStyleError);
        // Tested separately because a stop bit window with an undefined level sets both flags, and
        // then both messages follow the byte.
        if (field->flags & StopBitError) writeFormatted(output, "   ERROR: stopbit!");
        if (field->flags & UndefinedBitValue) writeFormatted(output, "   ERROR: undef bit value!");
      }
      break;
    // An unknown kind writes no text.
    default:
      break;
  }
}

}  // namespace lindec
