/*
 * Collects the signal values of the layer-3 items into two flat columns and a table of distinct
 * (signal, raw) pairs. packSignalValues asks the input's callback for an item's values, PairTable
 * turns each into a pair index, and the columns are written once the loop has finished. Units and
 * texts go to the caller's StringTable, so the returned table can only be read together with it.
 */
#include "report/signal_value_pack.h"

#include <charconv>
#include <string_view>
#include <unordered_map>

namespace lindec::report {

namespace {

using access::SignalValue;

// ORDER SIGNAL RULES: SignalValue::Rule's order.
constexpr std::string_view kSignalRuleNames[] = {"none", "logical", "physical", "bcd", "ascii"};
// The check counts up to Ascii, so Ascii has to stay the last rule for it to cover all of them.
static_assert(sizeof kSignalRuleNames / sizeof kSignalRuleNames[0] ==
                  static_cast<size_t>(SignalValue::Rule::Ascii) + 1,
              "one name per signal rule");

nlohmann::json rawOf(const SignalValue& value) {
  if (!value.rawIsNumber) return value.raw;
  int64_t number = 0;
  std::from_chars(value.raw.data(), value.raw.data() + value.raw.size(), number);
  return number;
}

class PairTable {
 public:
  PairTable(const nlohmann::json& ldf, StringTable* strings) : strings_(strings) {
    // Without an LDF the JSON is null, the index stays empty and add() returns -1.
    if (!ldf.is_object() || !ldf.contains("signals")) return;
    const nlohmann::json& signals = ldf["signals"];
    for (size_t i = 0; i < signals.size(); ++i)
      signalIndex_.try_emplace(signals[i].value("name", ""), static_cast<int64_t>(i));
  }

  // The pair's index, or -1 for a signal the LDF's list lacks.
  int64_t add(const SignalValue& value) {
    auto signal = signalIndex_.find(value.name);
    if (signal == signalIndex_.end()) return -1;
    std::string key = std::to_string(signal->second);
    // The colon keeps index and raw apart: signal 1 with raw 23 and signal 12 with raw 3 would
    // otherwise share the key 123.
    key.push_back(':');
    key += value.raw;
    auto [it, added] = pairIndex_.try_emplace(std::move(key), static_cast<int64_t>(pairs_.size()));
    if (added) {
      // Value, unit, text and rule come from the pair's first occurrence; later ones only get its
      // index.
      pairs_.push_back({signal->second, rawOf(value),
                        value.value ? nlohmann::json(*value.value) : nlohmann::json(nullptr),
                        textId(value.unit), textId(value.text), static_cast<int>(value.rule)});
    }
    return it->second;
  }

  nlohmann::json take() { return std::move(pairs_); }

 private:
  int64_t textId(const std::string& text) { return text.empty() ? 0 : strings_->add(text.c_str()); }

  StringTable* strings_;
  std::unordered_map<std::string, int64_t> signalIndex_;
  std::unordered_map<std::string, int64_t> pairIndex_;
  nlohmann::json pairs_ = nlohmann::json::array();
};

}  // namespace

nlohmann::json signalRuleNames() {
  nlohmann::json names = nlohmann::json::array();
  for (std::string_view name : kSignalRuleNames)
    names.push_back(name);
  return names;
}

nlohmann::json packSignalValues(const ReportInput& input, StringTable* strings, ColumnPack* pack) {
  PairTable table(input.ldf, strings);
  std::vector<uint32_t> counts(input.layer3.count, 0);
  std::vector<uint32_t> pairs;
  if (input.layer3Signals) {
    access::ItemSignals signals;
    Ticker ticker(input, "packing signal values", input.layer3.count);
    for (size_t i = 0; i < input.layer3.count; ++i) {
      ticker.tick(i);
      if (!input.layer3Signals(input.layer3[i], &signals)) continue;
      for (const SignalValue& value : signals.values) {
        const int64_t pair = table.add(value);
        // A value without a pair is left out of the count too, so the counts add up to the length
        // of pairs. With counts 2, 0 and 3, the third item's pairs are at 2 to 4.
        if (pair < 0) continue;
        pairs.push_back(static_cast<uint32_t>(pair));
        ++counts[i];
      }
    }
  }
  pack->begin("l3.values", false);
  for (uint32_t count : counts)
    pack->put(count);
  pack->end();
  pack->begin("sv.pair", false);
  for (uint32_t pair : pairs)
    pack->put(pair);
  pack->end();
  return table.take();
}

}  // namespace lindec::report
