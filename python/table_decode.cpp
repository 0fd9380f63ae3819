/*
 * Runs a decode on a background thread and hands its windows to the caller as table batches
 * through a bounded queue. run() parses the arguments and decodes the buses one after another; for
 * each, the window engine calls format() to build a batch and take() to pass it on through push(),
 * while next() removes batches on the caller's side. mutex_ guards the queue and done_, and both
 * sides wait on one condition variable. The outcome is published in one step with done_, so it is
 * to be read only after next() has returned End.
 */
#include "python/table_decode.h"

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "analysis/bus_analysis.h"
#include "cli/bus_decode.h"
#include "cli/decode_request.h"
#include "cli/decode_setup.h"
#include "cli/decode_steps.h"
#include "cli/decode_stream.h"
#include "cli/exit_codes.h"
#include "cli/line_noise.h"
#include "cli/memory_file.h"
#include "cli/stats_output.h"
#include "cli/terminal.h"
#include "cli/window_writer.h"
#include "decoder_access/instance_view.h"
#include "decoder_access/ldf_file_error.h"
#include "host/plugin_loader.h"
#include "python/window_tables.h"

namespace lindec::python {

namespace {

// A failure of one step: its kind and the command's message for it.
struct StepFailure {
  Failure kind = Failure::None;
  std::string message;
};

// Takes the windows of one bus: turns each into tables on the thread that
// decoded it, and hands them on in order (the statistics see them then).
class TableConsumer final : public session::WindowConsumer {
 public:
  TableConsumer(TableDecode& decode, const TableChoice& choice, size_t bus,
                cli::StatsSession* stats, BusOutcome* outcome)
      : decode_(decode), choice_(choice), bus_(bus), stats_(stats), outcome_(outcome) {}

  // The tables are built before the lock is taken, so windows formatted at the same time wait for
  // each other only while a finished batch is stored. The window's number is the key by which
  // take() finds it.
  void format(const session::DecodedWindow& window, std::string*) override {
    // Set but never cleared: one window with a sync field is enough for the whole bus.
    if (window.pass->started && cli::hasSyncField(window.pass->results)) sawSync_ = true;
    TableBatch batch = tablesOfWindow(window, choice_);
    batch.bus = bus_;
    batch.busName = outcome_->name;  // set before the engine started
    std::lock_guard lock(mutex_);
    made_[window.window->number] = std::move(batch);
  }

  bool take(const session::DecodedWindow& window, std::string&) override {
    if (!started_) {
      started_ = true;
      // The log is copied from the first window taken, before the code below can move the pass's
      // host away.
      if (window.pass->host) outcome_->log = window.pass->host->log();
    }
    TableBatch batch;
    {
      // The lock covers the lookup only. push() can block on a full queue, and holding mutex_
      // there would keep format() from storing other windows.
      std::lock_guard lock(mutex_);
      auto found = made_.find(window.window->number);
      if (found != made_.end()) {
        batch = std::move(found->second);
        made_.erase(found);
      }
    }
    // A window that did not pass gives the caller no batch and adds nothing to the statistics.
    if (!window.pass->passed) return !decode_.stopped();
    if (stats_ != nullptr) {
      // viewOf() walks the decoders of the pass's host, so it has to run before the host is moved.
      // Assigning statsHost_ frees the previous window's host, which is why the statistics are
      // switched to this window first.
      stats_->useInstance(viewOf(window));
      stats_->add(cli::analysisWindowOf(window));
      // The analysis reads this window's database until the next one's.
      statsHost_ = std::move(window.pass->host);
    }
    return decode_.push(std::move(batch));
  }

  bool sawSyncField() const { return sawSync_; }

 private:
  static access::InstanceView viewOf(const session::DecodedWindow& window) {
    access::InstanceView view;
    for (const auto& decoder : window.pass->host->decoders())
      if (decoder.layer == 2) view = access::viewInstance(window.pass->entry, decoder.context);
    return view;
  }

  TableDecode& decode_;
  const TableChoice& choice_;
  size_t bus_;
  cli::StatsSession* stats_;
  BusOutcome* outcome_;
  bool started_ = false;
  std::atomic<bool> sawSync_ = false;
  std::mutex mutex_;
  // Batches formatted but not yet taken, by window number; guarded by mutex_.
  std::map<uint64_t, TableBatch> made_;
  std::unique_ptr<host::Host> statsHost_;
};

// The kind of error a step's exit code and message are.
StepFailure failureOf(const cli::MessageCapture& messages, int code, Failure inputKind) {
  StepFailure failure;
  failure.message = messages.message();
  // Tested before the captured code, so a step that was stopped counts as Interrupted whatever
  // message it left.
  if (code == cli::ExitInterrupted) {
    failure.kind = Failure::Interrupted;
  } else if (messages.code() == cli::ExitUsage) {
    // usageError and inputError share the code; the input errors of a
    // decode are its capture's (or, where the caller says, the LDF's).
    failure.kind = messages.usage() ? Failure::Usage : inputKind;
  } else {
    failure.kind = Failure::Decoder;
  }
  return failure;
}

}  // namespace

// The steps of one bus's decode on the decode's thread.
class BusRun {
 public:
  BusRun(TableDecode& decode, const TableChoice& choice, const cli::DecodeRequest& request,
         size_t index, BusOutcome* outcome)
      : decode_(decode), choice_(choice), request_(request), index_(index), outcome_(outcome) {}

  // Goes through the steps in order and returns at the first that fails. The empty StepFailure at
  // the end has the kind None, which means success.
  StepFailure run() {
    cli::MessageCapture messages;
    std::string error;
    auto fail = [&](Failure kind, const std::string& message) {
      return StepFailure{kind, message};
    };
    // Checked ahead of the steps below, whose input errors are passed to failureOf() as Capture;
    // an unreadable LDF gets its own kind this way.
    if (!cli::checkLdfReadable(request_.options, &error)) return fail(Failure::Ldf, error);
    host::PluginLoader plugin;
    if (!plugin.load(request_.pluginPath, &error)) return fail(Failure::Decoder, error);
    // viewInstance() is later given this plug-in's decoder contexts, so another build is refused
    // before any window is decoded.
    if (!access::isOwnPlugin(plugin.entry())) {
      return fail(Failure::Decoder,
                  "the tables read the LDF database of the plug-in built with "
                  "this module; '" +
                      request_.pluginPath + "' is another build");
    }
    cli::Progress progress(false);
    // Inferring an LDF takes the capture in memory, so it forces a whole read even when a window
    // is set. The two conditions stay apart: only a window of 0 lifts the cutter's transition
    // limit below.
    const bool whole = request_.window == 0 || request_.inferLdf;
    cli::StreamedCapture streamed;
    capture::Capture capture;
    cli::Feed feed;
    // A copy, because inferring an LDF changes the options while the request is const.
    cli::PluginOptions options = request_.options;
    cli::TemporaryLdf inferred;
    // The glitch filter, and the raw line's short pulses for the statistics.
    cli::LineNoise wholeNoise(request_, choice_.stats);
    if (!whole) {
      if (cli::Step step = cli::openStreamedCapture(request_, progress, &streamed, choice_.stats);
          step.ends()) {
        return failureOf(messages, step.code(), Failure::Capture);
      }
    } else {
      if (cli::Step step = cli::readInput(request_, progress, &capture, &wholeNoise); step.ends()) {
        return failureOf(messages, step.code(), Failure::Capture);
      }
      if (request_.inferLdf) {
        infer::InferredCluster cluster;
        if (cli::Step step = cli::inferredLdfOptions(request_, plugin, capture, progress, &inferred,
                                                     &options, &cluster);
            step.ends()) {
          return failureOf(messages, step.code(), Failure::Capture);
        }
      }
      feed = cli::feedOf(capture);
    }
    const capture::CaptureInfo& info = whole ? capture : *streamed.feed.info;
    // Has to be set before the engine runs, as format() reads the name without a lock.
    outcome_->name = info.channel;
    host::Host probe;
    std::set<std::string> fromResolution;
    session::EngineOptions engine;
    if (cli::Step step = cli::prepareStreamEngine(request_, plugin, info, options, &probe,
                                                  &fromResolution, &engine);
        step.ends()) {
      return failureOf(messages, step.code(), Failure::Capture);
    }
    // One window for the whole capture, as one pass decodes it.
    if (request_.window == 0) engine.cutter.maxTransitions = UINT64_MAX;
    // Looked up in the local options and not in the request's, so that an inferred LDF counts as
    // well.
    const std::string ldf = cli::optionValue(options, cli::kLdfDescriptor);
    std::unique_ptr<cli::StatsSession> stats;
    if (choice_.stats) {
      cli::StatsSetup setup;
      setup.samplePeriodNs = info.samplePeriodNs;
      setup.ldfPath = ldf;
      setup.compositeConfig = cli::optionValue(options, cli::kCompositeDescriptor);
      setup.layer2 = !ldf.empty();
      setup.json = true;
      // The short pulses come from the filter that saw the raw line: wholeNoise for a whole read,
      // the stream's own otherwise.
      setup.pulses = whole ? wholeNoise.pulses() : streamed.noise->pulses();
      stats = std::make_unique<cli::StatsSession>(setup);
    }
    TableConsumer consumer(decode_, choice_, index_, stats.get(), outcome_);
    const session::EngineResult result =
        session::runWindowEngine(engine, whole ? feed.read : streamed.feed.read, consumer);
    // Stored before the result is judged, so failed and interrupted runs report it too.
    outcome_->sawSyncField = consumer.sawSyncField();
    // The order of these checks decides what the caller is told: a stop outranks a read error, and
    // a read error outranks the engine's own result.
    if (decode_.stopped()) return fail(Failure::Interrupted, "interrupted");
    if (!streamed.readError.empty()) return fail(Failure::Capture, streamed.readError);
    if (!result.passed) {
      if (!ldf.empty() && result.layers.size() == 1 && result.failedResult[1] == -2) {
        std::string message = access::ldfFileError(access::LdfFileProblem::LoadFailed,
                                                   request_.inferLdf ? "inferred" : ldf);
        // take() copies the log before it looks at whether the window passed, so the lines are
        // there for a load that failed.
        for (const std::string& line : outcome_->log)
          message += "\n" + line;
        return fail(Failure::Ldf, message);
      }
      return fail(Failure::Decoder, result.error);
    }
    if (stats) {
      cli::MemoryFile json;
      // The consumer is still in scope here and with it the last window's host, whose database the
      // statistics may read.
      stats->write(json.get());
      json.drainInto(&outcome_->statsJson);
    }
    return {};
  }

 private:
  TableDecode& decode_;
  const TableChoice& choice_;
  const cli::DecodeRequest& request_;
  size_t index_;
  BusOutcome* outcome_;
};

TableDecode::TableDecode(std::vector<std::string> args, TableChoice choice, size_t queueDepth)
    : args_(std::move(args)), choice_(std::move(choice)), depth_(queueDepth) {
  // Started in the body, when the members that run() uses have been initialised.
  thread_ = std::thread([this] { run(); });
}

TableDecode::~TableDecode() {
  cancel();
}

void TableDecode::cancel() {
  stop_ = true;
  changed_.notify_all();
  // joinable() is false after the first join, so the destructor may call cancel() again after an
  // explicit one.
  if (thread_.joinable()) thread_.join();
}

// Waits while the queue is full, which holds the engine back when the caller is slow: with a depth
// of 4, a fifth batch waits until next() takes one. After a stop the batch is refused even if
// there is room, and false ends the decode.
bool TableDecode::push(TableBatch&& batch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < depth_ || stop_; });
  if (stop_) return false;
  queue_.push_back(std::move(batch));
  changed_.notify_all();
  return true;
}

TableDecode::Next TableDecode::next(TableBatch* batch, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, wait, [this] { return !queue_.empty() || done_; })) {
    return Next::Waiting;
  }
  // Queued batches go out before End: with two left and done_ set, two calls return Batch and the
  // third End. *batch is written for Batch only.
  if (queue_.empty()) return Next::End;
  *batch = std::move(queue_.front());
  queue_.pop_front();
  changed_.notify_all();
  return Next::Batch;
}

void TableDecode::run() {
  StepFailure failure;
  std::vector<BusOutcome> buses;
  {
    cli::MessageCapture messages;
    cli::DecodeRequest request;
    request.stop = [this] { return stop_.load(); };
    std::string error;
    std::vector<cli::BusSpec> specs;
    if (!cli::parseRequest(args_, &request, &error)) {
      failure = {Failure::Usage, error};
    } else if (!request.buses.empty()) {
      cli::Progress progress(false);
      if (cli::Step step = cli::resolveBuses(request, progress, &specs); step.ends()) {
        failure = failureOf(messages, step.code(), Failure::Capture);
      }
    } else {
      // Without --bus there is one spec, and the loop leaves its copy of the request unchanged,
      // LDF option included.
      specs.push_back({request.channel, ""});
    }
    // Each bus decodes exactly as a one-bus decode of its channel does.
    buses.resize(specs.size());
    // buses has its final size by now, so the pointer given to each BusRun stays valid. If parsing
    // or resolving failed, the loop does not start.
    for (size_t k = 0; k < specs.size() && failure.kind == Failure::None; ++k) {
      cli::DecodeRequest one = request;
      if (!request.buses.empty()) {
        one.buses.clear();
        one.channel = specs[k].channel;
        // Each bus brings its own LDF, so the common one is removed first. A spec of "auto" infers
        // one, a path is added as the option, and an empty spec leaves the bus without.
        one.options = cli::optionsWithoutLdf(request);
        one.inferLdf = specs[k].ldf == "auto";
        if (!specs[k].ldf.empty() && !one.inferLdf) {
          one.options.emplace_back(cli::kLdfDescriptor, specs[k].ldf);
        }
      }
      failure = BusRun(*this, choice_, one, k, &buses[k]).run();
      // A bus's channel name is known only once it has run, so it is compared with the earlier
      // ones here: bus 2 with buses 0 and 1.
      for (size_t j = 0; j < k && failure.kind == Failure::None; ++j) {
        if (buses[j].name == buses[k].name) {
          failure = {Failure::Usage, "--bus names channel '" + buses[k].name + "' twice"};
        }
      }
    }
  }
  // No push() can follow at this point, so done_ together with an empty queue means the last batch
  // has been taken.
  std::lock_guard lock(mutex_);
  failure_ = failure.kind;
  message_ = failure.message;
  buses_ = std::move(buses);
  done_ = true;
  changed_.notify_all();
}

}  // namespace lindec::python
