// The Signal_encoding_types and Signal_representation sections: the rules
// that render raw signal values, and which signals use which type.
#pragma once

#include "ldf/grammar.h"

namespace lindec {

// SIGNAL_ENCODING_TYPES (14): a type's name opens its block
// (SIGNALENCODINGTYPE_DEF, 45).
StepResult startEncodingTypeStatement(LdfReader* reader);
// SIGNALENCODINGTYPE_DEF (45): a rule keyword appends one rule and starts
// its statement (46 to 49).
StepResult startEncodingRule(LdfReader* reader);
// The type's '}': the type is defined.
void closeEncodingType(LdfReader* reader);

// SIGNALENCODINGTYPEDEF_LOGICAL_VALUE (46): value and optional text.
StepResult continueLogicalValue(LdfReader* reader, uint32_t kind);
// SIGNALENCODINGTYPEDEF_PHYSICAL_VALUE (47): range, scale, offset and
// optional unit.
StepResult continuePhysicalValue(LdfReader* reader, uint32_t kind);
// SIGNALENCODINGTYPEDEF_BCD_VALUE (48) and _ASCII_VALUE (49): the ';' right
// after the keyword gives the rule its kind.
void endBcdValue(LdfReader* reader);
void endAsciiValue(LdfReader* reader);

// SIGNAL_REPRESENTATION (15): a type's name starts the list of its signals
// (SIGNALREPRESENTATION_DEF, 50).
StepResult startRepresentationStatement(LdfReader* reader);
// SIGNALREPRESENTATION_DEF (50): each signal named gets the type.
StepResult continueRepresentation(LdfReader* reader, uint32_t kind);

}  // namespace lindec
