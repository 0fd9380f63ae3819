/*
 * Turns one decoded window into table rows: frames from the layer-2 frame view, signal values from
 * the layer-3 instance, and the records of the chosen layers with their display text.
 * tablesOfWindow() picks the parts, and each helper appends to one set of parallel vectors. A row
 * is a position shared by the columns, so a row must push to each of them; only a record's label
 * is left out, outside layer 3.
 */
#include "python/window_tables.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "cli/frame_view.h"
#include "cli/record_output.h"
#include "cli/signal_table.h"
#include "decoder_access/instance_view.h"
#include "faults/frame_faults.h"
#include "host/text_sink.h"
#include "lin/frame_ids.h"
#include "lindec/records.h"

namespace lindec::python {

namespace {

// Gives a default view when the host has no decoder of that layer.
access::InstanceView instanceOf(session::WindowPass& pass, uint32_t layer) {
  access::InstanceView view;
  for (const auto& decoder : pass.host->decoders())
    if (decoder.layer == layer) view = access::viewInstance(pass.entry, decoder.context);
  return view;
}

void addFrames(session::WindowPass& pass, FrameRows* rows) {
  const access::InstanceView frames = instanceOf(pass, 2);
  cli::FrameViewChoice choice;
  choice.names = cli::clusterNamesOf(instanceOf(pass, 3));
  for (cli::FrameViewLine& line : cli::frameViewLines(*pass.host, pass.results, choice)) {
    const Layer2Record& record = *line.record;
    // Without a header there is no identifier to show, so id and pid both become -1.
    const bool header = (record.flags & Headerless) == 0;
    rows->start.push_back(record.startTime);
    rows->end.push_back(record.endTime);
    rows->id.push_back(header ? record.id : -1);
    rows->pid.push_back(header ? lin::receivedPid(record.id, record.flags) : -1);
    // The view puts placeholder names where it has none; here they become an empty string with
    // named false. The test has to come before the name is moved out of the line.
    const bool named = line.name != cli::kNoFrameName && line.name != cli::kNoHeaderName;
    rows->named.push_back(named);
    rows->name.push_back(named ? std::move(line.name) : std::string());
    rows->kind.push_back(frames.frameKind(record));
    const uint8_t* bytes = frameData(record);
    // The explicit length keeps zero bytes: the data 00 12 stays two bytes long.
    rows->data.emplace_back(reinterpret_cast<const char*>(bytes), record.dataCount);
    rows->checksum.push_back(line.hasChecksum ? record.checksum : -1);
    rows->flags.push_back(record.flags);
    rows->faults.push_back(faults::faultsOf(record));
    rows->remarks.push_back(std::move(line.remarks));
  }
}

void addSignals(session::WindowPass& pass, SignalRows* rows) {
  cli::forEachSignalValue(
      pass.results, instanceOf(pass, 3),
      [rows](const access::ItemSignals& item, const access::SignalValue& value) {
        // One row per value: an item with three signals gives three rows that repeat its time,
        // frame, id and error.
        rows->time.push_back(item.startTime);
        rows->frame.push_back(item.frame);
        rows->id.push_back(item.id);
        rows->signal.push_back(value.name);
        rows->raw.push_back(value.raw);
        rows->rawIsNumber.push_back(value.rawIsNumber);
        rows->value.push_back(value.value ? *value.value : std::nan(""));
        rows->unit.push_back(value.unit);
        rows->text.push_back(value.text);
        rows->error.push_back(item.error);
      });
}

// Where a layer-1 or layer-2 record ends; an item (layer 3) has a start only.
int64_t endOf(uint32_t layer, const void* record) {
  // One offset serves both record types, and the build fails if their layouts part. The caller
  // passes an untyped pointer, so the field is copied out by its offset.
  static_assert(offsetof(Layer1Record, endTime) == offsetof(Layer2Record, endTime));
  if (layer == 3) return -1;
  int64_t end = 0;
  std::memcpy(&end, static_cast<const char*>(record) + offsetof(Layer1Record, endTime), sizeof end);
  return end;
}

void addRecords(const session::DecodedWindow& window, uint32_t layer, RecordRows* rows) {
  session::WindowPass& pass = *window.pass;
  const host::LayerResult* result = pass.layer(layer);
  if (result == nullptr) return;
  host::TextSink sink;
  for (int32_t i = 0; i < result->count(); ++i) {
    const void* record = result->record(i);
    // Indexes run on from window to window: with a first index of 100, the window's third record
    // gets 102.
    rows->index.push_back(window.firstIndex[layer] + i);
    rows->start.push_back(cli::recordStart(*result, i));
    rows->end.push_back(endOf(layer, record));
    // For layers 1 and 2 this column stays empty and cannot be read by row.
    if (layer == 3) rows->label.push_back(pass.host->label(layer, record));
    pass.host->display(layer, record, &sink);
    std::string text;
    for (const host::TextSpan& span : sink.spans())
      text += span.text;
    rows->display.push_back(std::move(text));
  }
}

}  // namespace

TableBatch tablesOfWindow(const session::DecodedWindow& window, const TableChoice& choice) {
  TableBatch batch;
  session::WindowPass& pass = *window.pass;
  // Such a window gives a batch with no rows, and its host is not touched.
  if (!pass.started || !pass.passed) return batch;
  if (choice.frames) addFrames(pass, &batch.frames);
  if (choice.signals) addSignals(pass, &batch.signals);
  // The array has slots up to 3, so other layer numbers are skipped instead of indexing outside
  // it.
  for (uint32_t layer : choice.recordLayers)
    if (layer >= 1 && layer <= 3) addRecords(window, layer, &batch.records[layer]);
  return batch;
}

}  // namespace lindec::python
