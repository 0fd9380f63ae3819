/*
 * Turns finished decodes into one HTML page and ends with the process exit code. runReport has
 * decodeWholeBuses parse the arguments and decode, prints each session's log and warnings to
 * stderr, then lets prepareBus fill one ReportedBus per session and hands pointers to their inputs
 * to the page writer. The inputs hold pointers and callbacks into the sessions and the ReportedBus
 * objects, so both must stay alive and in place until the writing ends. The output file is opened
 * once every bus is prepared and committed after the page was written without error.
 */
#include "cli/report_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/database_json.h"
#include "cli/decode_command.h"
#include "cli/decode_setup.h"
#include "cli/exit_codes.h"
#include "cli/id_census.h"
#include "cli/json.h"
#include "cli/ldf_complaints.h"
#include "cli/output_file.h"
#include "cli/stats_output.h"
#include "cli/terminal.h"
#include "decoder_access/ldf_database.h"
#include "decoder_access/ldf_load.h"
#include "decoder_access/signal_values.h"
#include "report/html_report.h"
#include "report/layer1_frames.h"
#include "text/escaped.h"

namespace lindec::cli {

namespace {

constexpr const char* kUsage =
    "usage: lindec report CAPTURE|- [--ldf FILE|auto | --bus CHANNEL[:LDF]...]\n"
    "              [decode's input and plug-in options] -o REPORT.html [--title TEXT]\n";

// Reports of at least this many layer-2 records show progress on a terminal.
constexpr size_t kProgressRecordThreshold = 100000;

// The analysis' view of the finished decode.
StatsSource statsSourceOf(WholeDecode& session) {
  // Filled by position, so the order must follow StatsSource's members. The host and results go in
  // as pointers, which ties the source to the session's lifetime.
  return {&session.host(),
          &session.results(),
          session.capture.transitions,
          session.capture.samplePeriodNs,
          optionValue(session.options, kLdfDescriptor),
          optionValue(session.options, "<compositeConfig>"),
          session.instanceOf(2),
          session.linePulses()};
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "lindec report: %s\n%s", message.c_str(), kUsage);
  return ExitUsage;
}

// The cast checks nothing, so the caller must pair Record with the right layer. A layer that is
// absent or has no records gives an empty span, and record(0) is not asked for then.
template <typename Record>
report::RecordSpan<Record> recordsOf(const WholeDecode& session, uint32_t layer) {
  const host::LayerResult* result = session.layer(layer);
  if (result == nullptr || result->count() == 0) return {};
  return {static_cast<const Record*>(result->record(0)), static_cast<size_t>(result->count())};
}

// The one place the report reads the decoder's internals (through
// decoder_access/): the database as `lindec ldf --format json` gives it,
// loaded as the decode loaded it, and the texts layer-2 records' text ids
// name. Only the plug-in built with this command has a known layout;
// another gives no texts.
bool decoderInternals(WholeDecode& session, host::Host& ldfHost, report::ReportInput* input,
                      std::string* error) {
  if (access::InstanceView view = session.instanceOf(2)) {
    // The view is captured by value because the local one ends with this if, long before the page
    // writer calls back.
    input->layer2Text = [view](uint32_t id) -> std::optional<std::string> {
      const char* text = view.text(id);
      if (text == nullptr) return std::nullopt;
      return faithfulUtf8(text);
    };
  }
  const std::string ldf = optionValue(session.options, kLdfDescriptor);
  // Without an LDF this still succeeds: the layer-2 texts set above remain, while the signal
  // callback and the database JSON stay unset.
  if (ldf.empty()) return true;
  // The signal tables' own values, with their texts made UTF-8 as JSON's are.
  if (access::InstanceView view = session.instanceOf(3)) {
    input->layer3Signals = [view](const Layer3Record& item, access::ItemSignals* out) {
      if (!access::itemSignals(view, item, out)) return false;
      for (access::SignalValue& value : out->values) {
        value.name = faithfulUtf8(value.name);
        value.unit = faithfulUtf8(value.unit);
        value.text = faithfulUtf8(value.text);
      }
      return true;
    };
  }
  const LdfLoad load = loadLdfFile(ldfHost, ldf, optionValue(session.options, "<compositeConfig>"));
  // Only these two results stop the report. With any other result that brings no database, the
  // empty one below is used, and the load's status and log still reach the page's data.
  if (load.result == LdfLoadResult::NoInstance || load.result == LdfLoadResult::DoesNotFit) {
    *error = load.error;
    return false;
  }
  static const LdfDatabase kNoDatabase{};
  const LdfDatabase& database = load.database() ? *load.database() : kNoDatabase;
  // With the last argument false, text that does not parse gives a discarded JSON value instead of
  // throwing.
  input->ldf =
      nlohmann::json::parse(databaseJson(database, load.status, ldfHost.log()), nullptr, false);
  return true;
}

// 130 after Ctrl-C, 3 with the message when a layer failed, else 0.
int finishReport(WholeDecode& session) {
  // Tested before the layers, so a run that was both interrupted and left with a failed layer ends
  // with the interrupt's code.
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return ExitInterrupted;
  }
  if (!session.passed()) {
    std::fprintf(stderr, "lindec: %s\n", session.error().c_str());
    return ExitLayerFailed;
  }
  return ExitOk;
}

// One bus's page data from its decode, with what it is made of.
struct ReportedBus {
  // Points into the analysis and layer1Frames members beside it, so a filled ReportedBus must not
  // be moved or copied. runReport keeps each one behind a unique_ptr, so growing its vector leaves
  // them in place.
  report::ReportInput input;
  analysis::BusAnalysis analysis;
  report::Layer1Frames layer1Frames;
  host::Host ldfHost;
};

// The page's view of one finished decode; false with *error when the LDF's
// database cannot be read.
bool prepareBus(WholeDecode& session, const std::string& title, ReportedBus* bus,
                std::string* error) {
  report::ReportInput& input = bus->input;
  input.captureName = faithfulUtf8(session.capturePath);
  input.ldfName = faithfulUtf8(session.ldfName);
  input.busName = faithfulUtf8(session.busName);
  input.title = title;
  input.samplePeriodNs = session.capture.samplePeriodNs;
  input.transitions = &session.capture.transitions;
  input.layer1 = recordsOf<Layer1Record>(session, 1);
  input.layer2 = recordsOf<Layer2Record>(session, 2);
  input.layer3 = recordsOf<Layer3Record>(session, 3);
  host::Host& host = session.host();
  // Holds the session's host by reference and asks it for a label each time the callback is
  // called.
  input.layer3Label = [&host](const Layer3Record& r) { return faithfulUtf8(host.label(3, &r)); };
  // Has to run before the layer-1 fallback below, which takes its frames from this analysis.
  bus->analysis = analyseDecode(statsSourceOf(session));
  // Without layer 2 the table lists the frames the analysis found in layer 1.
  if (session.layer(2) == nullptr) {
    // Stored in the bus because input.layer2 then points into its records. The test is for a
    // missing layer: a layer 2 that ran and found nothing keeps its empty table.
    bus->layer1Frames = report::framesFromLayer1(&bus->analysis.frames);
    input.layer2 = {bus->layer1Frames.records.data(), bus->layer1Frames.records.size()};
    input.framesFromLayer1 = true;
  }
  input.analysis = &bus->analysis;
  return decoderInternals(session, bus->ldfHost, &input, error);
}

}  // namespace

int runReport(const std::vector<std::string>& args) {
  std::vector<FlagSpec> flags = {
      {"output", true, false, "REPORT.html", "the page to write", "o"},
      {"o", true},
      {"title", true, false, "TEXT", "the page's title (the capture's file name)"}};
  flags.push_back(busFlag());
  // Looked for at any position and before decoding, so "--title --help" prints the help too
  // instead of taking it as the title.
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "%s\nWrites the decode as one self-contained HTML page: the waveform with the "
          "three layers,\na frame table, the LDF's signals plotted over time and the "
          "bus timing. It takes decode's\ninput and plug-in options; with --bus, every bus "
          "named is on the one page.\n\noptions:\n%s%s",
          kUsage, describeFlags(flags).c_str(), optionsHelp(kReportCommand).c_str());
      return ExitOk;
    }
  }
  ParsedArguments parsed;
  std::vector<std::unique_ptr<WholeDecode>> sessions;
  // A negative code means carry on with the sessions; zero or more is already the exit code.
  if (int code = decodeWholeBuses(args, "report", kUsage, flags, &parsed, &sessions); code >= 0) {
    return code;
  }
  std::string error;
  // When both spellings are given, -o wins over --output.
  std::string outputPath = parsed.value("o").value_or(parsed.value("output").value_or(""));
  if (outputPath.empty()) return usageError("no output file given (-o REPORT.html)");
  for (const auto& session : sessions) {
    const std::string prefix =
        session->busName.empty() ? "" : "lindec: bus " + session->busName + ": ";
    for (const std::string& line : session->host().log())
      std::fprintf(stderr, "%s%s\n", prefix.c_str(), text::escapeForMessage(line).c_str());
    if (const std::string summary = ldfErrorSummary(session->host().log()); !summary.empty())
      std::fprintf(stderr, "%swarning: %s\n", prefix.empty() ? "lindec: " : prefix.c_str(),
                   summary.c_str());
  }
  // Every bus's log has been printed by now, so the messages are out before the first failed
  // session ends the run without a page.
  for (const auto& session : sessions)
    if (!session->passed()) return finishReport(*session);
  for (const auto& session : sessions) {
    // An inferred LDF defines the identifiers the capture shows: never foreign.
    IdCensus census;
    census.add(session->results());
    if (const std::string foreign = census.warning(session->ldfName); !foreign.empty()) {
      // The joined string is a temporary that lives until fprintf returns, so its c_str() must
      // stay inside this call.
      std::fprintf(stderr, "lindec: %swarning: %s\n",
                   session->busName.empty() ? "" : ("bus " + session->busName + ": ").c_str(),
                   foreign.c_str());
    }
  }

  const std::string& capturePath = sessions.front()->capturePath;
  // Without --title the first session's file name serves for the whole page, even with several
  // buses: "runs/a.bin" gives "LIN report: a.bin".
  const std::string title = faithfulUtf8(parsed.value("title").value_or(
      "LIN report: " + std::filesystem::path(capturePath).filename().string()));
  std::vector<std::unique_ptr<ReportedBus>> buses;
  size_t records = 0;
  for (const auto& session : sessions) {
    buses.push_back(std::make_unique<ReportedBus>());
    const host::LayerResult* layer2 = session->layer(2);
    // Clamped at zero because a negative count would become a huge size_t and pass the progress
    // threshold.
    records += layer2 != nullptr ? static_cast<size_t>(std::max(0, layer2->count())) : 0;
  }
  const std::string& progressChoice = sessions.front()->progress;
  // The first session's choice and the sum over all buses decide: under "auto", two buses of 60000
  // records each make 120000 and show progress on a terminal.
  Progress progress(progressChoice == "always" || (progressChoice == "auto" && isTerminal(stderr) &&
                                                   records >= kProgressRecordThreshold));
  if (progress.enabled()) progress.update("analysing the bus", 0, 1);
  for (size_t k = 0; k < sessions.size(); ++k) {
    if (!prepareBus(*sessions[k], title, buses[k].get(), &error)) {
      std::fprintf(stderr, "lindec: %s\n", error.c_str());
      return ExitLayerFailed;
    }
    if (progress.enabled()) {
      buses[k]->input.progress = [&](const char* step, uint64_t done, uint64_t total) {
        progress.update(step, done, total);
      };
    }
  }

  OutputFile file;
  if (!file.open(outputPath, &error)) {
    std::fprintf(stderr, "lindec: %s\n", error.c_str());
    return ExitUsage;
  }
  report::ReportFigures figures;
  // One bus, whether named with --bus or not, is the one-bus page.
  std::vector<const report::ReportInput*> inputs;
  for (const auto& bus : buses)
    inputs.push_back(&bus->input);
  bool written = inputs.size() == 1 ? report::writeReport(*inputs[0], file.file(), &figures, &error)
                                    : report::writeBusReport(inputs, file.file(), &figures, &error);
  // The commit is skipped when the writing failed, and its own failure is reported the same way.
  written = written && file.commit(&error);
  progress.finish();
  if (!written) {
    std::fprintf(stderr, "lindec: '%s': %s\n", outputPath.c_str(),
                 error.empty() ? "cannot write the report" : error.c_str());
    return ExitLayerFailed;
  }
  // With 1500000 bytes in the file, 500000 of them transitions, and 10000 records, this is 100.0.
  // No records give 0 instead of a division by zero.
  const double perFrame = figures.layer2Frames
                              ? static_cast<double>(figures.fileBytes - figures.transitionBytes) /
                                    static_cast<double>(figures.layer2Frames)
                              : 0.0;
  std::fprintf(stderr,
               "lindec: wrote '%s': %llu bytes, %llu layer-2 records, %.1f bytes per record "
               "besides the transitions (%llu bytes)\n",
               outputPath.c_str(), static_cast<unsigned long long>(figures.fileBytes),
               static_cast<unsigned long long>(figures.layer2Frames), perFrame,
               static_cast<unsigned long long>(figures.transitionBytes));
  // A Ctrl-C noticed only here comes after the commit: the page has been written, yet the exit
  // code is 130.
  for (const auto& session : sessions)
    if (int code = finishReport(*session); code != ExitOk) return code;
  return ExitOk;
}

}  // namespace lindec::cli
