/*
 * Writes decoded signal values as CSV rows, as JSON lines and as a JSON array. The two table
 * writers walk the results with forEachSignalValue, build each row in one reused string and pass
 * it to emit, which ends the line, writes it and empties the string for the next row. The array
 * form appends to the caller's string and writes no file. The JSON forms share appendRaw and
 * appendValue, so a value looks the same in both.
 */
#include "cli/signal_table.h"

#include "cli/json.h"
#include "text/escaped.h"

namespace lindec::cli {

namespace {

using access::ItemSignals;
using access::SignalValue;

void appendRaw(std::string* out, const SignalValue& value) {
  if (value.rawIsNumber) {
    *out += value.raw;
  } else {
    appendJsonString(out, value.raw);
  }
}

// An absent value becomes the JSON word null, so the key is still there; the CSV leaves the cell
// empty instead.
void appendValue(std::string* out, const SignalValue& value) {
  *out += value.value ? formatSignalNumber(*value.value) : "null";
}

// A text of the LDF or the bus in the CSV: UTF-8 by the rule of the JSON
// outputs, so that the file is UTF-8 whatever the LDF's encoding, and its
// control characters escaped, so that each row is one line.
void appendCsvText(std::string* out, const std::string& text) {
  appendCsvField(out, text::escapeControls(faithfulUtf8(text)));
}

void emit(std::FILE* out, std::string* line) {
  line->push_back('\n');
  std::fwrite(line->data(), 1, line->size(), out);
  line->clear();
}

}  // namespace

void appendCsvField(std::string* out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    *out += field;
    return;
  }
  out->push_back('"');
  for (char c : field) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

void writeSignalsCsv(std::FILE* out, const std::vector<host::LayerResult>& results,
                     const access::InstanceView& instance, bool header) {
  std::string line = kSignalColumns;
  if (header) {
    emit(out, &line);
  } else {
    // The string still holds the column names here and they would run into the first row.
    line.clear();
  }
  forEachSignalValue(results, instance, [&](const ItemSignals& item, const SignalValue& value) {
    line += std::to_string(item.startTime) + ",";
    appendCsvText(&line, item.frame);
    line += "," + std::to_string(item.id) + ",";
    appendCsvText(&line, value.name);
    // A number or a hex string, neither of which needs quoting.
    line += "," + value.raw + ",";
    if (value.value) line += formatSignalNumber(*value.value);
    line.push_back(',');
    appendCsvText(&line, value.unit);
    line.push_back(',');
    appendCsvText(&line, value.text);
    // The flag belongs to the item, so the rows of one frame share it.
    line += item.error ? ",1" : ",0";
    emit(out, &line);
  });
}

void writeSignalsJsonl(std::FILE* out, const std::vector<host::LayerResult>& results,
                       const access::InstanceView& instance) {
  std::string line;
  forEachSignalValue(results, instance, [&](const ItemSignals& item, const SignalValue& value) {
    line += "{\"time_ns\":" + std::to_string(item.startTime) + ",\"frame\":";
    appendJsonString(&line, item.frame);
    line += ",\"id\":" + std::to_string(item.id) + ",\"signal\":";
    appendJsonString(&line, value.name);
    line += ",\"raw\":";
    appendRaw(&line, value);
    line += ",\"value\":";
    appendValue(&line, value);
    line += ",\"unit\":";
    appendJsonString(&line, value.unit);
    line += ",\"text\":";
    appendJsonString(&line, value.text);
    line += item.error ? ",\"error\":1}" : ",\"error\":0}";
    emit(out, &line);
  });
}

void appendSignalsJson(std::string* out, const std::vector<SignalValue>& values) {
  out->push_back('[');
  for (size_t i = 0; i < values.size(); ++i) {
    // The comma goes before each object but the first, so an empty list gives [].
    if (i > 0) out->push_back(',');
    *out += "{\"name\":";
    appendJsonString(out, values[i].name);
    *out += ",\"raw\":";
    appendRaw(out, values[i]);
    *out += ",\"value\":";
    appendValue(out, values[i]);
    *out += ",\"unit\":";
    appendJsonString(out, values[i].unit);
    *out += ",\"text\":";
    appendJsonString(out, values[i].text);
    out->push_back('}');
  }
  out->push_back(']');
}

}  // namespace lindec::cli
