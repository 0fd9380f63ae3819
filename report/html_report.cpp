/*
 * Writes a report as one HTML page that carries the data of one or more buses. The pack functions
 * turn each bus's transitions, records and signal values into integer columns, with texts replaced
 * by numbers from a string table that the buses share. writePage() then compresses the columns,
 * builds the meta JSON and writes the template with its markers filled. The layout and the string
 * list grow while packing, so both are read only after the last bus is packed.
 */
#include "report/html_report.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "faults/frame_faults.h"
#include "report/column_pack.h"
#include "report/page_sources.h"
#include "report/signal_value_pack.h"
#include "report/stats_adapter.h"
#include "report/string_table.h"

namespace lindec::report {

namespace {

using nlohmann::json;

// A ColumnPack has one open column at a time: begin(), a put() for each row, end(). That is why
// the pack functions walk the same records once per column instead of filling several in one loop.
void packTransitions(const ReportInput& input, ColumnPack* pack) {
  const auto& transitions = *input.transitions;
  Ticker ticker(input, "packing transitions", transitions.size());
  // Times are stored as differences, starting from 0: 1000, 1010, 1025 become 1000, 10, 15.
  pack->begin("tr.time", true);
  for (size_t i = 0; i < transitions.size(); ++i) {
    ticker.tick(i);
    pack->put(transitions[i].time);
  }
  pack->end();
  // Row i belongs to row i of tr.time; a level that is not zero is packed as 1.
  pack->begin("tr.level", false);
  for (const auto& transition : transitions)
    pack->put(transition.level != 0);
  pack->end();
}

// The raw line's short pulses, for the marks on the waveform's line lane;
// no columns when the analysis has no line-quality figures.
void packGlitches(const ReportInput& input, ColumnPack* pack) {
  if (input.analysis == nullptr || !input.analysis->line) return;
  // The three columns have one row per kept pulse and belong together by position.
  const std::vector<noise::ShortPulse>& pulses = input.analysis->line->kept;
  pack->begin("gl.start", true);
  for (const noise::ShortPulse& p : pulses)
    pack->put(p.start);
  pack->end();
  pack->begin("gl.width", false);
  for (const noise::ShortPulse& p : pulses)
    pack->put(p.width);
  pack->end();
  pack->begin("gl.level", false);
  for (const noise::ShortPulse& p : pulses)
    pack->put(p.level);
  pack->end();
}

void packLayer1(const ReportInput& input, ColumnPack* pack) {
  const auto& l1 = input.layer1;
  Ticker ticker(input, "packing layer 1", l1.count);
  pack->begin("l1.start", true);
  for (size_t i = 0; i < l1.count; ++i) {
    ticker.tick(i);
    pack->put(l1[i].startTime);
  }
  pack->end();
  // Lengths vary little from one field to the next: their differences pack small.
  pack->begin("l1.length", true);
  // Lengths of 520, 521, 520 are stored as 520, 1, -1. A difference from -64 to 63 takes one byte,
  // while 520 itself takes two.
  for (size_t i = 0; i < l1.count; ++i)
    pack->put(l1[i].endTime - l1[i].startTime);
  pack->end();
  pack->begin("l1.kind", false);
  for (size_t i = 0; i < l1.count; ++i)
    pack->put(l1[i].kind);
  pack->end();
  pack->begin("l1.flags", false);
  for (size_t i = 0; i < l1.count; ++i)
    pack->put(l1[i].flags);
  pack->end();
  pack->begin("l1.value", false);
  for (size_t i = 0; i < l1.count; ++i)
    pack->put(l1[i].value);
  pack->end();
}

// Each layer-2 record's LDF frame, from the layer-3 item that holds it:
// the decoder resolved the identifier with the configuration in force.
std::vector<int64_t> framesOfRecords(const ReportInput& input) {
  // 0 stands for no frame and frame n is stored as n + 1, so that frame 0 can be told from none.
  std::vector<int64_t> frames(input.layer2.count, 0);
  for (size_t i = 0; i < input.layer3.count; ++i) {
    const Layer3Record& item = input.layer3[i];
    int64_t first = input.firstRecordIndex(item);
    // Items without records, without a known frame or marking idle time leave their records at 0.
    if (first < 0 || item.frame == kNoFrame || (item.flags & IdleMarker)) continue;
    for (uint32_t k = 0; k < item.recordCount; ++k) {
      auto index = static_cast<size_t>(first) + k;
      // An item with first 10 and a count of 3 sets records 10, 11 and 12; the test leaves out
      // indexes past the end of layer 2.
      if (index < frames.size()) frames[index] = static_cast<int64_t>(item.frame) + 1;
    }
  }
  return frames;
}

void packLayer2(const ReportInput& input, StringTable* strings, ColumnPack* pack) {
  const auto& l2 = input.layer2;
  Ticker ticker(input, "packing layer 2", l2.count);
  pack->begin("l2.start", true);
  for (size_t i = 0; i < l2.count; ++i) {
    ticker.tick(i);
    pack->put(l2[i].startTime);
  }
  pack->end();
  pack->begin("l2.length", true);
  for (size_t i = 0; i < l2.count; ++i)
    pack->put(l2[i].endTime - l2[i].startTime);
  pack->end();
  // Packs one whole column, taking each record's value from the function given.
  auto column = [&](const char* name, bool delta, auto field) {
    pack->begin(name, delta);
    for (size_t i = 0; i < l2.count; ++i)
      pack->put(field(l2[i]));
    pack->end();
  };
  column("l2.flags", false, [](const Layer2Record& r) { return r.flags; });
  // The faults as every view counts them, one bit per kind of meta.faultKinds.
  column("l2.faults", false, [](const Layer2Record& r) { return faults::faultsOf(r); });
  column("l2.id", false, [](const Layer2Record& r) { return r.id; });
  column("l2.diag", false, [](const Layer2Record& r) { return r.diagClass; });
  column("l2.count", false, [](const Layer2Record& r) { return r.dataCount; });
  column("l2.checksum", false, [](const Layer2Record& r) { return r.checksum; });
  // As differences, a generation equal to the one before costs one byte however large it is.
  column("l2.config", true, [](const Layer2Record& r) { return r.configGeneration; });
  // Texts are packed as their numbers in the string table, with 0 where there is no text or no
  // function to look it up.
  column("l2.text", false, [&](const Layer2Record& r) {
    std::optional<std::string> text;
    if (input.layer2Text) text = input.layer2Text(r.text);
    return text ? strings->add(text->c_str()) : 0;
  });
  std::vector<int64_t> frames = framesOfRecords(input);
  pack->begin("l2.frame", false);
  for (int64_t frame : frames)
    pack->put(frame);
  pack->end();
  // The bytes of the records follow one another without separators, and l2.count tells them apart:
  // with counts of 2, 0 and 4, the third record's bytes are rows 2 to 5.
  pack->begin("l2.data", false);
  for (size_t i = 0; i < l2.count; ++i) {
    const uint8_t* data = frameData(l2[i]);
    for (uint32_t k = 0; k < l2[i].dataCount && data != nullptr; ++k)
      pack->put(data[k]);
  }
  pack->end();
}

void packLayer3(const ReportInput& input, StringTable* strings, ColumnPack* pack) {
  const auto& l3 = input.layer3;
  Ticker ticker(input, "packing layer 3", l3.count);
  pack->begin("l3.start", true);
  for (size_t i = 0; i < l3.count; ++i) {
    ticker.tick(i);
    pack->put(l3[i].startTime);
  }
  pack->end();
  auto column = [&](const char* name, bool delta, auto field) {
    pack->begin(name, delta);
    for (size_t i = 0; i < l3.count; ++i)
      pack->put(field(l3[i]));
    pack->end();
  };
  column("l3.flags", false, [](const Layer3Record& r) { return r.flags; });
  column("l3.errorFrame", false, [](const Layer3Record& r) { return r.errorFrame; });
  // Numbered as in l2.frame: 0 for none, otherwise the frame plus one.
  column("l3.frame", false, [](const Layer3Record& r) {
    return r.frame == kNoFrame ? 0 : static_cast<int64_t>(r.frame) + 1;
  });
  column("l3.node", false, [](const Layer3Record& r) { return r.node; });
  // A negative index, which framesOfRecords() skips, is packed as it is; the zigzag coding takes
  // negative values.
  column("l3.first", true, [&](const Layer3Record& r) { return input.firstRecordIndex(r); });
  column("l3.count", false, [](const Layer3Record& r) { return r.recordCount; });
  // 0 when the label is empty or the input has no label function.
  column("l3.label", false, [&](const Layer3Record& r) {
    std::string label = input.layer3Label ? input.layer3Label(r) : std::string();
    return label.empty() ? 0 : strings->add(label.c_str());
  });
}

// The parts of the database the page uses.
json pageDatabase(const json& ldf) {
  // A null database tells the page that there is none, and the bus then adds no signals to the
  // total.
  if (!ldf.is_object()) return nullptr;
  json page = json::object();
  for (const char* key : {"status", "protocolVersion", "speedKbps", "channelName", "master",
                          "signals", "frames", "encodingTypes"}) {
    if (ldf.contains(key)) page[key] = ldf[key];
  }
  json nodes = json::array();
  // Nodes are cut down to two fields; a missing index becomes 0 and a missing name an empty
  // string.
  for (const json& node : ldf.value("nodes", json::array()))
    nodes.push_back({{"index", node.value("index", 0)}, {"name", node.value("name", "")}});
  page["nodes"] = nodes;
  return page;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as it would match at every position.
void replaceAll(std::string* text, std::string_view from, std::string_view to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at)) {
    text->replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

std::string scriptSafeJson(const json& value) {
  // The replace handler turns invalid UTF-8 into the replacement character; the default handler
  // would throw.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string safe;
  safe.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        safe += "\\u003c";
        break;
      case '>':
        safe += "\\u003e";
        break;
      case '&':
        safe += "\\u0026";
        break;
      default:
        safe.push_back(c);
    }
  }
  return safe;
}

// Each input character is looked at once, so the ampersands of the inserted entities are not
// escaped again.
std::string htmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // A title holding "@META@" would otherwise be taken for that marker when writePage() looks
      // for it.
      case '@':  // the page template's markers start with it
        out += "&#64;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

namespace {

uint64_t errorCount(const ReportInput& input) {
  uint64_t errors = 0;
  for (size_t i = 0; i < input.layer2.count; ++i) {
    // Counts records and not faults: a record with two faults adds one.
    if (faults::faultsOf(input.layer2[i]) != 0) ++errors;
  }
  return errors;
}

// What the page knows of one bus besides its columns.
json busMeta(const ReportInput& input, const json& database) {
  json meta = {{"ldf", input.ldfName.empty() ? json(nullptr) : json(input.ldfName)},
               {"samplePeriodNs", input.samplePeriodNs},
               {"database", database},
               {"stats", busStatistics(input)}};
  if (input.framesFromLayer1) meta["framesFrom"] = "layer1";
  return meta;
}

// The list must not be empty, since front() is read. named chooses the shape of the page: prefixed
// columns with a list of buses, or one bus whose meta sits at the top level. *figures is filled
// only on success.
bool writePage(const std::vector<const ReportInput*>& buses, bool named, std::FILE* out,
               ReportFigures* figures, std::string* error) {
  // Transitions and records are packed apart, so that each share of the
  // file is known.
  ColumnPack edges, records;
  StringTable strings;
  uint64_t frames = 0, errors = 0;
  size_t signals = 0;
  json busList = json::array();
  for (size_t k = 0; k < buses.size(); ++k) {
    const ReportInput& input = *buses[k];
    if (named) {
      // The prefix keeps equal column names apart: bus 1's layer-1 starts are "1/l1.start". It has
      // to be set before the bus's first begin().
      edges.setPrefix(std::to_string(k) + "/");
      records.setPrefix(std::to_string(k) + "/");
    }
    packTransitions(input, &edges);
    packLayer1(input, &records);
    packLayer2(input, &strings, &records);
    packLayer3(input, &strings, &records);
    json signalValues = packSignalValues(input, &strings, &records);
    packGlitches(input, &records);
    frames += input.layer2.count;
    errors += errorCount(input);
    const json database = pageDatabase(input.ldf);
    signals += database.is_object() ? database["signals"].size() : 0;
    json meta = busMeta(input, database);
    meta["signalValues"] = std::move(signalValues);
    meta["name"] = input.busName;
    busList.push_back(std::move(meta));
  }
  const ReportInput& first = *buses.front();
  if (first.progress) first.progress("compressing", 0, 1);
  std::string edgeData, recordData;
  if (!edges.encode(&edgeData, error) || !records.encode(&recordData, error)) return false;
  // The edges' columns come first in the joined list, but the bytes stay in two streams; a
  // column's byte count applies within its own stream.
  json layout = edges.layout();
  for (const json& column : records.layout())
    layout.push_back(column);
  json faultKinds = json::array();
  for (const faults::FaultName& kind : faults::kFaultNames)
    faultKinds.push_back({{"name", kind.name}, {"words", kind.words}});
  // What the page counts as an error besides l2.faults, and the flags it
  // reads, from the records' own enums rather than copied numbers.
  const json recordFlags = {
      {"headerless", Headerless},
      {"incomplete", Incomplete},
      {"layer1Errors", StopBitError | UndefinedBitValue},
      {"layer3Faults", faults::kItemFaults},
      {"layer3Idle", IdleMarker},
  };
  // ORDER LAYER1 KINDS: the names of the layer-1 field kinds by number.
  const json fieldKinds = json::array({"break", "sync", "data"});
  // The array above is indexed by kind number, so the build fails if the enum is renumbered.
  static_assert(KindBreak == 0 && KindSync == 1 && KindData == 2, "ORDER LAYER1 KINDS");
  json meta = {{"title", first.title},
               {"fieldKinds", fieldKinds},
               {"capture", first.captureName},
               {"columns", layout},
               {"strings", strings.list()},
               {"faultKinds", faultKinds},
               {"recordFlags", recordFlags},
               {"signalRules", signalRuleNames()},
               {"samplePeriodNs", first.samplePeriodNs}};
  if (named) {
    // The keys of a one-bus page stay present but null. A bus's position in the list is the number
    // in its columns' prefix.
    meta["ldf"] = nullptr;
    meta["database"] = nullptr;
    meta["stats"] = nullptr;
    meta["buses"] = std::move(busList);
  } else {
    // A page of one bus carries its bus's meta as its own.
    for (auto& [key, value] : busList[0].items()) {
      // samplePeriodNs is set a second time here, to the same value, as the only bus is also the
      // first.
      if (key != "name") meta[key] = std::move(value);
    }
  }
  const ReportInput& input = first;

  // A copy, because replaceAll() edits it in place.
  std::string page = kPageTemplate;
  // The page's own texts first; the data is written around the markers left.
  replaceAll(&page, "@CSP@", kPageCsp);
  replaceAll(&page, "@STYLE@", kPageStyle);
  replaceAll(&page, "@TITLE@", htmlText(input.title));
  replaceAll(&page, "@FRAMES@", std::to_string(frames));
  replaceAll(&page, "@ERRORS@", std::to_string(errors));
  replaceAll(&page, "@SIGNALS@", std::to_string(signals));
  const std::string metaJson = scriptSafeJson(meta);
  // The order must be that of the markers in the template: each search starts behind the marker
  // before it, so one that stands earlier is not found and the report fails.
  const std::pair<std::string_view, std::string_view> parts[] = {
      {"@META@", metaJson},
      {"@EDGES@", edgeData},
      {"@RECORDS@", recordData},
      {"@SCRIPT@", kPageScript},
  };
  // A view into page, which must not change from here on. The contents are written from their own
  // strings and are not searched, so marker text inside the data does no harm.
  std::string_view rest = page;
  uint64_t total = 0;
  auto write = [&](std::string_view part) {
    // Counted before the write is known to have worked; the total is used only when all writes
    // did.
    total += part.size();
    return std::fwrite(part.data(), 1, part.size(), out) == part.size();
  };
  for (auto [marker, content] : parts) {
    size_t at = rest.find(marker);
    if (at == std::string_view::npos) {
      *error = "the page template lacks its marker " + std::string(marker);
      return false;
    }
    if (!write(rest.substr(0, at)) || !write(content)) {
      *error = "cannot write the report";
      return false;
    }
    // With "ab@META@cd" left, at is 2: "ab" and the JSON are written, and "cd" remains for the
    // next marker.
    rest.remove_prefix(at + marker.size());
  }
  // What follows the last marker is the end of the page.
  if (!write(rest)) {
    *error = "cannot write the report";
    return false;
  }
  figures->layer2Frames = frames;
  figures->fileBytes = total;
  // These are sizes of the base64 text, four characters for three compressed bytes, so they
  // compare directly with fileBytes.
  figures->transitionBytes = edgeData.size();
  figures->recordBytes = recordData.size();
  return true;
}

}  // namespace

bool writeReport(const ReportInput& input, std::FILE* out, ReportFigures* figures,
                 std::string* error) {
  // With named false the columns get no prefix and the bus's name is left out of the page's meta.
  return writePage({&input}, false, out, figures, error);
}

bool writeBusReport(const std::vector<const ReportInput*>& buses, std::FILE* out,
                    ReportFigures* figures, std::string* error) {
  // Caught here because writePage() reads the first bus; nothing has been written to the file yet.
  if (buses.empty()) {
    *error = "no bus to report";
    return false;
  }
  return writePage(buses, true, out, figures, error);
}

}  // namespace lindec::report
