/*
 * Fills a record of function pointers for a plug-in and answers the calls that come back through
 * it. Each slot is a static function that regains its Host from the record it was handed, so the
 * record must be one the Host made. Registrations are only stored when they arrive; the display
 * and label functions are looked up and called later, on request. Text follows the record it was
 * written through: the main record leads to the log, a display record to its sink.
 */
#include "host/host.h"

#include "host/simple_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace lindec::host {
namespace {

// What a host without a capture presents.
const SampleSource& noSamples() {
  // One shared empty source that lives until the program ends, so samples_ is never null and
  // getSampleSlot needs no check.
  static const TransitionSource empty;
  return empty;
}

// The result the registration and text slots give; the plug-in ignores it.
constexpr int32_t kAccepted = 1;

}  // namespace

Host::Host(uint32_t version) : samples_(&noSamples()) {
  ProtoHost& p = main_.proto;
  p.version = version;
  p.allocate = allocateSlot;
  p.slot2 = valueSlot;
  p.setLayerCount = setLayerCountSlot;
  p.registerOption = registerOptionSlot;
  p.pollCancel = pollCancelSlot;
  p.getSample = getSampleSlot;
  p.writeText = writeTextSlot;
  p.writeFormatted = writeFormattedSlot;
  p.setTextStyle = setTextStyleSlot;
  p.registerDecoder = registerDecoderSlot;
  p.registerDisplay = registerDisplaySlot;
  p.registerLabel = registerLabelSlot;
  // Filled as well, so that a call through a reserved slot does not jump through a null pointer.
  for (ReservedFn& slot : p.reserved)
    slot = reservedSlot;
  p.pluginVersion = 0;
  main_.host = this;
  main_.sink = nullptr;
}

void Host::setSamples(const SampleSource* samples) {
  samples_ = samples != nullptr ? samples : &noSamples();
}

bool Host::runDisplay(uint32_t layer, const void* record, TextSink* sink) {
  const DisplayEntry* entry = nullptr;
  // No break at a match, so the latest registration wins. If that one has a null function, the
  // layer counts as having no display, even when an earlier one was usable.
  for (const DisplayEntry& candidate : displays_) {
    if (candidate.layer == layer) entry = &candidate;
  }
  if (entry == nullptr || entry->display == nullptr) return false;
  // Copies the slots but sets a sink, which is what turns this call's text away from the log. The
  // copy lives on the stack, so its address is valid only until the display function returns.
  Record output{main_.proto, this, sink};
  entry->display(&output.proto, record, entry->context);
  return true;
}

std::vector<TextSpan> Host::display(uint32_t layer, const void* record) {
  TextSink sink;
  if (!runDisplay(layer, record, &sink)) return {};
  return sink.spans();
}

std::vector<TextSpan> Host::displayPieces(uint32_t layer, const void* record) {
  TextSink sink;
  if (!runDisplay(layer, record, &sink)) return {};
  return sink.pieces();
}

void Host::display(uint32_t layer, const void* record, TextSink* sink) {
  sink->clear();
  runDisplay(layer, record, sink);
}

std::string Host::label(uint32_t layer, const void* record) {
  const LabelEntry* entry = nullptr;
  for (const LabelEntry& candidate : labels_) {
    if (candidate.layer == layer) entry = &candidate;
  }
  if (entry == nullptr || entry->label == nullptr) return {};
  // The label function gets the main record, so text it writes through the slots lands in the log;
  // only its returned string becomes the label.
  const char* text = entry->label(&main_.proto, record, entry->context);
  return text != nullptr ? std::string(text) : std::string();
}

void* Host::allocateSlot(ProtoHost* proto, uint32_t size) {
  return recordOf(proto)->host->arena_.allocate(size);
}

int32_t Host::valueSlot(ProtoHost*, uint32_t) {
  return 0;
}

int32_t Host::setLayerCountSlot(ProtoHost* proto, uint32_t count) {
  Host* host = recordOf(proto)->host;
  host->layerCount_ = count;
  ++host->setLayerCountCalls_;
  return kAccepted;
}

int32_t Host::registerOptionSlot(ProtoHost* proto, void* storage, const char* descriptor,
                                 uint32_t typeCode) {
  // The storage is filled during this call, so the user's values must be in options() before the
  // plug-in registers.
  return recordOf(proto)->host->options_.registerOption(storage, descriptor, typeCode) ? 1 : 0;
}

int32_t Host::pollCancelSlot(ProtoHost* proto) {
  Host* host = recordOf(proto)->host;
  ++host->polls_;
  // The count includes this poll: with a limit of 2, polls 1 and 2 pass and poll 3 cancels. The
  // hook below is still called once the limit has passed, so progress display goes on.
  bool cancel = host->cancelAfter_ && host->polls_ > *host->cancelAfter_;
  if (host->pollHook_ && host->pollHook_()) cancel = true;
  return cancel ? 1 : 0;
}

void Host::getSampleSlot(ProtoHost* proto, int32_t index, int64_t* time, uint32_t* level) {
  recordOf(proto)->host->samples_->get(index, time, level);
}

int32_t Host::emit(ProtoHost* proto, std::string_view text) {
  Record* record = recordOf(proto);
  if (record->sink != nullptr) {
    record->sink->write(text);
  } else {
    record->host->log_.emplace_back(text);
  }
  return kAccepted;
}

int32_t Host::writeTextSlot(ProtoHost* proto, const char* text) {
  return text != nullptr ? emit(proto, text) : 0;
}

int32_t Host::writeFormattedSlot(ProtoHost* proto, const char* format, va_list args) {
  if (format == nullptr) return 0;
  // Display functions run for every record written: a literal is written
  // as it is, and the plain conversions are formatted without vsnprintf.
  if (std::strchr(format, '%') == nullptr) return emit(proto, format);
  // Kept between calls to reuse its memory, hence the clear before each use.
  thread_local std::string simple;
  simple.clear();
  if (formatSimple(format, args, &simple)) return emit(proto, simple);
  // A first pass into a small buffer measures the text and, usually, is all
  // that is needed; a longer text is formatted again at its full length.
  char small[256];
  // vsnprintf uses up the list it is given, so measuring works on a copy and args stays usable for
  // the second pass.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(small, sizeof small, format, measure);
  va_end(measure);
  if (length < 0) return 0;
  // Strictly less, because the terminator needs a byte: 255 characters fit in the buffer, 256 do
  // not.
  if (static_cast<size_t>(length) < sizeof small) {
    return emit(proto, std::string_view(small, static_cast<size_t>(length)));
  }
  std::string text(static_cast<size_t>(length), '\0');
  // The extra byte is the string's own terminator, which vsnprintf overwrites with another NUL.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return emit(proto, text);
}

int32_t Host::setTextStyleSlot(ProtoHost* proto, uint32_t style) {
  Record* record = recordOf(proto);
  if (record->sink != nullptr) record->sink->setStyle(style);  // the log has no styles
  return kAccepted;
}

int32_t Host::registerDecoderSlot(ProtoHost* proto, DecodeFn decode, void* context,
                                  uint32_t recordSize, uint32_t layer) {
  // Stored unchecked; runDecodePass refuses layer 0, a null function or a record size of 0 when it
  // reaches the entry.
  recordOf(proto)->host->decoders_.push_back(DecoderEntry{decode, context, recordSize, layer});
  return kAccepted;
}

int32_t Host::registerDisplaySlot(ProtoHost* proto, DisplayFn display, void* context,
                                  uint32_t layer) {
  recordOf(proto)->host->displays_.push_back(DisplayEntry{display, context, layer});
  return kAccepted;
}

int32_t Host::registerLabelSlot(ProtoHost* proto, LabelFn label, void* context, uint32_t layer) {
  recordOf(proto)->host->labels_.push_back(LabelEntry{label, context, layer});
  return kAccepted;
}

void Host::reservedSlot(ProtoHost*) {}

}  // namespace lindec::host
