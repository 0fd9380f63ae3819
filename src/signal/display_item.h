// The text and the label of one layer-3 record.
#pragma once

#include "lindec/proto_host.h"
#include "lindec/records.h"

namespace lindec {

// The layer-3 label callback: "IDLE" for an idle marker, "UNUSED" for
// unused bus traffic, "ERROR" for a faulty item or broken PDU, otherwise
// the name of the item's frame ("" without one). The text lives in the
// instance's database or is fixed.
//
// Unused traffic (header-less bytes) always carries ItemError as well; it
// is labelled "UNUSED", so that a glance at the labels tells bytes without
// a header from frames that went wrong.
const char* labelItem(ProtoHost* unused, const void* record, void* context);

// The layer-3 display callback. Makes `output` the instance's host and
// writes the item: nothing for an idle marker; "unused bus traffic"; a
// faulty frame's name or identifier; a frame's name and signals; an
// event-triggered frame with the frame that answered and its signals (its
// name alone for a slot nobody answered); or
// the diagnostic text (addressee, service, transport-layer detail and the
// configuration change layer 2 recorded). Error remarks in kStyleError.
//
// A diagnostic frame whose only fault is an unknown PCI type is shown with
// the diagnostic text and " PCI code unknown! " rather than as a bare error.
void displayItem(ProtoHost* output, const void* record, void* context);

// The error remarks of the item's flags, in kStyleError.
void itemAnnotations(ProtoHost* output, const Layer3Record& item);

}  // namespace lindec
