/*
 * Feeds a finished decode to the bus analysis. One preparation step collects the records, the LDF
 * facts and, on request, the schedule tables; the full analysis and the timing of single frames
 * both start from it. Trouble with the LDF becomes a warning in the full analysis instead of
 * ending it.
 */
#include "cli/stats_output.h"

#include "analysis/analysis_json.h"
#include "analysis/analysis_text.h"
#include "analysis/bus_analysis.h"
#include "analysis/ldf_view.h"
#include "analysis/schedule_tables.h"

namespace lindec::cli {

namespace {

template <typename Record>
std::span<const Record> recordsOf(const host::LayerResult& result) {
  if (result.count() == 0) return {};
  return {static_cast<const Record*>(result.record(0)), static_cast<size_t>(result.count())};
}

// The records, the LDF facts and the schedule tables the analysis reads.
struct Prepared {
  // `input` points at this member once an LDF is given, so a filled Prepared must not be copied or
  // moved; prepare fills it in place for that reason.
  analysis::LdfView ldf;
  analysis::AnalysisInput input;
  std::vector<std::string> warnings;
};

void prepare(const StatsSource& source, bool withTables, Prepared* out) {
  analysis::AnalysisInput& input = out->input;
  input.transitions = source.transitions;
  input.samplePeriodNs = source.samplePeriodNs;
  // Should a layer occur more than once, its last result is the one used.
  for (const host::LayerResult& result : *source.results) {
    if (result.layer == 1) input.layer1 = recordsOf<Layer1Record>(result);
    if (result.layer == 2) input.layer2 = recordsOf<Layer2Record>(result);
  }
  if (source.ldfPath.empty()) return;
  std::string error;
  // The decoder's own database is preferred, and the file is loaded only without an instance. If
  // that fails, `ldf` stays as constructed and the analysis goes on with it.
  if (source.instance) {
    out->ldf = analysis::LdfView::ofInstance(source.instance);
  } else if (auto loaded =
                 analysis::LdfView::load(source.ldfPath, source.compositeConfig, &error)) {
    out->ldf = std::move(*loaded);
  } else {
    out->warnings.push_back(error);
  }
  input.ldf = &out->ldf;
  if (!withTables) return;
  std::vector<analysis::LdfWord> words;
  // The tables are read from the file itself even when the database came from the instance. A
  // failure costs only the tables.
  if (analysis::readLdfWords(source.ldfPath, &words, &error)) {
    input.tables = analysis::readScheduleTables(words, out->ldf, &out->warnings);
  } else {
    out->warnings.push_back(error + "; no schedule tables");
  }
}

}  // namespace

analysis::BusAnalysis analyseDecode(const StatsSource& source) {
  Prepared prepared;
  prepare(source, true, &prepared);
  analysis::BusAnalysis result = analysis::analyseBus(prepared.input);
  // Warnings from the preparation go ahead of the analysis' own.
  result.warnings.insert(result.warnings.begin(), prepared.warnings.begin(),
                         prepared.warnings.end());
  return result;
}

void writeStats(std::FILE* out, const StatsSource& source, bool json) {
  const analysis::BusAnalysis result = analyseDecode(source);
  std::string text;
  if (json) {
    analysis::appendAnalysisJson(&text, result);
    text += "\n";
  } else {
    text = analysis::analysisText(result);
  }
  std::fwrite(text.data(), 1, text.size(), out);
}

std::vector<std::string> timingByRecord(const StatsSource& source) {
  Prepared prepared;
  // Measuring frames is done without the schedule tables, so the LDF's words are not read here.
  prepare(source, false, &prepared);
  // Every record starts with an empty text, and measured frames fill in theirs by index: with
  // three records and frames 0 and 2 measured, entry 1 stays "".
  std::vector<std::string> timing(prepared.input.layer2 ? prepared.input.layer2->size() : 0);
  for (const analysis::FrameTiming& frame : analysis::measureFrames(prepared.input)) {
    // An index outside the records is skipped, which keeps the write below within the vector.
    if (frame.index < 0 || static_cast<size_t>(frame.index) >= timing.size()) continue;
    timing[static_cast<size_t>(frame.index)] = analysis::frameTimingText(frame);
  }
  return timing;
}

}  // namespace lindec::cli
