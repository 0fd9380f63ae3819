/*
 * Turns each decoded window into output in two steps. format renders a window's records into a
 * string and may run for several windows at once, which is why sawSync_ is atomic. take then
 * receives the windows in order and writes the string to the file or hands it to the merger,
 * putting the preamble before the first one. finish adds the closing lines after the last window,
 * and a write failure stays recorded in ok_ until then.
 */
#include "cli/window_writer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

#include "analysis/ldf_view.h"
#include "cli/decode_steps.h"
#include "cli/frame_view.h"
#include "cli/json.h"
#include "cli/memory_file.h"
#include "cli/pcapng_output.h"
#include "cli/signal_table.h"
#include "decoder_access/instance_view.h"
#include "lindec/records.h"
#include "session/analysis_window.h"

namespace lindec::cli {

namespace {

// Gives a default view when no decoder runs at that layer. The view reads the decoder's context,
// so the pass must still own its host.
access::InstanceView instanceOf(session::WindowPass& pass, host::EntryFn entry, uint32_t layer) {
  access::InstanceView view;
  for (const auto& decoder : pass.host->decoders())
    if (decoder.layer == layer) view = access::viewInstance(entry, decoder.context);
  return view;
}

}  // namespace

WindowWriter::WindowWriter(std::FILE* out, WindowWriterChoice choice)
    : out_(out), choice_(std::move(choice)) {}

void WindowWriter::format(const session::DecodedWindow& window, std::string* out) {
  session::WindowPass& pass = *window.pass;
  if (!pass.started) return;
  host::Host& host = *pass.host;
  const std::vector<host::LayerResult>& results = pass.results;
  const host::EntryFn entry = pass.entry;
  // Once set the flag stays set, so later windows skip the search.
  if (!sawSync_ && hasSyncField(results)) sawSync_ = true;
  // Counted before the returns below, so a hidden bus still adds its headers to the census.
  if (choice_.census != nullptr) choice_.census->add(results);
  if (choice_.stats != nullptr) return;  // the analysis takes the window in order
  if (choice_.hidden) return;
  MemoryFile memory;
  std::FILE* file = memory.get();
  OutputChoice choice;
  choice.layers = choice_.layers;
  // An empty set stands for all layers, so it is filled from the decoders that ran.
  if (choice.layers.empty()) {
    for (const auto& decoder : host.decoders())
      choice.layers.insert(decoder.layer);
  }
  choice.instance = instanceOf(pass, entry, 3);
  choice.threads = 1;  // the windows themselves run side by side
  choice.colour = choice_.colour;
  choice.indexBase = window.firstIndex;
  choice.sink = out;
  switch (choice_.format) {
    case OutputFormat::Jsonl: {
      std::vector<std::string> timing;
      if (choice_.timing && pass.passed) {
        // This window's database answers for its node configuration.
        const analysis::LdfView own = analysis::LdfView::ofInstance(instanceOf(pass, entry, 2));
        // Without a database in the instance, the LDF given in the choice is used.
        timing = timingByRecord(session::analysisWindowOf(window),
                                own.empty() ? choice_.timingLdf : &own);
        // Only a pointer is kept, so timing is declared outside this block to outlive the write
        // below.
        choice.layer2Timing = &timing;
      }
      writeJsonRecords(file, host, results, choice);
      break;
    }
    case OutputFormat::Text: {
      const KeptRecords kept(results, choice_.filter);
      if (choice_.recordsView) {
        choice.kept = &kept;
        writeText(file, host, results, choice);
      } else {
        FrameViewChoice frames;
        frames.kept = &kept;
        frames.colour = choice.colour;
        frames.sink = out;
        frames.names = clusterNamesOf(choice.instance);
        frames.instance = choice.instance;
        writeFrameView(file, host, results, frames);
      }
      break;
    }
    case OutputFormat::Pcapng:
      writeLinPcapngPackets(file, results, static_cast<uint32_t>(choice_.busIndex),
                            instanceOf(pass, entry, 2).database());
      break;
    case OutputFormat::SignalsCsv:
      // The header row belongs to the first window alone, and not to a merged bus, where each bus
      // would repeat it.
      writeSignalsCsv(file, results, choice.instance, window.first && choice_.merger == nullptr);
      break;
    case OutputFormat::SignalsJsonl:
      writeSignalsJsonl(file, results, choice.instance);
      break;
  }
  memory.drainInto(out);  // what went to the file, after what went to `out`
}

// Must be called in window order, since the first call makes the preamble. Returns false when an
// interrupt stopped the pass or the output has failed.
bool WindowWriter::take(const session::DecodedWindow& window, std::string& out) {
  std::string preamble;
  if (!started_) {
    started_ = true;
    const std::vector<std::string> noLog;
    const std::vector<std::string>& log = window.pass->host ? window.pass->host->log() : noLog;
    if (choice_.format == OutputFormat::Jsonl) {
      if (window.pass->host) {
        MemoryFile memory;
        writeJsonPreamble(memory.get(), *window.pass->host, choice_.options);
        memory.drainInto(&preamble);
      }
    } else if (choice_.showLog) {
      choice_.showLog(log);
    }
    start();
  }
  // A window whose pass Ctrl-C stopped is not written: the output ends with
  // the last whole window.
  if (!window.pass->passed && choice_.interrupted && choice_.interrupted()) return false;
  if (choice_.lineQuality != nullptr && window.pass->passed) {
    choice_.lineQuality->add(analysisWindowOf(window));
  }
  if (choice_.stats != nullptr) {
    // A window that did not pass is left out of the analysis, but returning true lets the run go
    // on.
    if (!window.pass->passed) return true;
    choice_.stats->useInstance(instanceOf(*window.pass, window.pass->entry, 2));
    choice_.stats->add(analysisWindowOf(window), window.window->end);
    // The order matters: the analysis switches to the new instance before this assignment destroys
    // the previous host, and the views above need the host still in the pass.
    statsHost_ = std::move(window.pass->host);
    return true;
  }
  if (choice_.merger != nullptr) {
    // The preamble is split and marked like the records and goes ahead of them in the same push.
    OutputPieces pieces = markedPieces(std::move(preamble));
    pieces.append(markedPieces(std::move(out)));
    choice_.merger->push(choice_.busIndex, std::move(pieces),
                         window.window->end.value_or(INT64_MAX));
    out.clear();
    out.shrink_to_fit();
    return choice_.merger->ok();
  }
  // ok_ stands last so the write is tried even after an earlier failure, while one failure keeps
  // the result false.
  ok_ = std::fwrite(preamble.data(), 1, preamble.size(), out_) == preamble.size() && ok_;
  ok_ = std::fwrite(out.data(), 1, out.size(), out_) == out.size() && ok_;
  if (choice_.flushEach && (!preamble.empty() || !out.empty())) ok_ = std::fflush(out_) == 0 && ok_;
  out.clear();
  out.shrink_to_fit();
  return ok_;
}

void WindowWriter::start() {
  // take calls this too, so the flag keeps an early call from giving a second header.
  if (headerWritten_) return;
  headerWritten_ = true;
  if (choice_.format == OutputFormat::Pcapng && choice_.merger == nullptr && !choice_.stats) {
    ok_ = writeLinPcapngHeader(out_, choice_.channel) && ok_;
    if (choice_.flushEach) ok_ = std::fflush(out_) == 0 && ok_;
  }
}

OutputPieces WindowWriter::markedPieces(std::string out) const {
  if (choice_.format == OutputFormat::Pcapng) return pcapngPieces(std::move(out));
  const OutputPieces lines = linePieces(std::move(out));
  // The mark each line gets, and where it goes.
  std::string mark;
  switch (choice_.format) {
    case OutputFormat::Text:
      mark = choice_.busName;
      // Pads to the common width without cutting a longer name: LIN1 with a width of 6 becomes six
      // characters, then two spaces.
      mark.resize(std::max(mark.size(), choice_.busWidth), ' ');
      mark += "  ";
      break;
    case OutputFormat::Jsonl:
      mark = ",\"bus\":";
      appendJsonString(&mark, choice_.busName);
      break;
    case OutputFormat::SignalsCsv:
      appendCsvField(&mark, choice_.busName);
      mark += ',';
      break;
    case OutputFormat::SignalsJsonl:
      mark = "\"bus\":";
      appendJsonString(&mark, choice_.busName);
      mark += ',';
      break;
    case OutputFormat::Pcapng:
      break;
  }
  OutputPieces pieces;
  pieces.bytes.reserve(lines.bytes.size() + lines.times.size() * mark.size());
  size_t begin = 0;
  for (size_t k = 0; k < lines.times.size(); ++k) {
    // ends holds the offset just past each line, so a line starts where the previous one ended.
    const std::string_view line(lines.bytes.data() + begin, lines.ends[k] - begin);
    begin = lines.ends[k];
    // Text: a column after the time; JSON Lines: after the type
    // ({"type":"record","bus":"LIN1",...); the signal tables: after the time.
    size_t at = std::string_view::npos;
    if (choice_.format == OutputFormat::Text) {
      at = line.find("  ");
      if (at != std::string_view::npos) at += 2;
    } else if (choice_.format == OutputFormat::Jsonl) {
      // Offset 9 is the first character of the type's value, past the quotes of the key. For
      // "record" the closing quote is at 15, so the mark goes in at 16, before the comma; the mark
      // brings its own leading comma.
      at = line.find("\",", 9);
      if (at != std::string_view::npos) at += 1;
    } else {
      at = line.find(',');
      if (at != std::string_view::npos) at += 1;
    }
    // A line with no insertion point is copied whole and unmarked.
    pieces.bytes.append(line.substr(0, at == std::string_view::npos ? line.size() : at));
    if (at != std::string_view::npos) {
      pieces.bytes += mark;
      pieces.bytes.append(line.substr(at));
    }
    pieces.times.push_back(lines.times[k]);
    // Taken from the new buffer, because every mark inserted shifts the later offsets.
    pieces.ends.push_back(pieces.bytes.size());
  }
  return pieces;
}

bool WindowWriter::finish(const session::EngineResult& result) {
  if (choice_.stats != nullptr) {
    if (result.passed && started_) choice_.stats->write(out_);
    // Checks the stream's error state because the write above reports nothing here.
    return ok_ && !std::ferror(out_);
  }
  if (choice_.format == OutputFormat::Jsonl && started_) {
    std::vector<std::pair<uint32_t, int64_t>> layers;
    for (uint32_t layer : result.layers) {
      // In a failed run a layer with a negative result reports that code, and the others keep
      // their totals: a result of -2 beats a total of 40, while a result of 0 leaves 40.
      const int64_t answer = !result.passed && result.failedResult[layer] < 0
                                 ? result.failedResult[layer]
                                 : result.totals[layer];
      layers.emplace_back(layer, answer);
    }
    MemoryFile memory;
    writeJsonLayerLines(memory.get(), layers);
    std::string lines;
    memory.drainInto(&lines);
    if (choice_.merger != nullptr) {
      OutputPieces pieces = markedPieces(std::move(lines));
      for (int64_t& time : pieces.times)
        time = INT64_MAX;  // after every record of every bus
      choice_.merger->push(choice_.busIndex, std::move(pieces), INT64_MAX, true);
      return choice_.merger->ok();
    }
    ok_ = std::fwrite(lines.data(), 1, lines.size(), out_) == lines.size() && ok_;
  }
  // Reached when no result lines were pushed above, so each merged bus makes one final push, here
  // with no pieces.
  if (choice_.merger != nullptr) choice_.merger->push(choice_.busIndex, {}, INT64_MAX, true);
  return ok_;
}

}  // namespace lindec::cli
