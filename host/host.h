// Our implementation of the interface a plug-in is loaded into.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/arena.h"
#include "host/options.h"
#include "host/sample_source.h"
#include "host/text_sink.h"
#include "lindec/proto_host.h"

namespace lindec::host {

// What the plug-in registered, kept verbatim and in order (null functions
// included: whoever calls them checks).
struct DecoderEntry {
  DecodeFn decode;
  void* context;
  uint32_t recordSize;
  uint32_t layer;
};

struct DisplayEntry {
  DisplayFn display;
  void* context;
  uint32_t layer;
};

struct LabelEntry {
  LabelFn label;
  void* context;
  uint32_t layer;
};

// Presents one ProtoHost record whose slots act on this object. Memory comes
// from arena(), options from options(), samples from the source given to
// setSamples(). Text written outside a display call is the plug-in's log:
// each writeText or writeFormatted call is one complete line. Every slot is
// filled; the ones the plug-in never calls do nothing.
class Host {
 public:
  explicit Host(uint32_t version = 3);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The record to hand PROTO_Interface. pluginVersion starts at 0 and is
  // only ever written by the plug-in.
  ProtoHost* proto() { return &main_.proto; }
  const ProtoHost* proto() const { return &main_.proto; }

  Arena& arena() { return arena_; }
  Options& options() { return options_; }
  const Options& options() const { return options_; }

  // Not owned; null presents an empty capture.
  void setSamples(const SampleSource* samples);
  const SampleSource& samples() const { return *samples_; }

  // Polls 1..n answer 0, every later poll asks the plug-in to stop.
  void cancelAfterPolls(uint64_t n) { cancelAfter_ = n; }
  // Called on every poll (progress display, interrupt check); true cancels.
  void setPollHook(std::function<bool()> hook) { pollHook_ = std::move(hook); }
  uint64_t polls() const { return polls_; }

  const std::vector<std::string>& log() const { return log_; }
  const std::vector<DecoderEntry>& decoders() const { return decoders_; }
  const std::vector<DisplayEntry>& displays() const { return displays_; }
  const std::vector<LabelEntry>& labels() const { return labels_; }
  // The last value the plug-in set; 0 when it never did.
  uint32_t layerCount() const { return layerCount_; }
  uint32_t setLayerCountCalls() const { return setLayerCountCalls_; }

  // Runs the display function registered for `layer` (the latest, when
  // several were) on a second record whose text slots write into a fresh
  // sink. Empty when the layer has no display function.
  std::vector<TextSpan> display(uint32_t layer, const void* record);
  // The same text as the pieces the display wrote, one per style setting
  // (TextSink::pieces).
  std::vector<TextSpan> displayPieces(uint32_t layer, const void* record);
  // The display into `sink`, cleared first, whose spans and pieces then hold
  // it: a writer of many records reuses one sink.
  void display(uint32_t layer, const void* record, TextSink* sink);
  // The registered label function's text; empty when there is none or it
  // answers null.
  std::string label(uint32_t layer, const void* record);

 private:
  // The slots receive a ProtoHost*; it is the first member of this
  // standard-layout record, so the slot can get back to its Host. `sink` is
  // null for the main record and set for a display record.
  struct Record {
    ProtoHost proto;
    Host* host;
    TextSink* sink;
  };
  static_assert(std::is_standard_layout_v<Record>);
  static Record* recordOf(ProtoHost* proto) { return reinterpret_cast<Record*>(proto); }

  static void* allocateSlot(ProtoHost* proto, uint32_t size);
  static int32_t valueSlot(ProtoHost* proto, uint32_t value);
  static int32_t setLayerCountSlot(ProtoHost* proto, uint32_t count);
  static int32_t registerOptionSlot(ProtoHost* proto, void* storage, const char* descriptor,
                                    uint32_t typeCode);
  static int32_t pollCancelSlot(ProtoHost* proto);
  static void getSampleSlot(ProtoHost* proto, int32_t index, int64_t* time, uint32_t* level);
  static int32_t writeTextSlot(ProtoHost* proto, const char* text);
  static int32_t writeFormattedSlot(ProtoHost* proto, const char* format, va_list args);
  static int32_t setTextStyleSlot(ProtoHost* proto, uint32_t style);
  static int32_t registerDecoderSlot(ProtoHost* proto, DecodeFn decode, void* context,
                                     uint32_t recordSize, uint32_t layer);
  static int32_t registerDisplaySlot(ProtoHost* proto, DisplayFn display, void* context,
                                     uint32_t layer);
  static int32_t registerLabelSlot(ProtoHost* proto, LabelFn label, void* context, uint32_t layer);
  static void reservedSlot(ProtoHost* proto);
  // Runs the display function of `layer` into `sink`; false when there is none.
  bool runDisplay(uint32_t layer, const void* record, TextSink* sink);
  // Where text goes: the display sink, or one log line.
  static int32_t emit(ProtoHost* proto, std::string_view text);

  Record main_;
  Arena arena_;
  Options options_;
  const SampleSource* samples_;
  std::optional<uint64_t> cancelAfter_;
  std::function<bool()> pollHook_;
  uint64_t polls_ = 0;
  std::vector<std::string> log_;
  std::vector<DecoderEntry> decoders_;
  std::vector<DisplayEntry> displays_;
  std::vector<LabelEntry> labels_;
  uint32_t layerCount_ = 0;
  uint32_t setLayerCountCalls_ = 0;
};

}  // namespace lindec::host
