/*
 * Turns a parsed command line into a finished decode that the calling command can report on. The
 * calls build on one another: parseSessionRequest fills the request, runDecodeSession uses it to
 * load the plug-in, read the capture and run the pass, and finishDecodeSession turns the outcome
 * into an exit code. All of them share one DecodeSession, which has to outlive whatever is read
 * from its results. Errors found before the pass come back as exit codes, while a failed layer is
 * only recorded in the session, so that the records that were made can still be used.
 */
#include "cli/decode_session.h"

#include <cstdio>

#include "cli/decode_setup.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"

namespace lindec::cli {

const std::vector<FlagSpec>& decodeOptionFlags() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<FlagSpec> flags = {
      {"ldf", true, false, "FILE", "the cluster's LDF: frames, signals and their plots"},
      {"composite-config", true, false, "NAME", "the LDF's composite configuration to apply"},
      {"jitter-sync-field-div", true, false, "N",
       "a sync field's later periods may differ from its first by period / N (default: from "
       "the sample resolution, at most 200)"},
      {"max-spike-time", true, false, "NS",
       "level changes that last less than NS nanoseconds are spikes, not bits (12800)"},
      {"hide-noenc", false, false, nullptr, "leaves out signals the LDF gives no encoding"},
      {"option", true, true, "'DESCRIPTOR=VALUE'",
       "sets any option of the plug-in by its descriptor"},
      {"channel", true, false, "NAME|NUMBER", "the wire, column or probe to read"},
      {"plugin", true, false, "PATH",
       "the decoder plug-in to load (the liblindec.so beside lindec)"},
      {"progress", true, false, "auto|always|never",
       "a progress line on stderr for long captures and large reports (auto: on a terminal)"},
      {"help", false, false, nullptr, "this text"},
  };
  return flags;
}

std::string SessionRequest::optionValue(const std::string& descriptor) const {
  return cli::optionValue(options, descriptor);
}

// Fills `request` step by step, so after a false return it may be partly written and should not be
// used. The flag --help is not looked at here: given alone it ends as "no capture file given", so
// a caller has to handle it first.
bool parseSessionRequest(const ParsedArguments& parsed, SessionRequest* request,
                         std::string* error) {
  // Exactly one capture is accepted: none and two both fail, each with its own message.
  if (parsed.positional.size() != 1) {
    *error = parsed.positional.empty() ? "no capture file given" : "more than one capture given";
    return false;
  }
  request->capturePath = parsed.positional[0];
  request->pluginPath = parsed.value("plugin").value_or(defaultPluginPath());
  request->channel = parsed.value("channel").value_or("");
  request->progress = parsed.value("progress").value_or("auto");
  if (!oneOf(request->progress, {"auto", "always", "never"})) {
    *error = "--progress is auto, always or never, not '" + request->progress + "'";
    return false;
  }

  return parsePluginOptions(parsed, false, &request->options, error);
}

// If several decoders carry the same layer number, the last one wins; if none does, the view stays
// default-constructed.
access::InstanceView DecodeSession::instanceOf(uint32_t layer) const {
  // Only the plug-in built with this command has a known instance layout;
  // the view tells it by the loaded module's build id.
  access::InstanceView view;
  for (const auto& decoder : host.decoders()) {
    if (decoder.layer == layer) view = access::viewInstance(plugin.entry(), decoder.context);
  }
  return view;
}

// Null when the layer left no result, so callers must check. The pointer leads into `results` and
// lasts only as long as that vector is unchanged.
const host::LayerResult* DecodeSession::layer(uint32_t number) const {
  for (const auto& result : results) {
    if (result.layer == number) return &result;
  }
  return nullptr;
}

int runDecodeSession(const std::string& command, const char* usage, bool quietNotes,
                     DecodeSession* session) {
  SessionRequest& request = session->request;
  std::string error;
  // The LDF and the plug-in are checked before the capture is read, so a wrong path is reported
  // without waiting for a long read.
  if (!checkLdfReadable(request.options, &error)) return inputError(error);
  if (!session->plugin.load(request.pluginPath, &error)) return inputError(error);

  Progress progress(progressWanted(request.progress));
  capture::ReadOptions readOptions;
  readOptions.channel = request.channel;
  showReadProgress(progress, request.progress, &readOptions);
  capture::Capture& capture = session->capture;
  if (!capture::readCapture(request.capturePath, readOptions, &capture, &error)) {
    // The progress line is ended before the error message is printed, as both go to stderr.
    progress.finish();
    return inputError(error);
  }
  progress.finish();
  if (capture.unknownLevels > 0) {
    std::fprintf(stderr, "lindec: note: %llu x/z values on '%s' read as recessive\n",
                 static_cast<unsigned long long>(capture.unknownLevels), capture.channel.c_str());
  }

  PassSetup setup;
  setup.options = &request.options;
  // Looked up by descriptor among the collected options, not by the flag's own name.
  setup.jitterGiven = givenOption(request.options, kJitterDescriptor);
  setup.pluginPath = request.pluginPath;
  setup.progress = request.progress;
  // The callback prints the message with the usage text and hands back the exit code. It captures
  // locals by reference, so `setup` must not outlive this call.
  setup.usageError = [&](const std::string& message) {
    std::fprintf(stderr, "lindec %s: %s\n%s", command.c_str(), message.c_str(), usage);
    return static_cast<int>(ExitUsage);
  };
  if (!quietNotes) {
    setup.noteJitter = [&](int32_t divisor) {
      std::fprintf(stderr,
                   "lindec: note: %s = %d, from the sample resolution of %lld ns "
                   "(--jitter-sync-field-div sets it)\n",
                   kJitterDescriptor, divisor, static_cast<long long>(capture.samplePeriodNs));
    };
  }
  // From here on `capture` no longer holds its transitions; its other facts, such as
  // samplePeriodNs, stay usable and are still needed by the pass and the jitter note.
  session->samples = host::TransitionSource(std::move(capture.transitions));
  catchInterrupts();
  PassResult pass;
  const int code = runPluginPass(setup, session->plugin, session->host, session->samples, capture,
                                 progress, &session->fromResolution, &pass);
  // Moving the vector keeps the records at their addresses, which matters because they point into
  // one another; a copy would leave those pointers aimed at the old records.
  session->results = std::move(pass.results);
  session->passed = pass.passed;
  session->error = std::move(pass.error);
  return code;
}

int finishDecodeSession(const DecodeSession& session) {
  // Tested before `passed`, so an interrupted run gives ExitInterrupted even when a layer has
  // failed as well.
  if (interrupted()) {
    std::fprintf(stderr, "lindec: interrupted\n");
    return ExitInterrupted;
  }
  if (!session.passed) {
    std::fprintf(stderr, "lindec: %s\n", session.error.c_str());
    return ExitLayerFailed;
  }
  return ExitOk;
}

}  // namespace lindec::cli
