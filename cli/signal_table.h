// Signal tables: one row per decoded signal value, for spreadsheets,
// pandas or DuckDB, and the same values as JSON for layer-3 records.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "decoder_access/signal_values.h"
#include "host/decode_pass.h"

namespace lindec::cli {

// The columns of both tables, in order.
inline constexpr const char* kSignalColumns = "time_ns,frame,id,signal,raw,value,unit,text,error";

// Calls row(ItemSignals, SignalValue) for every signal value of every
// layer-3 item in `results`, in order: the rows of every signal table.
template <typename Row>
void forEachSignalValue(const std::vector<host::LayerResult>& results,
                        const access::InstanceView& instance, Row row) {
  for (const auto& result : results) {
    if (result.layer != 3) continue;
    access::ItemSignals signals;
    for (int32_t i = 0; i < result.count(); ++i) {
      const auto& item = *static_cast<const Layer3Record*>(result.record(i));
      if (!access::itemSignals(instance, item, &signals)) continue;
      for (const access::SignalValue& value : signals.values)
        row(signals, value);
    }
  }
}

// CSV with a header row of kSignalColumns; fields quoted where they need it.
// `header` false leaves the header row out (the later windows of a stream).
void writeSignalsCsv(std::FILE* out, const std::vector<host::LayerResult>& results,
                     const access::InstanceView& instance, bool header = true);
// `field` as a CSV field: quoted where it holds a comma, a quote or a line end.
void appendCsvField(std::string* out, const std::string& field);

// A signal's value as every view writes it (decoder_access/signal_values).
using access::formatSignalNumber;

// One JSON object per row, with the same keys.
void writeSignalsJsonl(std::FILE* out, const std::vector<host::LayerResult>& results,
                       const access::InstanceView& instance);

// `[{"name","raw","value","unit","text"},…]`: raw a number (a hex string
// for byte arrays), value a number or null.
void appendSignalsJson(std::string* out, const std::vector<access::SignalValue>& values);

}  // namespace lindec::cli
