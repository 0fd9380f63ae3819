// Each layer-3 item's signal values, taken from the one signal-value code
// the signal tables use, so the page shows what they show. A signal takes
// few distinct raw values: each (signal, raw) pair is written once in a
// table of the meta, and the items name their pairs by index.
#pragma once

#include "report/column_pack.h"
#include "report/report_input.h"
#include "report/string_table.h"

namespace lindec::report {

// Packs the columns "l3.values" (how many values an item has) and
// "sv.pair" (each value's pair, the items' values one after another), and
// returns the pair table: [signal, raw, value, unit, text, rule] a pair,
// `signal` the index in the LDF's signal list, `raw` a number or (signals
// longer than 16 bits) hex text, `value` a number or null, `unit` and
// `text` places in `strings` (0 for none) and `rule` a place in
// signalRuleNames().
nlohmann::json packSignalValues(const ReportInput& input, StringTable* strings, ColumnPack* pack);

// The names of the rules that give a signal its value, in the order the
// pair table numbers them.
nlohmann::json signalRuleNames();

}  // namespace lindec::report
