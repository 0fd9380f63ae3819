/*
 * Turns each decoded window into a batch for the monitor's queue. seenFramesOf() joins the layer-2
 * records with the layer-3 items that start at them, and takes names and signal texts from the
 * layer-3 decoder instance. take() adds the bus figures, which accumulate from window to window,
 * so windows have to come in order. Its return value tells the engine whether to go on.
 */
#include "monitor/window_frames.h"

#include "decoder_access/instance_view.h"
#include "decoder_access/signal_values.h"
#include "lin/frame_ids.h"
#include "lindec/records.h"
#include "session/analysis_window.h"

namespace lindec::monitor {

namespace {

// Without a decoder for the layer the view stays default-constructed, which nameOf() tests for.
access::InstanceView instanceOf(const session::WindowPass& pass, uint32_t layer) {
  access::InstanceView view;
  for (const auto& decoder : pass.host->decoders())
    if (decoder.layer == layer) view = access::viewInstance(pass.entry, decoder.context);
  return view;
}

std::string nameOf(const access::InstanceView& view, const Layer2Record& record,
                   const Layer3Record* item) {
  if (!view || (record.flags & Headerless)) return {};
  uint32_t frame = item != nullptr ? item->frame : kNoFrame;
  // The item's own frame index wins. The identifier is looked up only when that index is out of
  // range and the record has neither a parity error nor an undefined identifier.
  if (frame >= view.frameCount() && (record.flags & (PidError | IdUndefined)) == 0) {
    frame = view.frameOfId(record.id);
  }
  // The lookup's result may be out of range as well, hence the second check.
  const char* name = frame < view.frameCount() ? view.frameName(frame) : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

std::vector<SeenFrame> seenFramesOf(const session::WindowPass& pass) {
  std::vector<SeenFrame> frames;
  const host::LayerResult* layer2 = pass.layer(2);
  if (layer2 == nullptr || layer2->count() == 0) return frames;
  const auto* first = static_cast<const Layer2Record*>(layer2->record(0));
  // The item that starts at each record.
  std::vector<const Layer3Record*> items(static_cast<size_t>(layer2->count()), nullptr);
  if (const host::LayerResult* layer3 = pass.layer(3)) {
    for (int32_t i = 0; i < layer3->count(); ++i) {
      const auto* item = static_cast<const Layer3Record*>(layer3->record(i));
      if ((item->flags & IdleMarker) || item->recordCount == 0 || item->records == nullptr)
        continue;
      // Layer-2 records are treated as one array, so the pointer difference is the record's index:
      // an item pointing at first + 3 belongs to record 3. The range check guards items, and the
      // first item to claim a record keeps it.
      const std::ptrdiff_t index = item->records - first;
      if (index >= 0 && index < layer2->count() && items[index] == nullptr) items[index] = item;
    }
  }
  const access::InstanceView view = instanceOf(pass, 3);
  for (int32_t i = 0; i < layer2->count(); ++i) {
    const auto& record = *static_cast<const Layer2Record*>(layer2->record(i));
    const Layer3Record* item = items[static_cast<size_t>(i)];
    SeenFrame& frame = frames.emplace_back();
    frame.start = record.startTime;
    frame.flags = record.flags;
    frame.faults = faults::faultsOf(record);
    // Headerless bytes have no identifier to mask and share the row after the 64 identifiers.
    frame.row = (record.flags & Headerless) ? kHeaderlessRow : record.id & lin::kFrameIdMask;
    frame.name = nameOf(view, record, item);
    const uint8_t* bytes = frameData(record);
    frame.data.assign(bytes, bytes + record.dataCount);
    access::ItemSignals signals;
    // Without an item, or when its signals cannot be had, the frame still goes out with its raw
    // data and no signals.
    if (item != nullptr && access::itemSignals(view, *item, &signals)) {
      for (const access::SignalValue& value : signals.values)
        frame.signals.push_back({value.name, access::shownSignalValue(value)});
    }
  }
  return frames;
}

std::vector<std::string> WindowFrames::firstLog() const {
  std::lock_guard lock(logMutex_);
  return firstLog_;
}

bool WindowFrames::take(const session::DecodedWindow& window, std::string& out) {
  out.clear();
  // Checked before any frame is built, so a closed view costs no further work.
  if (queue_.stopped()) return false;
  size_t complaints = 0;
  {
    std::lock_guard lock(logMutex_);
    if (!logged_ && window.pass->host) {
      firstLog_ = window.pass->host->log();
      for (const std::string& line : firstLog_)
        complaints +=
            line.find("ERROR") != std::string::npos || line.find("WARNING") != std::string::npos;
    }
    // Set on the first call even if there was no host, so only that window can supply the log and
    // a complaint count.
    logged_ = true;
  }
  // A failed window ends the stream; the engine's result says why.
  if (!window.pass->passed) return true;
  FeedBatch batch;
  batch.bus = bus_;
  batch.ldfComplaints = complaints;
  batch.frames = seenFramesOf(*window.pass);
  // A window without transitions leaves the batch's bus time at 0.
  if (!window.window->transitions.empty()) batch.busTime = window.window->transitions.back().time;
  figures_.add(session::analysisWindowOf(window));
  const analysis::BusAnalysis sofar = figures_.sofar();
  BusFigures figures;
  figures.load = sofar.bus.load;
  // The analysis covers everything so far, so events are recounted from zero for each window;
  // adding to the previous batch's counts would count them twice.
  for (const analysis::BusEvent& event : sofar.events) {
    figures.wakeUps += event.type == analysis::BusEvent::Type::WakeUp;
    figures.sleeps += event.type == analysis::BusEvent::Type::Sleep;
    figures.goToSleeps += event.type == analysis::BusEvent::Type::GoToSleep;
  }
  batch.figures = figures;
  return queue_.push(std::move(batch));
}

}  // namespace lindec::monitor
