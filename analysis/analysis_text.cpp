/*
 * Lays a finished analysis out as plain text for people, section after section in one growing
 * string. The tabular sections fill a grid of cells whose first row holds the headings, and
 * table() aligns it. The grid variable is reused, so a section must assign its headings before
 * adding rows. Absent values become dashes, words or blanks, which keeps later cells under their
 * headings. Baud, line quality and warnings appear only when there is something to show.
 */
#include "analysis/analysis_text.h"

#include "analysis/line_quality_output.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace lindec::analysis {

namespace {

// The attribute lets the compiler check the arguments against the pattern. GCC accepts it in this
// position only on a declaration, so the definition follows separately.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // vsnprintf writes at most 511 characters and a terminator here; longer text is cut off.
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// Nanoseconds in, microsecond resolution out: 1500000000 gives "1.500000 s".
std::string seconds(double ns) {
  return format("%.6f s", ns / 1e9);
}

std::string micro(double ns) {
  return format("%.1f", ns / 1e3 + 0.0);
}

std::string ms(double ns) {
  return format("%.3f", ns / 1e6 + 0.0);
}

// Pads each column to its widest cell; the first row is the heading.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; taking the maximum keeps a short row from dropping widths already
    // found.
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line = " ";
    for (size_t c = 0; c < row.size(); ++c) {
      // Together with the line's initial blank, the blank before each cell gives a two-space
      // indent and a one-space gap between columns.
      line += " " + row[c] + std::string(widths[c] - row[c].size(), ' ');
    }
    // Padding after the last filled cell is dropped, so empty trailing cells leave no blanks at
    // the line end.
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string analysisText(const BusAnalysis& a) {
  std::string out = "Bus\n";
  const BusSummary& bus = a.bus;
  out += format("  capture    %s to %s (%s), sample period %" PRId64 " ns\n",
                seconds(static_cast<double>(bus.start)).c_str(),
                seconds(static_cast<double>(bus.end)).c_str(),
                seconds(static_cast<double>(bus.end - bus.start)).c_str(), bus.samplePeriod);
  out += format("  frames     %" PRIu64 ", %" PRIu64 " with errors\n", bus.frames, bus.errors);
  out += format("  load       %.1f %%\n", bus.load * 100);
  if (bus.baudMean) {
    out += format("  baud       min %.1f, mean %.1f, max %.1f\n", *bus.baudMin, *bus.baudMean,
                  *bus.baudMax);
  }

  out += "\nIdentifiers (periods in ms)\n";
  std::vector<std::vector<std::string>> rows = {
      {"id", "name", "headers", "answered", "parity", "checksum", "incomplete", "no-response",
       "framing", "undefined", "period min", "mean", "max", "stddev", "distinct"}};
  for (const IdentifierStats& id : a.ids) {
    std::vector<std::string> row = {format("0x%02X", id.id),       id.name.value_or("-"),
                                    std::to_string(id.headers),    std::to_string(id.answered),
                                    std::to_string(id.parity),     std::to_string(id.checksum),
                                    std::to_string(id.incomplete), std::to_string(id.noResponse),
                                    std::to_string(id.framing),    std::to_string(id.undefined)};
    if (id.periodNs) {
      for (double v :
           {id.periodNs->min, id.periodNs->mean, id.periodNs->max, id.periodNs->stddev}) {
        row.push_back(ms(v));
      }
    } else {
      // Four dashes stand in for min, mean, max and stddev, so that the distinct count still lands
      // in the fifteenth column.
      row.insert(row.end(), 4, "-");
    }
    row.push_back(std::to_string(id.distinctData));
    rows.push_back(std::move(row));
  }
  out += table(rows);

  out += "\nEvents\n";
  if (a.events.empty()) out += "  none\n";
  // Assigning replaces the identifier rows; without it they would be printed again under the
  // events.
  rows = {{"time", "event", "length", "first header after"}};
  for (const BusEvent& event : a.events) {
    std::string length = event.type == BusEvent::Type::GoToSleep ? "" : ms(event.lengthNs) + " ms";
    if (event.untilCaptureEnd) length += " (to the end of the capture)";
    std::string first;
    if (event.type == BusEvent::Type::WakeUp) {
      // "none" is said only of a wake-up with no header credited to it; other events leave the
      // cell blank.
      first = event.firstHeaderDelayNs ? ms(*event.firstHeaderDelayNs) + " ms" : "none";
    }
    rows.push_back({seconds(static_cast<double>(event.start)),
                    std::string(eventName(event.type).words), length, first});
  }
  if (!a.events.empty()) out += table(rows);

  out += "\nSchedule tables\n";
  if (a.tables.empty()) out += "  none in the LDF\n";
  for (const ScheduleTable& t : a.tables) {
    out += format("  %s: %zu entries\n", t.name.c_str(), t.entries.size());
  }
  for (const ScheduleRun& run : a.runs) {
    out += format("\nRun of %s from %s to %s: %" PRIu64 " missing, %" PRIu64 " foreign\n",
                  run.table.c_str(), seconds(static_cast<double>(run.start)).c_str(),
                  seconds(static_cast<double>(run.end)).c_str(), run.missing, run.foreign);
    rows = {{"slot", "delay ms", "observed min", "mean", "max", "mean - delay", "count"}};
    for (const SlotStats& slot : run.slots) {
      std::vector<std::string> row = {slot.label, format("%g", slot.delayMs)};
      if (slot.observedNs) {
        row.push_back(ms(slot.observedNs->min));
        row.push_back(ms(slot.observedNs->mean));
        row.push_back(ms(slot.observedNs->max));
        // The delay is in milliseconds and the mean in nanoseconds, so the delay is scaled up
        // first. A 10 ms slot observed at a mean of 10020000 ns gives +0.020.
        row.push_back(format("%+.3f", (slot.observedNs->mean - slot.delayMs * 1e6) / 1e6 + 0.0));
      } else {
        // The dashes cover the three observed figures and the difference, which cannot be formed
        // without a mean.
        row.insert(row.end(), 4, "-");
      }
      row.push_back(std::to_string(slot.count));
      rows.push_back(std::move(row));
    }
    out += table(rows);
  }

  // The optional times are dereferenced unchecked here and in the rows below, which relies on the
  // longest list holding answered frames only. A frame of 6000000 ns against a nominal 5000000 ns
  // gives 1.200.
  auto ratio = [](const FrameTiming& f) { return *f.frameNs / f.nominalFrameNs; };
  out += "\nLongest frames against nominal (times in us)\n";
  rows = {{"time", "id", "baud", "break bits", "header", "resp. space", "response", "frame",
           "nominal", "ratio", ""}};
  for (const FrameTiming& f : a.longest) {
    std::string flags;
    // The trailing blank separates the two flags; when this one stands alone, table() trims it.
    if (f.headerTooLong) flags += "header too long ";
    if (f.frameTooLong) flags += "frame too long";
    rows.push_back({seconds(static_cast<double>(f.start)), format("0x%02X", f.id),
                    format("%.1f", f.baud), format("%.2f", f.breakBits), micro(f.headerNs),
                    micro(*f.responseSpaceNs), micro(*f.responseNs), micro(*f.frameNs),
                    micro(f.nominalFrameNs), format("%.3f", ratio(f)), flags});
  }
  out += a.longest.empty() ? "  none answered\n" : table(rows);

  if (a.line) out += lineQualityText(*a.line);
  if (!a.warnings.empty()) {
    out += "\nWarnings\n";
    for (const std::string& warning : a.warnings)
      out += "  " + warning + "\n";
  }
  return out;
}

}  // namespace lindec::analysis
