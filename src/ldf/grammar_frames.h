// The rules of the four frame sections, as the grammar table plugs them in:
// Frames (10, 39, 40) and Diagnostic_frames (11, 41, 42) in
// grammar_frames.cpp, Sporadic_frames (12, 43) and Event_triggered_frames
// (13, 44) in grammar_frames_triggered.cpp.
#pragma once

#include "ldf/grammar.h"

namespace lindec {

// FRAMES (10): a frame's name starts its definition (context 39).
StepResult startUnconditionalFrame(LdfReader* reader);
// FRAMEDEF (39): identifier, publisher and size up to the '{'.
StepResult continueUnconditionalFrame(LdfReader* reader, uint32_t kind);
// The '{' of a frame whose size was left out: the length follows from the
// identifier.
void openUnconditionalFrameBlock(LdfReader* reader);

// DIAGNOSTIC_FRAMES (11): a frame's name starts its definition (context 41).
StepResult startDiagnosticFrame(LdfReader* reader);
// DIAGNOSTICFRAMEDEF (41): the identifier up to the '{'.
StepResult continueDiagnosticFrame(LdfReader* reader, uint32_t kind);

// Frame blocks (39, 41): a signal's name starts its placement (context 40
// or 42).
StepResult startFrameSignal(LdfReader* reader);
StepResult startDiagnosticFrameSignal(LdfReader* reader);
// FRAMEDEF_INCLUDEDSIGNALS (40), DIAGNOSTICFRAMEDEF_INCLUDEDSIGNALS (42):
// the signal's bit offset.
StepResult continueFrameSignal(LdfReader* reader, uint32_t kind);
// '}' closing a frame block: the frame is defined.
void closeFrameBlock(LdfReader* reader);

// SPORADIC_FRAMES (12): the sporadic frame's name, not stored (context 43).
StepResult startSporadicFrame(LdfReader* reader);
// SPORADICFRAMEDEF (43): the frames it lists are marked sporadic.
StepResult continueSporadicFrame(LdfReader* reader, uint32_t kind);

// EVENTTRIGGERED_FRAMES (13): a frame's name starts its definition (44).
StepResult startEventTriggeredFrame(LdfReader* reader);
// EVENTTRIGGEREDFRAMEDEF (44): schedule table (2.1), identifier, frames.
StepResult continueEventTriggeredFrame(LdfReader* reader, uint32_t kind);
// The ';' that ends an event-triggered frame: the frame is defined.
void endEventTriggeredFrame(LdfReader* reader);

}  // namespace lindec
