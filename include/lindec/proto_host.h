// The interface between a logic-analyser host and the LIN decoder plug-in.
//
// The host hands PROTO_Interface a ProtoHost: a version word, eighteen
// operation slots and a word the plug-in answers in. Every operation takes
// the ProtoHost it was read from as its first argument, so a host can keep
// its own state behind the record. Display calls get a second record of the
// same layout whose text slots write into the host's display.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "lindec/text_styles.h"

namespace lindec {

struct ProtoHost;

// Callbacks the plug-in registers and the host calls. `context` is the
// context given at registration (the decoder instance).

// Decodes one layer: writes up to `capacity` records of the registered size
// into `output` and returns how many it wrote, -1 when `capacity` did not
// suffice, -2 when cancelled or out of memory. Layer 1 ignores `input` and
// reads `inputCount` samples through getSample; layers 2 and 3 read the
// previous layer's `inputCount` records.
using DecodeFn = int32_t (*)(ProtoHost* host, void* output, int32_t capacity, const void* input,
                             int32_t inputCount, void* context);
// Writes the text of one record through the text slots of `output`.
using DisplayFn = void (*)(ProtoHost* output, const void* record, void* context);
// Returns a short label for one record (layer 3). The first argument is unused.
using LabelFn = const char* (*)(ProtoHost* unused, const void* record, void* context);

// Host operations, slot by slot. Results of the registration and text
// operations are ignored by the plug-in.
using AllocateFn = void* (*)(ProtoHost* host, uint32_t size);  // null: exhausted; never freed
using ValueFn = int32_t (*)(ProtoHost* host, uint32_t value);  // slot 2, never called
using SetLayerCountFn = int32_t (*)(ProtoHost* host, uint32_t count);
// The host may write the option's value into `storage` during the call.
using RegisterOptionFn = int32_t (*)(ProtoHost* host, void* storage, const char* descriptor,
                                     uint32_t typeCode);
using PollCancelFn = int32_t (*)(ProtoHost* host);  // nonzero: stop the run
// A decode run asks pollCancel once for every this many samples (layer 1)
// or records (layers 2 and 3) it walks.
constexpr uint32_t kPollInterval = 255;
// Level 0 is dominant (low), anything else recessive (high).
using GetSampleFn = void (*)(ProtoHost* host, int32_t index, int64_t* time, uint32_t* level);
using WriteTextFn = int32_t (*)(ProtoHost* host, const char* text);
using WriteFormattedFn = int32_t (*)(ProtoHost* host, const char* format, va_list args);
using SetTextStyleFn = int32_t (*)(ProtoHost* host, uint32_t style);
using RegisterDecoderFn = int32_t (*)(ProtoHost* host, DecodeFn decode, void* context,
                                      uint32_t recordSize, uint32_t layer);
using RegisterDisplayFn = int32_t (*)(ProtoHost* host, DisplayFn display, void* context,
                                      uint32_t layer);
using RegisterLabelFn = int32_t (*)(ProtoHost* host, LabelFn label, void* context, uint32_t layer);
using ReservedFn = void (*)(ProtoHost* host);  // slots 13 to 18, never called

struct ProtoHost {
  uint32_t version;
  AllocateFn allocate;                // slot 1
  ValueFn slot2;                      // slot 2
  SetLayerCountFn setLayerCount;      // slot 3
  RegisterOptionFn registerOption;    // slot 4
  PollCancelFn pollCancel;            // slot 5
  GetSampleFn getSample;              // slot 6
  WriteTextFn writeText;              // slot 7
  WriteFormattedFn writeFormatted;    // slot 8
  SetTextStyleFn setTextStyle;        // slot 9
  RegisterDecoderFn registerDecoder;  // slot 10
  RegisterDisplayFn registerDisplay;  // slot 11
  RegisterLabelFn registerLabel;      // slot 12
  ReservedFn reserved[6];             // slots 13 to 18; 16 and 17 exist from version 2 on
  // Written by the plug-in (2) when `version` is 2 or more. A version-1 host
  // may end its record before this word; the plug-in then never touches it.
  uint32_t pluginVersion;
};

// Option type codes: the high byte of the low 16 bits names the kind.
enum OptionType : uint32_t {
  OptionChannel = 0x0100,   // no storage
  OptionFilePath = 0x0700,  // char[kFilePathSize]
  OptionInt32 = 0x1200,     // int32_t
  OptionInt64 = 0x1400,     // int64_t
  OptionChoice = 0x1600,    // uint8_t index into the comma-separated descriptor
  OptionText = 0x1700,      // char[kOptionTextSize]
};

constexpr uint32_t kFilePathSize = 260;    // bytes, terminator included
constexpr uint32_t kOptionTextSize = 300;  // bytes, terminator included

static_assert(offsetof(ProtoHost, version) == 0);
static_assert(offsetof(ProtoHost, allocate) == sizeof(void*));
static_assert(offsetof(ProtoHost, registerLabel) == 12 * sizeof(void*));
static_assert(offsetof(ProtoHost, reserved) == 13 * sizeof(void*));
static_assert(offsetof(ProtoHost, pluginVersion) == 19 * sizeof(void*));

}  // namespace lindec

extern "C" {
// The plug-in's one exported symbol. Creates a decoder instance on `host`,
// registers its options and layers. Returns 1, or -1 when the instance could
// not be created (then nothing is registered). `unused` is ignored.
int32_t PROTO_Interface(lindec::ProtoHost* host, uint32_t unused);
}
