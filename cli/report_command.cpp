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
#include "report/html_report.h"

namespace lindec::cli {

namespace {

constexpr const char* kUsage =
    "usage: lindec report CAPTURE|- [--ldf FILE|auto] [decode's input and plug-in options]\n"
    "              -o REPORT.html [--title TEXT]\n";

// Reports of at least this many layer-2 records show progress on a terminal.
constexpr size_t kProgressRecordThreshold = 100000;

// The analysis' view of the finished decode.
StatsSource statsSourceOf(WholeDecode& session) {
  return {&session.host(),
          &session.results(),
          session.capture.transitions,
          session.capture.samplePeriodNs,
          optionValue(session.options, kLdfDescriptor),
          optionValue(session.options, "<compositeConfig>"),
          session.instanceOf(2)};
}

int usageError(const std::string& message) {
  std::fprintf(stderr, "lindec report: %s\n%s", message.c_str(), kUsage);
  return ExitUsage;
}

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
    input->layer2Text = [view](uint32_t id) -> std::optional<std::string> {
      const char* text = view.text(id);
      if (text == nullptr) return std::nullopt;
      return faithfulUtf8(text);
    };
  }
  const std::string ldf = optionValue(session.options, kLdfDescriptor);
  if (ldf.empty()) return true;
  const LdfLoad load = loadLdfFile(ldfHost, ldf, optionValue(session.options, "<compositeConfig>"));
  if (load.result == LdfLoadResult::NoInstance || load.result == LdfLoadResult::DoesNotFit) {
    *error = load.error;
    return false;
  }
  static const LdfDatabase kNoDatabase{};
  const LdfDatabase& database = load.database() ? *load.database() : kNoDatabase;
  input->ldf =
      nlohmann::json::parse(databaseJson(database, load.status, ldfHost.log()), nullptr, false);
  return true;
}

// 130 after Ctrl-C, 3 with the message when a layer failed, else 0.
int finishReport(WholeDecode& session) {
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

}  // namespace

int runReport(const std::vector<std::string>& args) {
  const std::vector<FlagSpec> flags = {
      {"output", true, false, "REPORT.html", "the page to write", "o"},
      {"o", true},
      {"title", true, false, "TEXT", "the page's title (the capture's file name)"}};
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "%s\nWrites the decode as one self-contained HTML page: the waveform with the "
          "three layers,\na frame table, the LDF's signals plotted over time and the "
          "bus timing. It takes decode's\ninput and plug-in options.\n\noptions:\n%s%s",
          kUsage, describeFlags(flags).c_str(), optionsHelp(kReportCommand).c_str());
      return ExitOk;
    }
  }
  ParsedArguments parsed;
  auto session = std::make_unique<WholeDecode>();
  if (int code = decodeWholeCapture(args, "report", kUsage, flags, &parsed, session.get());
      code >= 0) {
    return code;
  }
  std::string error;
  std::string outputPath = parsed.value("o").value_or(parsed.value("output").value_or(""));
  if (outputPath.empty()) return usageError("no output file given (-o REPORT.html)");
  for (const std::string& line : session->host().log())
    std::fprintf(stderr, "%s\n", line.c_str());
  if (!session->passed()) return finishReport(*session);
  noteLdfErrors(session->host().log());
  if (const std::string ldf = optionValue(session->options, kLdfDescriptor);
      !ldf.empty() && parsed.value("ldf") != "auto") {
    IdCensus census;
    census.add(session->results());
    census.note(ldf);
  }

  report::ReportInput input;
  const std::string& capturePath = session->capturePath;
  input.captureName = faithfulUtf8(capturePath);
  input.ldfName = faithfulUtf8(optionValue(session->options, kLdfDescriptor));
  input.title = faithfulUtf8(parsed.value("title").value_or(
      "LIN report: " + std::filesystem::path(capturePath).filename().string()));
  input.samplePeriodNs = session->capture.samplePeriodNs;
  input.transitions = &session->capture.transitions;
  input.layer1 = recordsOf<Layer1Record>(*session, 1);
  input.layer2 = recordsOf<Layer2Record>(*session, 2);
  input.layer3 = recordsOf<Layer3Record>(*session, 3);
  host::Host& host = session->host();
  input.layer3Label = [&host](const Layer3Record& r) { return faithfulUtf8(host.label(3, &r)); };
  const std::string& progressChoice = session->progress;
  Progress progress(progressChoice == "always" || (progressChoice == "auto" && isTerminal(stderr) &&
                                                   input.layer2.count >= kProgressRecordThreshold));
  if (progress.enabled()) {
    input.progress = [&](const char* step, uint64_t done, uint64_t total) {
      progress.update(step, done, total);
    };
  }

  if (input.progress) input.progress("analysing the bus", 0, 1);
  const analysis::BusAnalysis analysis = analyseDecode(statsSourceOf(*session));
  input.analysis = &analysis;
  host::Host ldfHost;
  if (!decoderInternals(*session, ldfHost, &input, &error)) {
    std::fprintf(stderr, "lindec: %s\n", error.c_str());
    return ExitLayerFailed;
  }

  OutputFile file;
  if (!file.open(outputPath, &error)) {
    std::fprintf(stderr, "lindec: %s\n", error.c_str());
    return ExitUsage;
  }
  report::ReportFigures figures;
  bool written = report::writeReport(input, file.file(), &figures, &error);
  written = written && file.commit(&error);
  progress.finish();
  if (!written) {
    std::fprintf(stderr, "lindec: '%s': %s\n", outputPath.c_str(),
                 error.empty() ? "cannot write the report" : error.c_str());
    return ExitLayerFailed;
  }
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
  return finishReport(*session);
}

}  // namespace lindec::cli
