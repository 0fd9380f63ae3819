// The Signals and Diagnostic_signals sections: each signal's size, init
// value, publisher and subscribers.
#pragma once

#include "ldf/grammar.h"

namespace lindec {

// SIGNALS (8): a signal's name starts its definition (SIGNALDEF, 36).
StepResult startSignalStatement(LdfReader* reader);
// DIAGNOSTIC_SIGNALS (9): a signal's name starts its definition
// (DIAGNOSTIC_SIGNALDEF, 38).
StepResult startDiagnosticSignalStatement(LdfReader* reader);

// SIGNALDEF (36): size, init value, publisher, subscribers.
StepResult continueSignalDefinition(LdfReader* reader, uint32_t kind);
// The ';' after the publisher or a subscriber: the signal is defined.
void endSignalDefinition(LdfReader* reader);
// SIGNALDEF as a block, the init-value array: its first number starts the
// list (SIGNALDEF_INITVALUES, 37).
StepResult startInitValues(LdfReader* reader);
// SIGNALDEF_INITVALUES (37): the numbers of the array, comma-separated.
StepResult continueInitValues(LdfReader* reader, uint32_t kind);
// The array's '}': the signal is a byte array and its definition goes on
// with the ',' before the publisher.
void closeInitValues(LdfReader* reader);

// DIAGNOSTIC_SIGNALDEF (38): size and a plain init value.
StepResult continueDiagnosticSignalDefinition(LdfReader* reader, uint32_t kind);
// The ';' after the init value: the signal is defined.
void endDiagnosticSignalDefinition(LdfReader* reader);

}  // namespace lindec
