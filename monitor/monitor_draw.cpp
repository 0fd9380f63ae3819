/*
 * Lays the model out as lines of text and wraps them in terminal escapes. drawScreen calls
 * screenLines, which puts the title first and then gives each bus a share of the height left for
 * its figures and its table or frame list. Lines are built as styled pieces and go through fitLine
 * with the screen's width. The model is only read; wallNs decides which table rows are still
 * highlighted.
 */
#include "monitor/monitor_draw.h"

#include <algorithm>
#include <cstdio>

#include "monitor/key_bindings.h"
#include "monitor/screen_lines.h"

namespace lindec::monitor {

namespace {

constexpr size_t kDataColumns = 8 * 3 - 1;  // eight bytes "00 11 .. 77"
constexpr size_t kMinNameColumns = 4;
constexpr size_t kMaxNameColumns = 24;
constexpr const char* kSignalSeparator = " | ";

std::string hexByte(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The high nibble comes first, so 60 gives "3C"; bits above the low eight are dropped.
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

std::string idText(int row) {
  return row == kHeaderlessRow ? "--" : "0x" + hexByte(static_cast<unsigned>(row));
}

std::string dataText(const std::vector<uint8_t>& data) {
  std::string text;
  for (uint8_t byte : data) {
    if (!text.empty()) text += ' ';
    text += hexByte(byte);
  }
  return text.empty() ? "--" : text;
}

std::string signalsText(const std::vector<ShownSignal>& signals) {
  std::string text;
  for (const ShownSignal& signal : signals) {
    if (!text.empty()) text += kSignalSeparator;
    text += signal.name + ": " + signal.value;
  }
  return text;
}

std::string format(const char* pattern, double value) {
  // The pattern must hold exactly one conversion, for a double. snprintf cuts the text at 47
  // characters and still ends it.
  char text[48];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// "checksum 2 framing 1": the kinds a row has counted, in the table's order,
// by the names every view gives them.
std::string errorsText(const std::array<uint64_t, faults::kFaultKindCount>& errors) {
  std::string text;
  for (size_t k = 0; k < faults::kFaultKindCount; ++k) {
    if (errors[k] == 0) continue;
    if (!text.empty()) text += ' ';
    text += std::string(faults::kFaultNames[k].name) + " " + std::to_string(errors[k]);
  }
  return text;
}

// The kinds of fault one frame has.
std::string frameErrorsText(faults::FaultSet set) {
  std::string text;
  for (std::string_view name : faults::faultNames(set)) {
    if (!text.empty()) text += ' ';
    text += name;
  }
  return text;
}

std::vector<Piece> busLine(const MonitorModel& model, size_t bus, const ViewState& view) {
  const BusState& state = model.buses()[bus];
  // Wake-ups, sleeps and go-to-sleeps are shown as counted since the last clear, while the load is
  // taken from the latest figures as they came.
  const BusFigures events = model.eventsSinceClear(bus);
  std::string line = state.name.empty() ? "bus" : "bus " + state.name;
  line += "  load " + format("%.1f %%", state.figures.load * 100.0);
  line += "  " + format("%.0f frames/s", model.frameRate(bus));
  line += "  frames " + std::to_string(state.frames);
  line += "  errors " + std::to_string(state.errors);
  line += "  wake-ups " + std::to_string(events.wakeUps);
  line += "  sleeps " + std::to_string(events.sleeps);
  line += "  go-to-sleep " + std::to_string(events.goToSleeps);
  if (view.errorsOnly) line += "  [errors only]";
  std::vector<Piece> pieces{{line, kPlain}};
  // A piece of its own, so that the complaint is styled as an error and the figures before it stay
  // plain.
  if (state.ldfComplaints > 0) {
    pieces.push_back({"  the LDF's load complained " + std::to_string(state.ldfComplaints) +
                          " time(s): said on exit",
                      kError});
  }
  return pieces;
}

// The rows the table shows, in identifier order.
std::vector<const Row*> shownRows(const BusState& state, const ViewState& view) {
  // The pointers lead into the model's own rows, so the list is good only while the model is left
  // unchanged.
  std::vector<const Row*> rows;
  for (const auto& [key, row] : state.rows)
    if (!view.errorsOnly || row.errorTotal() > 0) rows.push_back(&row);
  return rows;
}

void tableSection(const MonitorModel& model, size_t bus, const ViewState& view, size_t width,
                  size_t height, int64_t wallNs, std::vector<std::string>* out) {
  const BusState& state = model.buses()[bus];
  const std::vector<const Row*> rows = shownRows(state, view);
  // Widths come from every row that passes the filter, even those the height leaves out. A name of
  // 30 columns raises nameColumns to 24 at most and is cut in its cell.
  size_t nameColumns = kMinNameColumns;
  size_t errorColumns = std::string_view("errors").size();
  for (const Row* row : rows) {
    nameColumns = std::max(nameColumns, std::min(kMaxNameColumns, columnsOf(row->name)));
    errorColumns = std::max(errorColumns, errorsText(row->errors).size());
  }
  // The head and the rows both go through this lambda, which keeps their columns lined up. The
  // errors cell has to stay last, because the row loop finds it by its position.
  auto cells = [&](std::string id, std::string name, std::string data, std::string count,
                   std::string period, std::string age, std::string errors) {
    return std::vector<std::string>{
        padded(std::move(id), 4) + " ",
        padded(cutToColumns(name, nameColumns), nameColumns) + " ",
        padded(std::move(data), kDataColumns) + " ",
        padded(std::move(count), 8, true) + " ",
        padded(std::move(period), 10, true) + " ",
        padded(std::move(age), 8, true) + "  ",
        padded(std::move(errors), errorColumns) + "  ",
    };
  };
  std::vector<Piece> head;
  for (std::string& cell : cells("id", "name", "data", "count", "period", "last", "errors"))
    head.push_back({std::move(cell), kDim});
  head.push_back({"signals", kDim});
  out->push_back(fitLine(head, width));
  // The head has taken one line. With height 6 and 9 rows, room is 5, so 4 rows are shown and the
  // last line counts the other 5.
  const size_t room = height > 1 ? height - 1 : 0;
  // When the rows do not fit, the last line says how many are left out.
  const size_t fitting = rows.size() <= room ? rows.size() : (room > 0 ? room - 1 : 0);
  for (size_t k = 0; k < fitting; ++k) {
    const Row& row = *rows[k];
    const std::string period =
        row.periodNs() ? format("%.1f ms", static_cast<double>(*row.periodNs()) / 1e6) : "-";
    // The age is in bus time: it grows only when the model's busTime moves on, not as the wall
    // clock runs.
    const double age = static_cast<double>(std::max<int64_t>(0, state.busTime - row.lastStart));
    const std::string errors = errorsText(row.errors);
    std::vector<std::string> text =
        cells(idText(row.row), row.name, dataText(row.data), std::to_string(row.count), period,
              row.count > 0 ? format("%.2f s", age / 1e9) : "-", errors.empty() ? "-" : errors);
    std::string_view style = kPlain;
    // Errors are tested first, so a row that has both erred and changed lately shows the error
    // style.
    if (erredRecently(row, wallNs)) {
      style = kError;
    } else if (changedRecently(row, wallNs)) {
      style = kChanged;
    }
    std::vector<Piece> line;
    for (size_t c = 0; c < text.size(); ++c) {
      // The errors column is red whenever the row has counted errors.
      const bool errorCell = c + 1 == text.size() && !errors.empty();
      line.push_back({std::move(text[c]), errorCell ? kError : style});
    }
    line.push_back({signalsText(row.signals), style});
    out->push_back(fitLine(line, width));
  }
  if (fitting < rows.size() && room > 0) {
    out->push_back(fitLine({{"... " + std::to_string(rows.size() - fitting) +
                                 " more identifier(s): a taller terminal shows them",
                             kDim}},
                           width));
  }
}

void frameListSection(const MonitorModel& model, size_t bus, const ViewState& view, size_t width,
                      size_t height, std::vector<std::string>* out) {
  const BusState& state = model.buses()[bus];
  // The latest frames that fit, oldest at the top.
  std::vector<const SeenFrame*> frames;
  // Walks back from the newest frame until the height is filled. With errorsOnly, frames without
  // faults are passed over and use up no line, so older faulty frames can still appear.
  for (auto it = state.recent.rbegin(); it != state.recent.rend() && frames.size() < height; ++it)
    if (!view.errorsOnly || it->faults != 0) frames.push_back(&*it);
  std::reverse(frames.begin(), frames.end());
  for (const SeenFrame* frame : frames) {
    const std::string errors = frameErrorsText(frame->faults);
    const std::string_view style = errors.empty() ? kPlain : kError;
    // The start is shown in seconds: 1500000000 ns becomes 1.500000, right-aligned in 14 columns.
    std::vector<Piece> line{
        {format("%14.6f", static_cast<double>(frame->start) / 1e9) + "  ", kDim},
        {padded(idText(frame->row), 4) + " ", style},
        {padded(cutToColumns(frame->name, kMaxNameColumns), 16) + " ", style},
        {padded(dataText(frame->data), kDataColumns) + "  ", style},
    };
    if (!errors.empty()) line.push_back({errors + "  ", kError});
    line.push_back({signalsText(frame->signals), kPlain});
    out->push_back(fitLine(line, width));
  }
}

}  // namespace

std::vector<std::string> screenLines(const MonitorModel& model, const ViewState& view, size_t width,
                                     size_t height, int64_t wallNs) {
  std::vector<std::string> lines;
  // Besides having nothing to draw on, a height of 0 would make the unsigned height - lines.size()
  // below wrap round once the title is in.
  if (height == 0 || width == 0) return lines;
  std::string title = "lindec monitor";
  if (view.paused) title += "  PAUSED";
  if (!view.status.empty()) title += "  " + view.status;
  title += "  | ";
  for (const KeyBinding& binding : kKeyBindings)
    title += std::string(" ") + binding.key + " " + binding.label + " ";
  // Padded to the full width so that the title's style covers the whole line, not just its text.
  lines.push_back(fitLine({{padded(title, width), kTitle}}, width));
  const size_t buses = model.buses().size();
  // Lines that one bus leaves unused pass to the later ones. At height 24 with two buses, 23 lines
  // are left and the first may take 11; if it uses 5, the second gets 18.
  for (size_t bus = 0; bus < buses; ++bus) {
    // The height left shared out among the buses still to draw.
    const size_t share = (height - lines.size()) / (buses - bus);
    if (share == 0) break;
    lines.push_back(fitLine(busLine(model, bus, view), width));
    // The figures line has used up the share. tableSection writes its head whatever its height, so
    // calling it here would take a line that belongs to the next bus.
    if (share == 1) continue;
    if (view.mode == ViewMode::Table) {
      tableSection(model, bus, view, width, share - 1, wallNs, &lines);
    } else {
      frameListSection(model, bus, view, width, share - 1, &lines);
    }
  }
  return lines;
}

std::string drawScreen(const MonitorModel& model, const ViewState& view, size_t width,
                       size_t height, int64_t wallNs) {
  // The cursor goes home and the new text is written over the old; each line then erases what is
  // left of the longer one it may cover.
  std::string screen = "\x1b[H";
  const std::vector<std::string> lines = screenLines(model, view, width, height, wallNs);
  for (size_t k = 0; k < lines.size(); ++k) {
    screen += lines[k];
    screen += "\x1b[K";
    // No line break after the last line: on a full screen it would scroll the terminal and push
    // the title off the top.
    if (k + 1 < lines.size()) screen += "\r\n";
  }
  // Removes the lines below when this screen is shorter than the one before it.
  screen += "\x1b[J";
  return screen;
}

}  // namespace lindec::monitor
